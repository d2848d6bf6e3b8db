// "Aplicar Preços" and the undo of its history entry on the 20,000-product demo database, against the floor:
// the same database changes written directly with the SQLite C API, one transaction per unit (the reference
// table, then each child table), prepared statements, nothing read or computed. Also the application of two
// products on the 300-product demo database, and the process memory during the application.
// Usage: bench_apply [DIRECTORY]   (creates a 20,000-product database there when absent)
// BENCH_RUNS=n: n runs (3); BENCH_APPLY_ONCE / BENCH_UNDO_ONCE: stop after the first application / its undo
// (for a profile of the module alone).

#include "DbConnection.h"
#include "DemoDataGenerator.h"
#include "FormulaWorkbook.h"
#include "HistoryUndo.h"
#include "PriceApplication.h"
#include "PricePreview.h"
#include "PricingReport.h"
#include "SqlStatement.h"
#include "StandInDatabase.h"

#include "BenchUtil.h"
#include "UnitTimes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using Quiet = UnitTimes;

// Removes each .db file in the target before copying, because QFile::copy does not overwrite an
// existing file; files in `from` that are not .db are left out.
void copyDatabase(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QString &f : QDir(from).entryList({QStringLiteral("*.db")}, QDir::Files)) {
        QFile::remove(to + u'/' + f);
        QFile::copy(from + u'/' + f, to + u'/' + f);
    }
}

// ---- the floor: raw SQLite ------------------------------------------------------------------------------

struct Cell
{
    // SQLite's storage class of the value; only the member matching it is filled, and the others
    // keep their defaults so that operator== can compare all four.
    int type = SQLITE_NULL;
    sqlite3_int64 i = 0;
    double d = 0;
    std::string t;
    bool operator==(const Cell &o) const { return type == o.type && i == o.i && d == o.d && t == o.t; }
};
using Row = std::vector<Cell>;
// A whole table read into memory: its column names in SELECT * order, and each row filed under the
// text of its key column.
struct Table
{
    std::string name; // schema-qualified
    std::vector<std::string> columns;
    // A std::map orders keys as text, so "10" comes before "9"; the diff's changes follow this
    // order.
    std::map<std::string, Row> rows; // by key text
};

sqlite3 *openRaw(const QString &dir)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QDir(dir).filePath(QStringLiteral("HOST.db")).toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    for (const QString &s : DbConnection::standInSchemas()) {
        const QByteArray sql = QStringLiteral("ATTACH DATABASE '%1' AS %2").arg(QDir(dir).filePath(s + QStringLiteral(".db")), s).toUtf8();
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    }
    return db;
}

// Reads every row of `name`, keeping each value with its own storage class so that a later replay
// binds it back unchanged.
Table readTable(sqlite3 *db, const std::string &name, const std::string &key)
{
    Table t;
    t.name = name;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, ("SELECT * FROM " + name).c_str(), -1, &st, nullptr);
    const int n = sqlite3_column_count(st);
    // Stays 0 when no column is named `key`, so the first column then keys the rows.
    int keyColumn = 0;
    for (int c = 0; c < n; ++c) {
        t.columns.push_back(sqlite3_column_name(st, c));
        if (t.columns.back() == key) keyColumn = c;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        Row r(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c) {
            Cell &cell = r[size_t(c)];
            cell.type = sqlite3_column_type(st, c);
            if (cell.type == SQLITE_INTEGER) cell.i = sqlite3_column_int64(st, c);
            else if (cell.type == SQLITE_FLOAT) cell.d = sqlite3_column_double(st, c);
            else if (cell.type != SQLITE_NULL) cell.t = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
        }
        // An integer key becomes its decimal text (42 gives "42"); any other key uses the text
        // member, which is empty for NULL and float keys. With emplace, a later row with the same
        // key text does not replace the first.
        std::string k = r[size_t(keyColumn)].type == SQLITE_INTEGER ? std::to_string(r[size_t(keyColumn)].i) : r[size_t(keyColumn)].t;
        t.rows.emplace(std::move(k), std::move(r));
    }
    sqlite3_finalize(st);
    return t;
}

