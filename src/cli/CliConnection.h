#pragma once

#include <QString>

class DbConnection;
class SqlStatement;
class TGlobal_Library;
struct Options;

// The connection as the plug-in opens it from the host's parameter block, with the same session set-up.
void connectDatabase(const Options &o, TGlobal_Library &library);

// The warehouse's company and the reference table, checked as the screen checks them (refusals throw
// Refusal with the screen's messages).
struct Reference
{
    double almoxarifado = 0, empresa = 0, sequencial = 0;
    QString numero, descricao, tipoPreco;
};
double warehouseCompany(DbConnection &c, double almoxarifado);
Reference reference(DbConnection &c, double almoxarifado, double numeroTabela);

// The server clock within the screen's tolerance of this machine's, or a refusal.
void requireClock(DbConnection &c);

// The worksheet statement as "&Localiza" opens it: the same statement and parameters.
SqlStatement worksheetStatement(DbConnection &c, const Reference &r, double meses, int base);
