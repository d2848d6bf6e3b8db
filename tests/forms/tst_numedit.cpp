// The numeric edit: key filter, reading and formatting, focus behaviour and the painted display.

#include "NumEdit.h"
#include "NumberFormat.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

class TestNumEdit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void typing_data();
    void typing();
    void textToValue_data();
    void textToValue();
    void format_data();
    void format();
    void focusEnterReformatsAndSelects();
    void rangeCheck_data();
    void rangeCheck();
    void leavingMeansMovingOnInTheWindow_data();
    void leavingMeansMovingOnInTheWindow();
    void twoFailingFieldsDoNotBounce();
    void clickSelectsAll();
    void pastedTextIsNotFiltered();
    void pasteKeepsTheDecimalLimit_data();
    void pasteKeepsTheDecimalLimit();
    void separatorOverASelection();
    void typingStopsAtTheVisibleWidth();
    void paintedDisplay();

private:
    // Rebuilt for every test by init and deleted with its children by cleanup, so m_edit and
    // m_other point into that one window only.
    QWidget *m_window = nullptr;
    TNumEdit *m_edit = nullptr;
    QLineEdit *m_other = nullptr;
};

void TestNumEdit::initTestCase()
{
    // Brazilian Portuguese uses a comma as decimal separator and a point as group separator. Every
    // expected text in this file assumes this.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
}

void TestNumEdit::cleanupTestCase()
{
    // Restores the C locale so code run later in the process does not inherit pt-BR.
    QLocale::setDefault(QLocale::c());
}

void TestNumEdit::init()
{
    m_window = new QWidget;
    auto *layout = new QHBoxLayout(m_window);
    m_edit = new TNumEdit(m_window);
    // This name is later put into the edit as its text, to show that a text without digits reads
    // as zero.
    m_edit->setObjectName(QStringLiteral("edtTeste"));
    m_other = new QLineEdit(m_window);
    layout->addWidget(m_edit);
    layout->addWidget(m_other);
    // The window must be shown and active, or the focus changes the tests wait for never arrive.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->activateWindow();
}

void TestNumEdit::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

void TestNumEdit::typing_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("caret"); // -1: the whole text selected
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("beeps");
    // Builds one data row from UTF-8 literals; a caret of -1 stands for the whole text selected.
    auto row = [](const char *name, int d, const char *start, int caret, const char *keys, const char *expected, int beeps) {
        QTest::newRow(name) << d << QString::fromUtf8(start) << caret << QString::fromUtf8(keys) << QString::fromUtf8(expected) << beeps;
    };
    row("digits", 2, "", 0, "123", "123", 0);
    // A typed point becomes the comma, so "1" followed by ".5" reads "1,5".
    row("point becomes the decimal separator", 2, "1", 1, ".5", "1,5", 0);
    // With no decimals both separators are refused, one beep each.
    row("decimals 0 refuses separators", 0, "12", 2, ",.", "12", 2);
    // With the caret between 3 and 4, the 5 goes in and the fraction is cut back to two digits by
    // dropping its last one: "12,354" becomes "12,35".
    row("full fraction, caret inside: last digit makes room", 2, "12,34", 4, "5", "12,35", 0);
    row("full fraction, caret at end: beep", 2, "12,34", 5, "6", "12,34", 1);
    // Caret at 4 deletes the 3, not the last digit.
    row("backspace inside the fraction", 2, "12,34", 4, "\b", "12,4", 0);
    row("backspace at the end", 2, "12,34", 5, "\b", "12,3", 0);
    // Caret after the 1: the separator goes there and only two of the four digits after it stay,
    // so "12345" becomes "1,23".
    row("separator cuts to the decimals after the caret", 2, "12345", 1, ",", "1,23", 0);
    // From caret 1 the separator key moves the caret past the existing comma instead of adding
    // one. The 9 then goes in before 34, and the fraction is cut to "93".
    row("separator jumps after the existing one", 2, "12,34", 1, ",9", "12,93", 0);
    row("separator replaces a wholly selected text", 2, "12,34", -1, ",", ",", 0);
    row("minus makes positive negative", 2, "25", 2, "-", "-25", 0);
    row("minus makes negative positive", 2, "-25", 3, "-", "25", 0);
    row("minus on zero does nothing", 2, "0", 1, "-", "0", 0);
    row("minus replaces a wholly selected text", 2, "25", -1, "-", "-", 0);
    // After the minus the caret stays between 2 and 5, so the 7 lands there: "-275".
    row("minus keeps the caret by its digit", 2, "25", 1, "-7", "-275", 0);
    // Caret 0 sits before the sign, and a digit there is refused.
    row("digit before the sign of a negative beeps", 2, "-25", 0, "1", "-25", 1);
    // The 'a', the blank and the 'b' each beep: three beeps.
    row("letters and blanks refused", 2, "12", 2, "a b", "12", 3);
    // Enter and Esc are not taken as input, and each beeps.
    row("enter and esc beep", 2, "12", 2, "\r\x1b", "12", 2);
}

