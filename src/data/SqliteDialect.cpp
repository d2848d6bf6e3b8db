#include "SqliteDialect.h"

#include "DatabaseError.h"
#include "DbConnection.h"
#include "ServerName.h"
#include "StandInFunctions.h"
#include "SqlText.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QDateTime>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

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

namespace {
// Statements prepared on one SQLite handle, the most recently used first. They are finalized when dropped:
// the driver closes its handle only when no statement is left on it.
class KeptStatements : public SqlDialect::Kept
{
public:
    static constexpr size_t capacity = 64;
    explicit KeptStatements(sqlite3 *owner) : m_owner(owner) {}
    ~KeptStatements() override
    {
        for (const Entry &e : m_entries) sqlite3_finalize(e.st);
    }
    sqlite3 *owner() const { return m_owner; }
    // The statement of this text, prepared now when it is not kept; nullptr (and the database's error
    // left on the handle) when it does not compile.
    sqlite3_stmt *statement(const QString &text)
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->text != text) continue;
            if (it != m_entries.begin()) std::rotate(m_entries.begin(), it, it + 1);
            return m_entries.front().st;
        }
        const QByteArray utf8 = text.toUtf8();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v3(m_owner, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return nullptr;
        }
        if (m_entries.size() == capacity) {
            sqlite3_finalize(m_entries.back().st);
            m_entries.pop_back();
        }
        m_entries.insert(m_entries.begin(), Entry{text, st});
        return st;
    }

private:
    struct Entry
    {
        QString text;
        sqlite3_stmt *st;
    };
    sqlite3 *m_owner;
    std::vector<Entry> m_entries;
};
} // namespace

