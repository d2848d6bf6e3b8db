/*
 * Builds the dialect for a server name, and holds the behaviour that dialects share unless they
 * override it. It reads the lock wait from the environment, and turns bind values into the types
 * the drivers take. It wraps unit transactions so that a failure becomes a DatabaseError with the
 * database's message on one line. It runs a positional statement, and can write values into a
 * statement's text while skipping quotes and comments. It also types result columns from what the
 * driver reports.
 */
#include "SqlDialect.h"

#include "DatabaseError.h"
#include "OracleDialect.h"
#include "PostgresDialect.h"
#include "ServerName.h"
#include "SqliteDialect.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QDateTime>

// Every kind not matched by a case, Oracle included, falls out of the switch and gets the
// OracleDialect.
std::unique_ptr<SqlDialect> SqlDialect::forServerName(const ServerName &name)
{
    switch (name.kind()) {
    case ServerName::Kind::StandIn: return std::make_unique<SqliteDialect>();
    case ServerName::Kind::Server: return std::make_unique<PostgresDialect>();
    case ServerName::Kind::Oracle: break;
    }
    return std::make_unique<OracleDialect>();
}

// The base never sees a lost session, so callers never reconnect on its account unless a dialect
// overrides this.
bool SqlDialect::isSessionLost(const QString &databaseMessage, QSqlDatabase &db) const
{
    Q_UNUSED(databaseMessage);
    Q_UNUSED(db);
    return false;
}

void SqlDialect::reconnect(QSqlDatabase &db, const ServerName &name) const
{
    Q_UNUSED(db);
    Q_UNUSED(name);
}

// An unset or non-numeric variable, or a negative one, gives 30000. "45" gives 45000, and "100000"
// is capped to 86400 seconds, giving 86400000 ms, which still fits an int.
int SqlDialect::busyTimeoutMs()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("PRECIFICACAO_BUSY_TIMEOUT", &ok);
    if (!ok || seconds < 0) return 30000;
    return std::min(seconds, maxBusyTimeoutSeconds) * 1000;
}

QString SqlDialect::quoteIdentifier(const QString &identifier) const
{
    QString quoted = identifier;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// The name starts with a letter and runs to at most 128 characters of letters, digits, "_", "$" or
// "#". Anything else, a dot or a space included, needs quoting.
bool SqlDialect::isPlainIdentifier(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$#]{0,127}$"));
    return re.match(text).hasMatch();
}

// A null keeps its nullness but takes the wider type, so a null short reaches the driver as a null
// int. Non-null values are converted: true gives 1, a short 7 gives the int 7, and a float gives a
// double.
QVariant SqlDialect::numericBindValue(const QVariant &value)
{
    if (value.isNull()) {
        switch (value.metaType().id()) {
        case QMetaType::Bool: case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Short:
        case QMetaType::UShort: return QVariant(QMetaType(QMetaType::Int));
        case QMetaType::Long: case QMetaType::ULong: return QVariant(QMetaType(QMetaType::LongLong));
        case QMetaType::Float: return QVariant(QMetaType(QMetaType::Double));
        default: return value;
        }
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool: return QVariant(value.toBool() ? 1 : 0);
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Short: case QMetaType::UShort:
        return QVariant(value.toInt());
    case QMetaType::Long: case QMetaType::ULong: return QVariant(value.toLongLong());
    case QMetaType::Float: return QVariant(value.toDouble());
    default: return value;
    }
}

void SqlDialect::beginUnit(QSqlDatabase &db) const
{
    if (!db.transaction()) throw DatabaseError(databaseMessage(db.lastError()));
}

void SqlDialect::commitUnit(QSqlDatabase &db) const
{
    if (!db.commit()) throw DatabaseError(databaseMessage(db.lastError()));
}

void SqlDialect::rollbackUnit(QSqlDatabase &db) const
{
    if (!db.rollback()) throw DatabaseError(databaseMessage(db.lastError()));
}

// The database's own text is preferred, and Qt's generic text is used only when the database sent
// none.
QString SqlDialect::databaseMessage(const QSqlError &e)
{
    const QString db = e.databaseText().trimmed();
    return readableMessage(db.isEmpty() ? e.text() : db);
}

QString SqlDialect::readableMessage(const QString &driverText)
{
    // A server's message may come over several lines, indented with tabs: one line, every control
    // character a space.
    QString out;
    out.reserve(driverText.size());
    // For example, "ERROR:\n\tvalue too long ()" becomes "ERROR: value too long ()" here, and the
    // loop below strips it to "ERROR: value too long".
    for (const QChar c : driverText) out += (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) ? u' ' : c;
    out = out.simplified();
    // A driver that adds the SQLSTATE in parentheses adds empty ones when the server sent none (a lost connection).
    while (out.endsWith(QLatin1String("()"))) out = out.chopped(2).trimmed();
    return out;
}

void SqlDialect::executeMany(QSqlDatabase &db, const QString &positionalText, const QVariantList &values,
                             std::unique_ptr<Kept> &kept) const
{
    // The base keeps nothing between calls: each run prepares a fresh query on `db`.
    Q_UNUSED(kept);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(positionalText)) throw DatabaseError(databaseMessage(q.lastError()));
    for (qsizetype i = 0; i < values.size(); ++i) q.bindValue(int(i), values[i]);
    if (!q.exec()) throw DatabaseError(databaseMessage(q.lastError()));
}

