#pragma once

#include "SqlDialect.h"

// The stand-in host database: one SQLite file per host schema, attached under the schema's name.
class SqliteDialect : public SqlDialect
{
public:
    QString name() const override { return QStringLiteral("sqlite"); }
    // The stand-in host database: an empty HOST.db anchoring the journal, each schema's file attached under
    // the schema's name, the session's user in temp.SESSAO, the stand-in's functions installed.
    void open(const QString &connectionName, const ServerName &name, const Login &login) const override;
    QStringList blockStatements(const QString &blockText) const override;
    SequenceStatement nextValue(const QString &qualifiedName) const override;
    QVector<TypeMapping::SourceType> columnSources(const QSqlQuery &query, QVector<int> *precisions,
                                                   QVector<int> *scales) const override;
    QVariant bindValue(const QVariant &value) const override;
    // Units begin with the write lock (BEGIN IMMEDIATE), so two writers queue instead of failing half-way.
    void beginUnit(QSqlDatabase &db) const override;
    void commitUnit(QSqlDatabase &db) const override;
    void rollbackUnit(QSqlDatabase &db) const override;
    bool transactionActive(QSqlDatabase &db) const override;
    bool drawsSequencesInUnit() const override { return true; }
    // On the connection's own handle: the driver would name every "?" and SQLite looks names up one by one,
    // which grows with the square of the markers. A unit sends many batches of the same size, so the
    // statements are kept prepared (the latest few, until the unit ends) and compiled once instead of once per batch.
    void executeMany(QSqlDatabase &db, const QString &positionalText, const QVariantList &values,
                     std::unique_ptr<Kept> &kept) const override;
    SequenceStatement storeLastValue(const QString &qualifiedName) const override;
    // The write lock stayed with another connection past the busy time-out.
    bool isLockTimeout(const QString &databaseMessage) const override
    {
        return databaseMessage.contains(QLatin1String("database is locked"));
    }
    bool isMissingSequence(const QString &databaseMessage) const override
    {
        return databaseMessage.contains(QLatin1String("no such table")) || databaseMessage.contains(QLatin1String("unknown database"));
    }
    QString releaseSavepointStatement(const QString &name) const override { return QStringLiteral("RELEASE ") + name; }
};