void SqliteDialect::executeMany(QSqlDatabase &db, const QString &positionalText, const QVariantList &values,
                                std::unique_ptr<Kept> &kept) const
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        SqlDialect::executeMany(db, positionalText, values, kept);
        return;
    }
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
    auto failure = [connection] { return DatabaseError(QString::fromUtf8(sqlite3_errmsg(connection))); };
    auto *statements = dynamic_cast<KeptStatements *>(kept.get());
    if (!statements || statements->owner() != connection) {
        kept = std::make_unique<KeptStatements>(connection);
        statements = static_cast<KeptStatements *>(kept.get());
    }
    sqlite3_stmt *st = statements->statement(positionalText);
    if (!st) throw failure();
    // Every run leaves the statement reset and without values, whatever way it ends.
    struct Reset
    {
        sqlite3_stmt *st;
        ~Reset()
        {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
    } reset{st};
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

void SqliteDialect::open(const QString &connectionName, const ServerName &name, const Login &login) const
{
    const QString directory = name.standInDirectory();
    const QString user = login.user.trimmed().toUpper();
    const QString sessionUser = user.isEmpty() ? QStringLiteral("ANONIMO") : user;
    const QStringList schemas = DbConnection::standInSchemas();
    const QFileInfo dirInfo(directory);
    if (directory.isEmpty() || !dirInfo.isDir())
        throw DatabaseError(QStringLiteral("O banco de dados \"%1\" não existe (diretório não encontrado).").arg(directory));
    if (!dirInfo.isReadable() || !dirInfo.isExecutable())
        throw DatabaseError(QStringLiteral("O diretório do banco de dados \"%1\" não pode ser lido.").arg(directory));
    const QDir dir(directory);
    const QString mainFile = dir.filePath(QStringLiteral("HOST.db"));
    QStringList files{mainFile};
    for (const QString &schema : schemas) files << dir.filePath(schema + QStringLiteral(".db"));
    for (const QString &file : files) {
        const QFileInfo fi(file);
        if (!fi.isFile())
            throw DatabaseError(QStringLiteral("O banco de dados \"%1\" está incompleto: falta o arquivo %2.")
                                    .arg(directory, fi.fileName()));
        if (!fi.isReadable())
            throw DatabaseError(QStringLiteral("O arquivo %1 do banco de dados não pode ser lido.").arg(file));
    }

    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(mainFile);
        // A writer holds the lock for a whole unit (a child table, say): wait for it rather than fail.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs()));
        db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        if (!db.open()) {
            failure = databaseMessage(db.lastError());
        } else {
            QSqlQuery q(db);
            auto run = [&](const QString &sql, const QVariantList &binds = {}) {
                if (!failure.isEmpty()) return;
                if (!q.prepare(sql)) {
                    failure = databaseMessage(q.lastError());
                    return;
                }
                for (const QVariant &b : binds) q.addBindValue(b);
                if (!q.exec()) failure = databaseMessage(q.lastError());
                q.finish();
            };
            // The main file is empty: it anchors the journal that commits the attached schemas together.
            // Rollback journals (not WAL) are what make such a commit atomic across the files.
            run(QStringLiteral("PRAGMA journal_mode = DELETE"));
            // LIKE compares letter case, as on the host database.
            run(QStringLiteral("PRAGMA case_sensitive_like = ON"));
            // Savepoints and statements keep their undo records in memory, not in temporary files.
            run(QStringLiteral("PRAGMA temp_store = MEMORY"));
            if (!failure.isEmpty())
                failure = QStringLiteral("O arquivo HOST.db do banco de dados \"%1\" não pode ser lido: %2").arg(directory, failure);
            for (const QString &schema : schemas) {
                if (!failure.isEmpty()) break; // one file named, the first that failed
                run(QStringLiteral("ATTACH DATABASE ? AS %1").arg(schema),
                    {dir.filePath(schema + QStringLiteral(".db"))});
                run(QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(schema));
                // A unit touches thousands of pages: keep them in memory rather than spill them mid-transaction.
                run(QStringLiteral("PRAGMA %1.cache_size = -32768").arg(schema));
                if (!failure.isEmpty()) {
                    failure = QStringLiteral("O arquivo %1.db do banco de dados \"%2\" não pode ser lido: %3").arg(schema, directory, failure);
                    break;
                }
            }
            const QVariant handle = db.driver()->handle();
            if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
                StandInFunctions::install(*static_cast<sqlite3 *const *>(handle.constData()));
            // The stand-in's login: the session user, and the session's current company (none yet).
            run(QStringLiteral("CREATE TEMP TABLE SESSAO (USUARIO VARCHAR2(30) NOT NULL, EMPRESA NUMBER(4) NOT NULL)"));
            run(QStringLiteral("INSERT INTO temp.SESSAO (USUARIO, EMPRESA) VALUES (?, 0)"),
                {sessionUser});
            // Every schema file must be a database holding its schema: an empty or foreign file is refused here,
            // naming it, not later as a missing table in the first screen.
            for (const QString &schema : schemas) {
                if (!failure.isEmpty()) break;
                if (!q.exec(QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE type = 'table'").arg(schema)) || !q.next()) {
                    failure = QStringLiteral("O arquivo %1.db do banco de dados \"%2\" não pode ser lido: %3")
                                  .arg(schema, directory, databaseMessage(q.lastError()));
                } else if (q.value(0).toInt() == 0) {
                    failure = QStringLiteral("O arquivo %1.db do banco de dados \"%2\" não contém o esquema %1.").arg(schema, directory);
                }
                q.finish();
            }
            // The host draws these two sequences inside an INSERT (SEQ.NEXTVAL): the stand-in's insert takes
            // the counter's next value as the key, and these triggers move the counter to it in the same
            // statement, so the draw commits or rolls back with the row. Temporary: they live with the
            // connection, not in the schema files. (A trigger names the table it changes without its schema;
            // SEQUENCIAS is found in DALVO_VEN, the only schema that has one.)
            run(QStringLiteral("CREATE TEMP TRIGGER SEQUENCIA_AJUSTE_PRECO_ITEM AFTER INSERT ON DALVO_VEN.AJUSTE_PRECO_ITEM BEGIN "
                               "UPDATE SEQUENCIAS SET ULTIMO_VALOR = NEW.ID_AJUSTE_PRECO_ITEM "
                               "WHERE NOME_SEQUENCIA = 'SQ_AJUSTE_PRECO_ITEM' AND ULTIMO_VALOR < NEW.ID_AJUSTE_PRECO_ITEM; END"));
            run(QStringLiteral("CREATE TEMP TRIGGER SEQUENCIA_ITEM_PRECO AFTER INSERT ON DALVO_VEN.ITEM_PRECO BEGIN "
                               "UPDATE SEQUENCIAS SET ULTIMO_VALOR = NEW.SEQUENCIAL_ITEM_PRECO "
                               "WHERE NOME_SEQUENCIA = 'SQ_ITEM_PRECO' AND ULTIMO_VALOR < NEW.SEQUENCIAL_ITEM_PRECO; END"));
        }
    }
    if (!failure.isEmpty()) {
        QSqlDatabase::removeDatabase(connectionName);
        // A writer committing (or waiting to commit behind a long reader) keeps new readers out for as long.
        if (failure.contains(QLatin1String("database is locked")))
            failure = QStringLiteral("O banco de dados \"%1\" está sendo gravado por outro usuário e não pôde ser lido em %2 s; "
                                     "tente novamente em instantes. (database is locked)")
                          .arg(directory)
                          .arg(busyTimeoutMs() / 1000);
        throw DatabaseError(failure);
    }
}
