#include "SqlBatch.h"

#include "DatabaseError.h"
#include "DbConnection.h"
#include "SqlBlock.h"
#include "SqlDialect.h"
#include "SqlText.h"

#include <QSqlError>

namespace {
const QLatin1String rowNumber("{{linha}}");

QString errorText(const QSqlError &e)
{
    return SqlDialect::databaseMessage(e);
}

// The index just after the parenthesis that closes the one at `open`, or -1.
qsizetype closingParenthesis(const QString &text, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype end = text.indexOf(c, i + 1);
            if (end < 0) return -1;
            i = end;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')' && --depth == 0) {
            return i + 1;
        }
    }
    return -1;
}

std::vector<int> valueIndexes(const QStringList &occurrences, const QStringList &order, const QString &statementName)
{
    std::vector<int> out;
    for (const QString &name : occurrences) {
        int found = -1;
        for (int i = 0; i < order.size(); ++i)
            if (order[i].compare(name, Qt::CaseInsensitive) == 0) { found = i; break; }
        if (found < 0)
            throw DatabaseError(QStringLiteral("Parâmetro \"%1\" do comando %2 sem valor.").arg(name, statementName));
        out.push_back(found);
    }
    return out;
}
} // namespace

SqlBatch::SqlBatch(DbConnection &connection, const QString &statementName, const QStringList &parameterOrder)
    : m_connection(&connection), m_name(statementName),
      m_block(std::make_unique<SqlBlock>(SqlBlock::fromCatalogue(connection, statementName)))
{
    m_block->setParameterOrder(parameterOrder);
    const SqlDialect &dialect = connection.dialect();
    // The statements of `name`, each parameter bound once to a batch's column of it.
    auto arrayStatements = [&](const QString &name) {
        for (const QString &text : dialect.blockStatements(connection.catalogue().text(name))) {
            const SqlText parsed = SqlText::parse(text, dialect.dropsComments());
            ArrayStatement st;
            st.text = parsed.positional;
            st.valueOfMarker = valueIndexes(parsed.occurrences, parameterOrder, name);
            m_arrayStatements.push_back(std::move(st));
        }
    };
    if (dialect.bindsArrays()) {
        m_arrays = true;
        arrayStatements(statementName);
        return;
    }
    const QString batchName = statementName + QStringLiteral("_lote");
    if (!connection.catalogue().contains(batchName)) return;
    if (dialect.bindsArrayValues()) {
        // Each parameter of the batch form is bound once, to its column of the batch as one array value.
        m_arrayValues = true;
        arrayStatements(batchName);
        return;
    }
    for (const QString &text : dialect.blockStatements(connection.catalogue().text(batchName))) {
        const SqlText parsed = SqlText::parse(text);
        const QString &p = parsed.positional;
        const qsizetype marker = p.indexOf(QLatin1String("(") + rowNumber);
        const qsizetype end = marker < 0 ? -1 : closingParenthesis(p, marker);
        if (end < 0 || p.indexOf(rowNumber, end) >= 0)
            throw DatabaseError(QStringLiteral("O comando %1 precisa de uma única linha \"(%2, …)\".").arg(batchName, rowNumber));
        Statement st;
        st.prefix = p.left(marker);
        st.row = p.mid(marker, end - marker);
        st.suffix = p.mid(end);
        // Every parameter belongs to the row: the rest of the statement is the same for all rows.
        if (SqlText::parse(text.left(text.indexOf(QLatin1String("(") + rowNumber))).occurrences.size() != 0
            || st.row.count(u'?') != parsed.occurrences.size())
            throw DatabaseError(QStringLiteral("O comando %1 tem parâmetros fora da linha \"(%2, …)\".").arg(batchName, rowNumber));
        st.valueOfMarker = valueIndexes(parsed.occurrences, parameterOrder, batchName);
        m_statements.push_back(std::move(st));
    }
}

SqlBatch::~SqlBatch() = default;
SqlBatch::SqlBatch(SqlBatch &&) noexcept = default;

void SqlBatch::execute(const std::vector<const QVariantList *> &rows)
{
    if (rows.empty()) return;
    if (!batched()) {
        for (const QVariantList *values : rows) m_block->execute(*values);
        return;
    }
    if (m_arrays) {
        executeArrays(rows);
        return;
    }
    if (m_arrayValues) {
        const SqlDialect &dialect = m_connection->dialect();
        for (ArrayStatement &st : m_arrayStatements) {
            QVariantList values;
            values.reserve(qsizetype(st.valueOfMarker.size()));
            for (int k : st.valueOfMarker) {
                QVariantList column;
                column.reserve(qsizetype(rows.size()));
                for (const QVariantList *row : rows) column << dialect.bindValue(row->at(k));
                values << dialect.arrayValue(column);
            }
            m_connection->countExecution();
            m_connection->executeMany(st.text, values);
        }
        return;
    }
    for (Statement &st : m_statements) executeSet(st, rows);
}

void SqlBatch::executeSet(Statement &st, const std::vector<const QVariantList *> &rows)
{
    // One execution for the batch. The database compiles a statement for every number of rows it is given,
    // and batches come in every size (a unit's kinds fill at different rates), so the rows go in pieces of
    // a few fixed sizes, whose statements the connection keeps compiled for the unit: powers of four up to
    // chunkRows (five statements at most for a kind). The pieces run in order inside the caller's savepoint,
    // which makes them one batch.
    const int n = int(rows.size());
    const SqlDialect &dialect = m_connection->dialect();
    m_connection->countExecution();
    QVariantList values;
    for (int from = 0; from < n;) {
        int size = chunkRows;
        while (size > n - from) size /= 4;
        QString &text = st.texts[size];
        if (text.isEmpty()) {
            text.reserve(st.prefix.size() + st.suffix.size() + size * (st.row.size() + 8));
            text += st.prefix;
            for (int r = 0; r < size; ++r) {
                if (r) text += QLatin1String(",\n");
                QString row = st.row;
                text += row.replace(rowNumber, QString::number(r + 1));
            }
            text += st.suffix;
        }
        values.clear();
        values.reserve(qsizetype(size) * qsizetype(st.valueOfMarker.size()));
        for (int r = from; r < from + size; ++r)
            for (int k : st.valueOfMarker) values << dialect.bindValue(rows[size_t(r)]->at(k));
        m_connection->executeMany(text, values);
        from += size;
    }
}

void SqlBatch::executeArrays(const std::vector<const QVariantList *> &rows)
{
    const SqlDialect &dialect = m_connection->dialect();
    for (ArrayStatement &st : m_arrayStatements) {
        QSqlQuery &q = st.query;
        const std::vector<int> &valueOfMarker = st.valueOfMarker;
        st.state.prepare(q, *m_connection, st.text);
        for (size_t k = 0; k < valueOfMarker.size(); ++k) {
            QVariantList column;
            column.reserve(qsizetype(rows.size()));
            for (const QVariantList *values : rows) column << dialect.bindValue(values->at(valueOfMarker[k]));
            q.bindValue(int(k), column);
        }
        m_connection->countExecution();
        if (!q.execBatch(QSqlQuery::ValuesAsRows)) {
            const QString message = errorText(q.lastError());
            q.finish();
            st.state.failed();
            throw DatabaseError(message);
        }
        q.finish();
    }
}
