#pragma once

#include "GridColumn.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QVector>

#include <cstdint>
#include <vector>

// The rows a banded view shows over a source table model: the user's value filters, the sort, up to two
// group levels with group rows (caption, value, row count) and their expansion, flattened into one list of
// rows so every part of the view (fixed left, middle, fixed right) shows the same rows. Columns are the
// view's columns. Costs per source row: the ordered row list and the flat list, 4 bytes each.
class GridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role {
        RowKindRole = Qt::UserRole + 1, // 0 data row, 1 group row
        GroupLevelRole,                 // group rows: 0 or 1; data rows: the number of group levels
        GroupExpandedRole,
        SourceRowRole,
        RawValueRole,                   // the source value, unformatted
    };

    explicit GridModel(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *source);
    QAbstractItemModel *sourceModel() const { return m_source; }
    void setColumns(const QVector<GridColumn> &columns);
    const QVector<GridColumn> &columns() const { return m_columns; }
    int columnByName(const QString &name) const;
    void setColumnVisible(int column, bool visible);

    // Grouping by up to two view columns (they may be hidden); an empty list ungroups.
    void setGrouping(const QVector<int> &columns);
    const QVector<int> &grouping() const { return m_groupColumns; }

    void sortBy(int column, Qt::SortOrder order);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // Value filters: a column shows only rows whose display text is in the set.
    void setValueFilter(int column, const QSet<QString> &allowed);
    void clearFilter(int column);
    void clearFilters();
    bool hasFilter() const { return !m_filters.isEmpty(); }
    QString filterDescription() const;
    QStringList distinctValues(int column) const;

    void expandAll();
    void collapseAll();
    void setGroupExpanded(int row, bool expanded);
    bool isGroupRow(int row) const { return row >= 0 && row < int(m_flat.size()) && m_flat[size_t(row)] < 0; }

    // The records the view shows after its filter, in view order, collapsed groups included.
    const std::vector<std::int32_t> &visibleRecords() const { return m_ordered; }
    // A column's display text for a source row (formatted as the view shows it).
    QString displayText(int sourceRow, int column) const;
    // The flat row of a source row (-1 when filtered out or inside a collapsed group).
    int rowOfSource(int sourceRow) const;
    int sourceRowOf(int row) const;

    // Rebuilds after the source changed structurally (reset, rows inserted or removed).
    void rebuild();

    std::size_t memoryUsage() const;

    static QString formatNumber(double value, int decimals);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool submit() override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    void layoutRebuilt();
    void filterChanged();

private:
    struct Group
    {
        int level = 0;
        int first = 0;   // range in m_ordered
        int count = 0;
        int parent = -1;
        bool expanded = true;
        QString value;
    };
    void computeOrder();   // filter + group + sort → m_ordered, m_groups
    void flatten();        // m_groups expansion → m_flat
    void resetWith(const std::function<void()> &change);
    QVariant sourceValue(int sourceRow, int field) const;
    QString groupCaption(const Group &g) const;
    void onSourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

    QAbstractItemModel *m_source = nullptr;
    QVector<GridColumn> m_columns;
    QVector<int> m_groupColumns;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QHash<int, QSet<QString>> m_filters;
    std::vector<std::int32_t> m_ordered;
    std::vector<std::int32_t> m_flat; // >= 0 source row; < 0: group -(index + 1)
    std::vector<Group> m_groups;
};
