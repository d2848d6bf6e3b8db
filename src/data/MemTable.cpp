/*
 * Keeps a table's data in memory column by column: each field gets a Column whose one value vector
 * matches its kind, with a parallel null flag per row, and storeValue and loadValue convert
 * between QVariant and that storage. Rows arrive one at a time through appendRecord or in bulk
 * through appendFrom, which grows columns in large steps and shares repeated texts. A current row
 * with a Browse/Edit state sits on top: edit copies the row into m_buffer, setFieldValue changes
 * it and marks fields dirty, and post writes only dirty fields back after the beforePost hook.
 * Changes are reported to views as a table model, unless disableControls holds the signals back
 * for enableControls to send in one go.
 */
#include "MemTable.h"

#include "TextCut.h"

#include "DatabaseError.h"
#include "SqlStatement.h"
#include "TypeMapping.h"

#include <QHash>

#include <cmath>
#include <cstdio>

// Only the vector matching kind is sized and used; the other two stay empty, and nulls runs
// parallel to it with one flag per row.
struct MemTable::Column
{
    FieldKind kind = FieldKind::Real;
    int size = 0;
    std::vector<double> reals;        // Real
    std::vector<std::int64_t> ints;   // Decimal4 (value × 10⁴), Integer, DateTime (ms since the epoch)
    std::vector<QString> texts;       // Text
    std::vector<bool> nulls;
};

MemTable::MemTable(QObject *parent) : QAbstractTableModel(parent) {}

MemTable::~MemTable() = default;

// Throws DatabaseError when the table already has rows or a field with that name exists (compared
// without case), so fieldIndex never meets two matches; the model reset tells views the column
// count changed.
void MemTable::addField(const QString &name, FieldKind kind, int size)
{
    if (m_rowCount > 0) throw DatabaseError(QStringLiteral("Campos só podem ser definidos numa tabela vazia."));
    if (fieldIndex(name) >= 0) throw DatabaseError(QStringLiteral("Campo \"%1\" repetido.").arg(name));
    beginResetModel();
    m_fields.push_back({name, kind, size});
    auto c = std::make_unique<Column>();
    c->kind = kind;
    c->size = size;
    m_columns.push_back(std::move(c));
    endResetModel();
}

void MemTable::setFields(const std::vector<FieldDef> &fields)
{
    // Stops at the first field addField refuses, leaving the earlier ones defined.
    for (const FieldDef &f : fields) addField(f.name, f.kind, f.size);
}

void MemTable::defineFieldsFrom(SqlStatement &statement)
{
    // peek reports whether a first row exists; its raw values decide the kind of columns the type
    // mapping does not cover.
    const bool hasRow = statement.peek();
    for (int c = 0; c < statement.columnCount(); ++c) {
        FieldKind kind = FieldKind::Real;
        // Mapped columns: String becomes Text, DateTimeStamp becomes DateTime, anything else Real.
        // An unmapped column is Text only when the first row holds a QString there; with no rows
        // it stays Real.
        if (statement.columnMapped(c)) {
            switch (statement.columnType(c)) {
            case TypeMapping::FieldType::String: kind = FieldKind::Text; break;
            case TypeMapping::FieldType::DateTimeStamp: kind = FieldKind::DateTime; break;
            default: kind = FieldKind::Real; break;
            }
        } else if (hasRow && statement.rawValue(c).metaType().id() == QMetaType::QString) {
            kind = FieldKind::Text;
        }
        // Size 0, so texts read later are never cut; repeated column names make addField throw.
        addField(statement.columnName(c), kind, 0);
    }
}

int MemTable::fieldIndex(const QString &name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

int MemTable::fieldIndexOrThrow(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0) throw DatabaseError(QStringLiteral("Campo \"%1\" não encontrado.").arg(name));
    return i;
}