// Binds a cell with its original storage class; SQLITE_STATIC means the text is not copied, so the
// Cell must outlive the statement's step, which holds because the snapshots outlive replay.
void bind(sqlite3_stmt *st, int i, const Cell &c)
{
    switch (c.type) {
    case SQLITE_INTEGER: sqlite3_bind_int64(st, i, c.i); break;
    case SQLITE_FLOAT: sqlite3_bind_double(st, i, c.d); break;
    case SQLITE_NULL: sqlite3_bind_null(st, i); break;
    default: sqlite3_bind_text(st, i, c.t.c_str(), int(c.t.size()), SQLITE_STATIC);
    }
}

// The changes of one table between two states, each change tagged with the unit it belongs to.
struct Change { int unit; enum { Insert, Update, Delete } kind; const Row *row; std::string key; };

// The changes of one table. `after` supplies the column list and name for the prepared statements,
// and `key` is the column the UPDATE and DELETE statements match on.
struct TableDiff
{
    const Table *after;
    std::string key;
    std::vector<Change> changes;
};

// The six tables that an application or its undo writes, read together at one moment so that two
// snapshots can be diffed.
struct Snapshot
{
    Table item, header, lines, adjustments, adjustmentLines, sequences;
};

// Uses its own raw connection, closed before returning, so nothing of it stays open during the
// timed work.
Snapshot snapshot(const QString &dir)
{
    sqlite3 *db = openRaw(dir);
    Snapshot s{readTable(db, "DALVO_VEN.ITEM_PRECO", "SEQUENCIAL_ITEM_PRECO"),
               readTable(db, "DALVO_VEN.HISTORICO_PRECIFICACAO", "ID_HISTORICO_PRECIFICACAO"),
               readTable(db, "DALVO_VEN.HIST_PRECIFICACAO_PROD", "HIST_PRECIFICACAO_PROD"),
               readTable(db, "DALVO_VEN.AJUSTE_PRECO", "ID_AJUSTE_PRECO"),
               readTable(db, "DALVO_VEN.AJUSTE_PRECO_ITEM", "ID_AJUSTE_PRECO_ITEM"),
               readTable(db, "DALVO_VEN.SEQUENCIAS", "NOME_SEQUENCIA")};
    sqlite3_close(db);
    return s;
}

