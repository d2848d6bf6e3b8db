#include "WholeSpinBox.h"

#include "DecimalNumber.h"

#include <QRegularExpression>

#include <cmath>

TWholeSpinBox::TWholeSpinBox(QWidget *parent) : QSpinBox(parent)
{
}

std::optional<double> TWholeSpinBox::typedNumber(const QString &text) const
{
    QString t = text;
    if (!prefix().isEmpty() && t.startsWith(prefix())) t.remove(0, prefix().size());
    const QString suffixText = suffix().trimmed();
    t = t.trimmed();
    if (!suffixText.isEmpty() && t.endsWith(suffixText)) t.chop(suffixText.size());
    t = t.trimmed();
    // The product's one reading of typed numbers: "12,5" and "12.5" are twelve and a half; "1.234" could be a
    // thousand and is not taken.
    if (t.startsWith(u'+')) return std::nullopt;
    const DecimalNumber::Reading r = DecimalNumber::read(t);
    return r.form == DecimalNumber::Form::Ok ? std::optional<double>(r.value) : std::nullopt;
}

QValidator::State TWholeSpinBox::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos);
    const std::optional<double> v = typedNumber(input);
    if (!v) {
        // On the way to a number: nothing yet, a sign, a separator alone.
        static const QRegularExpression start(QStringLiteral("^\\s*-?[.,]?\\s*$"));
        QString t = input;
        if (!suffix().trimmed().isEmpty()) t.remove(suffix().trimmed());
        if (!prefix().isEmpty()) t.remove(prefix());
        return start.match(t).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
    }
    const double rounded = std::round(*v); // half away from zero
    return rounded >= minimum() && rounded <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

int TWholeSpinBox::valueFromText(const QString &text) const
{
    const std::optional<double> v = typedNumber(text);
    if (!v) return value();
    return int(std::clamp(std::round(*v), double(minimum()), double(maximum())));
}

void TWholeSpinBox::fixup(QString &input) const
{
    const std::optional<double> v = typedNumber(input);
    if (v) input = textFromValue(int(std::clamp(std::round(*v), double(minimum()), double(maximum()))));
    else QSpinBox::fixup(input);
}
