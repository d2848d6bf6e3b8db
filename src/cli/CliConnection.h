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
// The reference table of the warehouse's company; with --company, that company must exist and own the warehouse.
Reference reference(DbConnection &c, const Options &o, double almoxarifado, double numeroTabela);
// With --company: the company exists and the warehouse is its own; a refusal (exit 1) otherwise.
void requireCompany(DbConnection &c, const Options &o, double empresaDoAlmoxarifado, double almoxarifado);

// The server clock within the screen's tolerance of this machine's, or a refusal.
void requireClock(DbConnection &c);

// The worksheet statement as "&Localiza" opens it: the same statement and parameters.
SqlStatement worksheetStatement(DbConnection &c, const Reference &r, double meses, int base);
