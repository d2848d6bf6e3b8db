// recalcular-filhas: every child table of a reference table recomputed from its formula; without
// --confirmar, what it would write.

#include "ChildTablePropagation.h"
#include "CliConnection.h"
#include "CliOptions.h"
#include "CliOutput.h"
#include "Commands.h"
#include "DbConnection.h"
#include "FormulaWorkbook.h"
#include "Simulation.h"
#include "U_Global_Library.h"

int recalcularFilhas(Options &o, TGlobal_Library &lib)
{
    const double almoxarifado = o.wholeNumber(o.almoxarifado), tabela = o.wholeNumber(o.tabela);
    connectDatabase(o, lib);
    DbConnection &c = lib.DBXConnection;
    const Reference r = reference(c, o, almoxarifado, tabela);
    // The list starts with the reference table itself, followed by its children. The reference
    // table is removed so that only the children remain, both for the emptiness check and for the
    // dry run's set of tables.
    QList<double> filhas = Simulation::tableAndChildren(c, r.sequencial);
    filhas.removeFirst();
    if (filhas.isEmpty()) {
        out(QStringLiteral("A tabela %1 não tem tabelas filhas.").arg(r.numero));
        return Ok;
    }
    requireClock(c);
    CliReport report;
    FormulaWorkbook wb;
    ChildTablePropagation p(c, wb, &report);
    p.vEmpresaAlmoxarifado = r.empresa;
    p.tipoPrecoReferencia = r.tipoPreco;
    // Without --confirmar, the same propagation runs inside Simulation::run over the child tables,
    // and its outcome is printed instead of written.
    if (!o.isSet(o.confirmar)) {
        // The dry run ends as the real run would.
        printSimulation(Simulation::run(c, filhas, [&] { p.AtualizarTabelasFilhas(r.sequencial); }));
        return childTablesOutcome(p.tabelasComErro, p.tabelasComFalhaFormula, p.resultados);
    }
    // The returned flag is used below only to choose between the success message and the message
    // that the child tables have no products.
    const bool any = p.AtualizarTabelasFilhas(r.sequencial);
    QStringList gravadas;
    // Only tables with at least one written product are named in the commit note. If none was
    // written, no commit line is printed.
    for (const ChildTableResult &t : std::as_const(p.resultados))
        if (t.gravados > 0) gravadas << t.tabela;
    if (!gravadas.isEmpty()) committed(QStringLiteral("tabelas filhas %1 recalculadas").arg(gravadas.join(QStringLiteral(", "))));
    const int exit = childTablesOutcome(p.tabelasComErro, p.tabelasComFalhaFormula, p.resultados);
    // Any table with an error or a formula failure ends the command here, with that exit code and
    // without the success message.
    if (exit != Ok) return exit;
    out(any ? QStringLiteral("Tabelas filhas recalculadas.") : QStringLiteral("As tabelas filhas da tabela %1 não têm produtos.").arg(r.numero));
    return Ok;
}
