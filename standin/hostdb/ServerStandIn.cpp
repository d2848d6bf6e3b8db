#include "ServerStandIn.h"

#include "DatabaseError.h"
#include "DbConnection.h"
#include "SqlDialect.h"
#include "SqlText.h"
#include "StandInDatabase.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUuid>

#include <functional>

// Registers the embedded schema resource once per process, because the function-local static runs
// its initializer only on the first call. It sits outside the namespace because Q_INIT_RESOURCE
// cannot be used inside one.
static void initServerSchemaResources()
{
    static const bool done = [] { Q_INIT_RESOURCE(hostdb_schema); return true; }();
    Q_UNUSED(done);
}

namespace ServerStandIn {

namespace {

QString message(const QSqlError &e)
{
    return SqlDialect::databaseMessage(e);
}

// Turns any failure into DatabaseError carrying the server's message and at most the first 300
// characters of the statement, so a long DDL text does not flood the error.
void run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) throw DatabaseError(QStringLiteral("%1\n%2").arg(message(q.lastError()), sql.left(300)));
}

// libpq's COPY calls, taken from the client library the driver has already loaded (the connection is the
// driver's handle): Qt's driver has no way to send COPY data.
struct CopyApi
{
    void *(*exec)(void *, const char *) = nullptr;
    int (*resultStatus)(const void *) = nullptr;
    void (*clear)(void *) = nullptr;
    int (*putCopyData)(void *, const char *, int) = nullptr;
    int (*putCopyEnd)(void *, const char *) = nullptr;
    void *(*getResult)(void *) = nullptr;
    char *(*errorMessage)(const void *) = nullptr;
    // commandOk is the status of a finished command; copyIn is the status after COPY FROM STDIN is
    // accepted and the server waits for data.
    static constexpr int commandOk = 1, copyIn = 4; // ExecStatusType

    // Resolves all seven functions. On Windows it loads the file libpq; elsewhere it loads libpq
    // of major version 5. Returns false when the library does not load or any symbol is missing,
    // so a partly filled table is never returned as usable.
    bool load()
    {
#ifdef Q_OS_WIN
        QLibrary lib(QStringLiteral("libpq"));
#else
        QLibrary lib(QStringLiteral("pq"), 5);
#endif
        if (!lib.load()) return false;
        exec = reinterpret_cast<decltype(exec)>(lib.resolve("PQexec"));
        resultStatus = reinterpret_cast<decltype(resultStatus)>(lib.resolve("PQresultStatus"));
        clear = reinterpret_cast<decltype(clear)>(lib.resolve("PQclear"));
        putCopyData = reinterpret_cast<decltype(putCopyData)>(lib.resolve("PQputCopyData"));
        putCopyEnd = reinterpret_cast<decltype(putCopyEnd)>(lib.resolve("PQputCopyEnd"));
        getResult = reinterpret_cast<decltype(getResult)>(lib.resolve("PQgetResult"));
        errorMessage = reinterpret_cast<decltype(errorMessage)>(lib.resolve("PQerrorMessage"));
        return exec && resultStatus && clear && putCopyData && putCopyEnd && getResult && errorMessage;
    }
};

// The driver's libpq connection, or null.
void *libpqConnection(const QSqlDatabase &db)
{
    // A driver that is not PostgreSQL gives a handle of another type, or none. The type-name check
    // makes this return null instead of reinterpreting a foreign pointer.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt names the type by libpq's struct: "pg_conn*" (or its typedef, "PGconn*").
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0)) return nullptr;
    // The variant stores the connection pointer itself, so its storage is read as a pointer to
    // that pointer.
    return *static_cast<void *const *>(handle.constData());
}

// libpq's COPY calls for the driver's connection of `db`. Throws DatabaseError when they are not there.
CopyApi copyApi(const QSqlDatabase &db)
{
    // Both the driver's connection and every libpq function must be present. The callers check
    // here before handing libpqConnection's result to copyRows, which assumes it is non-null.
    CopyApi api;
    if (!libpqConnection(db) || !api.load())
        throw DatabaseError(QStringLiteral("A biblioteca do cliente PostgreSQL (libpq) não está disponível para COPY."));
    return api;
}

