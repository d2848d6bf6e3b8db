// Loading the worksheet: the checks, the worksheet statement in MainTable and the copy into MemPlanilha.

#include "U_PrecificacaoProdutos.h"

#include "BandedGrid.h"
#include "DbConnection.h"
#include "DialogService.h"
#include "MainTable.h"
#include "MemTable.h"
#include "NumEdit.h"
#include "SilentAbort.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include "WholeSpinBox.h"
#include <QTabWidget>

namespace {
// Empty or unreadable text gives 0. Text is read first in Brazilian Portuguese ("1.234,5" is
// 1234.5), then in the C locale ("1234.5").
double numberOrZero(const QString &text)
{
    bool ok = false;
    const QString t = text.trimmed();
    double v = QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(t, &ok); // the codes as the screen shows them
    if (!ok) v = QLocale::c().toDouble(t, &ok);
    return ok ? v : 0;
}
} // namespace

// While focus is still in a code field, its exit handler has not run, so the looked-up company or
// table sequence may be stale. Running the handler first brings them up to date. A nonzero code
// that still leaves the lookup at 0 stops here.
void TF_PrecificacaoProdutos::ConferirCampos()
{
    QWidget *focus = QApplication::focusWidget();
    if (focus == edtAlmoxarifado) {
        edtAlmoxarifadoExit();
        if (numberOrZero(edtAlmoxarifado->text()) != 0 && vEmpresaAlmoxarifado == 0) throw SilentAbort(); // not found, said
    } else if (focus == edtNumeroTabela) {
        edtNumeroTabelaExit();
        if (numberOrZero(edtNumeroTabela->text()) != 0 && vSequencialTabelaPreco == 0) throw SilentAbort(); // not found, said
    }
}

void TF_PrecificacaoProdutos::ExigirBancoLivre()
{
    // The call is refused when a write is recorded on the connection or the connection is inside a
    // unit. When only the unit is open, a generic wait message is shown.
    if (m_connection.writeInProgress().isEmpty() && !m_connection.inUnit()) return;
    warn(m_connection.writeInProgress().isEmpty()
             ? QStringLiteral("Aguarde: outra gravação está em andamento nesta conexão; nada foi feito.")
             : m_connection.writeInProgressMessage());
    throw SilentAbort();
}

// The ExclusiveWrite is placed in the caller's optional, so it stays held until the caller's block
// ends. A WriteInProgress refusal becomes a warning and a silent abort.
void TF_PrecificacaoProdutos::TomarGravacao(std::optional<ExclusiveWrite> &w, const QString &what)
{
    try {
        w.emplace(m_connection, what);
    } catch (const WriteInProgress &e) {
        warn(e.message());
        throw SilentAbort();
    }
}

// Refuses when the table sequence, storeroom code or company in the fields differ from the ones
// the worksheet was loaded with in vCarga. An empty storeroom field is shown as 0 in the message.
void TF_PrecificacaoProdutos::ConferirPlanilhaCarregada()
{
    const double almoxarifado = numberOrZero(edtAlmoxarifado->text());
    if (vCarga.sequencialTabela == vSequencialTabelaPreco && vCarga.almoxarifado == almoxarifado
        && vCarga.empresa == vEmpresaAlmoxarifado)
        return;
    const QString indicada = vSequencialTabelaPreco != 0
                                 ? QStringLiteral("a Tabela \"%1 - %2\"").arg(edtNumeroTabela->text(), lblTabelaPreco->text())
                                 : QStringLiteral("nenhuma tabela aceita");
    warn(QStringLiteral("A planilha foi carregada para a Tabela \"%1 - %2\" do almoxarifado %3, mas os campos indicam agora %4 do "
                        "almoxarifado %5.\rClique em \"Localiza\" para carregar a planilha dos campos, ou informe de novo a tabela e o "
                        "almoxarifado carregados. Nada foi gravado.")
             .arg(vCarga.numeroTabela, vCarga.descricaoTabela, QString::number(vCarga.almoxarifado, 'g', 15), indicada,
                  edtAlmoxarifado->text().trimmed().isEmpty() ? QStringLiteral("0") : edtAlmoxarifado->text().trimmed()));
    throw SilentAbort();
}

