#pragma once

#include <QDateTime>
#include <QVariant>
#include <QMetaType>
#include <QString>

// The connection's data-type mapping rules: how a result column typed by the database reaches the screens.
namespace TypeMapping {

enum class SourceType { Integer, Bcd, FmtBcd, Double, DateTime, Date, String, Blob, Unknown };
enum class FieldType { SByte, Int16, Int32, Int64, Bcd, Double, DateTimeStamp, String, Blob };

// The mapping table: long decimals with a fractional part become doubles, small whole decimals become
// the smallest integer that holds their declared precision, date-times become time stamps.
FieldType map(SourceType source, int precision, int scale);

// How the database layer types a declared column type (Oracle-style "NUMBER(4)", "NUMBER(14,4)",
// "VARCHAR2(40)", "DATE"), before the mapping. precision/scale receive the declared figures.
SourceType sourceOf(const QString &declaredType, int *precision, int *scale);

// The mapping applied to a declared column type.
FieldType fieldTypeOf(const QString &declaredType);

// The Qt value type a field of this type carries.
QMetaType metaTypeOf(FieldType type);

// Converts a raw value read from the database into the field's type (null stays null).
QVariant convert(const QVariant &raw, FieldType type);

QString name(FieldType type);

// A value bound to a NUMBER or DATE column, its NULL carrying that type: a driver sends an untyped NULL as
// text, which the host refuses where a number is expected (ORA-00932 in a CASE between numbers).
// Every number goes as a double, NULL or not: with array binding the host's driver takes a column's type
// from its first row, so an integer there and a double further down would be bound as the wrong type.
inline QVariant number(const QVariant &value)
{
    if (value.isNull()) return QVariant(QMetaType::fromType<double>());
    switch (value.metaType().id()) {
    case QMetaType::Bool: case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Short:
    case QMetaType::UShort: case QMetaType::Int: case QMetaType::UInt: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Float:
        return QVariant(value.toDouble());
    default: return value;
    }
}
inline QVariant dateTime(const QVariant &value)
{
    return value.isNull() ? QVariant(QMetaType::fromType<QDateTime>()) : value;
}

} // namespace TypeMapping
