// Dialog service and the event guard every handler runs under.

#include "DatabaseError.h"
#include "EventGuard.h"
#include "QtDialogService.h"
#include "ScriptedDialogService.h"
#include "SilentAbort.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>

#include <stdexcept>

// Most cases arm a single-shot timer before a modal box opens. The timer fires inside the box's
// own event loop, finds the visible box among the top-level widgets, and answers it, so the test
// never blocks waiting for a user.
class TestDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void guardOutcomes_data();
    void guardOutcomes();
    void scriptedAnswersInOrder();
    void realConfirmationSpeaksPortuguese();
    void enterTakesTheDefaultAnswer_data();
    void enterTakesTheDefaultAnswer();
    void boxWithoutTitleTakesTheFormCaption();
    void saveDialogSpeaksPortuguese();
    void choiceBoxByKeyboard_data();
    void choiceBoxByKeyboard();
};

void TestDialogs::guardOutcomes_data()
{
    // kind selects what the guarded handler throws: 0 nothing, 1 SilentAbort, 2 DatabaseError, 3
    // std::runtime_error.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("runs to the end") << 0 << true << QStringList{};
    QTest::newRow("silent abort shows nothing more") << 1 << false << QStringList{};
    QTest::newRow("database error in the error box") << 2 << false << QStringList{"ORA-00942: tabela ou visão inexistente"};
    QTest::newRow("other error in the error box") << 3 << false << QStringList{"Extensão de arquivo não suportada!"};
}

void TestDialogs::guardOutcomes()
{
    QFETCH(int, kind);
    QFETCH(bool, completed);
    QFETCH(QStringList, boxes);
    // While it exists, the scripted service is what DialogService::instance returns, as
    // scriptedAnswersInOrder checks. runGuarded's error boxes are therefore recorded here instead
    // of shown.
    ScriptedDialogService dialogs;
    bool after = false;
    const bool ran = runGuarded(nullptr, [&] {
        switch (kind) {
        case 1: throw SilentAbort();
        case 2: throw DatabaseError(QStringLiteral("ORA-00942: tabela ou visão inexistente"));
        case 3: throw std::runtime_error("Extensão de arquivo não suportada!");
        default: break;
        }
        after = true;
    });
    // runGuarded returns true only when the handler finishes, and after stays false whenever a
    // throw comes before it. SilentAbort records no box, while each of the other exceptions puts
    // its message into one box.
    QCOMPARE(ran, completed);
    QCOMPARE(after, completed);
    QCOMPARE(dialogs.texts(), boxes);
    // Every recorded box must carry the Error icon.
    for (const auto &s : dialogs.shown) QCOMPARE(int(s.icon), int(DialogService::Icon::Error));
}

void TestDialogs::scriptedAnswersInOrder()
{
    {
        ScriptedDialogService dialogs;
        QCOMPARE(&DialogService::instance(), static_cast<DialogService *>(&dialogs));
        dialogs.answers = {DialogService::Answer::Yes};
        QCOMPARE(DialogService::instance().confirm(nullptr, QStringLiteral("t"), QStringLiteral("a?")), DialogService::Answer::Yes);
        // answers holds only one entry, so once it is used up, confirm falls back to No.
        QCOMPARE(DialogService::instance().confirm(nullptr, QStringLiteral("t"), QStringLiteral("b?")), DialogService::Answer::No);
        dialogs.fileNames = {QStringLiteral("/tmp/x.xls")};
        QCOMPARE(DialogService::instance().saveFileName(nullptr, QStringLiteral("Exportar"), QStringLiteral("Excel|*.xls"),
                                                        QStringLiteral("xls")),
                 QStringLiteral("/tmp/x.xls"));
        QCOMPARE(dialogs.lastSuffix, QStringLiteral("xls"));
        // With fileNames used up, saveFileName returns an empty name.
        QVERIFY(DialogService::instance().saveFileName(nullptr, {}, {}, {}).isEmpty());
        // All four calls, two confirms and two file requests, are recorded in shown.
        QCOMPARE(dialogs.shown.size(), 4);
    }
    // Once the scripted service leaves scope, instance falls back to a QtDialogService.
    QVERIFY(dynamic_cast<QtDialogService *>(&DialogService::instance()) != nullptr);
}

void TestDialogs::realConfirmationSpeaksPortuguese()
{
    QStringList captions;
    QString text;
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                text = box->text();
                for (QAbstractButton *b : box->buttons()) captions << b->text();
                // Captions are collected before Yes is clicked to end the modal loop. They are
                // sorted before comparing because the order of buttons in a QMessageBox depends on
                // the platform style.
                box->button(QMessageBox::Yes)->click();
            }
        }
    });
    QtDialogService real;
    const auto answer = real.confirm(nullptr, QStringLiteral("Precificação Produtos"), QStringLiteral("Arquivo já existe. Deseja substituí-lo?"));
    QCOMPARE(answer, DialogService::Answer::Yes);
    QCOMPARE(text, QStringLiteral("Arquivo já existe. Deseja substituí-lo?"));
    captions.sort();
    // Both captions carry an ampersand, so each has a keyboard mnemonic.
    QCOMPARE(captions, (QStringList{QStringLiteral("&Não"), QStringLiteral("&Sim")}));
}

