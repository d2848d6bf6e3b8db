#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

class DbConnection;

// When a query the module keeps must be made again before it runs. The host's driver fixes, when a query is
// made, whether its executions commit by themselves (they do when no transaction was open then), and keeps a
// failure's error on the query (so that its next batch would be taken as failed): a query is made again when
// it never was, after it failed, or when the connection's transaction state differs from the one it was made in.
class QueryState
{
public:
    // Makes `query` (on the connection, forward-only when asked) and prepares `text` when it must; true when
    // it did. Throws DatabaseError when the text does not prepare.
    bool prepare(QSqlQuery &query, DbConnection &connection, const QString &text, bool forwardOnly = false);
    // Runs the prepared query with `values` in the order of its markers (written into `text` for a dialect that
    // sends statements whole). False on failure, the error on the query.
    static bool exec(QSqlQuery &query, DbConnection &connection, const QString &text, const QVariantList &values);
    void failed() { m_prepared = false; }
    void reset() { m_prepared = false; }

private:
    bool m_prepared = false, m_inTransaction = false;
};
