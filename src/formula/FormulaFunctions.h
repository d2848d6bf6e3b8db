#pragma once

#include <QString>

// The spreadsheet functions the evaluator offers, by id. An unknown name has id -1 and evaluates to #NAME?.
namespace FormulaFunctions {
enum Id {
    ROUND, ROUNDUP, ROUNDDOWN, TRUNC, INT, MOD, MROUND, CEILING, FLOOR, ABS, SIGN, POWER, SQRT, EXP, LN, LOG, LOG10, PI,
    IF, AND, OR, NOT, XOR, IFERROR, ISERROR, ISNUMBER, ISBLANK, CHOOSE, MIN, MAX, SUM, AVERAGE, COUNT, PRODUCT,
    CONCATENATE, LEFT, RIGHT, MID, LEN, UPPER, LOWER, TRIM, VALUE, TRUE_, FALSE_, Count_
};
int idOf(const QString &upperName);
// The fewest arguments a function takes (a formula that gives fewer cannot be set).
int minArgs(int id);
// Rounds half away from zero to `digits` decimals, after reducing the value to 15 significant digits
// (so 21.9/0.2 rounds to 110 as spreadsheets do).
double roundHalfAway(double value, int digits);
// The value reduced to 15 significant digits.
double to15(double value);
} // namespace FormulaFunctions
