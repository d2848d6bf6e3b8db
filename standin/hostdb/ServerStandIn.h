#pragma once

#include <QHash>
#include <QList>
#include <QVariant>
#include <QString>
#include <QStringList>

class DbConnection;
class QSqlDatabase;

// The stand-in host database on a PostgreSQL server: the same schemas, tables, columns and host routines as
// the SQLite stand-in, in one database, with numeric(p,s) columns (the server checks and rounds them as the
// host's NUMBER(p,s)), timestamp(0) for DATE, real sequences and DALVO.DUAL over the server's clock.
namespace ServerStandIn {

// The statements that create every schema, table, index, view and sequence.
QStringList schemaStatements();

// Whether the connection's database already holds the host schemas.
bool exists(DbConnection &connection);

// Creates the schemas on the connection's database (which must not hold them); the indexes too unless the data
// comes first (createIndexes then). Throws DatabaseError.
void create(DbConnection &connection, bool withIndexes = true);
void createIndexes(DbConnection &connection);

// Copies every row of the SQLite stand-in in `directory` into the server stand-in just created, and moves
// each sequence to the SQLite counter's value. Throws DatabaseError.
void copyFrom(const QString &directory, DbConnection &connection);

// Sends `rows` into `target` ("SCHEMA.TABLE (columns)") with one COPY on the driver's own connection (inside
// whatever transaction is open on it). Throws DatabaseError.
void copyIn(QSqlDatabase &db, const QString &target, const QList<QVariantList> &rows);

// Creates the database named by the server name when the server lacks it (connecting to its maintenance
// database "postgres" as the same user). Throws DatabaseError.
void createDatabaseIfMissing(const QString &serverName, const QString &user, const QString &password);

} // namespace ServerStandIn
