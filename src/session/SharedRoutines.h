#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class DbConnection;
class SqlStatement;

// Routines the screens share. Each database routine runs one statement of its own on the given
// connection and frees it before returning, also when the statement fails.

// The field of the first row whose key field equals `key`, as text; a null QVariant when no row matches,
// an empty text when the field is null. Table, field, key field and extra condition are names and
// conditions written in the program, never user input; the key is always bound.
QVariant LookupField(DbConnection &connection, const QString &Table, const QString &Field, const QString &KeyField,
                     const QString &Extra, const QVariant &Key);

// The session's current company (0 when null).
int GetEmpresa(DbConnection &connection);

// The next value of a sequence. A sequence that does not exist gives "Sequence <name> não existe!"; any
// other failure (a lock, a read-only database) keeps the database's own message.
double NextSequenceValue(DbConnection &connection, const QString &SequenceName);

// The same draw, prepared once for many values (one per row of a run).
class Sequence
{
public:
    Sequence(DbConnection &connection, const QString &SequenceName);
    ~Sequence();
    double next();
    // How many values the run will take: where each draw is a round trip (the host's sequences), values
    // are then drawn many at a time, up to a batch of rows per draw.
    void reserve(qint64 count) { m_wanted = count; }
    // The values handed out after `value` were not used (their rows failed or never went): where the unit
    // keeps the counter, it stores `value` as the last one, as if they had never been drawn.
    void unusedAfter(double value);

private:
    DbConnection &m_connection;
    QString m_name;
    std::unique_ptr<SqlStatement> m_statement, m_many;
    qint64 m_wanted = 0;
    std::vector<double> m_drawn;
    size_t m_nextDrawn = 0;
};

// The database server's current date and time.
QDateTime ServerDateTime(DbConnection &connection);

// The lines of a text joined into one: each line trimmed and followed by one blank, the whole trimmed.
QString JoinLines(const QString &Text);