void TestNumEdit::typing()
{
    QFETCH(int, decimals);
    QFETCH(QString, start);
    QFETCH(int, caret);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    QFETCH(int, beeps);
    m_edit->setDecimals(decimals);
    m_edit->setFocus();
    QTRY_VERIFY(m_edit->hasFocus());
    // The text is set after the focus, because gaining focus reformats the text (see
    // focusEnterReformatsAndSelects).
    m_edit->setText(start);
    if (caret < 0) m_edit->selectAll();
    else m_edit->setCursorPosition(caret);
    QSignalSpy beeped(m_edit, &TNumEdit::beeped);
    // Control characters in the key string stand for keys; the rest are sent as ASCII characters,
    // which is all the rows use.
    for (const QChar c : keys) {
        switch (c.unicode()) {
        case '\b': QTest::keyClick(m_edit, Qt::Key_Backspace); break;
        case '\r': QTest::keyClick(m_edit, Qt::Key_Return); break;
        case 0x1b: QTest::keyClick(m_edit, Qt::Key_Escape); break;
        default: QTest::keyClick(m_edit, char(c.unicode()));
        }
    }
    QCOMPARE(m_edit->text(), expected);
    QCOMPARE(beeped.count(), beeps);
}

void TestNumEdit::textToValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("grouped") << "1.234,56" << 1234.56;
    // Only the first comma counts as separator; later ones are skipped, so the digits after it
    // read as 34.
    QTest::newRow("second separator skipped") << "12,3,4" << 12.34;
    QTest::newRow("lone minus") << "-" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("lone separator") << "," << 0.0;
    // A minus after digits is ignored, so "5-" is 5. The garbage row below also expects a positive
    // value, since its minus follows other characters.
    QTest::newRow("trailing minus") << "5-" << 5.0;
    QTest::newRow("negative") << "-1.000,5" << -1000.5;
    // Letters, blanks and group points are dropped, leaving 123 and the fraction 4.
    QTest::newRow("pasted garbage") << "R$ -1.2x3,4" << 123.4;
}

void TestNumEdit::textToValue()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    // The static reader and the widget's Value() must agree on every row.
    QCOMPARE(double(NumberFormat::textToValue(text, u',')), value);
    m_edit->setText(text);
    QCOMPARE(double(m_edit->Value()), value);
}

void TestNumEdit::format_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<QString>("expected");
    QTest::newRow("grouped two decimals") << 1234.5 << 2 << true << "1.234,50";
    QTest::newRow("fixed two decimals") << 1234.5 << 2 << false << "1234,50";
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    QTest::newRow("half away from zero") << 2.5 << 0 << false << "3";
    QTest::newRow("negative half away") << -2.5 << 0 << false << "-3";
    // -0.004 rounds to 0,00 and loses its sign.
    QTest::newRow("tiny negative is zero") << -0.004 << 2 << false << "0,00";
    // 999.995 rounds up to 1000, which then needs a group point: "1.000".
    QTest::newRow("carry into a new digit") << 999.995 << 0 << true << "1.000";
    QTest::newRow("millions") << 1234567.0 << 0 << true << "1.234.567";
    QTest::newRow("small fraction") << 0.05 << 1 << false << "0,1";
    QTest::newRow("zero") << 0.0 << 3 << true << "0,000";
}

void TestNumEdit::format()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(bool, grouped);
    QFETCH(QString, expected);
    // The decimal comma and group point are passed explicitly, so the result does not depend on
    // the default locale.
    QCOMPARE(NumberFormat::format(value, decimals, grouped, u',', u'.'), expected);
}

