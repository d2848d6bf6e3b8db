/*
 * Turns a database's declared column type into a field type and converts read values to match.
 * sourceOf parses the declared text into a source type with precision and scale, map picks the
 * field type from those, and fieldTypeOf chains the two. convert uses metaTypeOf to give a null
 * read its field's type, and name gives each field type's label.
 */
#include "TypeMapping.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QVariant>

#include <cmath>
#include <limits>

namespace TypeMapping {

namespace {
// A whole number of a small integer field. A value the field's type cannot hold is widened, never wrapped:
// beyond 32 bits it stays a 64-bit integer, a fraction stays a double, and anything that is not a number
// is passed on as it was read.
QVariant wholeNumber(const QVariant &raw)
{
    bool ok = false;
    double d = 0;
    // Doubles and floats skip the integer parse. Other values try toLongLong first, so integers
    // and integer text such as "42" stay exact and never pass through a double.
    switch (raw.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: d = raw.toDouble(); ok = true; break;
    default: {
        const qlonglong v = raw.toLongLong(&ok);
        if (ok) {
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) return QVariant(int(v));
            return QVariant(v);
        }
        // Text that is not a whole number, such as "3.5", is read again as a double.
        d = raw.toDouble(&ok);
    }
    }
    if (!ok || !std::isfinite(d)) return raw;
    // 9007199254740992 is 2^53, the limit up to which a double holds every whole number exactly.
    // Beyond that limit, or with a fraction, the double is returned as it is. For example, 3.0
    // becomes int 3 and 5e9 becomes the 64-bit 5000000000.
    if (d != std::trunc(d) || std::fabs(d) > 9007199254740992.0) return QVariant(d);
    if (d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()) return QVariant(int(d));
    return QVariant(qlonglong(d));
}
} // namespace

FieldType map(SourceType source, int precision, int scale)
{
    switch (source) {
    case SourceType::FmtBcd:
        // A decimal with a fraction and at most 38 digits of precision and scale becomes a double,
        // as NUMBER(14,4) does. A scale above 38 keeps it Bcd.
        if (precision >= 0 && precision <= 38 && scale >= 1 && scale <= 38) return FieldType::Double;
        return FieldType::Bcd;
    case SourceType::Bcd:
        // Only whole decimals narrow: NUMBER(2) gives SByte, NUMBER(4) Int16 and NUMBER(8) Int32.
        // NUMBER(9) or wider stays Bcd, and so does a negative scale.
        if (scale == 0) {
            if (precision >= 0 && precision <= 2) return FieldType::SByte;
            if (precision >= 3 && precision <= 4) return FieldType::Int16;
            if (precision >= 5 && precision <= 8) return FieldType::Int32;
        }
        return FieldType::Bcd;
    case SourceType::DateTime:
    case SourceType::Date:
        return FieldType::DateTimeStamp;
    case SourceType::Integer: return FieldType::Int64;
    case SourceType::Double: return FieldType::Double;
    case SourceType::String: return FieldType::String;
    case SourceType::Blob: return FieldType::Blob;
    case SourceType::Unknown: break;
    }
    return FieldType::Double;
}

