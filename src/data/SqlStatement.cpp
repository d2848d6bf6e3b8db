/*
 * Parses the text into positional form on each setText, keeps one value slot per distinct name,
 * and binds the slots per occurrence at each execution. execute requires every slot to be filled,
 * prepares through QueryState and describes the result columns. next and value then read rows,
 * converting each value by its column's mapped type. setText and each execution call close first,
 * so an earlier result never lingers.
 */
#include "SqlStatement.h"

#include "DatabaseError.h"
#include "DbConnection.h"
#include "SqlDialect.h"
#include "SqlText.h"

#include <QSqlError>
#include <QSqlRecord>

namespace {
QString errorText(const QSqlError &e)
{
    return SqlDialect::databaseMessage(e);
}
} // namespace

SqlStatement::SqlStatement(DbConnection &connection, const QString &text)
    : m_connection(connection), m_query(connection.database())
{
    // Only next() moves through results, so rows already read need not be kept.
    m_query.setForwardOnly(true);
    if (!text.isEmpty()) setText(text);
}

SqlStatement SqlStatement::fromCatalogue(DbConnection &connection, const QString &statementName)
{
    return SqlStatement(connection, connection.catalogue().text(statementName));
}

void SqlStatement::setText(const QString &text)
{
    // Any open result of the old text is finished before its slots are replaced.
    close();
    m_text = text;
    const SqlText parsed = SqlText::parse(text, m_connection.dialect().dropsComments());
    m_positional = parsed.positional;
    m_occurrences = parsed.occurrences;
    // Each distinct name (without regard to case) gets one value slot; occurrences point at their slot.
    m_names.clear();
    m_slotOfOccurrence.clear();
    for (const QString &n : std::as_const(m_occurrences)) {
        qsizetype slot = -1;
        for (qsizetype k = 0; k < m_names.size(); ++k)
            if (m_names[k].compare(n, Qt::CaseInsensitive) == 0) { slot = k; break; }
        // For ":id ... :ID ... :x" the names are id, x and the slots are 0, 0, 1.
        if (slot < 0) {
            slot = m_names.size();
            m_names << n;
        }
        m_slotOfOccurrence.push_back(int(slot));
    }
    // Every slot starts unset, and the column description is redone on the next run.
    m_values = QVector<QVariant>(m_names.size());
    m_hasValue = QVector<bool>(m_names.size(), false);
    m_state.reset();
    m_described = false;
}

int SqlStatement::parameterIndex(const QString &name) const
{
    for (qsizetype k = 0; k < m_names.size(); ++k)
        if (m_names[k].compare(name, Qt::CaseInsensitive) == 0) return int(k);
    return -1;
}

void SqlStatement::setParam(const QString &name, const QVariant &value)
{
    const int k = parameterIndex(name);
    // Unlike param(), naming a parameter the text lacks is an error.
    if (k < 0) throw DatabaseError(QStringLiteral("Parâmetro \"%1\" não existe no comando.").arg(name));
    setParamAt(k, value);
}

void SqlStatement::setParamAt(int index, const QVariant &value)
{
    // No range check: index must come from parameterNames().
    m_values[index] = value;
    m_hasValue[index] = true;
}

QVariant SqlStatement::param(const QString &name) const
{
    const int k = parameterIndex(name);
    return k >= 0 ? m_values[k] : QVariant();
}

void SqlStatement::setParams(const SqlParams &params)
{
    // The first name the text lacks throws, after the earlier ones are already set.
    for (qsizetype i = 0; i < params.size(); ++i) setParam(params.nameAt(i), params.value(params.nameAt(i)));
}

void SqlStatement::execute()
{
    try {
        executeOnce();
    } catch (const DatabaseError &) {
        // A session ended while the connection sat idle shows itself at the first statement sent. A query
        // outside a unit changed nothing: it runs again on a new session. (A write is never sent twice.)
        QSqlDatabase db = m_connection.database();
        // Any other case rethrows the first error: inside a unit, a dialect that does not
        // reconnect, a database still open, or a statement that is not a SELECT or WITH.
        if (m_connection.inUnit() || !m_connection.dialect().reconnectsLostSessions() || db.isOpen() || !isQuery()) throw;
        executeOnce();
    }
}

bool SqlStatement::isQuery() const
{
    // Comments are blanked first, so one written before SELECT does not hide it.
    const QString t = SqlText::parse(m_positional, true).positional.trimmed();
    return t.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) || t.startsWith(QLatin1String("WITH"), Qt::CaseInsensitive);
}

