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
    // numeric(p,s) comes with its precision and scale, as the host's NUMBER(p,s); the driver gives the other
    // numbers (integers, numeric without a declared scale) their size in bytes as a length, which is no
    // precision: they keep their own type.
    // (Each record read may look table names up on the server: read it once.)
    const QSqlRecord rec = query.record();
    QVector<TypeMapping::SourceType> sources = fieldSources(rec, precisions, scales);
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        const bool number = f.metaType().id() != QMetaType::QDateTime && f.metaType().id() != QMetaType::QDate
                            && f.metaType().id() != QMetaType::QString && f.metaType().id() != QMetaType::QByteArray;
        if (number && (f.metaType().id() != QMetaType::Double || f.precision() < 0)) {
            sources[i] = TypeMapping::SourceType::Unknown;
            if (precisions) (*precisions)[i] = -1;
            if (scales) (*scales)[i] = 0;
        }
    }
    return sources;
}

QVariant PostgresDialect::bindValue(const QVariant &value) const
{
    // Date-times as the text of their wall-clock time: the driver would write a QDateTime as a UTC instant.
    return textDateBindValue(value);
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
