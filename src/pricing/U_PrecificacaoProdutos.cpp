/*
 * Builds the product pricing form on top of TCF_EntryGridXE. The constructor hides the base
 * toolbar buttons this screen does not use, and creates the in-memory worksheet table and the
 * formula workbook. It then lays out two tabs: the worksheet tab (selection panel, parameter rows,
 * banded grid) and the history tab (period, undo bar, master-detail grid). A selection bar below
 * the tabs shows on both. Every button runs through command(), which writes a pending grid edit
 * before the handler runs. Other signals run through guard(). A code field's exit check runs only
 * while the form is visible, and F3 in a code field clicks its search button.
 */
#include "U_PrecificacaoProdutos.h"

#include "WholeSpinBox.h"

#include "BandedGrid.h"
#include "DialogService.h"
#include "EventGuard.h"
#include "FormulaWorkbook.h"
#include "MainTable.h"
#include "MasterDetailModel.h"
#include "MasterDetailView.h"
#include "MemTable.h"
#include "NumEdit.h"
#include "WorksheetRecord.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The form's global pointer. The destructor clears it only when it still points at the form being
// destroyed.
TF_PrecificacaoProdutos *F_PrecificacaoProdutos = nullptr;

namespace {
// Bold navy caption with a plain object name, used to show the description of the chosen warehouse
// or table. The parent takes ownership.
QLabel *navyLabel(const QString &text, QWidget *parent, const char *name)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 128));
    l->setPalette(p);
    return l;
}

// Flat tool button of fixed 28x26 size with one of the style's standard icons. Its icon comes from
// parent->style(), so the parent must not be null. It takes no focus, so clicking it leaves the
// focus in the field or cell being edited.
QToolButton *pictureButton(QWidget *parent, const char *name, QStyle::StandardPixmap icon, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(28, 26);
    return b;
}
} // namespace

