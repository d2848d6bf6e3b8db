#pragma once

#include "SqlDialect.h"

// The stand-in host database: one SQLite file per host schema, attached under the schema's name.
class SqliteDialect : public SqlDialect
{
public:
    QString name() const override { return QStringLiteral("sqlite"); }
    QStringList blockStatements(const QString &blockText) const override;
    SequenceStatement nextValue(const QString &qualifiedName) const override;
    QVector<TypeMapping::SourceType> columnSources(const QSqlQuery &query, QVector<int> *precisions,
                                                   QVector<int> *scales) const override;
    QVariant bindValue(const QVariant &value) const override;
};
