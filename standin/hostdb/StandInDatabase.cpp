#include "StandInDatabase.h"

#include "DatabaseError.h"
#include "DbConnection.h"
#include "SqlText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QUuid>

// Registers the embedded schema resource once per process, outside any namespace as
// Q_INIT_RESOURCE needs.
static void initSchemaResources()
{
    static const bool done = [] { Q_INIT_RESOURCE(hostdb_schema); return true; }();
    Q_UNUSED(done);
}

namespace {

// Opening the file creates it. The connection and query live inside the braces so that
// removeDatabase finds no handle still in use. The first failing statement rolls back the whole
// script and throws with the file name and SQLite's text.
void runScript(const QString &file, const QString &script, const QStringList &more = {})
{
    const QString name = QStringLiteral("standin-create-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery q(db);
            db.transaction();
            for (const QString &statement : splitSqlScript(script) + more) {
                if (!q.exec(statement)) {
                    failure = QStringLiteral("%1: %2").arg(QFileInfo(file).fileName(), q.lastError().databaseText());
                    break;
                }
            }
            if (failure.isEmpty()) db.commit();
            else db.rollback();
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty()) throw DatabaseError(failure);
}

} // namespace

// For NUMBER(10,2) the bounds are -1e8 and 1e8, so 12345678.99 passes and 100000000 fails. A bare
// NUMBER only checks against 1e999, which SQLite reads as infinity, so any finite number passes
// and any text fails.
QString StandInDatabase::withColumnChecks(const QString &ddl)
{
    // The host refuses a value its NUMBER(p,s) column cannot hold, and never stores text in one; SQLite
    // would keep either silently. Each numeric column gets a named check, so the error names the column.
    static const QRegularExpression createTable(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(\\w+)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression column(
        QStringLiteral("^(\\s+)(\\w+)(\\s+)(NUMBER(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?)(.*)$"));
    QStringList out;
    QString table;
    for (const QString &line : ddl.split(u'\n')) {
        const auto t = createTable.match(line);
        if (t.hasMatch()) table = t.captured(1).toUpper();
        const auto m = column.match(line);
        // Only lines after a CREATE TABLE line are rewritten. Each column line keeps its
        // indentation, name, type and remainder, and the constraint goes right after the type.
        if (table.isEmpty() || !m.hasMatch()) {
            out << line;
            continue;
        }
        const QString name = m.captured(2);
        // Plain comparisons (no function calls: the check runs on every write). Text and blobs sort above
        // every number in SQLite, so a bound on the magnitude also refuses them.
        QString condition = QStringLiteral("%1 < 1e999").arg(name);
        if (!m.captured(5).isEmpty()) {
            const int precision = m.captured(5).toInt();
            const int scale = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
            // Allows precision minus scale integer digits; NUMBER(5) gives bounds of ±1e5.
            condition = QStringLiteral("%1 > -1e%2 AND %1 < 1e%2").arg(name).arg(precision - scale);
        }
        out << m.captured(1) + name + m.captured(3) + m.captured(4)
                   + QStringLiteral(" CONSTRAINT \"valor fora do tipo %1 da coluna %2.%3\" CHECK (%3 IS NULL OR (%4))")
                         .arg(m.captured(4), table, name, condition)
                   + m.captured(7);
    }
    return out.join(u'\n');
}

QStringList StandInDatabase::roundingTriggers(const QString &ddl)
{
    // Collects, per table, each NUMBER(p) or NUMBER(p,s) column with its scale (0 when absent).
    // Bare NUMBER columns are not collected and are never rounded.
    static const QRegularExpression createTable(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(\\w+)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression column(QStringLiteral("^\\s+(\\w+)\\s+NUMBER\\(\\s*\\d+\\s*(?:,\\s*(\\d+)\\s*)?\\)"));
    QList<std::pair<QString, QList<std::pair<QString, int>>>> tables; // table, (column, scale)
    for (const QString &line : ddl.split(u'\n')) {
        const auto t = createTable.match(line);
        if (t.hasMatch()) {
            tables.append({t.captured(1).toUpper(), {}});
            continue;
        }
        const auto m = column.match(line);
        if (tables.isEmpty() || !m.hasMatch()) continue;
        tables.last().second.append({m.captured(1).toUpper(), m.captured(2).isEmpty() ? 0 : m.captured(2).toInt()});
    }
    QStringList out;
    for (const auto &[table, columns] : std::as_const(tables)) {
        if (columns.isEmpty()) continue;
        // Whole numbers are stored as integers and never need it: only a real value is compared with its
        // rounding, so the common write costs one type test per column.
        QStringList needs, sets;
        for (const auto &[name, scale] : columns) {
            // A NUMBER(9,2) column written as 1.237 is a real value that differs from ROUND(1.237,
            // 2), so the row is rewritten with 1.24. The UPDATE rounds every listed column, not
            // only the one that triggered it.
            needs << QStringLiteral("(typeof(NEW.%1) = 'real' AND NEW.%1 <> ROUND(NEW.%1, %2))").arg(name).arg(scale);
            sets << QStringLiteral("%1 = ROUND(%1, %2)").arg(name).arg(scale);
        }
        const QString body = QStringLiteral(" WHEN %1 BEGIN UPDATE %2 SET %3 WHERE rowid = NEW.rowid; END")
                                 .arg(needs.join(QStringLiteral(" OR ")), table, sets.join(QStringLiteral(", ")));
        // One named trigger per event, each carrying the table name, so every table's trigger
        // names stay distinct.
        out << QStringLiteral("CREATE TRIGGER \"%1 arredonda ao incluir\" AFTER INSERT ON %1").arg(table) + body;
        out << QStringLiteral("CREATE TRIGGER \"%1 arredonda ao alterar\" AFTER UPDATE ON %1").arg(table) + body;
    }
    return out;
}

bool StandInDatabase::exists(const QString &directory)
{
    const QDir dir(directory);
    // True only when HOST.db and every schema file exist; the contents are not checked.
    if (!QFileInfo::exists(dir.filePath(QStringLiteral("HOST.db")))) return false;
    for (const QString &schema : DbConnection::standInSchemas())
        if (!QFileInfo::exists(dir.filePath(schema + QStringLiteral(".db")))) return false;
    return true;
}

void StandInDatabase::create(const QString &directory)
{
    initSchemaResources();
    QDir dir(directory);
    if (!dir.exists() && !QDir().mkpath(directory))
        throw DatabaseError(QStringLiteral("Não foi possível criar o diretório %1.").arg(directory));
    QStringList files{QStringLiteral("HOST")};
    files << DbConnection::standInSchemas();
    // Every file is checked before any is made, so an existing one stops creation with nothing
    // written.
    for (const QString &f : files)
        if (QFileInfo::exists(dir.filePath(f + QStringLiteral(".db"))))
            throw DatabaseError(QStringLiteral("O arquivo %1 já existe.").arg(dir.filePath(f + QStringLiteral(".db"))));

    // HOST.db gets only a user_version so that the file exists.
    runScript(dir.filePath(QStringLiteral("HOST.db")), QStringLiteral("PRAGMA user_version = 1"));
    for (const QString &schema : DbConnection::standInSchemas()) {
        QFile ddl(QStringLiteral(":/standin/schema/%1.sql").arg(schema));
        if (!ddl.open(QIODevice::ReadOnly))
            throw DatabaseError(QStringLiteral("DDL do esquema %1 não encontrada.").arg(schema));
        const QString text = QString::fromUtf8(ddl.readAll());
        // The checks are part of the table DDL. The triggers run after the script, once the tables
        // exist.
        runScript(dir.filePath(schema + QStringLiteral(".db")), withColumnChecks(text), roundingTriggers(text));
    }
}

void StandInDatabase::setServerClockOffset(DbConnection &connection, qint64 seconds)
{
    // Updates every row of the clock table, from which the clock view computes SYSDATE.
    connection.executeBlock(QStringLiteral("UPDATE DALVO.RELOGIO_SERVIDOR SET DESLOCAMENTO_SEGUNDOS = :segundos"),
                            {{QStringLiteral("segundos"), seconds}});
}
