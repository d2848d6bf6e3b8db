#include "WholeSpinBox.h"

#include "DecimalNumber.h"

#include <QRegularExpression>

#include <cmath>

namespace {
QString withoutAffixes(const QSpinBox &box, QString t)
{
    if (!box.prefix().isEmpty() && t.startsWith(box.prefix())) t.remove(0, box.prefix().size());
    const QString suffixText = box.suffix().trimmed();
    t = t.trimmed();
    if (!suffixText.isEmpty() && t.endsWith(suffixText)) t.chop(suffixText.size());
    return t.trimmed();
}
} // namespace

TWholeSpinBox::TWholeSpinBox(QWidget *parent) : QSpinBox(parent)
{
}

std::optional<double> TWholeSpinBox::typedNumber(const QString &text) const
{
    const QString t = withoutAffixes(*this, text);
    // The product's one reading of typed numbers: "12,5" and "12.5" are twelve and a half; "1.234" could be a
    // thousand and is not taken.
    if (t.startsWith(u'+')) return std::nullopt;
    const DecimalNumber::Reading r = DecimalNumber::read(t);
    return r.form == DecimalNumber::Form::Ok ? std::optional<double>(r.value) : std::nullopt;
}

QString TWholeSpinBox::refusal() const
{
    const QString t = withoutAffixes(*this, text());
    if (DecimalNumber::read(t).form != DecimalNumber::Form::Ambiguous) return {};
    return DecimalNumber::ambiguousMessage(t, QStringLiteral("em \"%1\"").arg(m_caption.isEmpty() ? objectName() : m_caption));
}

void TWholeSpinBox::focusInEvent(QFocusEvent *event)
{
    m_valueBefore = value();
    QSpinBox::focusInEvent(event);
}

QValidator::State TWholeSpinBox::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos);
    const std::optional<double> v = typedNumber(input);
    if (!v) {
        // "1.234" could be a thousand: kept as typed (a key swallowed would silently make it "1.23"), and
        // refused when the box is left or a command reads it.
        if (DecimalNumber::read(withoutAffixes(*this, input)).form == DecimalNumber::Form::Ambiguous) return QValidator::Intermediate;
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
    if (v) {
        input = textFromValue(int(std::clamp(std::round(*v), double(minimum()), double(maximum()))));
        return;
    }
    if (DecimalNumber::read(withoutAffixes(*this, input)).form == DecimalNumber::Form::Ambiguous) {
        // Left as it is, the box goes back to its previous value; the refusal says why, once the event that
        // asked for this is over.
        const QString message = DecimalNumber::ambiguousMessage(
            withoutAffixes(*this, input), QStringLiteral("em \"%1\"").arg(m_caption.isEmpty() ? objectName() : m_caption));
        auto *self = const_cast<TWholeSpinBox *>(this);
        QMetaObject::invokeMethod(
            self,
            [self, message] {
                self->setValue(self->m_valueBefore); // not the "1" typed on the way to "1.234"
                Q_EMIT self->refused(message);
            },
            Qt::QueuedConnection);
        return;
    }
    QSpinBox::fixup(input);
}