QString SqlDialect::withValues(const QSqlDriver &driver, const QString &positional, const QVariantList &values)
{
    QString out;
    out.reserve(positional.size() + values.size() * 12);
    qsizetype next = 0;
    QSqlField field;
    // The scan copies the text character by character, replacing only the bare "?" markers.
    for (qsizetype i = 0; i < positional.size(); ++i) {
        const QChar c = positional[i];
        // A doubled quote closes and reopens the run, so it is copied unchanged. An unclosed quote
        // copies the rest of the text and ends the loop.
        if (c == u'\'' || c == u'"') {
            // A quoted string or name, doubled quotes included, goes as it is.
            qsizetype end = i + 1;
            while (end < positional.size() && positional[end] != c) ++end;
            out += QStringView(positional).mid(i, end - i + 1);
            i = end;
            continue;
        }
        if (c == u'-' && i + 1 < positional.size() && positional[i + 1] == u'-') {
            // A comment to the end of the line, apostrophes and question marks in it included.
            qsizetype end = positional.indexOf(u'\n', i);
            if (end < 0) end = positional.size();
            out += QStringView(positional).mid(i, end - i);
            // The loop's increment lands on the newline, which the plain-character branch then
            // copies.
            i = end - 1;
            continue;
        }
        if (c == u'/' && i + 1 < positional.size() && positional[i + 1] == u'*') {
            qsizetype end = positional.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment is copied to the end of the text.
            end = end < 0 ? positional.size() : end + 2;
            out += QStringView(positional).mid(i, end - i);
            i = end - 1;
            continue;
        }
        if (c != u'?') {
            out += c;
            continue;
        }
        if (next >= values.size())
            throw DatabaseError(QStringLiteral("O comando tem mais parâmetros que os %1 valores dados.").arg(values.size()));
        const QVariant &v = values[next++];
        // The field takes the value's type, so the driver formats a string as a quoted literal and
        // a number bare. A null value is cleared so the driver writes it as null.
        field.setMetaType(v.metaType());
        if (v.isNull()) field.clear();
        else field.setValue(v);
        out += u'(';
        out += driver.formatValue(field);
        out += u')';
    }
    // For example, "a = ? AND b = ?" given three values writes both markers, then throws here with
    // 2 markers for 3 values.
    if (next != values.size())
        throw DatabaseError(QStringLiteral("O comando tem %1 parâmetros para %2 valores.").arg(next).arg(values.size()));
    return out;
}

// Only dates and date-times become text here. A null one stays null, but typed as a string.
// Everything else goes through numericBindValue.
QVariant SqlDialect::textDateBindValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return value.isNull() ? QVariant(QMetaType(QMetaType::QString))
                              : QVariant(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    case QMetaType::QDate:
        return value.isNull() ? QVariant(QMetaType(QMetaType::QString))
                              : QVariant(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    default:
        return numericBindValue(value);
    }
}

// Columns without a declared precision keep Unknown, a precision of -1 and a scale of 0.
QVector<TypeMapping::SourceType> SqlDialect::fieldSources(const QSqlRecord &rec, QVector<int> *precisions, QVector<int> *scales)
{
    QVector<TypeMapping::SourceType> sources(rec.count(), TypeMapping::SourceType::Unknown);
    if (precisions) precisions->fill(-1, rec.count());
    if (scales) scales->fill(0, rec.count());
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        switch (f.metaType().id()) {
        case QMetaType::QDateTime:
        case QMetaType::QDate: sources[i] = TypeMapping::SourceType::DateTime; break;
        case QMetaType::QString: sources[i] = TypeMapping::SourceType::String; break;
        case QMetaType::QByteArray: sources[i] = TypeMapping::SourceType::Blob; break;
        default:
            // The driver reports the declared precision (length) and scale (precision).
            if (f.length() > 0 || f.precision() > 0) {
                sources[i] = f.precision() > 0 ? TypeMapping::SourceType::FmtBcd : TypeMapping::SourceType::Bcd;
                if (precisions) (*precisions)[i] = f.length();
                if (scales) (*scales)[i] = f.precision();
            }
        }
    }
    return sources;
}
