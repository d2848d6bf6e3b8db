#pragma once

#include "SqlDialect.h"

// The host's Oracle database, reached through Qt's Oracle driver.
class OracleDialect : public SqlDialect
{
public:
    QString name() const override { return QStringLiteral("oracle"); }
    // Through the host's driver (QOCI), rows prefetched DbConnection::rowsPerFetch at a time.
    void open(const QString &connectionName, const ServerName &name, const Login &login) const override;
    QStringList blockStatements(const QString &blockText) const override { return {blockText.trimmed()}; }
    SequenceStatement nextValue(const QString &qualifiedName) const override;
    SequenceStatement nextValues(const QString &qualifiedName) const override;
    QVector<TypeMapping::SourceType> columnSources(const QSqlQuery &query, QVector<int> *precisions,
                                                   QVector<int> *scales) const override;
    // Oracle keeps no savepoint once the block has run: nothing to release.
    QString releaseSavepointStatement(const QString &) const override { return {}; }
    bool bindsArrays() const override { return true; }
    bool dropsComments() const override { return true; }
    // ORA-30006: FOR UPDATE WAIT ran out; ORA-00054: NOWAIT, or DDL meeting a lock.
    bool isLockTimeout(const QString &databaseMessage) const override
    {
        return databaseMessage.contains(QLatin1String("ORA-30006")) || databaseMessage.contains(QLatin1String("ORA-00054"));
    }
    bool isMissingSequence(const QString &databaseMessage) const override
    {
        return databaseMessage.contains(QLatin1String("ORA-02289"));
    }
    // ORA-01031: insufficient privileges.
    // ORA-00028 session killed, ORA-01012 not logged on, ORA-02396 idle time, ORA-03113/03114/03135 the
    // connection's end.
    bool isSessionLost(const QString &databaseMessage, QSqlDatabase &db) const override
    {
        Q_UNUSED(db);
        for (const char *code : {"ORA-00028", "ORA-01012", "ORA-02396", "ORA-03113", "ORA-03114", "ORA-03135"})
            if (databaseMessage.contains(QLatin1String(code))) return true;
        return false;
    }
    bool isPermissionDenied(const QString &databaseMessage) const override
    {
        return databaseMessage.contains(QLatin1String("ORA-01031"));
    }
};
