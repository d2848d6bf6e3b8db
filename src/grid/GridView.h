#pragma once

#include <QTableView>

class BandedGrid;

// One part of a banded grid (fixed left, scrolling middle or fixed right): a table view over the grid's
// flat model that shows only its bands' columns, paints the empty text, toggles group rows and hands the
// move past its last column to the grid.
class GridView : public QTableView
{
    Q_OBJECT
public:
    GridView(BandedGrid *grid, int part);

    int part() const { return m_part; }
    bool showsGroupCaption() const { return m_showsGroupCaption; }
    void setShowsGroupCaption(bool on) { m_showsGroupCaption = on; }
    int firstVisibleColumn() const;
    int lastVisibleColumn() const;
    int nextVisibleColumn(int column) const; // -1 past the last
    // Writes an open editor's value and closes it, through this view (the one that owns it).
    void finishEditing();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    BandedGrid *m_grid;
    int m_part;
    bool m_showsGroupCaption = false;
};
