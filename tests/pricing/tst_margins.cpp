// Margin and price computation: the pure rules, the two buttons, grid editing and the before-post rule.

#include "BandedGrid.h"
#include "EventGuard.h"
#include "GridModel.h"
#include "GridView.h"
#include "MarginRules.h"
#include "MemTable.h"
#include "NumEdit.h"
#include "ScriptedDialogService.h"
#include "SqlStatement.h"
#include "U_PrecificacaoProdutos.h"
#include "LoadedWorksheet.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include "WholeSpinBox.h"
#include <QTest>

namespace {
// Every Qt warning while it lives is a failure (kept to be compared with none). The headless platform's own
// notice that it does not pass size hints to a window system is not about the program.
struct WarningsFail
{
    static inline QStringList caught;
    static inline QtMessageHandler previous = nullptr;
    WarningsFail()
    {
        caught.clear();
        previous = qInstallMessageHandler(handler);
    }
    ~WarningsFail() { qInstallMessageHandler(previous); }
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg && !message.startsWith(QLatin1String("This plugin does not support")))
            caught << message;
        if (previous) previous(type, context, message);
    }
};

struct Loaded : LoadedWorksheet
{
    void select(double code) { set(code, "SELECIONA", 1.0); }
    // The editor of a product's "Marg. %" cell, opened with F2 in the grid's right part as the user does.
    QLineEdit *editMargin(double code)
    {
        BandedGrid *grid = form->grdPlanilha;
        GridModel *model = grid->gridModel();
        GridView *right = grid->view(BandedGrid::RightPart);
        right->setFocus();
        right->setCurrentIndex(model->index(model->rowOfSource(row(code)), grid->columnIndex(QStringLiteral("viewPlanilhaMARGEM"))));
        QTest::keyClick(right, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        return editor && editor->objectName() == u"GridEditor" ? editor : nullptr;
    }
};
} // namespace

class TestMargins : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rules_data();
    void rules();
    void tiesToEven();
    void applyMarginKeepsAdjusted();
    void recalculateCopiesCalculated();
    void refusals();
    void filteredRowsAreNotTouched();
    void selectorChangedAfterLoad();
    void tickingRecomputesOnlyAfterAnEdit();
    void typingInTheGrid();
    void editingIsQuiet_data();
    void editingIsQuiet();
    void marginAsTyped_data();
    void marginAsTyped();
    void enterTwiceChangesNothingUnedited();
    void ambiguousMarginRefused_data();
    void ambiguousMarginRefused();
};

void TestMargins::rules_data()
{
    QTest::addColumn<double>("base");
    QTest::addColumn<double>("margem");
    QTest::addColumn<double>("calculado");
    QTest::addColumn<double>("ajustado");
    QTest::addColumn<QVariant>("baseCalculo");
    QTest::addColumn<double>("margemAjustada");
    QTest::newRow("base 10 margin 25") << 10.0 << 25.0 << 12.5 << 12.5 << QVariant(10.0) << 25.0;
    QTest::newRow("typed 13 on base 10") << 10.0 << 25.0 << 12.5 << 13.0 << QVariant(10.0) << 30.0;
    QTest::newRow("base 3 adjusted 4") << 3.0 << 0.0 << 3.0 << 4.0 << QVariant(3.0) << 33.3333;
    QTest::newRow("base 0") << 0.0 << 50.0 << 0.0 << 7.0 << QVariant(0.0) << 0.0;
    QTest::newRow("negative base") << -5.0 << 10.0 << -5.5 << 7.0 << QVariant(-5.0) << 0.0;
    QTest::newRow("empty base") << 0.0 << 10.0 << 0.0 << 7.0 << QVariant(QMetaType(QMetaType::Double)) << 0.0;
    QTest::newRow("negative margin") << 20.0 << -10.0 << 18.0 << 18.0 << QVariant(20.0) << -10.0;
    QTest::newRow("zero adjusted price") << 20.0 << 0.0 << 20.0 << 0.0 << QVariant(20.0) << -100.0;
}