std::int64_t MemTable::toScaled4(double value)
{
    // NaN and infinities store as 0. The work is done on the magnitude so halves round away from
    // zero, and the sign is restored at the end.
    if (!std::isfinite(value)) return 0;
    const double a = std::fabs(value);
    const double scaled = a * 1e4;
    const double frac = scaled - std::floor(scaled);
    std::int64_t units;
    // When the scaled fraction is not within 1e-6 of a half, or the value is very large, llround
    // is enough: 2.71828 scales to 27182.8 and gives 27183.
    if (std::fabs(frac - 0.5) > 1e-6 || a >= 1e14) {
        units = std::int64_t(std::llround(scaled));
    } else {
        // Near a half: decide on the value's decimal digits (15 significant), not on its binary fraction.
        const int magnitude = a > 0 ? int(std::floor(std::log10(a))) : 0;
        // Enough decimals for about 15 significant digits, never fewer than 5, so the digit after
        // the fourth decimal is always printed. Example: 1.23455 has magnitude 0, so 14 decimals
        // print 1.23455000000000.
        const int decimals = std::max(5, 14 - magnitude);
        char buf[96];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, a);
        units = 0;
        const char *p = buf;
        // Integer digits come first, then exactly four decimals are appended, zeros if the string
        // runs short: 1.23455 gives 12345.
        for (; *p && *p != '.'; ++p) units = units * 10 + (*p - '0');
        int taken = 0;
        if (*p == '.') ++p;
        for (; taken < 4; ++taken) units = units * 10 + (*p ? (*p++ - '0') : 0);
        // The fifth printed decimal decides: the 5 in 1.23455 lifts 12345 to 12346, whichever side
        // of the half the binary value fell.
        if (*p && *p >= '5') ++units;
    }
    return value < 0 ? -units : units;
}

void MemTable::resizeColumns(int rows)
{
    // Only the kind's own vector changes size; rows added this way start null with a zero value,
    // and shrinking drops trailing rows.
    for (auto &c : m_columns) {
        switch (c->kind) {
        case FieldKind::Real: c->reals.resize(size_t(rows)); break;
        case FieldKind::Text: c->texts.resize(size_t(rows)); break;
        default: c->ints.resize(size_t(rows)); break;
        }
        c->nulls.resize(size_t(rows), true);
    }
}

void MemTable::storeValue(Column &c, int row, const QVariant &value)
{
    const size_t r = size_t(row);
    // A null also stores zero or an empty string, so asDouble can read numeric cells without
    // looking at the null flags.
    if (!value.isValid() || value.isNull()) {
        c.nulls[r] = true;
        switch (c.kind) {
        case FieldKind::Real: c.reals[r] = 0; break;
        case FieldKind::Text: c.texts[r] = QString(); break;
        default: c.ints[r] = 0; break;
        }
        return;
    }
    c.nulls[r] = false;
    switch (c.kind) {
    case FieldKind::Real: c.reals[r] = value.toDouble(); break;
    // Decimal4 keeps the value times 10^4 as an integer, rounded by toScaled4: 3.14159 stores
    // 31416 and reads back as 3.1416.
    case FieldKind::Decimal4: c.ints[r] = toScaled4(value.toDouble()); break;
    case FieldKind::Integer: c.ints[r] = value.toLongLong(); break;
    case FieldKind::DateTime: {
        QDateTime dt = value.toDateTime();
        // Values that do not convert to a date-time are tried as text in the yyyy-MM-dd HH:mm:ss
        // layout; if that fails too, the cell becomes null.
        if (!dt.isValid() && value.metaType().id() == QMetaType::QString)
            dt = QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid()) { c.nulls[r] = true; c.ints[r] = 0; }
        else c.ints[r] = dt.toMSecsSinceEpoch();
        break;
    }
    case FieldKind::Text: {
        QString s = value.toString();
        if (c.size > 0 && s.size() > c.size) s = cutText(s, c.size);
        c.texts[r] = std::move(s);
        break;
    }
    }
}

QVariant MemTable::loadValue(const Column &c, int row) const
{
    const size_t r = size_t(row);
    // Nulls come back as typed null variants, so callers see both isNull and the field's type.
    switch (c.kind) {
    case FieldKind::Real:
        return c.nulls[r] ? QVariant(QMetaType(QMetaType::Double)) : QVariant(c.reals[r]);
    case FieldKind::Decimal4:
        return c.nulls[r] ? QVariant(QMetaType(QMetaType::Double)) : QVariant(double(c.ints[r]) / 1e4);
    case FieldKind::Integer:
        return c.nulls[r] ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(qlonglong(c.ints[r]));
    case FieldKind::DateTime:
        return c.nulls[r] ? QVariant(QMetaType(QMetaType::QDateTime))
                          : QVariant(QDateTime::fromMSecsSinceEpoch(c.ints[r]));
    case FieldKind::Text:
        return c.nulls[r] ? QVariant(QMetaType(QMetaType::QString)) : QVariant(c.texts[r]);
    }
    return {};
}

