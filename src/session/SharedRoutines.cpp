/*
 * Database helpers shared by the screens, plus one text routine. LookupField, GetEmpresa and
 * ServerDateTime each open one statement, read at most its first row and let the statement go out
 * of scope. Sequence hands out values from four sources in turn: a counter the connection's unit
 * has loaded, a batch it already drew, a fresh batch from the dialect's many-values statement, and
 * the dialect's one-value statement. Both statements are prepared on first use and reopened on
 * later draws. NextSequenceValue is a one-off Sequence.
 */
#include "SharedRoutines.h"

#include "DatabaseError.h"
#include "DbConnection.h"
#include "SqlDialect.h"
#include "SqlStatement.h"
#include "TypeMapping.h"

#include <QRegularExpression>

#include <algorithm>

QVariant LookupField(DbConnection &connection, const QString &Table, const QString &Field, const QString &KeyField,
                     const QString &Extra, const QVariant &Key)
{
    // The names are pasted into the text while the key goes through the bound parameter :1; Extra
    // is wrapped in parentheses so an OR inside it stays inside the extra condition.
    QString text = QStringLiteral("SELECT ") + Field + QStringLiteral(" FROM ") + Table + QStringLiteral(" WHERE ") + KeyField
                   + QStringLiteral(" = :1");
    if (!Extra.isEmpty()) text += QStringLiteral("\nAND (") + Extra + u')';
    SqlStatement st(connection, text);
    st.setParam(QStringLiteral("1"), Key);
    st.open();
    // No matching row gives a null QVariant of string type, which callers can tell apart from the
    // empty text returned for a null field.
    if (!st.next()) return QVariant(QMetaType(QMetaType::QString));
    const QVariant v = st.value(0);
    if (v.isNull()) return QStringLiteral("");
    // Doubles keep up to 15 significant digits in the shortest form, so 2.5 gives "2.5" and 1e20
    // gives "1e+20"; date-times use day/month/year and 24-hour time.
    switch (v.metaType().id()) {
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    default: return v.toString();
    }
}

int GetEmpresa(DbConnection &connection)
{
    SqlStatement st = SqlStatement::fromCatalogue(connection, QStringLiteral("get_empresa"));
    st.open();
    // A missing row and a null EMPRESA column both mean company 0.
    if (!st.next()) return 0;
    const QVariant v = st.value(QStringLiteral("EMPRESA"));
    return v.isNull() ? 0 : v.toInt();
}

Sequence::Sequence(DbConnection &connection, const QString &SequenceName)
    : m_connection(connection), m_name(SequenceName.trimmed())
{
}

Sequence::~Sequence() = default;