void TestNumEdit::focusEnterReformatsAndSelects()
{
    // Starts with the focus outside the edit so that the Tab focus below is a real focus-in.
    m_other->setFocus();
    QTRY_VERIFY(m_other->hasFocus());
    m_edit->setDecimals(2);
    m_edit->setText(QStringLiteral("1.234,5"));
    m_edit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(m_edit->hasFocus());
    // Entering reformats to the set number of decimals without group points, and selects the whole
    // text.
    QCOMPARE(m_edit->text(), QStringLiteral("1234,50"));
    QCOMPARE(m_edit->selectedText(), QStringLiteral("1234,50"));
    // The text is not rewritten on leaving: the typed text stays, the display is formatted.
    m_edit->setText(QStringLiteral("1234"));
    m_other->setFocus();
    QTRY_VERIFY(m_other->hasFocus());
    // Leaving keeps the typed text; only displayText_() shows it grouped with two decimals.
    QCOMPARE(m_edit->text(), QStringLiteral("1234"));
    QCOMPARE(m_edit->displayText_(), QStringLiteral("1.234,00"));
    m_edit->setText(QStringLiteral("edtTeste"));
    // The object name holds no digit, so the value is zero.
    QCOMPARE(double(m_edit->Value()), 0.0);
}

void TestNumEdit::rangeCheck_data()
{
    QTest::addColumn<double>("minValue");
    QTest::addColumn<double>("maxValue");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("passes");
    // Min and max both zero turn the range check off, so even -99 passes.
    QTest::newRow("both zero: off") << 0.0 << 0.0 << "-99" << true;
    QTest::newRow("inside") << 1.0 << 10.0 << "5" << true;
    QTest::newRow("below") << 1.0 << 10.0 << "0" << false;
    // With min above max no value lies in the range, so even 5 fails.
    QTest::newRow("min 1 max 0 fails everything") << 1.0 << 0.0 << "5" << false;
}

void TestNumEdit::rangeCheck()
{
    QFETCH(double, minValue);
    QFETCH(double, maxValue);
    QFETCH(QString, text);
    QFETCH(bool, passes);
    m_edit->MinValue = minValue;
    m_edit->MaxValue = maxValue;
    m_edit->setFocus();
    QTRY_VERIFY(m_edit->hasFocus());
    m_edit->setText(text);
    // The spies are made after the text is set, so only the Tab below is counted.
    QSignalSpy exited(m_edit, &TNumEdit::exited);
    QSignalSpy beeped(m_edit, &TNumEdit::beeped);
    QTest::keyClick(m_edit, Qt::Key_Tab);
    // Gives a refused exit time to put the focus back before the counts are read.
    QTest::qWait(20);
    QCOMPARE(exited.count(), passes ? 1 : 0);
    QCOMPARE(beeped.count(), passes ? 0 : 1);
    if (passes) {
        QVERIFY(m_other->hasFocus());
    } else {
        QTRY_VERIFY(m_edit->hasFocus());
        // After a failed exit the focus is back in the edit with its whole text selected.
        QCOMPARE(m_edit->selectedText(), m_edit->text());
    }
    // With a handler the handler is called instead of the beep.
    if (!passes) {
        int calls = 0;
        // A handler set on OnOutOfRange runs in place of the beep, so after this second failed
        // exit the beep count is still 1.
        m_edit->OnOutOfRange = [&](TNumEdit *sender) { QCOMPARE(sender, m_edit); ++calls; };
        QTest::keyClick(m_edit, Qt::Key_Backtab);
        QTest::qWait(20);
        QCOMPARE(calls, 1);
        QCOMPARE(beeped.count(), 1);
        m_edit->OnOutOfRange = nullptr; // `calls` dies with this scope; the window closing must not reach it
    }
}

void TestNumEdit::leavingMeansMovingOnInTheWindow_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("leaves");
    QTest::newRow("Tab") << "tab" << true;
    QTest::newRow("Backtab") << "backtab" << true;
    QTest::newRow("click on another control") << "click" << true;
    QTest::newRow("another window activated") << "window" << false;
    QTest::newRow("a box opening") << "box" << false;
    QTest::newRow("the program moving the focus") << "program" << false;
}

