/*
 * Draws the master-detail tree. Master rows are painted through QTreeView and the delegate with
 * alternating backgrounds. Every child row, caption or detail, is drawn by drawDetailRow on the
 * detail's own columns and widths, independent of the header. fitMasterHeader runs after each
 * model reset: it hides the columns beyond the master's count, widens master sections to fit their
 * captions, and measures the longest detail text per column for detailColumnWidth. Before
 * painting, both paths fill a GridCellDraw and let customDrawCell change its colours.
 */
#include "MasterDetailView.h"

#include "MasterDetailModel.h"

#include <QHeaderView>
#include <QPainter>

namespace {
// Paints each cell over the colours the view prepared and the custom-draw hook adjusted.
class MasterDetailDelegate : public QStyledItemDelegate
{
public:
    // The view is the delegate's parent, so the delegate is deleted with it.
    explicit MasterDetailDelegate(MasterDetailView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Rows with room around the text, whatever the font.
        const QSize s = QStyledItemDelegate::sizeHint(option, index);
        // With a base hint of 18 and a font height of 14, the row becomes 22 high.
        return {s.width(), std::max(s.height(), option.fontMetrics.height() + 8)};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Caption rows take plain styled painting, with no prepared colours and no hook.
        if (index.data(MasterDetailModel::IsCaptionRowRole).toBool()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const bool master = index.data(MasterDetailModel::IsMasterRole).toBool();
        GridCellDraw cell;
        cell.column = index.column();
        cell.level = master ? 0 : 1;
        cell.viewRow = index.row();
        cell.oddRow = index.row() % 2 == 1;
        cell.sourceRow = index.data(MasterDetailModel::SourceRowRole).toInt();
        // A cell belongs to the focused row when the current index has the same row under the same
        // parent.
        cell.focusedRow = m_view->currentIndex().isValid() && m_view->currentIndex().row() == index.row()
                          && m_view->currentIndex().parent() == index.parent();
        // Odd master rows take oddRowColor and even ones Base. Detail cells take one fixed colour.
        cell.background = master ? (cell.oddRow ? m_view->oddRowColor() : option.palette.color(QPalette::Base)) : QColor(250, 250, 240);
        cell.textColor = option.palette.color(QPalette::WindowText);
        if (m_view->customDrawCell) m_view->customDrawCell(cell);
        painter->fillRect(option.rect, cell.background);
        QStyleOptionViewItem opt = option;
        // Clearing the selected state makes the prepared background show instead of the selection
        // highlight.
        opt.state &= ~QStyle::State_Selected;
        opt.backgroundBrush = cell.background;
        opt.palette.setColor(QPalette::Text, cell.textColor);
        QStyledItemDelegate::paint(painter, opt, index);
    }

private:
    MasterDetailView *m_view;
};
} // namespace

MasterDetailView::MasterDetailView(QWidget *parent) : QTreeView(parent)
{
    setItemDelegate(new MasterDetailDelegate(this));
    setUniformRowHeights(true);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    // No editor ever opens. Check boxes still toggle through the delegate, because the model flags
    // them user-checkable.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    header()->setDefaultAlignment(Qt::AlignCenter);
    header()->setStretchLastSection(false);
}

void MasterDetailView::setMasterDetailModel(MasterDetailModel *model)
{
    m_model = model;
    setModel(model);
    connect(model, &QAbstractItemModel::modelReset, this, &MasterDetailView::fitMasterHeader);
    fitMasterHeader();
}

void MasterDetailView::fitMasterHeader()
{
    if (!m_model) return;
    // The header is the master's: the tree's extra columns (the detail has more) show no empty sections,
    // and no caption is cut.
    const int masters = int(m_model->masterColumns().size());
    // Columns from the master's count upward are hidden, so the header shows only master sections.
    for (int c = 0; c < m_model->columnCount(); ++c) setColumnHidden(c, c >= masters);
    const QFontMetrics fm(header()->font());
    for (int c = 0; c < masters; ++c) {
        // Column 0 also needs room for the branch indentation. A 60-pixel caption with indentation
        // 20 needs 96.
        const int needed = fm.horizontalAdvance(m_model->masterColumns()[c].caption) + 16 + (c == 0 ? indentation() : 0);
        // Sections are only ever widened, never shrunk below their current size.
        if (header()->sectionSize(c) < needed) header()->resizeSection(c, needed);
    }
    // The detail's texts whole.
    const QVector<GridColumn> &cols = m_model->detailColumns();
    // The widths are recomputed from zero on each call, so they reflect only the current rows.
    m_detailTextWidths.assign(size_t(cols.size()), 0);
    const QFontMetrics text(font());
    for (int m = 0; m < m_model->rowCount(); ++m) {
        const QModelIndex master = m_model->index(m, 0);
        for (int d = 0; d < m_model->rowCount(master); ++d) {
            const QModelIndex row = m_model->index(d, 0, master);
            if (row.data(MasterDetailModel::IsCaptionRowRole).toBool()) continue;
            for (int c = 0; c < cols.size(); ++c)
                m_detailTextWidths[size_t(c)] = std::max(m_detailTextWidths[size_t(c)],
                                                         text.horizontalAdvance(m_model->index(d, c, master).data().toString()) + 12);
        }
    }
}

int MasterDetailView::detailColumnWidth(int column) const
{
    const GridColumn &col = m_model->detailColumns()[column];
    QFont bold = font(); // the captions are drawn bold
    bold.setBold(true);
    // The caption is measured in bold, as drawDetailRow draws it, plus 16 pixels of margin.
    const int caption = QFontMetrics(bold).horizontalAdvance(col.caption) + 16;
    const int longest = size_t(column) < m_detailTextWidths.size() ? m_detailTextWidths[size_t(column)] : 0;
    // A column with width 0, minWidth 50, caption 70 and longest text 90 comes out at 90.
    return std::max({col.width > 0 ? col.width : 0, col.minWidth, caption, longest});
}

std::vector<int> MasterDetailView::visibleMasters() const
{
    std::vector<int> out;
    if (!m_model) return out;
    // Lists every top-level row in model order.
    for (int r = 0; r < m_model->rowCount(); ++r) out.push_back(r);
    return out;
}

void MasterDetailView::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    // The empty text appears only when there are no master rows.
    if (model() && model()->rowCount() == 0) {
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        p.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop, m_emptyText);
    }
}

