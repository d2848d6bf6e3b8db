// Evaluation of parsed formulas with spreadsheet semantics, and the function library.

#include "FormulaFunctions.h"
#include "FormulaWorkbook.h"

#include <QHash>
#include <QLocale>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

using V = FormulaValue;
using E = FormulaValue::Error;
using K = FormulaNode::Kind;

namespace FormulaFunctions {

// Maps an upper-case function name to its id. Each name's position in the list is its enum value,
// so the list must keep the order of FormulaFunctions::Id and hold Count_ entries. The table is
// built once, on the first call, and an unknown name yields -1.
int idOf(const QString &upperName)
{
    static const QHash<QString, int> ids = [] {
        const char *names[] = {"ROUND", "ROUNDUP", "ROUNDDOWN", "TRUNC", "INT", "MOD", "MROUND", "CEILING", "FLOOR", "ABS",
                               "SIGN", "POWER", "SQRT", "EXP", "LN", "LOG", "LOG10", "PI", "IF", "AND", "OR", "NOT", "XOR",
                               "IFERROR", "ISERROR", "ISNUMBER", "ISBLANK", "CHOOSE", "MIN", "MAX", "SUM", "AVERAGE", "COUNT",
                               "PRODUCT", "CONCATENATE", "LEFT", "RIGHT", "MID", "LEN", "UPPER", "LOWER", "TRIM", "VALUE",
                               "TRUE", "FALSE"};
        QHash<QString, int> h;
        for (int i = 0; i < Count_; ++i) h.insert(QString::fromLatin1(names[i]), i);
        return h;
    }();
    return ids.value(upperName, -1);
}

// Unknown ids, including -1, need 0 arguments, so the parser accepts any count for them and the
// call fails only at evaluation, as #NAME?. Known ids not listed here, such as LOG or LEFT, need
// 1.
int minArgs(int id)
{
    switch (id) {
    case PI: case TRUE_: case FALSE_: return 0;
    case ROUND: case ROUNDUP: case ROUNDDOWN: case MOD: case MROUND: case CEILING: case FLOOR: case POWER: case IFERROR:
    case CHOOSE: return 2;
    case MID: return 3;
    default: return id >= 0 && id < Count_ ? 1 : 0;
    }
}

// The value reduced to 15 significant digits, as spreadsheets keep it.
double to15(double v)
{
    // Zero, infinities and NaN skip the text round trip and come back unchanged.
    if (v == 0 || !std::isfinite(v)) return v;
    char buf[40];
    // Printing with %.15g and reading back drops the noise below 15 digits: 0.1+0.2, stored as
    // 0.30000000000000004, becomes 0.3.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return std::strtod(buf, nullptr);
}

double roundHalfAway(double value, int digits)
{
    if (!std::isfinite(value)) return value;
    // The sign is split off so halves round away from zero on both sides: ROUND(-2.5, 0) gives -3.
    const double sign = value < 0 ? -1 : 1;
    const double a = to15(std::fabs(value));
    if (digits >= 0) {
        const double p = std::pow(10.0, std::min(digits, 300));
        const double scaled = to15(a * p);
        // When scaling overflows, for a very large value asked for many decimals, the value is
        // returned unrounded.
        if (!std::isfinite(scaled)) return value;
        return sign * std::floor(scaled + 0.5) / p;
    }
    // Negative digits divide instead of multiply: ROUND(1234, -2) scales to 12.34, floor(12.84) is
    // 12, and times 100 gives 1200.
    const double p = std::pow(10.0, std::min(-digits, 300));
    return sign * std::floor(to15(a / p) + 0.5) * p;
}

} // namespace FormulaFunctions