void TestMargins::rules()
{
    QFETCH(double, base);
    QFETCH(double, margem);
    QFETCH(double, calculado);
    QFETCH(double, ajustado);
    QFETCH(QVariant, baseCalculo);
    QFETCH(double, margemAjustada);
    QCOMPARE(MarginRules::calculado(base, margem), calculado);
    QCOMPARE(MarginRules::margemAjustada(ajustado, baseCalculo), margemAjustada);
}

void TestMargins::tiesToEven()
{
    // Exact binary halves at the fifth decimal go to the even neighbour.
    QCOMPARE(MarginRules::roundHalfEven4(0.15625L), 0.1562);
    QCOMPARE(MarginRules::roundHalfEven4(1.03125L), 1.0312);
    QCOMPARE(MarginRules::roundHalfEven4(0.09375L), 0.0938);
    QCOMPARE(MarginRules::roundHalfEven4(-0.15625L), -0.1562);
}

void TestMargins::applyMarginKeepsAdjusted()
{
    Loaded f;
    f.select(1001);
    QCOMPARE(f.value(1001, "CALCULADO"), 10.0); // ticking right after the load changes no price
    QVERIFY(!f.form->Alteracao);
    f.form->edtMargem->setValue(15);
    QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnAplicarMargemClick(); }));
    QCOMPARE(f.value(1001, "MARGEM"), 15.0);
    QCOMPARE(f.value(1001, "CALCULADO"), 9.2);
    QCOMPARE(f.value(1001, "AJUSTADO"), 10.0);
    QCOMPARE(f.value(1001, "MARGEM_AJUSTADA"), 25.0);
    QCOMPARE(f.value(1002, "MARGEM"), 0.0); // not selected
    QVERIFY(f.form->Alteracao);
    QVERIFY(f.dialogs.shown.isEmpty());
}

void TestMargins::recalculateCopiesCalculated()
{
    Loaded f;
    f.select(1001);
    f.form->edtMargem->setValue(15);
    QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnAplicarMargemClick(); }));
    QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnRecalcularMargemClick(); }));
    QCOMPARE(f.value(1001, "AJUSTADO"), 9.2);
    QCOMPARE(f.value(1001, "MARGEM_AJUSTADA"), 15.0);
}

void TestMargins::refusals()
{
    Loaded f;
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    f.form->edtMargem->setValue(0);
    f.select(1001);
    QVERIFY(!runGuarded(f.form.get(), [&] { f.form->btnAplicarMargemClick(); }));
    QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("Margem não informada!")});
    QCOMPARE(f.dialogs.shown.first().icon, DialogService::Icon::Warning);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.form->edtMargem));
    // Nothing selected.
    f.m->setCurrentRow(f.row(1001));
    f.m->setFieldValue(QStringLiteral("SELECIONA"), 0.0);
    f.m->post();
    f.dialogs.shown.clear();
    f.form->edtMargem->setValue(10);
    QVERIFY(!runGuarded(f.form.get(), [&] { f.form->btnAplicarMargemClick(); }));
    QVERIFY(!runGuarded(f.form.get(), [&] { f.form->btnRecalcularMargemClick(); }));
    QCOMPARE(f.dialogs.texts(), (QStringList{QStringLiteral("Para aplicar a Margem, é necessário selecionar os produtos!"),
                                             QStringLiteral("Para Recalcular Ajustado, é necessário selecionar os produtos!")}));
    QCOMPARE(f.value(1001, "MARGEM"), 25.0);
    // An empty worksheet: nothing, no message.
    f.m->emptyTable();
    f.dialogs.shown.clear();
    QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnAplicarMargemClick(); }));
    QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnRecalcularMargemClick(); }));
    QVERIFY(f.dialogs.shown.isEmpty());
}

