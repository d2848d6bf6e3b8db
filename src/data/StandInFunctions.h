#pragma once

struct sqlite3;

// SQL functions the stand-in host database needs to behave like the host's: UPPER and LOWER that change
// every letter (SQLite's own change only A to Z), and ROUND on the decimal value the host would hold.
namespace StandInFunctions {

// Installs the functions on a stand-in connection (they replace SQLite's built-in ones there).
void install(sqlite3 *db);

// The host's ROUND(n, digits): the value's 15-significant-digit decimal form rounded half away from zero
// to `digits` decimals (negative digits round to tens, hundreds, ...). 2.3427 / 1.6 * 100 gives 46.4188.
double decimalRound(double value, int digits);

} // namespace StandInFunctions