// One value in COPY's text form.
void appendCopyValue(QByteArray &out, const QVariant &v)
{
    // COPY's text format writes NULL as \N. That is why a backslash in text is doubled below: a
    // literal "\N" string then arrives as two characters, not as a null.
    if (v.isNull()) {
        out += "\\N";
        return;
    }
    switch (v.metaType().id()) {
    // Numbers skip escaping. Doubles get the shortest digits that read back to the same value (0.1
    // stays 0.1); every integer type is written in plain decimal.
    case QMetaType::Double: out += QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest); return;
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong: out += QByteArray::number(v.toLongLong()); return;
    default: break;
    }
    // Everything else is sent as UTF-8 text. Tab and newline are escaped because they separate
    // columns and rows. The byte-wise loop works for multibyte characters because no UTF-8
    // continuation byte equals any of these ASCII bytes.
    for (const char c : v.toString().toUtf8()) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

// The sequences of the host (all in DALVO_VEN) and the SQLite stand-in's counters that stand for them.
const QStringList sequences{QStringLiteral("SQ_HISTORICO_PRECIFICACAO"), QStringLiteral("SQ_HIST_PRECIFICACAO_PROD"),
                            QStringLiteral("SQ_AJUSTE_PRECO"), QStringLiteral("SQ_AJUSTE_PRECO_ITEM"),
                            QStringLiteral("SQ_ITEM_PRECO")};

// The SQLite-only objects of the schema files: the counter table of the sequences and the clock view.
bool sqliteOnly(const QString &statement)
{
    // Skips any leading "--" comment lines before matching the keyword, so a statement that the
    // script splitter left with its comment header is still recognised.
    static const QRegularExpression re(QStringLiteral("^\\s*(?:--[^\\n]*\\n\\s*)*(CREATE\\s+TABLE\\s+SEQUENCIAS|INSERT\\s+INTO\\s+SEQUENCIAS|CREATE\\s+VIEW\\s+DUAL)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(statement).hasMatch();
}

bool isIndex(const QString &statement)
{
    // Like sqliteOnly, this tolerates leading "--" comment lines and matches case-insensitively.
    static const QRegularExpression re(QStringLiteral("^\\s*(?:--[^\\n]*\\n\\s*)*CREATE\\s+INDEX\\b"), QRegularExpression::CaseInsensitiveOption);
    return re.match(statement).hasMatch();
}

// Rewrites host types by text: VARCHAR2( becomes varchar(, NUMBER becomes numeric while keeping
// any (p,s) after it, and DATE becomes timestamp(0). DATE must have whitespace before it and
// whitespace, a comma or a newline after it, so a name such as DATA_DATE is left alone; the
// captured delimiters are put back.
QString serverTypes(QString statement)
{
    static const QRegularExpression varchar(QStringLiteral("\\bVARCHAR2\\("));
    static const QRegularExpression number(QStringLiteral("\\bNUMBER\\b"));
    static const QRegularExpression date(QStringLiteral("(\\s)DATE(\\s|,|\\n)"));
    statement.replace(varchar, QStringLiteral("varchar("));
    statement.replace(number, QStringLiteral("numeric"));
    statement.replace(date, QStringLiteral("\\1timestamp(0)\\2"));
    return statement;
}

// A date-time with a fraction of a second is kept to the second, as the host's DATE keeps it.
QVariant toTheSecond(const QVariant &v)
{
    // Only strings are touched. A text of 20 to 26 characters with T at index 10 and a dot at
    // index 19 (ISO date-time with a fraction) loses its T and fraction: a text ending in
    // ":15.250" becomes "… :15" with a space in place of the T. Other values pass unchanged.
    if (v.metaType().id() != QMetaType::QString) return v;
    const QString text = v.toString();
    if (text.size() > 19 && text.size() <= 26 && text[10] == u'T' && text[19] == u'.') return QString(text.left(10) + u' ' + text.mid(11, 8));
    return v;
}

// Every row `next` gives into `target` ("SCHEMA.TABLE (columns)") with one COPY, in pieces of a few megabytes.
void copyRows(const CopyApi &api, void *conn, const QString &target, const std::function<bool(QVariantList &)> &next)
{
    // Builds the exception from libpq's latest error on the connection, read at the moment of each
    // throw.
    auto failure = [&] { return DatabaseError(QString::fromUtf8(api.errorMessage(conn)).trimmed()); };
    void *started = api.exec(conn, QStringLiteral("COPY %1 FROM STDIN").arg(target).toUtf8().constData());
    const int status = started ? api.resultStatus(started) : -1;
    if (started) api.clear(started);
    // COPY must be accepted before any data is sent. A null result, or any status other than
    // copy-in (for example a bad column list), ends here after the result is freed.
    if (status != CopyApi::copyIn) throw failure();
    QByteArray buffer;
    // Rows gather in a 4 MiB buffer and are sent once it passes 4 MiB minus 4 KiB (4190208 bytes).
    // Each putCopyData call therefore carries many rows, and the reserved capacity is seldom
    // exceeded.
    buffer.reserve(4 << 20);
    bool sent = true;
    QVariantList row;
    // A failed send stops pulling rows; otherwise the loop ends when next returns false.
    while (sent && next(row)) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c) buffer += '\t';
            appendCopyValue(buffer, toTheSecond(row[c]));
        }
        buffer += '\n';
        if (buffer.size() > (4 << 20) - 4096) {
            sent = api.putCopyData(conn, buffer.constData(), int(buffer.size())) == 1;
            buffer.clear();
        }
    }
    // Flushes the last partial buffer, unless an earlier send already failed.
    if (sent && !buffer.isEmpty()) sent = api.putCopyData(conn, buffer.constData(), int(buffer.size())) == 1;
    // Passing an error text makes the server abort the COPY instead of keeping the rows sent so
    // far. A failure to end the COPY throws at once.
    if (api.putCopyEnd(conn, sent ? nullptr : "cópia interrompida") != 1) throw failure();
    QString error;
    // Every pending result is drained so the connection can run its next command. Only the first
    // non-OK status supplies the message, while all results are still freed.
    while (void *result = api.getResult(conn)) {
        if (api.resultStatus(result) != CopyApi::commandOk && error.isEmpty()) error = QString::fromUtf8(api.errorMessage(conn)).trimmed();
        api.clear(result);
    }
    if (!error.isEmpty()) throw DatabaseError(error);
}

} // namespace

