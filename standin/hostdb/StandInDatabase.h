#pragma once

#include <QString>
#include <QStringList>

class DbConnection;

// Creation and set-up of the stand-in host database: a directory with the empty main file HOST.db and
// one SQLite file per host schema (DALVO, DALVO_VEN, DALVO_MAT, DALVO_PCP) built from the schema DDL.
class StandInDatabase
{
public:
    // Creates the directory (if needed) and the schema files. Throws DatabaseError when any file exists.
    static void create(const QString &directory);
    static bool exists(const QString &directory);
    static QString serverName(const QString &directory) { return QStringLiteral("sqlite:") + directory; }

    // The schema DDL with a named check on every NUMBER column: numbers only, within the declared precision.
    static QString withColumnChecks(const QString &ddl);
    // Triggers that store every value written to a NUMBER(p,s) column rounded to s decimals (the host's
    // decimal rounding), as the host's database stores it: one after insert and one after update per table.
    static QStringList roundingTriggers(const QString &ddl);

    // Moves the stand-in server clock (DALVO.DUAL.SYSDATE) this many seconds away from the local clock.
    static void setServerClockOffset(DbConnection &connection, qint64 seconds);
};