// Writes the changes from `before` to `after` into the database of `dir`: one transaction per unit (the
// price table the change belongs to; unit 0 = the reference table). Returns the seconds taken; `byUnit`
// receives each unit's, the reference table first.
double replay(const QString &dir, const Snapshot &before, const Snapshot &after, double referenceTable,
              std::vector<std::pair<int, double>> *byUnit = nullptr)
{
    // Index of a named column, or 0 when the name is absent.
    auto column = [](const Table &t, const char *name) {
        for (size_t i = 0; i < t.columns.size(); ++i)
            if (t.columns[i] == name) return i;
        return size_t(0);
    };
    // Built from both states so that adjustment lines whose adjustment is deleted, as in an undo,
    // still find their price table.
    std::map<std::string, int> adjustmentUnit; // ID_AJUSTE_PRECO -> table
    for (const auto *t : {&before.adjustments, &after.adjustments})
        for (const auto &[k, r] : t->rows) adjustmentUnit[k] = int(r[column(*t, "ID_TABELA_PRECO")].i);
    // Inserts and updates point at rows of `a`, deletes at rows of `b`; rows equal in every cell
    // produce no change. unitOf decides which transaction each change joins.
    auto diff = [&](const Table &b, const Table &a, const std::string &key, auto unitOf) {
        TableDiff d{&a, key, {}};
        for (const auto &[k, r] : a.rows) {
            const auto it = b.rows.find(k);
            if (it == b.rows.end()) d.changes.push_back({unitOf(a, r), Change::Insert, &r, k});
            else if (!(it->second == r)) d.changes.push_back({unitOf(a, r), Change::Update, &r, k});
        }
        for (const auto &[k, r] : b.rows)
            if (!a.rows.count(k)) d.changes.push_back({unitOf(b, r), Change::Delete, &r, k});
        return d;
    };
    // The history header, its lines and the sequences have no price table column of their own, so
    // all their changes go to the reference table's unit.
    const int ref = int(referenceTable);
    std::vector<TableDiff> diffs{
        diff(before.item, after.item, "SEQUENCIAL_ITEM_PRECO",
             [&](const Table &t, const Row &r) { return int(r[column(t, "SEQUENCIAL_TABELA_PRECO")].i); }),
        diff(before.header, after.header, "ID_HISTORICO_PRECIFICACAO", [&](const Table &, const Row &) { return ref; }),
        diff(before.lines, after.lines, "HIST_PRECIFICACAO_PROD", [&](const Table &, const Row &) { return ref; }),
        diff(before.adjustments, after.adjustments, "ID_AJUSTE_PRECO",
             [&](const Table &t, const Row &r) { return int(r[column(t, "ID_TABELA_PRECO")].i); }),
        diff(before.adjustmentLines, after.adjustmentLines, "ID_AJUSTE_PRECO_ITEM",
             [&](const Table &t, const Row &r) { return adjustmentUnit[std::to_string(r[column(t, "ID_AJUSTE_PRECO")].i)]; }),
        diff(before.sequences, after.sequences, "NOME_SEQUENCIA", [&](const Table &, const Row &) { return ref; })};
    // The reference unit stays first and the rest are sorted after it: with ref 1 and changes
    // first seen for units 3 and then 2, {1, 3, 2} becomes {1, 2, 3}.
    std::vector<int> units{ref};
    for (const auto &d : diffs)
        for (const auto &c : d.changes)
            if (std::find(units.begin(), units.end(), c.unit) == units.end()) units.push_back(c.unit);
    std::sort(units.begin() + 1, units.end());

    // Opening and attaching happen before the clock starts; preparing the statements is inside the
    // timed span.
    sqlite3 *db = openRaw(dir);
    QElapsedTimer t;
    t.start();
    struct Prepared { sqlite3_stmt *insert, *update, *remove; };
    std::vector<Prepared> statements;
    for (const auto &d : diffs) {
        const Table &tb = *d.after;
        std::string cols, marks, sets;
        // For columns A and B this builds "A,B", "?,?" and "A=?,B=?".
        for (size_t i = 0; i < tb.columns.size(); ++i) {
            cols += (i ? "," : "") + tb.columns[i];
            marks += i ? ",?" : "?";
            sets += (i ? "," : "") + tb.columns[i] + "=?";
        }
        Prepared p{};
        sqlite3_prepare_v2(db, ("INSERT INTO " + tb.name + " (" + cols + ") VALUES (" + marks + ")").c_str(), -1, &p.insert, nullptr);
        // UPDATE binds every column in order and then the key once more as the last parameter, the
        // one after the columns.
        sqlite3_prepare_v2(db, ("UPDATE " + tb.name + " SET " + sets + " WHERE " + d.key + " = ?").c_str(), -1, &p.update, nullptr);
        sqlite3_prepare_v2(db, ("DELETE FROM " + tb.name + " WHERE " + d.key + " = ?").c_str(), -1, &p.remove, nullptr);
        statements.push_back(p);
    }
    // Each unit scans the changes of all six tables and keeps its own, so within a transaction the
    // writes follow the table order of `diffs` (prices, header, lines, adjustments, adjustment
    // lines, sequences).
    for (int unit : units) {
        const qint64 unitStart = t.nsecsElapsed();
        // IMMEDIATE takes the write lock when the transaction begins, not at its first write.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (size_t di = 0; di < diffs.size(); ++di) {
            const Prepared &p = statements[di];
            for (const Change &c : diffs[di].changes) {
                if (c.unit != unit) continue;
                sqlite3_stmt *st = c.kind == Change::Insert ? p.insert : c.kind == Change::Update ? p.update : p.remove;
                const Row &r = *c.row;
                if (c.kind == Change::Delete) {
                    // A delete binds only the key, found through the after table's column list.
                    bind(st, 1, r[column(*diffs[di].after, diffs[di].key.c_str())]);
                } else {
                    for (size_t i = 0; i < r.size(); ++i) bind(st, int(i) + 1, r[i]);
                    if (c.kind == Change::Update) bind(st, int(r.size()) + 1, r[column(*diffs[di].after, diffs[di].key.c_str())]);
                }
                // A failed step is reported and the replay goes on; reset lets the same statement
                // be bound again for the next change.
                if (sqlite3_step(st) != SQLITE_DONE) std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
                sqlite3_reset(st);
            }
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // A unit's time covers its BEGIN, its writes and its COMMIT.
        if (byUnit) byUnit->emplace_back(unit, (t.nsecsElapsed() - unitStart) / 1e9);
    }
    // The total also counts the statement preparation, so it can exceed the sum of the units.
    const double seconds = t.nsecsElapsed() / 1e9;
    for (const Prepared &p : statements) {
        sqlite3_finalize(p.insert);
        sqlite3_finalize(p.update);
        sqlite3_finalize(p.remove);
    }
    sqlite3_close(db);
    return seconds;
}

