// The module on the server stand-in (PostgreSQL over TCP), 20,000 products: "Aplicar Preços" and its undo
// (time and round trips) against the floor, the same rows written with COPY and set-based statements in one
// transaction; and the worksheet's load by the command-line tool against the worksheet statement alone in psql.
// Usage: bench_server postgresql://HOST:PORT [--user USER]   (the user may create databases; the 20,000-product
//        database "precificacao_bench_20000" is generated there when absent; each run works on a copy of it)

#include "DbConnection.h"
#include "DemoDataGenerator.h"
#include "FormulaWorkbook.h"
#include "HistoryUndo.h"
#include "PriceApplication.h"
#include "PricingReport.h"
#include "ServerStandIn.h"
#include "SqlDialect.h"
#include "SqlStatement.h"

#include "BenchUtil.h"
#include "UnitTimes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

namespace {

// Both are set once in main. The server address has its trailing slashes removed. The user comes
// from PRECIFICACAO_PG_ADMIN or from --user.
QString server, user;
const QString baseName = QStringLiteral("precificacao_bench_20000");

// A UnitTimes report that prints errors. main assigns a fresh one before the undo, so its counts
// start over.
struct Quiet : UnitTimes
{
    Quiet() { printErrors = true; }
};

// Opens a Qt PostgreSQL connection to the given database on the server. A registered connection of
// the same name is reused and closed first, so the new host, port and database take effect.
// Numeric values come back as double, server messages below error level are suppressed, and a
// failed open ends the program.
QSqlDatabase plain(const QString &name, const QString &database)
{
    const ServerName::Address a = ServerName(server + u'/' + database).address();
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false) : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    if (db.isOpen()) db.close();
    db.setHostName(a.host);
    db.setPort(a.port);
    db.setDatabaseName(database);
    db.setUserName(user);
    db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    db.setConnectOptions(QStringLiteral("options='-c client_min_messages=error'"));
    if (!db.open()) qFatal("%s", qPrintable(db.lastError().text()));
    return db;
}

// Executes one statement and ends the program if it fails, reporting no more than the first 200
// characters of the SQL.
void run(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) qFatal("%s: %s", qPrintable(sql.left(200)), qPrintable(q.lastError().text()));
}

// Replaces the named database with a fresh copy of the base. Any previous copy is dropped even
// with sessions open, then recreated with the base as template, so every run starts from the same
// rows.
void copyOfBase(const QString &name)
{
    QSqlDatabase admin = plain(QStringLiteral("admin"), QStringLiteral("postgres"));
    run(admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    run(admin, QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, baseName));
    // The copy's pages are written out before the timing starts, not during it.
    run(admin, QStringLiteral("CHECKPOINT"));
}

void ensureBase()
{
    ServerStandIn::createDatabaseIfMissing(server + u'/' + baseName, user, {});
    DbConnection c(QStringLiteral("base"));
    c.setServerName(server + u'/' + baseName);
    c.setUserName(user);
    c.open();
    if (ServerStandIn::exists(c)) return;
    std::printf("generating %s (20,000 products)…\n", qPrintable(baseName));
    QTemporaryDir work;
    DemoDataGenerator::generate(work.filePath(QStringLiteral("banco")), {20000, 20261215});
    ServerStandIn::create(c, false);
    ServerStandIn::copyFrom(work.filePath(QStringLiteral("banco")), c);
    ServerStandIn::createIndexes(c);
}

// ---- the floor ------------------------------------------------------------------------------------------

struct Table
{
    // One table's content: its qualified name, its key column, its column names in result order,
    // and every row keyed by its key value. A repeated key keeps the last row read.
    QString name, key;
    QStringList columns;
    std::map<qint64, QVariantList> rows;
};
// The five tables compared before and after apply and undo, each paired with the column whose
// value identifies a row.
const std::vector<std::pair<QString, QString>> written{
    {QStringLiteral("DALVO_VEN.ITEM_PRECO"), QStringLiteral("SEQUENCIAL_ITEM_PRECO")},
    {QStringLiteral("DALVO_VEN.HIST_PRECIFICACAO_PROD"), QStringLiteral("HIST_PRECIFICACAO_PROD")},
    {QStringLiteral("DALVO_VEN.HISTORICO_PRECIFICACAO"), QStringLiteral("ID_HISTORICO_PRECIFICACAO")},
    {QStringLiteral("DALVO_VEN.AJUSTE_PRECO"), QStringLiteral("ID_AJUSTE_PRECO")},
    {QStringLiteral("DALVO_VEN.AJUSTE_PRECO_ITEM"), QStringLiteral("ID_AJUSTE_PRECO_ITEM")}};

