#pragma once

#include "TypeMapping.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

class QSqlDatabase;
class ServerName;
class QSqlDriver;
class QSqlError;
class QSqlQuery;
class QSqlRecord;

// What differs between the host's database and the stand-in beyond the statement texts themselves:
// how a block is run, how a sequence is drawn, how result columns are typed. Statement texts live in
// the catalogue (sql/<name>/); code asks the dialect for the pieces it builds at run time.
class SqlDialect
{
public:
    virtual ~SqlDialect() = default;

    // "sqlite", "oracle" or "postgres": the folder of the statement catalogue.
    virtual QString name() const = 0;

    // The dialect of a server name's database.
    static std::unique_ptr<SqlDialect> forServerName(const ServerName &name);

    // Makes the Qt connection `connectionName` on this database and opens it (the session set up as the
    // module needs it). Throws DatabaseError saying what failed, with the database's own words and never a
    // credential; nothing is left registered under the name then.
    struct Login
    {
        QString user;
        QString password;
    };
    virtual void open(const QString &connectionName, const ServerName &name, const Login &login) const = 0;
    // Whether a session the server ended (its backend ended, the server restarted) is connected again, and
    // how: on the same driver object, so the queries the module keeps run on the new session.
    virtual bool reconnectsLostSessions() const { return false; }
    virtual void reconnect(QSqlDatabase &db, const ServerName &name) const;

    // How long a statement waits for another writer's lock: PRECIFICACAO_BUSY_TIMEOUT seconds (0 to
    // maxBusyTimeoutSeconds; a larger number is taken as that), 30 by default.
    static int busyTimeoutMs();
    static constexpr int maxBusyTimeoutSeconds = 86400;

    // The statements of a block, run in order inside one transaction.
    virtual QStringList blockStatements(const QString &blockText) const = 0;

    // A statement that yields the next value of a sequence in the column SEQUENCIAL. `qualifiedName` is
    // the trimmed "SCHEMA.SEQUENCE" name given by the program. Throws DatabaseError for a malformed name.
    struct SequenceStatement { QString text; QString nameParameter; QString nameValue; };
    virtual SequenceStatement nextValue(const QString &qualifiedName) const = 0;

    // A statement that yields :QUANTIDADE next values of a sequence in one trip (column SEQUENCIAL), or an
    // empty text where values are drawn one by one.
    virtual SequenceStatement nextValues(const QString &qualifiedName) const { Q_UNUSED(qualifiedName); return {}; }

    // The declared (pre-mapping) type of each result column of an active query.
    virtual QVector<TypeMapping::SourceType> columnSources(const QSqlQuery &query, QVector<int> *precisions,
                                                           QVector<int> *scales) const = 0;

    // The sources from what the driver reports of each field: date-times, text, blobs, and numbers with a
    // declared precision and scale (NUMBER(p,s), numeric(p,s)); other numbers keep their own type.
    static QVector<TypeMapping::SourceType> fieldSources(const QSqlRecord &record, QVector<int> *precisions, QVector<int> *scales);

    // A parameter value as this database takes it: every number as a number (a char, short or bool would
    // reach the driver as text); the stand-in also keeps date-times as ISO text.
    virtual QVariant bindValue(const QVariant &value) const { return numericBindValue(value); }
    static QVariant numericBindValue(const QVariant &value);
    // numericBindValue, with date-times as the text of their wall-clock time ("yyyy-MM-dd HH:mm:ss").
    static QVariant textDateBindValue(const QVariant &value);

    // A unit of work: one transaction over many blocks. Writers take the write lock when the unit begins.
    virtual void beginUnit(QSqlDatabase &db) const;
    virtual void commitUnit(QSqlDatabase &db) const;
    // Throws DatabaseError when the database did not roll back (the driver's transaction is still open).
    virtual void rollbackUnit(QSqlDatabase &db) const;
    // False when the database itself has ended the transaction after a failure (a full disk or an I/O error
    // roll it back on the stand-in); the unit's savepoints are gone with it.
    virtual bool transactionActive(QSqlDatabase &db) const { Q_UNUSED(db); return true; }
    // True when a failed statement leaves the transaction unusable until it is rolled back (to a savepoint),
    // instead of undoing only itself.
    virtual bool failureSpoilsTransaction() const { return false; }
    // Whether a failed commit leaves a transaction to roll back (on some databases the failed COMMIT ended it).
    virtual bool rollsBackAfterFailedCommit() const { return true; }
    // Savepoints around a block inside a unit. A block that is one statement for the database (an Oracle
    // anonymous block, a single SQLite statement) is atomic by itself and needs none.
    virtual QString savepointStatement(const QString &name) const { return QStringLiteral("SAVEPOINT ") + name; }
    virtual QString rollbackToSavepointStatement(const QString &name) const { return QStringLiteral("ROLLBACK TO SAVEPOINT ") + name; }
    virtual QString releaseSavepointStatement(const QString &name) const { return QStringLiteral("RELEASE SAVEPOINT ") + name; }