// ---- the module's path ----------------------------------------------------------------------------------

// The rows the worksheet offers for table 100 (every product of the loaded worksheet), adjusted by 5 %.
QList<PriceToApply> worksheetRows(DbConnection &c, int limit = -1)
{
    // The catalogue's "worksheet" statement for company 1, store 1, base 1, three months and price
    // table key 1.
    SqlStatement st = SqlStatement::fromCatalogue(c, QStringLiteral("worksheet"));
    st.setParams({{"CODIGO_EMPRESA", 1.0}, {"CODIGO_ALMOXARIFADO", 1.0}, {"BASE", 1}, {"MESES", 3.0}, {"SEQUENCIAL_TABELA_PRECO", 1.0}});
    st.open();
    QList<PriceToApply> rows;
    // A negative limit reads every row; otherwise reading stops once `limit` rows are kept.
    while (st.next() && (limit < 0 || rows.size() < limit)) {
        const double calculado = st.value(QStringLiteral("CALCULADO")).toDouble();
        // Falls back to the reference value when the calculated price is not positive: calculated
        // 10 gives 10 × 1.05 + 0.01 = 10.51; calculated 0 with reference 20 gives 21.01.
        const double ajustado = (calculado > 0 ? calculado : st.value(QStringLiteral("VALOR_REFERENCIA")).toDouble()) * 1.05 + 0.01;
        rows.append({st.value(QStringLiteral("SEQUENCIAL_ITEM_PRECO")).toDouble(), ajustado, st.value(QStringLiteral("PRECO_ANTERIOR")),
                     st.value(QStringLiteral("BASE_CALCULO")), st.value(QStringLiteral("MARGEM")), calculado});
    }
    return rows;
}

// The application of table 100 (key 1) for company 1, as the form sets it up.
void setUpApplication(PriceApplication &a, int batchRows = 1000)
{
    a.sequencialTabelaPreco = 1;
    a.vEmpresaAlmoxarifado = 1;
    a.tipoBase = QStringLiteral("Última Entrada");
    // Rows sent per block; main passes 1 to compare against sending one block per execution.
    a.batchRows = batchRows;
}

struct Connection
{
    // The static counter gives each instance its own name (bench-1, bench-2, …), so connections
    // opened one after another never share a name.
    explicit Connection(const QString &dir) : c(QStringLiteral("bench-") + QString::number(++count))
    {
        c.setServerName(StandInDatabase::serverName(dir));
        c.setUserName(QStringLiteral("BENCH"));
        c.open();
    }
    DbConnection c;
    static inline int count = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/precificacao-bench-db");
    // A database already present in the directory is reused as it is, so repeated runs measure the
    // same data.
    if (!StandInDatabase::exists(base)) DemoDataGenerator::generate(base, {20000, 20261215});
    // The copies for the module and for the floor live here and are removed when main returns.
    QTemporaryDir work;
    const QString appDir = work.filePath(QStringLiteral("aplicar")), floorDir = work.filePath(QStringLiteral("piso"));

    QList<PriceToApply> rows;
    {
        // The rows are read once from the base database and the same list is applied in every run.
        Connection c(base);
        rows = worksheetRows(c.c);
    }
    // The base database is never written, since every application works on a copy, so this state
    // is the starting point of every run.
    const Snapshot pristine = snapshot(base);