namespace {

// Rounds the magnitude with ceil (ROUNDUP) or floor (ROUNDDOWN, TRUNC) and then restores the sign,
// so both directions are measured from zero. ROUNDDOWN(3.789, 1): 37.89 floors to 37, giving 3.7.
// ROUNDUP(-1.21, 1): 12.1 ceils to 13, giving -1.3.
double roundDirected(double value, int digits, bool awayFromZero)
{
    if (!std::isfinite(value)) return value;
    const double sign = value < 0 ? -1 : 1;
    const double a = FormulaFunctions::to15(std::fabs(value));
    const double p = std::pow(10.0, std::min(std::abs(digits), 300));
    // Reducing the scaled value to 15 digits keeps binary noise from moving ceil or floor: 1.1*10
    // is 11.000000000000002, which would otherwise ceil to 12.
    const double scaled = FormulaFunctions::to15(digits >= 0 ? a * p : a / p);
    const double r = awayFromZero ? std::ceil(scaled) : std::floor(scaled);
    return sign * (digits >= 0 ? r / p : r * p);
}

// Accepts trimmed text in the C locale (dot decimal point, exponent allowed), or such text
// followed by a percent sign, which divides it by 100: " 12.5% " gives 0.125. Empty or all-space
// text and non-finite results are refused.
bool textToNumber(const QString &text, double *out)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    bool ok = false;
    double v = QLocale::c().toDouble(t, &ok);
    if (!ok && t.endsWith(u'%')) {
        v = QLocale::c().toDouble(t.chopped(1).trimmed(), &ok);
        v /= 100;
    }
    if (ok && std::isfinite(v)) { *out = v; return true; }
    return false;
}

// Number of a scalar value for arithmetic; an error result goes to `err`.
bool toNumber(const V &v, double *out, E *err)
{
    switch (v.type) {
    case V::Type::Number:
    case V::Type::Logical: *out = v.number; return true;
    // A blank counts as 0, so A1+1 over an empty A1 gives 1.
    case V::Type::Blank: *out = 0; return true;
    case V::Type::Text:
        // Text converts only when numeric ("3" gives 3, "3%" gives 0.03); any other text is
        // #VALUE!.
        if (textToNumber(v.text, out)) return true;
        *err = E::Value;
        return false;
    case V::Type::Error: *err = v.error; return false;
    }
    return false;
}

QString toText(const V &v)
{
    return v.toDisplayText();
}

// Truth of a scalar: nonzero numbers are TRUE and blank is FALSE. Text counts only as the words
// TRUE or FALSE, in any case and with surrounding spaces ignored; other text is #VALUE!. An error
// value passes on its own code.
bool toBool(const V &v, bool *out, E *err)
{
    switch (v.type) {
    case V::Type::Number:
    case V::Type::Logical: *out = v.number != 0; return true;
    case V::Type::Blank: *out = false; return true;
    case V::Type::Text: {
        const QString u = v.text.trimmed().toUpper();
        if (u == u"TRUE") { *out = true; return true; }
        if (u == u"FALSE") { *out = false; return true; }
        *err = E::Value;
        return false;
    }
    case V::Type::Error: *err = v.error; return false;
    }
    return false;
}

// Numeric results pass through here so that overflow and NaN surface as #NUM!: 1E308*10 yields
// #NUM! rather than an infinity.
V number(double d)
{
    if (!std::isfinite(d)) return V::fromError(E::Num);
    return V::fromNumber(d);
}

// Evaluates one formula against a workbook. References read already computed results through
// cellResult, and references without a sheet prefix resolve to `sheet`. Because only references to
// the workbook and formula are held, both must outlive the evaluator.
class Evaluator
{
public:
    Evaluator(const FormulaWorkbook &wb, const Formula &f, int sheet) : m_wb(wb), m_f(f), m_sheet(sheet) {}

