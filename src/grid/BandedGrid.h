#pragma once

#include "GridColumn.h"
#include "GridDelegate.h"
#include "GridExportData.h"

#include <QVector>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class BandedHeaderView;
class GridModel;
class GridView;
class QAbstractItemModel;
class QFrame;
class QHBoxLayout;
class QItemSelectionModel;
class QLabel;
class QMenu;
class QToolButton;

// The banded, grouped, filtered data grid: a two-row header (bands above columns), a band fixed at the
// left and one at the right while the middle scrolls, grouping by up to two columns with a group-by box,
// header-click sorting, per-column value filters with a filter bar, check-box and numeric editing,
// alternating row colours with a custom-draw hook, busy and empty texts, best fit, a column chooser, and a
// walk over "the records the view shows after its filter, in view order".
class BandedGrid : public QWidget
{
    Q_OBJECT
public:
    enum Part { LeftPart = 0, MiddlePart = 1, RightPart = 2 };

    explicit BandedGrid(QWidget *parent = nullptr);
    ~BandedGrid() override;

    void setSourceModel(QAbstractItemModel *source);
    void setBands(const QVector<GridBand> &bands);
    void setColumns(const QVector<GridColumn> &columns);
    const QVector<GridBand> &bands() const { return m_bands; }
    GridModel *gridModel() const { return m_model; }
    GridView *view(int part) const { return m_views[size_t(part)]; }
    // A command about to run: an editor still open writes its value first, through the part that owns it.
    void finishEditing();
    int columnIndex(const QString &name) const;
    void setColumnVisible(int column, bool visible);

    void setGrouping(const QVector<int> &columns);
    void expandAll();
    void collapseAll();
    void sortBy(int column, Qt::SortOrder order);

    void setOddRowColor(const QColor &color) { m_oddRowColor = color; }
    QColor oddRowColor() const { return m_oddRowColor; }
    std::function<void(GridCellDraw &)> customDrawCell;
    // Errors raised while writing an edit (for example by a before-post rule); the owner shows them.
    std::function<void(const QString &)> errorHandler;
    void reportError(const QString &message) const;
    // Whether a cell takes input (an editable value or a check box).
    bool isInputCell(const QModelIndex &index) const;
    // Tab from a cell that takes input: the next such cell of the row (across the parts), then of the next
    // record; the read-only cells between are passed over.
    void moveToNextInputFrom(GridView *view, int row, int column);

    // Busy text shown over the grid at once; painting of the rows is suspended until it is cleared.
    void setBusyText(const QString &text);
    void clearBusy();
    bool isBusy() const;
    void setEmptyText(const QString &text) { m_emptyText = text; }
    QString emptyText() const { return m_emptyText; }
    int emptyTextPart() const;

    // Fits every visible column (and so every band) to its content: header and a bounded sample of rows.
    void bestFit();

    // The records the view shows after its filter, in view order (collapsed groups included).
    const std::vector<std::int32_t> &visibleRecords() const;
    QString displayText(int sourceRow, const QString &columnName) const;
    int focusedSourceRow() const;
    int focusedColumn() const;
    // Makes the view row of a source record current (when it is shown).
    void setFocusedSourceRow(int sourceRow, int column = -1);

    QMenu *columnChooserMenu(QWidget *parent);
    void showValueFilter(int column, const QPoint &globalPos);

    GridExportData exportData() const;

    // Moves on from the last column of a part: to the next part, or the first column of the next row.
    void moveNextFrom(GridView *view, int row);
    int partOfColumn(int column) const;

Q_SIGNALS:
    void editValueChanged(int column);
    void focusedColumnChanged(int previous, int current);
    void focusedRowChanged(int sourceRow);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyColumnLayout();
    void applySpans();
    void updateFixedWidths();
    void refreshGroupBox();
    void refreshFilterBar();
    void showHeaderMenu(GridView *view, const QPoint &pos);
    void onHeaderClicked(int column);
    int textWidth(const QString &text, const QFont &font) const;

    QVector<GridBand> m_bands;
    GridModel *m_model = nullptr;
    std::array<GridDelegate *, 3> m_delegates{}; // one per part
    std::array<GridView *, 3> m_views{};
    std::array<BandedHeaderView *, 3> m_headers{};
    QItemSelectionModel *m_selection = nullptr;
    QFrame *m_groupBox = nullptr;
    QHBoxLayout *m_groupBoxLayout = nullptr;
    QFrame *m_filterBar = nullptr;
    QLabel *m_filterText = nullptr;
    QToolButton *m_clearFilter = nullptr;
    QLabel *m_busy = nullptr;
    QColor m_oddRowColor = QColor(244, 244, 244);
    QString m_emptyText = QStringLiteral("< Não há dados >");
    int m_lastColumn = -1;
    bool m_syncing = false;
};
