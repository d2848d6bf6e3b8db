// Test helper: applies every price of the demo reference table and, in the middle of the named unit of work,
// says "parado" and waits to be killed.

#include "DbConnection.h"
#include "FormulaWorkbook.h"
#include "PriceApplication.h"
#include "PricingReport.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QThread>

#include <cstdio>

namespace {
struct StopInUnit : PricingReport
{
    QString unit;
    void error(const QString &) override {}
    void progress(const QString &name, qint64 done, qint64 total) override
    {
        if (name != unit || done == 0 || done >= total) return;
        std::printf("parado em %s %lld\n", qPrintable(name), done);
        std::fflush(stdout);
        QThread::sleep(120);
    }
};
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    DbConnection c(QStringLiteral("helper"));
    c.setServerName(QStringLiteral("sqlite:") + QString::fromLocal8Bit(argv[1]));
    c.open();
    QList<PriceToApply> rows;
    QSqlQuery q(c.database());
    q.exec(QStringLiteral("SELECT SEQUENCIAL_ITEM_PRECO, PRECO FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_TABELA_PRECO = 1 AND PRECO > 0 "
                          "ORDER BY SEQUENCIAL_ITEM_PRECO"));
    while (q.next()) rows.append({q.value(0).toDouble(), q.value(1).toDouble() * 1.05, q.value(1), 1.0, 5.0, q.value(1).toDouble() * 1.05});
    q.finish();
    StopInUnit report;
    report.unit = QString::fromUtf8(argv[2]);
    FormulaWorkbook wb;
    PriceApplication a(c, wb, &report);
    a.sequencialTabelaPreco = 1;
    a.vEmpresaAlmoxarifado = 1;
    a.run(rows);
    return 0;
}
