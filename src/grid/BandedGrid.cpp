/*
 * Shows one proxy model through three table views placed side by side. Columns of bands fixed left
 * or right go in the outer views and all others in the middle one, so fixed columns stay put while
 * the middle scrolls sideways. All three views share the model and one selection model, and their
 * vertical scroll bars are tied together so rows stay level. Column, band and visibility changes
 * go to the model first and then through applyColumnLayout, which hides each column in every part
 * but its own, sizes the fixed parts and spans group rows. Above the views, a strip shows the
 * grouping as removable chips; below them, a filter bar appears while a filter is active, and a
 * centred label covers the grid during long work.
 */
#include "BandedGrid.h"

#include "BandedHeaderView.h"
#include "GridModel.h"
#include "GridView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

BandedGrid::BandedGrid(QWidget *parent) : QWidget(parent)
{
    // The proxy model comes first because each view built below is bound to it.
    m_model = new GridModel(this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_groupBox = new QFrame(this);
    m_groupBox->setObjectName(QStringLiteral("GroupByBox"));
    m_groupBox->setFrameShape(QFrame::StyledPanel);
    // Without auto-fill the palette's Window colour is not painted behind the strip.
    m_groupBox->setAutoFillBackground(true);
    QPalette gp = m_groupBox->palette();
    gp.setColor(QPalette::Window, QColor(128, 128, 128));
    gp.setColor(QPalette::WindowText, Qt::white);
    m_groupBox->setPalette(gp);
    m_groupBoxLayout = new QHBoxLayout(m_groupBox);
    m_groupBoxLayout->setContentsMargins(6, 3, 6, 3);
    outer->addWidget(m_groupBox);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    QFont gridFont = font();
    gridFont.setPointSize(9);
    // Part numbers 0, 1 and 2 index m_views, m_headers and m_delegates alike and are passed to
    // each GridView as its part.
    for (int p = 0; p < 3; ++p) {
        auto *v = new GridView(this, p);
        v->setObjectName(QStringLiteral("gridPart%1").arg(p));
        v->setFont(gridFont);
        auto *h = new BandedHeaderView(v);
        v->setHorizontalHeader(h);
        h->setContextMenuPolicy(Qt::CustomContextMenu);
        // The view is captured so the menu reads the logical column from the header that was
        // clicked.
        connect(h, &QWidget::customContextMenuRequested, this, [this, v](const QPoint &pos) { showHeaderMenu(v, pos); });
        connect(h, &QHeaderView::sectionClicked, this, &BandedGrid::onHeaderClicked);
        // A resized column can change the width a fixed part needs.
        connect(h, &QHeaderView::sectionResized, this, [this] { updateFixedWidths(); });
        v->setModel(m_model);
        // A delegate of its own: a view takes every editor its delegate commits or closes for its own, so a
        // delegate shared by the three parts would hand each part the others' editors.
        auto *delegate = new GridDelegate(this);
        connect(delegate, &GridDelegate::editValueChanged, this, &BandedGrid::editValueChanged);
        v->setItemDelegate(delegate);
        m_delegates[size_t(p)] = delegate;
        // Row height is the 9-point font's height plus 6 pixels.
        v->verticalHeader()->setDefaultSectionSize(QFontMetrics(gridFont).height() + 6);
        m_views[size_t(p)] = v;
        m_headers[size_t(p)] = h;
        // Only the middle part stretches; the fixed parts get exact widths in updateFixedWidths.
        body->addWidget(v, p == MiddlePart ? 1 : 0);
    }
    // An initial choice; applyColumnLayout picks again once columns are known.
    m_views[MiddlePart]->setShowsGroupCaption(false);
    m_views[LeftPart]->setShowsGroupCaption(true);
    // One selection model: the focused row is the same in every part.
    m_selection = m_views[MiddlePart]->selectionModel();
    // Replaces the selection models the outer views got from setModel, so selecting in any part
    // selects in all.
    m_views[LeftPart]->setSelectionModel(m_selection);
    m_views[RightPart]->setSelectionModel(m_selection);
    for (GridView *v : m_views) {
        // Every vertical bar is hidden at first; the right part gets one back below, and the
        // middle gets one in updateFixedWidths when there is no right part.
        v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(v->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            // Setting the other bars' values emits their valueChanged, which re-enters this slot;
            // the flag stops that echo.
            if (m_syncing) return;
            m_syncing = true;
            for (GridView *o : m_views) o->verticalScrollBar()->setValue(value);
            m_syncing = false;
        });
    }
    m_views[LeftPart]->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_views[RightPart]->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_views[RightPart]->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The middle part keeps a horizontal scroll bar; the fixed parts keep their rows level with it.
    m_views[LeftPart]->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_views[RightPart]->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Disabled bars take the same height as the middle's but cannot move the fixed parts sideways.
    m_views[LeftPart]->horizontalScrollBar()->setEnabled(false);
    m_views[RightPart]->horizontalScrollBar()->setEnabled(false);
    m_views[MiddlePart]->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addLayout(body, 1);

    connect(m_selection, &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        const int column = current.column();
        // focusedColumnChanged fires only on an actual column change and carries the previous
        // column.
        if (column != m_lastColumn) {
            const int previous = m_lastColumn;
            m_lastColumn = column;
            Q_EMIT focusedColumnChanged(previous, column);
        }
        // View rows include group rows and follow sorting, so the row is translated to the source
        // row before it is reported.
        Q_EMIT focusedRowChanged(m_model->sourceRowOf(current.row()));
        // All three viewports repaint, since the current row is drawn in each part.
        for (GridView *v : m_views) v->viewport()->update();
    });

    m_filterBar = new QFrame(this);
    m_filterBar->setObjectName(QStringLiteral("FilterBar"));
    m_filterBar->setFrameShape(QFrame::StyledPanel);
    auto *fl = new QHBoxLayout(m_filterBar);
    fl->setContentsMargins(4, 2, 4, 2);
    m_clearFilter = new QToolButton(m_filterBar);
    m_clearFilter->setObjectName(QStringLiteral("btnLimparFiltro"));
    m_clearFilter->setText(QStringLiteral("✕"));
    m_clearFilter->setToolTip(QStringLiteral("Limpar filtro"));
    m_clearFilter->setAutoRaise(true);
    m_filterText = new QLabel(m_filterBar);
    m_filterText->setObjectName(QStringLiteral("FilterText"));
    fl->addWidget(m_clearFilter);
    fl->addWidget(m_filterText, 1);
    // The bar hides again through filterChanged, which leads to refreshFilterBar.
    connect(m_clearFilter, &QToolButton::clicked, m_model, &GridModel::clearFilters);
    outer->addWidget(m_filterBar);
    // Hidden until the model reports a filter.
    m_filterBar->hide();

    // The busy label is in no layout; setBusyText and resizeEvent place it by hand.
    m_busy = new QLabel(this);
    m_busy->setObjectName(QStringLiteral("BusyText"));
    m_busy->setAlignment(Qt::AlignCenter);
    m_busy->setAutoFillBackground(true);
    m_busy->setFrameShape(QFrame::Box);
    QFont bf = m_busy->font();
    bf.setPointSize(12);
    bf.setBold(true);
    m_busy->setFont(bf);
    m_busy->hide();

    // Spans hold view row numbers, so they are redone whenever the model rebuilds its rows.
    connect(m_model, &GridModel::layoutRebuilt, this, [this] {
        applySpans();
        refreshGroupBox();
    });
    connect(m_model, &GridModel::filterChanged, this, &BandedGrid::refreshFilterBar);
    // Fills the strip for an empty grouping before any model signal arrives.
    refreshGroupBox();
}

