#include "DbConnection.h"

#include "DatabaseError.h"
#include "OracleDialect.h"
#include "PostgresDialect.h"
#include "QueryState.h"
#include "SqlBlock.h"
#include "SqlStatement.h"
#include "SqlText.h"
#include "SqliteDialect.h"
#include "StandInFunctions.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace {
constexpr QLatin1String standInPrefix("sqlite:");
constexpr QLatin1String serverPrefix("postgresql://");

QString errorText(const QSqlError &e)
{
    const QString db = e.databaseText().trimmed();
    return db.isEmpty() ? e.text().trimmed() : db;
}
} // namespace

// Savepoint statements, prepared once per connection and again as QueryState says.
struct DbConnection::Savepoints
{
    struct Prepared
    {
        QSqlQuery query;
        QueryState state;
    };
    Prepared set, rollbackTo, release;
};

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
    else if (isServerStandIn(serverName))
        m_dialect = std::make_unique<PostgresDialect>();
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
    else if (isServerStandIn(m_serverName))
        openServerStandIn();
    else
        openOracle();
    finishOpen();
}

void DbConnection::finishOpen()
{
    m_open = true;
    m_latencyUs = 0;
    if (m_serverName.startsWith(standInPrefix, Qt::CaseInsensitive)) {
        bool ok = false;
        const int us = qEnvironmentVariableIntValue("PRECIFICACAO_LATENCIA_US", &ok);
        if (ok && us > 0) m_latencyUs = std::min(us, 10'000'000);
    }
    if (afterConnect) {
        try {
            afterConnect(*this);
        } catch (...) {
            close();
            throw;
        }
    }
}

void DbConnection::openOn(QSqlDriver *driver)
{
    close();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_name);
        db.setDatabaseName(m_serverName);
        db.setUserName(m_userName);
        db.setPassword(m_password);
        db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        if (!db.open()) {
            const QString message = errorText(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw DatabaseError(message);
        }
    }
    finishOpen();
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
        // Numbers come as doubles, as the type mapping expects (not as text, the high-precision form).
        db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        // Rows come in batches of rowsPerFetch: a big result crosses the network in few trips.
        db.setConnectOptions(QStringLiteral("OCI_ATTR_PREFETCH_ROWS=%1;OCI_ATTR_PREFETCH_MEMORY=%2")
                                 .arg(rowsPerFetch)
                                 .arg(4 * 1024 * 1024));
        if (!db.open()) {
            const QString message = errorText(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw DatabaseError(message);
        }
    }
}

bool DbConnection::isServerStandIn(const QString &serverName)
{
    return serverName.startsWith(serverPrefix, Qt::CaseInsensitive);
}

DbConnection::ServerAddress DbConnection::serverAddress(const QString &serverName)
{
    auto invalid = [&](const QString &why) {
        // A name that carries a password is not repeated.
        QString shown = serverName;
        if (const qsizetype at = shown.indexOf(u'@'); at >= 0) shown = serverPrefix + QStringLiteral("…") + shown.mid(at);
        return DatabaseError(QStringLiteral("Nome de servidor PostgreSQL inválido \"%1\": %2. "
                                            "Use postgresql://SERVIDOR[:PORTA]/BANCO ou postgresql:///BANCO?host=/diretório/do/socket.")
                                 .arg(shown, why));
    };
    if (!isServerStandIn(serverName)) throw invalid(QStringLiteral("endereço mal formado"));
    // Read by hand: a socket folder as the host ("%2Ftmp%2Fpg") is no host name to a URL parser.
    QString rest = serverName.mid(serverPrefix.size());
    QString query;
    if (const qsizetype q = rest.indexOf(u'?'); q >= 0) {
        query = rest.mid(q + 1);
        rest.truncate(q);
    }
    const qsizetype slash = rest.indexOf(u'/');
    const QString authority = slash < 0 ? rest : rest.left(slash);
    const QString path = slash < 0 ? QString() : rest.mid(slash + 1);
    // The password is a secret setting, never part of a name that is shown and logged.
    if (authority.contains(u'@'))
        throw invalid(QStringLiteral("o usuário e a senha não fazem parte do nome do servidor (USER NAME e a senha vêm da configuração)"));
    ServerAddress a;
    QString host = authority;
    const qsizetype colon = authority.lastIndexOf(u':');
    if (colon >= 0 && !authority.mid(colon).contains(u']')) {
        bool ok = false;
        const int port = authority.mid(colon + 1).toInt(&ok);
        if (!ok || port <= 0 || port > 65535) throw invalid(QStringLiteral("porta inválida"));
        a.port = port;
        host = authority.left(colon);
    }
    if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
    a.host = QUrl::fromPercentEncoding(host.toUtf8());
    a.database = QUrl::fromPercentEncoding(path.toUtf8());
    const QUrlQuery parameters(query);
    for (const auto &[key, value] : parameters.queryItems(QUrl::FullyDecoded)) {
        if (key == u"host" && !value.isEmpty()) a.host = value;
        else throw invalid(QStringLiteral("parâmetro desconhecido \"%1\"").arg(key));
    }
    if (a.database.isEmpty() || a.database.contains(u'/')) throw invalid(QStringLiteral("falta o nome do banco"));
    if (a.host.isEmpty()) throw invalid(QStringLiteral("falta o servidor"));
    return a;
}

