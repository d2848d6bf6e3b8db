#pragma once

#include "QueryState.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>
#include <vector>

class DbConnection;
class SqlBlock;

// A per-row block sent for many rows at once. On the host the block itself runs once per row in one call,
// every parameter bound to the batch's values (array binding). On the stand-in the batch has a statement
// of its own, "<name>_lote" in the catalogue: a set-based form whose row list is written as one row,
// "({{linha}}, :A, :B …)", which the batch repeats once per row with {{linha}} numbering the rows 1, 2, …
// Where the dialect binds array values, the batch form names each parameter once and takes the batch's
// column of it as one array (the server stand-in unnests them). A statement without a batch form sends its
// rows one by one.
class SqlBatch
{
public:
    // The parameter order is that of the values of every row (as SqlBlock::setParameterOrder).
    SqlBatch(DbConnection &connection, const QString &statementName, const QStringList &parameterOrder);
    ~SqlBatch();
    SqlBatch(SqlBatch &&) noexcept;

    // The per-row block: a row by itself, and the replay of a batch that failed.
    SqlBlock &block() { return *m_block; }
    bool batched() const { return m_arrays || m_arrayValues || !m_statements.empty(); }

    // Runs every row, inside the caller's savepoint (nothing of its own). Throws DatabaseError with the
    // batch partly run: the caller rolls back to its savepoint.
    void execute(const std::vector<const QVariantList *> &rows);

private:
    struct Statement
    {
        QString prefix, row, suffix;       // positional text around and of the repeated row
        std::vector<int> valueOfMarker;    // each "?" of the row: the index of its value in a row's values
        std::map<int, QString> texts;      // the statement for a piece of so many rows
    };
    static constexpr int chunkRows = 256;
    void executeArrays(const std::vector<const QVariantList *> &rows);
    void executeSet(Statement &st, const std::vector<const QVariantList *> &rows);

    DbConnection *m_connection;
    QString m_name;
    std::unique_ptr<SqlBlock> m_block;
    bool m_arrays = false;
    bool m_arrayValues = false; // the batch form binds each column as one array value (SqlDialect::bindsArrayValues)
    std::vector<Statement> m_statements;
    // Array binding: the block's statements with the value index of each marker, each query made when first
    // run and again as QueryState says.
    struct ArrayStatement
    {
        QString text;
        std::vector<int> valueOfMarker;
        QSqlQuery query;
        QueryState state;
    };
    std::vector<ArrayStatement> m_arrayStatements;
};
