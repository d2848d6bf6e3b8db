#include "MasterDetailView.h"

#include "MasterDetailModel.h"

#include <QHeaderView>
#include <QPainter>

namespace {
// Paints each cell over the colours the view prepared and the custom-draw hook adjusted.
class MasterDetailDelegate : public QStyledItemDelegate
{
public:
    explicit MasterDetailDelegate(MasterDetailView *view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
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
        cell.focusedRow = m_view->currentIndex().isValid() && m_view->currentIndex().row() == index.row()
                          && m_view->currentIndex().parent() == index.parent();
        cell.background = master ? (cell.oddRow ? m_view->oddRowColor() : option.palette.color(QPalette::Base)) : QColor(250, 250, 240);
        cell.textColor = option.palette.color(QPalette::WindowText);
        if (m_view->customDrawCell) m_view->customDrawCell(cell);
        painter->fillRect(option.rect, cell.background);
        QStyleOptionViewItem opt = option;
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
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    header()->setDefaultAlignment(Qt::AlignCenter);
    header()->setStretchLastSection(false);
}

void MasterDetailView::setMasterDetailModel(MasterDetailModel *model)
{
    m_model = model;
    setModel(model);
}

std::vector<int> MasterDetailView::visibleMasters() const
{
    std::vector<int> out;
    if (!m_model) return out;
    for (int r = 0; r < m_model->rowCount(); ++r) out.push_back(r);
    return out;
}

void MasterDetailView::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    if (model() && model()->rowCount() == 0) {
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        p.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop, m_emptyText);
    }
}

void MasterDetailView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool caption = index.data(MasterDetailModel::IsCaptionRowRole).toBool();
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