// For each schema it emits CREATE SCHEMA, sets search_path to that schema, then adds each script
// statement except the SQLite-only ones. Throws DatabaseError when a schema's DDL resource is
// missing.
QStringList schemaStatements()
{
    initServerSchemaResources();
    QStringList out;
    for (const QString &schema : DbConnection::standInSchemas()) {
        QFile ddl(QStringLiteral(":/standin/schema/%1.sql").arg(schema));
        if (!ddl.open(QIODevice::ReadOnly)) throw DatabaseError(QStringLiteral("DDL do esquema %1 não encontrada.").arg(schema));
        out << QStringLiteral("CREATE SCHEMA %1").arg(schema);
        // Names without a schema are made in (and views read from) the schema being created.
        out << QStringLiteral("SET search_path TO %1").arg(schema);
        // For example, "CREATE INDEX I ON T (A)" in schema DALVO_VEN becomes "… ON DALVO_VEN.T
        // (A)". Index statements do not go through serverTypes.
        static const QRegularExpression indexTable(QStringLiteral("\\bON\\s+(\\w+)\\s*\\("));
        for (const QString &statement : splitSqlScript(QString::fromUtf8(ddl.readAll()))) {
            if (sqliteOnly(statement)) continue;
            // Indexes name their table with its schema: they may be made later, after the data.
            out << (isIndex(statement) ? QString(statement).replace(indexTable, QStringLiteral("ON %1.\\1 (").arg(schema))
                                       : serverTypes(statement));
        }
    }
    // Resets the path so the view and sequences below, and later work on the session, do not
    // resolve unqualified names into the last schema.
    out << QStringLiteral("SET search_path TO DEFAULT");
    // SYSDATE is the server's clock at the statement, moved by the configured offset, as the session's local
    // time; HOJE is its day.
    out << QStringLiteral(
        "CREATE VIEW DALVO.DUAL AS\n"
        "SELECT CAST('X' AS varchar(1)) AS DUMMY,\n"
        "       CAST(CAST(statement_timestamp() AS timestamp) + r.DESLOCAMENTO_SEGUNDOS * interval '1 second' AS timestamp(0)) AS SYSDATE,\n"
        "       CAST(CAST(statement_timestamp() AS timestamp) + r.DESLOCAMENTO_SEGUNDOS * interval '1 second' AS date) AS HOJE\n"
        "  FROM DALVO.RELOGIO_SERVIDOR r");
    // The sequences start at the server default; copyFrom then moves each one to its SQLite
    // counter.
    for (const QString &s : sequences) out << QStringLiteral("CREATE SEQUENCE DALVO_VEN.%1").arg(s);
    return out;
}