    // How a batch of rows of one block is sent: true, the block itself with every parameter bound to an
    // array of values (the driver runs it once per row in one call); false, the catalogue's set-based batch
    // statement ("<name>_lote") when there is one.
    virtual bool bindsArrays() const { return false; }
    // True when the batch form ("<name>_lote") takes each parameter once, bound to the batch's column of it as
    // one value made by arrayValue (the text of an array, which the statement unnests): a short statement
    // whatever the number of rows, instead of a list of rows.
    virtual bool bindsArrayValues() const { return false; }
    virtual QVariant arrayValue(const QVariantList &column) const { Q_UNUSED(column); return {}; }
    // True when statements go to the driver without their comments: Qt names the "?" markers for a driver
    // that takes names only, and its scan reads an apostrophe in a comment as the start of a string, leaving
    // every later marker unnamed.
    virtual bool dropsComments() const { return false; }
    // What a dialect keeps of one connection between runs of executeMany (statements left prepared). The
    // connection owns it and drops it when a unit ends, and before it closes or connects again.
    class Kept
    {
    public:
        virtual ~Kept() = default;
    };
    // Runs a statement whose markers are all "?" with these values in order (a batch's set-based form:
    // thousands of markers). Throws DatabaseError with the database's message. `kept` is the connection's.
    virtual void executeMany(QSqlDatabase &db, const QString &positionalText, const QVariantList &values,
                             std::unique_ptr<Kept> &kept) const;

    // Whether a unit may hand out a sequence's values itself after one draw (the stand-in's counters belong
    // to the transaction; the host's sequences do not), and the statement that stores the last value handed
    // out (parameters :ultimo_valor and the name parameter of nextValue) when the unit commits.
    virtual bool drawsSequencesInUnit() const { return false; }
    virtual SequenceStatement storeLastValue(const QString &qualifiedName) const { Q_UNUSED(qualifiedName); return {}; }

    // True when a failure means that another session held the lock past the busy time.
    virtual bool isLockTimeout(const QString &databaseMessage) const { Q_UNUSED(databaseMessage); return false; }

    // True when the failure means that the session is gone (ended on the server, the network cut): whatever
    // it had not committed was rolled back with it.
    virtual bool isSessionLost(const QString &databaseMessage, QSqlDatabase &db) const;

    // True when the session's user may not write (or lock) what the statement touches.
    virtual bool isPermissionDenied(const QString &databaseMessage) const { Q_UNUSED(databaseMessage); return false; }

    // True when the failure of a sequence draw means that the sequence does not exist.
    virtual bool isMissingSequence(const QString &databaseMessage) const { Q_UNUSED(databaseMessage); return false; }

    // A failure's text as the database gave it, on one line: control characters as spaces, no empty "()".
    static QString databaseMessage(const QSqlError &e);
    static QString readableMessage(const QString &driverText);

    // A result column's name as the module knows it.
    virtual QString resultColumnName(const QString &name) const { return name; }

    // True when statements are not prepared on the server but sent whole, each value written into the text by
    // the driver's own formatting: Qt's PostgreSQL driver prepares a query as a server-side PREPARE that it
    // runs as "EXECUTE (values written in the same way)" and frees with DEALLOCATE when the query goes, which
    // the server refuses (with a warning each time) in a failed transaction or after a lost connection; and it
    // cannot prepare SAVEPOINT or SET at all.
    virtual bool writesValuesIn() const { return false; }
    // `positional` with each "?" marker outside quotes and comments replaced by the next value as `driver` writes it, in
    // parentheses (a negative number after a minus sign would otherwise start a comment). Throws
    // DatabaseError when the markers and the values differ in number.
    static QString withValues(const QSqlDriver &driver, const QString &positional, const QVariantList &values);
    // True when a result is read whole when it runs: on Qt's PostgreSQL driver a forward-only query streams
    // its rows one by one and loses them as soon as another statement runs on the connection.
    virtual bool readsWholeResults() const { return false; }

    // The search dialog's condition on a result column. LIKE compares its pattern with no escape character on
    // every database (% and _ are the pattern's, a backslash is a backslash), and a column of any type is
    // compared as text where the database does not convert it itself (by LIKE or by a case function).
    virtual QString likeEscapeClause() const { return {}; }
    virtual QString searchedAsText(const QString &columnExpression) const { return columnExpression; }

    QString quoteIdentifier(const QString &identifier) const;
    static bool isPlainIdentifier(const QString &text);
};