void MemTable::emptyTable()
{
    // Keeps the field definitions and drops every row, any edit in progress and the vectors'
    // storage; currentRowChanged fires even when the current row was already -1.
    beginResetModel();
    m_state = State::Browse;
    m_buffer.clear();
    m_rowCount = 0;
    for (auto &c : m_columns) {
        c->reals = {};
        c->ints = {};
        c->texts = {};
        c->nulls = {};
    }
    m_current = -1;
    m_eof = true;
    endResetModel();
    Q_EMIT currentRowChanged(m_current);
}

void MemTable::appendRecord(const QVariantList &values)
{
    // A pending edit is posted before the insert so it is stored on the row it was made on.
    if (m_state == State::Edit) post();
    const int row = m_rowCount;
    beginInsertRows({}, row, row);
    resizeColumns(row + 1);
    for (size_t f = 0; f < m_columns.size(); ++f)
        storeValue(*m_columns[f], row, f < size_t(values.size()) ? values[qsizetype(f)] : QVariant());
    m_rowCount = row + 1;
    endInsertRows();
    setCurrentRow(row);
}

int MemTable::appendFrom(SqlStatement &statement)
{
    if (m_state == State::Edit) post();
    // Fields are matched to result columns through columnIndex; unmatched fields are never written
    // and keep the null that resizeColumns gives new rows.
    std::vector<std::pair<int, int>> map; // field -> result column
    for (int f = 0; f < fieldCount(); ++f) {
        const int col = statement.columnIndex(m_fields[size_t(f)].name);
        if (col >= 0) map.emplace_back(f, col);
    }
    // Repeated texts (family, line, group, unit names) share one string.
    std::vector<QHash<QString, QString>> interned(m_columns.size());
    // Each text column shares strings until its pool holds 4096 distinct values; after that every
    // new text, even one already pooled, is stored on its own.
    constexpr qsizetype internLimit = 4096;

    beginResetModel();
    const int firstNew = m_rowCount;
    int rows = m_rowCount;
    // capacity is the allocated column size, which grows ahead of rows: from 0 it jumps to 1024,
    // then 2048, 4096 and so on, so a large result is not reallocated row by row.
    int capacity = rows;
    try {
        while (statement.next()) {
            if (rows == capacity) {
                capacity = std::max(1024, capacity * 2);
                resizeColumns(capacity);
            }
            for (const auto &[f, col] : map) {
                Column &c = *m_columns[size_t(f)];
                const QVariant raw = statement.rawValue(col);
                // Non-null texts bypass storeValue so that, once cut to size, they can be replaced
                // by the pooled copy with equal contents.
                if (c.kind == FieldKind::Text && !raw.isNull()) {
                    QString s = raw.toString();
                    if (c.size > 0 && s.size() > c.size) s = cutText(s, c.size);
                    auto &pool = interned[size_t(f)];
                    if (pool.size() < internLimit) {
                        auto it = pool.constFind(s);
                        if (it == pool.constEnd()) it = pool.insert(s, s);
                        c.texts[size_t(rows)] = it.value();
                    } else {
                        c.texts[size_t(rows)] = std::move(s);
                    }
                    c.nulls[size_t(rows)] = false;
                } else {
                    storeValue(c, rows, raw);
                }
            }
            ++rows;
            // Raised only after a row is complete, so m_rowCount never counts a row still being
            // filled.
            m_rowCount = rows;
        }
    } catch (...) {
        // On failure the partly filled row and the spare capacity are cut away and the reset is
        // closed before the exception goes on to the caller.
        resizeColumns(rows);
        m_rowCount = rows;
        endResetModel();
        throw;
    }
    // Trims the spare capacity and releases it, so memoryUsage reflects only real rows.
    resizeColumns(rows);
    for (auto &c : m_columns) {
        c->reals.shrink_to_fit();
        c->ints.shrink_to_fit();
        c->texts.shrink_to_fit();
    }
    m_rowCount = rows;
    endResetModel();
    // Moves to the table's first row, not the first appended one; the return value counts only
    // rows added by this call.
    setCurrentRow(m_rowCount > 0 ? 0 : -1);
    return rows - firstNew;
}

