/*
 * Builds a two-level tree over two flat source models. Top-level rows mirror the master rows one
 * to one. Under each master sit a caption row and then the detail rows whose key matches the
 * master's key. rebuild() recomputes the per-master lists of detail source rows on every setter
 * call and on every reset, insert or removal in either source. A master's dataChanged is forwarded
 * as whole-row changes. internalId encodes the level: 0 for a master, and master row + 1 for a
 * child, which parent() and data() decode.
 */
#include "MasterDetailModel.h"

#include "GridModel.h"

#include <QDateTime>

MasterDetailModel::MasterDetailModel(QObject *parent) : QAbstractItemModel(parent) {}

void MasterDetailModel::setMaster(QAbstractItemModel *model, int keyField, const QVector<GridColumn> &columns)
{
    // Disconnecting the old source keeps its signals from rebuilding or forwarding into this
    // model.
    if (m_master) disconnect(m_master, nullptr, this, nullptr);
    m_master = model;
    m_masterKey = keyField;
    m_masterColumns = columns;
    if (m_master) {
        connect(m_master, &QAbstractItemModel::modelReset, this, &MasterDetailModel::rebuild);
        connect(m_master, &QAbstractItemModel::rowsInserted, this, &MasterDetailModel::rebuild);
        connect(m_master, &QAbstractItemModel::rowsRemoved, this, &MasterDetailModel::rebuild);
        // The change is widened to every column of the affected rows, since the master's source
        // columns map onto this model's columns through GridColumn.field.
        connect(m_master, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &tl, const QModelIndex &br) {
            if (columnCount() > 0) Q_EMIT dataChanged(index(tl.row(), 0), index(br.row(), columnCount() - 1));
        });
    }
    rebuild();
}

void MasterDetailModel::setDetail(QAbstractItemModel *model, int keyField, const QVector<GridColumn> &columns)
{
    if (m_detail) disconnect(m_detail, nullptr, this, nullptr);
    m_detail = model;
    m_detailKey = keyField;
    m_detailColumns = columns;
    if (m_detail) {
        connect(m_detail, &QAbstractItemModel::modelReset, this, &MasterDetailModel::rebuild);
        connect(m_detail, &QAbstractItemModel::rowsInserted, this, &MasterDetailModel::rebuild);
        connect(m_detail, &QAbstractItemModel::rowsRemoved, this, &MasterDetailModel::rebuild);
    }
    rebuild();
}

QString MasterDetailModel::keyText(const QVariant &v)
{
    // A Double key becomes text with 17 significant digits, so 5.0 gives "5" and matches an
    // integer detail key of 5 read through toString.
    if (v.metaType().id() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 17);
    return v.toString();
}

void MasterDetailModel::rebuild()
{
    // The whole grouping is recomputed inside one reset, so views drop all indexes and expansion
    // state.
    beginResetModel();
    m_details.clear();
    const int masters = m_master ? m_master->rowCount() : 0;
    m_details.resize(size_t(masters));
    if (m_master && m_detail) {
        QHash<QString, int> byKey;
        // Masters sharing a key collapse onto the last such row, because insert replaces the
        // earlier entry.
        for (int r = 0; r < masters; ++r) byKey.insert(keyText(m_master->data(m_master->index(r, m_masterKey), Qt::EditRole)), r);
        for (int d = 0; d < m_detail->rowCount(); ++d) {
            const auto it = byKey.constFind(keyText(m_detail->data(m_detail->index(d, m_detailKey), Qt::EditRole)));
            // Details with no matching master are dropped. Each list stays in ascending source-row
            // order.
            if (it != byKey.constEnd()) m_details[size_t(it.value())].push_back(d);
        }
    }
    endResetModel();
}

int MasterDetailModel::detailCount(int masterRow) const
{
    // Out-of-range master rows count as having no details.
    return masterRow >= 0 && masterRow < int(m_details.size()) ? int(m_details[size_t(masterRow)].size()) : 0;
}

QString MasterDetailModel::text(QAbstractItemModel *model, int row, const GridColumn &column) const
{
    const QVariant v = model->data(model->index(row, column.field), Qt::EditRole);
    if (v.isNull()) return {};
    const int type = v.metaType().id();
    // Dates always use this fixed day-first pattern.
    if (type == QMetaType::QDateTime) return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    if (type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::Short
        || type == QMetaType::SChar) {
        // Check-box columns yield integer text, which data() compares with "1" for the check
        // state.
        if (column.checkBox) return QString::number(v.toLongLong());
        if (column.decimals >= 0) return GridModel::formatNumber(v.toDouble(), column.decimals);
        // Without a decimal count, 15 significant digits are used and the point becomes a comma,
        // so 3.5 shows as "3,5".
        QString s = QString::number(v.toDouble(), 'g', 15);
        s.replace(u'.', u',');
        return s;
    }
    return v.toString();
}

