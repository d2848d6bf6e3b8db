#include "QueryState.h"

#include "DatabaseError.h"
#include "DbConnection.h"
#include "SqlDialect.h"

#include <QSqlError>

bool QueryState::prepare(QSqlQuery &query, DbConnection &connection, const QString &text, bool forwardOnly)
{
    if (m_prepared && m_inTransaction == connection.transactionOpen()) return false;
    query = QSqlQuery(connection.database());
    m_inTransaction = connection.transactionOpen();
    m_prepared = false;
    if (forwardOnly) query.setForwardOnly(true);
    if (!query.prepare(text)) throw DatabaseError(SqlDialect::databaseMessage(query.lastError()));
    m_prepared = true;
    return true;
}
