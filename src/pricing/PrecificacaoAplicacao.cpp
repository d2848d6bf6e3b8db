// Applying prices: the adjusted prices of the selected rows go to the reference table with a history entry,
// then every child table of the reference table is recomputed.

#include "U_PrecificacaoProdutos.h"

#include "BandedGrid.h"
#include "ChildTablePropagation.h"
#include "DbConnection.h"
#include "DialogService.h"
#include "GridDelegate.h"
#include "GridModel.h"
#include "MemTable.h"
#include "MemTableSuspension.h"
#include "NumEdit.h"
#include "SharedRoutines.h"
#include "SilentAbort.h"

#include <QComboBox>
#include <QLabel>

bool TF_PrecificacaoProdutos::ExisteAjustadoInvalido()
{
    const int column = grdPlanilha->columnIndex(QStringLiteral("viewPlanilhaAJUSTADO"));
    int invalid = 0;
    forEachFilteredRecord([&](int source) {
        if (grdPlanilha->gridModel()->displayText(source, grdPlanilha->columnIndex(QStringLiteral("viewPlanilhaSELECIONA"))) != u"1")
            return;
        bool ok = false;
        double v = GridDelegate::parsePortuguese(grdPlanilha->gridModel()->displayText(source, column), &ok);
        if (!ok) v = 0; // empty or unreadable counts as zero
        if (v <= 0) ++invalid;
    });
    return invalid > 0;
}

void TF_PrecificacaoProdutos::btnAplicarPrecosClick()
{
    if (MemPlanilha->isEmpty()) return;
    if (!vFormulaValida) {
        warn(tituloAvisoFormula(edtNumeroTabela->text(), lblTabelaPreco->text()));
        throw SilentAbort();
    }
    if (ContarSelecionados() == 0) {
        warn(QStringLiteral("Não há registros selecionados para aplicar preços!"));
        throw SilentAbort();
    }
    if (ExisteAjustadoInvalido()) {
        warn(QStringLiteral("Para aplicar preços, todos os registros selecionados devem estar com a coluna \"Ajustado\" maior que zero!"));
        throw SilentAbort();
    }
    const QString pergunta = QStringLiteral("Confirma a atualização do Preço Ajustado dos Produtos selecionados na Tabela \"")
                             + edtNumeroTabela->text() + QStringLiteral(" - ") + lblTabelaPreco->text()
                             + QStringLiteral("\" e tabelas filhas?");
    if (DialogService::instance().confirm(this, windowTitle(), pergunta) != DialogService::Answer::Yes) throw SilentAbort();

    vAtualizouFilha = false;
    const MemTableSuspension suspension(*MemPlanilha);

    const double historico = NextSequenceValue(m_connection, QStringLiteral("DALVO_VEN.SQ_HISTORICO_PRECIFICACAO"));
    m_connection.executeCatalogueBlock(QStringLiteral("insert_historico"), {{"ID_HISTORICO_PRECIFICACAO", historico},
                                                                          {"SEQUENCIAL_TABELA_PRECO", vSequencialTabelaPreco},
                                                                          {"ATUALIZOU_FILHA", 0}});
    const QString tipoBase = cbBaseCalculo->currentText();
    forEachSelectedRow([&] {
        const MemTable &m = *MemPlanilha;
        const double linha = NextSequenceValue(m_connection, QStringLiteral("DALVO_VEN.SQ_HIST_PRECIFICACAO_PROD"));
        m_connection.executeCatalogueBlock(QStringLiteral("aplicar_preco"),
                                           {{"PRECO", m.fieldValue(QStringLiteral("AJUSTADO")).toDouble()},
                                            {"SEQUENCIAL_ITEM_PRECO", m.fieldValue(QStringLiteral("SEQUENCIAL_ITEM_PRECO")).toDouble()},
                                            {"HIST_PRECIFICACAO_PROD", linha},
                                            {"ID_HISTORICO_PRECIFICACAO", historico},
                                            {"PRECO_ANTERIOR", m.fieldValue(QStringLiteral("PRECO_ANTERIOR"))},
                                            {"TIPO_BASE", tipoBase},
                                            {"BASE_CALCULO", m.fieldValue(QStringLiteral("BASE_CALCULO"))},
                                            {"MARGEM", m.fieldValue(QStringLiteral("MARGEM"))},
                                            {"PRECO_CALCULADO", m.fieldValue(QStringLiteral("CALCULADO"))},
                                            {"PRECO_AJUSTADO", m.fieldValue(QStringLiteral("AJUSTADO"))}});
    });
    vAtualizouFilha = false;
    vAtualizouFilha = AtualizarTabelasFilhas(vSequencialTabelaPreco);
    if (vAtualizouFilha)
        m_connection.executeCatalogueBlock(QStringLiteral("historico_atualizou_filha"), {{"ID_HISTORICO_PRECIFICACAO", historico}});
    Alteracao = false;
    DialogService::instance().information(this, QStringLiteral("Atualização concluída com sucesso!"), windowTitle());
}

bool TF_PrecificacaoProdutos::AtualizarTabelasFilhas(double tabelaBase)
{
    ChildTablePropagation propagation(m_connection, *XLS);
    propagation.vEmpresaAlmoxarifado = vEmpresaAlmoxarifado;
    propagation.tipoPrecoReferencia = m_tipoPrecoReferencia;
    propagation.reportError = [this](const QString &message) { DialogService::instance().error(this, message); };
    return propagation.AtualizarTabelasFilhas(tabelaBase);
}