QString MasterDetailModel::masterText(int masterRow, int column) const
{
    if (!m_master || column < 0 || column >= m_masterColumns.size()) return {};
    return text(m_master, masterRow, m_masterColumns[column]);
}

QModelIndex MasterDetailModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= columnCount()) return {};
    // Top-level indexes carry id 0 and exist only for existing master rows.
    if (!parent.isValid()) return row < int(m_details.size()) ? createIndex(row, column, quintptr(0)) : QModelIndex();
    if (parent.internalId() != 0) return {};
    if (row >= rowCount(parent)) return {};
    // Children of master row 0 carry id 1, of row 1 id 2, and so on. Grandchildren are refused
    // above.
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex MasterDetailModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0) return {};
    // The parent is recovered from the id minus one, always in column 0.
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int MasterDetailModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid()) return int(m_details.size());
    if (parent.internalId() != 0 || parent.column() != 0) return 0;
    const int n = detailCount(parent.row());
    // A master with 3 details has 4 children. One with none has 0, so no expand button appears.
    return n > 0 ? n + 1 : 0; // the caption row, then the details
}

bool MasterDetailModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

int MasterDetailModel::columnCount(const QModelIndex &) const
{
    // Every level shares one column count, the larger of the two column lists.
    return std::max(int(m_masterColumns.size()), int(m_detailColumns.size()));
}

QVariant MasterDetailModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) return {};
    const int c = index.column();
    if (index.internalId() == 0) {
        if (role == IsMasterRole) return true;
        if (role == SourceRowRole) return index.row();
        if (c >= m_masterColumns.size()) return {};
        const GridColumn &col = m_masterColumns[c];
        switch (role) {
        // Check-box columns show no text, only the check state.
        case Qt::DisplayRole: return col.checkBox ? QVariant() : QVariant(masterText(index.row(), c));
        case Qt::CheckStateRole:
            if (!col.checkBox) return {};
            return masterText(index.row(), c) == u"1" ? Qt::Checked : Qt::Unchecked;
        case Qt::TextAlignmentRole: return int(col.alignment);
        default: return {};
        }
    }
    // Decodes the master row from the child's id.
    const int master = int(index.internalId() - 1);
    if (role == IsMasterRole) return false;
    if (role == IsCaptionRowRole) return index.row() == 0;
    if (c >= m_detailColumns.size()) return {};
    const GridColumn &col = m_detailColumns[c];
    if (index.row() == 0) {
        if (role == Qt::DisplayRole) return col.caption;
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
        return {};
    }
    // Row 1 is the first detail, since the caption row takes row 0.
    const int detailRow = m_details[size_t(master)][size_t(index.row() - 1)];
    if (role == SourceRowRole) return detailRow;
    if (role == Qt::DisplayRole) return text(m_detail, detailRow, col);
    if (role == Qt::TextAlignmentRole) return int(col.alignment);
    return {};
}

bool MasterDetailModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only master check boxes are writable. They store 1 or 0 in the source at the column's field
    // through EditRole.
    if (!index.isValid() || index.internalId() != 0 || role != Qt::CheckStateRole) return false;
    const GridColumn &col = m_masterColumns.value(index.column());
    if (!col.checkBox || col.readOnly) return false;
    return m_master->setData(m_master->index(index.row(), col.field), value.toInt() == Qt::Checked ? 1 : 0, Qt::EditRole);
}

Qt::ItemFlags MasterDetailModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.internalId() == 0 && index.column() < m_masterColumns.size()) {
        const GridColumn &col = m_masterColumns[index.column()];
        if (col.checkBox && !col.readOnly) f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

QVariant MasterDetailModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The header always comes from the master's columns.
    if (orientation != Qt::Horizontal || section >= m_masterColumns.size()) return {};
    const GridColumn &col = m_masterColumns[section];
    if (role == Qt::DisplayRole) return col.caption;
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (role == Qt::BackgroundRole && col.headerStyle.background.isValid()) return col.headerStyle.background;
    return {};
}