void MasterDetailView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool caption = index.data(MasterDetailModel::IsCaptionRowRole).toBool();
    // With a model set, every non-master row, caption or detail, is drawn on the detail layout.
    if (m_model && !index.data(MasterDetailModel::IsMasterRole).toBool()) {
        drawDetailRow(painter, option, index, caption);
        return;
    }
    QStyleOptionViewItem opt = option;
    if (caption) {
        // The detail's column captions, drawn like a header.
        painter->fillRect(option.rect, palette().color(QPalette::Button));
        QFont f = option.font;
        f.setBold(true);
        opt.font = f;
    } else if (index.data(MasterDetailModel::IsMasterRole).toBool()) {
        const int visualRow = index.row();
        painter->fillRect(option.rect, visualRow % 2 == 1 ? m_oddRowColor : palette().color(QPalette::Base));
    } else {
        painter->fillRect(option.rect, QColor(250, 250, 240));
    }
    QTreeView::drawRow(painter, opt, index);
}

// A detail row (or the detail's caption row) laid out on the detail's own columns and widths, under its
// master and indented one level: the master's header does not apply to it.
void MasterDetailView::drawDetailRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index, bool caption) const
{
    const QVector<GridColumn> &cols = m_model->detailColumns();
    // Drawing starts one indentation level in, shifted by the horizontal scroll, so detail cells
    // scroll with the tree.
    int x = option.rect.left() + indentation() - horizontalOffset();
    const bool focused = !caption && currentIndex().isValid() && currentIndex().row() == index.row()
                         && currentIndex().parent() == index.parent();
    // The product rows alternate as the entries do: the ordinary colour, then the odd rows' (the caption row
    // comes first and is not counted).
    const int product = index.row() - 1;
    // The first detail is product 0 and takes Base; the second takes oddRowColor.
    const QColor rowColour = product % 2 == 1 ? m_oddRowColor : palette().color(QPalette::Base);
    // The save and restore keep the font and pen changes from leaking into later rows.
    painter->save();
    painter->fillRect(option.rect, caption ? palette().color(QPalette::Button) : rowColour);
    QFont f = option.font;
    if (caption) f.setBold(true);
    painter->setFont(f);
    for (int c = 0; c < cols.size(); ++c) {
        // Invisible detail columns take no width, so the cells after them move left.
        if (!cols[c].visible) continue;
        const int w = detailColumnWidth(c);
        const QRect cell(x, option.rect.top(), w, option.rect.height());
        x += w;
        GridCellDraw draw;
        draw.column = c;
        draw.level = 1;
        draw.viewRow = index.row();
        draw.sourceRow = index.data(MasterDetailModel::SourceRowRole).toInt();
        draw.focusedRow = focused;
        draw.oddRow = product % 2 == 1;
        draw.background = caption ? palette().color(QPalette::Button) : rowColour;
        draw.textColor = palette().color(QPalette::WindowText);
        // The hook runs only for detail cells, never for the caption row.
        if (!caption && customDrawCell) customDrawCell(draw);
        painter->fillRect(cell, draw.background);
        painter->setPen(QColor(220, 220, 220));
        // A light line on each cell's right edge separates the columns.
        painter->drawLine(cell.topRight(), cell.bottomRight());
        painter->setPen(draw.textColor);
        // Each cell's text is read at the same row and parent, in detail column c.
        const QString text = caption ? cols[c].caption : m_model->index(index.row(), c, index.parent()).data().toString();
        const Qt::Alignment align = caption ? Qt::AlignCenter : Qt::Alignment(cols[c].alignment);
        // Text is inset 4 pixels on each side and always centred vertically.
        painter->drawText(cell.adjusted(4, 0, -4, 0), int(align | Qt::AlignVCenter), text);
    }
    painter->restore();
}
