// Data-layer figures on a stand-in database (default: a 20,000-product demo database it creates).
// Usage: bench_data [DIRECTORY]   (generates DIRECTORY with 20,000 products when it does not exist)

#include "DbConnection.h"
#include "DemoDataGenerator.h"
#include "MemTable.h"
#include "SqlStatement.h"
#include "StandInDatabase.h"
#include "WorksheetRecord.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/precificacao-bench-db");
    // The demo database is generated only when the directory does not hold one yet, so its
    // generation time is printed only on that first run; later runs reuse it.
    if (!StandInDatabase::exists(dir)) {
        QElapsedTimer t;
        t.start();
        const auto s = DemoDataGenerator::generate(dir, {20000, 20261215});
        std::printf("generate %d products (%d invoice items): %.2f s\n", s.products, s.invoiceItems, t.elapsed() / 1000.0);
    }
    DbConnection c(QStringLiteral("bench"));
    c.setServerName(StandInDatabase::serverName(dir));
    c.setUserName(QStringLiteral("BENCH"));
    c.open();

    // The same five parameters feed both the timed statement and the temporary-table copy below,
    // so both work on the same rows.
    const SqlParams params{{"CODIGO_EMPRESA", 1.0}, {"CODIGO_ALMOXARIFADO", 1.0}, {"BASE", 1}, {"MESES", 3.0},
                           {"SEQUENCIAL_TABELA_PRECO", 1.0}};
    std::vector<double> statementMs;
    // Each of the five runs builds the statement from the catalogue anew, so each timing covers
    // setting it up, executing it and fetching every row.
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        SqlStatement st = SqlStatement::fromCatalogue(c, QStringLiteral("worksheet"));
        st.setParams(params);
        st.open();
        int rows = 0;
        while (st.next()) ++rows;
        statementMs.push_back(t.nsecsElapsed() / 1e6);
        if (run == 0) std::printf("worksheet statement rows: %d\n", rows);
    }
    // After sorting five timings, index 2 is the median; index 0 and index 4 are the extremes.
    std::sort(statementMs.begin(), statementMs.end());
    std::printf("worksheet statement (execute + fetch): median %.1f ms\n", statementMs[2]);

    // Copy alone: the worksheet result kept in a temporary table, then copied into MemTable.
    {
        // The catalogue text of the worksheet statement is wrapped in CREATE TEMP TABLE ... AS, so
        // the result is stored once and the loop below times only the copy into MemTable.
        SqlStatement keep(c, QStringLiteral("CREATE TEMP TABLE RESULTADO AS ") + c.catalogue().text(QStringLiteral("worksheet"))
                                 .section(QStringLiteral("\n"), 0, -1));
        keep.setParams(params);
        keep.execute();
    }
    std::vector<double> copyMs;
    std::size_t bytes = 0;
    int rows = 0;
    // The timer starts after the SELECT is opened, so each of the seven runs measures appendFrom
    // alone, and each run starts from an empty MemTable.
    for (int run = 0; run < 7; ++run) {
        MemTable m;
        WorksheetRecord::defineFields(m);
        SqlStatement st(c, QStringLiteral("SELECT * FROM temp.RESULTADO"));
        st.open();
        QElapsedTimer t;
        t.start();
        rows = m.appendFrom(st);
        copyMs.push_back(t.nsecsElapsed() / 1e6);
        bytes = m.memoryUsage();
    }
    // Seven sorted timings: index 3 is the median, index 0 the minimum and index 6 the maximum.
    std::sort(copyMs.begin(), copyMs.end());
    std::printf("MemTable copy of %d rows x 38 fields: median %.1f ms (min %.1f, max %.1f)\n", rows, copyMs[3], copyMs[0],
                copyMs[6]);
    // std::max keeps the divisor at 1 or more when the result has no rows.
    std::printf("MemTable memory: %.0f bytes per row\n", double(bytes) / std::max(rows, 1));
    return 0;
}
