/*
 * Draws a horizontal header in one row, or in two rows once bands are set. paintSection puts each
 * column caption in the lower row, taking its text, background, font and text colour from the
 * model's header data. paintEvent then paints each band's caption across the upper row, over the
 * span of that band's visible columns. setBands stores the bands and the column-to-band map, then
 * asks for new geometry and a repaint, so sizeHint's doubled height takes effect.
 */
#include "BandedHeaderView.h"

#include <QPainter>
#include <QStyleOptionHeader>

BandedHeaderView::BandedHeaderView(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
    setMinimumSectionSize(10);
}

void BandedHeaderView::setBands(const QVector<GridBand> &bands, const QVector<int> &bandOfColumn)
{
    m_bands = bands;
    // Indexed by logical column. A column at or beyond its size belongs to no band and is left out
    // of every band span.
    m_bandOfColumn = bandOfColumn;
    // The layout must re-read sizeHint, since the height changes when bands go from none to some.
    updateGeometry();
    viewport()->update();
}

int BandedHeaderView::rowHeight() const
{
    // Example: a font 16 pixels high gives rows of 24 pixels, and a header of 48 with bands.
    return fontMetrics().height() + 8;
}

QSize BandedHeaderView::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    s.setHeight(m_bands.isEmpty() ? rowHeight() : 2 * rowHeight());
    return s;
}

void BandedHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // With bands the section rect covers both rows, so the column cell starts one rowHeight down.
    const QRect cell = m_bands.isEmpty() ? rect : QRect(rect.left(), rect.top() + rowHeight(), rect.width(), rect.height() - rowHeight());
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = cell;
    opt.section = logicalIndex;
    opt.text = model() ? model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
    opt.textAlignment = Qt::AlignCenter;
    if (sortIndicatorSection() == logicalIndex && isSortIndicatorShown())
        opt.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
    const QVariant bg = model() ? model()->headerData(logicalIndex, Qt::Horizontal, Qt::BackgroundRole) : QVariant();
    const QVariant fg = model() ? model()->headerData(logicalIndex, Qt::Horizontal, Qt::ForegroundRole) : QVariant();
    const QVariant font = model() ? model()->headerData(logicalIndex, Qt::Horizontal, Qt::FontRole) : QVariant();
    painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    // The fill is inset by one pixel so the right and bottom grid lines drawn next stay visible.
    if (bg.isValid()) painter->fillRect(cell.adjusted(0, 0, -1, -1), bg.value<QColor>());
    painter->setPen(QColor(160, 160, 160));
    painter->drawLine(cell.topRight(), cell.bottomRight());
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    if (font.isValid()) painter->setFont(font.value<QFont>());
    painter->setPen(fg.isValid() ? fg.value<QColor>() : palette().color(QPalette::ButtonText));
    // The text is drawn here rather than by the style, so the model's font and colour apply, with
    // 2 pixels of margin.
    painter->drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignCenter, opt.text);
    if (opt.sortIndicator != QStyleOptionHeader::None) {
        QStyleOptionHeader arrow = opt;
        arrow.rect = QRect(cell.right() - 12, cell.top(), 10, cell.height());
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
    }
    painter->restore();
}

void BandedHeaderView::paintEvent(QPaintEvent *event)
{
    // Columns are painted first, and the band row is then painted over their upper halves.
    QHeaderView::paintEvent(event);
    if (m_bands.isEmpty()) return;
    QPainter p(viewport());
    const int h = rowHeight();
    // Each band spans the visible columns it holds in this header, left to right.
    for (int b = 0; b < m_bands.size(); ++b) {
        // The band spans from its leftmost to its rightmost visible column, in scrolled viewport
        // coordinates. Example: columns at x 0 (width 70) and x 70 (width 50) give a band from 0
        // to 120. If no column is visible, left stays INT_MAX and the band is skipped.
        int left = INT_MAX, right = INT_MIN;
        for (int c = 0; c < count(); ++c) {
            if (c >= m_bandOfColumn.size() || m_bandOfColumn[c] != b || isSectionHidden(c)) continue;
            const int x = sectionViewportPosition(c);
            left = std::min(left, x);
            right = std::max(right, x + sectionSize(c));
        }
        if (left == INT_MAX || !m_bands[b].showCaption) continue;
        const QRect r(left, 0, right - left, h);
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = r;
        opt.section = 0;
        opt.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_HeaderSection, &opt, &p, this);
        if (m_bands[b].headerColor.isValid()) p.fillRect(r.adjusted(0, 0, -1, -1), m_bands[b].headerColor);
        p.setPen(QColor(160, 160, 160));
        p.drawLine(r.topRight(), r.bottomRight());
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.setPen(palette().color(QPalette::ButtonText));
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        // The caption stays readable while the band is scrolled partly out of sight.
        const QRect shown = r.intersected(viewport()->rect());
        p.drawText(shown.isEmpty() ? r : shown, Qt::AlignCenter, m_bands[b].caption);
    }
}
