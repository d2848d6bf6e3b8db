// desfazer: the undo of one history entry, then the child tables recomputed; without --confirmar, what it
// would write. Prices changed after the entry are not overwritten unless --forcar says so.

#include "CliConnection.h"
#include "CliOptions.h"
#include "CliOutput.h"
#include "Commands.h"
#include "DbConnection.h"
#include "FormulaWorkbook.h"
#include "HistoryUndo.h"
#include "Simulation.h"
#include "SqlStatement.h"
#include "U_Global_Library.h"

int desfazer(Options &o, TGlobal_Library &lib)
{
    const double id = o.wholeNumber(o.historico), almoxarifado = o.wholeNumber(o.almoxarifado);
    connectDatabase(o, lib);
    DbConnection &c = lib.DBXConnection;
    const double empresa = warehouseCompany(c, almoxarifado);
    SqlStatement st(c, QStringLiteral("SELECT SEQUENCIAL_TABELA_PRECO FROM DALVO_VEN.HISTORICO_PRECIFICACAO WHERE ID_HISTORICO_PRECIFICACAO = :id"));
    st.setParam(QStringLiteral("id"), id);
    st.open();
    if (!st.next()) throw Refusal{QStringLiteral("A entrada %1 do histórico não existe.").arg(QString::number(id, 'g', 15))};
    const double tabela = st.value(0).toDouble();
    st.close();
    requireClock(c);
    CliReport report;
    FormulaWorkbook wb;
    HistoryUndo undo(c, wb, &report);
    undo.vEmpresaAlmoxarifado = empresa;
    const QSet<qint64> nenhum;
    const QSet<qint64> *aceitos = o.isSet(o.forcar) ? nullptr : &nenhum;
    if (aceitos) {
        const QList<HistoryUndo::LaterChange> later = undo.laterChanges(id);
        if (!later.isEmpty())
            throw Refusal{HistoryUndo::laterChangesText(later, u'\n') + QStringLiteral("\nNada foi desfeito; use --forcar para desfazer mesmo assim.")};
    }
    if (!o.isSet(o.confirmar)) {
        printSimulation(Simulation::run(c, Simulation::tableAndChildren(c, tabela), [&] { undo.undo(id, tabela, aceitos); }));
        return Ok;
    }
    const HistoryUndo::Result result = undo.undo(id, tabela, aceitos);
    const int exit = childTablesOutcome(result.tabelasComErro, result.tabelasComFalhaFormula);
    out(QStringLiteral("Histórico %1 desfeito%2.").arg(QString::number(id, 'g', 15),
                                                       exit == Ok ? QString() : QStringLiteral("; as tabelas filhas não foram todas atualizadas")));
    return exit;
}