BandedGrid::~BandedGrid()
{
    // Views and editors are destroyed after this body, when the grid is no longer a BandedGrid: the delegate
    // must not reach back into it (an open editor would otherwise be written on the way out).
    for (GridDelegate *d : m_delegates) d->detachGrid();
}

void BandedGrid::finishEditing()
{
    // Any of the three parts may hold an open editor.
    for (GridView *v : m_views) v->finishEditing();
}

void BandedGrid::setSourceModel(QAbstractItemModel *source)
{
    m_model->setSourceModel(source);
}

void BandedGrid::setBands(const QVector<GridBand> &bands)
{
    m_bands = bands;
    // Bands decide which part each column lands in, so the layout is redone.
    applyColumnLayout();
}

void BandedGrid::setColumns(const QVector<GridColumn> &columns)
{
    m_model->setColumns(columns);
    applyColumnLayout();
}

int BandedGrid::columnIndex(const QString &name) const
{
    return m_model->columnByName(name);
}

int BandedGrid::partOfColumn(int column) const
{
    const GridColumn &c = m_model->columns().value(column);
    // m_bands.value gives a default-constructed band for an index outside the list; the default
    // case sends anything not fixed left or right to the middle.
    const GridBand band = m_bands.value(c.band);
    switch (band.fixed) {
    case GridBand::Fixed::Left: return LeftPart;
    case GridBand::Fixed::Right: return RightPart;
    default: return MiddlePart;
    }
}

