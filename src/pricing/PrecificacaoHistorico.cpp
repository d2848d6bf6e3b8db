// Undoing a pricing history entry: its previous prices go back, the entry goes away, the child tables are
// recomputed and the history is listed again.

#include "U_PrecificacaoProdutos.h"

#include "BusyProgress.h"
#include "DbConnection.h"
#include "HistoryUndo.h"
#include "DialogService.h"
#include "MasterDetailModel.h"
#include "MasterDetailView.h"
#include "MemTable.h"
#include "MemTableSuspension.h"
#include "SilentAbort.h"

#include <QPushButton>

// The history entries the master view shows, each located in the local copy of Q_Historico by its id,
// with the current record restored and display updates resumed on every path.
void TF_PrecificacaoProdutos::forEachHistoryEntry(const std::function<void(bool selected)> &f)
{
    if (!m_historico) return;
    MemTable &h = *m_historico;
    const int idField = h.fieldIndexOrThrow(QStringLiteral("ID_HISTORICO_PRECIFICACAO"));
    const MemTableSuspension suspension(h);
    for (int master : grdHistorico->visibleMasters()) {
        const QVariant id = h.value(master, idField);
        if (!h.locate(QStringLiteral("ID_HISTORICO_PRECIFICACAO"), id)) continue;
        f(historicoModel->masterText(master, 0) == u"1");
    }
}

int TF_PrecificacaoProdutos::ContarHistoricoSelecionado()
{
    int count = 0;
    forEachHistoryEntry([&](bool selected) { count += selected ? 1 : 0; });
    return count;
}

void TF_PrecificacaoProdutos::btnDesfazerAtualizacaoClick()
{
    if (!m_historico || m_historico->isEmpty()) return;
    const int n = ContarHistoricoSelecionado();
    if (n == 0) {
        warn(QStringLiteral("Não foi selecionado um registro."));
        throw SilentAbort();
    }
    if (n > 1) {
        warn(QStringLiteral("É permitido selecionar apenas um registro para desfazer a atualização ."));
        throw SilentAbort();
    }
    if (DialogService::instance().confirm(this, windowTitle(),
                                          QStringLiteral("Deseja desfazer o Processo de Atualização do Registro Selecionado?"))
        != DialogService::Answer::Yes)
        throw SilentAbort();
    grdHistorico->collapseAll();
    forEachHistoryEntry([&](bool selected) {
        if (!selected) return;
        const double id = m_historico->fieldValue(QStringLiteral("ID_HISTORICO_PRECIFICACAO")).toDouble();
        const double tabela = m_historico->fieldValue(QStringLiteral("SEQUENCIAL_TABELA_PRECO")).toDouble();
        BusyProgress busy(this, QStringLiteral("     Aguarde...     "));
        FormPricingReport report(this, &busy);
        HistoryUndo undo(m_connection, *XLS, &report);
        undo.vEmpresaAlmoxarifado = vEmpresaAlmoxarifado;
        undo.tipoPrecoReferencia = m_tipoPrecoReferencia;
        undo.undo(id, tabela);
    });
    listarHistorico();
}