void DbConnection::openServerStandIn()
{
    const ServerAddress address = serverAddress(m_serverName);
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        throw DatabaseError(QStringLiteral("O driver PostgreSQL (QPSQL, pacote libqt6sql6-psql) não está instalado; "
                                           "não é possível conectar a \"%1\".").arg(m_serverName));
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(address.host);
        if (address.port > 0) db.setPort(address.port);
        db.setDatabaseName(address.database);
        // The server folds unquoted names to lower case: a user created as DEMO is the role "demo".
        db.setUserName(m_userName.trimmed().toLower());
        db.setPassword(m_password);
        db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        // A server that does not answer is reported in seconds, not after the system's TCP time-out.
        db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=precificacao"));
        if (!db.open()) failure = serverConnectFailure(address, errorText(db.lastError()));
    }
    if (failure.isEmpty()) {
        try {
            prepareServerSession();
        } catch (const DatabaseError &e) {
            failure = e.message();
        }
    }
    if (!failure.isEmpty()) {
        QSqlDatabase::removeDatabase(m_name);
        throw DatabaseError(failure);
    }
}

void DbConnection::prepareServerSession()
{
    // Another session's row lock is waited for as long as the stand-in waits for its write lock. The worksheet
    // is costly enough for the server to compile it to machine code first, which takes longer than running it.
    QSqlDatabase db = database();
    QSqlQuery q(db);
    const QString wait = QString::number(std::max(1, busyTimeoutMs())) + QStringLiteral("ms");
    if (!q.exec(SqlDialect::withValues(*db.driver(), QStringLiteral("SELECT set_config('lock_timeout', ?, false), set_config('jit', 'off', false)"),
                                       QVariantList{wait})))
        throw DatabaseError(errorText(q.lastError()));
}

void DbConnection::reconnectIfLost()
{
    if (!m_open || m_unitDepth > 0 || !isServerStandIn(m_serverName)) return;
    {
        QSqlDatabase db = database();
        if (db.isOpen()) return;
        // The same driver object connects again, so the queries the module keeps run on the new session.
        db.close();
        if (!db.open()) {
            const QString message = serverConnectFailure(serverAddress(m_serverName), errorText(db.lastError()));
            throw DatabaseError(message);
        }
    }
    m_transactionOpen = false;
    m_savepoints.reset();
    prepareServerSession();
    if (afterConnect) afterConnect(*this);
}