// The order matters: the build helpers create the widgets that later steps connect to, add to
// layouts and chain in the tab order.
TF_PrecificacaoProdutos::TF_PrecificacaoProdutos(DbConnection &connection, QWidget *parent)
    : TCF_EntryGridXE(connection, parent), m_connection(connection)
{
    setObjectName(QStringLiteral("F_PrecificacaoProdutos"));
    setWindowTitle(QStringLiteral("Precificação Produtos"));
    // The screen formats in Portuguese (dates dd/mm/yyyy, comma decimals) whatever the host's locale is.
    setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    resize(1197, 551);
    // The casts give the initializer list one element type. Template_Separator2 is already usable
    // as a QWidget pointer.
    for (QWidget *w : {static_cast<QWidget *>(btnNovo), static_cast<QWidget *>(btnAltera), static_cast<QWidget *>(btnExclui),
                       Template_Separator2, static_cast<QWidget *>(btnFiltro), static_cast<QWidget *>(btnImprime)})
        w->hide();
    // The base form's locate button loads the worksheet, after any open cell edit has been
    // written.
    connect(btnLocaliza, &QToolButton::clicked, this, [this] { command([this] { btnLocalizaClick(); }); });

    // The workbook is owned by the form and kept for its whole life.
    XLS = std::make_unique<FormulaWorkbook>();
    MemPlanilha = new MemTable(this);
    MemPlanilha->setObjectName(QStringLiteral("MemPlanilha"));
    WorksheetRecord::defineFields(*MemPlanilha);
    // Grid edits stay on the record until the user leaves the row, as on a data-aware grid.
    MemPlanilha->postOnSetData = false;
    // Runs MemPlanilhaBeforePost each time MemPlanilha posts a record. Because of postOnSetData
    // above, that happens when the row is left, not after each cell edit.
    MemPlanilha->beforePost = [this](MemTable &) { MemPlanilhaBeforePost(); };

    auto *client = new QVBoxLayout(clientArea());
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);
    // The pages are created without a parent; addTab reparents them to the tab widget.
    pcPrincipal = new QTabWidget(clientArea());
    pcPrincipal->setObjectName(QStringLiteral("pcPrincipal"));
    tbsPlanilha = new QWidget;
    tbsPlanilha->setObjectName(QStringLiteral("tbsPlanilha"));
    tbsHistorico = new QWidget;
    tbsHistorico->setObjectName(QStringLiteral("tbsHistorico"));
    pcPrincipal->addTab(tbsPlanilha, QStringLiteral("  Planilha de Precificação  "));
    pcPrincipal->addTab(tbsHistorico, QStringLiteral("  Histórico  "));
    client->addWidget(pcPrincipal, 1);

    auto *page = new QVBoxLayout(tbsPlanilha);
    page->setContentsMargins(2, 2, 2, 2);
    page->setSpacing(2);
    // buildTopPanel and buildParameters create pnlTop and pnParametros, so each must run before
    // its panel is added to the page.
    buildTopPanel(tbsPlanilha);
    page->addWidget(pnlTop);
    buildParameters(tbsPlanilha);
    page->addWidget(pnParametros);
    grdPlanilha = new BandedGrid(tbsPlanilha);
    grdPlanilha->setObjectName(QStringLiteral("grdPlanilha"));
    page->addWidget(grdPlanilha, 1);
    // Needs grdPlanilha and MemPlanilha to exist already.
    configureWorksheetGrid();
    // Grid errors are shown as an error box over this form.
    grdPlanilha->errorHandler = [this](const QString &message) { DialogService::instance().error(this, message); };
    connect(grdPlanilha, &BandedGrid::editValueChanged, this, &TF_PrecificacaoProdutos::viewPlanilhaEditValueChanged);
    // The focused-column handler runs under guard, so a silent abort inside it ends only that
    // handler.
    connect(grdPlanilha, &BandedGrid::focusedColumnChanged, this,
            [this](int previous, int current) { guard([&] { viewPlanilhaFocusedItemChanged(previous, current); }); });
    connect(grdPlanilha, &BandedGrid::focusedRowChanged, this, [this](int sourceRow) {
        // The focused grid row is the worksheet's current record; leaving a row posts its edits.
        if (sourceRow >= 0) guard([&] { MemPlanilha->setCurrentRow(sourceRow); });
    });
    // Both helpers run before pcPrincipal's change signal is connected.
    buildHistoryPage();
    buildSelectionBar();
    client->addWidget(pnlSelecaoRomaneios);
    // Runs pcPrincipalChange on every tab switch.
    connect(pcPrincipal, &QTabWidget::currentChanged, this, [this] { pcPrincipalChange(); });

    // Tab order runs through the selection fields, then the parameters, then the commands left to
    // right. It relies on the widgets made by buildTopPanel and buildParameters.
    setTabOrder(edtAlmoxarifado, edtNumeroTabela);
    setTabOrder(edtNumeroTabela, cbAgrupamento);
    setTabOrder(cbAgrupamento, edtMedia);
    setTabOrder(edtMedia, cbBaseCalculo);
    setTabOrder(cbBaseCalculo, edtMargem);
    setTabOrder(edtMargem, btnAplicarMargem);
    setTabOrder(btnAplicarMargem, btnRecalcularMargem);
    setTabOrder(btnRecalcularMargem, btnPreVisualizar);
    setTabOrder(btnPreVisualizar, btnAplicarPrecos);
}

TF_PrecificacaoProdutos::~TF_PrecificacaoProdutos()
{
    // Closing the window moves the focus out of the code fields: their leave handlers must not run on a
    // form that is going away.
    edtAlmoxarifado->disconnect(this);
    edtNumeroTabela->disconnect(this);
    // Another instance may have replaced the global pointer, so only a pointer to this form is
    // cleared.
    if (F_PrecificacaoProdutos == this) F_PrecificacaoProdutos = nullptr;
}