std::vector<Table> snapshot(const QString &database)
{
    QSqlDatabase db = plain(QStringLiteral("snapshot"), database);
    std::vector<Table> out;
    for (const auto &[name, key] : written) {
        Table t{name, key, {}, {}};
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT * FROM %1").arg(name))) qFatal("%s", qPrintable(q.lastError().text()));
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i) t.columns << rec.fieldName(i);
        // PostgreSQL reports unquoted column names in lower case, so the key is looked up in lower
        // case.
        const int k = int(t.columns.indexOf(key.toLower()));
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < rec.count(); ++i) row << q.value(i);
            t.rows[q.value(k).toLongLong()] = row;
        }
        out.push_back(std::move(t));
    }
    db.close();
    return out;
}

// Writes, in one transaction, what turns `before` into `after`: new rows by COPY into their table, changed rows
// by COPY into a temporary table and one UPDATE, removed keys by COPY and one DELETE. Returns the seconds from BEGIN to COMMIT.
double floor(const QString &database, const std::vector<Table> &before, const std::vector<Table> &after)
{
    QSqlDatabase db = plain(QStringLiteral("floor"), database);
    QElapsedTimer t;
    t.start();
    run(db, QStringLiteral("BEGIN"));
    // before and after both come from snapshot over the same list, so index i names the same table
    // in both.
    for (size_t i = 0; i < after.size(); ++i) {
        const Table &a = after[i], &b = before[i];
        QList<QVariantList> added, changed, removed;
        // Rows present only in after are added, and rows with the same key but any differing value
        // are changed. Keys present only in before are removed, sent as the key number alone.
        for (const auto &[k, row] : a.rows) {
            const auto old = b.rows.find(k);
            if (old == b.rows.end()) added << row;
            else if (old->second != row) changed << row;
        }
        for (const auto &[k, row] : b.rows)
            if (!a.rows.count(k)) removed << QVariantList{double(k)};
        if (!added.isEmpty()) ServerStandIn::copyIn(db, a.name, added);
        // The temporary table names carry the table index, so tables created for different tables
        // in this transaction do not clash. ON COMMIT DROP removes them at COMMIT.
        const QString tmp = QStringLiteral("piso_%1").arg(i), gone = QStringLiteral("fora_%1").arg(i), key = a.key;
        if (!changed.isEmpty()) {
            run(db, QStringLiteral("CREATE TEMP TABLE %1 (LIKE %2) ON COMMIT DROP").arg(tmp, a.name));
            ServerStandIn::copyIn(db, tmp, changed);
            // ANALYZE collects planner statistics on the freshly filled temporary table before it
            // is joined.
            run(db, QStringLiteral("ANALYZE %1").arg(tmp));
            QStringList sets;
            // Every column, the key included, is set from the temporary row with the same key.
            for (const QString &c : a.columns) sets << QStringLiteral("%1 = n.%1").arg(c);
            run(db, QStringLiteral("UPDATE %1 SET %2 FROM %3 n WHERE %1.%4 = n.%4").arg(a.name, sets.join(QStringLiteral(", ")), tmp, key));
        }
        if (!removed.isEmpty()) {
            run(db, QStringLiteral("CREATE TEMP TABLE %1 (CHAVE numeric) ON COMMIT DROP").arg(gone));
            ServerStandIn::copyIn(db, gone, removed);
            run(db, QStringLiteral("ANALYZE %1").arg(gone));
            run(db, QStringLiteral("DELETE FROM %1 USING %2 g WHERE %1.%3 = g.CHAVE").arg(a.name, gone, key));
        }
    }
    run(db, QStringLiteral("COMMIT"));
    const double seconds = t.nsecsElapsed() / 1e9;
    db.close();
    return seconds;
}

// ---- the module -----------------------------------------------------------------------------------------