void TestNumEdit::leavingMeansMovingOnInTheWindow()
{
    QFETCH(QString, how);
    QFETCH(bool, leaves);
    // Range 1 to 5 with the text 9 makes every checked exit fail and beep, so the beep count shows
    // whether leaving was checked at all.
    m_edit->MinValue = 1;
    m_edit->MaxValue = 5;
    m_edit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(m_edit->hasFocus());
    m_edit->setText(QStringLiteral("9")); // out of range: leaving beeps
    QSignalSpy beeped(m_edit, &TNumEdit::beeped);
    QSignalSpy exited(m_edit, &TNumEdit::exited);
    // Declared outside the branches so that the second window lives until the checks.
    QWidget other;
    if (how == u"tab") {
        QTest::keyClick(m_edit, Qt::Key_Tab);
    } else if (how == u"backtab") {
        QTest::keyClick(m_edit, Qt::Key_Backtab);
    } else if (how == u"click") {
        QTest::mouseClick(m_other, Qt::LeftButton);
    } else if (how == u"window") {
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.activateWindow();
        // Activation is also set through QApplication, so the switch does not depend on the window
        // manager.
        QApplication::setActiveWindow(&other);
    } else if (how == u"box") {
        QWidget box(m_window, Qt::Dialog);
        box.setWindowModality(Qt::ApplicationModal);
        auto *field = new QLineEdit(&box);
        box.show();
        QApplication::setActiveWindow(&box);
        // A modal box taking the focus with ActiveWindowFocusReason is not a move within the
        // window.
        field->setFocus(Qt::ActiveWindowFocusReason);
        QTest::qWait(20);
    } else {
        // A focus move made by the program (OtherFocusReason) does not count as leaving either.
        m_other->setFocus(Qt::OtherFocusReason);
    }
    QTest::qWait(30);
    QCOMPARE(beeped.count(), leaves ? 1 : 0);
    // The value is out of range, so no way of leaving may report an exit.
    QCOMPARE(exited.count(), 0);
}

void TestNumEdit::twoFailingFieldsDoNotBounce()
{
    // Two fields out of range: Tab from the first sends the focus back to it; the second, which held the
    // focus for a moment, runs nothing, and the focus stays put.
    auto *second = new TNumEdit(m_window);
    m_window->layout()->addWidget(second);
    // Tab from the first edit goes to the second.
    QWidget::setTabOrder(m_edit, second);
    for (TNumEdit *e : {m_edit, second}) {
        e->MinValue = 1;
        e->MaxValue = 5;
        e->setText(QStringLiteral("9"));
    }
    QSignalSpy firstBeeps(m_edit, &TNumEdit::beeped), secondBeeps(second, &TNumEdit::beeped);
    m_edit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(m_edit->hasFocus());
    QTest::keyClick(m_edit, Qt::Key_Tab);
    // A long wait gives any back-and-forth between the two edits time to show in the counts.
    QTest::qWait(200);
    QCOMPARE(firstBeeps.count(), 1);
    // The second edit never beeps: it only held the focus while the first pulled it back.
    QCOMPARE(secondBeeps.count(), 0);
    QVERIFY(m_edit->hasFocus());
}

void TestNumEdit::clickSelectsAll()
{
    m_edit->setText(QStringLiteral("12345"));
    m_other->setFocus();
    QTRY_VERIFY(m_other->hasFocus());
    // Clicking near the left edge while unfocused selects the whole text.
    QTest::mouseClick(m_edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, m_edit->height() / 2));
    QTRY_VERIFY(m_edit->hasFocus());
    QCOMPARE(m_edit->selectedText(), m_edit->text());
    // A second click, now focused, just places the caret.
    QTest::mouseClick(m_edit, Qt::LeftButton, Qt::NoModifier, QPoint(m_edit->width() - 5, m_edit->height() / 2));
    QVERIFY(!m_edit->hasSelectedText());
}

void TestNumEdit::pastedTextIsNotFiltered()
{
    m_edit->setFocus();
    QTRY_VERIFY(m_edit->hasFocus());
    m_edit->selectAll();
    // Clipboard text with letters, a blank and both separators.
    QApplication::clipboard()->setText(QStringLiteral("abc 1.2,3"));
    QTest::keyClick(m_edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_edit->text(), QStringLiteral("abc 1.2,3"));
    // The pasted text stays as it is. Value() skips the junk and the group point: 1, 2, comma, 3
    // gives 12.3.
    QCOMPARE(double(m_edit->Value()), 12.3);
}

