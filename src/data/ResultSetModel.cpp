#include "ResultSetModel.h"

#include "SqlStatement.h"

#include <QDateTime>

void ResultSetModel::load(SqlStatement &statement)
{
    beginResetModel();
    m_fields.clear();
    m_rows.clear();
    for (int c = 0; c < statement.columnCount(); ++c) m_fields << statement.columnName(c);
    try {
        while (statement.next()) {
            QVariantList row;
            row.reserve(m_fields.size());
            for (int c = 0; c < m_fields.size(); ++c) row << statement.value(c);
            m_rows.push_back(std::move(row));
        }
    } catch (...) {
        m_rows.clear();
        endResetModel();
        throw;
    }
    endResetModel();
}

void ResultSetModel::clear()
{
    beginResetModel();
    m_fields.clear();
    m_rows.clear();
    endResetModel();
}

QVariant ResultSetModel::value(int row, int column) const
{
    if (row < 0 || row >= int(m_rows.size()) || column < 0 || column >= m_fields.size()) return {};
    return m_rows[size_t(row)][column];
}

int ResultSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant ResultSetModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    const QVariant &v = m_rows[size_t(index.row())][index.column()];
    if (role == Qt::DisplayRole && v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    if (role == Qt::DisplayRole && v.metaType().id() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    return v;
}

QVariant ResultSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return m_fields.value(section);
    return {};
}