void BandedGrid::setColumnVisible(int column, bool visible)
{
    m_model->setColumnVisible(column, visible);
    applyColumnLayout();
}

void BandedGrid::applyColumnLayout()
{
    const QVector<GridColumn> &cols = m_model->columns();
    QVector<int> bandOf;
    for (const GridColumn &c : cols) bandOf << c.band;
    for (int p = 0; p < 3; ++p) {
        GridView *v = m_views[size_t(p)];
        for (int c = 0; c < cols.size(); ++c) {
            // Every view holds every model column; a column shows only in the part that owns it
            // and only while visible, e.g. a left-fixed column is hidden in the middle and right
            // parts.
            v->setColumnHidden(c, !(cols[c].visible && partOfColumn(c) == p));
            // The width is applied in each part, so it is right wherever the column shows.
            v->horizontalHeader()->resizeSection(c, cols[c].width);
        }
        m_headers[size_t(p)]->setBands(m_bands, bandOf);
    }
    // The group caption goes in the left part when it shows columns, else in the middle.
    const bool leftHasColumns = m_views[LeftPart]->firstVisibleColumn() >= 0;
    m_views[LeftPart]->setShowsGroupCaption(leftHasColumns);
    m_views[MiddlePart]->setShowsGroupCaption(!leftHasColumns);
    // Widths come first; spans then use each part's first and last visible column.
    updateFixedWidths();
    applySpans();
}

