#include "WholeSpinBox.h"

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
    static const QRegularExpression number(QStringLiteral("^-?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    if (!number.match(t).hasMatch()) return std::nullopt;
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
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