// Two rows of caption, code field, search button and description. Column 3 takes all spare width,
// so the descriptions absorb resizing.
void TF_PrecificacaoProdutos::buildTopPanel(QWidget *page)
{
    pnlTop = new QFrame(page);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto *grid = new QGridLayout(pnlTop);
    grid->setContentsMargins(6, 4, 6, 4);
    lblAlmoxarifado = new QLabel(QStringLiteral("Almo&xarifado"), pnlTop);
    lblAlmoxarifado->setObjectName(QStringLiteral("lblAlmoxarifado"));
    edtAlmoxarifado = new TNumEdit(pnlTop);
    edtAlmoxarifado->setObjectName(QStringLiteral("edtAlmoxarifado"));
    btnAlmoxarifado = pictureButton(pnlTop, "btnAlmoxarifado", QStyle::SP_FileDialogContentsView, QString());
    lblDescAlmoxarifado = navyLabel(QStringLiteral("<Nenhum>"), pnlTop, "lblDescAlmoxarifado");
    lblDescAlmoxarifado->setTextFormat(Qt::PlainText);
    Label1 = new QLabel(QStringLiteral("&Tabela de Preços (Referência)"), pnlTop);
    Label1->setObjectName(QStringLiteral("Label1"));
    edtNumeroTabela = new TNumEdit(pnlTop);
    edtNumeroTabela->setObjectName(QStringLiteral("edtNumeroTabela"));
    btnPesquisaNumeroTabela = pictureButton(pnlTop, "btnPesquisaNumeroTabela", QStyle::SP_FileDialogContentsView, QString());
    lblTabelaPreco = navyLabel(QStringLiteral("<Nenhum>"), pnlTop, "lblTabelaPreco");
    lblTabelaPreco->setTextFormat(Qt::PlainText);
    // Both code fields hold whole numbers with thousands separators and start empty. This form
    // filters their events so that F3 can open the search.
    for (TNumEdit *e : {edtAlmoxarifado, edtNumeroTabela}) {
        e->setAlignment_(Qt::AlignRight);
        e->setDecimals(0);
        e->setShowSeparator(true);
        e->clear();
        e->setFixedWidth(90);
        e->installEventFilter(this);
    }
    lblAlmoxarifado->setBuddy(edtAlmoxarifado);
    Label1->setBuddy(edtNumeroTabela);
    // The captions are never cut: their column is at least as wide as the longer one needs.
    for (QLabel *l : {lblAlmoxarifado, Label1}) {
        l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        // The '&' mnemonic marker is not drawn, so it is removed before measuring. For example,
        // "Almo&xarifado" is measured as "Almoxarifado", plus 6 pixels.
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QString(l->text()).remove(u'&')) + 6);
    }
    grid->addWidget(lblAlmoxarifado, 0, 0);
    grid->addWidget(edtAlmoxarifado, 0, 1);
    grid->addWidget(btnAlmoxarifado, 0, 2);
    grid->addWidget(lblDescAlmoxarifado, 0, 3);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(edtNumeroTabela, 1, 1);
    grid->addWidget(btnPesquisaNumeroTabela, 1, 2);
    grid->addWidget(lblTabelaPreco, 1, 3);
    grid->setColumnStretch(3, 1);
    // The exit checks run only while the form is visible, so hiding or closing the form does not
    // validate a field.
    connect(edtAlmoxarifado, &TNumEdit::exited, this, [this] {
        if (isVisible()) guard([this] { edtAlmoxarifadoExit(); });
    });
    connect(edtNumeroTabela, &TNumEdit::exited, this, [this] {
        if (isVisible()) guard([this] { edtNumeroTabelaExit(); });
    });
    connect(btnAlmoxarifado, &QToolButton::clicked, this, [this] { command([this] { btnAlmoxarifadoClick(); }); });
    connect(btnPesquisaNumeroTabela, &QToolButton::clicked, this, [this] { command([this] { btnPesquisaNumeroTabelaClick(); }); });
}

