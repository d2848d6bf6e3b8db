#pragma once

#include "SqlDialect.h"

// The server stand-in: PostgreSQL reached through Qt's driver (QPSQL). The host's schemas and tables keep
// their names unquoted (the server folds them to lower case); sequences are real sequences; the table lock
// is a row lock that waits as long as the session's lock_timeout.
class PostgresDialect : public SqlDialect
{
    static void prepareSession(QSqlDatabase &db);
    // A failed connection in words (where, which database, why), the driver's message after it.
    static QString connectFailure(const ServerName &name, const QString &driverMessage);

public:
    QString name() const override { return QStringLiteral("postgres"); }
    // Through Qt's PostgreSQL driver (QPSQL). The session waits for another's row lock as long as the stand-in
    // waits for its write lock (lock_timeout), and the server does not compile the worksheet to machine code.
    void open(const QString &connectionName, const ServerName &name, const Login &login) const override;
    bool reconnectsLostSessions() const override { return true; }
    void reconnect(QSqlDatabase &db, const ServerName &name) const override;
    QStringList blockStatements(const QString &blockText) const override;
    SequenceStatement nextValue(const QString &qualifiedName) const override;
    SequenceStatement nextValues(const QString &qualifiedName) const override;
    QVector<TypeMapping::SourceType> columnSources(const QSqlQuery &query, QVector<int> *precisions,
                                                   QVector<int> *scales) const override;
    QVariant bindValue(const QVariant &value) const override;
    QString resultColumnName(const QString &name) const override;
    bool dropsComments() const override { return true; }
    // Without it, LIKE reads a backslash in the pattern as an escape.
    QString likeEscapeClause() const override { return QStringLiteral(" ESCAPE ''"); }
    // No implicit conversion of numbers and dates to text (upper(numeric) does not exist).
    QString searchedAsText(const QString &columnExpression) const override
    {
        return QStringLiteral("CAST(%1 AS text)").arg(columnExpression);
    }
    bool bindsArrayValues() const override { return true; }
    // An array literal ("{1.5,NULL,\"text\"}"): numbers in their shortest exact form, text quoted.
    QVariant arrayValue(const QVariantList &column) const override;
    bool writesValuesIn() const override { return true; }
    bool readsWholeResults() const override { return true; }
    bool failureSpoilsTransaction() const override { return true; }
    bool rollsBackAfterFailedCommit() const override { return false; }
    void executeMany(QSqlDatabase &db, const QString &positionalText, const QVariantList &values,
                     std::unique_ptr<Kept> &kept) const override;
    // The connection is gone (the session was ended on the server, the server stopped): whatever was not
    // committed is lost with it.
    bool transactionActive(QSqlDatabase &db) const override;
    // On a lost connection there is nothing to end (the server rolled the transaction back with the session),
    // and the driver would only warn.
    void commitUnit(QSqlDatabase &db) const override;
    void rollbackUnit(QSqlDatabase &db) const override;
    // The driver closes a connection the server ended; 57P0x is the server's own word for it.
    bool isSessionLost(const QString &databaseMessage, QSqlDatabase &db) const override;
    // 55P03: lock_timeout ran out (the statement was cancelled while it waited for a row lock).
    bool isLockTimeout(const QString &databaseMessage) const override
    {
        return databaseMessage.contains(QLatin1String("(55P03)"));
    }
    // 42501: insufficient privilege.
    bool isPermissionDenied(const QString &databaseMessage) const override
    {
        return databaseMessage.contains(QLatin1String("(42501)"));
    }
    // 42P01: the relation (here, the sequence) does not exist.
    bool isMissingSequence(const QString &databaseMessage) const override
    {
        return databaseMessage.contains(QLatin1String("(42P01)"));
    }
};
