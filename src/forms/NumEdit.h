#pragma once

#include <QLineEdit>

#include <functional>

// One-line edit for numbers. The text is its only store: Value parses it every time, setting Value
// formats into it. Focused, it shows the raw text for editing; unfocused, it paints the value formatted
// (thousands separators optional, fixed decimals) with its alignment. Typed characters are filtered so
// that only a number can be entered: "," and "." become the locale's decimal separator, the fraction is
// kept within Decimals places, "-" toggles the sign. Keys such as Delete and arrows, and pasted text, are
// not filtered. A range check on leaving can keep the focus in the control.
class TNumEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TNumEdit(QWidget *parent = nullptr);

    Qt::Alignment Alignment() const { return alignment(); }
    void setAlignment_(Qt::Alignment a);
    int Decimals() const { return m_decimals; }
    void setDecimals(int decimals);
    bool ShowSeparator() const { return m_showSeparator; }
    void setShowSeparator(bool show);
    long double MinValue = 0;
    long double MaxValue = 0;

    long double Value() const;
    void setValue(long double value);

    // Called instead of the beep when the range check fails.
    std::function<void(TNumEdit *)> OnOutOfRange;
    // The control's own key-press handler: may change the character or cancel it (set it null).
    std::function<void(TNumEdit *, QChar &)> OnKeyPress;

    // The text shown while unfocused.
    QString displayText_() const;

    QChar decimalSeparator() const;
    QChar groupSeparator() const;

Q_SIGNALS:
    // Focus left the control and the range check passed.
    void exited();
    // The system beep sounded (a refused key or a failed range check without OnOutOfRange).
    void beeped();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool movedOnInWindow(Qt::FocusReason reason) const;
    void pasteWithinDecimals();
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString fixedText(long double v) const;
    bool CheckChar(QChar &ch);
    bool ToggleSign();
    bool PlaceDecimalSeparator();
    bool LimitDecimals();
    bool CheckRange();
    bool allSelected() const;
    void beep();

    int m_decimals = 2;
    bool m_showSeparator = true;
    bool m_selectOnClick = false;
};
