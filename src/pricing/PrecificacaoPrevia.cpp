/*
 * Builds a read-only dialog from a PricePreview: a per-table summary, a failures box, a grouped
 * detail grid and an explanation pane. The detail grid is backed by a local MemTable with one
 * record per preview line. Its LINHA field keeps the line's index, so the focused row leads back
 * to the line and, through its outcome index, to the text in mostrarExplicacao. The limit spin box
 * colours variations at draw time and only forces a repaint when it changes. resizeEvent sizes the
 * summary and shares the splitter height until the user drags it. Aplicar accepts and Fechar
 * rejects; nothing is written here.
 */
#include "PrecificacaoPrevia.h"

#include "BandedGrid.h"
#include "DecimalNumber.h"
#include "EventGuard.h"
#include "ExcelExport.h"
#include "GridView.h"
#include "MemTable.h"

#include <QDoubleSpinBox>
#include <QLocale>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Numbers as the worksheet shows them: a comma for decimals, a dot grouping thousands.
QString percent(double v)
{
    // Two decimals from DecimalNumber::format, followed by a percent sign.
    return DecimalNumber::format(v, 2) + u'%';
}

QString count(int n)
{
    // Brazilian grouping, so 1234 shows as "1.234".
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n);
}
} // namespace

TF_PreVisualizacao::TF_PreVisualizacao(PricePreview preview, QWidget *parent) : QDialog(parent), m_preview(std::move(preview))
{
    setObjectName(QStringLiteral("F_PreVisualizacao"));
    setWindowTitle(QStringLiteral("Pré-visualização"));
    setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Most of the screen it opens on (1200x760 at least where the screen allows).
    const QRect available = (parent ? parent->screen() : screen())->availableGeometry();
    // Each side is the larger of 85 % of the screen and 1200 (or 760) capped to the screen. A
    // 1920-wide screen gives max(1200, 1632) = 1632; a 1000-wide one gives max(1000, 850) = 1000.
    resize(std::max(std::min(1200, available.width()), available.width() * 85 / 100),
           std::max(std::min(760, available.height()), available.height() * 85 / 100));
    auto *layout = new QVBoxLayout(this);

    // One row per table; the 11 columns match both the header labels and the cells built below.
    tblResumo = new QTableWidget(int(m_preview.tables.size()), 11, this);
    tblResumo->setObjectName(QStringLiteral("tblResumo"));
    tblResumo->setHorizontalHeaderLabels({QStringLiteral("Tabela"), QStringLiteral("Alterados"), QStringLiteral("Sem alteração"),
                                          QStringLiteral("Incluídos"), QStringLiteral("Excluídos"), QStringLiteral("Sem base"),
                                          QStringLiteral("Erros de fórmula"), QStringLiteral("Valores de erro"),
                                          QStringLiteral("Variação média"), QStringLiteral("Maior alta"), QStringLiteral("Maior baixa")});
    tblResumo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblResumo->verticalHeader()->hide();
    for (int r = 0; r < m_preview.tables.size(); ++r) {
        const PricePreview::Table &t = m_preview.tables[r];
        const QStringList cells{t.tabela, count(t.changed), count(t.unchanged), count(t.inserted), count(t.deleted), count(t.semBase),
                                count(t.formulaErrors), count(t.errorValues), percent(t.average), percent(t.largestIncrease),
                                percent(t.largestDecrease)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Column 0 is the table name and stays left-aligned; every count and percentage is
            // right-aligned.
            if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            tblResumo->setItem(r, c, item);
        }
    }
    tblResumo->resizeColumnsToContents();
    tblResumo->resizeRowsToContents();
    // The numbers whole; the table's name takes what is left (elided when the window is narrow), so the
    // last columns are never scrolled out of view.
    tblResumo->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tblResumo->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tblResumo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tblResumo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tblResumo->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    layout->addWidget(tblResumo);

    // What the real run would report as failures, listed here instead of one box each.
    txtFalhas = new QPlainTextEdit(this);
    txtFalhas->setObjectName(QStringLiteral("txtFalhas"));
    txtFalhas->setReadOnly(true);
    // Works on a copy, so the failures kept in m_preview stay untouched; the child-table warning
    // is put first.
    QStringList falhas = m_preview.failures;
    const QString pendente = pendingText(m_preview.results);
    if (!pendente.isEmpty()) falhas.prepend(QStringLiteral("Nem tudo seria gravado nas tabelas filhas:\n") + pendente);
    txtFalhas->setPlainText(falhas.join(u'\n'));
    // The box is capped at about five text lines plus 12 px for frame and margins; longer lists
    // scroll.
    txtFalhas->setMaximumHeight(txtFalhas->fontMetrics().lineSpacing() * 5 + 12);
    // Hidden entirely when there are neither failures nor pending child-table writes.
    txtFalhas->setVisible(!falhas.isEmpty());
    layout->addWidget(txtFalhas);

    // The detail, grouped by table.
    m_rows = new MemTable(this);
    using K = MemTable::FieldKind;
    m_rows->setFields({{QStringLiteral("TABELA"), K::Text}, {QStringLiteral("CODIGO_PRODUTO"), K::Text},
                       {QStringLiteral("DESCRICAO"), K::Text}, {QStringLiteral("PRECO_ATUAL"), K::Real},
                       {QStringLiteral("PRECO_NOVO"), K::Real}, {QStringLiteral("VARIACAO"), K::Real},
                       {QStringLiteral("RESULTADO"), K::Text}, {QStringLiteral("LINHA"), K::Real}});
    for (size_t i = 0; i < m_preview.lines.size(); ++i) {
        const PricePreview::Line &l = m_preview.lines[i];
        // A missing price is stored as null, so its cell is empty. VARIACAO is filled only when
        // both prices exist. The index i goes into LINHA as a Real.
        m_rows->appendRecord({l.tabela, l.codigo, l.descricao, l.hasAtual ? QVariant(l.atual) : QVariant(),
                              l.hasNovo ? QVariant(l.novo) : QVariant(), l.hasAtual && l.hasNovo ? QVariant(l.variacao()) : QVariant(),
                              l.resultado, double(i)});
    }
    auto *limitRow = new QHBoxLayout;
    limitRow->addWidget(new QLabel(QStringLiteral("Destacar em vermelho variações além de"), this));
    edtLimite = new QDoubleSpinBox(this);
    edtLimite->setObjectName(QStringLiteral("edtLimite"));
    edtLimite->setRange(0, 1000);
    edtLimite->setValue(20);
    edtLimite->setSuffix(QStringLiteral(" %"));
    limitRow->addWidget(edtLimite);
    limitRow->addStretch(1);
    layout->addLayout(limitRow);

    auto *split = new QSplitter(Qt::Vertical, this);
    grdPrevia = new BandedGrid(split);
    grdPrevia->setObjectName(QStringLiteral("grdPrevia"));
    QVector<GridColumn> cols;
    // Negative decimals mark a text column, which stays left-aligned. offered follows visible, so
    // a hidden column is also not offered to the user.
    auto add = [&](const char *field, const QString &caption, int decimals, int width, bool visible = true) {
        GridColumn c;
        c.name = QStringLiteral("viewPrevia") + QString::fromLatin1(field);
        c.caption = caption;
        c.field = m_rows->fieldIndex(QString::fromLatin1(field));
        c.decimals = decimals;
        c.width = width;
        c.visible = visible;
        c.offered = visible;
        if (decimals >= 0) c.alignment = Qt::AlignRight | Qt::AlignVCenter;
        cols << c;
    };
    add("TABELA", QStringLiteral("Tabela"), -1, 220);
    add("CODIGO_PRODUTO", QStringLiteral("Produto"), -1, 80);
    add("DESCRICAO", QStringLiteral("Descrição"), -1, 320);
    add("PRECO_ATUAL", QStringLiteral("Preço atual"), 4, 100);
    add("PRECO_NOVO", QStringLiteral("Preço novo"), 4, 100);
    add("VARIACAO", QStringLiteral("Variação %"), 2, 90);
    add("RESULTADO", QStringLiteral("Resultado"), -1, 140);
    // LINHA is hidden and only maps a grid row back to its preview line.
    add("LINHA", QString(), 0, 40, false);
    grdPrevia->setBands({{QStringLiteral("Preços"), {}, GridBand::Fixed::None}});
    grdPrevia->setColumns(cols);
    grdPrevia->setSourceModel(m_rows);
    // Groups by column 0 (TABELA) and opens every group, so each line is visible at once.
    grdPrevia->setGrouping({0});
    grdPrevia->expandAll();
    const int variacao = grdPrevia->columnIndex(QStringLiteral("viewPreviaVARIACAO"));
    grdPrevia->customDrawCell = [this, variacao](GridCellDraw &cell) {
        // Group rows (sourceRow < 0), other columns and null variations keep the default colour.
        if (cell.column != variacao || cell.sourceRow < 0 || m_rows->isNull(cell.sourceRow, m_rows->fieldIndex(QStringLiteral("VARIACAO"))))
            return;
        const double v = m_rows->asDouble(cell.sourceRow, m_rows->fieldIndex(QStringLiteral("VARIACAO")));
        // Uses the absolute value, so drops count too. With the limit at 20, -25 and 25 turn red;
        // 20 itself and 15 do not.
        if (std::fabs(v) > edtLimite->value()) cell.textColor = QColor(220, 0, 0);
    };
    connect(edtLimite, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] {
        // Only the painting depends on the limit, so repainting views 0 to 2 is enough; no data
        // changes.
        for (int p = 0; p < 3; ++p) grdPrevia->view(p)->viewport()->update();
    });
    txtExplicacao = new QPlainTextEdit(split);
    txtExplicacao->setObjectName(QStringLiteral("txtExplicacao"));
    txtExplicacao->setReadOnly(true); // selectable and copyable
    txtExplicacao->setPlaceholderText(QStringLiteral("Escolha um produto de uma tabela filha para ver como o preço foi calculado."));
    split->addWidget(grdPrevia);
    split->addWidget(txtExplicacao);
    split->setChildrenCollapsible(false);
    // Extra height goes to the grid; the explanation pane keeps the size resizeEvent gives it.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    m_split = split;
    layout->addWidget(split, 1);
    connect(grdPrevia, &BandedGrid::focusedRowChanged, this, &TF_PreVisualizacao::mostrarExplicacao);
    // After a manual drag, resizeEvent stops re-sharing the splitter height.
    connect(split, &QSplitter::splitterMoved, this, [this] { m_userMovedSplit = true; });

    auto *buttons = new QHBoxLayout;
    auto *exportar = new QPushButton(QStringLiteral("&Exportar"), this);
    exportar->setObjectName(QStringLiteral("btnExportar"));
    // The form's own mnemonic for applying prices (Alt+P); Alt+A there applies a margin, and is nothing here.
    auto *aplicar = new QPushButton(QStringLiteral("Aplicar &Preços"), this);
    aplicar->setObjectName(QStringLiteral("btnAplicar"));
    auto *fechar = new QPushButton(QStringLiteral("&Fechar"), this);
    fechar->setObjectName(QStringLiteral("btnFechar"));
    buttons->addWidget(exportar);
    buttons->addStretch(1);
    buttons->addWidget(aplicar);
    buttons->addWidget(fechar);
    layout->addLayout(buttons);
    connect(exportar, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { ExportGridToXls(this, *grdPrevia); }); });
    // Accepting only closes the dialog; applying is left to the code that opened it.
    connect(aplicar, &QPushButton::clicked, this, &QDialog::accept);
    connect(fechar, &QPushButton::clicked, this, &QDialog::reject);
}