void TF_PrecificacaoProdutos::buildParameters(QWidget *page)
{
    pnParametros = new QFrame(page);
    pnParametros->setObjectName(QStringLiteral("pnParametros"));
    pnParametros->setFrameShape(QFrame::StyledPanel);
    // Two rows, so that the commands fit a 1366-wide laptop at the common font sizes: what the worksheet is
    // loaded with, then what is done with it.
    auto *rows = new QVBoxLayout(pnParametros);
    rows->setContentsMargins(6, 3, 6, 3);
    rows->setSpacing(3);
    auto *row = new QHBoxLayout;
    auto *actions = new QHBoxLayout;
    rows->addLayout(row);
    rows->addLayout(actions);
    auto *lblAgrup = new QLabel(QStringLiteral("A&grupamento"), pnParametros);
    cbAgrupamento = new QComboBox(pnParametros);
    cbAgrupamento->setObjectName(QStringLiteral("cbAgrupamento"));
    cbAgrupamento->addItems({QStringLiteral("Familia / Grupo"), QStringLiteral("Linha de Produto")});
    lblAgrup->setBuddy(cbAgrupamento);
    auto *lblMedia = new QLabel(QStringLiteral("Média dos &últimos"), pnParametros);
    edtMedia = new TWholeSpinBox(pnParametros);
    edtMedia->setObjectName(QStringLiteral("edtMedia"));
    // The average covers 1 to 999 months and starts at 3.
    edtMedia->setRange(1, 999);
    edtMedia->setValue(3);
    edtMedia->setSuffix(QStringLiteral(" "));
    lblMedia->setBuddy(edtMedia);
    auto *lblMeses = new QLabel(QStringLiteral("Meses"), pnParametros);
    auto *lblBase = new QLabel(QStringLiteral("&Base Cálculo"), pnParametros);
    cbBaseCalculo = new QComboBox(pnParametros);
    cbBaseCalculo->setObjectName(QStringLiteral("cbBaseCalculo"));
    cbBaseCalculo->addItems({QStringLiteral("Preço Tabela Referencia"), QStringLiteral("Última Entrada"), QStringLiteral("CMP"),
                             QStringLiteral("Última Compra")});
    // Index 1 selects "Última Entrada" as the default base.
    cbBaseCalculo->setCurrentIndex(1);
    lblBase->setBuddy(cbBaseCalculo);
    auto *lblMargem = new QLabel(QStringLiteral("&Margem"), pnParametros);
    edtMargem = new TWholeSpinBox(pnParametros);
    edtMargem->setObjectName(QStringLiteral("edtMargem"));
    // The margin is a whole percentage, positive or negative, within ±999999.
    edtMargem->setRange(-999999, 999999);
    edtMargem->setValue(0);
    edtMargem->setSuffix(QStringLiteral(" %"));
    lblMargem->setBuddy(edtMargem);
    btnAplicarMargem = new QPushButton(QStringLiteral("&Aplicar Margem"), pnParametros);
    btnAplicarMargem->setObjectName(QStringLiteral("btnAplicarMargem"));
    btnRecalcularMargem = new QPushButton(QStringLiteral("&Recalcular Ajustado"), pnParametros);
    btnRecalcularMargem->setObjectName(QStringLiteral("btnRecalcularMargem"));
    btnAplicarPrecos = new QPushButton(QStringLiteral("Aplicar &Preços"), pnParametros);
    btnAplicarPrecos->setObjectName(QStringLiteral("btnAplicarPrecos"));
    // The pale yellow face, flat, whatever the desktop style draws buttons with.
    btnAplicarPrecos->setStyleSheet(QStringLiteral(
        "QPushButton#btnAplicarPrecos { background-color: rgb(254, 231, 137); border: 1px solid rgb(160, 160, 164); "
        "border-radius: 2px; padding: 3px 10px; }"
        "QPushButton#btnAplicarPrecos:focus { border: 1px solid rgb(0, 120, 240); }"
        "QPushButton#btnAplicarPrecos:pressed { background-color: rgb(240, 214, 110); }"));
    for (QWidget *w : std::initializer_list<QWidget *>{lblAgrup, cbAgrupamento, lblMedia, edtMedia, lblMeses, lblBase, cbBaseCalculo}) {
        // For example, with a spacing of 6, the gap before "Média dos últimos" and before "Base
        // Cálculo" is 6 + 6 + 8 = 20 pixels in all, counting the layout's own spacing.
        if (w == lblMedia || w == lblBase) row->addSpacing(row->spacing() + 8); // a gap between the groups
        row->addWidget(w);
    }
    row->addStretch(1);
    // The margin controls sit on the left. After the stretch, the preview and apply buttons are
    // pushed to the right end.
    for (QWidget *w : std::initializer_list<QWidget *>{lblMargem, edtMargem, btnAplicarMargem, btnRecalcularMargem}) actions->addWidget(w);
    actions->addStretch(1);
    btnPreVisualizar = new QPushButton(QStringLiteral("Pré-&visualizar"), pnParametros);
    btnPreVisualizar->setObjectName(QStringLiteral("btnPreVisualizar"));
    btnPreVisualizar->setToolTip(QStringLiteral("Mostra o que \"Aplicar Preços\" gravaria agora, sem gravar nada"));
    actions->addWidget(btnPreVisualizar);
    actions->addWidget(btnAplicarPrecos);
    connect(btnAplicarMargem, &QPushButton::clicked, this, [this] { command([this] { btnAplicarMargemClick(); }); });
    connect(btnRecalcularMargem, &QPushButton::clicked, this, [this] { command([this] { btnRecalcularMargemClick(); }); });
    connect(btnAplicarPrecos, &QPushButton::clicked, this, [this] { command([this] { btnAplicarPrecosClick(); }); });
    connect(btnPreVisualizar, &QPushButton::clicked, this, [this] { command([this] { btnPreVisualizarClick(); }); });
    // An ambiguous number ("1.234") left in a box is refused with the grid's message, and the box keeps its value.
    edtMargem->setCaption(QStringLiteral("Margem"));
    edtMedia->setCaption(QStringLiteral("Média dos últimos"));
    for (TWholeSpinBox *box : {edtMargem, edtMedia})
        connect(box, &TWholeSpinBox::refused, this, [this, box](const QString &message) {
            warn(message);
            box->setFocus();
        });
    // QComboBox::activated fires only on a user choice, so setting the index in code does not
    // regroup the worksheet.
    connect(cbAgrupamento, QOverload<int>::of(&QComboBox::activated), this,
            [this] { guard([this] { cbAgrupamentoPropertiesCloseUp(); }); });
}

