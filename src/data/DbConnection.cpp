#include "DbConnection.h"

#include "DatabaseError.h"
#include "OracleDialect.h"
#include "SqlStatement.h"
#include "SqlText.h"
#include "SqliteDialect.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace {
constexpr QLatin1String standInPrefix("sqlite:");

// UPPER and LOWER of the host database change every letter, accented ones too (SQLite's own change
// only A to Z).
void unicodeCase(sqlite3_context *context, int argc, sqlite3_value **argv, bool upper)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QString s = QString::fromUtf8(text, sqlite3_value_bytes(argv[0]));
    const QByteArray out = (upper ? s.toUpper() : s.toLower()).toUtf8();
    sqlite3_result_text(context, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}
void unicodeUpper(sqlite3_context *c, int n, sqlite3_value **v) { unicodeCase(c, n, v, true); }
void unicodeLower(sqlite3_context *c, int n, sqlite3_value **v) { unicodeCase(c, n, v, false); }

QString errorText(const QSqlError &e)
{
    const QString db = e.databaseText().trimmed();
    return db.isEmpty() ? e.text().trimmed() : db;
}
} // namespace

DbConnection::DbConnection(QString connectionName)
    : m_name(std::move(connectionName)), m_dialect(std::make_unique<OracleDialect>()),
      m_catalogue(std::make_unique<StatementCatalogue>(QStringLiteral("oracle")))
{
}

DbConnection::~DbConnection()
{
    close();
}

QString DbConnection::standInDirectory(const QString &serverName)
{
    return serverName.startsWith(standInPrefix, Qt::CaseInsensitive) ? serverName.mid(standInPrefix.size())
                                                                       : QString();
}

QStringList DbConnection::standInSchemas()
{
    return {QStringLiteral("DALVO"), QStringLiteral("DALVO_VEN"), QStringLiteral("DALVO_MAT"),
            QStringLiteral("DALVO_PCP")};
}

void DbConnection::setServerName(const QString &serverName)
{
    m_serverName = serverName;
    if (serverName.startsWith(standInPrefix, Qt::CaseInsensitive))
        m_dialect = std::make_unique<SqliteDialect>();
    else
        m_dialect = std::make_unique<OracleDialect>();
    m_catalogue = std::make_unique<StatementCatalogue>(m_dialect->name());
}

const SqlDialect &DbConnection::dialect() const
{
    return *m_dialect;
}

QSqlDatabase DbConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool DbConnection::isOpen() const
{
    return m_open && database().isOpen();
}

void DbConnection::open()
{
    close();
    if (m_serverName.startsWith(standInPrefix, Qt::CaseInsensitive))
        openStandIn(standInDirectory(m_serverName));
    else
        openOracle();
    m_open = true;
    if (afterConnect) {
        try {
            afterConnect(*this);
        } catch (...) {
            close();
            throw;
        }
    }
}

void DbConnection::openOracle()
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI")))
        throw DatabaseError(QStringLiteral("O driver Oracle (QOCI) não está instalado; não é possível conectar a \"%1\".")
                                .arg(m_serverName));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QOCI"), m_name);
        db.setDatabaseName(m_serverName);
        db.setUserName(m_userName);
        db.setPassword(m_password);
        if (!db.open()) {
            const QString message = errorText(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw DatabaseError(message);
        }
    }
}

QString DbConnection::sessionUser() const
{
    const QString user = m_userName.trimmed().toUpper();
    return user.isEmpty() ? QStringLiteral("ANONIMO") : user;
}

