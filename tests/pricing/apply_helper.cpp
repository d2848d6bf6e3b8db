// Test helper: applies every price of the demo reference table (raised by a factor) in its own process.
// DIR is a stand-in folder or a server name (postgresql://…, as the user PRECIFICACAO_USUARIO).
//   apply_helper DIR aplicar FACTOR      applies and prints "aplicado <history id> <errors>"
//   apply_helper DIR parar UNIT          stops in the middle of the named unit of work, says "parado" and
//                                        waits to be killed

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
    int errors = 0;
    void error(const QString &message) override
    {
        ++errors;
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
    void progress(const QString &name, qint64 done, qint64 total) override
    {
        if (unit.isEmpty() || name != unit || done == 0 || done >= total) return;
        std::printf("parado em %s %lld\n", qPrintable(name), done);
        std::fflush(stdout);
        QThread::sleep(120);
    }
};
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The arguments as the system gave them (on Windows, in UTF-16: a unit's name has accents).
    const QStringList args = app.arguments();
    if (args.size() < 4) return 2;
    const bool stop = args[2] == u"parar";
    const double factor = stop ? 1.05 : args[3].toDouble();
    DbConnection c(QStringLiteral("helper"));
    const QString where = args[1];
    c.setServerName(ServerName(where).kind() == ServerName::Kind::Server ? where : QStringLiteral("sqlite:") + where);
    c.setUserName(qEnvironmentVariable("PRECIFICACAO_USUARIO"));
    c.open();
    QList<PriceToApply> rows;
    QSqlQuery q(c.database());
    q.exec(QStringLiteral("SELECT SEQUENCIAL_ITEM_PRECO, PRECO FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_TABELA_PRECO = 1 AND PRECO > 0 "
                          "ORDER BY SEQUENCIAL_ITEM_PRECO"));
    while (q.next())
        rows.append({q.value(0).toDouble(), q.value(1).toDouble() * factor, q.value(1), 1.0, 5.0, q.value(1).toDouble() * factor});
    q.finish();
    StopInUnit report;
    if (stop) report.unit = args[3];
    FormulaWorkbook wb;
    PriceApplication a(c, wb, &report);
    a.sequencialTabelaPreco = 1;
    a.vEmpresaAlmoxarifado = 1;
    try {
        const auto result = a.run(rows);
        std::printf("aplicado %.0f %d\n", result.historico, report.errors);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
