/*
 * Turns a source table model into the rows a grid view shows: a value filter, up to two group
 * levels and a column sort produce an ordered list of source rows plus contiguous group ranges.
 * These are then flattened into m_flat, where non-negative entries are source rows and negative
 * entries are group rows. Every change to columns, grouping, sort or filter goes through
 * resetWith, which recomputes both lists inside a model reset. Expanding or collapsing reflattens
 * only, without recomputing. Structural source changes trigger a rebuild. Value changes only
 * repaint, so order and filters stay as computed until the next rebuild.
 */
#include "GridModel.h"

#include "DecimalNumber.h"

#include <QCollator>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <numeric>

GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent) {}

void GridModel::setSourceModel(QAbstractItemModel *source)
{
    // Drops every connection from the previous source to this model, so its signals no longer
    // reach this model.
    if (m_source) disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &QAbstractItemModel::modelReset, this, &GridModel::rebuild);
        connect(m_source, &QAbstractItemModel::rowsInserted, this, &GridModel::rebuild);
        connect(m_source, &QAbstractItemModel::rowsRemoved, this, &GridModel::rebuild);
        connect(m_source, &QAbstractItemModel::layoutChanged, this, &GridModel::rebuild);
        connect(m_source, &QAbstractItemModel::dataChanged, this, &GridModel::onSourceDataChanged);
    }
    // Rebuilds at once, so switching sources (or setting none) replaces the rows immediately.
    rebuild();
}

void GridModel::setColumns(const QVector<GridColumn> &columns)
{
    resetWith([&] {
        // Grouping, filters and sort refer to column indexes, so they are cleared along with the
        // old columns.
        m_columns = columns;
        m_groupColumns.clear();
        m_filters.clear();
        m_sortColumn = -1;
    });
}

int GridModel::columnByName(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name == name) return i;
    return -1;
}

void GridModel::setColumnVisible(int column, bool visible)
{
    // Visibility changes no rows, so only the header and the layoutRebuilt listeners are told,
    // with no reset.
    if (column < 0 || column >= m_columns.size()) return;
    m_columns[column].visible = visible;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
    Q_EMIT layoutRebuilt();
}

void GridModel::resetWith(const std::function<void()> &change)
{
    beginResetModel();
    // The change runs between beginResetModel and endResetModel, so attached views never see the
    // new state with stale row lists.
    change();
    computeOrder();
    flatten();
    endResetModel();
    Q_EMIT layoutRebuilt();
}

void GridModel::rebuild()
{
    resetWith([] {});
}

void GridModel::setGrouping(const QVector<int> &columns)
{
    // Only the first two columns are kept, since the grouping code handles at most two levels.
    resetWith([&] { m_groupColumns = columns.mid(0, 2); });
}

void GridModel::sortBy(int column, Qt::SortOrder order)
{
    resetWith([&] {
        m_sortColumn = column;
        m_sortOrder = order;
    });
}

void GridModel::setValueFilter(int column, const QSet<QString> &allowed)
{
    // insert replaces any earlier set for the same column. An empty set hides every row.
    resetWith([&] { m_filters.insert(column, allowed); });
    Q_EMIT filterChanged();
}

void GridModel::clearFilter(int column)
{
    resetWith([&] { m_filters.remove(column); });
    Q_EMIT filterChanged();
}

void GridModel::clearFilters()
{
    resetWith([&] { m_filters.clear(); });
    Q_EMIT filterChanged();
}

QString GridModel::filterDescription() const
{
    QStringList parts;
    QList<int> keys = m_filters.keys();
    // Columns are listed in index order and values in sorted order, so the same filters always
    // produce the same text.
    std::sort(keys.begin(), keys.end());
    for (int column : keys) {
        QStringList values = m_filters.value(column).values();
        std::sort(values.begin(), values.end());
        for (QString &v : values) if (v.isEmpty()) v = QStringLiteral("(Vazio)");
        // value() yields a default column for a stale index, and an empty caption falls back to
        // the column name.
        const QString caption = m_columns.value(column).caption.isEmpty() ? m_columns.value(column).name : m_columns.value(column).caption;
        if (values.size() == 1) parts << QStringLiteral("%1 = %2").arg(caption, values.first());
        else parts << QStringLiteral("%1 em (%2)").arg(caption, values.join(QStringLiteral(", ")));
    }
    return parts.join(QStringLiteral(" e "));
}