void DbConnection::openStandIn(const QString &directory)
{
    const QFileInfo dirInfo(directory);
    if (directory.isEmpty() || !dirInfo.isDir())
        throw DatabaseError(QStringLiteral("O banco de dados \"%1\" não existe (diretório não encontrado).").arg(directory));
    if (!dirInfo.isReadable() || !dirInfo.isExecutable())
        throw DatabaseError(QStringLiteral("O diretório do banco de dados \"%1\" não pode ser lido.").arg(directory));
    const QDir dir(directory);
    const QString mainFile = dir.filePath(QStringLiteral("HOST.db"));
    QStringList files{mainFile};
    for (const QString &schema : standInSchemas()) files << dir.filePath(schema + QStringLiteral(".db"));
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
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(mainFile);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open()) {
            failure = errorText(db.lastError());
        } else {
            QSqlQuery q(db);
            auto run = [&](const QString &sql, const QVariantList &binds = {}) {
                if (!failure.isEmpty()) return;
                q.prepare(sql);
                for (const QVariant &b : binds) q.addBindValue(b);
                if (!q.exec()) failure = errorText(q.lastError());
                q.finish();
            };
            // The main file is empty: it anchors the journal that commits the attached schemas together.
            // Rollback journals (not WAL) are what make such a commit atomic across the files.
            run(QStringLiteral("PRAGMA journal_mode = DELETE"));
            // LIKE compares letter case, as on the host database.
            run(QStringLiteral("PRAGMA case_sensitive_like = ON"));
            for (const QString &schema : standInSchemas()) {
                run(QStringLiteral("ATTACH DATABASE ? AS %1").arg(schema),
                    {dir.filePath(schema + QStringLiteral(".db"))});
                run(QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(schema));
            }
            const QVariant handle = db.driver()->handle();
            if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
                sqlite3 *raw = *static_cast<sqlite3 *const *>(handle.constData());
                sqlite3_create_function_v2(raw, "UPPER", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, unicodeUpper,
                                           nullptr, nullptr, nullptr);
                sqlite3_create_function_v2(raw, "LOWER", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, unicodeLower,
                                           nullptr, nullptr, nullptr);
            }
            // The stand-in's login: the session user, and the session's current company (none yet).
            run(QStringLiteral("CREATE TEMP TABLE SESSAO (USUARIO VARCHAR2(30) NOT NULL, EMPRESA NUMBER(4) NOT NULL)"));
            run(QStringLiteral("INSERT INTO temp.SESSAO (USUARIO, EMPRESA) VALUES (?, 0)"),
                {sessionUser()});
            // Touch every schema so a file that is not a database fails here, not in the first screen.
            for (const QString &schema : standInSchemas())
                run(QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(schema));
        }
    }
    if (!failure.isEmpty()) {
        QSqlDatabase::removeDatabase(m_name);
        throw DatabaseError(failure);
    }
}

void DbConnection::close()
{
    m_open = false;
    if (QSqlDatabase::contains(m_name)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen()) db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
}

void DbConnection::executeCatalogueBlock(const QString &statementName, const SqlParams &params)
{
    executeBlock(m_catalogue->text(statementName), params);
}

void DbConnection::executeBlock(const QString &blockText, const SqlParams &params)
{
    if (!isOpen()) throw DatabaseError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    const QStringList statements = m_dialect->blockStatements(blockText);

    // Every parameter given must be named by some statement of the block.
    QSet<QString> used;
    for (const QString &s : statements)
        for (const QString &n : SqlText::parse(s).occurrences) used.insert(n.toUpper());
    for (qsizetype i = 0; i < params.size(); ++i)
        if (!used.contains(params.nameAt(i).toUpper()))
            throw DatabaseError(QStringLiteral("Parâmetro \"%1\" não existe no comando.").arg(params.nameAt(i)));

    QSqlDatabase db = database();
    if (!db.transaction()) throw DatabaseError(errorText(db.lastError()));
    try {
        for (const QString &s : statements) {
            SqlStatement st(*this, s);
            for (const QString &n : st.parameterNames()) {
                if (params.contains(n)) st.setParam(n, params.value(n));
            }
            st.execute();
        }
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        const QString message = errorText(db.lastError());
        db.rollback();
        throw DatabaseError(message);
    }
}