// Fixed 33-pixel bar added below the tab widget, so its selection, expand and export buttons stay
// visible on either tab. MarcarTodos takes 1 to select and 0 to clear.
void TF_PrecificacaoProdutos::buildSelectionBar()
{
    pnlSelecaoRomaneios = new QFrame(clientArea());
    pnlSelecaoRomaneios->setObjectName(QStringLiteral("pnlSelecaoRomaneios"));
    pnlSelecaoRomaneios->setFixedHeight(33);
    auto *row = new QHBoxLayout(pnlSelecaoRomaneios);
    row->setContentsMargins(4, 2, 4, 2);
    b_SelecionarTodos = pictureButton(pnlSelecaoRomaneios, "b_SelecionarTodos", QStyle::SP_DialogApplyButton, QStringLiteral("Selecionar Todos"));
    b_DesmarcarTodos = pictureButton(pnlSelecaoRomaneios, "b_DesmarcarTodos", QStyle::SP_DialogCancelButton, QStringLiteral("Desmarcar Todos"));
    b_InverterSelecao = pictureButton(pnlSelecaoRomaneios, "b_InverterSelecao", QStyle::SP_BrowserReload, QStringLiteral("Inverter Seleção"));
    b_Expandir = pictureButton(pnlSelecaoRomaneios, "b_Expandir", QStyle::SP_ArrowDown, QStringLiteral("Expandir Ítens"));
    b_Retrair = pictureButton(pnlSelecaoRomaneios, "b_Retrair", QStyle::SP_ArrowUp, QStringLiteral("Retrair Ítens"));
    btnExportaExcel = pictureButton(pnlSelecaoRomaneios, "btnExportaExcel", QStyle::SP_DialogSaveButton, QStringLiteral("Exportar para Excel"));
    for (QToolButton *b : {b_SelecionarTodos, b_DesmarcarTodos, b_InverterSelecao, b_Expandir, b_Retrair, btnExportaExcel}) row->addWidget(b);
    row->addStretch(1);
    connect(b_SelecionarTodos, &QToolButton::clicked, this, [this] { command([this] { MarcarTodos(1); }); });
    connect(b_DesmarcarTodos, &QToolButton::clicked, this, [this] { command([this] { MarcarTodos(0); }); });
    connect(b_InverterSelecao, &QToolButton::clicked, this, [this] { command([this] { InverterSelecao(); }); });
    connect(b_Expandir, &QToolButton::clicked, this, [this] { command([this] { b_ExpandirClick(); }); });
    connect(b_Retrair, &QToolButton::clicked, this, [this] { command([this] { b_RetrairClick(); }); });
    connect(btnExportaExcel, &QToolButton::clicked, this, [this] { command([this] { btnExportaExcelClick(); }); });
}