QVariant MemTable::value(int row, int field) const
{
    if (row < 0 || row >= m_rowCount || field < 0 || field >= fieldCount()) return {};
    // While editing, the current row reads from the edit buffer, so views show values not yet
    // posted.
    if (m_state == State::Edit && row == m_current) return m_buffer.value(field);
    return loadValue(*m_columns[size_t(field)], row);
}

bool MemTable::isNull(int row, int field) const
{
    return value(row, field).isNull();
}

double MemTable::asDouble(int row, int field) const
{
    if (row < 0 || row >= m_rowCount || field < 0 || field >= fieldCount()) return 0;
    if (m_state == State::Edit && row == m_current) return m_buffer.value(field).toDouble();
    const Column &c = *m_columns[size_t(field)];
    switch (c.kind) {
    case FieldKind::Real: return c.reals[size_t(row)];
    case FieldKind::Decimal4: return double(c.ints[size_t(row)]) / 1e4;
    case FieldKind::Integer: return double(c.ints[size_t(row)]);
    default: return loadValue(c, row).toDouble();
    }
}

void MemTable::setCurrentRow(int row)
{
    // Leaving the row being edited posts it first; if beforePost throws, the position does not
    // change.
    if (m_state == State::Edit && row != m_current) post();
    // Out-of-range rows are clamped: with 5 rows, 9 goes to 4 and -3 to 0. Any call clears eof
    // unless the table is empty.
    const int target = m_rowCount == 0 ? -1 : std::clamp(row, 0, m_rowCount - 1);
    m_eof = m_rowCount == 0;
    if (target == m_current) return;
    m_current = target;
    Q_EMIT currentRowChanged(m_current);
}

bool MemTable::first()
{
    setCurrentRow(0);
    m_eof = m_rowCount == 0;
    return !m_eof;
}

bool MemTable::next()
{
    // At the last row the position stays, a pending edit is posted and eof is set, which ends a
    // loop on eof().
    if (m_current + 1 >= m_rowCount) {
        if (m_state == State::Edit) post();
        m_eof = true;
        return false;
    }
    setCurrentRow(m_current + 1);
    return true;
}

QVariant MemTable::fieldValue(int field) const
{
    if (m_current < 0) return {};
    return value(m_current, field);
}

QVariant MemTable::fieldValue(const QString &field) const
{
    return fieldValue(fieldIndexOrThrow(field));
}

void MemTable::setFieldValue(int field, const QVariant &value)
{
    if (field < 0 || field >= fieldCount()) throw DatabaseError(QStringLiteral("Campo inexistente."));
    if (m_state != State::Edit) edit();
    // Normalise through the field's storage so the buffer reads back what posting will keep.
    Column probe;
    probe.kind = m_columns[size_t(field)]->kind;
    probe.size = m_columns[size_t(field)]->size;
    probe.reals.resize(1);
    probe.ints.resize(1);
    probe.texts.resize(1);
    probe.nulls.resize(1);
    storeValue(probe, 0, value);
    m_buffer[field] = loadValue(probe, 0);
    // post writes only dirty fields, so fields nobody set keep their stored values.
    m_dirty[size_t(field)] = true;
    notifyRowChanged(m_current);
}

void MemTable::setFieldValue(const QString &field, const QVariant &value)
{
    setFieldValue(fieldIndexOrThrow(field), value);
}

void MemTable::edit()
{
    if (m_state == State::Edit) return;
    // Throws DatabaseError when there is no current row; the buffer starts as a copy of every
    // field of that row.
    if (m_current < 0) throw DatabaseError(QStringLiteral("Não há registro para editar."));
    m_buffer.clear();
    m_buffer.reserve(fieldCount());
    for (int f = 0; f < fieldCount(); ++f) m_buffer << loadValue(*m_columns[size_t(f)], m_current);
    m_dirty.assign(size_t(fieldCount()), false);
    m_state = State::Edit;
}

void MemTable::post()
{
    if (m_state != State::Edit) return;
    // If the hook throws, nothing is stored and the table stays in Edit with its buffer.
    if (beforePost) beforePost(*this); // may adjust the buffer, or throw to refuse (still editing)
    for (int f = 0; f < fieldCount(); ++f)
        if (m_dirty[size_t(f)]) storeValue(*m_columns[size_t(f)], m_current, m_buffer[f]);
    m_state = State::Browse;
    m_buffer.clear();
    notifyRowChanged(m_current);
}

