#pragma once

// A Qt SQL driver for the tests that stands where the host's Oracle driver stands: it takes named
// placeholders only (markers written "?" are named by Qt before they arrive; one that still arrives is
// refused), binds arrays for batches, runs transactions, and records every statement prepared and every value
// bound, with its type. It runs nothing: a select is answered by the test's responder, by statement text.

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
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
        QSql::NumericalPrecisionPolicy precision = QSql::HighPrecision;
    };
    struct Answer
    {
        QList<QPair<QString, QMetaType>> columns;
        QList<QVariantList> rows;
    };
    std::vector<QString> prepared, refused;
    std::vector<Execution> executions;
    std::function<Answer(const QString &text, const QVariantList &values)> responder;

    bool hasFeature(DriverFeature f) const override
    {
        switch (f) {
        case Transactions:
        case PreparedQueries:
        case NamedPlaceholders:
        case BatchOperations:
        case LowPrecisionNumbers:
        case Unicode: return true;
        default: return false;
        }
    }
    bool open(const QString &, const QString &, const QString &, const QString &, int, const QString &) override
    {
        setOpen(true);
        setOpenError(false);
        return true;
    }
    void close() override { setOpen(false); }
    bool beginTransaction() override { return true; }
    bool commitTransaction() override { return true; }
    bool rollbackTransaction() override { return true; }
    QSqlResult *createResult() const override;
};

class RecordingResult : public QSqlResult
{
public:
    explicit RecordingResult(const RecordingDriver *driver) : QSqlResult(driver), m_driver(const_cast<RecordingDriver *>(driver)) {}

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
    void record(bool batch)
    {
        RecordingDriver::Execution e;
        e.text = lastQuery();
        e.batch = batch;
        e.precision = numericalPrecisionPolicy();
        for (int i = 0; i < boundValueCount(); ++i) {
            e.names << boundValueName(i);
            e.values << boundValue(i);
        }
        m_driver->executions.push_back(e);
    }
    bool exec() override
    {
        record(false);
        m_answer = m_driver->responder ? m_driver->responder(lastQuery(), m_driver->executions.back().values) : RecordingDriver::Answer{};
        setSelect(!m_answer.columns.isEmpty());
        setActive(true);
        setAt(QSql::BeforeFirstRow);
        return true;
    }
    bool execBatch(bool) override
    {
        record(true);
        m_answer = {};
        setSelect(false);
        setActive(true);
        return true;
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
    RecordingDriver::Answer m_answer;
};

inline QSqlResult *RecordingDriver::createResult() const
{
    return new RecordingResult(this);
}
