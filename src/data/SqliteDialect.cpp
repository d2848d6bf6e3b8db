#include "SqliteDialect.h"

#include "DatabaseError.h"
#include "SqlText.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QDateTime>
#include <QVariant>

#include <sqlite3.h>

QStringList SqliteDialect::blockStatements(const QString &blockText) const
{
    return splitSqlScript(blockText);
}

SqlDialect::SequenceStatement SqliteDialect::nextValue(const QString &qualifiedName) const
{
    // Sequences are rows of a counter table kept in the schema that owns them, so drawing a value commits
    // together with whatever else that schema writes in the same block.
    const QStringList parts = qualifiedName.split(u'.');
    if (parts.size() != 2 || !isPlainIdentifier(parts[0]) || !isPlainIdentifier(parts[1]))
        throw DatabaseError(QStringLiteral("Nome de sequência inválido: %1").arg(qualifiedName));
    SequenceStatement s;
    s.text = QStringLiteral("UPDATE %1.SEQUENCIAS SET ULTIMO_VALOR = ULTIMO_VALOR + INCREMENTO "
                            "WHERE NOME_SEQUENCIA = :nome_sequencia RETURNING ULTIMO_VALOR AS SEQUENCIAL, INCREMENTO")
                 .arg(quoteIdentifier(parts[0].toUpper()));
    s.nameParameter = QStringLiteral("nome_sequencia");
    s.nameValue = parts[1].toUpper();
    return s;
}

SqlDialect::SequenceStatement SqliteDialect::storeLastValue(const QString &qualifiedName) const
{
    SequenceStatement s = nextValue(qualifiedName);
    const QString schema = qualifiedName.split(u'.').first().toUpper();
    s.text = QStringLiteral("UPDATE %1.SEQUENCIAS SET ULTIMO_VALOR = :ultimo_valor WHERE NOME_SEQUENCIA = :nome_sequencia")
                 .arg(quoteIdentifier(schema));
    return s;
}

QVector<TypeMapping::SourceType> SqliteDialect::columnSources(const QSqlQuery &query, QVector<int> *precisions,
                                                              QVector<int> *scales) const
{
    const int count = query.record().count();
    QVector<TypeMapping::SourceType> sources(count, TypeMapping::SourceType::Unknown);
    if (precisions) precisions->fill(-1, count);
    if (scales) scales->fill(0, count);
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0) return sources;
    sqlite3_stmt *stmt = *static_cast<sqlite3_stmt *const *>(handle.constData());
    if (!stmt) return sources;
    for (int i = 0; i < count && i < sqlite3_column_count(stmt); ++i) {
        const char *decl = sqlite3_column_decltype(stmt, i);
        if (!decl) continue; // an expression: the value keeps its own type
        int p = -1, s = 0;
        sources[i] = TypeMapping::sourceOf(QString::fromUtf8(decl), &p, &s);
        if (precisions) (*precisions)[i] = p;
        if (scales) (*scales)[i] = s;
    }
    return sources;
}

QVariant SqliteDialect::bindValue(const QVariant &value) const
{
    return textDateBindValue(value);
}

namespace {
void runPlain(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) throw DatabaseError(SqlDialect::databaseMessage(q.lastError()));
}
} // namespace

void SqliteDialect::beginUnit(QSqlDatabase &db) const
{
    runPlain(db, QStringLiteral("BEGIN IMMEDIATE"));
}

void SqliteDialect::commitUnit(QSqlDatabase &db) const
{
    runPlain(db, QStringLiteral("COMMIT"));
}

void SqliteDialect::rollbackUnit(QSqlDatabase &db) const
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("ROLLBACK"));
}

bool SqliteDialect::transactionActive(QSqlDatabase &db) const
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return true;
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
    return connection && sqlite3_get_autocommit(connection) == 0;
}

void SqliteDialect::executeMany(QSqlDatabase &db, const QString &positionalText, const QVariantList &values) const
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        SqlDialect::executeMany(db, positionalText, values);
        return;
    }
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
    auto failure = [connection] { return DatabaseError(QString::fromUtf8(sqlite3_errmsg(connection))); };
    sqlite3_stmt *st = nullptr;
    const QByteArray text = positionalText.toUtf8();
    if (sqlite3_prepare_v2(connection, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
        const DatabaseError e = failure();
        sqlite3_finalize(st);
        throw e;
    }
    // The statement is freed on every path: the driver closes the connection only when none is left.
    struct Finalize
    {
        sqlite3_stmt *st;
        ~Finalize() { sqlite3_finalize(st); }
    } finalize{st};
    if (sqlite3_bind_parameter_count(st) != values.size())
        throw DatabaseError(QStringLiteral("O comando tem %1 parâmetros para %2 valores.").arg(sqlite3_bind_parameter_count(st)).arg(values.size()));
    for (int i = 0; i < int(values.size()); ++i) {
        const QVariant &v = values[i];
        int rc = SQLITE_OK;
        // As the driver binds them: numbers as numbers, text as text.
        if (v.isNull()) {
            rc = sqlite3_bind_null(st, i + 1);
        } else {
            switch (v.metaType().id()) {
            case QMetaType::Double:
            case QMetaType::Float: rc = sqlite3_bind_double(st, i + 1, v.toDouble()); break;
            case QMetaType::Int:
            case QMetaType::Bool:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong: rc = sqlite3_bind_int64(st, i + 1, v.toLongLong()); break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QString s = v.toString();
                rc = sqlite3_bind_text16(st, i + 1, s.utf16(), int(s.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
            }
            }
        }
        if (rc != SQLITE_OK) throw failure();
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) throw failure();
}