void SqlStatement::executeOnce()
{
    close();
    // A lost session gets its reconnect before the open check.
    m_connection.reconnectIfLost();
    if (!m_connection.isOpen()) throw DatabaseError(m_connection.notOpenMessage());
    for (qsizetype k = 0; k < m_names.size(); ++k)
        if (!m_hasValue[k]) throw DatabaseError(QStringLiteral("Parâmetro \"%1\" sem valor.").arg(m_names[k]));
    // Prepared once; later executions only bind the new values and run again (made again as QueryState says).
    if (m_state.prepare(m_query, m_connection, m_positional, true)) m_described = false;
    const SqlDialect &dialect = m_connection.dialect();
    QVariantList values;
    values.reserve(qsizetype(m_slotOfOccurrence.size()));
    // One value per marker in text order: a name written twice is bound twice from one slot.
    for (int slot : m_slotOfOccurrence) values << dialect.bindValue(m_values[slot]);
    m_connection.countExecution();
    m_rowsRead = 0;
    if (!QueryState::exec(m_query, m_connection, m_positional, values)) {
        const QString message = errorText(m_query.lastError());
        // The result is finished, and QueryState and the connection's unit are told of the failure
        // before throwing.
        m_query.finish();
        m_state.failed();
        m_connection.unitStatementFailed(message);
        throw DatabaseError(m_connection.failureInWords(message));
    }
    // Columns stay as described until prepare reports a new preparation.
    if (m_described) return;
    const QSqlRecord rec = m_query.record();
    m_columns.clear();
    for (int i = 0; i < rec.count(); ++i) m_columns << dialect.resultColumnName(rec.fieldName(i));
    QVector<int> precisions, scales;
    const QVector<TypeMapping::SourceType> sources = dialect.columnSources(m_query, &precisions, &scales);
    m_types.resize(m_columns.size());
    m_mapped.resize(m_columns.size());
    for (int i = 0; i < m_columns.size(); ++i) {
        // Columns with no known source return the driver's value unconverted; Double is only the
        // type reported for them.
        const auto src = i < sources.size() ? sources[i] : TypeMapping::SourceType::Unknown;
        m_mapped[i] = src != TypeMapping::SourceType::Unknown;
        m_types[i] = m_mapped[i] ? TypeMapping::map(src, precisions.value(i, -1), scales.value(i, 0))
                                 : TypeMapping::FieldType::Double;
    }
    // A statement without result columns may describe them only once it returns rows; look again then.
    m_described = !m_columns.isEmpty();
}

bool SqlStatement::peek()
{
    // A peeked row waits in m_pending, so repeated peeks fetch nothing more.
    if (m_pending) return true;
    m_pending = next();
    return m_pending;
}

bool SqlStatement::next()
{
    if (m_pending) {
        m_pending = false;
        return true;
    }
    if (!m_query.isActive()) return false;
    // Rows cross in batches: one fetch brings the next rowsPerFetch of them.
    if (m_rowsRead++ % DbConnection::rowsPerFetch == 0) m_connection.countFetch();
    if (m_query.next()) return true;
    // A false next() is an error, not the end of rows, when lastError is set.
    if (m_query.lastError().isValid()) {
        const QString message = errorText(m_query.lastError());
        m_query.finish();
        throw DatabaseError(message);
    }
    return false;
}

void SqlStatement::close()
{
    // A peeked row is dropped, and the date cache is emptied because it belongs to the result
    // being closed.
    m_pending = false;
    m_dates.clear();
    if (m_query.isActive()) m_query.finish();
}

int SqlStatement::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

TypeMapping::FieldType SqlStatement::columnType(int column) const
{
    return m_types.value(column, TypeMapping::FieldType::Double);
}

bool SqlStatement::columnMapped(int column) const
{
    return m_mapped.value(column, false);
}

QVariant SqlStatement::value(int column) const
{
    const QVariant raw = m_query.value(column);
    if (!columnMapped(column)) return raw;
    const TypeMapping::FieldType type = m_types[column];
    // Only text given for a date column is cached, keyed by its exact text.
    if (type == TypeMapping::FieldType::DateTimeStamp && raw.metaType().id() == QMetaType::QString) {
        const QString text = raw.toString();
        const auto known = m_dates.constFind(text);
        if (known != m_dates.cend()) return *known;
        const QVariant converted = TypeMapping::convert(raw, type);
        // At 4096 entries the whole cache is emptied, bounding its size within one result.
        if (m_dates.size() >= 4096) m_dates.clear();
        m_dates.insert(text, converted);
        return converted;
    }
    return TypeMapping::convert(raw, type);
}

QVariant SqlStatement::value(const QString &column) const
{
    const int i = columnIndex(column);
    if (i < 0) throw DatabaseError(QStringLiteral("Coluna \"%1\" não existe no resultado.").arg(column));
    return value(i);
}