int TF_PreVisualizacao::summaryHeight() const
{
    // The header and every row, with the frame and a horizontal scroll bar when the columns do not fit.
    int h = tblResumo->horizontalHeader()->sizeHint().height() + 2 * tblResumo->frameWidth();
    for (int r = 0; r < tblResumo->rowCount(); ++r) h += tblResumo->rowHeight(r);
    if (tblResumo->horizontalHeader()->length() > tblResumo->viewport()->width()) h += tblResumo->horizontalScrollBar()->sizeHint().height();
    return h;
}

void TF_PreVisualizacao::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The summary shows every table when the window allows it (up to a third of its height); of what is
    // left, the explanation gets a fifth (at least six lines) and the detail the rest.
    tblResumo->setFixedHeight(std::max(tblResumo->horizontalHeader()->sizeHint().height() + tblResumo->rowHeight(0),
                                       std::min(summaryHeight(), height() / 3)));
    if (!m_splitPlaced || !m_userMovedSplit) {
        const int total = m_split->height();
        const int lines = txtExplicacao->fontMetrics().lineSpacing();
        // The explanation gets a fifth of the splitter, at least six lines plus frame and 8 px,
        // and never more than half. With total 600, a 16 px line and a 1 px frame: max(106, 120) =
        // 120, then min(300, 120) = 120, leaving 480 for the grid.
        const int explanation = std::min(total / 2, std::max(6 * lines + 2 * txtExplicacao->frameWidth() + 8, total / 5));
        // Blocks splitterMoved so this placement is not mistaken for a user drag.
        QSignalBlocker block(m_split);
        m_split->setSizes({total - explanation, explanation});
        // Stays false while the splitter has no height yet, so the next resize places it again.
        m_splitPlaced = total > 0;
    }
}

void TF_PreVisualizacao::mostrarExplicacao(int sourceRow)
{
    // A group row or an invalid row clears the pane instead of indexing m_preview.lines.
    if (sourceRow < 0 || sourceRow >= m_rows->recordCount()) {
        txtExplicacao->clear();
        return;
    }
    const auto line = size_t(m_rows->asDouble(sourceRow, m_rows->fieldIndex(QStringLiteral("LINHA"))));
    const PricePreview::Line &l = m_preview.lines[line];
    // A negative outcome marks a reference-table line with no computed outcome, so a fixed note
    // replaces PricePreview::explain.
    if (l.outcome < 0) {
        txtExplicacao->setPlainText(QStringLiteral("Produto %1 - %2 da tabela de referência %3: o preço ajustado é gravado arredondado a 4 casas.")
                                        .arg(l.codigo, l.descricao, l.tabela));
        return;
    }
    txtExplicacao->setPlainText(PricePreview::explain(m_preview.outcomes[size_t(l.outcome)]));
}
