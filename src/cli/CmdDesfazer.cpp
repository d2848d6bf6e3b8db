// desfazer: the undo of one history entry, then the child tables recomputed; without --confirmar, what it
// would write. Prices changed after the entry are not overwritten unless --forcar says so.

#include "CliConnection.h"
#include "CliOptions.h"
#include "CliOutput.h"
#include "Commands.h"
#include "DbConnection.h"
#include "FormulaWorkbook.h"
#include "HistoryUndo.h"
#include "PriceTableLock.h"
#include "PricingRefusal.h"
#include "Simulation.h"
#include "SqlStatement.h"
#include "U_Global_Library.h"

int desfazer(Options &o, TGlobal_Library &lib)
{
    const double id = o.wholeNumber(o.historico), almoxarifado = o.wholeNumber(o.almoxarifado);
    connectDatabase(o, lib);
    DbConnection &c = lib.DBXConnection;
    const double empresa = warehouseCompany(c, almoxarifado);
    // The company exists and owns the warehouse whose company's parameters the child tables follow.
    requireCompany(c, o, empresa, almoxarifado);
    SqlStatement st(c, QStringLiteral("SELECT h.SEQUENCIAL_TABELA_PRECO, t.CODIGO_EMPRESA, t.NUMERO_TABELA FROM DALVO_VEN.HISTORICO_PRECIFICACAO h "
                                      "JOIN DALVO_VEN.TABELA_PRECO t ON t.SEQUENCIAL_TABELA_PRECO = h.SEQUENCIAL_TABELA_PRECO "
                                      "WHERE h.ID_HISTORICO_PRECIFICACAO = :id"));
    st.setParam(QStringLiteral("id"), id);
    st.open();
    const QString entry = QString::number(id, 'g', 15);
    if (!st.next()) throw Refusal{QStringLiteral("A entrada %1 do histórico não existe.").arg(entry)};
    const double tabela = st.value(0).toDouble();
    // The entry is named directly: it must be of a table of the company given (or of the warehouse's).
    const double empresaPedida = o.isSet(o.company) ? o.wholeNumber(o.company) : empresa;
    if (st.value(1).toDouble() != empresaPedida)
        throw Refusal{QStringLiteral("A entrada %1 do histórico é da tabela %2 de outra empresa, não da empresa %3; nada foi desfeito.")
                          .arg(entry, QString::number(st.value(2).toDouble(), 'g', 15), QString::number(empresaPedida, 'g', 15))};
    st.close();
    const QString hint = QStringLiteral("\nNada foi desfeito; use --forcar para desfazer mesmo assim.");
    requireClock(c);
    CliReport report;
    FormulaWorkbook wb;
    HistoryUndo undo(c, wb, &report);
    undo.vEmpresaAlmoxarifado = empresa;
    const PriceTableInfo entrada = priceTableInfo(c, tabela);
    undo.tipoPrecoReferencia = entrada.tipoPrecoReferencia;
    undo.numeroTabela = entrada.numero;
    const QSet<qint64> nenhum;
    const QSet<qint64> *aceitos = o.isSet(o.forcar) ? nullptr : &nenhum;
    if (aceitos) {
        const QList<HistoryUndo::LaterChange> later = undo.laterChanges(id);
        if (!later.isEmpty())
            throw Refusal{HistoryUndo::laterChangesText(later, u'\n') + hint};
    }
    // The same refusal when the check under the table's lock finds a change made meanwhile.
    auto run = [&] {
        try {
            return undo.undo(id, tabela, aceitos);
        } catch (const PricingRefusal &r) {
            throw Refusal{r.message() + hint};
        }
    };
    if (!o.isSet(o.confirmar)) {
        HistoryUndo::Result simulated;
        printSimulation(Simulation::run(c, Simulation::tableAndChildren(c, tabela), [&] { simulated = run(); }));
        return childTablesOutcome(simulated.tabelasComErro, simulated.tabelasComFalhaFormula, simulated.tabelas);
    }
    const HistoryUndo::Result result = run();
    committed(QStringLiteral("histórico %1 desfeito").arg(entry));
    const int exit = childTablesOutcome(result.tabelasComErro, result.tabelasComFalhaFormula, result.tabelas);
    out(QStringLiteral("Histórico %1 desfeito%2.").arg(QString::number(id, 'g', 15),
                                                       exit == Ok ? QString() : QStringLiteral("; as tabelas filhas não foram todas atualizadas")));
    return exit;
}
