#pragma once

// Numbers as the database and people see them: in decimal. One rounding for every number the module binds,
// compares, shows or writes to a file, and one reading of what people type.

#include <QList>
#include <QString>
#include <QStringView>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace DecimalNumber {

// `value` rounded to `scale` decimal places, half away from zero, on the value's decimal form of 15
// significant digits: what a NUMBER(p, scale) column stores and what a spreadsheet shows of the same
// value. The binary double 96.15375 (really 96.153749999…) gives 96.1538 here, as the database gives it,
// where std::round(x * 10000) / 10000 gives 96.1537.
inline double round(double value, int scale)
{
    if (!std::isfinite(value) || value == 0) return value == 0 ? 0.0 : value;
    if (scale > 15) scale = 15;
    if (scale < -15) scale = -15;
    // Away from a half the binary value rounds as its decimal form does: a quotient of exact integers is
    // the double nearest the decimal result, as the conversion below would give it.
    if (scale >= 0) {
        static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const double p = powers[scale];
        const double scaled = std::fabs(value) * p;
        if (scaled < 1e9) {
            const double whole = std::floor(scaled);
            const double fraction = scaled - whole;
            if (std::fabs(fraction - 0.5) > 1e-5) {
                const double units = fraction > 0.5 ? whole + 1 : whole;
                if (units == 0) return 0.0;
                return (value < 0 ? -units : units) / p;
            }
        }
    }
    // d.dddddddddddddde±x: 15 significant digits (no locale: the host's may write a decimal comma).
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    const char *end = r.ptr;
    const char *e = buf;
    while (e < end && *e != 'e') ++e;
    char digits[16];
    int n = 0;
    for (const char *p = buf; p < e && n < 16; ++p)
        if (*p >= '0' && *p <= '9') digits[n++] = *p;
    int exponent = 0; // value = d.ddd… × 10^exponent
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exponent);
    const int kept = exponent + 1 + scale; // digits before the rounding place
    if (kept >= n) {
        // Nothing to round away at this scale: the 15-digit decimal value itself.
        double out = 0;
        std::from_chars(buf, end, out);
        return value < 0 ? -out : out;
    }
    if (kept < 0) return 0.0;
    std::int64_t prefix = 0;
    for (int i = 0; i < kept; ++i) prefix = prefix * 10 + (digits[i] - '0');
    if (digits[kept] >= '5') ++prefix;
    if (prefix == 0) return 0.0;
    // prefix × 10^-scale, converted once from its decimal text: the nearest double.
    char text[48];
    auto t = std::to_chars(text, text + 40, prefix);
    if (t.ec != std::errc()) return value;
    *t.ptr++ = 'e';
    t = std::to_chars(t.ptr, text + sizeof text, -scale);
    double out = 0;
    std::from_chars(text, t.ptr, out);
    return value < 0 ? -out : out;
}

// Two values equal once both are rounded at `scale`.
inline bool sameAt(double a, double b, int scale)
{
    return round(a, scale) == round(b, scale);
}

// The value at `decimals` places in Portuguese form: "," for decimals, "." grouping thousands when
// `grouping`, never "-0,00".
inline QString format(double value, int decimals, bool grouping = true)
{
    if (!std::isfinite(value)) return {};
    const double rounded = round(value, decimals);
    QString s = QString::number(std::fabs(rounded), 'f', decimals);
    const qsizetype point = decimals > 0 ? s.size() - decimals - 1 : s.size();
    if (decimals > 0) s[point] = u',';
    if (grouping)
        for (qsizetype i = point - 3; i > 0; i -= 3) s.insert(i, u'.');
    if (rounded < 0) s.prepend(u'-');
    return s;
}

// What a person typed or pasted as a number. With a "," the text is Portuguese: "," is the decimal
// separator and "." groups thousands ("1.234,5"). Without one, a single "." is a decimal point ("12.5",
// "0.25"), except where it could just as well group thousands: one to three digits, ".", three digits
// ("1.234") is ambiguous and refused, so that nobody gets a thousand times less or more than they meant.
// Several dots without a comma group thousands ("1.234.567").
enum class Form { Ok, Ambiguous, Unreadable };
struct Reading
{
    Form form = Form::Unreadable;
    double value = 0;
};

inline bool allDigits(QStringView s)
{
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

inline Reading read(QStringView text)
{
    QStringView t = text.trimmed();
    const bool negative = t.startsWith(u'-');
    if (negative || t.startsWith(u'+')) t = t.mid(1);
    if (t.isEmpty()) return {};
    const qsizetype comma = t.indexOf(u',');
    if (comma >= 0 && t.indexOf(u',', comma + 1) >= 0) return {}; // two commas
    QStringView whole = comma < 0 ? t : t.left(comma);
    const QStringView fraction = comma < 0 ? QStringView() : t.mid(comma + 1);
    // "1,234.56" is written the other way round: ambiguous.
    if (comma >= 0 && !fraction.isEmpty() && !allDigits(fraction))
        return {fraction.contains(u'.') ? Form::Ambiguous : Form::Unreadable, 0};
    QString plain;
    const qsizetype dots = whole.count(u'.');
    if (dots == 0) {
        if (!whole.isEmpty() && !allDigits(whole)) return {};
        plain = whole.toString();
    } else if (comma < 0 && dots == 1) {
        const qsizetype dot = whole.indexOf(u'.');
        const QStringView before = whole.left(dot), after = whole.mid(dot + 1);
        if ((!before.isEmpty() && !allDigits(before)) || (!after.isEmpty() && !allDigits(after)) || (before.isEmpty() && after.isEmpty()))
            return {};
        if (before.size() >= 1 && before.size() <= 3 && after.size() == 3 && !(before.size() == 1 && before[0] == u'0'))
            return {Form::Ambiguous, 0};
        plain = before.toString() + u'.' + after.toString();
    } else {
        // Thousands groups: 1 to 3 digits, then groups of exactly 3.
        const QList<QStringView> groups = whole.split(u'.');
        bool grouped = groups.first().size() >= 1 && groups.first().size() <= 3 && allDigits(groups.first());
        for (qsizetype i = 1; grouped && i < groups.size(); ++i) grouped = groups[i].size() == 3 && allDigits(groups[i]);
        if (!grouped) {
            // "1.23,00", "1.23.4": digits and dots, but not thousands groups; say how to write it.
            for (QChar c : whole)
                if (c != u'.' && (c < u'0' || c > u'9')) return {};
            return {Form::Ambiguous, 0};
        }
        for (QStringView g : groups) plain += g;
    }
    if (comma >= 0) plain += u'.' + fraction.toString();
    if (plain.isEmpty() || plain == u".") return {};
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return {};
    return {Form::Ok, negative ? -v : v};
}

// The one refusal of an ambiguous number, wherever it was typed: `where` names the place ("na coluna
// \"Marg. %\"", "em \"Margem\"").
inline QString ambiguousMessage(const QString &text, const QString &where)
{
    return QStringLiteral("Valor ambíguo \"%1\" %2: use %3 ou %4.")
        .arg(text, where, QString(text).remove(u'.'), QString(text).replace(u'.', u','));
}

} // namespace DecimalNumber
