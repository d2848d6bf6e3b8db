#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>

#include <vector>

class SqlStatement;

// Every row of a query result held in memory, as a read-only table model (the search dialog's list).
class ResultSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Replaces the content with every remaining row of an open statement (values as the connection maps them).
    void load(SqlStatement &statement);
    void clear();

    const QStringList &fieldNames() const { return m_fields; }
    QVariant value(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_fields;
    std::vector<QVariantList> m_rows;
};