    std::vector<double> applyS, undoS, floorApplyS, floorUndoS;
    DbConnection::RoundTrips applyTrips, undoTrips;
    const int latencyUs = qEnvironmentVariableIntValue("PRECIFICACAO_LATENCIA_US");
    std::printf("simulated round trip: %d us (PRECIFICACAO_LATENCIA_US)\n", latencyUs);
    long hwmKb = 0;
    int written[3] = {0, 0, 0};
    const int runs = qEnvironmentVariableIsSet("BENCH_RUNS") ? qEnvironmentVariableIntValue("BENCH_RUNS") : 3;
    for (int run = 0; run < runs; ++run) {
        // Each run starts from a fresh copy, so every application meets the same database.
        copyDatabase(base, appDir);
        Snapshot applied, undone;
        double historico = 0;
        {
            Connection c(appDir);
            FormulaWorkbook wb;
            Quiet report;
            PriceApplication a(c.c, wb, &report);
            setUpApplication(a);
            QElapsedTimer t;
            const DbConnection::RoundTrips before = c.c.roundTrips();
            t.start();
            historico = a.run(rows).historico;
            applyS.push_back(t.nsecsElapsed() / 1e9);
            // Overwritten each run, so the round trips printed are those of the last run.
            applyTrips = c.c.roundTrips() - before;
            report.finish();
            if (run == 0) std::printf("apply by unit: %s\n", qPrintable(report.breakdown()));
            // The process's peak so far, read once after the first application; it includes the
            // worksheet read and the snapshots taken before it.
            if (run == 0) hwmKb = statusKb("VmHWM:");
        }
        if (qEnvironmentVariableIsSet("BENCH_APPLY_ONCE")) {
            std::printf("apply once: %.2f s\n", applyS.back());
            return 0;
        }
        // Taken after the connection's scope has closed it, so the snapshot reads only what was
        // committed.
        applied = snapshot(appDir);
        {
            Connection c(appDir);
            FormulaWorkbook wb;
            Quiet report;
            HistoryUndo u(c.c, wb, &report);
            u.vEmpresaAlmoxarifado = 1;
            QElapsedTimer t;
            const DbConnection::RoundTrips before = c.c.roundTrips();
            t.start();
            // Undoes the history entry that this run's application created, given by the id run()
            // returned.
            u.undo(historico, 1, nullptr);
            undoS.push_back(t.nsecsElapsed() / 1e9);
            undoTrips = c.c.roundTrips() - before;
            report.finish();
            if (run == 0) std::printf("undo by unit: %s\n", qPrintable(report.breakdown()));
        }
        if (qEnvironmentVariableIsSet("BENCH_UNDO_ONCE")) {
            std::printf("apply once: %.2f s; undo once: %.2f s\n", applyS.back(), undoS.back());
            return 0;
        }
        undone = snapshot(appDir);
        if (run == 0) {
            // Counts of the whole tables after the application, rows that were there before
            // included; the third is how many adjustment lines the undo adds beyond the applied
            // state.
            written[0] = int(applied.lines.rows.size());
            written[1] = int(applied.adjustmentLines.rows.size());
            written[2] = int(undone.adjustmentLines.rows.size() - applied.adjustmentLines.rows.size());
        }
        // The floor replays the application and then its undo on one fresh copy, so its undo
        // starts from the state its own application left.
        copyDatabase(base, floorDir);
        std::vector<std::pair<int, double>> applyUnits, undoUnits;
        floorApplyS.push_back(replay(floorDir, pristine, applied, 1, &applyUnits));
        floorUndoS.push_back(replay(floorDir, applied, undone, 1, &undoUnits));
        if (run == 0) {
            // The units by their price table's key: 1 is the reference table (100), 2 and 3 its children.
            auto line = [](const std::vector<std::pair<int, double>> &units) {
                QStringList parts;
                for (const auto &[unit, seconds] : units)
                    parts << QStringLiteral("%1 %2 s").arg(unit == 1 ? QStringLiteral("Tabela de referência")
                                                                     : QStringLiteral("Tabela filha %1").arg(unit + 99))
                                                     .arg(seconds, 0, 'f', 2);
                return parts.join(QStringLiteral(", "));
            };
            std::printf("floor apply by unit: %s\nfloor undo by unit: %s\n", qPrintable(line(applyUnits)), qPrintable(line(undoUnits)));
        }
    }
    // median sorts and takes the element at size / 2, the upper middle for an even count: of 1, 2,
    // 3, 4 it returns 3.
    const double apply = median(applyS), undo = median(undoS), floorApply = median(floorApplyS), floorUndo = median(floorUndoS);
    std::printf("rows applied: %lld (reference unit: %d history lines; child units: %d adjustment lines; undo: %d more)\n",
                qlonglong(rows.size()), written[0], written[1], written[2]);
    std::printf("apply:  median %.2f s (min %.2f, max %.2f); floor %.2f s; ratio %.2f\n", apply,
                *std::min_element(applyS.begin(), applyS.end()), *std::max_element(applyS.begin(), applyS.end()), floorApply,
                apply / floorApply);
    std::printf("undo:   median %.2f s (min %.2f, max %.2f); floor %.2f s; ratio %.2f\n", undo,
                *std::min_element(undoS.begin(), undoS.end()), *std::max_element(undoS.begin(), undoS.end()), floorUndo,
                undo / floorUndo);
    // VmHWM is in kB, so dividing by 1024 gives MB; 0 when the platform reports nothing.
    std::printf("peak process memory after the application: %.0f MB\n", hwmKb / 1024.0);
    std::printf("round trips: apply %lld (%lld executions, %lld fetches), undo %lld (%lld executions, %lld fetches)\n",
                applyTrips.total(), applyTrips.executions, applyTrips.fetches, undoTrips.total(), undoTrips.executions,
                undoTrips.fetches);

