#pragma once

#include <QString>

// Number ↔ text as the numeric edit shows and reads it, with the locale's separators.
namespace NumberFormat {

// Fixed ("-1234,50") or grouped ("-1.234,50") with exactly `decimals` places, rounded half away from
// zero on at most 18 significant digits.
QString format(long double value, int decimals, bool grouped, QChar decimalSeparator, QChar groupSeparator);

// The numeric edit's reading of any text: digits and the first decimal separator are kept, everything
// else skipped; a leading "-" negates a non-zero result. Never fails.
long double textToValue(const QString &text, QChar decimalSeparator);

} // namespace NumberFormat
