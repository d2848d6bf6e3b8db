#pragma once

#include "ChildTablePropagation.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class DbConnection;
class FormulaWorkbook;
class PricingReport;

// Undoing one pricing history entry: its previous prices go back to the price table (one block, all or
// nothing), the entry and its product rows go away, and every direct child table of that price table is
// recomputed as after an application. Choosing and confirming the entry is the caller's.
//
// An undo never silently overwrites a later change: before restoring, the current price of each line's
// item is compared with the price the entry wrote. The caller asks laterChanges() to tell the user, and
// names in undo() the items the user accepted to overwrite; the comparison is made again inside the unit,
// under the lock, and any other difference refuses the undo with nothing written.
class HistoryUndo
{
public:
    HistoryUndo(DbConnection &connection, FormulaWorkbook &workbook, PricingReport *report = nullptr);

    double vEmpresaAlmoxarifado = 0;
    QString tipoPrecoReferencia;
    QString numeroTabela; // the entry's table number, for the messages
    bool grouped = true;
    int batchRows = 1000; // rows sent per execution in the child tables (1: one execution per block)

    // A line of the entry whose item now holds a price other than the one the entry wrote.
    struct LaterChange
    {
        qint64 item = 0;
        QString codigo, descricao;
        double gravado = 0;   // the price the entry wrote (its adjusted price, rounded to 4 places)
        QVariant atual;       // the item's price now (null: no price)
    };
    QList<LaterChange> laterChanges(double idHistorico);
    // "N produto(s) foram alterados depois desta atualização." with up to five of them listed, lines
    // separated by `lineBreak`.
    static QString laterChangesText(const QList<LaterChange> &changes, QChar lineBreak);

    struct Result
    {
        bool atualizouFilha = false;
        QHash<qint64, QVariant> restaurados; // the prices written back, by item
        QStringList tabelasComErro, tabelasComFalhaFormula; // child tables, as PriceApplication::Result
        QList<ChildTableResult> tabelas;
    };
    // Throws DatabaseError when the restore fails (nothing of it remains, no child table recomputed; the
    // message says so before the database's own), and
    // PricingRefusal when an item changed after the entry and is not in `aceitos` (null: overwrite any).
    Result undo(double idHistorico, double sequencialTabelaPreco, const QSet<qint64> *aceitos);

private:
    DbConnection &m_connection;
    FormulaWorkbook &m_workbook;
    PricingReport *m_report;
};
