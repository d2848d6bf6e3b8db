/*
 * Stores every cell in one hash keyed by a packed sheet/row/column number, each cell holding
 * either a constant value or a shared parsed formula. cellResult evaluates formulas lazily and
 * memoizes each result in the cell. It marks a cell as computing while it runs, so a reference
 * back into that cell yields #REF!. Defined names map an upper-cased name to a single cell, and
 * the name setters resolve the name and then forward to the cell setters. Setting a formula resets
 * only that cell; other formula cells keep their cached results until recalculate marks all of
 * them dirty and pulls each result again.
 */
#include "FormulaWorkbook.h"

#include "FormulaParser.h"

#include <QRegularExpression>

namespace {
// Bounds cellResult recursion: in a chain of references deeper than 256 cells, the deepest cell
// reads #REF! instead of evaluating further.
constexpr int maxDependencyDepth = 256;
// The cache serves the same few formula texts row after row; it stays small whatever it is fed.
constexpr qsizetype parseCacheLimit = 256;
// Texts longer than this are parsed but not stored, so one huge formula does not stay in the
// cache.
constexpr qsizetype cachedTextLimit = 2000;
} // namespace

FormulaWorkbook::FormulaWorkbook(const QStringList &sheetNames) : m_sheets(sheetNames)
{
    // There is always at least one sheet, so sheet 0 exists for names whose reference gives no
    // sheet.
    if (m_sheets.isEmpty()) m_sheets << QStringLiteral("Plan1");
}

