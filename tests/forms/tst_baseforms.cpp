// Base forms: Enter navigation, toolbar buttons and their states after opening the main query.

#include "C_EntryGridXE.h"
#include "MainTable.h"
#include "TestDatabase.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A table view that counts each key press reaching keyPressEvent. With it, a test can tell whether
// the form's own Enter handling still passed the key on to the grid.
class CountingTable : public QTableView
{
public:
    using QTableView::QTableView;
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        // The count goes up before the base handler runs, so keys that QTableView ignores are
        // counted as well.
        ++keys;
        QTableView::keyPressEvent(e);
    }
};
} // namespace

class TestBaseForms : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void toolbarButtons();
    void enterMovesToNextControl();
    void enterInClassicGridMovesColumn();
    void enterOnAFocusedButtonPressesIt();
    void updateButtons_data();
    void updateButtons();
    void sairCloses();
};

void TestBaseForms::toolbarButtons()
{
    TestDatabase db;
    TCF_EntryGridXE form(*db.connection);
    const QStringList names{"btnNovo", "btnAltera", "btnExclui", "btnLocaliza", "btnPesquisa", "btnFiltro", "btnImprime", "btnSair"};
    const QStringList captions{"&Novo", "&Altera", "&Exclui", "&Localiza", "&Pesquisa", "&Filtro", "&Imprime", "&Sair"};
    for (int i = 0; i < names.size(); ++i) {
        auto *b = form.findChild<QToolButton *>(names[i]);
        QVERIFY2(b, qPrintable(names[i]));
        QCOMPARE(b->text(), captions[i]);
        // At least the size the toolbar was drawn for, and the caption whole.
        QVERIFY(b->width() >= 65 && b->height() >= 26);
        QVERIFY(b->width() >= b->fontMetrics().horizontalAdvance(QString(captions[i]).remove(u'&')) + 8);
        QVERIFY(b->font().bold());
    }
    // Pesquisa exists and carries its caption, but the form starts with it hidden.
    QVERIFY(form.btnPesquisa->isHidden());
    QCOMPARE(form.btnSair->toolTip(), QStringLiteral("Fechar a janela"));
    // The panel must be at least 37 pixels tall and leave 8 pixels beyond the Sair button's
    // height.
    QVERIFY(form.Panel_ToolBar->height() >= 37 && form.Panel_ToolBar->height() >= form.btnSair->height() + 8);
}

void TestBaseForms::enterMovesToNextControl()
{
    TestDatabase db;
    TCF_EntryGridXE form(*db.connection);
    // addWidget moves the new widgets under ClientArea, the child of the form that holds the
    // form's content.
    auto *layout = new QVBoxLayout(form.findChild<QWidget *>(QStringLiteral("ClientArea")));
    auto *first = new QLineEdit(&form);
    auto *second = new QLineEdit(&form);
    layout->addWidget(first);
    layout->addWidget(second);
    form.show();
    // Focus is delivered only to an exposed, active window. The test therefore waits for exposure
    // and activation, and QTRY_VERIFY polls because focus arrives through the event loop.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    first->setFocus();
    QTRY_VERIFY(first->hasFocus());
    QSignalSpy returned(first, &QLineEdit::returnPressed);
    QTest::keyClick(first, Qt::Key_Return);
    QTRY_VERIFY(second->hasFocus());
    // A zero count shows that the form took the Return key before the line edit could handle it.
    QCOMPARE(returned.count(), 0); // the edit never saw the Enter
}

void TestBaseForms::enterOnAFocusedButtonPressesIt()
{
    TestDatabase db;
    TCF_EntryGridXE form(*db.connection);
    auto *layout = new QVBoxLayout(form.findChild<QWidget *>(QStringLiteral("ClientArea")));
    auto *edit = new QLineEdit(&form);
    auto *button = new QPushButton(QStringLiteral("Aplicar"), &form);
    auto *after = new QLineEdit(&form);
    layout->addWidget(edit);
    layout->addWidget(button);
    layout->addWidget(after);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    QSignalSpy clicked(button, &QPushButton::clicked);
    // From the edit, Enter moves on to the button without pressing it; on the button, Enter presses it.
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_VERIFY(button->hasFocus());
    QCOMPARE(clicked.count(), 0);
    // On a focused button, Return and keypad Enter each click it once, and focus stays on the
    // button.
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Enter);
    QCOMPARE(clicked.count(), 2);
}

