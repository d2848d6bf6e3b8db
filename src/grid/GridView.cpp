/*
 * Implements one part of a banded grid as a table view over the grid's shared model. Mouse and key
 * handlers catch group rows (RowKindRole 1) and toggle them through the grid's model, bypassing
 * the base class. Tab and Enter moves that run past this part's last visible column are handed to
 * the grid through moveNextFrom, and moves out of input cells through moveToNextInputFrom; the
 * grid then picks the next part or row. moveCursor applies the same rule to MoveNext, and the
 * grid's emptyTextPart chooses the single part that paints the empty text.
 */
#include "GridView.h"

#include "BandedGrid.h"
#include "GridModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

GridView::GridView(BandedGrid *grid, int part) : QTableView(grid), m_grid(grid), m_part(part)
{
    setProperty("bandedGrid", true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // AnyKeyPressed lets typing on a selected cell open its editor directly.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                    | QAbstractItemView::SelectedClicked);
    // With tab navigation on, Tab reaches the view's own key handling rather than moving focus to
    // the next widget.
    setTabKeyNavigation(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setGridStyle(Qt::SolidLine);
}

// Returns -1 when there is no model or every column is hidden. With columns 0 and 1 hidden out of
// five, this gives 2.
int GridView::firstVisibleColumn() const
{
    if (!model()) return -1;
    for (int c = 0; c < model()->columnCount(); ++c)
        if (!isColumnHidden(c)) return c;
    return -1;
}

// Scans from the right. It returns -1 on no model or all columns hidden.
int GridView::lastVisibleColumn() const
{
    if (!model()) return -1;
    for (int c = model()->columnCount() - 1; c >= 0; --c)
        if (!isColumnHidden(c)) return c;
    return -1;
}

// Skips hidden columns after `column`. With 3 hidden, 2 gives 4, and 4 gives -1.
int GridView::nextVisibleColumn(int column) const
{
    if (!model()) return -1;
    for (int c = column + 1; c < model()->columnCount(); ++c)
        if (!isColumnHidden(c)) return c;
    return -1;
}

void GridView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    // Only the part whose number matches emptyTextPart paints, so the text appears once across the
    // grid's parts.
    if (model() && model()->rowCount() == 0 && m_grid->emptyTextPart() == m_part) {
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        p.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop, m_grid->emptyText());
    }
}

void GridView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // For a level-2 group row whose cell starts at 0, a click at x 40 gives 40 - 32 = 8, which
    // falls inside the 18-pixel sign and toggles. A click at x 60 gives 28, which falls through to
    // the normal press. Only parts that show the group caption react.
    if (index.isValid() && index.data(GridModel::RowKindRole).toInt() == 1 && m_showsGroupCaption) {
        // The expand sign sits at the start of the group row, indented by its level.
        const int level = index.data(GridModel::GroupLevelRole).toInt();
        const int x = event->position().toPoint().x() - visualRect(index).left() - level * 16;
        if (x >= 0 && x < 18) {
            // Returning here keeps the click from also selecting the cell or starting an edit.
            m_grid->gridModel()->setGroupExpanded(index.row(), !index.data(GridModel::GroupExpandedRole).toBool());
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void GridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A double-click anywhere on a group row toggles it, in every part, whatever
    // m_showsGroupCaption says.
    if (index.isValid() && index.data(GridModel::RowKindRole).toInt() == 1) {
        m_grid->gridModel()->setGroupExpanded(index.row(), !index.data(GridModel::GroupExpandedRole).toBool());
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void GridView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    const bool group = current.isValid() && current.data(GridModel::RowKindRole).toInt() == 1;
    // On a group row, Plus and Right expand and Minus and Left collapse. All other keys go on to
    // the checks below.
    if (group && (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Minus || event->key() == Qt::Key_Right
                  || event->key() == Qt::Key_Left)) {
        const bool expand = event->key() == Qt::Key_Plus || event->key() == Qt::Key_Right;
        m_grid->gridModel()->setGroupExpanded(current.row(), expand);
        return;
    }
    // Tab is taken only outside editing and without Ctrl or Alt, and only when there is a current
    // cell.
    if (event->key() == Qt::Key_Tab && state() != EditingState && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        && current.isValid()) {
        // Tab walks the cells of the row across the grid's parts, then goes on to the next row; the focus
        // never leaves the grid for the next control while the highlight stays behind. From a cell that takes
        // input it goes straight to the next one.
        if (m_grid->isInputCell(current)) {
            m_grid->moveToNextInputFrom(this, current.row(), current.column());
            event->accept();
            return;
        }
        const int next = nextVisibleColumn(current.column());
        // With no visible column left in this part, the grid moves on to the next part or row.
        if (next >= 0) setCurrentIndex(model()->index(current.row(), next));
        else m_grid->moveNextFrom(this, current.row());
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState) {
        // Enter moves to the next cell, like Tab.
        const QModelIndex next = moveCursor(MoveNext, event->modifiers());
        // moveCursor may already have handed the move to the grid. Setting the index only when it
        // differs avoids resetting a cell the grid has chosen.
        if (next.isValid() && next != current) setCurrentIndex(next);
        return;
    }
    QTableView::keyPressEvent(event);
}

QModelIndex GridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (cursorAction == MoveNext) {
        const QModelIndex current = currentIndex();
        if (m_grid->isInputCell(current)) {
            // Enter, and an editor closed to the next item, go on as Tab does from an input cell.
            m_grid->moveToNextInputFrom(this, current.row(), current.column());
            // If the grid moved the current cell within this view, the new cell is returned.
            // Otherwise the unchanged current is returned, so the base class makes no move of its
            // own.
            return currentIndex().isValid() && currentIndex() != current ? currentIndex() : current;
        }
        const int next = nextVisibleColumn(current.column());
        if (current.isValid() && next >= 0) return model()->index(current.row(), next);
        // Past the last column of this part: the grid continues in the next part or the next row.
        if (current.isValid()) m_grid->moveNextFrom(this, current.row());
        // The grid has taken the move, so returning current leaves this view's cursor where it is.
        return current;
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

void GridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // The whole viewport is repainted, not only the old and new cells, so every cell of both rows
    // is redrawn.
    viewport()->update();
}

void GridView::finishEditing()
{
    // This does nothing when no editor is open or none sits at the current index.
    if (state() != QAbstractItemView::EditingState) return;
    QWidget *editor = indexWidget(currentIndex());
    if (!editor) return;
    // The value is committed before the editor closes. NoHint then closes it without moving to
    // another cell.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}
