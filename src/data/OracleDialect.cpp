#include "OracleDialect.h"

#include "DatabaseError.h"

#include <QSqlField>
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
    const QSqlRecord rec = query.record();
    QVector<TypeMapping::SourceType> sources(rec.count(), TypeMapping::SourceType::Unknown);
    if (precisions) precisions->fill(-1, rec.count());
    if (scales) scales->fill(0, rec.count());
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        switch (f.metaType().id()) {
        case QMetaType::QDateTime:
        case QMetaType::QDate: sources[i] = TypeMapping::SourceType::DateTime; break;
        case QMetaType::QString: sources[i] = TypeMapping::SourceType::String; break;
        case QMetaType::QByteArray: sources[i] = TypeMapping::SourceType::Blob; break;
        default:
            // NUMBER(p,s): the driver reports the declared precision and scale.
            if (f.length() > 0 || f.precision() > 0) {
                sources[i] = f.precision() > 0 ? TypeMapping::SourceType::FmtBcd : TypeMapping::SourceType::Bcd;
                if (precisions) (*precisions)[i] = f.length();
                if (scales) (*scales)[i] = f.precision();
            }
        }
    }
    return sources;
}
