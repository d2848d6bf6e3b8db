// Applying prices: the adjusted prices of the selected rows go to the reference table with a history entry,
// then every child table of the reference table is recomputed.

#include "U_PrecificacaoProdutos.h"

#include "BandedGrid.h"
#include "BusyProgress.h"
#include "ChildTablePropagation.h"
#include "DbConnection.h"
#include "DecimalNumber.h"
#include "DialogService.h"
#include "GridDelegate.h"
#include "GridModel.h"
#include "MemTable.h"
#include "MemTableSuspension.h"
#include "NumEdit.h"
#include "PriceApplication.h"
#include "PriceTableLock.h"
#include "PrecificacaoPrevia.h"
#include "PricePreview.h"
#include "PricingReport.h"
#include "SilentAbort.h"
#include "SqlStatement.h"

#include <cmath>
#include <optional>

#include <QComboBox>
#include <QLabel>
#include <QLocale>

// The write side reports to the form: failures in the error box, progress over the form.
FormPricingReport::FormPricingReport(QWidget *form, BusyProgress *busy) : m_form(form), m_busy(busy) {}

void FormPricingReport::error(const QString &message)
{
    DialogService::instance().error(m_form, message);
}

void FormPricingReport::formulaError(const QString &tableNumber, const QString &message)
{
    if (tableNumber == m_ignoredTable) {
        ++m_ignored;
        return;
    }
    if (DialogService::instance().messageWithChoice(m_form, QString(), message, DialogService::Icon::Error,
                                                    QStringLiteral("Ignorar os demais desta tabela"))
        == DialogService::Answer::Yes) {
        m_ignoredTable = tableNumber;
        m_ignored = 0;
    }
}

void FormPricingReport::childTableDone(const QString &tableNumber)
{
    if (tableNumber != m_ignoredTable) return;
    if (m_ignored > 0)
        DialogService::instance().error(m_form, QStringLiteral("Mais %1 produto(s) da tabela %2 ficaram sem o preço gravado pela mesma falha na fórmula.")
                                                    .arg(m_ignored)
                                                    .arg(tableNumber));
    m_ignoredTable.clear();
    m_ignored = 0;
}

void FormPricingReport::progress(const QString &unit, qint64 done, qint64 total)
{
    if (m_busy) m_busy->setProgress(unit, done, total);
}

// Prices changed since the load by someone else: the current reference price of each selected item against
// the price loaded with the worksheet (or the one this form wrote since, undo included). Any difference is
// told before the confirmation, and the user chooses to go on or to stop (and reload); Enter stops.
void TF_PrecificacaoProdutos::VerificarPrecosAlterados(const QList<PriceToApply> &rows, const QStringList &codes)
{
    // One read of the table's prices instead of one per row.
    const QHash<qint64, QVariant> atual = currentItemPrices(m_connection, vCarga.sequencialTabela);
    QStringList changed;
    int count = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const PriceToApply &r = rows[i];
        const qint64 item = qint64(r.sequencialItemPreco);
        const auto found = atual.constFind(item);
        const bool exists = found != atual.cend();
        const QVariant now = exists ? *found : QVariant();
        const auto written = m_precosGravados.constFind(item);
        const bool own = written != m_precosGravados.cend();
        const QVariant expected = own ? *written : r.precoAnterior;
        const bool same = exists && now.isNull() == expected.isNull()
                          && (now.isNull() || DecimalNumber::sameAt(now.toDouble(), expected.toDouble(), 4));
        if (same) continue;
        ++count;
        if (changed.size() < 5)
            changed << QStringLiteral("%1: %2 → %3")
                           .arg(codes.value(i), expected.isNull() ? QStringLiteral("sem preço") : DecimalNumber::format(expected.toDouble(), 4, false),
                                !exists ? QStringLiteral("excluído")
                                        : now.isNull() ? QStringLiteral("sem preço") : DecimalNumber::format(now.toDouble(), 4, false));
    }
    if (count == 0) return;
    const QString text = QStringLiteral("%1 produto(s) tiveram o preço alterado por outro usuário desde a carga da planilha.").arg(count)
                         + u'\r' + changed.join(u'\r') + (count > changed.size() ? QStringLiteral("\r...") : QString())
                         + QStringLiteral("\rDeseja continuar mesmo assim?");
    if (DialogService::instance().confirm(this, windowTitle(), text, DialogService::Answer::No) != DialogService::Answer::Yes)
        throw SilentAbort();
}

