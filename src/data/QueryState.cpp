#include "QueryState.h"

#include "DatabaseError.h"
#include "DbConnection.h"
#include "SqlDialect.h"

#include <QSqlDatabase>
#include <QSqlError>

bool QueryState::prepare(QSqlQuery &query, DbConnection &connection, const QString &text, bool forwardOnly)
{
    if (m_prepared && m_inTransaction == connection.transactionOpen()) return false;
    query = QSqlQuery(connection.database());
    m_inTransaction = connection.transactionOpen();
    m_prepared = false;
    const SqlDialect &dialect = connection.dialect();
    if (forwardOnly && !dialect.readsWholeResults()) query.setForwardOnly(true);
    if (!dialect.writesValuesIn() && !query.prepare(text)) throw DatabaseError(SqlDialect::databaseMessage(query.lastError()));
    m_prepared = true;
    return true;
}

bool QueryState::exec(QSqlQuery &query, DbConnection &connection, const QString &text, const QVariantList &values)
{
    const SqlDialect &dialect = connection.dialect();
    if (dialect.writesValuesIn()) {
        const QSqlDatabase db = connection.database();
        if (!db.driver()) throw DatabaseError(QStringLiteral("A conexão com o banco de dados não está aberta."));
        return query.exec(SqlDialect::withValues(*db.driver(), text, values));
    }
    for (qsizetype i = 0; i < values.size(); ++i) query.bindValue(int(i), values[i]);
    return query.exec();
}