    V eval(std::int32_t i)
    {
        const FormulaNode &n = m_f.nodes[size_t(i)];
        if (!isOperator(n.kind)) return leaf(n);
        // An operator chain (1+1+...+1, 1%%%...) nests to the left as deep as it is long: walk its left
        // spine without recursion, so that no formula, however long, can exhaust the stack.
        std::int32_t inlineSpine[32];
        std::vector<std::int32_t> longSpine;
        int depth = 0;
        std::int32_t j = i;
        while (isOperator(m_f.nodes[size_t(j)].kind)) {
            if (depth < 32) inlineSpine[depth] = j;
            else {
                if (longSpine.empty()) longSpine.assign(inlineSpine, inlineSpine + 32);
                longSpine.push_back(j);
            }
            ++depth;
            j = m_f.nodes[size_t(j)].a;
        }
        // The leftmost non-operator operand is evaluated first. The operators are then applied
        // from the innermost outward, and each evaluates its own right operand: 1-2-3 is
        // Sub(Sub(1,2),3), giving -4.
        V acc = leaf(m_f.nodes[size_t(j)]);
        for (int k = depth - 1; k >= 0; --k) {
            // The first 32 spine entries live on the stack. Once the chain is longer, longSpine
            // holds every entry from index 0, so the depth alone picks the store.
            const std::int32_t op = depth <= 32 ? inlineSpine[k] : longSpine[size_t(k)];
            acc = apply(m_f.nodes[size_t(op)], std::move(acc));
        }
        return acc;
    }

private:
    // Relies on the Kind enum order: the kinds from Negate through Ge are exactly the unary and
    // binary operators.
    static bool isOperator(K k) { return k >= K::Negate && k <= K::Ge; }

    V leaf(const FormulaNode &n)
    {
        switch (n.kind) {
        case K::Number: return V::fromNumber(n.number);
        case K::Text: return V::fromText(n.text);
        case K::Logical: return V::fromBool(n.number != 0);
        case K::ErrorLiteral: return V::fromError(n.error);
        case K::Missing: return V::blank();
        case K::Cell: {
            const int s = sheetOf(n);
            // A sheet name that the workbook does not resolve gives #REF!.
            if (s < 0) return V::fromError(E::Ref);
            return m_wb.cellResult(s, n.row, n.col);
        }
        case K::Range: return V::fromError(E::Value); // a range where one value is expected
        case K::Name: {
            // An undefined name is #NAME?; a defined one reads the single cell it points to.
            const auto *ref = m_wb.nameRef(n.text);
            if (!ref) return V::fromError(E::Name);
            return m_wb.cellResult(ref->sheet, ref->row, ref->col);
        }
        case K::Call: return call(n);
        default: return V::fromError(E::Value);
        }
    }

    // One operator applied to the value of its left (or only) operand.
    V apply(const FormulaNode &n, V a)
    {
        switch (n.kind) {
        case K::Negate:
        case K::Plus:
        case K::Percent: {
            double x;
            E err = E::None;
            if (!toNumber(a, &x, &err)) return V::fromError(err);
            // Percent divides by 100, so 50% is 0.5 and 50%% is 0.005. Unary plus still converts:
            // +"3" gives 3 and +"a" gives #VALUE!.
            return number(n.kind == K::Negate ? -x : n.kind == K::Percent ? x / 100 : x);
        }
        case K::Add: case K::Sub: case K::Mul: case K::Div: case K::Pow: return arithmetic(n, a);
        case K::Concat: {
            // An error on the left wins before the right side is evaluated.
            if (a.isError()) return a;
            const V b = eval(n.b);
            if (b.isError()) return b;
            // When the left value is already text, its string is extended in place instead of
            // being converted and copied.
            if (a.type == V::Type::Text) {
                a.text += toText(b);
                return a;
            }
            return V::fromText(toText(a) + toText(b));
        }
        default: return compare(n, std::move(a));
        }
    }

    int sheetOf(const FormulaNode &n) const
    {
        // Prefix-less references (-1) use the evaluating sheet. Named sheets are looked up in the
        // workbook by name on every access.
        if (n.sheet < 0) return m_sheet;
        return m_wb.sheetIndex(m_f.sheetNames.value(n.sheet));
    }

    V arithmetic(const FormulaNode &n, const V &left)
    {
        double a, b;
        E err = E::None;
        // A left operand that does not convert stops the operation before the right operand is
        // evaluated.
        if (!toNumber(left, &a, &err)) return V::fromError(err);
        if (!toNumber(eval(n.b), &b, &err)) return V::fromError(err);
        switch (n.kind) {
        case K::Add: return number(a + b);
        case K::Sub: return number(a - b);
        case K::Mul: return number(a * b);
        case K::Div: return b == 0 ? V::fromError(E::Div0) : number(a / b);
        default:
            // 0^0 is #NUM! and 0 raised to a negative power is #DIV/0!. Other powers go to
            // std::pow, so a NaN such as (-8)^(1/3) becomes #NUM! through number().
            if (a == 0 && b == 0) return V::fromError(E::Num);
            if (a == 0 && b < 0) return V::fromError(E::Div0);
            return number(std::pow(a, b));
        }
    }