QStringList GridModel::distinctValues(int column) const
{
    QSet<QString> seen;
    const int rows = m_source ? m_source->rowCount() : 0;
    // Scans every source row, not only the filtered ones, so values hidden by another column's
    // filter are still offered.
    for (int r = 0; r < rows; ++r) seen.insert(displayText(r, column));
    QStringList out = seen.values();
    QCollator collator;
    // Numeric mode orders "2" before "10" instead of by plain character order.
    collator.setNumericMode(true);
    std::sort(out.begin(), out.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return out;
}

QVariant GridModel::sourceValue(int sourceRow, int field) const
{
    // A negative field is a column with no source field, and it yields a null value.
    if (!m_source || field < 0) return {};
    return m_source->data(m_source->index(sourceRow, field), Qt::EditRole);
}

QString GridModel::formatNumber(double value, int decimals)
{
    return DecimalNumber::format(value, decimals);
}

QString GridModel::displayText(int sourceRow, int column) const
{
    if (column < 0 || column >= m_columns.size()) return {};
    const GridColumn &c = m_columns[column];
    const QVariant v = sourceValue(sourceRow, c.field);
    if (v.isNull()) return {};
    const int type = v.metaType().id();
    // Numeric types are formatted with a decimal comma. Other types, except date-times, use their
    // own string form.
    const bool numeric = type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong
                         || type == QMetaType::Short || type == QMetaType::SChar || type == QMetaType::Float;
    if (numeric) {
        // Check-box columns become the integer text "1" or "0", which data compares against for
        // CheckStateRole.
        if (c.checkBox) return QString::number(v.toLongLong());
        if (c.decimals >= 0) return formatNumber(v.toDouble(), c.decimals);
        // Without fixed decimals, up to 15 significant digits are kept, so 2.5 shows as "2,5".
        QString s = QString::number(v.toDouble(), 'g', 15);
        s.replace(u'.', u',');
        return s;
    }
    if (type == QMetaType::QDateTime) return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    return v.toString();
}

void GridModel::computeOrder()
{
    m_ordered.clear();
    m_groups.clear();
    const int rows = m_source ? m_source->rowCount() : 0;
    m_ordered.reserve(size_t(rows));
    // Filter.
    if (m_filters.isEmpty()) {
        m_ordered.resize(size_t(rows));
        std::iota(m_ordered.begin(), m_ordered.end(), 0);
    } else {
        for (int r = 0; r < rows; ++r) {
            bool pass = true;
            for (auto it = m_filters.cbegin(); it != m_filters.cend() && pass; ++it)
                pass = it.value().contains(displayText(r, it.key()));
            if (pass) m_ordered.push_back(r);
        }
    }
    // Keys: group values as ordinals (sorted), then the sort column.
    const int levels = int(m_groupColumns.size());
    std::vector<std::vector<std::int32_t>> groupKey(static_cast<size_t>(levels));
    std::vector<QStringList> groupValues(static_cast<size_t>(levels));
    QCollator collator;
    collator.setNumericMode(true);
    for (int l = 0; l < levels; ++l) {
        QHash<QString, std::int32_t> ids;
        // Keys are indexed by source row. Rows removed by the filter keep -1 and are never
        // compared.
        std::vector<std::int32_t> raw(size_t(rows), -1);
        QStringList values;
        for (std::int32_t r : m_ordered) {
            const QString v = displayText(r, m_groupColumns[l]);
            auto it = ids.constFind(v);
            if (it == ids.constEnd()) {
                it = ids.insert(v, std::int32_t(values.size()));
                values << v;
            }
            raw[size_t(r)] = it.value();
        }
        // Rank the distinct values in text order.
        std::vector<std::int32_t> byText(size_t(values.size()));
        std::iota(byText.begin(), byText.end(), 0);
        // Distinct values are ranked in numeric-aware text order. For first-seen values "10", "9",
        // "2", byText is [2,1,0], so rank maps "2"→0, "9"→1, "10"→2, and groups come out as 2, 9,
        // 10.
        std::sort(byText.begin(), byText.end(), [&](int a, int b) { return collator.compare(values[a], values[b]) < 0; });
        std::vector<std::int32_t> rank(size_t(values.size()));
        for (size_t i = 0; i < byText.size(); ++i) rank[size_t(byText[i])] = std::int32_t(i);
        for (std::int32_t &k : raw) if (k >= 0) k = rank[size_t(k)];
        QStringList ordered;
        for (int id : byText) ordered << values[id];
        groupKey[size_t(l)] = std::move(raw);
        groupValues[size_t(l)] = ordered;
    }
    std::vector<double> numericKey;
    QStringList textKey;
    bool numericSort = true;
    if (m_sortColumn >= 0 && m_sortColumn < m_columns.size()) {
        numericKey.assign(size_t(rows), 0);
        for (std::int32_t r : m_ordered) {
            const QVariant v = sourceValue(r, m_columns[m_sortColumn].field);
            // One string value among the shown rows switches the whole column to text comparison
            // of display texts.
            if (v.metaType().id() == QMetaType::QString) { numericSort = false; break; }
            // Null values sort as minus infinity, first when ascending and last when descending.
            numericKey[size_t(r)] = v.isNull() ? -HUGE_VAL : v.toDouble();
        }
        if (!numericSort) {
            textKey.reserve(rows);
            for (int r = 0; r < rows; ++r) textKey << QString();
            for (std::int32_t r : m_ordered) textKey[r] = displayText(r, m_sortColumn);
        }
    }
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    // Group keys always sort ascending. The sort order applies only within the innermost group.
    // stable_sort keeps source order for ties.
    std::stable_sort(m_ordered.begin(), m_ordered.end(), [&](std::int32_t a, std::int32_t b) {
        for (int l = 0; l < levels; ++l) {
            const auto ka = groupKey[size_t(l)][size_t(a)], kb = groupKey[size_t(l)][size_t(b)];
            if (ka != kb) return ka < kb;
        }
        if (m_sortColumn >= 0) {
            if (numericSort) {
                const double x = numericKey[size_t(a)], y = numericKey[size_t(b)];
                if (x != y) return descending ? x > y : x < y;
            } else {
                const int c = collator.compare(textKey[a], textKey[b]);
                if (c != 0) return descending ? c > 0 : c < 0;
            }
        }
        return false;
    });
    // Group ranges, parents before their children.
    if (levels == 0) return;
    const int n = int(m_ordered.size());
    int i = 0;
    while (i < n) {
        // Sorting by group key first makes each group value one contiguous run of m_ordered, so a
        // group is just a start and a count.
        const std::int32_t k0 = groupKey[0][size_t(m_ordered[size_t(i)])];
        int j = i;
        while (j < n && groupKey[0][size_t(m_ordered[size_t(j)])] == k0) ++j;
        const int top = int(m_groups.size());
        // The level-0 group is pushed before its level-1 children, which record its index as
        // parent, so flatten can walk m_groups in order.
        m_groups.push_back({0, i, j - i, -1, true, groupValues[0][k0]});
        if (levels > 1) {
            int a = i;
            while (a < j) {
                const std::int32_t k1 = groupKey[1][size_t(m_ordered[size_t(a)])];
                int b = a;
                while (b < j && groupKey[1][size_t(m_ordered[size_t(b)])] == k1) ++b;
                m_groups.push_back({1, a, b - a, top, true, groupValues[1][k1]});
                a = b;
            }
        }
        i = j;
    }
}

void GridModel::flatten()
{
    m_flat.clear();
    const int levels = int(m_groupColumns.size());
    if (levels == 0) {
        m_flat = m_ordered;
        return;
    }
    m_flat.reserve(m_ordered.size() + m_groups.size());
    for (size_t g = 0; g < m_groups.size(); ++g) {
        const Group &grp = m_groups[g];
        // Children of a collapsed top group are skipped entirely, including their own group rows.
        if (grp.level == 1 && !m_groups[size_t(grp.parent)].expanded) continue;
        // Group index g is stored as -(g + 1), so group 0 becomes -1 and never collides with
        // source row 0.
        m_flat.push_back(-std::int32_t(g) - 1);
        if (!grp.expanded) continue;
        // Only innermost groups contribute records. With two levels, the top group's records
        // appear through its children.
        if (grp.level == levels - 1)
            m_flat.insert(m_flat.end(), m_ordered.begin() + grp.first, m_ordered.begin() + grp.first + grp.count);
    }
}

void GridModel::expandAll()
{
    beginResetModel();
    for (Group &g : m_groups) g.expanded = true;
    flatten();
    endResetModel();
    Q_EMIT layoutRebuilt();
}

void GridModel::collapseAll()
{
    beginResetModel();
    for (Group &g : m_groups) g.expanded = false;
    flatten();
    endResetModel();
    Q_EMIT layoutRebuilt();
}

void GridModel::setGroupExpanded(int row, bool expanded)
{
    if (!isGroupRow(row)) return;
    // A flat entry of -3 maps back to group 2.
    Group &g = m_groups[size_t(-m_flat[size_t(row)] - 1)];
    if (g.expanded == expanded) return;
    beginResetModel();
    g.expanded = expanded;
    flatten();
    endResetModel();
    Q_EMIT layoutRebuilt();
}

int GridModel::rowOfSource(int sourceRow) const
{
    // A linear search: group rows are negative, so only data rows can match. A row hidden by a
    // filter or a collapsed group returns -1.
    const auto it = std::find(m_flat.begin(), m_flat.end(), sourceRow);
    return it == m_flat.end() ? -1 : int(it - m_flat.begin());
}

int GridModel::sourceRowOf(int row) const
{
    if (row < 0 || row >= int(m_flat.size())) return -1;
    return m_flat[size_t(row)] >= 0 ? m_flat[size_t(row)] : -1;
}

std::size_t GridModel::memoryUsage() const
{
    // Counts reserved capacity, not just used size, so the figure reflects what the vectors
    // actually hold.
    return m_ordered.capacity() * sizeof(std::int32_t) + m_flat.capacity() * sizeof(std::int32_t)
           + m_groups.capacity() * sizeof(Group);
}

QString GridModel::groupCaption(const Group &g) const
{
    const GridColumn &c = m_columns.value(m_groupColumns.value(g.level));
    const QString caption = c.caption.isEmpty() ? c.name : c.caption;
    // The count is every record in the group's range, whether or not the group is expanded.
    return QStringLiteral("%1 : %2 (%3)").arg(caption, g.value.isEmpty() ? QStringLiteral("(Vazio)") : g.value).arg(g.count);
}

void GridModel::onSourceDataChanged(const QModelIndex &, const QModelIndex &)
{
    if (m_flat.empty() || m_columns.isEmpty()) return;
    // Repaints every cell, since no map from source cells to flat rows is kept. Rows are not
    // re-sorted or re-filtered here.
    Q_EMIT dataChanged(index(0, 0), index(int(m_flat.size()) - 1, int(m_columns.size()) - 1));
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_flat.size());
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_flat.size())) return {};
    const std::int32_t entry = m_flat[size_t(index.row())];
    if (entry < 0) {
        const Group &g = m_groups[size_t(-entry - 1)];
        switch (role) {
        case Qt::DisplayRole: return groupCaption(g);
        case RowKindRole: return 1;
        case GroupLevelRole: return g.level;
        case GroupExpandedRole: return g.expanded;
        case SourceRowRole: return -1;
        default: return {};
        }
    }
    const GridColumn &c = m_columns[index.column()];
    switch (role) {
    // Check-box columns show no text, so paint draws only the box.
    case Qt::DisplayRole: return c.checkBox ? QVariant() : QVariant(displayText(entry, index.column()));
    case Qt::EditRole:
    case RawValueRole: return sourceValue(entry, c.field);
    case Qt::CheckStateRole:
        if (!c.checkBox) return {};
        // The check state comes from the display text, so a non-zero value other than 1 counts as
        // unchecked.
        return displayText(entry, index.column()) == u"1" ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole: return int(c.alignment);
    case RowKindRole: return 0;
    // On data rows this reports the number of group levels, matching the outline level records get
    // below their groups.
    case GroupLevelRole: return int(m_groupColumns.size());
    case SourceRowRole: return entry;
    default: return {};
    }
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int src = sourceRowOf(index.row());
    // Group rows and rows out of range cannot be written.
    if (src < 0 || !m_source) return false;
    const GridColumn &c = m_columns[index.column()];
    QVariant v = value;
    if (role == Qt::CheckStateRole) {
        if (!c.checkBox) return false;
        // A check state is written to the source field as 1 or 0 under EditRole.
        v = value.toInt() == Qt::Checked ? 1 : 0;
    } else if (role != Qt::EditRole) {
        return false;
    }
    return m_source->setData(m_source->index(src, c.field), v, Qt::EditRole);
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isGroupRow(index.row())) return f;
    const GridColumn &c = m_columns[index.column()];
    // Editable check-box columns are user-checkable, not editable, so toggling goes through
    // editorEvent instead of an editor.
    if (!c.readOnly) f |= c.checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size()) return {};
    const GridColumn &c = m_columns[section];
    switch (role) {
    case Qt::DisplayRole: return c.caption;
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    case Qt::BackgroundRole: return c.headerStyle.background.isValid() ? QVariant(c.headerStyle.background) : QVariant();
    case Qt::FontRole: return c.headerStyle.font ? QVariant(*c.headerStyle.font) : QVariant();
    case Qt::ForegroundRole: return c.headerStyle.textColor.isValid() ? QVariant(c.headerStyle.textColor) : QVariant();
    default: return {};
    }
}

bool GridModel::submit()
{
    // With no source there is nothing to post, and submit reports success.
    return m_source ? m_source->submit() : true;
}