void TestDialogs::enterTakesTheDefaultAnswer_data()
{
    QTest::addColumn<int>("defaultAnswer");
    // The fourth argument of confirm chooses the default button, and Return presses it. Each row
    // therefore checks that the answer given as default is the one returned.
    QTest::newRow("a box that guards someone's work: Não") << int(DialogService::Answer::No);
    QTest::newRow("an ordinary confirmation: Sim") << int(DialogService::Answer::Yes);
}

void TestDialogs::enterTakesTheDefaultAnswer()
{
    QFETCH(int, defaultAnswer);
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) QTest::keyClick(box, Qt::Key_Return);
    });
    QtDialogService real;
    const auto answer = real.confirm(nullptr, QStringLiteral("Precificação Produtos"), QStringLiteral("Deseja desfazer mesmo assim?"),
                                     DialogService::Answer(defaultAnswer));
    QCOMPARE(int(answer), defaultAnswer);
}

void TestDialogs::boxWithoutTitleTakesTheFormCaption()
{
    QWidget form;
    form.setWindowTitle(QStringLiteral("Precificação Produtos"));
    QString title;
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                title = box->windowTitle();
                box->button(QMessageBox::Ok)->click();
            }
    });
    // With an empty title, the box takes the parent form's window title as its caption.
    QtDialogService().message(&form, QString(), QStringLiteral("Falha"), DialogService::Icon::Error);
    QCOMPARE(title, QStringLiteral("Precificação Produtos"));
}

void TestDialogs::choiceBoxByKeyboard_data()
{
    // The box of a formula failure with "Ignorar os demais desta tabela": its Alt key chooses it, Esc and
    // Enter take OK.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("answer");
    QTest::newRow("Alt+I chooses") << int(Qt::Key_I) << int(Qt::AltModifier) << int(DialogService::Answer::Yes);
    QTest::newRow("Esc is OK") << int(Qt::Key_Escape) << int(Qt::NoModifier) << int(DialogService::Answer::Ok);
    QTest::newRow("Enter is OK") << int(Qt::Key_Return) << int(Qt::NoModifier) << int(DialogService::Answer::Ok);
}

void TestDialogs::choiceBoxByKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, answer);
    QStringList captions;
    bool stayedOpen = false;
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                for (QAbstractButton *b : box->buttons()) captions << b->text();
                // The box is the active window, as it is for the user; a key that does nothing leaves it open,
                // and OK then ends the test instead of a hang.
                box->activateWindow();
                QApplication::setActiveWindow(box);
                QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
                // This is the fallback when a key leaves the box open. After 200 ms it marks
                // stayedOpen and closes the box with Ok. With box as the context object, the timer
                // is dropped if the box is destroyed first.
                QTimer::singleShot(200, box, [box, &stayedOpen] {
                    stayedOpen = true;
                    box->done(QMessageBox::Ok);
                });
            }
    });
    QtDialogService real;
    const auto got = real.messageWithChoice(nullptr, QString(), QStringLiteral("Falha no preço do produto de código 1 da tabela 11 -> ..."),
                                            DialogService::Icon::Error, QStringLiteral("Ignorar os demais desta tabela"));
    // The check on stayedOpen comes first, so a key that did nothing is reported as such rather
    // than as a wrong answer.
    QVERIFY2(!stayedOpen, "the key did nothing");
    QCOMPARE(int(got), answer);
    QVERIFY2(captions.contains(QStringLiteral("&Ignorar os demais desta tabela")), qPrintable(captions.join(u',')));
}

void TestDialogs::saveDialogSpeaksPortuguese()
{
    // Qt's own labels of the file dialog come out in Portuguese while it is open, and no "&" shows literally;
    // the application's translations are as they were afterwards.
    QStringList labels;
    // After 100 ms, collects the texts of the visible labels in the open file dialog, then rejects
    // it so saveFileName returns.
    QTimer::singleShot(100, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && dialog->isVisible()) {
                for (QLabel *l : dialog->findChildren<QLabel *>())
                    if (l->isVisible()) labels << l->text();
                dialog->reject();
            }
    });
    QtDialogService().saveFileName(nullptr, QStringLiteral("Salvar"), QStringLiteral("Excel (*.xls)"), QStringLiteral("xls"));
    QVERIFY(!labels.isEmpty());
    for (const QString &l : labels) {
        QVERIFY2(!l.contains(QStringLiteral("Look in")), qPrintable(labels.join(u'|')));
        QVERIFY2(!l.startsWith(u'&'), qPrintable(labels.join(u'|')));
    }
    // The file-type label is expected in Portuguese as one of the dialog's visible labels.
    QVERIFY2(labels.contains(QStringLiteral("Tipo:")), qPrintable(labels.join(u'|')));
    // After the dialog closes, translating QFileDialog's "Look in:" gives back the English source
    // text.
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
