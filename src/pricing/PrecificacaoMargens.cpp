// Margins and prices on the worksheet: the selected-row walk, "&Aplicar Margem", "&Recalcular Ajustado",
// grid editing and the before-post rule.

#include "U_PrecificacaoProdutos.h"

#include "BandedGrid.h"
#include "GridModel.h"
#include "MarginRules.h"
#include "MemTable.h"
#include "SilentAbort.h"

#include <QComboBox>
#include <QHash>
#include "WholeSpinBox.h"

// Works on MemPlanilha's current record. CALCULADO comes from the base field picked in
// cbBaseCalculo and the row's MARGEM. With copiarAjustado, AJUSTADO takes that same value;
// otherwise it keeps whatever it had. MARGEM_AJUSTADA is then derived from the resulting AJUSTADO
// and BASE_CALCULO. Alteracao is set, so the row counts as changed.
void TF_PrecificacaoProdutos::RecalcularLinha(bool copiarAjustado)
{
    MemTable &m = *MemPlanilha;
    Alteracao = true;
    const char *field = MarginRules::baseField(cbBaseCalculo->currentIndex());
    // When MarginRules::baseField gives no field for the chosen index, the base is 0 rather than a
    // field read.
    const double base = field ? m.fieldValue(QString::fromLatin1(field)).toDouble() : 0; // empty reads 0
    const double calculado = MarginRules::calculado(base, m.fieldValue(QStringLiteral("MARGEM")).toDouble());
    m.setFieldValue(QStringLiteral("CALCULADO"), calculado);
    if (copiarAjustado) m.setFieldValue(QStringLiteral("AJUSTADO"), calculado);
    m.setFieldValue(QStringLiteral("MARGEM_AJUSTADA"),
                    MarginRules::margemAjustada(m.fieldValue(QStringLiteral("AJUSTADO")).toDouble(), m.fieldValue(QStringLiteral("BASE_CALCULO"))));
}

void TF_PrecificacaoProdutos::MemPlanilhaBeforePost()
{
    // Passes false so a price typed into AJUSTADO survives the post; only CALCULADO and
    // MARGEM_AJUSTADA are refreshed, and only once an edit has set Alteracao.
    if (Alteracao) RecalcularLinha(false);
}

void TF_PrecificacaoProdutos::forEachSelectedRow(const std::function<void()> &act)
{
    // Selection is read from the grid's displayed SELECIONA text, which must be exactly "1". Only
    // records that pass the grid's filter are visited. act gets no row index, so callers act on
    // MemPlanilha's current record.
    const int selColumn = grdPlanilha->columnIndex(QStringLiteral("viewPlanilhaSELECIONA"));
    forEachFilteredRecord([&](int source) {
        if (grdPlanilha->gridModel()->displayText(source, selColumn) != u"1") return;
        act();
    });
}

int TF_PrecificacaoProdutos::ContarSelecionados()
{
    int count = 0;
    forEachSelectedRow([&] { ++count; });
    return count;
}

// Checks run in order: the box's own refusal, a zero margin, then no selected rows. Each one warns
// and aborts before any row is touched. AJUSTADO is left alone, so MARGEM_AJUSTADA is recomputed
// against the price already adjusted.
void TF_PrecificacaoProdutos::btnAplicarMargemClick()
{
    if (MemPlanilha->isEmpty()) return;
    // Alt+A with "1.234" still in the box: refused as leaving the box would, never applied as 1 %.
    if (const QString refused = edtMargem->refusal(); !refused.isEmpty()) {
        warn(refused);
        edtMargem->setFocus();
        throw SilentAbort();
    }
    if (edtMargem->value() == 0) {
        warn(QStringLiteral("Margem não informada!"));
        edtMargem->setFocus();
        throw SilentAbort();
    }
    if (ContarSelecionados() == 0) {
        warn(QStringLiteral("Para aplicar a Margem, é necessário selecionar os produtos!"));
        throw SilentAbort();
    }
    // The margin and the base field are read once, so every selected row gets the same margin and
    // the same base column.
    const double margem = edtMargem->value();
    const char *field = MarginRules::baseField(cbBaseCalculo->currentIndex());
    forEachSelectedRow([&] {
        MemTable &m = *MemPlanilha;
        m.edit();
        m.setFieldValue(QStringLiteral("MARGEM"), margem);
        const double base = field ? m.fieldValue(QString::fromLatin1(field)).toDouble() : 0;
        m.setFieldValue(QStringLiteral("CALCULADO"), MarginRules::calculado(base, margem));
        m.setFieldValue(QStringLiteral("MARGEM_AJUSTADA"),
                        MarginRules::margemAjustada(m.fieldValue(QStringLiteral("AJUSTADO")).toDouble(),
                                                    m.fieldValue(QStringLiteral("BASE_CALCULO"))));
        // Each row is posted on its own; Alteracao is set after the first post, so posts on later
        // rows also pass the before-post recalculation.
        m.post();
        Alteracao = true;
    });
}

// Replaces every selected row's AJUSTADO with its CALCULADO, discarding manual adjustments, and
// recomputes MARGEM_AJUSTADA; refuses when nothing is selected.
void TF_PrecificacaoProdutos::btnRecalcularMargemClick()
{
    if (MemPlanilha->isEmpty()) return;
    if (ContarSelecionados() == 0) {
        warn(QStringLiteral("Para Recalcular Ajustado, é necessário selecionar os produtos!"));
        throw SilentAbort();
    }
    forEachSelectedRow([&] {
        MemTable &m = *MemPlanilha;
        m.edit();
        m.setFieldValue(QStringLiteral("AJUSTADO"), m.fieldValue(QStringLiteral("CALCULADO")));
        m.setFieldValue(QStringLiteral("MARGEM_AJUSTADA"),
                        MarginRules::margemAjustada(m.fieldValue(QStringLiteral("AJUSTADO")).toDouble(),
                                                    m.fieldValue(QStringLiteral("BASE_CALCULO"))));
        m.post();
        Alteracao = true;
    });
}

// Only edits to MARGEM or AJUSTADO mark the worksheet changed; other columns leave Alteracao as it
// was.
void TF_PrecificacaoProdutos::viewPlanilhaEditValueChanged(int column)
{
    if (column == grdPlanilha->columnIndex(QStringLiteral("viewPlanilhaMARGEM"))
        || column == grdPlanilha->columnIndex(QStringLiteral("viewPlanilhaAJUSTADO")))
        Alteracao = true;
}

void TF_PrecificacaoProdutos::viewPlanilhaFocusedItemChanged(int previous, int current)
{
    Q_UNUSED(current);
    // Leaving the MARGEM column of a row in edit recomputes at once and copies CALCULADO into
    // AJUSTADO, so a new margin resets the adjusted price. Leaving AJUSTADO does not, so a typed
    // price is kept.
    if (MemPlanilha->state() == MemTable::State::Edit && previous == grdPlanilha->columnIndex(QStringLiteral("viewPlanilhaMARGEM")))
        RecalcularLinha(true);
}