int FormulaWorkbook::sheetIndex(const QString &name) const
{
    for (int i = 0; i < m_sheets.size(); ++i)
        if (m_sheets[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void FormulaWorkbook::clearSheet(int sheet)
{
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        // The sheet sits in bits 40 and up of the key (see key()), so shifting right by 40
        // recovers it.
        if (int(it.key() >> 40) == sheet) it = m_cells.erase(it);
        else ++it;
    }
}

int FormulaWorkbook::findName(const QString &name) const
{
    const auto it = m_names.constFind(name.toUpper());
    if (it == m_names.constEnd()) return -1;
    // The result is a position in the hash's iteration order, not an insertion number; -1 means
    // absent.
    return int(std::distance(m_names.constBegin(), it));
}

const FormulaWorkbook::NameRef *FormulaWorkbook::nameRef(const QString &upperName) const
{
    const auto it = m_names.constFind(upperName);
    return it == m_names.constEnd() ? nullptr : &it.value();
}

void FormulaWorkbook::addName(const QString &name, const QString &reference)
{
    // A name starts with a letter, underscore or backslash and continues with letters, digits,
    // underscores or dots, e.g. "_Rate.1" passes and "1Rate" fails.
    static const QRegularExpression validName(QStringLiteral("^[A-Za-z_\\\\][A-Za-z0-9_.]*$"));
    if (!validName.match(name).hasMatch())
        throw FormulaParseError(QStringLiteral("Nome inválido \"%1\".").arg(name), 1);
    const Formula f = FormulaParser::parse(reference);
    const FormulaNode &n = f.nodes.back();
    // The reference must parse to a single Cell node; an expression such as "A1+1" yields more
    // nodes and is rejected.
    if (f.nodes.size() != 1 || n.kind != FormulaNode::Kind::Cell)
        throw FormulaParseError(QStringLiteral("A referência \"%1\" do nome %2 não é uma célula.").arg(reference, name), 1);
    // A node's sheet indexes the formula's own sheetNames list, not the workbook; a negative index
    // means no sheet was written, and the cell goes on sheet 0.
    const int sheet = n.sheet < 0 ? 0 : sheetIndex(f.sheetNames.value(n.sheet));
    if (sheet < 0) throw FormulaParseError(QStringLiteral("Planilha inexistente em \"%1\".").arg(reference), 1);
    // insert replaces an existing entry under the same upper-cased name, so redefining a name
    // moves it to the new cell.
    m_names.insert(name.toUpper(), {sheet, n.row, n.col});
}

FormulaWorkbook::Cell &FormulaWorkbook::cell(int sheet, int row, int col)
{
    // operator[] creates a blank Cell when none exists, so every setter makes its cell exist.
    return m_cells[key(sheet, row, col)];
}

void FormulaWorkbook::setText(int sheet, int row, int col, const QString &text)
{
    Cell &c = cell(sheet, row, col);
    // Without a formula, cellResult returns the stored value directly.
    c.formula.reset();
    c.value = FormulaValue::fromText(text);
}

void FormulaWorkbook::setNumber(int sheet, int row, int col, double value)
{
    Cell &c = cell(sheet, row, col);
    c.formula.reset();
    c.value = FormulaValue::fromNumber(value);
}

std::shared_ptr<const Formula> FormulaWorkbook::parsed(const QString &text)
{
    const auto it = m_parseCache.constFind(text);
    if (it != m_parseCache.constEnd()) return it.value();
    // A parse error throws here, before anything is cached.
    auto f = std::make_shared<const Formula>(FormulaParser::parse(text));
    if (text.size() > cachedTextLimit) return f;
    // When the cache is full it is emptied as a whole; formulas already handed out stay alive
    // through their shared pointers.
    if (m_parseCache.size() >= parseCacheLimit) m_parseCache.clear();
    m_parseCache.insert(text, f);
    return f;
}

void FormulaWorkbook::setFormula(int sheet, int row, int col, const QString &formula)
{
    auto f = parsed(formula); // a parse error leaves the cell as it was
    Cell &c = cell(sheet, row, col);
    c.formula = std::move(f);
    c.value = FormulaValue::blank();
    // State 0 marks the cell dirty, so the next cellResult evaluates it.
    c.state = 0;
}

void FormulaWorkbook::setFontColor(int sheet, int row, int col, std::uint32_t rgb)
{
    cell(sheet, row, col).fontColor = rgb;
}

std::uint32_t FormulaWorkbook::fontColor(int sheet, int row, int col) const
{
    const auto it = m_cells.constFind(key(sheet, row, col));
    // A cell that was never set reads colour 0.
    return it == m_cells.constEnd() ? 0 : it->fontColor;
}

FormulaValue FormulaWorkbook::value(int sheet, int row, int col) const
{
    return cellResult(sheet, row, col);
}

FormulaWorkbook::NameRef FormulaWorkbook::requireName(const QString &name) const
{
    const NameRef *ref = nameRef(name.toUpper());
    if (!ref) throw FormulaParseError(QStringLiteral("O nome \"%1\" não está definido.").arg(name), 1);
    return *ref;
}

void FormulaWorkbook::setNameNumber(const QString &name, double value)
{
    const NameRef r = requireName(name);
    setNumber(r.sheet, r.row, r.col, value);
}

void FormulaWorkbook::setNameFormula(const QString &name, const QString &formula)
{
    const NameRef r = requireName(name);
    setFormula(r.sheet, r.row, r.col, formula);
}

void FormulaWorkbook::setNameFormula(const QString &name, std::shared_ptr<const Formula> formula)
{
    const NameRef r = requireName(name);
    setFormula(r.sheet, r.row, r.col, std::move(formula));
}

void FormulaWorkbook::setFormula(int sheet, int row, int col, std::shared_ptr<const Formula> formula)
{
    Cell &c = cell(sheet, row, col);
    c.formula = std::move(formula);
    c.value = FormulaValue::blank();
    c.state = 0;
}

const FormulaValue &FormulaWorkbook::cellResult(int sheet, int row, int col) const
{
    // Statics let a reference be returned for missing cells and for cycles alike.
    static const FormulaValue blank;
    static const FormulaValue circular = FormulaValue::fromError(FormulaValue::Error::Ref);
    const auto it = m_cells.constFind(key(sheet, row, col));
    if (it == m_cells.constEnd()) return blank;
    const Cell &c = it.value();
    if (!c.formula) return c.value;
    // A cell already computed returns its cached result without evaluating again.
    if (c.state == 2) return c.computed;
    // A cell met again while it is being computed closes a cycle; a chain too deep is treated alike.
    if (c.state == 1 || m_depth >= maxDependencyDepth) return circular;
    // The cell is marked computing before evaluation. With A1 = B1 and B1 = A1, A1 goes to state 1
    // and evaluates B1, which meets A1 at state 1 and gets #REF!.
    c.state = 1;
    ++m_depth;
    c.computed = evaluate(*c.formula, sheet);
    // The depth is restored before the state becomes done.
    --m_depth;
    c.state = 2;
    return c.computed;
}

void FormulaWorkbook::recalculate()
{
    // Resetting every formula first means the second pass evaluates each formula once; cells
    // reached through references during the pass are already at state 2 when the loop gets to
    // them.
    for (auto it = m_cells.begin(); it != m_cells.end(); ++it)
        if (it->formula) it->state = 0;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
        if (it->formula) {
            const std::uint64_t k = it.key();
            // Unpacks the key: sheet from bit 40 up, row from the 24 bits at bit 16, column from
            // the low 16 bits; key(1, 5, 3) unpacks back to 1, 5, 3.
            cellResult(int(k >> 40), int((k >> 16) & 0xFFFFFF), int(k & 0xFFFF));
        }
}

FormulaWorkbook::NumberResult FormulaWorkbook::nameNumber(const QString &name) const
{
    const NameRef r = requireName(name);
    return cellNumber(r.sheet, r.row, r.col);
}

FormulaWorkbook::NumberResult FormulaWorkbook::cellNumber(int sheet, int row, int col) const
{
    const FormulaValue &v = cellResult(sheet, row, col);
    NumberResult out;
    switch (v.type) {
    // A blank cell reads as 0 with no error.
    case FormulaValue::Type::Blank: break;
    case FormulaValue::Type::Number:
    case FormulaValue::Type::Logical: out.value = v.number; break;
    case FormulaValue::Type::Error: out.error = v.error; break;
    case FormulaValue::Type::Text: {
        bool ok = false;
        // Text counts when its trimmed form parses as a number, e.g. " 12.5 " gives 12.5, while
        // "abc" gives 0 with #VALUE!.
        out.value = v.text.trimmed().toDouble(&ok);
        if (!ok) { out.value = 0; out.error = FormulaValue::Error::Value; }
        break;
    }
    }
    return out;
}