bool TF_PrecificacaoProdutos::ExisteAjustadoInvalido()
{
    const int column = grdPlanilha->columnIndex(QStringLiteral("viewPlanilhaAJUSTADO"));
    m_ajustadosInvalidos = 0;
    m_primeiroAjustadoInvalido = -1;
    forEachFilteredRecord([&](int source) {
        if (grdPlanilha->gridModel()->displayText(source, grdPlanilha->columnIndex(QStringLiteral("viewPlanilhaSELECIONA"))) != u"1")
            return;
        bool ok = false;
        double v = GridDelegate::parsePortuguese(grdPlanilha->gridModel()->displayText(source, column), &ok);
        if (!ok) v = 0; // empty or unreadable counts as zero
        if (v > 0) return;
        if (m_ajustadosInvalidos++ == 0) m_primeiroAjustadoInvalido = source; // the first in view order
    });
    return m_ajustadosInvalidos > 0;
}

// Steps 1 to 4 of the application, shared with the preview: the selected rows to apply, or a refusal.
QList<PriceToApply> TF_PrecificacaoProdutos::LinhasParaAplicar(QStringList *codes)
{
    ConferirCampos();
    ConferirPlanilhaCarregada();
    if (!vFormulaValida) {
        warn(tituloAvisoFormula(edtNumeroTabela->text(), lblTabelaPreco->text()));
        throw SilentAbort();
    }
    if (ContarSelecionados() == 0) {
        warn(QStringLiteral("Não há registros selecionados para aplicar preços!"));
        throw SilentAbort();
    }
    if (ExisteAjustadoInvalido()) {
        // The rule's text, then how many and where: the focus goes to the first such row's "Ajustado".
        warn(QStringLiteral("Para aplicar preços, todos os registros selecionados devem estar com a coluna \"Ajustado\" maior que zero!")
             + QStringLiteral("\r%1 registro(s) selecionado(s) sem \"Ajustado\" maior que zero; o primeiro está em foco na planilha.")
                   .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(m_ajustadosInvalidos)));
        if (m_primeiroAjustadoInvalido >= 0) {
            pcPrincipal->setCurrentWidget(tbsPlanilha);
            grdPlanilha->setFocusedSourceRow(m_primeiroAjustadoInvalido, grdPlanilha->columnIndex(QStringLiteral("viewPlanilhaAJUSTADO")));
        }
        throw SilentAbort();
    }
    QList<PriceToApply> rows;
    const MemTableSuspension collecting(*MemPlanilha);
    forEachSelectedRow([&] {
        const MemTable &m = *MemPlanilha;
        rows.append({m.fieldValue(QStringLiteral("SEQUENCIAL_ITEM_PRECO")).toDouble(), m.fieldValue(QStringLiteral("AJUSTADO")).toDouble(),
                     m.fieldValue(QStringLiteral("PRECO_ANTERIOR")), m.fieldValue(QStringLiteral("BASE_CALCULO")),
                     m.fieldValue(QStringLiteral("MARGEM")), m.fieldValue(QStringLiteral("CALCULADO"))});
        if (codes) *codes << QString::number(m.fieldValue(QStringLiteral("CODIGO_PRODUTO")).toDouble(), 'g', 15);
    });
    return rows;
}

void TF_PrecificacaoProdutos::ConfigurarAplicacao(PriceApplication &application) const
{
    application.sequencialTabelaPreco = vCarga.sequencialTabela;
    application.numeroTabela = vCarga.numeroTabela;
    application.vEmpresaAlmoxarifado = vCarga.empresa;
    application.tipoPrecoReferencia = vCarga.tipoPrecoReferencia;
    application.tipoBase = cbBaseCalculo->currentText();
}

namespace {
// The preview's report: progress over the form, failures kept for the preview window (which counts and lists
// them) instead of a box each before it opens.
class PreviewReport : public PricingReport
{
public:
    explicit PreviewReport(BusyProgress *busy) : m_busy(busy) {}
    void error(const QString &message) override
    {
        if (failures.size() < shown) failures << message;
        ++total;
    }
    void progress(const QString &unit, qint64 done, qint64 all) override
    {
        if (m_busy) m_busy->setProgress(unit, done, all);
    }
    QStringList listed() const
    {
        QStringList out = failures;
        if (total > shown) out << QStringLiteral("... e mais %1 falha(s)").arg(total - shown);
        return out;
    }

private:
    static constexpr qsizetype shown = 200;
    BusyProgress *m_busy;
    QStringList failures;
    qsizetype total = 0;
};
} // namespace

