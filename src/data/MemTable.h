#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class SqlStatement;

// An in-memory table of typed fields with a current record, the worksheet's only copy of its data.
// Values live column by column (numbers in flat arrays, texts shared where repeated), so a row of a few
// dozen fields costs a few hundred bytes. Rows change through Edit/Post/Cancel on the current record,
// with a before-post hook that may adjust the edit buffer or refuse the post by throwing.
// It is also a table model for views: one column per field, display and edit roles give the value.
class MemTable : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum class FieldKind { Real, Decimal4, Text, Integer, DateTime };
    enum class State { Browse, Edit };

    struct FieldDef
    {
        QString name;
        FieldKind kind = FieldKind::Real;
        int size = 0; // characters, for text fields (longer texts are cut)
    };

    explicit MemTable(QObject *parent = nullptr);
    ~MemTable() override;

    // Structure: fields are defined while the table holds no rows.
    void addField(const QString &name, FieldKind kind, int size = 0);
    void setFields(const std::vector<FieldDef> &fields);
    // One field per result column of an open statement, typed from the column (texts, date-times, numbers).
    void defineFieldsFrom(SqlStatement &statement);
    int fieldCount() const { return int(m_fields.size()); }
    const FieldDef &field(int index) const { return m_fields[size_t(index)]; }
    int fieldIndex(const QString &name) const; // -1 when missing; names compared without regard to case
    int fieldIndexOrThrow(const QString &name) const;

    // Content.
    int recordCount() const { return m_rowCount; }
    bool isEmpty() const { return m_rowCount == 0; }
    void emptyTable();
    void appendRecord(const QVariantList &values); // by field order; missing trailing values are null
    // Appends every remaining row of an open statement, field by field by equal names (case-insensitive);
    // result columns the table lacks are dropped, fields the result lacks stay null. Returns rows added.
    int appendFrom(SqlStatement &statement);

    QVariant value(int row, int field) const;
    QVariant value(int row, const QString &field) const { return value(row, fieldIndexOrThrow(field)); }
    bool isNull(int row, int field) const;
    double asDouble(int row, int field) const; // null reads 0

    // Current record (0-based row; -1 when empty). recNo() is 1-based as users count, 0 when empty.
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    int recNo() const { return m_current + 1; }
    void setRecNo(int recNo) { setCurrentRow(recNo - 1); }
    bool first();
    bool next();
    bool eof() const { return m_eof; }

    // Value of the current record (the edit buffer while editing).
    QVariant fieldValue(const QString &field) const;
    QVariant fieldValue(int field) const;
    void setFieldValue(const QString &field, const QVariant &value); // edits the current record
    void setFieldValue(int field, const QVariant &value);

    State state() const { return m_state; }
    void edit();
    void post();
    void cancel();
    std::function<void(MemTable &)> beforePost;
    // Whether a value written through the model posts the record at once (true) or leaves it in edit
    // state until the current record moves or submit() is called (false).
    bool postOnSetData = true;

    // Moves to the first record whose field equals the value; false (position unchanged) when none.
    bool locate(const QString &field, const QVariant &value);

    // While disabled, value changes send no model signals; enabling again reports them in one go.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // Bytes held by the table's own storage (not counting text shared with other owners).
    std::size_t memoryUsage() const;

    // QAbstractItemModel
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool submit() override; // posts a pending edit

    // Rounds to 4 decimals as decimal(14,4) does: halves away from zero, on the value's 15 significant digits.
    static std::int64_t toScaled4(double value);

Q_SIGNALS:
    void currentRowChanged(int row);

private:
    struct Column;
    void storeValue(Column &c, int row, const QVariant &value);
    QVariant loadValue(const Column &c, int row) const;
    void resizeColumns(int rows);
    void notifyRowChanged(int row);

    std::vector<FieldDef> m_fields;
    std::vector<std::unique_ptr<Column>> m_columns;
    int m_rowCount = 0;
    int m_current = -1;
    bool m_eof = true;
    State m_state = State::Browse;
    QVariantList m_buffer;
    std::vector<bool> m_dirty; // fields set since edit(): only these are stored by post()
    int m_disableCount = 0;
    bool m_pendingChange = false;
};