QList<PriceToApply> worksheetRows(DbConnection &c)
{
    // Loads the worksheet rows with the same five parameters that bench_data uses and turns each
    // row into a price to apply.
    SqlStatement st = SqlStatement::fromCatalogue(c, QStringLiteral("worksheet"));
    st.setParams({{"CODIGO_EMPRESA", 1.0}, {"CODIGO_ALMOXARIFADO", 1.0}, {"BASE", 1}, {"MESES", 3.0}, {"SEQUENCIAL_TABELA_PRECO", 1.0}});
    st.open();
    QList<PriceToApply> rows;
    while (st.next()) {
        const double calculado = st.value(QStringLiteral("CALCULADO")).toDouble();
        // The price to apply is the calculated value, or the reference value when the calculated
        // one is not positive, times 1.05 plus 0.01. For example, calculado 10 gives 10.51, and
        // calculado 0 with reference 20 gives 21.01.
        const double ajustado = (calculado > 0 ? calculado : st.value(QStringLiteral("VALOR_REFERENCIA")).toDouble()) * 1.05 + 0.01;
        rows.append({st.value(QStringLiteral("SEQUENCIAL_ITEM_PRECO")).toDouble(), ajustado, st.value(QStringLiteral("PRECO_ANTERIOR")),
                     st.value(QStringLiteral("BASE_CALCULO")), st.value(QStringLiteral("MARGEM")), calculado});
    }
    return rows;
}