void TestMargins::filteredRowsAreNotTouched()
{
    Loaded f;
    f.select(1001);
    f.select(1002);
    BandedGrid *grid = f.form->grdPlanilha;
    grid->gridModel()->setValueFilter(grid->columnIndex(QStringLiteral("viewPlanilhaCODIGO_UNIDADE_MEDIDA")), {QStringLiteral("KG")});
    grid->collapseAll();
    QCOMPARE(f.form->ContarSelecionados(), 1);
    f.form->edtMargem->setValue(40);
    QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnAplicarMargemClick(); }));
    QCOMPARE(f.value(1002, "MARGEM"), 40.0); // collapsed but shown by the filter
    QCOMPARE(f.value(1001, "MARGEM"), 25.0); // hidden by the filter
}

void TestMargins::selectorChangedAfterLoad()
{
    Loaded f;
    f.select(1001);
    f.form->cbBaseCalculo->setCurrentIndex(2); // "CMP"
    f.form->edtMargem->setValue(20);
    QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnAplicarMargemClick(); }));
    QCOMPARE(f.value(1001, "CALCULADO"), 9.0);       // 7.5 + 20 %
    QCOMPARE(f.value(1001, "BASE_CALCULO"), 8.0);    // the loaded base stays
    QCOMPARE(f.value(1001, "MARGEM_AJUSTADA"), 25.0); // 10 over the loaded base 8
}

void TestMargins::tickingRecomputesOnlyAfterAnEdit()
{
    Loaded f;
    f.form->cbBaseCalculo->setCurrentIndex(2);
    f.select(1001); // right after the load: no price changes
    QCOMPARE(f.value(1001, "CALCULADO"), 10.0);
    f.form->viewPlanilhaEditValueChanged(f.form->grdPlanilha->columnIndex(QStringLiteral("viewPlanilhaAJUSTADO")));
    QVERIFY(f.form->Alteracao);
    f.m->setCurrentRow(f.row(1001));
    f.m->setFieldValue(QStringLiteral("SELECIONA"), 0.0);
    f.m->post(); // now the before-post rule recomputes with the row's margin and the current selector
    QCOMPARE(f.value(1001, "CALCULADO"), 7.5 + 7.5 * 25 / 100);
    QCOMPARE(f.value(1001, "AJUSTADO"), 10.0);
    QCOMPARE(f.value(1001, "MARGEM_AJUSTADA"), 25.0);
}

void TestMargins::typingInTheGrid()
{
    Loaded f;
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    BandedGrid *grid = f.form->grdPlanilha;
    GridModel *model = grid->gridModel();
    const int viewRow = model->rowOfSource(f.row(1001));
    GridView *right = grid->view(BandedGrid::RightPart);
    auto *editor = f.editMargin(1001);
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("30,5x"));
    QCOMPARE(editor->text(), QStringLiteral("30,5")); // a letter is refused
    QTest::keyClick(editor, Qt::Key_Tab);               // to "Calculado": the new margin sets the adjusted price
    QVERIFY(f.form->Alteracao);
    QCOMPARE(f.value(1001, "MARGEM"), 30.5);
    QCOMPARE(f.value(1001, "CALCULADO"), 8 * 1.305);
    QCOMPARE(f.value(1001, "AJUSTADO"), 8 * 1.305);
    QCOMPARE(f.value(1001, "MARGEM_AJUSTADA"), 30.5);
    // A typed adjusted price is kept; its margin follows when the row is posted.
    const int ajustado = grid->columnIndex(QStringLiteral("viewPlanilhaAJUSTADO"));
    right->setCurrentIndex(model->index(viewRow, ajustado));
    QTest::keyClick(right, Qt::Key_F2);
    editor = qobject_cast<QLineEdit *>(QApplication::focusWidget()); // the new editor (the old one is being deleted)
    QVERIFY(editor && editor->objectName() == u"GridEditor");
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("12"));
    QTest::keyClick(editor, Qt::Key_Return);
    const int other = model->rowOfSource(f.row(1002));
    right->setCurrentIndex(model->index(other, ajustado)); // leaving the row posts it
    QCOMPARE(f.m->state(), MemTable::State::Browse);
    QCOMPARE(f.value(1001, "AJUSTADO"), 12.0);
    QCOMPARE(f.value(1001, "MARGEM_AJUSTADA"), 50.0);
    QCOMPARE(f.value(1001, "CALCULADO"), 8 * 1.305);
}