void BandedGrid::updateFixedWidths()
{
    // Only the fixed parts get fixed widths; the middle takes the remaining space.
    for (int p : {int(LeftPart), int(RightPart)}) {
        GridView *v = m_views[size_t(p)];
        int width = 0;
        for (int c = 0; c < m_model->columnCount(); ++c)
            if (!v->isColumnHidden(c)) width += v->horizontalHeader()->sectionSize(c);
        // A part with no visible columns is hidden altogether.
        v->setVisible(width > 0);
        // E.g. a right part with columns of 80 and 60, frame width 1 and a bar hint of 17 gets
        // 80+60+2+17 = 159 pixels.
        const int scroll = p == RightPart && v->verticalScrollBar()->isVisible() ? v->verticalScrollBar()->sizeHint().width() : 0;
        v->setFixedWidth(width + 2 * v->frameWidth() + scroll);
    }
    // Without a right part, the middle shows the vertical scroll bar.
    const bool rightShown = m_views[RightPart]->isVisibleTo(this);
    m_views[MiddlePart]->setVerticalScrollBarPolicy(rightShown ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void BandedGrid::applySpans()
{
    const int rows = m_model->rowCount();
    for (GridView *v : m_views) {
        // Old spans are cleared first, since row numbers change with every rebuild.
        v->clearSpans();
        const int first = v->firstVisibleColumn();
        const int last = v->lastVisibleColumn();
        if (first < 0 || m_model->grouping().isEmpty()) continue;
        for (int r = 0; r < rows; ++r)
            if (m_model->isGroupRow(r) && last > first) v->setSpan(r, first, 1, last - first + 1);
    }
}

void BandedGrid::refreshGroupBox()
{
    // Removes every chip, hint and stretch; an item without a widget (the stretch) makes delete a
    // no-op.
    while (QLayoutItem *item = m_groupBoxLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QVector<int> &grouping = m_model->grouping();
    if (grouping.isEmpty()) {
        auto *hint = new QLabel(QStringLiteral("Clique com o botão direito num cabeçalho de coluna para agrupar por ela"), m_groupBox);
        hint->setObjectName(QStringLiteral("GroupByHint"));
        m_groupBoxLayout->addWidget(hint);
    }
    for (int level = 0; level < grouping.size(); ++level) {
        const GridColumn &c = m_model->columns().value(grouping[level]);
        auto *chip = new QToolButton(m_groupBox);
        chip->setObjectName(QStringLiteral("GroupChip%1").arg(level));
        // Levels after the first get an arrow, and the caption falls back to the column name, e.g.
        // "▸ City  ✕".
        chip->setText((level > 0 ? QStringLiteral("▸ ") : QString()) + (c.caption.isEmpty() ? c.name : c.caption) + QStringLiteral("  ✕"));
        chip->setToolTip(QStringLiteral("Remover do agrupamento"));
        connect(chip, &QToolButton::clicked, this, [this, level] {
            QVector<int> g = m_model->grouping();
            // Removing one level keeps the others in order, e.g. removing level 0 of [3, 7] leaves
            // [7].
            g.removeAt(level);
            setGrouping(g);
        });
        m_groupBoxLayout->addWidget(chip);
    }
    m_groupBoxLayout->addStretch(1);
}

void BandedGrid::refreshFilterBar()
{
    m_filterText->setText(m_model->filterDescription());
    m_filterBar->setVisible(m_model->hasFilter());
}

void BandedGrid::setGrouping(const QVector<int> &columns)
{
    m_model->setGrouping(columns);
}

void BandedGrid::expandAll()
{
    m_model->expandAll();
}

void BandedGrid::collapseAll()
{
    m_model->collapseAll();
}

void BandedGrid::sortBy(int column, Qt::SortOrder order)
{
    m_model->sortBy(column, order);
    // The indicator goes on all three headers, so it shows whichever part holds the column.
    for (BandedHeaderView *h : m_headers) {
        h->setSortIndicatorShown(true);
        h->setSortIndicator(column, order);
    }
}

void BandedGrid::onHeaderClicked(int column)
{
    // A click on the column already sorted ascending flips it to descending; any other click,
    // including one on a descending column, sorts ascending.
    const Qt::SortOrder order = m_model->sortColumn() == column && m_model->sortOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    sortBy(column, order);
}

void BandedGrid::setBusyText(const QString &text)
{
    m_busy->setText(text);
    m_busy->adjustSize();
    // 40 pixels of width and 20 of height are added around the text.
    m_busy->resize(m_busy->width() + 40, m_busy->height() + 20);
    m_busy->move((width() - m_busy->width()) / 2, (height() - m_busy->height()) / 2);
    m_busy->raise();
    m_busy->show();
    m_busy->repaint(); // shown at once, before the long work starts
    // View repaints stay off until clearBusy, so rows are not redrawn during the work.
    for (GridView *v : m_views) v->viewport()->setUpdatesEnabled(false);
}

void BandedGrid::clearBusy()
{
    for (GridView *v : m_views) {
        v->viewport()->setUpdatesEnabled(true);
        // update() after re-enabling repaints what was skipped.
        v->viewport()->update();
    }
    m_busy->hide();
}

bool BandedGrid::isBusy() const
{
    // Being busy is simply the label being visible.
    return m_busy->isVisible();
}

int BandedGrid::emptyTextPart() const
{
    // The middle part unless it has no visible columns, in which case the left one.
    return m_views[MiddlePart]->firstVisibleColumn() >= 0 ? MiddlePart : LeftPart;
}

void BandedGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the busy label centred as the grid resizes.
    if (m_busy->isVisible()) m_busy->move((width() - m_busy->width()) / 2, (height() - m_busy->height()) / 2);
}

int BandedGrid::textWidth(const QString &text, const QFont &font) const
{
    return QFontMetrics(font).horizontalAdvance(text);
}

void BandedGrid::bestFit()
{
    const QVector<GridColumn> &cols = m_model->columns();
    const std::vector<std::int32_t> &records = m_model->visibleRecords();
    // A bounded sample spread over the records keeps this fast on large tables.
    constexpr size_t sampleSize = 600;
    std::vector<std::int32_t> sample;
    if (records.size() <= sampleSize) {
        sample = records;
    } else {
        // E.g. 1500 records give a step of 2.5 and pick indices 0, 2, 5, 7, ... up to 1497, always
        // inside the vector.
        const double step = double(records.size()) / sampleSize;
        for (size_t i = 0; i < sampleSize; ++i) sample.push_back(records[size_t(double(i) * step)]);
    }
    const QFont cellFont = m_views[MiddlePart]->font();
    const QFontMetrics cellMetrics(cellFont);
    for (int c = 0; c < cols.size(); ++c) {
        if (!cols[c].visible) continue;
        GridView *v = m_views[size_t(partOfColumn(c))];
        // A column's own header font wins over the header's font.
        QFont headerFont = cols[c].headerStyle.font ? *cols[c].headerStyle.font : v->horizontalHeader()->font();
        // 16 pixels of padding for the caption; check box columns get at least 23 and cell text
        // adds 12.
        int width = textWidth(cols[c].caption, headerFont) + 16;
        if (cols[c].checkBox) {
            width = std::max(width, 23);
        } else {
            // r is a source record, the row that displayText takes.
            for (std::int32_t r : sample) width = std::max(width, cellMetrics.horizontalAdvance(m_model->displayText(r, c)) + 12);
        }
        // minWidth is the lower bound after measuring.
        width = std::max(width, cols[c].minWidth);
        v->horizontalHeader()->resizeSection(c, width);
    }
    updateFixedWidths();
}

const std::vector<std::int32_t> &BandedGrid::visibleRecords() const
{
    return m_model->visibleRecords();
}

QString BandedGrid::displayText(int sourceRow, const QString &columnName) const
{
    return m_model->displayText(sourceRow, m_model->columnByName(columnName));
}

int BandedGrid::focusedSourceRow() const
{
    return m_model->sourceRowOf(m_selection->currentIndex().row());
}

int BandedGrid::focusedColumn() const
{
    return m_selection->currentIndex().column();
}

void BandedGrid::setFocusedSourceRow(int sourceRow, int column)
{
    // A source row with no row in the view leaves the focus where it is.
    const int row = m_model->rowOfSource(sourceRow);
    if (row < 0) return;
    // A negative column keeps the current column, or 0 when nothing is current.
    if (column < 0) column = std::max(0, m_selection->currentIndex().column());
    m_selection->setCurrentIndex(m_model->index(row, column), QItemSelectionModel::ClearAndSelect);
}

bool BandedGrid::isInputCell(const QModelIndex &index) const
{
    // A cell takes input when it is editable or checkable.
    return index.isValid() && (m_model->flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable));
}

void BandedGrid::moveToNextInputFrom(GridView *view, int row, int column)
{
    // The next cell that takes input in this row, across the parts; after the row's last one, the first of the
    // next record, as past the last cell.
    for (int p = view->part(); p < 3; ++p) {
        GridView *next = m_views[size_t(p)];
        if (!next->isVisible()) continue;
        // In the starting part the scan begins after the given column; in later parts it begins at
        // their first visible column.
        for (int c = p == view->part() ? next->nextVisibleColumn(column) : next->firstVisibleColumn(); c >= 0; c = next->nextVisibleColumn(c)) {
            if (!isInputCell(m_model->index(row, c))) continue;
            // Focus moves only when the target is in another part.
            if (next != view) next->setFocus(Qt::TabFocusReason);
            next->setCurrentIndex(m_model->index(row, c));
            next->scrollTo(next->currentIndex());
            return;
        }
    }
    // m_views[2] is the right part, so moveNextFrom skips its same-row loop and goes straight to
    // the next record.
    moveNextFrom(m_views[2], row);
}

void BandedGrid::moveNextFrom(GridView *view, int row)
{
    // Goes to the first visible column of the next visible part in the same row, whether or not
    // that cell takes input.
    for (int p = view->part() + 1; p < 3; ++p) {
        GridView *next = m_views[size_t(p)];
        const int first = next->firstVisibleColumn();
        if (first >= 0 && next->isVisible()) {
            next->setFocus(Qt::TabFocusReason);
            next->setCurrentIndex(m_model->index(row, first));
            return;
        }
    }
    // Past the last cell of the row: the first cell that takes input on the next record (group rows are
    // passed over), in the part that holds it, which takes the focus with the highlight.
    for (int r = row + 1; r < m_model->rowCount(); ++r) {
        // Rows whose RowKindRole is 1 are skipped.
        if (m_model->index(r, 0).data(GridModel::RowKindRole).toInt() == 1) continue;
        GridView *fallbackView = nullptr;
        int fallbackColumn = -1;
        for (GridView *next : m_views) {
            if (!next->isVisible()) continue;
            for (int c = next->firstVisibleColumn(); c >= 0; c = next->nextVisibleColumn(c)) {
                // The record's first visible cell is remembered in case no cell in it takes input.
                if (!fallbackView) {
                    fallbackView = next;
                    fallbackColumn = c;
                }
                const Qt::ItemFlags flags = m_model->flags(m_model->index(r, c));
                if (flags & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)) {
                    next->setFocus(Qt::TabFocusReason);
                    next->setCurrentIndex(m_model->index(r, c));
                    next->scrollTo(next->currentIndex());
                    return;
                }
            }
        }
        if (fallbackView) {
            fallbackView->setFocus(Qt::TabFocusReason);
            fallbackView->setCurrentIndex(m_model->index(r, fallbackColumn));
            fallbackView->scrollTo(fallbackView->currentIndex());
        }
        // Stops at the first record not skipped, found or not; from the last row nothing moves.
        return;
    }
}