// Times a whole child process from start to exit and discards its standard output. A run longer
// than 600,000 ms (ten minutes) or a nonzero exit code ends the program with the child's error
// output.
double timed(const QString &program, const QStringList &arguments, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, arguments);
    if (!p.waitForFinished(600000) || p.exitCode() != 0) qFatal("%s: %s", qPrintable(program), p.readAllStandardError().constData());
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    server = args.value(1);
    user = qEnvironmentVariable("PRECIFICACAO_PG_ADMIN");
    // u > 0 excludes both not found (-1) and the program name at index 0. The value after --user
    // overrides the environment variable.
    if (const qsizetype u = args.indexOf(QStringLiteral("--user")); u > 0) user = args.value(u + 1);
    if (ServerName(server).kind() != ServerName::Kind::Server) {
        std::fprintf(stderr, "usage: bench_server postgresql://HOST:PORT [--user USER]\n");
        return 2;
    }
    while (server.endsWith(u'/')) server.chop(1);
    ensureBase();
    const QString runDb = QStringLiteral("precificacao_bench_run"), floorDb = QStringLiteral("precificacao_bench_floor");
    // The base is snapshotted once, before any run. Every run starts from a copy of the base, so
    // this snapshot is the before state of each floor apply.
    const std::vector<Table> pristine = snapshot(baseName);

    std::vector<double> applyS, undoS, floorApplyS, floorUndoS;
    DbConnection::RoundTrips applyTrips, undoTrips;
    qsizetype applied = 0;
    // BENCH_RUNS sets the number of runs, 3 by default.
    const int runs = qEnvironmentVariableIsSet("BENCH_RUNS") ? qEnvironmentVariableIntValue("BENCH_RUNS") : 3;
    for (int r = 0; r < runs; ++r) {
        // Each run works on a fresh copy, so every apply sees the base's rows.
        copyOfBase(runDb);
        std::vector<Table> afterApply, afterUndo;
        {
            DbConnection c(QStringLiteral("modulo"));
            c.setServerName(server + u'/' + runDb);
            c.setUserName(user);
            c.open();
            const QList<PriceToApply> rows = worksheetRows(c);
            applied = rows.size();
            FormulaWorkbook wb;
            Quiet report;
            PriceApplication a(c, wb, &report);
            a.sequencialTabelaPreco = 1;
            a.vEmpresaAlmoxarifado = 1;
            a.tipoBase = QStringLiteral("Última Entrada");
            QElapsedTimer t;
            // Round trips are counted as the difference between the connection's counters after
            // and before the call, which excludes earlier traffic such as loading the worksheet.
            DbConnection::RoundTrips before = c.roundTrips();
            t.start();
            const double historico = a.run(rows).historico;
            applyS.push_back(t.nsecsElapsed() / 1e9);
            applyTrips = c.roundTrips() - before;
            if (report.errors) std::printf("apply reported %d error(s)\n", report.errors);
            // With BENCH_APPLY_ONCE set, the program prints the first apply's time and breakdown
            // and exits here. Undo, the floor and the load comparison are skipped.
            if (qEnvironmentVariableIsSet("BENCH_APPLY_ONCE")) {
                report.finish();
                std::printf("apply once: %.2f s (%s)\n", applyS.back(), qPrintable(report.breakdown()));
                return 0;
            }
            report.finish();
            if (r == 0) std::printf("apply by unit: %s\n", qPrintable(report.breakdown()));
            // A fresh report resets the counts, so the undo breakdown holds only undo's units.
            report = Quiet();
            afterApply = snapshot(runDb);
            HistoryUndo u(c, wb, &report);
            u.vEmpresaAlmoxarifado = 1;
            before = c.roundTrips();
            t.restart();
            // Undo works on the history entry that this run's apply returned.
            u.undo(historico, 1, nullptr);
            undoS.push_back(t.nsecsElapsed() / 1e9);
            undoTrips = c.roundTrips() - before;
            report.finish();
            if (r == 0) std::printf("undo by unit: %s\n", qPrintable(report.breakdown()));
            afterUndo = snapshot(runDb);
        }
        // The floor replays on its own fresh copy. It first applies the changes from the pristine
        // base to the state after apply, then from that state to the state after undo. The floor
        // database holds the after-apply state once the first replay commits.
        copyOfBase(floorDb);
        floorApplyS.push_back(floor(floorDb, pristine, afterApply));
        floorUndoS.push_back(floor(floorDb, afterApply, afterUndo));
    }
    // Only the durations are medians; the round trips printed are those of the last run.
    const double apply = median(applyS), undo = median(undoS), floorApply = median(floorApplyS), floorUndo = median(floorUndoS);
    std::printf("server: %s (TCP), %lld rows applied, %d runs\n", qPrintable(server), qlonglong(applied), runs);
    std::printf("apply:  median %.2f s (target <= 3 s); floor %.2f s (COPY + set-based, one transaction); ratio %.2f\n", apply, floorApply,
                apply / floorApply);
    std::printf("undo:   median %.2f s (target <= 2 s); floor %.2f s; ratio %.2f\n", undo, floorUndo, undo / floorUndo);
    std::printf("round trips: apply %lld (%lld executions, %lld fetches), undo %lld (%lld executions, %lld fetches) (target <= 500)\n",
                applyTrips.total(), applyTrips.executions, applyTrips.fetches, undoTrips.total(), undoTrips.executions, undoTrips.fetches);

    // The worksheet of table 100 by the command-line tool (a whole process: connect, load, write the CSV) and the
    // worksheet statement alone in psql with the same session settings, read to its last row.
    QTemporaryDir work;
    QFile text(QStringLiteral(SQL_DIR "/postgres/worksheet.sql"));
    if (!text.open(QIODevice::ReadOnly)) qFatal("worksheet.sql");
    QString sql = QString::fromUtf8(text.readAll());
    // Each :name in the file is replaced by its literal number, because psql runs the file as
    // plain text without binding parameters.
    for (const auto &[name, value] : {std::pair{"codigo_empresa", "1"}, std::pair{"codigo_almoxarifado", "1"}, std::pair{"base", "1"},
                                      std::pair{"meses", "3"}, std::pair{"sequencial_tabela_preco", "1"}})
        sql.replace(u':' + QString::fromLatin1(name), QString::fromLatin1(value));
    const QString sqlFile = work.filePath(QStringLiteral("worksheet.sql"));
    QFile out(sqlFile);
    if (!out.open(QIODevice::WriteOnly)) qFatal("worksheet.sql");
    out.write(sql.toUtf8());
    out.close();
    const ServerName::Address a = ServerName(server + u'/' + baseName).address();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the psql process gets this environment, which turns JIT off for its sessions. The
    // command-line tool runs with the system environment.
    env.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-c jit=off"));
    std::vector<double> cliS, psqlS;
    // Each of five rounds times the tool writing table 100's worksheet to a CSV, and then psql
    // running the substituted statement file against the base.
    for (int r = 0; r < 5; ++r) {
        cliS.push_back(timed(QStringLiteral(CLI_PATH), {QStringLiteral("planilha"), QStringLiteral("--server"), server + u'/' + baseName,
                                                        QStringLiteral("--user"), user, QStringLiteral("--company"), QStringLiteral("1"),
                                                        QStringLiteral("--almoxarifado"), QStringLiteral("1"), QStringLiteral("--tabela"),
                                                        QStringLiteral("100"), QStringLiteral("--saida"), work.filePath(QStringLiteral("p.csv"))}));
        psqlS.push_back(timed(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), a.host, QStringLiteral("-p"),
                                                       QString::number(a.port), QStringLiteral("-U"), user, QStringLiteral("-d"), baseName,
                                                       QStringLiteral("-f"), sqlFile},
                              env));
    }
    std::printf("load (planilha, 20,000 products): median %.2f s; the worksheet statement alone in psql %.2f s; ratio %.2f (target <= 1.3)\n",
                median(cliS), median(psqlS), median(cliS) / median(psqlS));
    // The run and floor copies are dropped at the end; the base stays for later runs.
    QSqlDatabase admin = plain(QStringLiteral("admin"), QStringLiteral("postgres"));
    run(admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(runDb));
    run(admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(floorDb));
    return 0;
}
