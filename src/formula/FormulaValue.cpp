/*
 * Maps between the Error enum and the spreadsheet error literals through one shared list, where
 * each entry's position equals the enum value, and renders any value as display text.
 */
#include "FormulaValue.h"

#include <QStringList>

namespace {
const QStringList &errorTexts()
{
    // Index 0 is an empty entry so Error::None (0) lines up with it; each later entry sits at its
    // enum value, e.g. Div0 is 2 and texts[2] is "#DIV/0!".
    static const QStringList texts{QString(), QStringLiteral("#NULL!"), QStringLiteral("#DIV/0!"), QStringLiteral("#VALUE!"),
                                   QStringLiteral("#REF!"), QStringLiteral("#NAME?"), QStringLiteral("#NUM!"), QStringLiteral("#N/A")};
    return texts;
}
} // namespace

QString FormulaValue::errorText(Error e)
{
    // value() gives an empty string for an index outside the list instead of failing.
    return errorTexts().value(int(e));
}

FormulaValue::Error FormulaValue::errorFromText(const QString &text)
{
    // Matching uses the upper-cased text, so "#n/a" finds index 7.
    const int i = int(errorTexts().indexOf(text.toUpper()));
    // Not found (-1) and index 0 both give None.
    return i > 0 ? Error(i) : Error::None;
}

QString FormulaValue::toDisplayText() const
{
    switch (type) {
    case Type::Blank: return {};
    // 15 significant digits in 'g' form, so 0.1+0.2 shows as 0.3 and 1e20 shows as "1e+20".
    case Type::Number: return QString::number(number, 'g', 15);
    case Type::Text: return text;
    case Type::Logical: return number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Type::Error: return errorText(error);
    }
    return {};
}
