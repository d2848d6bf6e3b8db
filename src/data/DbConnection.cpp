#include "DbConnection.h"

#include "DatabaseError.h"
#include "QueryState.h"
#include "SqlBlock.h"
#include "SqlStatement.h"
#include "SqlText.h"
#include "ServerName.h"
#include "SqlDialect.h"

#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>


#include <chrono>
#include <thread>

namespace {
QString errorText(const QSqlError &e)
{
    return SqlDialect::databaseMessage(e);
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

// Until setServerName runs, the dialect comes from a default ServerName and the catalogue from the
// "oracle" texts.
DbConnection::DbConnection(QString connectionName)
    : m_name(std::move(connectionName)), m_dialect(SqlDialect::forServerName(ServerName())),
      m_catalogue(std::make_unique<StatementCatalogue>(QStringLiteral("oracle")))
{
}

DbConnection::~DbConnection()
{
    close();
}

QStringList DbConnection::standInSchemas()
{
    return {QStringLiteral("DALVO"), QStringLiteral("DALVO_VEN"), QStringLiteral("DALVO_MAT"),
            QStringLiteral("DALVO_PCP")};
}

void DbConnection::setServerName(const QString &serverName)
{
    m_serverName = ServerName(serverName);
    m_dialect = SqlDialect::forServerName(m_serverName);
    // The catalogue is rebuilt under the new dialect's name, so catalogue statements follow the
    // dialect.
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
    // A connection marked broken reads as closed even while the driver still holds it open.
    return m_open && m_brokenMessage.isEmpty() && database().isOpen();
}

void DbConnection::open()
{
    // Closing first rolls back any transaction the previous session may hold.
    close();
    m_dialect->open(m_name, m_serverName, {m_userName, m_password});
    finishOpen();
}

void DbConnection::finishOpen()
{
    m_open = true;
    m_latencyUs = 0;
    if (m_serverName.kind() == ServerName::Kind::StandIn) {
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
        // The handle lives in its own scope, and is reset before removeDatabase, because Qt
        // expects no handle to a connection that is being removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_name);
        db.setDatabaseName(m_serverName.text());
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

void DbConnection::reconnectIfLost()
{
    // Inside a unit a new session would silently lose the unit's work, so nothing is done then.
    if (!m_open || m_unitDepth > 0 || !m_dialect->reconnectsLostSessions()) return;
    {
        QSqlDatabase db = database();
        if (db.isOpen()) return;
        // State tied to the old session (its transaction, prepared savepoints, kept statements) is
        // dropped before reconnecting.
        m_transactionOpen = false;
        m_savepoints.reset();
        m_kept.reset();
        m_dialect->reconnect(db, m_serverName);
    }
    if (afterConnect) afterConnect(*this);
}

QString DbConnection::lockTimeoutMessage(const QString &databaseMessage)
{
    return QStringLiteral("A tabela de preços está sendo atualizada por outro usuário; nada foi gravado. "
                          "Tente novamente em instantes. (%1)").arg(databaseMessage);
}

QString DbConnection::rowLockTimeoutMessage(const QString &databaseMessage)
{
    // Whole seconds by integer division: 2500 ms shows as 2.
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
    // An open unit refuses too, even when no write is named; the message is generic then.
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
    // Read before the flags are cleared: a broken connection may still hold the transaction the
    // driver failed to undo.
    const bool mayHoldTransaction = m_transactionOpen || !m_brokenMessage.isEmpty();
    resetUnit();
    m_transactionOpen = false;
    m_brokenMessage.clear();
    m_savepoints.reset();
    m_kept.reset();
    m_open = false;
    // A connection never opened leaves nothing registered with Qt.
    if (QSqlDatabase::contains(m_name)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            // Never leave work of a unit to the end of the session (a logoff may commit it).
            if (db.isOpen() && mayHoldTransaction) db.rollback();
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
    // Statements are kept compiled for the batches of one unit only: nothing of the module stays on the
    // database between units, whatever closes it then.
    m_kept.reset();
}

void DbConnection::beginUnit(bool joinable)
{
    // Only a joinable (simulation) unit may be joined.
    if (m_unitDepth > 0 && !m_unitJoinable)
        // Two writes would share one transaction: the second would commit or roll back the first one's work.
        throw std::logic_error("DbConnection::beginUnit: a unit of work was begun while another one is open");
    // Reconnecting is tried only for the outermost unit; inside one it would drop the unit's work.
    if (m_unitDepth == 0) reconnectIfLost();
    if (!isOpen()) throw DatabaseError(notOpenMessage());
    if (unitLost()) throw DatabaseError(m_unitLostMessage); // an outer unit the database already ended
    // Joined units only raise the depth; the transaction already exists.
    if (m_unitDepth > 0) { // the simulation's work joins it
        ++m_unitDepth;
        return;
    }
    try {
        startUnit(joinable);
    } catch (const DatabaseError &e) {
        // A session ended while the connection sat idle is found by the first thing sent, this BEGIN: nothing
        // of the unit has been sent yet, so it begins again on a new session.
        QSqlDatabase db = database();
        // A failure on a session that is still open, or under a dialect that does not reconnect,
        // is the real error.
        if (!m_dialect->reconnectsLostSessions() || db.isOpen()) throw;
        try {
            reconnectIfLost();
        } catch (const DatabaseError &) {
            // If reconnecting fails too, the BEGIN failure is what the caller sees.
            throw e;
        }
        startUnit(joinable);
    }
}

void DbConnection::startUnit(bool joinable)
{
    m_unitDepth = 1;
    m_unitJoinable = joinable;
    // Snapshot for unitRoundTrips; the counts since it are the unit's.
    m_unitStart = m_roundTrips;
    try {
        beginTransaction();
    } catch (...) {
        // A failed BEGIN leaves depth 0, so inUnit() is false again.
        resetUnit();
        throw;
    }
}

void DbConnection::endUnit()
{
    if (m_unitDepth == 0) return;
    // Only the outermost endUnit commits.
    if (--m_unitDepth > 0) return;
    QSqlDatabase db = database();
    // When the unit is lost or the dialect sees no transaction, it is still rolled back, so the
    // driver is left with none, and the cause is thrown.
    if (!m_unitLostMessage.isEmpty() || !m_dialect->transactionActive(db)) {
        // The database rolled the whole unit back: nothing of it is stored, and the cause is what to report.
        const QString cause = m_unitLostMessage.isEmpty()
                                  ? QStringLiteral("A transação foi desfeita pelo banco de dados; nada desta etapa foi gravado.")
                                  : m_unitLostMessage;
        resetUnit();
        m_transactionOpen = false;
        rollbackOrBreak(db);
        throw DatabaseError(cause);
    }
    try {
        // Sequence values are written inside the transaction, so they commit or roll back with the
        // unit's work.
        storeUnitSequences();
    } catch (...) {
        resetUnit();
        rollbackTransaction();
        throw;
    }
    // Reset before the commit, so depth is 0 even when the commit throws.
    resetUnit();
    try {
        commitTransaction();
    } catch (...) {
        // Recorded on both paths, so unitRoundTrips reports the ended unit either way.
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
    // The first cause is kept; outside a unit nothing is recorded.
    if (m_unitDepth == 0 || !m_unitLostMessage.isEmpty()) return;
    QSqlDatabase db = database();
    // A plain statement failure with the transaction still active is not a loss: the block's
    // savepoint can undo it.
    if (m_dialect->isSessionLost(message, db)) m_unitLostMessage = lostSessionMessage(message);
    else if (!m_dialect->transactionActive(db)) m_unitLostMessage = message;
}

void DbConnection::unitLostWith(const QString &message)
{
    if (m_unitDepth == 0) return;
    unitStatementFailed(message);
    // Whatever the dialect decides, the unit ends up lost with this message.
    if (m_unitLostMessage.isEmpty()) m_unitLostMessage = message;
}

QString DbConnection::lostSessionMessage(const QString &databaseMessage)
{
    return QStringLiteral("A sessão com o banco de dados foi encerrada (pelo servidor ou pela rede); o que ela não tinha "
                          "confirmado foi desfeito pelo banco de dados. (%1)").arg(databaseMessage);
}

QString DbConnection::failureInWords(const QString &databaseMessage)
{
    if (m_unitDepth > 0 && !m_unitLostMessage.isEmpty()) return m_unitLostMessage;
    QSqlDatabase db = database();
    return m_dialect->isSessionLost(databaseMessage, db) ? lostSessionMessage(databaseMessage) : databaseMessage;
}

DbConnection::UnitSequence *DbConnection::unitSequence(const QString &qualifiedName)
{
    // Null outside a unit or for dialects that do not draw sequences in it. Names are upper-cased,
    // so "dalvo.seq" and "DALVO.SEQ" share one entry.
    if (m_unitDepth == 0 || !m_dialect->drawsSequencesInUnit()) return nullptr;
    return &m_unitSequences[qualifiedName.toUpper()];
}

void DbConnection::storeUnitSequences()
{
    for (auto it = m_unitSequences.cbegin(); it != m_unitSequences.cend(); ++it) {
        // Only counters used in the unit and moved since loading are written: stored 40 and last
        // 43 writes 43.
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

void DbConnection::executeMany(const QString &positionalText, const QVariantList &values)
{
    QSqlDatabase db = database();
    // m_kept lets the dialect keep statements between batches; resetUnit drops it when the unit
    // ends.
    m_dialect->executeMany(db, positionalText, values, m_kept);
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
    // Marked open only after BEGIN succeeds.
    m_transactionOpen = true;
}

void DbConnection::commitTransaction()
{
    countExecution();
    QSqlDatabase db = database();
    // Cleared before the commit, so a failed commit never leaves the flag set.
    m_transactionOpen = false;
    try {
        m_dialect->commitUnit(db);
    } catch (...) {
        if (m_dialect->rollsBackAfterFailedCommit()) rollbackOrBreak(db);
        throw;
    }
}

void DbConnection::rollbackTransaction()
{
    countExecution();
    QSqlDatabase db = database();
    m_transactionOpen = false;
    rollbackOrBreak(db);
}

void DbConnection::rollbackOrBreak(QSqlDatabase &db)
{
    try {
        // A DatabaseError here marks the connection broken instead of propagating; other
        // exceptions still pass through.
        m_dialect->rollbackUnit(db);
    } catch (const DatabaseError &e) {
        // The driver still has the transaction open: a statement run on the connection now would join it, and
        // the next commit would store what was to be undone. Nothing more runs on it until it is made again.
        m_brokenMessage = QStringLiteral("O banco de dados não desfez a última gravação interrompida (%1); "
                                         "a conexão não será mais usada até que seja feita de novo.").arg(e.message());
    }
}

QString DbConnection::notOpenMessage() const
{
    // A broken connection outranks a lost unit, which outranks a plain closed one.
    if (!m_brokenMessage.isEmpty()) return m_brokenMessage;
    if (unitLost()) return m_unitLostMessage;
    return QStringLiteral("A conexão com o banco de dados não está aberta.");
}

namespace {
template<typename Prepared>
void runSavepointStatement(DbConnection &c, Prepared &p, const QString &text)
{
    // An empty text means the dialect has no such statement: nothing is sent or counted.
    if (text.isEmpty()) return;
    c.countExecution();
    p.state.prepare(p.query, c, text);
    if (!QueryState::exec(p.query, c, text, {})) {
        const QString message = errorText(p.query.lastError());
        // A failed query is finished and marked failed, so it is prepared again before its next
        // use.
        p.query.finish();
        p.state.failed();
        throw DatabaseError(message);
    }
    p.query.finish();
}
} // namespace

void DbConnection::savepoint()
{
    // Made lazily, and dropped by close and reconnectIfLost, so prepared savepoints never outlive
    // their session.
    if (!m_savepoints) m_savepoints = std::make_unique<Savepoints>();
    // The savepoint is always named "BLOCO": each flush sets it and then releases it or rolls back
    // to it, one at a time.
    runSavepointStatement(*this, m_savepoints->set, m_dialect->savepointStatement(QStringLiteral("BLOCO")));
}

void DbConnection::rollbackToSavepoint()
{
    // Requires an earlier savepoint() call, which creates m_savepoints; after going back, the
    // savepoint is released too, so none stays behind.
    runSavepointStatement(*this, m_savepoints->rollbackTo, m_dialect->rollbackToSavepointStatement(QStringLiteral("BLOCO")));
    runSavepointStatement(*this, m_savepoints->release, m_dialect->releaseSavepointStatement(QStringLiteral("BLOCO")));
}

void DbConnection::releaseSavepoint()
{
    runSavepointStatement(*this, m_savepoints->release, m_dialect->releaseSavepointStatement(QStringLiteral("BLOCO")));
}