QMenu *BandedGrid::columnChooserMenu(QWidget *parent)
{
    auto *menu = new QMenu(QStringLiteral("Colunas"), parent);
    menu->setObjectName(QStringLiteral("ColumnChooser"));
    const QVector<GridColumn> &cols = m_model->columns();
    for (int c = 0; c < cols.size(); ++c) {
        // The user sees captions, never the columns' object names; a column without any is not offered.
        const QString text = cols[c].caption.isEmpty() ? cols[c].chooserCaption : cols[c].caption;
        // Columns not marked offered are left out as well.
        if (!cols[c].offered || text.isEmpty()) continue;
        QAction *a = menu->addAction(text);
        a->setCheckable(true);
        a->setChecked(cols[c].visible);
        a->setData(c);
        // Each toggle redoes the layout through setColumnVisible.
        connect(a, &QAction::toggled, this, [this, c](bool on) { setColumnVisible(c, on); });
    }
    return menu;
}

void BandedGrid::showValueFilter(int column, const QPoint &globalPos)
{
    // A Popup-flagged dialog closes on a click outside it; exec() blocks until then.
    QDialog popup(this, Qt::Popup);
    popup.setObjectName(QStringLiteral("ValueFilter"));
    auto *layout = new QVBoxLayout(&popup);
    auto *list = new QListWidget(&popup);
    list->setObjectName(QStringLiteral("ValueFilterList"));
    // The all item is at index 0, so the value loops start at 1.
    auto *all = new QListWidgetItem(QStringLiteral("(Todos)"), list);
    all->setFlags(all->flags() | Qt::ItemIsUserCheckable);
    const QStringList values = m_model->distinctValues(column);
    for (const QString &v : values) {
        auto *item = new QListWidgetItem(v.isEmpty() ? QStringLiteral("(Vazio)") : v, list);
        // UserRole keeps the real value, an empty string for blanks, while the label shows a
        // placeholder.
        item->setData(Qt::UserRole, v);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    all->setCheckState(Qt::Unchecked);
    // Only the all item propagates, copying its state to every value item; the blocker keeps those
    // changes from re-entering this slot.
    connect(list, &QListWidget::itemChanged, &popup, [list, all](QListWidgetItem *item) {
        if (item != all) return;
        const QSignalBlocker block(list);
        for (int i = 1; i < list->count(); ++i) list->item(i)->setCheckState(all->checkState());
    });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &popup);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, &popup, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &popup, &QDialog::reject);
    layout->addWidget(list);
    layout->addWidget(buttons);
    popup.move(globalPos);
    if (popup.exec() != QDialog::Accepted) return;
    // With all checked, the column's filter is cleared.
    if (all->checkState() == Qt::Checked) {
        m_model->clearFilter(column);
        return;
    }
    QSet<QString> allowed;
    for (int i = 1; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) allowed.insert(list->item(i)->data(Qt::UserRole).toString());
    // Nothing checked also clears the filter, so the popup never filters out every row.
    if (allowed.isEmpty()) m_model->clearFilter(column);
    else m_model->setValueFilter(column, allowed);
}

