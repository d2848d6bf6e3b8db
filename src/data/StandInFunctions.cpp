#include "StandInFunctions.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace StandInFunctions {

double decimalRound(double value, int digits)
{
    if (!std::isfinite(value) || value == 0) return value;
    // Away from a half the binary value rounds as its decimal form does: a quotient of exact integers is
    // the double nearest the decimal result, as strtod gives it below.
    if (digits >= 0 && digits <= 15) {
        static const double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const double p = powers[digits];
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
    // 15 significant digits: d.dddddddddddddde±X
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    char mantissa[16];
    int n = 0;
    const char *p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') mantissa[n++] = *p;
    const int exponent = std::atoi(p + 1);
    const int keep = exponent + 1 + digits; // significant digits left of the rounding position
    if (keep >= n) {
        return std::strtod(buf, nullptr) * (value < 0 ? -1 : 1);
    }
    if (keep < 0) return 0.0;
    long long units = 0;
    for (int i = 0; i < keep; ++i) units = units * 10 + (mantissa[i] - '0');
    if (mantissa[keep] >= '5') ++units;
    if (units == 0) return 0.0;
    char out[64];
    std::snprintf(out, sizeof out, "%s%llde%d", value < 0 ? "-" : "", units, -digits);
    return std::strtod(out, nullptr);
}

namespace {

void unicodeCase(sqlite3_context *context, int argc, sqlite3_value **argv, bool upper)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QString s = QString::fromUtf8(text, sqlite3_value_bytes(argv[0]));
    const QByteArray out = (upper ? s.toUpper() : s.toLower()).toUtf8();
    sqlite3_result_text(context, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}
void unicodeUpper(sqlite3_context *c, int n, sqlite3_value **v) { unicodeCase(c, n, v, true); }
void unicodeLower(sqlite3_context *c, int n, sqlite3_value **v) { unicodeCase(c, n, v, false); }

void hostRound(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL)) {
        sqlite3_result_null(context);
        return;
    }
    int digits = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
    if (digits > 30) digits = 30;
    if (digits < -30) digits = -30;
    sqlite3_result_double(context, decimalRound(sqlite3_value_double(argv[0]), digits));
}

} // namespace

void install(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "UPPER", 1, flags, nullptr, unicodeUpper, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "LOWER", 1, flags, nullptr, unicodeLower, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "ROUND", 1, flags, nullptr, hostRound, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "ROUND", 2, flags, nullptr, hostRound, nullptr, nullptr, nullptr);
}

} // namespace StandInFunctions
