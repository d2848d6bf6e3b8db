#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

class DbConnection;

// Routines the screens share. Each database routine runs one statement of its own on the given
// connection and frees it before returning, also when the statement fails.

// The field of the first row whose key field equals `key`, as text; a null QVariant when no row matches,
// an empty text when the field is null. Table, field, key field and extra condition are names and
// conditions written in the program, never user input; the key is always bound.
QVariant LookupField(DbConnection &connection, const QString &Table, const QString &Field, const QString &KeyField,
                     const QString &Extra, const QVariant &Key);

// The session's current company (0 when null).
int GetEmpresa(DbConnection &connection);

// The next value of a sequence; any failure becomes "Sequence <name> não existe!".
double NextSequenceValue(DbConnection &connection, const QString &SequenceName);

// The database server's current date and time.
QDateTime ServerDateTime(DbConnection &connection);

// The lines of a text joined into one: each line trimmed and followed by one blank, the whole trimmed.
QString JoinLines(const QString &Text);