    // Order across types: every number is below every text, and every text below every logical, so
    // 1<"a" and "z"<TRUE are both TRUE.
    static int typeRank(const V &v) { return v.type == V::Type::Number ? 0 : v.type == V::Type::Text ? 1 : 2; }

    V compare(const FormulaNode &n, V a)
    {
        if (a.isError()) return a;
        V b = eval(n.b);
        if (b.isError()) return b;
        // A blank takes the other side's kind: 0, "" or FALSE.
        auto fill = [](V &blank, const V &other) {
            if (blank.type != V::Type::Blank) return;
            if (other.type == V::Type::Text) blank = V::fromText(QString());
            else if (other.type == V::Type::Logical) blank = V::fromBool(false);
            else blank = V::fromNumber(0);
        };
        // Both blanks become 0, so comparing two empty cells with = gives TRUE, and a blank equals
        // "".
        fill(a, b);
        fill(b, a);
        int c;
        // Text compares case-insensitively, so "abc"="ABC" is TRUE.
        if (typeRank(a) != typeRank(b)) c = typeRank(a) < typeRank(b) ? -1 : 1;
        else if (a.type == V::Type::Text) c = a.text.compare(b.text, Qt::CaseInsensitive);
        else {
            // Numbers compare as spreadsheets show them: at 15 significant digits ((0.1+0.2)=0.3 is TRUE).
            const double x = FormulaFunctions::to15(a.number), y = FormulaFunctions::to15(b.number);
            c = x < y ? -1 : (x > y ? 1 : 0);
        }
        switch (n.kind) {
        case K::Eq: return V::fromBool(c == 0);
        case K::Ne: return V::fromBool(c != 0);
        case K::Lt: return V::fromBool(c < 0);
        case K::Le: return V::fromBool(c <= 0);
        case K::Gt: return V::fromBool(c > 0);
        default: return V::fromBool(c >= 0);
        }
    }

    // Ranges are walked cell by cell; one past this size is refused rather than walked for minutes.
    static constexpr qint64 maxRangeCells = 1000000;
    static bool tooLarge(const FormulaNode &range)
    {
        // The product is taken in 64 bits. A whole sheet, 1048576 rows by 16384 columns, is about
        // 1.7e10 cells and would overflow int. A1:Z100000, at 2.6 million cells, is refused.
        return qint64(range.row2 - range.row + 1) * (range.col2 - range.col + 1) > maxRangeCells;
    }

    // A call keeps its arguments as a slice of Formula::args starting at `a`, so argument i is
    // args[a + i].
    std::int32_t arg(const FormulaNode &call, int i) const { return m_f.args[size_t(call.a + i)]; }

    // Numeric argument i (missing → the default); false with `err` set on failure.
    bool num(const FormulaNode &c, int i, double *out, E *err, double missingDefault = 0)
    {
        // An argument past argc or left empty takes missingDefault. This is how LOG(8) gets base
        // 10 and LEFT("abc") gets one character.
        if (i >= c.argc || m_f.nodes[size_t(arg(c, i))].kind == K::Missing) { *out = missingDefault; return true; }
        return toNumber(eval(arg(c, i)), out, err);
    }