void TestMargins::editingIsQuiet_data()
{
    // How the editor of a "Marg. %" cell holding 30,5 is left: the value it should leave in the row.
    QTest::addColumn<QString>("how");
    QTest::addColumn<double>("margin");
    QTest::newRow("Tab") << "tab" << 30.5;
    QTest::newRow("Enter") << "enter" << 30.5;
    QTest::newRow("Esc") << "esc" << 0.0;
    QTest::newRow("click on another row") << "click" << 30.5;
    QTest::newRow("Aplicar Preços by its shortcut") << "apply" << 30.5;
    QTest::newRow("Aplicar Margem by its shortcut") << "margin" << 30.5;
    QTest::newRow("window closed") << "close" << 30.5;
}

void TestMargins::editingIsQuiet()
{
    QFETCH(QString, how);
    QFETCH(double, margin);
    Loaded f;
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    WarningsFail warnings;
    BandedGrid *grid = f.form->grdPlanilha;
    GridModel *model = grid->gridModel();
    const int margem = grid->columnIndex(QStringLiteral("viewPlanilhaMARGEM"));
    GridView *right = grid->view(BandedGrid::RightPart);
    auto *editor = f.editMargin(1001);
    QVERIFY(editor);
    const double before = f.value(1001, "MARGEM");
    if (how == u"esc") margin = before;
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("30,5"));
    f.dialogs.answers = {DialogService::Answer::No}; // a box that asks before writing is answered "Não"
    if (how == u"tab") {
        QTest::keyClick(editor, Qt::Key_Tab);
    } else if (how == u"enter") {
        QTest::keyClick(editor, Qt::Key_Return);
    } else if (how == u"esc") {
        QTest::keyClick(editor, Qt::Key_Escape);
    } else if (how == u"click") {
        const int other = model->rowOfSource(f.row(1002));
        QTest::mouseClick(right->viewport(), Qt::LeftButton, {}, right->visualRect(model->index(other, margem)).center());
    } else if (how == u"apply") {
        QTest::keyClick(editor, Qt::Key_P, Qt::AltModifier);
    } else if (how == u"margin") {
        f.form->edtMargem->setValue(0); // refused with its box: only the editor's value counts here
        QTest::keyClick(editor, Qt::Key_A, Qt::AltModifier);
    } else if (how == u"close") {
        f.form->close();
    }
    QTest::qWait(300); // a button pressed by its shortcut clicks once its pressed look has shown
    QCOMPARE(f.value(1001, "MARGEM"), margin);
    QCOMPARE(warnings.caught, QStringList());
}

void TestMargins::marginAsTyped_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("value");
    QTest::newRow("comma, half rounds up") << "12,5" << false << "13 %" << 13;
    QTest::newRow("point, half rounds up") << "12.5" << false << "13 %" << 13;
    QTest::newRow("below the half") << "12,49" << false << "12 %" << 12;
    QTest::newRow("negative half away from zero") << "-12,5" << false << "-13 %" << -13;
    QTest::newRow("whole number") << "25" << false << "25 %" << 25;
    QTest::newRow("a fraction alone") << ",6" << false << "1 %" << 1;
    QTest::newRow("letters refused") << "2a0" << false << "20 %" << 20;
    QTest::newRow("pasted with comma") << "12,5" << true << "13 %" << 13;
    QTest::newRow("pasted negative with point") << "-7.5" << true << "-8 %" << -8;
}

