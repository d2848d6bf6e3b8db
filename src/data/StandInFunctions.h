#pragma once

struct sqlite3;

// SQL functions the stand-in host database needs to behave like the host's: UPPER and LOWER that change
// every letter (SQLite's own change only A to Z), and ROUND on the decimal value the host would hold (the
// module's one rounding, DecimalNumber::round: negative digits round to tens, hundreds, ...).
namespace StandInFunctions {

// Installs the functions on a stand-in connection (they replace SQLite's built-in ones there).
void install(sqlite3 *db);

} // namespace StandInFunctions
