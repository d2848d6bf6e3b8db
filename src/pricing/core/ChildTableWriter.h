#pragma once

#include "BlockQueue.h"
#include "ChildPriceCalculation.h"
#include "SharedRoutines.h"
#include "SqlStatement.h"

#include <QHash>

#include <functional>
#include <optional>

class DbConnection;

// Writes the outcomes of one child table's rows: the adjustment header (once per table), each row's
// adjustment line, the child item's update, the new item or the removal, queued in the order blocks run one
// by one and sent in batches (BlockQueue). What each row adds to the table's counts is counted once the
// row's blocks are stored. Made inside the table's unit and dropped before it ends: on the host's driver a
// query made outside a transaction commits whatever it runs in.
class ChildTableWriter
{
public:
    struct Counts
    {
        qint64 gravados = 0, semAlteracao = 0, errosFormula = 0, valoresErro = 0;
    };

    // `rowByRow`: every block commits by itself and the child item's fields are read for every update (Q_Campos).
    ChildTableWriter(DbConnection &connection, int batchRows, bool rowByRow);

    // The price type of the reference table's own base-table row: a new item keeps the base item's discount
    // only when both are CO or UN and the same.
    QString tipoPrecoReferencia;

    // Queues the writes of row `index` (which names its blocks when one fails), in two steps: the adjustment
    // (header and line) with the new item or the update, then the removal and the row's count.
    void writePrice(const PriceRow &row, const ChildRowOutcome &outcome, const CompanyParameters &company, qint64 index);
    void writeRemoval(const PriceRow &row, const ChildRowOutcome &outcome, qint64 index);
    // Runs once the blocks queued before it are stored (never after a failing one).
    void afterStored(std::function<void()> action) { m_queue.addAction(std::move(action)); }
    void flush() { m_queue.flush(); }
    // The index of the row whose block failed in the last write or flush, -1 when none did.
    qint64 failedRow() const { return m_queue.failedTag(); }
    // The rows stored so far, by how the table's counts take them.
    const Counts &counts() const { return m_counts; }

private:
    OwnFields ownFields(const PriceRow &row);

    DbConnection &m_connection;
    bool m_rowByRow;
    BlockQueue m_queue;
    int m_insertAjuste = 0, m_insertItemAjuste = 0, m_insertPreco = 0, m_updatePreco = 0, m_exclui = 0;
    Sequence m_sqAjuste;
    std::optional<SqlStatement> m_campos; // row by row: the child item as it is stored now
    double m_tabela = 0, m_idAjuste = 0;  // the table whose adjustment header is written, and its id
    QHash<qint64, OwnFields> m_written;   // child items updated in this table: their fields as now stored
    Counts m_counts;
};
