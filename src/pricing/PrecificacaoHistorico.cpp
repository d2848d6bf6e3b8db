// Undoing a pricing history entry: its previous prices go back, the entry goes away, the child tables are
// recomputed and the history is listed again.

#include "U_PrecificacaoProdutos.h"

#include "BusyProgress.h"
#include "DbConnection.h"
#include "HistoryUndo.h"
#include "PriceTableLock.h"
#include "DialogService.h"
#include "MasterDetailModel.h"
#include "MasterDetailView.h"
#include "MemTable.h"
#include "MemTableSuspension.h"
#include "PricingRefusal.h"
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
    ExigirBancoLivre();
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
        // Products whose price changed after this entry are overwritten only when the user says so; Enter
        // keeps them.
        QSet<qint64> aceitos;
        const QList<HistoryUndo::LaterChange> later = HistoryUndo(m_connection, *XLS).laterChanges(id);
        if (!later.isEmpty()) {
            if (DialogService::instance().confirm(this, windowTitle(),
                                                  HistoryUndo::laterChangesText(later, u'\r') + QStringLiteral("\rDeseja desfazer mesmo assim?"),
                                                  DialogService::Answer::No)
                != DialogService::Answer::Yes)
                throw SilentAbort();
            for (const HistoryUndo::LaterChange &c : later) aceitos.insert(c.item);
        }
        std::optional<ExclusiveWrite> writing;
        TomarGravacao(writing, QStringLiteral("o desfazer da entrada %1 do histórico").arg(QString::number(id, 'g', 15)));
        // The entry's own table decides the child tables' company and price type, whatever table the
        // worksheet page shows now.
        const PriceTableInfo entrada = priceTableInfo(m_connection, tabela);
        BusyProgress busy(this, QStringLiteral("     Aguarde...     "));
        FormPricingReport report(this, &busy);
        HistoryUndo running(m_connection, *XLS, &report);
        running.vEmpresaAlmoxarifado = entrada.found ? entrada.empresa : vEmpresaAlmoxarifado;
        running.tipoPrecoReferencia = entrada.tipoPrecoReferencia;
        running.numeroTabela = entrada.numero;
        HistoryUndo::Result result;
        try {
            result = running.undo(id, tabela, &aceitos);
        } catch (const PricingRefusal &refusal) {
            // Someone changed more prices between the question and the undo: nothing was written.
            warn(QString(refusal.message()).replace(u'\n', u'\r') + QStringLiteral("\rNada foi desfeito."));
            throw SilentAbort();
        }
        // The prices written back are this form's own, not another user's change.
        for (auto it = result.restaurados.cbegin(); it != result.restaurados.cend(); ++it)
            m_precosGravados.insert(it.key(), it.value());
        const QString pendente = pendingText(result.tabelas, u'\r');
        if (!pendente.isEmpty())
            DialogService::instance().warning(this, QStringLiteral("O histórico foi desfeito, mas nem tudo foi gravado nas tabelas filhas:\r") + pendente,
                                              windowTitle());
    });
    listarHistorico();
}