SourceType sourceOf(const QString &declaredType, int *precision, int *scale)
{
    // The base name may contain spaces ("DOUBLE PRECISION") and may be followed by "(p)" or
    // "(p,s)", where the scale may be negative. Text that does not match leaves the source
    // Unknown, with precision -1 and scale 0.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_ ]*?)\s*(?:\(\s*(\d+)\s*(?:,\s*(-?\d+)\s*)?\))?\s*$)"));
    int p = -1, s = 0;
    SourceType source = SourceType::Unknown;
    const auto m = re.match(declaredType);
    if (m.hasMatch()) {
        const QString base = m.captured(1).toUpper();
        if (!m.captured(2).isEmpty()) p = m.captured(2).toInt();
        if (!m.captured(3).isEmpty()) s = m.captured(3).toInt();
        // "NUMBER(10,2)" becomes FmtBcd with precision 10 and scale 2, and "NUMBER(5)" becomes
        // Bcd.
        if (base == u"NUMBER" || base == u"NUMERIC" || base == u"DECIMAL") {
            if (p < 0) source = SourceType::Double;            // unconstrained NUMBER: a floating value
            else source = s > 0 ? SourceType::FmtBcd : SourceType::Bcd;
        } else if (base == u"INTEGER" || base == u"INT" || base == u"BIGINT" || base == u"SMALLINT") {
            source = SourceType::Integer;
        } else if (base == u"REAL" || base == u"DOUBLE" || base == u"FLOAT" || base == u"BINARY_DOUBLE"
                   || base == u"DOUBLE PRECISION") {
            source = SourceType::Double;
        } else if (base == u"DATE" || base == u"TIMESTAMP" || base == u"DATETIME") {
            source = SourceType::DateTime;
        } else if (base.contains(u"CHAR") || base == u"TEXT" || base == u"CLOB") {
            source = SourceType::String;
        } else if (base == u"BLOB" || base == u"RAW") {
            source = SourceType::Blob;
        }
    }
    if (precision) *precision = p;
    if (scale) *scale = s;
    return source;
}

FieldType fieldTypeOf(const QString &declaredType)
{
    int p = 0, s = 0;
    const SourceType source = sourceOf(declaredType, &p, &s);
    // An unparsed or unrecognised type becomes Double without going through map.
    if (source == SourceType::Unknown) return FieldType::Double;
    return map(source, p, s);
}

QMetaType metaTypeOf(FieldType type)
{
    switch (type) {
    // Small whole numbers travel as Qt's int: a char or short would reach the driver as text.
    case FieldType::SByte:
    case FieldType::Int16:
    case FieldType::Int32: return QMetaType(QMetaType::Int);
    case FieldType::Int64: return QMetaType(QMetaType::LongLong);
    case FieldType::Bcd:
    case FieldType::Double: return QMetaType(QMetaType::Double);
    case FieldType::DateTimeStamp: return QMetaType(QMetaType::QDateTime);
    case FieldType::String: return QMetaType(QMetaType::QString);
    case FieldType::Blob: return QMetaType(QMetaType::QByteArray);
    }
    return QMetaType(QMetaType::QVariant);
}

QVariant convert(const QVariant &raw, FieldType type)
{
    // A null read becomes a null QVariant of the field's own metatype, so a reader sees a null
    // int, for example, rather than an invalid variant.
    if (raw.isNull()) return QVariant(metaTypeOf(type));
    switch (type) {
    case FieldType::SByte:
    case FieldType::Int16:
    case FieldType::Int32: return wholeNumber(raw);
    case FieldType::Int64: return QVariant(raw.toLongLong());
    case FieldType::Bcd:
    case FieldType::Double: return QVariant(raw.toDouble());
    case FieldType::DateTimeStamp: {
        if (raw.metaType().id() == QMetaType::QDateTime) return raw;
        const QString text = raw.toString();
        // The text is tried as ISO with milliseconds, then as "yyyy-MM-dd HH:mm:ss", then as a
        // date alone at midnight. Text that none of these read becomes a null date-time.
        QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!dt.isValid()) dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid()) dt = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
        return dt.isValid() ? QVariant(dt) : QVariant(QMetaType(QMetaType::QDateTime));
    }
    case FieldType::String: return QVariant(raw.toString());
    case FieldType::Blob: return QVariant(raw.toByteArray());
    }
    return raw;
}

QString name(FieldType type)
{
    switch (type) {
    case FieldType::SByte: return QStringLiteral("SByte");
    case FieldType::Int16: return QStringLiteral("Int16");
    case FieldType::Int32: return QStringLiteral("Int32");
    case FieldType::Int64: return QStringLiteral("Int64");
    case FieldType::Bcd: return QStringLiteral("Bcd");
    case FieldType::Double: return QStringLiteral("Double");
    case FieldType::DateTimeStamp: return QStringLiteral("DateTimeStamp");
    case FieldType::String: return QStringLiteral("String");
    case FieldType::Blob: return QStringLiteral("Blob");
    }
    return {};
}

} // namespace TypeMapping