// An 88-pixel top panel holds the period row and a grey bar with the undo button. The history grid
// below it takes the rest of the height.
void TF_PrecificacaoProdutos::buildHistoryPage()
{
    auto *page = new QVBoxLayout(tbsHistorico);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *panel = new QFrame(tbsHistorico);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(88);
    auto *pl = new QVBoxLayout(panel);
    pl->setContentsMargins(6, 6, 0, 0);
    auto *period = new QHBoxLayout;
    auto *lblPeriodo = new QLabel(QStringLiteral("&Período"), panel);
    Data = new QDateEdit(panel);
    Data->setObjectName(QStringLiteral("Data"));
    DataFinal = new QDateEdit(panel);
    DataFinal->setObjectName(QStringLiteral("DataFinal"));
    for (QDateEdit *d : {Data, DataFinal}) {
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        d->setCalendarPopup(true);
    }
    lblPeriodo->setBuddy(Data);
    period->addWidget(lblPeriodo);
    period->addWidget(Data);
    period->addWidget(new QLabel(QStringLiteral("a"), panel));
    period->addWidget(DataFinal);
    period->addStretch(1);
    pl->addLayout(period);
    pl->addStretch(1);
    auto *bar = new QFrame(panel);
    bar->setObjectName(QStringLiteral("pnlDesfazer"));
    bar->setFixedHeight(44);
    bar->setAutoFillBackground(true);
    QPalette grey = bar->palette();
    grey.setColor(QPalette::Window, QColor(160, 160, 164));
    bar->setPalette(grey);
    auto *bl = new QHBoxLayout(bar);
    bl->addStretch(1);
    btnDesfazerAtualizacao = new QPushButton(QStringLiteral("&Desfazer Atualização"), bar);
    btnDesfazerAtualizacao->setObjectName(QStringLiteral("btnDesfazerAtualizacao"));
    // Like the picture buttons, the undo button takes no focus.
    btnDesfazerAtualizacao->setFocusPolicy(Qt::NoFocus);
    QFont bold = btnDesfazerAtualizacao->font();
    bold.setBold(true);
    btnDesfazerAtualizacao->setFont(bold);
    QPalette navy = btnDesfazerAtualizacao->palette();
    navy.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    btnDesfazerAtualizacao->setPalette(navy);
    bl->addWidget(btnDesfazerAtualizacao);
    connect(btnDesfazerAtualizacao, &QPushButton::clicked, this, [this] { command([this] { btnDesfazerAtualizacaoClick(); }); });
    pl->addWidget(bar);
    page->addWidget(panel);
    historicoModel = new MasterDetailModel(this);
    grdHistorico = new MasterDetailView(tbsHistorico);
    grdHistorico->setObjectName(QStringLiteral("grdHistorico"));
    // The view draws the rows of historicoModel, created just above with the form as its parent.
    grdHistorico->setMasterDetailModel(historicoModel);
    // Only level 0, column 0 (the master row's selection column) is recoloured. A background of
    // (244,244,244) becomes strong yellow and any other becomes pale yellow, so alternate-row
    // shading survives in two yellows. The focused-row colours are set afterwards, so they win in
    // every column.
    grdHistorico->customDrawCell = [this](GridCellDraw &cell) {
        // The selection column stands out in yellow; the focused row is white on blue in every column.
        if (cell.level == 0 && cell.column == 0)
            cell.background = cell.background == QColor(244, 244, 244) ? QColor(254, 231, 137) : QColor(255, 244, 204);
        if (cell.focusedRow) {
            cell.textColor = Qt::white;
            cell.background = QColor(0, 120, 240);
        }
    };
    page->addWidget(grdHistorico, 1);
}

void TF_PrecificacaoProdutos::guard(const std::function<void()> &handler)
{
    // Catches what the handler throws as the UI loop would: a silent abort ends quietly, and other
    // errors show a box.
    runGuarded(this, handler);
}

void TF_PrecificacaoProdutos::command(const std::function<void()> &handler)
{
    // A button pressed by its shortcut leaves the focus where it was: a cell still being edited is written
    // (through its own part of the grid) before the command reads the worksheet.
    runGuarded(this, [&] {
        // Writes the open cell editor's value before the handler reads MemPlanilha.
        grdPlanilha->finishEditing();
        handler();
    });
}

void TF_PrecificacaoProdutos::warn(const QString &text, const QString &title)
{
    // An empty title falls back to the window title.
    DialogService::instance().warning(this, text, title.isEmpty() ? windowTitle() : title);
}

void TF_PrecificacaoProdutos::showEvent(QShowEvent *event)
{
    // The base is shown first, and FormShow runs on every show, not only the first.
    TCF_EntryGridXE::showEvent(event);
    guard([this] { FormShow(); });
}

bool TF_PrecificacaoProdutos::eventFilter(QObject *watched, QEvent *event)
{
    // F3 in a code field opens its search, whatever the shift state.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F3) {
        if (watched == edtAlmoxarifado) {
            btnAlmoxarifado->click();
            // Returning true consumes F3, so the field never receives it.
            return true;
        }
        if (watched == edtNumeroTabela) {
            btnPesquisaNumeroTabela->click();
            return true;
        }
    }
    // Every other event, and F3 in any other watched object, goes to the base filter.
    return TCF_EntryGridXE::eventFilter(watched, event);
}