void TestMargins::marginAsTyped()
{
    QFETCH(QString, input);
    QFETCH(bool, paste);
    QFETCH(QString, shown);
    QFETCH(int, value);
    Loaded f;
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    TWholeSpinBox *margem = f.form->edtMargem;
    margem->setFocus(Qt::TabFocusReason);
    QLineEdit *line = margem->findChild<QLineEdit *>();
    QVERIFY(line);
    line->selectAll();
    if (paste) {
        QApplication::clipboard()->setText(input);
        QTest::keySequence(line, QKeySequence::Paste);
    } else {
        QTest::keyClicks(line, input);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // on to "Aplicar Margem"
    QCOMPARE(margem->text(), shown);
    QCOMPARE(margem->value(), value);
    // "Aplicar Margem" applies the value shown.
    f.select(1001);
    QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnAplicarMargemClick(); }));
    QCOMPARE(f.value(1001, "MARGEM"), double(value));
}


void TestMargins::enterTwiceChangesNothingUnedited()
{
    // A margin typed, Enter (on to "Ajustado", whose editor shows its value at 4 places), Enter again without
    // typing: the adjusted price is the calculated one to the last digit, and so is its margin.
    Loaded f;
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    auto *editor = f.editMargin(1001);
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("12,3456"));
    QTest::keyClick(editor, Qt::Key_Return);
    auto *next = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(next && next->objectName() == u"GridEditor");
    QCOMPARE(next->text(), QStringLiteral("8,9876")); // 8 × 1,123456 = 8,987648, shown at 4 places
    QTest::keyClick(next, Qt::Key_Return);
    // Leaving the row posts it.
    BandedGrid *grid = f.form->grdPlanilha;
    grid->view(BandedGrid::RightPart)->setCurrentIndex(
        grid->gridModel()->index(grid->gridModel()->rowOfSource(f.row(1002)), grid->columnIndex(QStringLiteral("viewPlanilhaAJUSTADO"))));
    QCOMPARE(f.m->state(), MemTable::State::Browse);
    QCOMPARE(f.value(1001, "MARGEM"), 12.3456);
    QCOMPARE(f.value(1001, "AJUSTADO"), f.value(1001, "CALCULADO"));
    QCOMPARE(f.value(1001, "MARGEM_AJUSTADA"), f.value(1001, "MARGEM"));
}

void TestMargins::ambiguousMarginRefused_data()
{
    // "1.234" in the margin box (which held 5), then the box is left or "Aplicar Margem" pressed by Alt+A.
    QTest::addColumn<bool>("leaveFirst");
    QTest::newRow("box left with Tab") << true;
    QTest::newRow("Alt+A from the box") << false;
}

void TestMargins::ambiguousMarginRefused()
{
    QFETCH(bool, leaveFirst);
    Loaded f;
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    f.select(1001);
    const double loaded = f.value(1001, "MARGEM");
    TWholeSpinBox *margem = f.form->edtMargem;
    margem->setValue(5);
    margem->setFocus(Qt::TabFocusReason);
    QLineEdit *line = margem->findChild<QLineEdit *>();
    QVERIFY(line);
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("1.234"));
    QCOMPARE(line->text(), QStringLiteral("1.234 %")); // no key swallowed
    const QString refusal = QStringLiteral("Valor ambíguo \"1.234\" em \"Margem\": use 1234 ou 1,234.");
    if (leaveFirst) {
        QTest::keyClick(line, Qt::Key_Tab);
        QTRY_COMPARE(f.dialogs.texts(), QStringList{refusal});
        QCOMPARE(margem->text(), QStringLiteral("5 %"));
        QCOMPARE(margem->value(), 5);
    } else {
        QTest::keyClick(line, Qt::Key_A, Qt::AltModifier);
        QTest::qWait(300); // a button pressed by its mnemonic clicks once its press is drawn
        QCOMPARE(f.dialogs.texts().value(0), refusal);
    }
    // The worksheet is as it was: no margin of 1 % applied.
    QCOMPARE(f.value(1001, "MARGEM"), loaded);
    QVERIFY(loaded != 1.0);
}

QTEST_MAIN(TestMargins)
#include "tst_margins.moc"