QString DbConnection::serverConnectFailure(const ServerAddress &address, const QString &driverMessage)
{
    const QString where = address.port > 0 ? QStringLiteral("%1:%2").arg(address.host).arg(address.port) : address.host;
    QString why;
    if (driverMessage.contains(QLatin1String("password authentication failed")) || driverMessage.contains(QLatin1String("no password supplied"))
        || driverMessage.contains(QLatin1String("role \"")))
        why = QStringLiteral("usuário ou senha não aceitos pelo servidor");
    else if (driverMessage.contains(QLatin1String("database \"")) && driverMessage.contains(QLatin1String("does not exist")))
        why = QStringLiteral("o banco \"%1\" não existe no servidor").arg(address.database);
    else if (driverMessage.contains(QLatin1String("Connection refused")) || driverMessage.contains(QLatin1String("No such file or directory"))
             || driverMessage.contains(QLatin1String("could not translate host name")) || driverMessage.contains(QLatin1String("timeout expired")))
        why = QStringLiteral("o servidor não responde em %1").arg(where);
    else
        why = QStringLiteral("conexão recusada");
    return QStringLiteral("Não foi possível conectar ao servidor PostgreSQL %1, banco \"%2\": %3. (%4)")
        .arg(where, address.database, why, driverMessage.simplified());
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
        // A writer holds the lock for a whole unit (a child table, say): wait for it rather than fail.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs()));
        db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        if (!db.open()) {
            failure = errorText(db.lastError());
        } else {
            QSqlQuery q(db);
            auto run = [&](const QString &sql, const QVariantList &binds = {}) {
                if (!failure.isEmpty()) return;
                if (!q.prepare(sql)) {
                    failure = errorText(q.lastError());
                    return;
                }
                for (const QVariant &b : binds) q.addBindValue(b);
                if (!q.exec()) failure = errorText(q.lastError());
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
            for (const QString &schema : standInSchemas()) {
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
                {sessionUser()});
            // Every schema file must be a database holding its schema: an empty or foreign file is refused here,
            // naming it, not later as a missing table in the first screen.
            for (const QString &schema : standInSchemas()) {
                if (!failure.isEmpty()) break;
                if (!q.exec(QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE type = 'table'").arg(schema)) || !q.next()) {
                    failure = QStringLiteral("O arquivo %1.db do banco de dados \"%2\" não pode ser lido: %3")
                                  .arg(schema, directory, errorText(q.lastError()));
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
        QSqlDatabase::removeDatabase(m_name);
        // A writer committing (or waiting to commit behind a long reader) keeps new readers out for as long.
        if (failure.contains(QLatin1String("database is locked")))
            failure = QStringLiteral("O banco de dados \"%1\" está sendo gravado por outro usuário e não pôde ser lido em %2 s; "
                                     "tente novamente em instantes. (database is locked)")
                          .arg(directory)
                          .arg(busyTimeoutMs() / 1000);
        throw DatabaseError(failure);
    }
}

int DbConnection::busyTimeoutMs()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("PRECIFICACAO_BUSY_TIMEOUT", &ok);
    return ok && seconds >= 0 ? seconds * 1000 : 30000;
}

QString DbConnection::lockTimeoutMessage(const QString &databaseMessage)
{
    return QStringLiteral("A tabela de preços está sendo atualizada por outro usuário; nada foi gravado. "
                          "Tente novamente em instantes. (%1)").arg(databaseMessage);
}

QString DbConnection::rowLockTimeoutMessage(const QString &databaseMessage)
{
    return QStringLiteral("Um item da tabela de preços está sendo alterado por outro usuário e não foi liberado em %1 s. (%2)")
        .arg(busyTimeoutMs() / 1000)
        .arg(databaseMessage);
}

QString DbConnection::writeInProgressMessage() const
{
    return QStringLiteral("Aguarde: %1 está em andamento nesta conexão. Só uma gravação pode ser feita por vez; nada foi feito.")
        .arg(m_writeInProgress);
}

ExclusiveWrite::ExclusiveWrite(DbConnection &connection, const QString &what) : m_connection(connection)
{
    if (!connection.m_writeInProgress.isEmpty() || connection.inUnit())
        throw WriteInProgress(connection.m_writeInProgress.isEmpty()
                                  ? QStringLiteral("Aguarde: outra gravação está em andamento nesta conexão; nada foi feito.")
                                  : connection.writeInProgressMessage());
    connection.m_writeInProgress = what;
}

ExclusiveWrite::~ExclusiveWrite()
{
    m_connection.m_writeInProgress.clear();
}

void DbConnection::close()
{
    resetUnit();
    m_transactionOpen = false;
    m_savepoints.reset();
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
    SqlBlock(*this, blockText).execute(params);
}

void DbConnection::resetUnit()
{
    m_unitDepth = 0;
    m_unitJoinable = false;
    m_unitSequences.clear();
    m_unitLostMessage.clear();
}

void DbConnection::beginUnit(bool joinable)
{
    if (m_unitDepth > 0 && !m_unitJoinable)
        // Two writes would share one transaction: the second would commit or roll back the first one's work.
        throw std::logic_error("DbConnection::beginUnit: a unit of work was begun while another one is open");
    if (m_unitDepth == 0) reconnectIfLost();
    if (!isOpen()) throw DatabaseError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    if (unitLost()) throw DatabaseError(m_unitLostMessage); // an outer unit the database already ended
    if (m_unitDepth++ > 0) return; // the simulation's work joins it
    m_unitJoinable = joinable;
    m_unitStart = m_roundTrips;
    try {
        beginTransaction();
    } catch (...) {
        resetUnit();
        throw;
    }
}

void DbConnection::endUnit()
{
    if (m_unitDepth == 0) return;
    if (--m_unitDepth > 0) return;
    QSqlDatabase db = database();
    if (!m_unitLostMessage.isEmpty() || !m_dialect->transactionActive(db)) {
        // The database rolled the whole unit back: nothing of it is stored, and the cause is what to report.
        const QString cause = m_unitLostMessage.isEmpty()
                                  ? QStringLiteral("A transação foi desfeita pelo banco de dados; nada desta etapa foi gravado.")
                                  : m_unitLostMessage;
        resetUnit();
        m_transactionOpen = false;
        m_dialect->rollbackUnit(db);
        throw DatabaseError(cause);
    }
    try {
        storeUnitSequences();
    } catch (...) {
        resetUnit();
        rollbackTransaction();
        throw;
    }
    resetUnit();
    try {
        commitTransaction();
    } catch (...) {
        m_lastUnit = m_roundTrips - m_unitStart;
        throw;
    }
    m_lastUnit = m_roundTrips - m_unitStart;
}

void DbConnection::abandonUnit()
{
    if (m_unitDepth == 0) return;
    resetUnit();
    rollbackTransaction();
    m_lastUnit = m_roundTrips - m_unitStart;
}

void DbConnection::unitStatementFailed(const QString &message)
{
    if (m_unitDepth == 0 || !m_unitLostMessage.isEmpty()) return;
    QSqlDatabase db = database();
    if (!m_dialect->transactionActive(db)) m_unitLostMessage = message;
}

DbConnection::UnitSequence *DbConnection::unitSequence(const QString &qualifiedName)
{
    if (m_unitDepth == 0 || !m_dialect->drawsSequencesInUnit()) return nullptr;
    return &m_unitSequences[qualifiedName.toUpper()];
}

void DbConnection::storeUnitSequences()
{
    for (auto it = m_unitSequences.cbegin(); it != m_unitSequences.cend(); ++it) {
        if (!it->loaded || it->last == it->stored) continue;
        const SqlDialect::SequenceStatement s = m_dialect->storeLastValue(it.key());
        SqlStatement st(*this, s.text);
        st.setParam(QStringLiteral("ultimo_valor"), it->last);
        if (!s.nameParameter.isEmpty()) st.setParam(s.nameParameter, s.nameValue);
        st.execute();
    }
}

void DbConnection::roundTrip()
{
    if (m_latencyUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(m_latencyUs));
}

void DbConnection::countExecution()
{
    ++m_roundTrips.executions;
    roundTrip();
}

void DbConnection::countFetch()
{
    ++m_roundTrips.fetches;
    roundTrip();
}

void DbConnection::beginTransaction()
{
    countExecution();
    QSqlDatabase db = database();
    try {
        m_dialect->beginUnit(db);
    } catch (const DatabaseError &e) {
        // Another writer held the database past the busy time: say so in words, keeping the database's own.
        if (m_dialect->isLockTimeout(e.message())) throw DatabaseError(lockTimeoutMessage(e.message()));
        throw;
    }
    m_transactionOpen = true;
}

void DbConnection::commitTransaction()
{
    countExecution();
    QSqlDatabase db = database();
    m_transactionOpen = false;
    try {
        m_dialect->commitUnit(db);
    } catch (...) {
        if (m_dialect->rollsBackAfterFailedCommit()) m_dialect->rollbackUnit(db);
        throw;
    }
}

void DbConnection::rollbackTransaction()
{
    countExecution();
    QSqlDatabase db = database();
    m_transactionOpen = false;
    m_dialect->rollbackUnit(db);
}

namespace {
template<typename Prepared>
void runSavepointStatement(DbConnection &c, Prepared &p, const QString &text)
{
    if (text.isEmpty()) return;
    c.countExecution();
    p.state.prepare(p.query, c, text);
    if (!QueryState::exec(p.query, c, text, {})) {
        const QString message = errorText(p.query.lastError());
        p.query.finish();
        p.state.failed();
        throw DatabaseError(message);
    }
    p.query.finish();
}
} // namespace

void DbConnection::savepoint()
{
    if (!m_savepoints) m_savepoints = std::make_unique<Savepoints>();
    runSavepointStatement(*this, m_savepoints->set, m_dialect->savepointStatement(QStringLiteral("BLOCO")));
}

void DbConnection::rollbackToSavepoint()
{
    runSavepointStatement(*this, m_savepoints->rollbackTo, m_dialect->rollbackToSavepointStatement(QStringLiteral("BLOCO")));
    runSavepointStatement(*this, m_savepoints->release, m_dialect->releaseSavepointStatement(QStringLiteral("BLOCO")));
}

void DbConnection::releaseSavepoint()
{
    runSavepointStatement(*this, m_savepoints->release, m_dialect->releaseSavepointStatement(QStringLiteral("BLOCO")));
}