    // Walks the numbers of aggregate arguments: references keep only numbers; direct values count
    // numbers, logicals and numeric text (other text is #VALUE!). Returns an error or None.
    template<typename F>
    E forEachNumber(const FormulaNode &c, F &&f)
    {
        for (int i = 0; i < c.argc; ++i) {
            const FormulaNode &a = m_f.nodes[size_t(arg(c, i))];
            // Inside a reference, text, logicals and blanks are skipped, but any error cell stops
            // the walk with its code.
            if (a.kind == K::Range || a.kind == K::Cell || a.kind == K::Name) {
                int s = 0, r1 = 0, c1 = 0, r2 = 0, c2 = 0;
                if (a.kind == K::Name) {
                    const auto *ref = m_wb.nameRef(a.text);
                    if (!ref) return E::Name;
                    s = ref->sheet; r1 = r2 = ref->row; c1 = c2 = ref->col;
                } else {
                    s = sheetOf(a);
                    if (s < 0) return E::Ref;
                    r1 = a.row; c1 = a.col;
                    r2 = a.kind == K::Range ? a.row2 : a.row;
                    c2 = a.kind == K::Range ? a.col2 : a.col;
                }
                // The same cell limit as tooLarge; a single cell or a name always covers one cell.
                if (qint64(r2 - r1 + 1) * (c2 - c1 + 1) > maxRangeCells) return E::Num;
                for (int r = r1; r <= r2; ++r)
                    for (int col = c1; col <= c2; ++col) {
                        const V &v = m_wb.cellResult(s, r, col);
                        if (v.isError()) return v.error;
                        if (v.type == V::Type::Number) f(v.number);
                    }
            } else if (a.kind == K::Missing) {
                // An empty argument contributes 0: SUM(1,,2) gives 3, and AVERAGE(1,,2) divides by
                // three values, giving 1.
                f(0);
            } else {
                // A direct value converts like an operand: TRUE adds 1, "2" adds 2, and "x" is
                // #VALUE!.
                const V v = eval(arg(c, i));
                double x;
                E err = E::None;
                if (!toNumber(v, &x, &err)) return err;
                f(x);
            }
        }
        return E::None;
    }

