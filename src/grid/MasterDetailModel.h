#pragma once

#include "GridColumn.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QVector>

#include <vector>

// Master rows, each expanding to its detail rows (linked by a key field), as a two-level tree for a tree
// view. A master with details has, as its first child, a caption row with the detail view's own column
// captions; a master without details has no children (and so no expand button).
class MasterDetailModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role { IsCaptionRowRole = Qt::UserRole + 20, IsMasterRole, SourceRowRole };

    explicit MasterDetailModel(QObject *parent = nullptr);

    void setMaster(QAbstractItemModel *model, int keyField, const QVector<GridColumn> &columns);
    void setDetail(QAbstractItemModel *model, int keyField, const QVector<GridColumn> &columns);
    const QVector<GridColumn> &masterColumns() const { return m_masterColumns; }
    const QVector<GridColumn> &detailColumns() const { return m_detailColumns; }
    void rebuild();

    int detailCount(int masterRow) const;
    QString masterText(int masterRow, int column) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString text(QAbstractItemModel *model, int row, const GridColumn &column) const;
    static QString keyText(const QVariant &v);

    QAbstractItemModel *m_master = nullptr;
    QAbstractItemModel *m_detail = nullptr;
    int m_masterKey = -1;
    int m_detailKey = -1;
    QVector<GridColumn> m_masterColumns;
    QVector<GridColumn> m_detailColumns;
    std::vector<std::vector<int>> m_details; // per master row: detail source rows
};
