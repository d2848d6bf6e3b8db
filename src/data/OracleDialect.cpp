#include "OracleDialect.h"

#include "DatabaseError.h"

#include <QSqlQuery>
#include <QSqlRecord>

SqlDialect::SequenceStatement OracleDialect::nextValue(const QString &qualifiedName) const
{
    const QStringList parts = qualifiedName.split(u'.');
    for (const QString &p : parts)
        if (!isPlainIdentifier(p) || parts.size() > 2)
            throw DatabaseError(QStringLiteral("Nome de sequência inválido: %1").arg(qualifiedName));
    return {QStringLiteral("SELECT %1.NEXTVAL SEQUENCIAL FROM DUAL").arg(qualifiedName), {}, {}};
}

SqlDialect::SequenceStatement OracleDialect::nextValues(const QString &qualifiedName) const
{
    SequenceStatement s = nextValue(qualifiedName);
    s.text += QStringLiteral(" CONNECT BY LEVEL <= :QUANTIDADE");
    return s;
}

QVector<TypeMapping::SourceType> OracleDialect::columnSources(const QSqlQuery &query, QVector<int> *precisions,
                                                              QVector<int> *scales) const
{
    return fieldSources(query.record(), precisions, scales);
}