void TestNumEdit::pasteKeepsTheDecimalLimit_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected");
    // With the caret at the end of a full fraction, the pasted digits are dropped.
    QTest::newRow("fraction full") << "12,34" << 5 << "56" << "12,34";
    // "3,14159" is cut to two decimals.
    QTest::newRow("long fraction pasted") << "" << 0 << "3,14159" << "3,14";
    // Digits pasted into the integer part are not limited: "1" + "99" + "2,34".
    QTest::newRow("digits before the separator") << "12,34" << 1 << "99" << "1992,34";
    // Only one place is free in the fraction, so of 789 just the 7 stays.
    QTest::newRow("room for one more") << "12,3" << 4 << "789" << "12,37";
}

void TestNumEdit::pasteKeepsTheDecimalLimit()
{
    QFETCH(QString, before);
    QFETCH(int, caret);
    QFETCH(QString, pasted);
    QFETCH(QString, expected);
    m_edit->setDecimals(2);
    m_edit->setFocus();
    QTRY_VERIFY(m_edit->hasFocus());
    m_edit->setText(before);
    m_edit->setCursorPosition(caret);
    QApplication::clipboard()->setText(pasted);
    QTest::keyClick(m_edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_edit->text(), expected);
}

void TestNumEdit::separatorOverASelection()
{
    m_edit->setDecimals(2);
    m_edit->setFocus();
    QTRY_VERIFY(m_edit->hasFocus());
    m_edit->setText(QStringLiteral("1234567"));
    m_edit->setSelection(2, 2); // "34": the separator takes its place, the fraction keeps two digits
    QTest::keyClick(m_edit, Qt::Key_Comma);
    // The comma replaces "34", giving "12,567", and the fraction is cut to "56". The caret ends
    // just after the comma.
    QCOMPARE(m_edit->text(), QStringLiteral("12,56"));
    QCOMPARE(m_edit->cursorPosition(), 3);
}

void TestNumEdit::typingStopsAtTheVisibleWidth()
{
    // A narrow fixed width so that 40 digits cannot fit.
    m_edit->setFixedWidth(60);
    m_edit->setDecimals(0);
    m_edit->setFocus();
    QTRY_VERIFY(m_edit->hasFocus());
    m_edit->clear();
    QTest::keyClicks(m_edit, QString(40, u'8'));
    const int typed = int(m_edit->text().size());
    // Some digits were taken, but typing stopped before all 40, and the text fits inside the
    // width.
    QVERIFY(typed > 0 && typed < 40);
    QVERIFY(m_edit->fontMetrics().horizontalAdvance(m_edit->text()) <= m_edit->width());
}

namespace {
// The box around the dark (text) pixels of an image.
QRect inkBox(const QImage &img)
{
    // Grows the box by each pixel whose grey value is under 100. An image without such a pixel
    // gives an empty rectangle.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 100) box |= QRect(x, y, 1, 1);
    return box;
}
} // namespace

void TestNumEdit::paintedDisplay()
{
    m_edit->setDecimals(2);
    m_edit->setValue(1234.5);
    // A plain right-aligned edit of the same size, showing the expected formatted text, serves as
    // reference.
    m_other->setText(QStringLiteral("1.234,50"));
    m_other->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_other->setFixedSize(m_edit->size());
    // Fixes the edit's own size too, so both grabs have the same geometry.
    m_edit->setFixedSize(m_edit->size());
    // Takes the focus away from the edit so that it paints its formatted display and not its edit
    // text.
    m_window->setFocus();
    QTest::qWait(20);
    // Unfocused, the control paints its formatted value where a plain edit would show that text.
    const QImage shown = m_edit->grab().toImage();
    const QImage reference = m_other->grab().toImage();
    const QRect a = inkBox(shown), b = inkBox(reference);
    // The ink boxes must match within one pixel on right edge, width and top; the left edge
    // follows from the other two.
    QVERIFY(!a.isEmpty());
    QVERIFY2(qAbs(a.right() - b.right()) <= 1 && qAbs(a.width() - b.width()) <= 1 && qAbs(a.top() - b.top()) <= 1,
             qPrintable(QStringLiteral("%1,%2 %3x%4 vs %5,%6 %7x%8").arg(a.x()).arg(a.y()).arg(a.width()).arg(a.height())
                            .arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height())));
    // Disabled: grey text, no dark pixels left.
    m_edit->setEnabled(false);
    // Disabled text is painted in grey, lighter than the threshold, so no ink remains.
    QVERIFY(inkBox(m_edit->grab().toImage()).isEmpty());
}

QTEST_MAIN(TestNumEdit)
#include "tst_numedit.moc"