// The names are lower case because the server folds the unquoted names given to CREATE SCHEMA. A
// single schema present is enough to count, so a half-made set is also refused.
bool exists(DbConnection &connection)
{
    QSqlDatabase db = connection.database();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname IN ('dalvo', 'dalvo_ven', 'dalvo_mat', 'dalvo_pcp')")) || !q.next())
        throw DatabaseError(message(q.lastError()));
    return q.value(0).toInt() > 0;
}

// All statements run in one transaction, so a failure rolls back every schema already made, since
// the server's DDL is transactional. With withIndexes false the index statements are left for
// createIndexes.
void create(DbConnection &connection, bool withIndexes)
{
    if (exists(connection))
        throw DatabaseError(QStringLiteral("O banco do servidor já contém os esquemas do banco substituto."));
    QSqlDatabase db = connection.database();
    if (!db.transaction()) throw DatabaseError(message(db.lastError()));
    try {
        for (const QString &statement : schemaStatements())
            if (withIndexes || !isIndex(statement)) run(db, statement);
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit()) throw DatabaseError(message(db.lastError()));
}

void copyFrom(const QString &directory, DbConnection &connection)
{
    // A UUID connection name cannot clash with any other open connection.
    DbConnection source(QStringLiteral("standin-copy-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    source.setServerName(StandInDatabase::serverName(directory));
    source.setUserName(QStringLiteral("GERADOR"));
    source.open();
    QSqlDatabase from = source.database();
    QSqlDatabase to = connection.database();
    // COPY support is checked before the transaction starts, so a missing libpq throws with
    // nothing begun.
    const CopyApi copy = copyApi(to);
    if (!to.transaction()) throw DatabaseError(message(to.lastError()));
    try {
        for (const QString &schema : DbConnection::standInSchemas()) {
            QStringList tables;
            {
                QSqlQuery list(from);
                // Lists each attached schema's tables and skips SQLite's internal ones. SEQUENCIAS
                // is skipped below because its values go to the sequences instead.
                if (!list.exec(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name").arg(schema)))
                    throw DatabaseError(message(list.lastError()));
                while (list.next()) tables << list.value(0).toString();
            }
            for (const QString &table : std::as_const(tables)) {
                if (table.compare(QLatin1String("SEQUENCIAS"), Qt::CaseInsensitive) == 0) continue;
                QSqlQuery rows(from);
                // Forward-only, so the driver need not keep rows it has already passed.
                rows.setForwardOnly(true);
                if (!rows.exec(QStringLiteral("SELECT * FROM %1.%2").arg(schema, table))) throw DatabaseError(message(rows.lastError()));
                const QSqlRecord rec = rows.record();
                QStringList columns;
                // The COPY names the columns taken from the SQLite result, so the server matches
                // them by name rather than by position.
                for (int c = 0; c < rec.count(); ++c) columns << rec.fieldName(c);
                // The rows the schema itself puts in (the server clock's) are the stand-in's too.
                run(to, QStringLiteral("DELETE FROM %1.%2").arg(schema, table));
                const QString head = QStringLiteral("INSERT INTO %1.%2 (%3) VALUES ").arg(schema, table, columns.join(QStringLiteral(", ")));
                const QString row = u'(' + QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + u')';
                copyRows(copy, libpqConnection(to), QStringLiteral("%1.%2 (%3)").arg(schema, table, columns.join(QStringLiteral(", "))),
                         [&](QVariantList &row) {
                             if (!rows.next()) return false;
                             // Every row has the same column count as the SQLite result.
                             row.resize(columns.size());
                             for (int c = 0; c < columns.size(); ++c) row[c] = rows.value(c);
                             return true;
                         });
            }
        }
        QSqlQuery counters(from);
        // Only counters named in the sequences list are applied. A counter at 41 sets the next
        // value drawn to 42.
        if (!counters.exec(QStringLiteral("SELECT NOME_SEQUENCIA, ULTIMO_VALOR FROM DALVO_VEN.SEQUENCIAS")))
            throw DatabaseError(message(counters.lastError()));
        while (counters.next()) {
            const QString name = counters.value(0).toString();
            if (!sequences.contains(name)) continue;
            const qint64 last = counters.value(1).toLongLong();
            // setval(…, n, false): the next value drawn is n (a sequence cannot stand at 0).
            run(to, SqlDialect::withValues(*to.driver(), QStringLiteral("SELECT setval(CAST(? AS regclass), ?, false)"),
                                           QVariantList{QVariant(QStringLiteral("dalvo_ven.") + name.toLower()), QVariant(last + 1)}));
        }
    } catch (...) {
        to.rollback();
        throw;
    }
    if (!to.commit()) throw DatabaseError(message(to.lastError()));
}

// An empty list still opens and ends one COPY. Nothing is committed here.
void copyIn(QSqlDatabase &db, const QString &target, const QList<QVariantList> &rows)
{
    const CopyApi copy = copyApi(db);
    qsizetype i = 0;
    copyRows(copy, libpqConnection(db), target, [&](QVariantList &row) {
        if (i >= rows.size()) return false;
        row = rows[i++];
        return true;
    });
}

// Reruns schemaStatements and keeps only the index statements. They name their schema, so no
// search_path is needed. ANALYZE then gathers planner statistics over the loaded tables, and its
// result is ignored.
void createIndexes(DbConnection &connection)
{
    QSqlDatabase db = connection.database();
    for (const QString &statement : schemaStatements())
        if (isIndex(statement)) run(db, statement);
    QSqlQuery analyze(db);
    analyze.exec(QStringLiteral("ANALYZE"));
}

void createDatabaseIfMissing(const QString &serverName, const QString &user, const QString &password)
{
    const ServerName::Address address = ServerName(serverName).address();
    // Same server and credentials, but the path is replaced with the maintenance database
    // "postgres".
    QUrl maintenance(serverName);
    maintenance.setPath(QStringLiteral("/postgres"));
    DbConnection admin(QStringLiteral("standin-admin-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    admin.setServerName(maintenance.toString());
    admin.setUserName(user);
    admin.setPassword(password);
    admin.open();
    QSqlDatabase db = admin.database();
    QSqlQuery q(db);
    if (!q.exec(SqlDialect::withValues(*db.driver(), QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = ?"), QVariantList{address.database}))
        || !q.next())
        throw DatabaseError(message(q.lastError()));
    // Returns when the target name already exists; creation happens only when pg_database has no
    // match.
    if (q.value(0).toInt() > 0) return;
    // Releases the SELECT's result before q is reused.
    q.finish();
    const QString name = db.driver()->escapeIdentifier(address.database, QSqlDriver::TableName);
    // No transaction is open here, which CREATE DATABASE requires. The name is quoted by the
    // driver's identifier escaping.
    if (!q.exec(QStringLiteral("CREATE DATABASE %1").arg(name))) throw DatabaseError(message(q.lastError()));
}

} // namespace ServerStandIn
