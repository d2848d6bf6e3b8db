#pragma once

// A Qt SQL driver for the tests that stands where the host's Oracle driver (Qt 6.4's QOCI) stands. It takes
// named placeholders only (markers written "?" are named by Qt before they arrive; one that still arrives is
// refused), binds arrays for batches, and records every statement prepared, every value bound with its type
// and every commit. It keeps the traits of QOCI 6.4.2 that decide what a unit of work leaves (paths are of
// qtbase-everywhere-src-6.4.2):
//  - a result copies the driver's transaction flag when it is created (QOCIResultPrivate's constructor,
//    src/plugins/sqldrivers/oci/qsql_oci.cpp ~199 and ~1812), and exec / execBatch run with
//    OCI_COMMIT_ON_SUCCESS when that copy is false (~2011, ~1573): such a statement commits whatever is open,
//    selects too; beginTransaction / commitTransaction / rollbackTransaction set the driver's flag only
//    (~2377, ~2397, ~2417), existing results are not told;
//  - a commit or rollback ends every savepoint (Oracle): ROLLBACK TO SAVEPOINT afterwards fails with ORA-01086;
//  - QSqlQuery::execBatch does not clear the last error (src/sql/kernel/qsqlquery.cpp ~1072, where exec does
//    at ~1011) and QOCIResult::execBatch answers whether an error is set (qsql_oci.cpp ~2087-2093): after one
//    failed batch, the same query's next batch says it failed although it ran;
//  - array binding (ValuesAsRows, ~1328-1441): one execution for every row, a column's bind type taken from
//    its first row; a row that fails ends the execution, the rows before it stay done (not committed);
//  - dates are bound as TIMESTAMP WITH TIME ZONE with the client's offset (~144, ~350-370): a QDate arrives
//    as the start of its day, local time, with that offset;
//  - no call time-out and no QSqlDriver::CancelQuery (~2185, ~2206-2218): a lock wait is bounded only by the
//    statement itself (FOR UPDATE WAIT n).
// What a statement does is the responder's (the test's): it answers selects and runs writes, row by row for
// a batch, and names a failure by its message; the transaction events reach it through onTransaction.

#include <QDateTime>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTimeZone>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class RecordingDriver : public QSqlDriver
{
public:
    struct Execution
    {
        QString text;             // as the driver received it
        QStringList names;        // the placeholder of each bound value, in order
        QVariantList values;      // a list per placeholder for a batch
        bool batch = false;
        bool autocommit = false;  // the result was created with no transaction open: it commits on success
        QSql::NumericalPrecisionPolicy precision = QSql::HighPrecision;
    };
    struct Answer
    {
        QList<QPair<QString, QMetaType>> columns;
        QList<QVariantList> rows;
        QString error; // the statement (the row, in a batch) fails with this message
    };
    struct Commit
    {
        bool implicit = false;    // OCI_COMMIT_ON_SUCCESS of a statement, not commitTransaction
        QString text;             // the statement that committed, for an implicit one
        bool insideUnit = false;  // the driver had a transaction open: the commit ended the module's transaction
    };
    enum class Event { Commit, Rollback };

    std::vector<QString> prepared, refused;
    std::vector<Execution> executions;
    std::vector<Commit> commits;
    // Columns of a batch whose rows did not all bind the type of the first row (QOCI binds by the first).
    QStringList bindTypeFaults;
    std::function<Answer(const QString &text, const QVariantList &values)> responder;
    // The server's side of a commit or rollback; one failing says why (empty: it succeeded).
    std::function<QString(Event, bool implicit)> onTransaction;

    // QOCIDriverPrivate::transaction.
    bool transaction = false;
    // Savepoints established since the last commit or rollback.
    QSet<QString> savepoints;

    bool hasFeature(DriverFeature f) const override
    {
        switch (f) {
        case Transactions:
        case PreparedQueries:
        case NamedPlaceholders:
        case BatchOperations:
        case LowPrecisionNumbers:
        case Unicode: return true;
        default: return false; // CancelQuery among them
        }
    }
    bool open(const QString &, const QString &, const QString &, const QString &, int, const QString &) override
    {
        setOpen(true);
        setOpenError(false);
        return true;
    }
    void close() override { setOpen(false); }
    bool beginTransaction() override
    {
        transaction = true;
        return true;
    }
    // QOCIDriver::commitTransaction / rollbackTransaction (~2397, ~2417): the flag is cleared only when
    // OCITransCommit / OCITransRollback succeeded; a failure leaves the driver's transaction open.
    bool commitTransaction() override
    {
        const QString failure = endTransaction(Event::Commit, {false, {}});
        if (!failure.isEmpty()) {
            setLastError(QSqlError(QStringLiteral("Unable to commit transaction"), failure, QSqlError::TransactionError));
            return false;
        }
        transaction = false;
        return true;
    }
    bool rollbackTransaction() override
    {
        const QString failure = endTransaction(Event::Rollback, {});
        if (!failure.isEmpty()) {
            setLastError(QSqlError(QStringLiteral("Unable to rollback transaction"), failure, QSqlError::TransactionError));
            return false;
        }
        transaction = false;
        return true;
    }
    // A commit or rollback, explicit or a statement's own: savepoints end with it when it succeeds.
    QString endTransaction(Event event, Commit commit)
    {
        commit.insideUnit = commit.implicit && transaction;
        if (event == Event::Commit) commits.push_back(commit);
        const QString failure = onTransaction ? onTransaction(event, commit.implicit) : QString();
        if (failure.isEmpty()) savepoints.clear();
        return failure;
    }
    QSqlResult *createResult() const override;
};

