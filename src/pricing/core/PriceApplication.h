#pragma once

#include "ChildTablePropagation.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QString>
#include <QVariant>

#include <functional>

class DbConnection;
class FormulaWorkbook;
class PricingReport;

// One worksheet row to apply: the adjusted price goes to the reference item, the rest to the history line.
struct PriceToApply
{
    double sequencialItemPreco = 0;
    double ajustado = 0;
    QVariant precoAnterior, baseCalculo, margem, calculado;
};

// Applying prices to the reference table: a history entry with one line per product, the adjusted prices
// written (rounded to 4 places by the database), then every direct child table recomputed. The reference
// part is one unit of work (the header and each product's update-plus-line block under a savepoint): a
// failing product ends the run with the header and the products before it committed and no child table
// processed, exactly as blocks committed one by one would leave it. Checks and questions are the caller's.
class PriceApplication
{
public:
    PriceApplication(DbConnection &connection, FormulaWorkbook &workbook, PricingReport *report = nullptr);

    double sequencialTabelaPreco = 0;
    QString numeroTabela; // the reference table's number, for the messages
    double vEmpresaAlmoxarifado = 0;
    QString tipoPrecoReferencia; // price type of the reference table's own base-table row
    QString tipoBase;            // the calculation base's caption, recorded on every line
    bool grouped = true;         // false: every block commits by itself (the long way, for comparison)
    // Rows sent per execution inside a unit (1: one execution per row, as blocks one by one).
    int batchRows = 1000;
    std::function<void(const struct ChildRowOutcome &)> onChildRow; // each child price row, as written

    struct Result
    {
        double historico = 0;
        bool atualizouFilha = false;
        // Child tables that ended early on a database error, and those where a formula could not be set
        // for some product (by table number).
        QStringList tabelasComErro, tabelasComFalhaFormula;
        // Each child table as it ended (pendingText() says what was not written).
        QList<ChildTableResult> tabelas;
        bool complete() const { return tabelasComErro.isEmpty() && tabelasComFalhaFormula.isEmpty(); }
    };
    // Throws DatabaseError when the reference part fails; child-table failures are reported and passed.
    // When blocks were stored before the failure (the history entry, some prices), or the child tables ran
    // and only the entry's mark failed, the message says what was stored and what was not (partialFailureText),
    // with the database's own message after it.
    // Each line records as its previous price the item's price read under the unit's lock just before the
    // update (the loaded one only for an item that is no longer there).
    Result run(const QList<PriceToApply> &rows);

    // The prices this run stored in the reference table, by item (rounded to 4 places as the database
    // keeps them), also when the run ended on a failure: what the caller may count as its own.
    QHash<qint64, double> precosGravados;

    // What a run that failed after committing part of its work stored, in words: the entry, the prices of the
    // reference table written of those asked for, and the cause. Lines separated by `lineBreak`.
    static QString partialFailureText(const QString &numeroTabela, double historico, qint64 gravados, qint64 total,
                                      const QString &cause, QChar lineBreak = u'\n');

private:
    DbConnection &m_connection;
    FormulaWorkbook &m_workbook;
    PricingReport *m_report;
};