    // Dispatches on the function id. Most cases check the argument count first, giving #VALUE!
    // outside the allowed range, then convert the arguments in order and return the first error
    // met.
    V call(const FormulaNode &c)
    {
        using namespace FormulaFunctions;
        double x = 0, y = 0;
        E err = E::None;
        auto need = [&](int lo, int hi) { return c.argc >= lo && c.argc <= hi; };
        switch (c.function) {
        case ROUND: case ROUNDUP: case ROUNDDOWN: case TRUNC: {
            // Only TRUNC may omit the digits, which num() then defaults to 0.
            if (!need(c.function == TRUNC ? 1 : 2, 2)) return V::fromError(E::Value);
            if (!num(c, 0, &x, &err) || !num(c, 1, &y, &err)) return V::fromError(err);
            // Digits are clamped to ±400 and truncated toward zero, so ROUND(x, 2.7) rounds to 2
            // decimals.
            const int d = int(std::trunc(std::clamp(y, -400.0, 400.0)));
            if (c.function == ROUND) return number(roundHalfAway(x, d));
            return number(roundDirected(x, d, c.function == ROUNDUP));
        }
        case INT:
            // If `err` is still None, the argument count was wrong, and that is reported as
            // #VALUE!.
            if (!need(1, 1) || !num(c, 0, &x, &err)) return V::fromError(err == E::None ? E::Value : err);
            // INT floors after the 15-digit reduction, so a value shown as 3 but stored slightly
            // below it floors to 3, not 2.
            return number(std::floor(FormulaFunctions::to15(x)));
        case MOD:
            if (!need(2, 2)) return V::fromError(E::Value);
            if (!num(c, 0, &x, &err) || !num(c, 1, &y, &err)) return V::fromError(err);
            if (y == 0) return V::fromError(E::Div0);
            // The floor-based remainder takes the divisor's sign: MOD(-7, 3) is -7 - 3*(-3) = 2,
            // and MOD(7, -3) is -2.
            return number(x - y * std::floor(x / y));
        case MROUND:
            if (!need(2, 2)) return V::fromError(E::Value);
            if (!num(c, 0, &x, &err) || !num(c, 1, &y, &err)) return V::fromError(err);
            if (y == 0 || x == 0) return number(0);
            if ((x < 0) != (y < 0)) return V::fromError(E::Num);
            // MROUND(10, 3): 10/3 rounds to 3, giving 9. Mixed signs were already refused as
            // #NUM!.
            return number(roundHalfAway(x / y, 0) * y);
        case CEILING: case FLOOR: {
            if (!need(2, 2)) return V::fromError(E::Value);
            if (!num(c, 0, &x, &err) || !num(c, 1, &y, &err)) return V::fromError(err);
            if (y == 0) return c.function == CEILING ? number(0) : V::fromError(E::Div0);
            if (x > 0 && y < 0) return V::fromError(E::Num);
            // The quotient is rounded to 12 decimals so binary noise cannot cross an integer:
            // 0.3/0.1 is 2.9999999999999996, which becomes 3, so FLOOR(0.3, 0.1) keeps 3 steps
            // instead of 2. A negative value with a positive step is allowed: FLOOR(-2.5, 1) is
            // -3.
            const double q = FormulaFunctions::roundHalfAway(x / y, 12);
            return number((c.function == CEILING ? std::ceil(q) : std::floor(q)) * y);
        }
        case ABS:
            if (!need(1, 1) || !num(c, 0, &x, &err)) return V::fromError(err == E::None ? E::Value : err);
            return number(std::fabs(x));
        case SIGN:
            if (!need(1, 1) || !num(c, 0, &x, &err)) return V::fromError(err == E::None ? E::Value : err);
            return number(x > 0 ? 1 : (x < 0 ? -1 : 0));
        case POWER:
            if (!need(2, 2)) return V::fromError(E::Value);
            if (!num(c, 0, &x, &err) || !num(c, 1, &y, &err)) return V::fromError(err);
            if (x == 0 && y == 0) return V::fromError(E::Num);
            if (x == 0 && y < 0) return V::fromError(E::Div0);
            return number(std::pow(x, y));
        case SQRT:
            if (!need(1, 1) || !num(c, 0, &x, &err)) return V::fromError(err == E::None ? E::Value : err);
            return x < 0 ? V::fromError(E::Num) : number(std::sqrt(x));
        case EXP:
            if (!need(1, 1) || !num(c, 0, &x, &err)) return V::fromError(err == E::None ? E::Value : err);
            return number(std::exp(x));
        case LN: case LOG10:
            if (!need(1, 1) || !num(c, 0, &x, &err)) return V::fromError(err == E::None ? E::Value : err);
            if (x <= 0) return V::fromError(E::Num);
            return number(c.function == LN ? std::log(x) : std::log10(x));
        case LOG:
            // The base defaults to 10. Base 1 would divide by log(1) = 0, hence #DIV/0!.
            if (!need(1, 2) || !num(c, 0, &x, &err) || !num(c, 1, &y, &err, 10)) return V::fromError(err == E::None ? E::Value : err);
            if (x <= 0 || y <= 0) return V::fromError(E::Num);
            if (y == 1) return V::fromError(E::Div0);
            return number(std::log(x) / std::log(y));
        case PI:
            if (c.argc != 0) return V::fromError(E::Value);
            return number(M_PI);
        case TRUE_: case FALSE_:
            if (c.argc != 0) return V::fromError(E::Value);
            // TRUE() and FALSE() are zero-argument calls that return the logical.
            return V::fromBool(c.function == TRUE_);
        case IF: {
            if (!need(1, 3)) return V::fromError(E::Value);
            bool cond;
            if (!toBool(eval(arg(c, 0)), &cond, &err)) return V::fromError(err);
            // An empty branch yields 0 rather than blank, so IF(TRUE,) is 0. An omitted branch
            // yields the condition's own logical value.
            if (cond) return c.argc >= 2 ? missingAsZero(arg(c, 1)) : V::fromBool(true);
            return c.argc >= 3 ? missingAsZero(arg(c, 2)) : V::fromBool(false);
        }
        case AND: case OR: case XOR: {
            if (c.argc < 1) return V::fromError(E::Value);
            int trues = 0, seen = 0;
            for (int i = 0; i < c.argc; ++i) {
                const FormulaNode &a = m_f.nodes[size_t(arg(c, i))];
                // Range arguments count only numbers and logicals, skipping text and blanks, and
                // any error cell returns that error. Other arguments, single cells included, go
                // through toBool, so a blank cell counts as FALSE and non-logical text is #VALUE!.
                if (a.kind == K::Range) {
                    if (tooLarge(a)) return V::fromError(E::Num);
                    for (int r = a.row; r <= a.row2; ++r)
                        for (int col = a.col; col <= a.col2; ++col) {
                            const V &v = m_wb.cellResult(sheetOf(a), r, col);
                            if (v.isError()) return v;
                            if (v.type == V::Type::Number || v.type == V::Type::Logical) { ++seen; trues += v.number != 0; }
                        }
                    continue;
                }
                bool b;
                if (!toBool(eval(arg(c, i)), &b, &err)) return V::fromError(err);
                ++seen;
                trues += b;
            }
            // seen stays 0 only when every argument is a range with nothing countable; that case
            // is #VALUE!.
            if (seen == 0) return V::fromError(E::Value);
            if (c.function == AND) return V::fromBool(trues == seen);
            if (c.function == OR) return V::fromBool(trues > 0);
            // XOR is TRUE when an odd number of values are TRUE, so XOR(TRUE,TRUE,TRUE) is TRUE.
            return V::fromBool(trues % 2 == 1);
        }
        case NOT: {
            if (!need(1, 1)) return V::fromError(E::Value);
            bool b;
            if (!toBool(eval(arg(c, 0)), &b, &err)) return V::fromError(err);
            return V::fromBool(!b);
        }
        case IFERROR: {
            if (!need(2, 2)) return V::fromError(E::Value);
            const V v = eval(arg(c, 0));
            // The fallback is evaluated only when the first argument is an error.
            return v.isError() ? missingAsZero(arg(c, 1)) : v;
        }
        case ISERROR: case ISNUMBER: case ISBLANK: {
            if (!need(1, 1)) return V::fromError(E::Value);
            const V v = eval(arg(c, 0));
            if (c.function == ISERROR) return V::fromBool(v.isError());
            if (c.function == ISNUMBER) return V::fromBool(v.type == V::Type::Number);
            // A Missing argument node also evaluates to blank, so it is excluded here.
            return V::fromBool(v.type == V::Type::Blank && m_f.nodes[size_t(arg(c, 0))].kind != K::Missing);
        }
        case CHOOSE: {
            if (c.argc < 2) return V::fromError(E::Value);
            if (!num(c, 0, &x, &err)) return V::fromError(err);
            // The index is truncated and selects among the following arguments: CHOOSE(2.9, "a",
            // "b", "c") picks "b". An index of 0 or one past the last choice is #VALUE!.
            const int k = int(std::trunc(x));
            if (k < 1 || k >= c.argc) return V::fromError(E::Value);
            return missingAsZero(arg(c, k));
        }
        case MIN: case MAX: {
            double best = c.function == MIN ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
            bool any = false;
            const E e = forEachNumber(c, [&](double v) { any = true; best = c.function == MIN ? std::min(best, v) : std::max(best, v); });
            if (e != E::None) return V::fromError(e);
            // With no numbers at all, MIN and MAX give 0 instead of their infinite starting
            // values.
            return number(any ? best : 0);
        }
        case SUM: case AVERAGE: case COUNT: case PRODUCT: {
            if (c.argc < 1 && c.function != COUNT) return V::fromError(E::Value);
            double sum = 0, product = 1;
            int count = 0;
            if (c.function == COUNT) {
                // COUNT counts numbers and does not fail on text or errors given directly.
                for (int i = 0; i < c.argc; ++i) {
                    const FormulaNode &a = m_f.nodes[size_t(arg(c, i))];
                    if (a.kind == K::Range || a.kind == K::Cell) {
                        if (a.kind == K::Range && tooLarge(a)) return V::fromError(E::Num);
                        const int s = sheetOf(a);
                        const int r2 = a.kind == K::Range ? a.row2 : a.row, c2 = a.kind == K::Range ? a.col2 : a.col;
                        for (int r = a.row; r <= r2; ++r)
                            for (int col = a.col; col <= c2; ++col)
                                if (m_wb.cellResult(s, r, col).type == V::Type::Number) ++count;
                    } else if (a.kind == K::Missing) {
                        // An empty argument counts as one number, matching the 0 that
                        // forEachNumber feeds the other aggregates.
                        ++count;
                    } else {
                        // Other arguments (names, expressions, literals) are evaluated. Numbers,
                        // logicals and numeric text count; errors and other text are not counted.
                        const V v = eval(arg(c, i));
                        double d;
                        if (v.type == V::Type::Number || v.type == V::Type::Logical
                            || (v.type == V::Type::Text && textToNumber(v.text, &d)))
                            ++count;
                    }
                }
                return number(count);
            }
            const E e = forEachNumber(c, [&](double v) { sum += v; product *= v; ++count; });
            if (e != E::None) return V::fromError(e);
            if (c.function == SUM) return number(sum);
            // PRODUCT of no numbers is 0 rather than the starting 1, and AVERAGE of none is
            // #DIV/0!.
            if (c.function == PRODUCT) return number(count ? product : 0);
            return count ? number(sum / count) : V::fromError(E::Div0);
        }
        case CONCATENATE: {
            QString out;
            for (int i = 0; i < c.argc; ++i) {
                const V v = eval(arg(c, i));
                if (v.isError()) return v;
                out += toText(v);
            }
            return V::fromText(out);
        }
        case LEFT: case RIGHT: {
            if (!need(1, 2)) return V::fromError(E::Value);
            const V v = eval(arg(c, 0));
            if (v.isError()) return v;
            // The count defaults to 1 and its fraction is dropped, and a count above the length
            // takes the whole text: LEFT("abc", 2.9) is "ab".
            if (!num(c, 1, &x, &err, 1)) return V::fromError(err);
            if (x < 0) return V::fromError(E::Value);
            const QString t = toText(v);
            const qsizetype k = qsizetype(std::min<double>(x, double(t.size())));
            return V::fromText(c.function == LEFT ? t.left(k) : t.right(k));
        }
        case MID: {
            if (!need(3, 3)) return V::fromError(E::Value);
            const V v = eval(arg(c, 0));
            if (v.isError()) return v;
            if (!num(c, 1, &x, &err) || !num(c, 2, &y, &err)) return V::fromError(err);
            if (x < 1 || y < 0) return V::fromError(E::Value);
            const QString t = toText(v);
            if (x > double(t.size())) return V::fromText(QString());
            // The start is 1-based: MID("hello", 2, 3) takes from index 1, giving "ell". A start
            // past the end already returned empty text.
            return V::fromText(t.mid(qsizetype(x) - 1, qsizetype(std::min<double>(y, double(t.size())))));
        }
        case LEN: case UPPER: case LOWER: case TRIM: case VALUE: {
            if (!need(1, 1)) return V::fromError(E::Value);
            const V v = eval(arg(c, 0));
            if (v.isError()) return v;
            // Every case here works on the value's display text, so LEN and UPPER also accept
            // numbers.
            const QString t = toText(v);
            switch (c.function) {
            case LEN: return number(double(t.size()));
            case UPPER: return V::fromText(t.toUpper());
            case LOWER: return V::fromText(t.toLower());
            // simplified() trims both ends and collapses each inner run of whitespace to a single
            // space.
            case TRIM: return V::fromText(t.simplified());
            default:
                // Numbers are returned unchanged, and text is parsed as textToNumber does:
                // VALUE("5%") is 0.05.
                if (v.type == V::Type::Number) return v;
                if (textToNumber(t, &x)) return number(x);
                return V::fromError(E::Value);
            }
        }
        default:
            // Id -1, an unknown name, lands here as #NAME?.
            return V::fromError(E::Name);
        }
    }

    // An explicitly empty argument gives 0 here, where a reference to an empty cell would give
    // blank.
    V missingAsZero(std::int32_t node)
    {
        if (m_f.nodes[size_t(node)].kind == K::Missing) return V::fromNumber(0);
        return eval(node);
    }

    const FormulaWorkbook &m_wb;
    const Formula &m_f;
    int m_sheet;
};

} // namespace

FormulaValue FormulaWorkbook::evaluate(const Formula &formula, int sheet) const
{
    // A formula with no nodes evaluates to blank.
    if (formula.nodes.empty()) return V::blank();
    Evaluator e(*this, formula, sheet);
    V v = e.eval(formula.root());
    // A formula whose result is a bare reference shows the referenced value; a blank shows as 0.
    if (v.type == V::Type::Blank) return V::fromNumber(0);
    return v;
}
