// Applying prices: the adjusted prices of the selected rows go to the reference table with a history entry,
// then every child table of the reference table is recomputed.

#include "U_PrecificacaoProdutos.h"

#include "BandedGrid.h"
#include "BusyProgress.h"
#include "ChildTablePropagation.h"
#include "DbConnection.h"
#include "DialogService.h"
#include "GridDelegate.h"
#include "GridModel.h"
#include "MemTable.h"
#include "MemTableSuspension.h"
#include "NumEdit.h"
#include "PriceApplication.h"
#include "PricingReport.h"
#include "SilentAbort.h"

#include <QComboBox>
#include <QLabel>

// The write side reports to the form: failures in the error box, progress over the form.
FormPricingReport::FormPricingReport(QWidget *form, BusyProgress *busy) : m_form(form), m_busy(busy) {}

void FormPricingReport::error(const QString &message)
{
    DialogService::instance().error(m_form, message);
}

void FormPricingReport::progress(const QString &unit, qint64 done, qint64 total)
{
    if (m_busy) m_busy->setProgress(unit, done, total);
}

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
    QList<PriceToApply> rows;
    forEachSelectedRow([&] {
        const MemTable &m = *MemPlanilha;
        rows.append({m.fieldValue(QStringLiteral("SEQUENCIAL_ITEM_PRECO")).toDouble(), m.fieldValue(QStringLiteral("AJUSTADO")).toDouble(),
                     m.fieldValue(QStringLiteral("PRECO_ANTERIOR")), m.fieldValue(QStringLiteral("BASE_CALCULO")),
                     m.fieldValue(QStringLiteral("MARGEM")), m.fieldValue(QStringLiteral("CALCULADO"))});
    });
    {
        BusyProgress busy(this, QStringLiteral("     Aguarde...     "));
        FormPricingReport report(this, &busy);
        PriceApplication application(m_connection, *XLS, &report);
        application.sequencialTabelaPreco = vSequencialTabelaPreco;
        application.vEmpresaAlmoxarifado = vEmpresaAlmoxarifado;
        application.tipoPrecoReferencia = m_tipoPrecoReferencia;
        application.tipoBase = cbBaseCalculo->currentText();
        vAtualizouFilha = application.run(rows).atualizouFilha;
    }
    Alteracao = false;
    DialogService::instance().information(this, QStringLiteral("Atualização concluída com sucesso!"), windowTitle());
}

bool TF_PrecificacaoProdutos::AtualizarTabelasFilhas(double tabelaBase)
{
    BusyProgress busy(this, QStringLiteral("     Aguarde...     "));
    FormPricingReport report(this, &busy);
    ChildTablePropagation propagation(m_connection, *XLS, &report);
    propagation.vEmpresaAlmoxarifado = vEmpresaAlmoxarifado;
    propagation.tipoPrecoReferencia = m_tipoPrecoReferencia;
    return propagation.AtualizarTabelasFilhas(tabelaBase);
}
