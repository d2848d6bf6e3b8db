#pragma once

#include <vector>

#include "GridDelegate.h"

#include <QTreeView>

#include <functional>

class MasterDetailModel;

// A master view whose rows expand to their detail rows (with the detail's own captions), with
// alternating row colours, check boxes that write at once and the empty text.
class MasterDetailView : public QTreeView
{
    Q_OBJECT
public:
    explicit MasterDetailView(QWidget *parent = nullptr);

    void setMasterDetailModel(MasterDetailModel *model);
    MasterDetailModel *masterDetailModel() const { return m_model; }
    void setEmptyText(const QString &text) { m_emptyText = text; }
    QString emptyText() const { return m_emptyText; }
    void setOddRowColor(const QColor &color) { m_oddRowColor = color; }
    QColor oddRowColor() const { return m_oddRowColor; }

    // Called for every cell with the colours prepared for it (row colours, focused row), which it may change.
    std::function<void(GridCellDraw &)> customDrawCell;

    // The master records the view shows, in view order.
    std::vector<int> visibleMasters() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void fitMasterHeader();
    int detailColumnWidth(int column) const;
    // Each detail column as wide as its longest text (the "Tipo Base" captions), worked out once per reset.
    std::vector<int> m_detailTextWidths;
    void drawDetailRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index, bool caption) const;

    MasterDetailModel *m_model = nullptr;
    QString m_emptyText = QStringLiteral("< Não há dados >");
    QColor m_oddRowColor = QColor(244, 244, 244);
};
