#include "NumEdit.h"

#include "NumberFormat.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

namespace {
constexpr char16_t kBackspace = 8, kCopy = 3, kPaste = 22, kCut = 24;

// The character a key press would type, as the edit's key filter sees it; null for keys that do not
// type (arrows, Delete, Home, End, function keys), which are not filtered.
QChar typedChar(QKeyEvent *e)
{
    if (e->matches(QKeySequence::Copy)) return QChar(kCopy);
    if (e->matches(QKeySequence::Paste)) return QChar(kPaste);
    if (e->matches(QKeySequence::Cut)) return QChar(kCut);
    if (e->matches(QKeySequence::SelectAll)) return QChar(1);
    if (e->matches(QKeySequence::Undo)) return QChar(26);
    switch (e->key()) {
    case Qt::Key_Backspace: return QChar(kBackspace);
    case Qt::Key_Return:
    case Qt::Key_Enter: return QChar(13);
    case Qt::Key_Escape: return QChar(27);
    default: break;
    }
    const QString t = e->text();
    if (t.isEmpty() || t[0] == u'\x7f') return {};
    return t[0];
}
} // namespace

TNumEdit::TNumEdit(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

QChar TNumEdit::decimalSeparator() const
{
    const QString s = locale().decimalPoint();
    return s.isEmpty() ? QChar(u'.') : s[0];
}

QChar TNumEdit::groupSeparator() const
{
    const QString s = locale().groupSeparator();
    return s.isEmpty() ? QChar(u',') : s[0];
}

void TNumEdit::setAlignment_(Qt::Alignment a)
{
    if ((alignment() & Qt::AlignHorizontal_Mask) == (a & Qt::AlignHorizontal_Mask)) return;
    setAlignment((a & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    if (hasFocus()) selectAll();
}

QString TNumEdit::fixedText(long double v) const
{
    return NumberFormat::format(v, m_decimals, false, decimalSeparator(), groupSeparator());
}

long double TNumEdit::Value() const
{
    if (!objectName().isEmpty() && text() == objectName()) return 0;
    return NumberFormat::textToValue(text(), decimalSeparator());
}

void TNumEdit::setValue(long double value)
{
    setText(fixedText(value));
    if (hasFocus()) selectAll();
    update();
}

void TNumEdit::setDecimals(int decimals)
{
    const long double v = Value();
    m_decimals = std::clamp(decimals, 0, 255);
    setText(fixedText(v));
    if (hasFocus()) selectAll();
    update();
}

void TNumEdit::setShowSeparator(bool show)
{
    if (show == m_showSeparator) return;
    m_showSeparator = show;
    update();
}

QString TNumEdit::displayText_() const
{
    return NumberFormat::format(Value(), m_decimals, m_showSeparator, decimalSeparator(), groupSeparator());
}

void TNumEdit::beep()
{
    QApplication::beep();
    Q_EMIT beeped();
}

bool TNumEdit::allSelected() const
{
    return text().isEmpty() || (hasSelectedText() && selectedText().size() == text().size());
}

bool TNumEdit::CheckChar(QChar &ch)
{
    if (ch == u',' || ch == u'.') ch = decimalSeparator();
    const bool accepted = (ch >= u'0' && ch <= u'9') || ch == decimalSeparator() || ch == u'-' || ch == QChar(kBackspace)
                          || ch == QChar(kCopy) || ch == QChar(kPaste) || ch == QChar(kCut);
    if (!accepted) return false;
    if (Value() < 0 && cursorPosition() == 0 && !hasSelectedText() && ch != u'-') return false;
    if (ch == decimalSeparator() && m_decimals == 0) return false;
    return true;
}

// True when the "-" is to be typed as it is (the whole text selected); otherwise the sign was toggled.
bool TNumEdit::ToggleSign()
{
    if (allSelected()) return true;
    const long double v = Value();
    const int caret = cursorPosition();
    QString t = text();
    const qsizetype before = t.size();
    if (v > 0) t.prepend(u'-');
    else if (v < 0) t.remove(0, 1);
    else return false;
    setText(t);
    setCursorPosition(std::max(0, caret + int(t.size() - before)));
    return false;
}

// Pasted text is taken as it is, except that the fraction keeps the number of decimals typing allows.
void TNumEdit::pasteWithinDecimals()
{
    const QString pasted = QApplication::clipboard()->text();
    QString t = text();
    int at = cursorPosition();
    if (hasSelectedText()) {
        at = selectionStart();
        t.remove(at, selectedText().size());
    }
    t.insert(at, pasted);
    int caret = at + int(pasted.size());
    const qsizetype sep = t.indexOf(decimalSeparator());
    if (sep >= 0 && t.size() - sep - 1 > m_decimals) {
        // A full fraction takes no more digits: what goes beyond is dropped.
        const qsizetype keep = sep + 1 + m_decimals;
        t.truncate(keep);
        caret = std::min<int>(caret, int(keep));
        if (m_decimals == 0) {
            t.chop(1);
            caret = std::min<int>(caret, int(t.size()));
        }
    }
    setText(t);
    setCursorPosition(caret);
}

// True when the separator is to be inserted at the caret; false when it was consumed.
bool TNumEdit::PlaceDecimalSeparator()
{
    // Typed over a selection: the selection goes, and the separator goes where it started.
    if (hasSelectedText() && !allSelected()) {
        const int start = selectionStart();
        QString t = text();
        t.remove(start, selectedText().size());
        setText(t);
        setCursorPosition(start);
    }
    const bool all = allSelected();
    const qsizetype existing = text().indexOf(decimalSeparator());
    if (existing >= 0 && !all) {
        setCursorPosition(int(existing) + 1);
        return false;
    }
    if (!all) {
        const int caret = cursorPosition();
        if (text().size() - caret > m_decimals) {
            setText(text().left(caret + m_decimals));
            setCursorPosition(caret);
        }
    }
    return true;
}

// False when the character must be refused (the fraction is full and the caret is at its end).
bool TNumEdit::LimitDecimals()
{
    const qsizetype sep = text().indexOf(decimalSeparator());
    const int caret = cursorPosition();
    if (sep < 0 || caret <= sep || hasSelectedText()) return true;
    if (text().size() - sep - 1 < m_decimals) return true;
    if (caret < text().size()) {
        QString t = text();
        t.chop(1);
        setText(t);
        setCursorPosition(caret);
        return true;
    }
    return false;
}

void TNumEdit::keyPressEvent(QKeyEvent *event)
{
    QChar ch = typedChar(event);
    if (ch.isNull()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (OnKeyPress) {
        OnKeyPress(this, ch);
        if (ch.isNull()) return;
    }
    if (!CheckChar(ch)) {
        beep();
        return;
    }
    if (ch == u'-') {
        if (!ToggleSign()) return;
    } else if (ch == decimalSeparator()) {
        if (!PlaceDecimalSeparator()) return;
    } else if (ch != QChar(kBackspace) && ch != QChar(kCopy) && ch != QChar(kCut)) {
        if (ch != QChar(kPaste) && !LimitDecimals()) {
            beep();
            return;
        }
    }
    if (ch == QChar(kPaste)) {
        pasteWithinDecimals();
        return;
    }
    if (ch == QChar(kBackspace) || ch == QChar(kCopy) || ch == QChar(kCut)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The edit does not scroll sideways: typing stops when the text fills the visible width.
    QString candidate = text();
    if (hasSelectedText()) candidate.replace(selectionStart(), selectedText().size(), ch);
    else candidate.insert(cursorPosition(), ch);
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect room = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    if (fontMetrics().horizontalAdvance(candidate) > room.width() - 4) return;
    insert(QString(ch));
}

void TNumEdit::focusInEvent(QFocusEvent *event)
{
    setText(fixedText(Value()));
    QLineEdit::focusInEvent(event);
    selectAll();
    m_selectOnClick = event->reason() == Qt::MouseFocusReason;
}

void TNumEdit::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    if (m_selectOnClick) {
        selectAll();
        m_selectOnClick = false;
    }
}

bool TNumEdit::CheckRange()
{
    if (MinValue == 0 && MaxValue == 0) return true;
    const long double v = Value();
    if (MinValue <= v && v <= MaxValue) return true;
    if (OnOutOfRange) OnOutOfRange(this);
    else beep();
    selectAll();
    // Put the focus back once the focus change that is under way has finished.
    QTimer::singleShot(0, this, [this] {
        setFocus(Qt::OtherFocusReason);
        selectAll();
    });
    return false;
}

bool TNumEdit::movedOnInWindow(Qt::FocusReason reason) const
{
    // Leaving is the user moving on to another control of the same window (Tab, Backtab, a click, a
    // shortcut). Another window, a menu, a box opening, the window closing, or the program putting the focus
    // back after a failed check are not: no check runs then, so two failing fields cannot bounce the focus.
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason: break;
    default: return false;
    }
    const QWidget *next = QApplication::focusWidget();
    return next && next != this && next->window() == window() && window()->isVisible();
}

void TNumEdit::focusOutEvent(QFocusEvent *event)
{
    m_selectOnClick = false;
    QLineEdit::focusOutEvent(event);
    update();
    if (!movedOnInWindow(event->reason())) return;
    if (CheckRange()) Q_EMIT exited();
}

void TNumEdit::paintEvent(QPaintEvent *event)
{
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter p(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    r = r.marginsRemoved(textMargins());
    const QString s = displayText_();
    const QFontMetrics fm(font());
    const int horizontalMargin = 2; // as the plain edit lays out its text
    const int width = fm.horizontalAdvance(s);
    int x;
    switch (alignment() & Qt::AlignHorizontal_Mask) {
    case Qt::AlignLeft: x = r.left() + horizontalMargin; break;
    case Qt::AlignHCenter: x = r.left() + (r.width() - width) / 2; break;
    default: x = r.right() - horizontalMargin - width; break;
    }
    const int y = r.top() + (r.height() - fm.height() + 1) / 2;
    p.setClipRect(r);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p.drawText(QPoint(x, y + fm.ascent()), s);
}