void MemTable::cancel()
{
    if (m_state != State::Edit) return;
    m_state = State::Browse;
    m_buffer.clear();
    // Views are told the row changed so they drop the unposted values they showed from the buffer.
    notifyRowChanged(m_current);
}

bool MemTable::locate(const QString &field, const QVariant &value)
{
    const int f = fieldIndexOrThrow(field);
    const Column &c = *m_columns[size_t(f)];
    const bool wantNull = value.isNull();
    int found = -1;
    // Numeric fields compare as doubles: a value that does not convert to a number finds nothing
    // and the position stays; a Decimal4 field matches 1.2346 but never 1.23456.
    if (!wantNull && (c.kind == FieldKind::Real || c.kind == FieldKind::Decimal4 || c.kind == FieldKind::Integer)) {
        bool ok = false;
        const double wanted = value.toDouble(&ok);
        if (!ok) return false;
        for (int r = 0; r < m_rowCount && found < 0; ++r)
            if (!c.nulls[size_t(r)] && asDouble(r, f) == wanted) found = r;
    } else {
        for (int r = 0; r < m_rowCount && found < 0; ++r) {
            const QVariant v = loadValue(c, r);
            // A null value finds the first null row; otherwise nulls never match and other rows
            // compare by QVariant equality.
            if (wantNull ? v.isNull() : (!v.isNull() && v == value)) found = r;
        }
    }
    if (found < 0) return false;
    setCurrentRow(found);
    m_eof = false;
    return true;
}

void MemTable::disableControls()
{
    // Calls nest: signals resume only when every disableControls has had its enableControls.
    ++m_disableCount;
}

void MemTable::enableControls()
{
    if (m_disableCount == 0) return;
    // Extra enableControls calls are ignored; changes made while disabled are reported as one
    // dataChanged over the whole table.
    if (--m_disableCount == 0 && m_pendingChange) {
        m_pendingChange = false;
        if (m_rowCount > 0 && fieldCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(m_rowCount - 1, fieldCount() - 1));
    }
}

void MemTable::notifyRowChanged(int row)
{
    if (row < 0 || fieldCount() == 0) return;
    if (m_disableCount > 0) { m_pendingChange = true; return; }
    Q_EMIT dataChanged(index(row, 0), index(row, fieldCount() - 1));
}

std::size_t MemTable::memoryUsage() const
{
    std::size_t bytes = sizeof(*this) + m_fields.size() * sizeof(FieldDef);
    for (const auto &c : m_columns) {
        bytes += sizeof(Column);
        // Counts capacity rather than size, and nulls as bits, since std::vector<bool> packs them.
        bytes += c->reals.capacity() * sizeof(double) + c->ints.capacity() * sizeof(std::int64_t);
        bytes += c->texts.capacity() * sizeof(QString) + c->nulls.capacity() / 8;
        // Text payloads: each distinct shared buffer once.
        const QChar *last = nullptr;
        QHash<const QChar *, bool> seen;
        for (const QString &s : c->texts) {
            // Strings sharing one buffer, as pooled texts do, count once per column: a run of the
            // same pointer skips the hash lookup, and the hash catches repeats further apart.
            if (s.isNull() || s.constData() == last) continue;
            last = s.constData();
            if (seen.contains(last)) continue;
            seen.insert(last, true);
            bytes += 24 + size_t(s.capacity() + 1) * sizeof(QChar); // header + characters
        }
    }
    return bytes;
}

int MemTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int MemTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : fieldCount();
}

QVariant MemTable::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    return value(index.row(), index.column());
}

bool MemTable::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return false;
    // A view edit moves the current row, posting any edit on another row, then sets the field;
    // with postOnSetData the row is posted at once.
    setCurrentRow(index.row());
    setFieldValue(index.column(), value);
    if (postOnSetData) post();
    return true;
}

QVariant MemTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return section >= 0 && section < fieldCount() ? m_fields[size_t(section)].name : QVariant();
    // Vertical headers number rows from 1.
    return section + 1;
}

Qt::ItemFlags MemTable::flags(const QModelIndex &index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

bool MemTable::submit()
{
    post();
    return true;
}
