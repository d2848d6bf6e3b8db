/*
 * Builds Oracle SQL for fetching sequence values and opens connections through Qt's QOCI driver.
 * nextValues extends nextValue's checked text into a query of many rows. open registers a named
 * connection and removes it again when login fails, so a failed attempt leaves no connection under
 * that name.
 */
#include "OracleDialect.h"

#include "DatabaseError.h"
#include "DbConnection.h"
#include "ServerName.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

SqlDialect::SequenceStatement OracleDialect::nextValue(const QString &qualifiedName) const
{
    const QStringList parts = qualifiedName.split(u'.');
    // The name is spliced into the SQL text, so each dot-separated part must be a plain identifier
    // and at most two parts are accepted; otherwise DatabaseError is thrown.
    for (const QString &p : parts)
        if (!isPlainIdentifier(p) || parts.size() > 2)
            throw DatabaseError(QStringLiteral("Nome de sequência inválido: %1").arg(qualifiedName));
    return {QStringLiteral("SELECT %1.NEXTVAL SEQUENCIAL FROM DUAL").arg(qualifiedName), {}, {}};
}

SqlDialect::SequenceStatement OracleDialect::nextValues(const QString &qualifiedName) const
{
    SequenceStatement s = nextValue(qualifiedName);
    // CONNECT BY LEVEL makes DUAL yield :QUANTIDADE rows, each with its own NEXTVAL.
    s.text += QStringLiteral(" CONNECT BY LEVEL <= :QUANTIDADE");
    return s;
}

QVector<TypeMapping::SourceType> OracleDialect::columnSources(const QSqlQuery &query, QVector<int> *precisions,
                                                              QVector<int> *scales) const
{
    return fieldSources(query.record(), precisions, scales);
}

void OracleDialect::open(const QString &connectionName, const ServerName &name, const Login &login) const
{
    name.refuseCredentials();
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI")))
        throw DatabaseError(QStringLiteral("O driver Oracle (QOCI) não está instalado; não é possível conectar a \"%1\".")
                                .arg(name.shown()));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QOCI"), connectionName);
        db.setDatabaseName(name.text());
        db.setUserName(login.user);
        db.setPassword(login.password);
        // Numbers come as doubles, as the type mapping expects (not as text, the high-precision form).
        db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        // Rows come in batches of rowsPerFetch: a big result crosses the network in few trips.
        db.setConnectOptions(QStringLiteral("OCI_ATTR_PREFETCH_ROWS=%1;OCI_ATTR_PREFETCH_MEMORY=%2")
                                 .arg(DbConnection::rowsPerFetch)
                                 .arg(4 * 1024 * 1024));
        if (!db.open()) {
            const QString message = databaseMessage(db.lastError());
            // The message is read before the handle is dropped, and the local handle is released
            // before removeDatabase so the connection is no longer in use when it is removed.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
            throw DatabaseError(message);
        }
    }
}