double Sequence::next()
{
    // Inside a unit on the stand-in the counter belongs to the transaction: one draw, then the values are
    // handed out here and the last one is stored when the unit commits.
    DbConnection::UnitSequence *reserved = m_connection.unitSequence(m_name);
    // A counter the unit has already loaded is advanced locally: with last 100 and increment 1,
    // the next two calls give 101 and 102 without a database round trip.
    if (reserved && reserved->loaded) {
        reserved->last += reserved->increment;
        return reserved->last;
    }
    const QString missing = QStringLiteral("Sequence ") + m_name + QStringLiteral(" não existe!");
    // Values left from an earlier batch are used first; each one handed out lowers the count still
    // wanted.
    if (m_nextDrawn < m_drawn.size()) {
        --m_wanted;
        return m_drawn[m_nextDrawn++];
    }
    // Batches are drawn only outside a unit and only while more than one value is still wanted.
    // With reserve(2500), the first batch asks for 1000, the second for 1000 and the third for the
    // 500 left. Once the reservation is spent, draws fall back to one value at a time.
    if (!reserved && m_wanted > 1) {
        const SqlDialect::SequenceStatement many = m_connection.dialect().nextValues(m_name);
        if (!many.text.isEmpty()) {
            if (!m_many) {
                m_many = std::make_unique<SqlStatement>(m_connection, many.text);
                if (!many.nameParameter.isEmpty()) m_many->setParam(many.nameParameter, many.nameValue);
            }
            m_many->setParam(QStringLiteral("QUANTIDADE"), double(std::min<qint64>(m_wanted, 1000)));
            try {
                m_many->open();
            } catch (const DatabaseError &e) {
                if (m_connection.dialect().isMissingSequence(e.message())) throw DatabaseError(missing);
                throw;
            }
            m_drawn.clear();
            m_nextDrawn = 0;
            while (m_many->next()) m_drawn.push_back(m_many->value(QStringLiteral("SEQUENCIAL")).toDouble());
            m_many->close();
            // Handed out in ascending order whatever order the rows came in (a row source gives no order).
            std::sort(m_drawn.begin(), m_drawn.end());
            // An empty batch is taken to mean the sequence does not exist.
            if (m_drawn.empty()) throw DatabaseError(missing);
            --m_wanted;
            return m_drawn[m_nextDrawn++];
        }
    }
    // The single-value statement is built once per Sequence; a name the dialect cannot even turn
    // into a statement is reported as a missing sequence.
    if (!m_statement) {
        SqlDialect::SequenceStatement s;
        try {
            s = m_connection.dialect().nextValue(m_name);
        } catch (const DatabaseError &) {
            throw DatabaseError(missing); // not even a sequence name
        }
        m_statement = std::make_unique<SqlStatement>(m_connection, s.text);
        if (!s.nameParameter.isEmpty()) m_statement->setParam(s.nameParameter, s.nameValue);
    }
    try {
        m_statement->open();
    } catch (const DatabaseError &e) {
        // Only a sequence that is not there gets the "não existe" text; a lock, a read-only database or
        // a full disk keep the database's own message.
        if (m_connection.dialect().isMissingSequence(e.message())) throw DatabaseError(missing);
        throw;
    }
    const bool found = m_statement->next();
    const QVariant v = found ? m_statement->value(QStringLiteral("SEQUENCIAL")) : QVariant();
    const int incrementColumn = m_statement->columnIndex(QStringLiteral("INCREMENTO"));
    // The increment is read only when the statement returns an INCREMENTO column; otherwise it is
    // taken as 1.
    const double increment = found && incrementColumn >= 0 ? m_statement->value(incrementColumn).toDouble() : 1;
    m_statement->close();
    if (!found || v.isNull()) throw DatabaseError(missing);
    // On the first draw inside a unit, the drawn value becomes both the last value handed out and
    // the stored one, so later calls go through the local counter above.
    if (reserved) {
        reserved->loaded = true;
        reserved->last = reserved->stored = v.toDouble();
        reserved->increment = increment;
    }
    return v.toDouble();
}

void Sequence::unusedAfter(double value)
{
    DbConnection::UnitSequence *reserved = m_connection.unitSequence(m_name);
    // Only a loaded unit counter is wound back, and only to a value from the stored one up to just
    // below the last one handed out. With stored 100 and last 105, unusedAfter(102) makes the next
    // value 103 at increment 1. Outside a unit nothing changes.
    if (reserved && reserved->loaded && value < reserved->last && value >= reserved->stored) reserved->last = value;
}

double NextSequenceValue(DbConnection &connection, const QString &SequenceName)
{
    // The Sequence is temporary and has no reservation, so each call prepares and frees its
    // statement and never draws a batch.
    return Sequence(connection, SequenceName).next();
}

QDateTime ServerDateTime(DbConnection &connection)
{
    SqlStatement st = SqlStatement::fromCatalogue(connection, QStringLiteral("server_datetime"));
    st.open();
    if (!st.next()) throw DatabaseError(QStringLiteral("O servidor não informou a data e hora."));
    // The catalogue statement's Data column is converted as a date-time stamp; a reply with no row
    // is an error, not a default.
    return TypeMapping::convert(st.value(QStringLiteral("Data")), TypeMapping::FieldType::DateTimeStamp).toDateTime();
}

QString JoinLines(const QString &Text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    // Strips code units up to U+0020 (the blank and control characters) from both ends; other
    // Unicode spaces stay.
    auto trimControl = [](const QString &s) {
        qsizetype b = 0, e = s.size();
        while (b < e && s[b].unicode() <= 32) ++b;
        while (e > b && s[e - 1].unicode() <= 32) --e;
        return s.mid(b, e - b);
    };
    if (Text.isEmpty()) return {};
    QStringList lines = Text.split(lineBreak);
    // A final line break ends the last line; it does not start another.
    if (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();
    QString out;
    // Each line is trimmed and followed by one blank, so an empty middle line leaves two blanks:
    // the lines a, empty and b give "a  b".
    for (const QString &line : lines) out += trimControl(line) + u' ';
    return trimControl(out);
}