class RecordingResult : public QSqlResult
{
public:
    explicit RecordingResult(const RecordingDriver *driver)
        : QSqlResult(driver), m_driver(const_cast<RecordingDriver *>(driver)), m_transaction(driver->transaction)
    {
    }

protected:
    // A "?" outside quotes and comments: a positional marker the host's driver would not take.
    static bool hasPositionalMarker(const QString &text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QStringView rest = QStringView(text).mid(i);
            qsizetype end = i;
            if (rest.startsWith(u'\'') || rest.startsWith(u'"')) end = text.indexOf(text[i], i + 1);
            else if (rest.startsWith(u"--")) end = text.indexOf(u'\n', i);
            else if (rest.startsWith(u"/*")) end = text.indexOf(QLatin1String("*/"), i + 2) + 1;
            else if (text[i] == u'?') return true;
            if (end < i) return false; // unterminated: nothing more to look at
            i = end;
        }
        return false;
    }
    // As QOCI binds it: a date or date-time becomes a timestamp with the client's offset.
    static QVariant asBound(const QVariant &v)
    {
        switch (v.metaType().id()) {
        case QMetaType::QDate:
        case QMetaType::QDateTime: {
            if (v.isNull()) return v;
            const QDateTime local = v.toDateTime();
            return local.toOffsetFromUtc(local.offsetFromUtc());
        }
        default: return v;
        }
    }
    bool prepare(const QString &query) override
    {
        if (hasPositionalMarker(query)) {
            m_driver->refused.push_back(query);
            setLastError(QSqlError(QStringLiteral("marcador posicional"), QStringLiteral("ORA-01036: illegal variable name/number"),
                                   QSqlError::StatementError));
            return false;
        }
        m_driver->prepared.push_back(query);
        setQuery(query);
        return true;
    }
    bool reset(const QString &query) override
    {
        if (!prepare(query)) return false;
        return exec();
    }
    RecordingDriver::Execution &record(bool batch)
    {
        RecordingDriver::Execution e;
        e.text = lastQuery();
        e.batch = batch;
        e.autocommit = !m_transaction;
        e.precision = numericalPrecisionPolicy();
        for (int i = 0; i < boundValueCount(); ++i) {
            e.names << boundValueName(i);
            e.values << boundValue(i);
        }
        m_driver->executions.push_back(e);
        return m_driver->executions.back();
    }
    static QString savepointName(const QString &text, const QString &prefix)
    {
        const QString t = text.simplified();
        return t.startsWith(prefix, Qt::CaseInsensitive) ? t.mid(prefix.size()).trimmed().toUpper() : QString();
    }
    // One execution of the statement with these values; an empty text when it succeeded.
    QString runOnce(const QVariantList &values)
    {
        const QString text = lastQuery();
        const QString rollbackTo = savepointName(text, QStringLiteral("ROLLBACK TO SAVEPOINT "));
        if (!rollbackTo.isEmpty() && !m_driver->savepoints.contains(rollbackTo))
            return QStringLiteral("ORA-01086: savepoint '%1' never established in this session or is invalid").arg(rollbackTo);
        const QString savepoint = savepointName(text, QStringLiteral("SAVEPOINT "));
        if (!savepoint.isEmpty()) m_driver->savepoints.insert(savepoint);
        QVariantList bound;
        for (const QVariant &v : values) bound << asBound(v);
        m_answer = m_driver->responder ? m_driver->responder(text, bound) : RecordingDriver::Answer{};
        return m_answer.error;
    }
    bool finishExecution(const QString &error)
    {
        if (!error.isEmpty()) {
            setLastError(QSqlError(QStringLiteral("Unable to execute statement"), error, QSqlError::StatementError));
            return false;
        }
        // OCI_COMMIT_ON_SUCCESS: the result was made with no transaction open.
        if (!m_transaction) {
            const QString failure = m_driver->endTransaction(RecordingDriver::Event::Commit, {true, lastQuery()});
            if (!failure.isEmpty()) {
                setLastError(QSqlError(QStringLiteral("Unable to execute statement"), failure, QSqlError::StatementError));
                return false;
            }
        }
        return true;
    }
    bool exec() override
    {
        const QString error = runOnce(record(false).values);
        setSelect(!m_answer.columns.isEmpty());
        if (!finishExecution(error)) return false;
        setActive(true);
        setAt(QSql::BeforeFirstRow);
        return true;
    }
    bool execBatch(bool) override
    {
        const RecordingDriver::Execution &e = record(true);
        qsizetype rows = 0;
        for (const QVariant &column : e.values) rows = std::max(rows, column.toList().size());
        // QOCI takes a column's bind type from its first row.
        for (qsizetype k = 0; k < e.values.size(); ++k) {
            const QVariantList column = e.values[k].toList();
            for (const QVariant &v : column)
                if (!column.isEmpty() && v.metaType() != column.front().metaType())
                    m_driver->bindTypeFaults << QStringLiteral("%1 %2: %3 / %4").arg(e.text.left(40), e.names.value(k),
                                                                                     QString::fromLatin1(column.front().metaType().name()),
                                                                                     QString::fromLatin1(v.metaType().name()));
        }
        m_driver->bindTypeFaults.removeDuplicates();
        QString error;
        for (qsizetype r = 0; r < rows && error.isEmpty(); ++r) {
            QVariantList values;
            for (const QVariant &column : e.values) values << column.toList().value(r);
            error = runOnce(values);
        }
        m_answer = {};
        setSelect(false);
        if (!error.isEmpty()) {
            setLastError(QSqlError(QStringLiteral("Unable to execute batch statement"), error, QSqlError::StatementError));
        } else if (!m_transaction) {
            const QString failure = m_driver->endTransaction(RecordingDriver::Event::Commit, {true, lastQuery()});
            if (!failure.isEmpty()) setLastError(QSqlError(QStringLiteral("Unable to execute batch statement"), failure, QSqlError::StatementError));
        }
        setActive(true);
        // QOCIResult::execBatch: the answer is whether an error is set, this batch's or an earlier one's.
        return lastError().type() == QSqlError::NoError;
    }
    bool fetch(int i) override
    {
        if (i < 0 || i >= m_answer.rows.size()) return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(int(m_answer.rows.size()) - 1); }
    bool fetchNext() override { return fetch(at() + 1); }
    QVariant data(int field) override { return m_answer.rows.value(at()).value(field); }
    bool isNull(int field) override { return data(field).isNull(); }
    int size() override { return -1; }
    int numRowsAffected() override { return 1; }
    QSqlRecord record() const override
    {
        QSqlRecord r;
        for (const auto &[name, type] : m_answer.columns) r.append(QSqlField(name, type));
        return r;
    }

private:
    RecordingDriver *m_driver;
    // QOCIResultPrivate::transaction, copied from the driver when the result is made.
    const bool m_transaction;
    RecordingDriver::Answer m_answer;
};

inline QSqlResult *RecordingDriver::createResult() const
{
    return new RecordingResult(this);
}