void TF_PrecificacaoProdutos::btnPreVisualizarClick()
{
    if (MemPlanilha->isEmpty()) return;
    ExigirBancoLivre();
    QStringList codes;
    const QList<PriceToApply> rows = LinhasParaAplicar(&codes);
    VerificarPrecosAlterados(rows, codes);
    std::optional<PricePreview> preview;
    {
        // The preview runs the application inside a transaction it rolls back: nothing else may write meanwhile.
        std::optional<ExclusiveWrite> writing;
        TomarGravacao(writing, QStringLiteral("a pré-visualização da tabela %1").arg(vCarga.numeroTabela));
        BusyProgress busy(this, QStringLiteral("     Aguarde...     "));
        PreviewReport report(&busy);
        PriceApplication application(m_connection, *XLS, &report);
        ConfigurarAplicacao(application);
        preview = PricePreview::compute(m_connection, application, rows);
        preview->failures = report.listed();
    }
    TF_PreVisualizacao dialog(std::move(*preview), this);
    if (dialog.exec() == QDialog::Accepted) btnAplicarPrecosClick();
}

void TF_PrecificacaoProdutos::btnAplicarPrecosClick()
{
    if (MemPlanilha->isEmpty()) return;
    ExigirBancoLivre();
    QStringList codes;
    const QList<PriceToApply> rows = LinhasParaAplicar(&codes);
    VerificarPrecosAlterados(rows, codes);
    // The table the worksheet was loaded for (the fields name it too: LinhasParaAplicar refused otherwise).
    const QString pergunta = QStringLiteral("Confirma a atualização do Preço Ajustado dos Produtos selecionados na Tabela \"")
                             + vCarga.numeroTabela + QStringLiteral(" - ") + vCarga.descricaoTabela
                             + QStringLiteral("\" e tabelas filhas?");
    if (DialogService::instance().confirm(this, windowTitle(), pergunta) != DialogService::Answer::Yes) throw SilentAbort();

    vAtualizouFilha = false;
    const MemTableSuspension suspension(*MemPlanilha);
    QString pendente;
    {
        std::optional<ExclusiveWrite> writing;
        TomarGravacao(writing, QStringLiteral("a aplicação de preços da tabela %1").arg(vCarga.numeroTabela));
        BusyProgress busy(this, QStringLiteral("     Aguarde...     "));
        FormPricingReport report(this, &busy);
        PriceApplication application(m_connection, *XLS, &report);
        ConfigurarAplicacao(application);
        // What this form wrote is no one else's change: a second application without reloading is not
        // warned. Also the prices stored before a failure.
        auto lembrar = [&] {
            for (auto it = application.precosGravados.cbegin(); it != application.precosGravados.cend(); ++it)
                m_precosGravados.insert(it.key(), it.value());
        };
        try {
            const PriceApplication::Result result = application.run(rows);
            vAtualizouFilha = result.atualizouFilha;
            pendente = pendingText(result.tabelas, u'\r');
        } catch (...) {
            lembrar();
            throw;
        }
        lembrar();
    }
    Alteracao = false;
    // "concluída com sucesso" only when everything was written; otherwise what was not, table by table.
    if (pendente.isEmpty())
        DialogService::instance().information(this, QStringLiteral("Atualização concluída com sucesso!"), windowTitle());
    else
        DialogService::instance().warning(this, QStringLiteral("A tabela de referência foi atualizada, mas nem tudo foi gravado nas tabelas filhas:\r")
                                                    + pendente,
                                          windowTitle());
}

bool TF_PrecificacaoProdutos::AtualizarTabelasFilhas(double tabelaBase)
{
    std::optional<ExclusiveWrite> writing;
    TomarGravacao(writing, QStringLiteral("o recálculo das tabelas filhas"));
    BusyProgress busy(this, QStringLiteral("     Aguarde...     "));
    FormPricingReport report(this, &busy);
    ChildTablePropagation propagation(m_connection, *XLS, &report);
    propagation.vEmpresaAlmoxarifado = vCarga.carregada ? vCarga.empresa : vEmpresaAlmoxarifado;
    propagation.tipoPrecoReferencia = vCarga.carregada ? vCarga.tipoPrecoReferencia : m_tipoPrecoReferencia;
    return propagation.AtualizarTabelasFilhas(tabelaBase);
}
