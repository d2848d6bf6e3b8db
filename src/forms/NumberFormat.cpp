/*
 * Converts between long double values and the numeric edit's text: format prints the magnitude to
 * 18 significant digits, rounds that digit string by hand and builds integer and fraction parts
 * with the given separators; textToValue keeps digits and one separator and hands them to strtold.
 */
#include "NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace NumberFormat {

QString format(long double value, int decimals, bool grouped, QChar decimalSeparator, QChar groupSeparator)
{
    decimals = std::clamp(decimals, 0, 30);
    // NaN and infinities are printed as zero.
    if (!std::isfinite(static_cast<double>(value))) value = 0;
    const bool negative = value < 0;
    // The magnitude with 18 significant digits: d.ddddddddddddddddde±x.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(value));
    std::vector<int> digits;
    const char *p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits.push_back(*p - '0');
    // The exponent is the power of ten of the first digit: for 1234.5 it is 3, so digitAt(0) is 4
    // and digitAt(-1) is 5.
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    auto digitAt = [&](int weight) { // the digit of 10^weight
        const int i = exponent - weight;
        return i >= 0 && i < int(digits.size()) ? digits[size_t(i)] : 0;
    };
    const int high = std::max(exponent, 0);
    std::vector<int> kept;
    for (int w = high; w >= -decimals; --w) kept.push_back(digitAt(w));
    int intDigits = high + 1;
    // Example: 99.5 with 0 decimals keeps 9,9 and digitAt(-1) is 5; the nines become 0 and a 1 is
    // inserted, giving "100". 0.125 with 2 decimals gives "0,13".
    if (digitAt(-decimals - 1) >= 5) { // halves away from zero (on the magnitude)
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept[size_t(i)] == 9) kept[size_t(i--)] = 0;
        if (i >= 0) ++kept[size_t(i)];
        else { kept.insert(kept.begin(), 1); ++intDigits; }
    }
    QString intPart;
    for (int i = 0; i < intDigits; ++i) intPart += QChar(u'0' + kept[size_t(i)]);
    while (intPart.size() > 1 && intPart[0] == u'0') intPart.remove(0, 1);
    QString fracPart;
    for (int i = intDigits; i < int(kept.size()); ++i) fracPart += QChar(u'0' + kept[size_t(i)]);
    if (grouped)
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3) intPart.insert(i, groupSeparator);
    QString out = intPart;
    if (decimals > 0) out += decimalSeparator + fracPart;
    const bool allZero = std::all_of(kept.begin(), kept.end(), [](int d) { return d == 0; });
    // A value that rounds to zero gets no minus sign: -0.001 with two decimals prints "0,00".
    if (negative && !allZero) out.prepend(u'-');
    return out;
}

long double textToValue(const QString &text, QChar decimalSeparator)
{
    QByteArray digits("0");
    bool hasPoint = false;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') digits += char(c.unicode());
        else if (c == decimalSeparator && !hasPoint) { digits += '.'; hasPoint = true; }
    }
    long double v = std::strtold(digits.constData(), nullptr);
    // Only a leading "-" counts: "12-" reads as 12.
    if (digits != "0" && text.startsWith(u'-')) v = -v;
    return v;
}

} // namespace NumberFormat
