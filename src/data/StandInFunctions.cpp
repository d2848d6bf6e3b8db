/*
 * Registers replacement scalar functions on a SQLite connection. UPPER and LOWER pass their
 * argument through Qt's full Unicode case change, and ROUND passes the number and a clamped digit
 * count to DecimalNumber::round. The functions bind only to the handle install is given, so each
 * connection needs its own call.
 */
#include "StandInFunctions.h"

#include "DecimalNumber.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

namespace StandInFunctions {

namespace {

void unicodeCase(sqlite3_context *context, int argc, sqlite3_value **argv, bool upper)
{
    // A NULL argument gives NULL. install registers these functions with exactly one argument, so
    // the argc test is only a guard.
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QString s = QString::fromUtf8(text, sqlite3_value_bytes(argv[0]));
    const QByteArray out = (upper ? s.toUpper() : s.toLower()).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, because out is freed when the function returns.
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
    // The digit count is held within -30..30, so ROUND(x, 99) rounds to 30 places.
    if (digits > 30) digits = 30;
    if (digits < -30) digits = -30;
    sqlite3_result_double(context, DecimalNumber::round(sqlite3_value_double(argv[0]), digits));
}

} // namespace

void install(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "UPPER", 1, flags, nullptr, unicodeUpper, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "LOWER", 1, flags, nullptr, unicodeLower, nullptr, nullptr, nullptr);
    // The one-argument form reaches the same function; with argc 1 the digit count stays 0.
    sqlite3_create_function_v2(db, "ROUND", 1, flags, nullptr, hostRound, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "ROUND", 2, flags, nullptr, hostRound, nullptr, nullptr, nullptr);
}

} // namespace StandInFunctions
