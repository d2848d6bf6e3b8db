#pragma once

#include <QString>

class DbConnection;
class FormulaWorkbook;
class PricingReport;

// Undoing one pricing history entry: its previous prices go back to the price table (one block, all or
// nothing), the entry and its product rows go away, and every direct child table of that price table is
// recomputed as after an application. Choosing and confirming the entry is the caller's.
class HistoryUndo
{
public:
    HistoryUndo(DbConnection &connection, FormulaWorkbook &workbook, PricingReport *report = nullptr);

    double vEmpresaAlmoxarifado = 0;
    QString tipoPrecoReferencia;
    bool grouped = true;

    // Throws DatabaseError when the restore fails (nothing of it remains, no child table recomputed).
    // Returns true when a child price row was processed.
    bool undo(double idHistorico, double sequencialTabelaPreco);

private:
    DbConnection &m_connection;
    FormulaWorkbook &m_workbook;
    PricingReport *m_report;
};
