// Loading the worksheet: the checks, the worksheet statement in MainTable and the copy into MemPlanilha.

#include "U_PrecificacaoProdutos.h"

#include "BandedGrid.h"
#include "DbConnection.h"
#include "DialogService.h"
#include "MainTable.h"
#include "MemTable.h"
#include "NumEdit.h"
#include "SilentAbort.h"

#include <QComboBox>
#include <QLocale>
#include "WholeSpinBox.h"
#include <QTabWidget>

namespace {
double numberOrZero(const QString &text)
{
    bool ok = false;
    const QString t = text.trimmed();
    double v = QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(t, &ok); // the codes as the screen shows them
    if (!ok) v = QLocale::c().toDouble(t, &ok);
    return ok ? v : 0;
}
} // namespace

void TF_PrecificacaoProdutos::btnLocalizaClick()
{
    if (pcPrincipal->currentWidget() != tbsPlanilha) {
        listarHistorico();
        return;
    }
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
    if (edtMedia->value() == 0) {
        warn(QStringLiteral("Média dos Últimos Meses não informada!"));
        edtMedia->setFocus();
        throw SilentAbort();
    }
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
    struct EndBusy
    {
        BandedGrid *grid;
        ~EndBusy() { grid->clearBusy(); }
    } endBusy{grdPlanilha};

    MemPlanilha->emptyTable();
    m_precosGravados.clear(); // the prices loaded now are the ones to compare with
    MainTable->Close();
    MainTable->setSQL(m_connection.catalogue().text(QStringLiteral("worksheet")));
    MainTable->setParam(QStringLiteral("codigo_almoxarifado"), numberOrZero(edtAlmoxarifado->text()));
    MainTable->setParam(QStringLiteral("codigo_empresa"), vEmpresaAlmoxarifado);
    MainTable->setParam(QStringLiteral("sequencial_tabela_preco"), vSequencialTabelaPreco);
    MainTable->setParam(QStringLiteral("meses"), double(edtMedia->value()));
    MainTable->setParam(QStringLiteral("base"), cbBaseCalculo->currentIndex());
    MainTable->Open();
    try {
        MemPlanilha->appendFrom(MainTable->statement());
    } catch (...) {
        MemPlanilha->emptyTable();
        throw;
    }
    MainTable->Close();
    grdPlanilha->expandAll();
    grdPlanilha->bestFit();
}
