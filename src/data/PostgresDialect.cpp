#include "PostgresDialect.h"

#include "DatabaseError.h"
#include "SqlText.h"

#include <QLocale>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

QStringList PostgresDialect::blockStatements(const QString &blockText) const
{
    return splitSqlScript(blockText);
}

SqlDialect::SequenceStatement PostgresDialect::nextValue(const QString &qualifiedName) const
{
    const QStringList parts = qualifiedName.split(u'.');
    if (parts.size() != 2 || !isPlainIdentifier(parts[0]) || !isPlainIdentifier(parts[1]))
        throw DatabaseError(QStringLiteral("Nome de sequência inválido: %1").arg(qualifiedName));
    // The name goes as a value and the server resolves it; the key comes typed as the host's NUMBER keys.
    return {QStringLiteral("SELECT CAST(nextval(CAST(:nome_sequencia AS regclass)) AS numeric(18)) AS SEQUENCIAL"),
            QStringLiteral("nome_sequencia"), parts[0].toLower() + u'.' + parts[1].toLower()};
}

SqlDialect::SequenceStatement PostgresDialect::nextValues(const QString &qualifiedName) const
{
    SequenceStatement s = nextValue(qualifiedName);
    s.text = QStringLiteral("SELECT CAST(nextval(CAST(:nome_sequencia AS regclass)) AS numeric(18)) AS SEQUENCIAL "
                            "FROM generate_series(1, CAST(:QUANTIDADE AS integer))");
    return s;
}

QVector<TypeMapping::SourceType> PostgresDialect::columnSources(const QSqlQuery &query, QVector<int> *precisions,
                                                                QVector<int> *scales) const
{
    // numeric(p,s) comes with its precision and scale, as the host's NUMBER(p,s); an expression has none and
    // keeps its own type.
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
        case QMetaType::Double:
            if (f.length() > 0 && f.precision() >= 0) {
                sources[i] = f.precision() > 0 ? TypeMapping::SourceType::FmtBcd : TypeMapping::SourceType::Bcd;
                if (precisions) (*precisions)[i] = f.length();
                if (scales) (*scales)[i] = f.precision();
            }
            break;
        default: break;
        }
    }
    return sources;
}

QVariant PostgresDialect::bindValue(const QVariant &value) const
{
    // Date-times as the text of their wall-clock time: the driver would write a QDateTime as a UTC instant.
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return value.isNull() ? QVariant(QMetaType(QMetaType::QString))
                              : QVariant(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    case QMetaType::QDate:
        return value.isNull() ? QVariant(QMetaType(QMetaType::QString))
                              : QVariant(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    default:
        return numericBindValue(value);
    }
}

QVariant PostgresDialect::arrayValue(const QVariantList &column) const
{
    QString out;
    out.reserve(column.size() * 10 + 2);
    out += u'{';
    for (qsizetype i = 0; i < column.size(); ++i) {
        if (i) out += u',';
        const QVariant &v = column[i];
        if (v.isNull()) {
            out += QLatin1String("NULL");
            continue;
        }
        switch (v.metaType().id()) {
        case QMetaType::Double: out += QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest); break;
        case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong: out += QString::number(v.toLongLong()); break;
        default: {
            out += u'"';
            for (const QChar c : v.toString()) {
                if (c == u'"' || c == u'\\') out += u'\\';
                out += c;
            }
            out += u'"';
        }
        }
    }
    out += u'}';
    return out;
}

QString PostgresDialect::resultColumnName(const QString &name) const
{
    // An unquoted name comes back folded to lower case; the module knows its columns by the host's names.
    return name == name.toLower() ? name.toUpper() : name;
}

bool PostgresDialect::transactionActive(QSqlDatabase &db) const
{
    return db.isOpen();
}

void PostgresDialect::commitUnit(QSqlDatabase &db) const
{
    if (!db.isOpen())
        throw DatabaseError(QStringLiteral("A conexão com o servidor foi perdida antes da confirmação; nada desta etapa foi gravado."));
    SqlDialect::commitUnit(db);
}

void PostgresDialect::rollbackUnit(QSqlDatabase &db) const
{
    if (db.isOpen()) db.rollback();
}

void PostgresDialect::executeMany(QSqlDatabase &db, const QString &positionalText, const QVariantList &values) const
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(withValues(*db.driver(), positionalText, values))) throw DatabaseError(databaseMessage(q.lastError()));
}
