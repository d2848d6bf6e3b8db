#pragma once

#include <QColor>
#include <QStyledItemDelegate>

#include <functional>

// What the custom-draw hook of a data cell receives: the colours the grid prepared, which it may change.
struct GridCellDraw
{
    QColor background;
    QColor textColor;
    int sourceRow = -1;
    int column = -1;     // view column
    int viewRow = -1;
    bool focusedRow = false;
    bool oddRow = false;
    int level = 0;       // master/detail views: 0 for master rows, 1 for detail rows
};

class BandedGrid;

// Paints the cells of a banded grid part (row colours, focused row, custom-draw hook, check boxes, group
// rows) and provides its editors (numbers in Portuguese format with a given number of decimals).
class GridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The grid is going away: an editor still open is closed without writing into it.
    void detachGrid() { m_grid = nullptr; }
    explicit GridDelegate(BandedGrid *grid);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    static double parsePortuguese(const QString &text, bool *ok);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

Q_SIGNALS:
    void editValueChanged(int column);

private:
    void writeModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const;
    BandedGrid *m_grid; // null once the grid is being destroyed
};