void BandedGrid::showHeaderMenu(GridView *view, const QPoint &pos)
{
    // Outside any section the index is -1 and only the general actions appear.
    const int column = view->horizontalHeader()->logicalIndexAt(pos);
    QMenu menu(this);
    if (column >= 0) {
        menu.addAction(QStringLiteral("Ordenar crescente"), this, [this, column] { sortBy(column, Qt::AscendingOrder); });
        menu.addAction(QStringLiteral("Ordenar decrescente"), this, [this, column] { sortBy(column, Qt::DescendingOrder); });
        menu.addSeparator();
        QVector<int> grouping = m_model->grouping();
        if (grouping.contains(column)) {
            menu.addAction(QStringLiteral("Remover do agrupamento"), this, [this, column] {
                QVector<int> g = m_model->grouping();
                g.removeAll(column);
                setGrouping(g);
            });
        } else if (grouping.size() < 2) {
            menu.addAction(QStringLiteral("Agrupar por esta coluna"), this, [this, column] {
                QVector<int> g = m_model->grouping();
                g << column;
                setGrouping(g);
                // A new grouping is expanded so records stay in view.
                expandAll();
            });
        }
        menu.addAction(QStringLiteral("Filtrar..."), this,
                       [this, column, view, pos] { showValueFilter(column, view->horizontalHeader()->mapToGlobal(pos)); });
        if (m_model->hasFilter()) menu.addAction(QStringLiteral("Limpar filtro"), m_model, &GridModel::clearFilters);
        menu.addSeparator();
    }
    menu.addAction(QStringLiteral("Ajuste automático das colunas"), this, &BandedGrid::bestFit);
    menu.addAction(QStringLiteral("Expandir todos"), this, &BandedGrid::expandAll);
    menu.addAction(QStringLiteral("Retrair todos"), this, &BandedGrid::collapseAll);
    // Parented to this menu, so the chooser goes away with it.
    menu.addMenu(columnChooserMenu(&menu));
    menu.exec(view->horizontalHeader()->mapToGlobal(pos));
}

