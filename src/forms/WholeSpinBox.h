#pragma once

#include <QSpinBox>

#include <optional>

// A spin box for whole numbers that takes a fraction as typed or pasted ("12,5", "12.5") and rounds it
// half away from zero when the value is read (12,5 → 13, -12,5 → -13); leaving shows the rounded value.
// A box without decimals rounds what is typed: it never drops the separator and multiplies the number.
class TWholeSpinBox : public QSpinBox
{
    Q_OBJECT
public:
    explicit TWholeSpinBox(QWidget *parent = nullptr);

    // The text's number (prefix and suffix aside), read as every typed number is (DecimalNumber::read);
    // nullopt when the text is not a number or is ambiguous ("1.234").
    std::optional<double> typedNumber(const QString &text) const;

    // The name given in the refusal's text ("Margem").
    void setCaption(const QString &caption) { m_caption = caption; }
    // The refusal of the text as it stands now ("Valor ambíguo …"), or empty when it reads as a number. An
    // ambiguous number stays in the box as typed (no key is swallowed) until it is refused.
    QString refusal() const;

Q_SIGNALS:
    // The box was left with an ambiguous number: the value stays the previous one; `message` says why.
    void refused(const QString &message);

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    int valueFromText(const QString &text) const override;
    void fixup(QString &input) const override;
    void focusInEvent(QFocusEvent *event) override;

private:
    QString m_caption;
    int m_valueBefore = 0; // the value when the box was entered: what a refused text goes back to
};
