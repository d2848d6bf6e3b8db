#pragma once

#include "Formula.h"
#include "FormulaValue.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// A workbook used as a formula evaluator: worksheets of cells (values or formulas), workbook-level
// defined names that each refer to one cell, and recalculation in dependency order. A circular reference
// evaluates to #REF!, never hangs. Parsed formulas are cached by their text.
class FormulaWorkbook
{
public:
    explicit FormulaWorkbook(const QStringList &sheetNames = {QStringLiteral("Plan1")});

    int sheetCount() const { return int(m_sheets.size()); }
    QString sheetName(int sheet) const { return m_sheets.value(sheet); }
    int sheetIndex(const QString &name) const; // -1 when missing

    void clearSheet(int sheet);

    // Defined names (case-insensitive). The reference is "Sheet!$C$R" (or "'Sheet name'!$C$R").
    int findName(const QString &name) const;   // -1 when missing
    void addName(const QString &name, const QString &reference); // throws FormulaParseError on a bad reference

    void setText(int sheet, int row, int col, const QString &text);
    void setNumber(int sheet, int row, int col, double value);
    void setFormula(int sheet, int row, int col, const QString &formula); // throws FormulaParseError
    void setFontColor(int sheet, int row, int col, std::uint32_t rgb);
    std::uint32_t fontColor(int sheet, int row, int col) const;
    FormulaValue value(int sheet, int row, int col) const;

    void setNameNumber(const QString &name, double value);
    void setNameFormula(const QString &name, const QString &formula);
    // Sets an already parsed formula (from parsed()): a formula used row after row is parsed once.
    void setNameFormula(const QString &name, std::shared_ptr<const Formula> formula);

    void recalculate();

    // The value of a name's cell as a number: blank reads 0; an error value is reported through `error`.
    struct NumberResult { double value = 0; FormulaValue::Error error = FormulaValue::Error::None; bool ok() const { return error == FormulaValue::Error::None; } };
    NumberResult nameNumber(const QString &name) const;

    // The same through a name already looked up (nameRef), for code that sets the same names row after row.
    NumberResult cellNumber(int sheet, int row, int col) const;
    void setFormula(int sheet, int row, int col, std::shared_ptr<const Formula> formula);

    // Evaluates a parsed formula in the context of a sheet (used by recalculation and by tests/benchmarks).
    FormulaValue evaluate(const Formula &formula, int sheet) const;

    std::shared_ptr<const Formula> parsed(const QString &text);

    // Internal state used by the evaluator.
    struct Cell
    {
        FormulaValue value;
        std::shared_ptr<const Formula> formula;
        std::uint32_t fontColor = 0;
        mutable FormulaValue computed;
        mutable unsigned char state = 0; // 0 dirty, 1 computing, 2 done
    };
    struct NameRef { int sheet = 0; int row = 0; int col = 0; };
    static std::uint64_t key(int sheet, int row, int col)
    {
        return (std::uint64_t(sheet) << 40) | (std::uint64_t(row) << 16) | std::uint64_t(col);
    }
    const FormulaValue &cellResult(int sheet, int row, int col) const;
    const NameRef *nameRef(const QString &upperName) const;

private:
    NameRef requireName(const QString &name) const;
    Cell &cell(int sheet, int row, int col);

    QStringList m_sheets;
    QHash<std::uint64_t, Cell> m_cells;
    QHash<QString, NameRef> m_names;
    QHash<QString, std::shared_ptr<const Formula>> m_parseCache;
    mutable int m_depth = 0;
};