GridExportData BandedGrid::exportData() const
{
    GridExportData out;
    const QVector<GridColumn> &cols = m_model->columns();
    // Visible columns in view order: left part, middle, right.
    std::vector<int> order;
    for (int p = 0; p < 3; ++p)
        for (int c = 0; c < cols.size(); ++c)
            if (cols[c].visible && partOfColumn(c) == p) order.push_back(c);
    for (size_t i = 0; i < order.size(); ++i) {
        const GridColumn &c = cols[order[i]];
        GridExportData::Column col;
        col.caption = c.caption;
        col.headerColor = c.headerStyle.background;
        col.headerTextColor = c.headerStyle.textColor;
        col.headerBold = c.headerStyle.font ? c.headerStyle.font->bold() : true;
        col.decimals = c.decimals;
        // The width is read from the header of the part that owns the column.
        col.widthPixels = m_views[size_t(partOfColumn(order[i]))]->horizontalHeader()->sectionSize(order[i]);
        out.columns.push_back(col);
        // A new band entry starts when the caption differs or the previous entry does not end at
        // i, e.g. bands A, A, B, A give A(0,2), B(2,1), A(3,1).
        if (out.bands.empty() || out.bands.back().caption != m_bands.value(c.band).caption
            || out.bands.back().firstColumn + out.bands.back().columnCount != int(i)) {
            out.bands.push_back({m_bands.value(c.band).caption, m_bands.value(c.band).headerColor, int(i), 0});
        }
        ++out.bands.back().columnCount;
    }
    const std::vector<std::int32_t> &records = m_model->visibleRecords();
    const QVector<int> &grouping = m_model->grouping();
    const int levels = int(grouping.size());
    out.groupLevels = levels;
    // Group rows open above their records; counts are filled in as the records are walked.
    std::vector<QString> current(static_cast<size_t>(levels));
    std::vector<size_t> openRow(static_cast<size_t>(levels), 0);
    std::vector<int> openCount(static_cast<size_t>(levels), 0);
    std::vector<QString> openValue(static_cast<size_t>(levels));
    // Writes "Caption : value (count)" into the group row opened earlier, found by its stored
    // index.
    auto closeGroup = [&](int level) {
        const GridColumn &gc = cols[grouping[level]];
        const QString &value = openValue[size_t(level)];
        out.rows[openRow[size_t(level)]].groupCaption =
            QStringLiteral("%1 : %2 (%3)")
                .arg(gc.caption.isEmpty() ? gc.name : gc.caption, value.isEmpty() ? QStringLiteral("(Vazio)") : value)
                .arg(openCount[size_t(level)]);
    };
    for (size_t i = 0; i < records.size(); ++i) {
        const int r = records[i];
        // changedFrom ends as the first level whose value changed; deeper levels reopen too. With
        // grouping [Region, City], going from (N, X) to (N, Y) reopens only City, while (S, X)
        // reopens both.
        int changedFrom = levels;
        for (int l = 0; l < levels; ++l) {
            const QString v = m_model->displayText(r, grouping[l]);
            // The first record opens every level.
            if (i == 0 || v != current[size_t(l)]) { changedFrom = std::min(changedFrom, l); }
            current[size_t(l)] = v;
        }
        for (int l = changedFrom; l < levels; ++l) {
            // Nothing is open yet for the first record, so there is nothing to close.
            if (i > 0) closeGroup(l);
            GridExportData::Row row;
            row.isGroup = true;
            row.outlineLevel = l;
            openRow[size_t(l)] = out.rows.size();
            openCount[size_t(l)] = 0;
            openValue[size_t(l)] = current[size_t(l)];
            out.rows.push_back(row);
        }
        // Each record counts toward every open level.
        for (int l = 0; l < levels; ++l) ++openCount[size_t(l)];
        GridExportData::Row row;
        // Record rows sit one outline level below the deepest group.
        row.outlineLevel = levels;
        row.values.reserve(order.size());
        for (int c : order) {
            const GridColumn &gc = cols[c];
            // Values come from the source model by the column's field in EditRole, so numbers keep
            // full precision rather than display text.
            const QVariant v = m_model->sourceModel()->data(m_model->sourceModel()->index(r, gc.field), Qt::EditRole);
            const int type = v.metaType().id();
            if (!gc.checkBox && (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong
                                 || type == QMetaType::Short || type == QMetaType::SChar)) {
                // A null number exports as an empty QVariant.
                row.values.push_back(v.isNull() ? QVariant() : QVariant(v.toDouble()));
            } else {
                row.values.push_back(m_model->displayText(r, c));
            }
        }
        out.rows.push_back(std::move(row));
    }
    // Closes the groups left open after the last record; with no records none were opened.
    if (!records.empty())
        for (int l = 0; l < levels; ++l) closeGroup(l);
    for (size_t i = 0; i < order.size(); ++i) {
        bool numeric = false;
        for (const auto &row : out.rows)
            if (!row.isGroup && row.values[i].metaType().id() == QMetaType::Double) { numeric = true; break; }
        out.columns[i].numeric = numeric;
    }
    return out;
}

void BandedGrid::reportError(const QString &message) const
{
    // The errorHandler callback wins when set; otherwise a Qt warning is logged.
    if (errorHandler) errorHandler(message);
    else qWarning("%s", qPrintable(message));
}