void TF_PrecificacaoProdutos::btnLocalizaClick()
{
    ExigirBancoLivre();
    // On any tab other than the worksheet, the Localiza button lists the history instead.
    if (pcPrincipal->currentWidget() != tbsPlanilha) {
        listarHistorico();
        return;
    }
    ConferirCampos();
    if (numberOrZero(edtAlmoxarifado->text()) == 0) {
        warn(QStringLiteral("Almoxarifado não informado!"));
        edtAlmoxarifado->setFocus();
        throw SilentAbort();
    }
    if (numberOrZero(edtNumeroTabela->text()) == 0) {
        warn(QStringLiteral("Tabela de Referência não informada!"));
        edtNumeroTabela->setFocus();
        throw SilentAbort();
    }
    if (const QString refused = edtMedia->refusal(); !refused.isEmpty()) {
        warn(refused);
        edtMedia->setFocus();
        throw SilentAbort();
    }
    if (edtMedia->value() == 0) {
        warn(QStringLiteral("Média dos Últimos Meses não informada!"));
        edtMedia->setFocus();
        throw SilentAbort();
    }
    // When prices were already adjusted, only an explicit Yes reloads. No is the default answer.
    if (Alteracao
        && DialogService::instance().confirm(
               this, windowTitle(),
               QStringLiteral("Os Preços de alguns produtos já foram Ajustados! Deseja limpar estes valores e efetuar uma nova consulta?"),
               DialogService::Answer::No)
               != DialogService::Answer::Yes)
        throw SilentAbort();
    carregarPlanilha();
    Alteracao = false;
}

void TF_PrecificacaoProdutos::carregarPlanilha()
{
    grdPlanilha->setBusyText(QStringLiteral("     Aguarde...     "));
    // Its destructor clears the grid's busy text on every way out, including when an exception is
    // thrown.
    struct EndBusy
    {
        BandedGrid *grid;
        ~EndBusy() { grid->clearBusy(); }
    } endBusy{grdPlanilha};

    // Everything is cleared before the statement opens. If opening fails, the form is left with no
    // worksheet and vCarga.carregada false.
    MemPlanilha->emptyTable();
    vCarga = {};
    m_precosGravados.clear(); // the prices loaded now are the ones to compare with
    MainTable->Close();
    MainTable->setSQL(m_connection.catalogue().text(QStringLiteral("worksheet")));
    MainTable->setParam(QStringLiteral("codigo_almoxarifado"), numberOrZero(edtAlmoxarifado->text()));
    MainTable->setParam(QStringLiteral("codigo_empresa"), vEmpresaAlmoxarifado);
    MainTable->setParam(QStringLiteral("sequencial_tabela_preco"), vSequencialTabelaPreco);
    MainTable->setParam(QStringLiteral("meses"), double(edtMedia->value()));
    // The base is passed as the combo's index, not its text.
    MainTable->setParam(QStringLiteral("base"), cbBaseCalculo->currentIndex());
    MainTable->Open();
    try {
        MemPlanilha->appendFrom(MainTable->statement());
    } catch (...) {
        // Rows appended before a failure are discarded, so a partial worksheet is never left
        // shown.
        MemPlanilha->emptyTable();
        throw;
    }
    MainTable->Close();
    // vCarga is filled only after a full load. It holds the values that ConferirPlanilhaCarregada
    // and the application compare with later.
    vCarga.carregada = true;
    vCarga.almoxarifado = numberOrZero(edtAlmoxarifado->text());
    vCarga.empresa = vEmpresaAlmoxarifado;
    vCarga.sequencialTabela = vSequencialTabelaPreco;
    vCarga.numeroTabela = edtNumeroTabela->text().trimmed();
    vCarga.descricaoTabela = lblTabelaPreco->text();
    vCarga.tipoPrecoReferencia = m_tipoPrecoReferencia;
    grdPlanilha->expandAll();
    grdPlanilha->bestFit();
}
