#pragma once

#include "SqlBatch.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class DbConnection;

// The blocks of a unit of work, sent in batches. Blocks are queued in the order they would run one by one;
// a flush sends them kind by kind, each kind's rows in one batch (SqlBatch), all inside one savepoint. When
// anything there fails, the flush rolls back to the savepoint and runs the same blocks again one by one in
// their order, so the failing block, its message and everything before it come out exactly as blocks
// committed one by one leave them. Actions queued between blocks (what the caller does once a row is
// written: count it, report it) run in order once the blocks before them are stored, and never for blocks
// after a failure. Outside a unit, or with batches of one row, every block runs at once by itself.
class BlockQueue
{
public:
    static constexpr int defaultBatchRows = 1000;
    explicit BlockQueue(DbConnection &connection, int batchRows = defaultBatchRows);

    // Kinds are sent in the order they are added here.
    int addKind(const QString &statementName, const QStringList &parameterOrder);
    // `tag` names the block to the caller when it fails (failedTag). A block whose `key` is already queued
    // for its kind (the same item written twice) first sends what is queued, so it sees the first write.
    void add(int kind, QVariantList values, qint64 tag, std::optional<qint64> key = std::nullopt);
    void addAction(std::function<void()> action);
    // Sends what is queued; throws the failing block's DatabaseError.
    void flush();
    // The tag of the block that failed in the last add or flush, -1 when none did.
    qint64 failedTag() const { return m_failedTag; }
    // Drops what is queued, unsent, and the last failure.
    void reset();
    bool immediate() const;

private:
    struct Entry
    {
        int kind = -1; // -1: an action
        QVariantList values;
        qint64 tag = -1;
        std::function<void()> action;
    };
    void replay(std::vector<Entry> &entries);

    DbConnection &m_connection;
    int m_batchRows;
    std::vector<SqlBatch> m_kinds;
    std::vector<QSet<qint64>> m_keys;
    std::vector<int> m_counts;
    std::vector<Entry> m_entries;
    qint64 m_failedTag = -1;
};