void TestBaseForms::enterInClassicGridMovesColumn()
{
    TestDatabase db;
    TCF_EntryGridXE form(*db.connection);
    auto *layout = new QVBoxLayout(form.findChild<QWidget *>(QStringLiteral("ClientArea")));
    // Two rows by three columns. With NoEditTriggers set, Return cannot open an editor on the
    // current cell.
    QStandardItemModel model(2, 3);
    auto *grid = new CountingTable(&form);
    grid->setModel(&model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grid);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    grid->setFocus();
    grid->setCurrentIndex(model.index(0, 1));
    QTRY_VERIFY(grid->hasFocus());
    QTest::keyClick(grid, Qt::Key_Return);
    // Starting from column 1, the first Return moves to column 2. The second wraps back to column
    // 0.
    QCOMPARE(grid->currentIndex().column(), 2);
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(grid->currentIndex().column(), 0); // wraps to the first column
    QCOMPARE(grid->keys, 2);                     // and the grid still got both keys
    QVERIFY(grid->hasFocus());
}

void TestBaseForms::updateButtons_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("notInsert");
    QTest::addColumn<bool>("notDelete");
    QTest::addColumn<bool>("hideImprime");
    // Each character is QString::number of a bool, in the order Novo, Altera, Exclui, Imprime. For
    // example, "1101" means only Exclui is disabled.
    QTest::addColumn<QString>("expected"); // enabled state of Novo, Altera, Exclui, Imprime
    // The WHERE 0 query returns no rows, so Altera, Exclui and Imprime turn off while Novo stays
    // on.
    QTest::newRow("empty result disables") << "SELECT 1 AS X WHERE 0" << false << false << false << "1000";
    QTest::newRow("rows enable") << "SELECT 1 AS X" << false << false << false << "1111";
    QTest::newRow("notInsert") << "SELECT 1 AS X" << true << false << false << "0111";
    // With notDelete set, Exclui stays at the false the test gives it even though rows exist.
    QTest::newRow("notDelete leaves delete as it was (disabled)") << "SELECT 1 AS X" << false << true << false << "1101";
    // Hidden Imprime stays enabled although the empty result disables the visible Altera and
    // Exclui.
    QTest::newRow("hidden button keeps its state") << "SELECT 1 AS X WHERE 0" << false << false << true << "1001";
}

void TestBaseForms::updateButtons()
{
    QFETCH(QString, sql);
    QFETCH(bool, notInsert);
    QFETCH(bool, notDelete);
    QFETCH(bool, hideImprime);
    QFETCH(QString, expected);
    TestDatabase db;
    TCF_EntryGridXE form(*db.connection);
    form.notInsert = notInsert;
    form.notDelete = notDelete;
    if (hideImprime) form.btnImprime->hide();
    // Start from the opposite states so every switch shows.
    form.btnExclui->setEnabled(false);
    form.MainTable->setSQL(sql);
    // Opening MainTable is what updates the buttons. No separate call is made before their states
    // are read.
    form.MainTable->Open();
    const QString state = QString::number(form.btnNovo->isEnabled()) + QString::number(form.btnAltera->isEnabled())
                          + QString::number(form.btnExclui->isEnabled()) + QString::number(form.btnImprime->isEnabled());
    QCOMPARE(state, expected);
}

void TestBaseForms::sairCloses()
{
    TestDatabase db;
    auto *form = new TCF_EntryGridXE(*db.connection);
    form->show();
    QSignalSpy closed(form, &TCF_Global_FormXE::closed);
    form->btnSair->click();
    // One click on Sair emits closed exactly once and hides the form. The test still deletes the
    // form itself afterwards.
    QCOMPARE(closed.count(), 1);
    QVERIFY(!form->isVisible());
    delete form;
}

QTEST_MAIN(TestBaseForms)
#include "tst_baseforms.moc"