    // The same application and undo sending one block per execution, as before batches (one run).
    {
        copyDatabase(base, appDir);
        Connection c(appDir);
        FormulaWorkbook wb;
        Quiet report;
        PriceApplication a(c.c, wb, &report);
        // One row per block for the application; the undo below gets the same through its own
        // batchRows.
        setUpApplication(a, 1);
        QElapsedTimer t;
        DbConnection::RoundTrips before = c.c.roundTrips();
        t.start();
        const double id = a.run(rows).historico;
        const double applyOne = t.nsecsElapsed() / 1e9;
        const DbConnection::RoundTrips applyOneTrips = c.c.roundTrips() - before;
        // The undo shares the application's connection, workbook and report, and runs on the
        // database the application left.
        HistoryUndo u(c.c, wb, &report);
        u.vEmpresaAlmoxarifado = 1;
        u.batchRows = 1;
        before = c.c.roundTrips();
        t.restart();
        u.undo(id, 1, nullptr);
        const double undoOne = t.nsecsElapsed() / 1e9;
        const DbConnection::RoundTrips undoOneTrips = c.c.roundTrips() - before;
        std::printf("one block per execution (as before batches): apply %.2f s, %lld round trips; undo %.2f s, %lld round trips\n",
                    applyOne, applyOneTrips.total(), undoOne, undoOneTrips.total());
    }

    // The preview of the same application (the run inside a rolled-back transaction, every price collected),
    // and the explanation of one child price.
    {
        // The three preview runs share this one copy, relying on the preview rolling back its
        // transaction.
        copyDatabase(base, appDir);
        Connection c(appDir);
        FormulaWorkbook wb;
        Quiet report;
        std::vector<double> previewS, explainMs;
        DbConnection::RoundTrips previewTrips;
        size_t lines = 0;
        for (int run = 0; run < 3; ++run) {
            PriceApplication a(c.c, wb, &report);
            setUpApplication(a);
            QElapsedTimer t;
            const DbConnection::RoundTrips before = c.c.roundTrips();
            t.start();
            const PricePreview preview = PricePreview::compute(c.c, a, rows);
            previewS.push_back(t.nsecsElapsed() / 1e9);
            previewTrips = c.c.roundTrips() - before;
            lines = preview.lines.size();
            QElapsedTimer e;
            e.start();
            // Explains the outcome in the middle of the list.
            const QString text = PricePreview::explain(preview.outcomes.at(preview.outcomes.size() / 2));
            // An empty explanation adds 1e9 ms, so a preview that explains nothing shows up as an
            // absurd time, not a fast one.
            explainMs.push_back(e.nsecsElapsed() / 1e6 + (text.isEmpty() ? 1e9 : 0));
        }
        std::printf("preview of all rows with the child tables (%zu lines): median %.2f s, %lld round trips; explain one price: %.2f ms\n",
                    lines, median(previewS), previewTrips.total(), median(explainMs));
    }

    // Two products on the 300-product demo database, with its child tables.
    const QString small = work.filePath(QStringLiteral("demo")), smallWork = work.filePath(QStringLiteral("demo-trabalho"));
    // Generated with default options inside the temporary directory, so it is made anew on every
    // execution.
    DemoDataGenerator::generate(small, {});
    std::vector<double> twoMs;
    QList<PriceToApply> two;
    {
        Connection c(small);
        // Only the first two worksheet rows are kept.
        two = worksheetRows(c.c, 2);
    }
    // Each of the five runs applies to a fresh copy; opening the connection and setting up are
    // outside the timed span.
    for (int run = 0; run < 5; ++run) {
        copyDatabase(small, smallWork);
        Connection c(smallWork);
        FormulaWorkbook wb;
        Quiet report;
        PriceApplication a(c.c, wb, &report);
        setUpApplication(a);
        QElapsedTimer t;
        t.start();
        a.run(two);
        twoMs.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("apply 2 products on the 300-product demo database (with child tables): median %.0f ms\n", median(twoMs));
    return 0;
}
