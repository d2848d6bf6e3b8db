#pragma once

#include "ServerName.h"
#include "SqlDialect.h"
#include "SqlParams.h"
#include "StatementCatalogue.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class QSqlDriver;
class DbConnection;

// Marks the connection as writing for the life of the object: one write at a time, module-wide. Taking it
// while another write holds the connection (a second form's command, a host timer, while the first one's
// progress keeps the event loop turning) throws WriteInProgress with the refusal, and nothing is done.
class WriteInProgress : public std::runtime_error
{
public:
    explicit WriteInProgress(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

class ExclusiveWrite
{
public:
    ExclusiveWrite(DbConnection &connection, const QString &what);
    ~ExclusiveWrite();
    ExclusiveWrite(const ExclusiveWrite &) = delete;
    ExclusiveWrite &operator=(const ExclusiveWrite &) = delete;

private:
    DbConnection &m_connection;
};

// The one database connection of the module and its units of work. The server name (ServerName) chooses the
// database and its dialect, which opens it. Opening runs the after-connect handler before it returns; a
// failure there closes the connection again and reaches the caller.
class DbConnection
{
public:
    explicit DbConnection(QString connectionName);
    ~DbConnection();
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    QString connectionName() const { return m_name; }

    void setServerName(const QString &serverName);
    QString serverName() const { return m_serverName.text(); }
    const ServerName &server() const { return m_serverName; }
    void setUserName(const QString &userName) { m_userName = userName; }
    QString userName() const { return m_userName; }
    void setPassword(const QString &password) { m_password = password; }

    // Extra connection parameters kept for the session set-up (e.g. "DEFAULT COMPANY").
    void setParameter(const QString &name, const QString &value) { m_parameters.insert(name, value); }
    QString parameter(const QString &name) const { return m_parameters.value(name); }

    std::function<void(DbConnection &)> afterConnect;

    void open();
    // Opens on a driver object the caller made (a test's stand-in for the host's driver), with the dialect
    // of the server name; the connection takes the driver over.
    void openOn(QSqlDriver *driver);
    void close();
    // Open, and usable: a connection whose driver could not roll a unit back is not.
    bool isOpen() const;
    // Why a statement cannot run on the connection now.
    QString notOpenMessage() const;
    // When the server ended the session (its backend was ended, the server restarted) and no unit is in
    // progress, connects again with the same settings and runs the after-connect handler. Throws DatabaseError
    // when that fails. Nothing to do on a connection that is open, or one that was never opened.
    void reconnectIfLost();

    QSqlDatabase database() const;
    const SqlDialect &dialect() const;
    const StatementCatalogue &catalogue() const { return *m_catalogue; }

    // Runs a block (SqlBlock): its statements in order, all or none; committed at once outside a unit.
    // Each statement binds the parameters it names; a parameter no statement names is an error.
    void executeBlock(const QString &blockText, const SqlParams &params);
    void executeCatalogueBlock(const QString &statementName, const SqlParams &params);
    // Runs a statement whose markers are all "?" with these values in order (SqlDialect::executeMany). The
    // caller counts the round trip (a batch may run in pieces).
    void executeMany(const QString &positionalText, const QVariantList &values);

    // Units of work (WriteUnit) and the savepoints of their blocks (SqlBlock). Units never nest: a unit begun
    // while another is open is a programming error (std::logic_error), unless the open one is a simulation
    // (begun with `joinable`), whose work runs its own units inside it and is then rolled back whole.
    bool inUnit() const { return m_unitDepth > 0; }
    void beginUnit(bool joinable = false);
    void endUnit();
    void abandonUnit(); // rolls the whole unit back, whatever joined it
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();
    // Whether a transaction is open on the driver now. The host's driver fixes, when a query object is
    // created, whether its executions commit by themselves (they do when no transaction was open then), so
    // a statement prepared in one state is prepared again before it runs in the other (SqlStatement,
    // SqlBatch, the savepoints).
    bool transactionOpen() const { return m_transactionOpen; }
    void savepoint();
    void rollbackToSavepoint();
    void releaseSavepoint();
    // A statement of the unit failed with `message`. When the database ended the transaction with it (a
    // full disk, an I/O error), the unit is lost: its savepoints are gone, nothing more may run in it and
    // ending it reports that message, the real cause.
    void unitStatementFailed(const QString &message);
    // The unit cannot go on although the database kept its transaction (going back to a block's savepoint
    // failed): `message`, the failure that began it, is what ending the unit reports.
    void unitLostWith(const QString &message);
    // A lost session in words; the database's own after them.
    static QString lostSessionMessage(const QString &databaseMessage);
    // The failure as the user is told it: a lost session in words, anything else as the database said it.
    QString failureInWords(const QString &databaseMessage);
    bool unitLost() const { return m_unitDepth > 0 && !m_unitLostMessage.isEmpty(); }
    QString unitLostMessage() const { return m_unitLostMessage; }

    // Sequence values handed out inside the current unit (dialects whose counters are transactional):
    // the last value, and the one stored in the database. Stored when the unit commits.
    struct UnitSequence
    {
        bool loaded = false;
        double last = 0, stored = 0, increment = 1;
    };
    UnitSequence *unitSequence(const QString &qualifiedName);

    // What crosses to the database: statement executions and fetches of a batch of rows, each a network
    // round trip on the host. Counted since the connection was made; unitRoundTrips() is the unit in
    // progress, or the last unit ended. On the stand-in PRECIFICACAO_LATENCIA_US adds that many
    // microseconds to every trip, so their cost shows where the database is a local file.
    struct RoundTrips
    {
        qint64 executions = 0, fetches = 0;
        qint64 total() const { return executions + fetches; }
        RoundTrips operator-(const RoundTrips &o) const { return {executions - o.executions, fetches - o.fetches}; }
    };
    const RoundTrips &roundTrips() const { return m_roundTrips; }
    RoundTrips unitRoundTrips() const { return m_unitDepth > 0 ? m_roundTrips - m_unitStart : m_lastUnit; }
    void countExecution();
    void countFetch();
    // The rows one fetch brings (the host driver's prefetch, set in the connect options).
    static constexpr int rowsPerFetch = 1000;

    // The write (or simulation) in progress on this connection, in words ("a aplicação de preços da tabela
    // 10"), or empty. Every form of the module shares the connection: while one writes, with its progress
    // keeping the event loop turning, no other command may use it. Held by ExclusiveWrite.
    QString writeInProgress() const { return m_writeInProgress; }
    // The refusal shown to a command that finds a write in progress.
    QString writeInProgressMessage() const;

    // How long a statement waits for another writer's lock (SqlDialect::busyTimeoutMs).
    static int busyTimeoutMs() { return SqlDialect::busyTimeoutMs(); }
    // What a writer is told when another one held its table (or, on the stand-in, the database) past that
    // time; the database's own message follows in parentheses.
    static QString lockTimeoutMessage(const QString &databaseMessage);
    // The same for one row another session holds past that time inside a unit (the blocks before it may
    // be stored: the caller says what was).
    static QString rowLockTimeoutMessage(const QString &databaseMessage);

    // The stand-in host database's schemas, one SQLite file each.
    static QStringList standInSchemas();

private:
    void finishOpen();

    QString m_name;
    ServerName m_serverName;
    QString m_userName;
    QString m_password;
    QHash<QString, QString> m_parameters;
    std::unique_ptr<SqlDialect> m_dialect;
    std::unique_ptr<StatementCatalogue> m_catalogue;
    bool m_open = false;
    int m_unitDepth = 0;
    bool m_unitJoinable = false;
    QString m_writeInProgress;
    friend class ExclusiveWrite;
    bool m_transactionOpen = false;
    QString m_unitLostMessage;
    QString m_brokenMessage;
    void rollbackOrBreak(QSqlDatabase &db);
    void startUnit(bool joinable);
    RoundTrips m_roundTrips, m_unitStart, m_lastUnit;
    int m_latencyUs = 0;
    void roundTrip();
    void resetUnit();
    QHash<QString, UnitSequence> m_unitSequences;
    void storeUnitSequences();
    struct Savepoints;
    std::unique_ptr<Savepoints> m_savepoints;
    std::unique_ptr<SqlDialect::Kept> m_kept; // the dialect's, for executeMany; dropped when a unit ends and before the database closes
};
