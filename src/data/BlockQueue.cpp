/*
 * Queues rows for several statement kinds, plus caller actions, and sends them in batches inside a
 * savepoint of the open unit. m_kinds, m_keys and m_counts are parallel vectors indexed by kind,
 * and m_entries keeps blocks and actions in call order. add and addAction run work at once when
 * immediate() holds; otherwise add flushes when a kind fills its batch or a key repeats. On a
 * DatabaseError the unit survives, flush replays the same entries one by one, and every failure
 * records the failing tag before rethrowing.
 */
#include "BlockQueue.h"

#include "DatabaseError.h"
#include "DbConnection.h"
#include "SqlBlock.h"

// A batchRows of zero or less becomes 1, which makes immediate() true, so every block runs by
// itself.
BlockQueue::BlockQueue(DbConnection &connection, int batchRows) : m_connection(connection), m_batchRows(std::max(1, batchRows))
{
}

int BlockQueue::addKind(const QString &statementName, const QStringList &parameterOrder)
{
    // The three vectors grow together, so the returned index addresses a kind's batch, its queued
    // keys and its queued row count alike.
    m_kinds.emplace_back(m_connection, statementName, parameterOrder);
    m_keys.emplace_back();
    m_counts.push_back(0);
    return int(m_kinds.size()) - 1;
}

bool BlockQueue::immediate() const
{
    return m_batchRows <= 1 || !m_connection.inUnit();
}

void BlockQueue::reset()
{
    m_entries.clear();
    for (auto &k : m_keys) k.clear();
    std::fill(m_counts.begin(), m_counts.end(), 0);
    m_failedTag = -1;
}

void BlockQueue::add(int kind, QVariantList values, qint64 tag, std::optional<qint64> key)
{
    if (immediate()) {
        // Cleared first, so failedTag() describes this block only.
        m_failedTag = -1;
        try {
            m_kinds[size_t(kind)].block().execute(values);
        } catch (...) {
            m_failedTag = tag;
            throw;
        }
        return;
    }
    // A repeated key sends the queue first, so the second write runs after the first is stored
    // rather than in the same batch.
    if (key && m_keys[size_t(kind)].contains(*key)) flush();
    if (key) m_keys[size_t(kind)].insert(*key);
    m_entries.push_back({kind, std::move(values), tag, {}});
    // The count is per kind, but reaching it flushes every kind: with 1000, the thousandth row of
    // kind 0 also sends kind 1's queued rows.
    if (++m_counts[size_t(kind)] >= m_batchRows) flush();
}

void BlockQueue::addAction(std::function<void()> action)
{
    // An action runs at once only if nothing is queued before it, so it never overtakes a queued
    // block.
    if (immediate() && m_entries.empty()) {
        action();
        return;
    }
    m_entries.push_back({-1, {}, -1, std::move(action)});
}

void BlockQueue::flush()
{
    if (m_entries.empty()) return;
    m_failedTag = -1;
    std::vector<Entry> entries;
    // The queue is emptied before anything is sent, so after any throw nothing of this batch stays
    // queued.
    entries.swap(m_entries);
    for (auto &k : m_keys) k.clear();
    std::fill(m_counts.begin(), m_counts.end(), 0);
    // A unit the database already ended sends nothing; the queued entries are dropped.
    if (m_connection.inUnit() && m_connection.unitLost()) throw DatabaseError(m_connection.unitLostMessage());

    m_connection.savepoint();
    try {
        std::vector<const QVariantList *> rows;
        // Kinds go in the order they were added, each with its rows in queue order.
        for (size_t kind = 0; kind < m_kinds.size(); ++kind) {
            rows.clear();
            for (const Entry &e : entries)
                if (e.kind == int(kind)) rows.push_back(&e.values);
            m_kinds[kind].execute(rows);
        }
        m_connection.releaseSavepoint();
    } catch (const DatabaseError &e) {
        // The database may have ended the whole transaction with the failure (a full disk): nothing to go
        // back to, and its message is the one to report.
        m_connection.unitStatementFailed(e.message());
        // Only a transaction that still exists has a savepoint to go back to.
        if (!m_connection.unitLost()) {
            try {
                m_connection.rollbackToSavepoint();
            } catch (const DatabaseError &) {
                // Going back failed (the session is gone): the batch's own failure is the cause, not the rollback's.
                m_connection.unitLostWith(e.message());
            }
        }
        if (m_connection.unitLost()) {
            // No single failing block is known from a batch, so the first queued block's tag is
            // reported.
            for (const Entry &entry : entries)
                if (entry.kind >= 0) { m_failedTag = entry.tag; break; }
            throw DatabaseError(m_connection.unitLostMessage());
        }
        replay(entries);
        return;
    } catch (...) {
        // Other exceptions roll back and propagate without a replay, leaving failedTag at -1.
        m_connection.rollbackToSavepoint();
        throw;
    }
    // Actions run only after the savepoint is released, once every block is stored.
    for (Entry &e : entries)
        if (e.kind < 0) e.action();
}

void BlockQueue::replay(std::vector<Entry> &entries)
{
    for (Entry &e : entries) {
        if (e.kind < 0) {
            e.action();
            continue;
        }
        try {
            // Each block runs alone, so its failure gives the exact tag and message; actions after
            // it never run.
            m_kinds[size_t(e.kind)].block().execute(e.values);
        } catch (...) {
            m_failedTag = e.tag;
            throw;
        }
    }
}
