// The pricing worksheet on the 20,000-product demo database: load from "&Localiza" to the painted grid
// against the worksheet statement alone, "Selecionar Todos", and the process memory with the worksheet.
// Usage: bench_worksheet [DIRECTORY]   (creates a 20,000-product database there when absent)

#include "BandedGrid.h"
#include "DbConnection.h"
#include "DemoDataGenerator.h"
#include "EventGuard.h"
#include "GridView.h"
#include "MemTable.h"
#include "NumEdit.h"
#include "SqlStatement.h"
#include "StandInDatabase.h"
#include "U_PrecificacaoProdutos.h"
#include "WholeSpinBox.h"

#include "BenchUtil.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QSpinBox>


#include <algorithm>
#include <cstdio>
#include <vector>


int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // This is the same default directory as bench_data, and the demo database is generated only
    // when absent.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/precificacao-bench-db");
    if (!StandInDatabase::exists(dir)) DemoDataGenerator::generate(dir, {20000, 20261215});
    DbConnection c(QStringLiteral("bench"));
    c.setServerName(StandInDatabase::serverName(dir));
    c.setUserName(QStringLiteral("BENCH"));
    c.open();

    TF_PrecificacaoProdutos form(c);
    form.resize(1600, 900);
    form.show();
    QApplication::processEvents();
    // The warehouse and table number are typed in and their exit handlers are run once before any
    // timing, so each later Localiza works on table 100.
    form.edtAlmoxarifado->setText(QStringLiteral("1"));
    runGuarded(&form, [&] { form.edtAlmoxarifadoExit(); });
    form.edtNumeroTabela->setText(QStringLiteral("100"));
    runGuarded(&form, [&] { form.edtNumeroTabelaExit(); });

    std::vector<double> loads, statements, selects;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        // The statement alone is timed with the company and table sequence the form holds after
        // those handlers, and it is read to its last row.
        SqlStatement st = SqlStatement::fromCatalogue(c, QStringLiteral("worksheet"));
        st.setParams({{"codigo_empresa", form.vEmpresaAlmoxarifado}, {"codigo_almoxarifado", 1.0}, {"base", 1}, {"meses", 3.0},
                      {"sequencial_tabela_preco", form.vSequencialTabelaPreco}});
        st.open();
        while (st.next()) {
        }
        statements.push_back(t.nsecsElapsed() / 1e6);

        // Alteracao is cleared before each load. The load timing includes a synchronous repaint of
        // all three grid parts, so it ends with the grid painted.
        form.Alteracao = false;
        t.restart();
        runGuarded(&form, [&] { form.btnLocalizaClick(); });
        for (int p = 0; p < 3; ++p) form.grdPlanilha->view(p)->viewport()->repaint();
        loads.push_back(t.nsecsElapsed() / 1e6);

        // All rows are unmarked first, so the timed call marks every row starting from none.
        form.MarcarTodos(0);
        t.restart();
        form.MarcarTodos(1);
        selects.push_back(t.nsecsElapsed() / 1e6);
    }
    std::vector<double> applies, recalcs;
    // All rows are marked once before the loop, so each margin apply and recalculation acts on
    // every row.
    form.MarcarTodos(1);
    for (int run = 0; run < 5; ++run) {
        // Each run sets a different margin, 10 to 14, before applying it.
        form.edtMargem->setValue(10 + run);
        QElapsedTimer t;
        t.start();
        runGuarded(&form, [&] { form.btnAplicarMargemClick(); });
        applies.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        runGuarded(&form, [&] { form.btnRecalcularMargemClick(); });
        recalcs.push_back(t.nsecsElapsed() / 1e6);
    }
    const double load = median(loads), statement = median(statements);
    std::printf("worksheet rows: %d\n", form.MemPlanilha->recordCount());
    std::printf("worksheet statement alone: %.0f ms\n", statement);
    std::printf("Localiza to painted grid: %.0f ms (%.2f x the statement)\n", load, load / statement);
    std::printf("Selecionar Todos over %d rows: %.1f ms\n", form.MemPlanilha->recordCount(), median(selects));
    std::printf("Aplicar Margem on %d selected rows: %.1f ms; Recalcular Ajustado: %.1f ms\n", form.ContarSelecionados(),
                median(applies), median(recalcs));
    // The VmRSS and VmHWM readings, the current resident size and its high-water mark, are divided
    // by 1024 to print them in MB.
    std::printf("process memory with the loaded worksheet: %.0f MB (peak %.0f MB)\n", statusKb("VmRSS:") / 1024.0,
                statusKb("VmHWM:") / 1024.0);
    return 0;
}
