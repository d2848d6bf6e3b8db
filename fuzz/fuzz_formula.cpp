// libFuzzer target: any bytes given as a formula must parse or raise FormulaParseError, and a parsed
// formula must evaluate, without crashing, hanging or growing without bound.

#include "FormulaParser.h"
#include "FormulaWorkbook.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static FormulaWorkbook wb = [] {
        FormulaWorkbook w;
        w.addName(QStringLiteral("preco_base"), QStringLiteral("Plan1!$B$8"));
        w.addName(QStringLiteral("valor"), QStringLiteral("Plan1!$B$12"));
        w.setNameNumber(QStringLiteral("preco_base"), 10);
        return w;
    }();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        wb.setNameFormula(QStringLiteral("valor"), text);
        wb.recalculate();
        wb.nameNumber(QStringLiteral("valor"));
    } catch (const FormulaParseError &) {
    }
    return 0;
}
