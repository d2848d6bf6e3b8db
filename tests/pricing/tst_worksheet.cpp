// The pricing worksheet: selection, load (every column of a fixture), messages, colours, bulk selection.

#include "BandedGrid.h"
#include "C_PesquisaGlobal7.h"
#include "DbConnection.h"
#include "EventGuard.h"
#include "GridModel.h"
#include "GridView.h"
#include "MemTable.h"
#include "NumEdit.h"
#include "ScriptedDialogService.h"
#include "SqlStatement.h"
#include "U_PrecificacaoProdutos.h"
#include "WorksheetFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include "MasterDetailView.h"
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include "WholeSpinBox.h"
#include <QTabWidget>
#include <QMap>
#include <QAbstractButton>
#include <QTest>
#include <QToolButton>

#include <cmath>

namespace {
// Bundles what each worksheet test needs: the database fixture, the scripted dialog service whose
// shown list and answers the tests read and set, and the form itself. Members are destroyed in
// reverse order, so the form, built on db.connection, goes before the fixture that owns that
// connection.
struct Form
{
    WorksheetFixture db;
    ScriptedDialogService dialogs;
    std::unique_ptr<TF_PrecificacaoProdutos> form;

    // The company is set through the catalogue's "set_empresa" statement before the form is built,
    // so the form starts up under it. Company 2 has no default warehouse and is used that way in
    // showProposesDefaultWarehouse. The form is sized and shown so that focus, painting and
    // geometry tests have a real window.
    explicit Form(int company = 1)
    {
        SqlStatement set = SqlStatement::fromCatalogue(*db.connection, QStringLiteral("set_empresa"));
        set.setParam(QStringLiteral("empresa"), double(company));
        set.execute();
        form = std::make_unique<TF_PrecificacaoProdutos>(*db.connection);
        form->resize(1200, 700);
        form->show();
    }
    // Types the codes, leaves the fields, chooses the base and runs "&Localiza".
    bool load(const QString &almox, const QString &tabela, int base = 1, int meses = 3)
    {
        // Each code field's exit handler runs under runGuarded, as if the field had been left.
        // Their results are ignored, so a refused warehouse or table shows up only in the dialogs
        // and in the result of "&Localiza".
        form->edtAlmoxarifado->setText(almox);
        runGuarded(form.get(), [&] { form->edtAlmoxarifadoExit(); });
        form->edtNumeroTabela->setText(tabela);
        runGuarded(form.get(), [&] { form->edtNumeroTabelaExit(); });
        // base indexes cbBaseCalculo: 0 reference price, 1 last entry (the default, shown as
        // "Última Entrada"), 2 weighted average cost, 3 last purchase. meses goes to edtMedia, so
        // with 3 the fixture's 28 units sold give MEDIA_QTDE 28/3.
        form->cbBaseCalculo->setCurrentIndex(base);
        form->edtMedia->setValue(meses);
        return runGuarded(form.get(), [&] { form->btnLocalizaClick(); });
    }
    // Linear scan of MemPlanilha by CODIGO_PRODUTO that returns the first matching record. A
    // product with two price items yields only its first row here, and an absent one yields -1.
    int rowOf(double code) const
    {
        MemTable &m = *form->MemPlanilha;
        for (int r = 0; r < m.recordCount(); ++r)
            if (m.value(r, QStringLiteral("CODIGO_PRODUTO")).toDouble() == code) return r;
        return -1;
    }
    QVariant value(double code, const QString &field) const { return form->MemPlanilha->value(rowOf(code), field); }
};
} // namespace

namespace {
// The view rows of the grid's first two records (group rows passed over), -1 for one that is not there.
std::pair<int, int> firstTwoRecords(const QAbstractItemModel &m)
{
    // Walks the view rows until two records are found. It takes only rows whose RowKindRole is 0
    // and passes over group rows. Example: group, record, record gives {1, 2}. With one record,
    // second stays -1.
    int first = -1, second = -1;
    for (int r = 0; r < m.rowCount() && second < 0; ++r)
        if (m.index(r, 0).data(GridModel::RowKindRole).toInt() == 0) (first < 0 ? first : second) = r;
    return {first, second};
}
} // namespace

// Each private slot is a test that QtTest runs in turn; a slot ending in _data fills the rows that
// the slot of the same name is run once for.
class TestWorksheet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void formLayout();
    void showProposesDefaultWarehouse();
    void loadGivesEveryColumn_data();
    void loadGivesEveryColumn();
    void bases_data();
    void bases();
    void stockModes_data();
    void stockModes();
    void loadRefusals_data();
    void loadRefusals();
    void changedPricesAskBeforeReload();
    void warehouseAndTableChecks();
    void databaseErrorLeavesWorksheetEmpty();
    void groupingChoice();
    void colours();
    void bulkSelectionFollowsFilter();
    void historyListing();
    void productWithTwoItemsCountsTransitOnce();
    void groupIsTheOneOfTheProductsFamily();
    void historyStatements_data();
    void historyStatements();
    void failingFieldsDoNotBounceTheFocus();
    void applyButtonFaceIsPaleYellow();
    void tabPastTheLastCellGoesToTheNextRow();
    void tabVisitsOnlyInputCells();
    void mnemonicsAreUnique();
    void topPanelLabelsAreWhole_data();
    void topPanelLabelsAreWhole();
    void formFitsALaptop_data();
    void formFitsALaptop();
};

void TestWorksheet::formLayout()
{
    Form f;
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Precificação Produtos"));
    QStringList shown;
    // Only toolbar buttons visible relative to the form are collected, so hidden actions do not
    // count against the expected "&Localiza" and "&Sair".
    for (QToolButton *b : f.form->ToolBar1->findChildren<QToolButton *>())
        if (b->isVisibleTo(f.form.get())) shown << b->text();
    QCOMPARE(shown, (QStringList{QStringLiteral("&Localiza"), QStringLiteral("&Sair")}));
    QCOMPARE(f.form->pcPrincipal->tabText(0), QStringLiteral("  Planilha de Precificação  "));
    QCOMPARE(f.form->pcPrincipal->tabText(1), QStringLiteral("  Histórico  "));
    QCOMPARE(f.form->cbBaseCalculo->currentText(), QStringLiteral("Última Entrada"));
    QCOMPARE(f.form->edtMedia->value(), 3);
    QCOMPARE(f.form->b_Expandir->toolTip(), QStringLiteral("Expandir Ítens"));
    QCOMPARE(f.form->pnlSelecaoRomaneios->height(), 33);
    // Tab order: warehouse first, table second.
    QWidget *next = f.form->edtAlmoxarifado->nextInFocusChain();
    while (!(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
    QCOMPARE(next, static_cast<QWidget *>(f.form->edtNumeroTabela));
    // On the history page the select-all button is hidden while the expand button stays; returning
    // to the worksheet page shows select-all again.
    f.form->pcPrincipal->setCurrentWidget(f.form->tbsHistorico);
    QVERIFY(!f.form->b_SelecionarTodos->isVisibleTo(f.form.get()));
    QVERIFY(f.form->b_Expandir->isVisibleTo(f.form.get()));
    f.form->pcPrincipal->setCurrentWidget(f.form->tbsPlanilha);
    QVERIFY(f.form->b_SelecionarTodos->isVisibleTo(f.form.get()));
}

void TestWorksheet::tabPastTheLastCellGoesToTheNextRow()
{
    // On the last visible cell of a record, Tab goes to the first cell that takes input on the next record
    // (past a group row), and the keyboard focus goes with the highlight.
    Form f;
    QVERIFY(f.load(QStringLiteral("1"), QStringLiteral("10")));
    f.form->activateWindow();
    QApplication::setActiveWindow(f.form.get());
    BandedGrid *grid = f.form->grdPlanilha;
    GridView *right = grid->view(BandedGrid::RightPart);
    const QAbstractItemModel *m = right->model();
    const auto [firstRecord, secondRecord] = firstTwoRecords(*m);
    QVERIFY(firstRecord >= 0 && secondRecord > firstRecord);
    // nextVisibleColumn returns a negative value past the end, so last ends on the rightmost
    // visible column of the right part.
    int last = right->firstVisibleColumn();
    for (int c = last; c >= 0; c = right->nextVisibleColumn(c)) last = c;
    right->setFocus(Qt::TabFocusReason);
    right->setCurrentIndex(m->index(firstRecord, last));
    // Focus changes arrive through the event loop, so QTRY_VERIFY polls until the view has it
    // before Tab is sent.
    QTRY_VERIFY(right->hasFocus());
    QTest::keyClick(right, Qt::Key_Tab);
    QWidget *focused = QApplication::focusWidget();
    auto *view = qobject_cast<GridView *>(focused);
    // On failure the message names the class of whatever took focus, or "nothing".
    QVERIFY2(view, focused ? focused->metaObject()->className() : "nothing");
    QCOMPARE(view->currentIndex().row(), secondRecord);
    // A cell takes input if it is editable or user-checkable, which covers both the selection
    // checkbox and the number columns.
    QVERIFY(m->flags(view->currentIndex()) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable));
    QCOMPARE(view->currentIndex().column(), grid->columnIndex(QStringLiteral("viewPlanilhaSELECIONA")));
}

void TestWorksheet::tabVisitsOnlyInputCells()
{
    // From a cell that takes input, Tab goes to the next one (the selection, "Marg. %", "Ajustado"), passing
    // over the read-only columns between, and on to the next record's first: three keys a record.
    Form f;
    QVERIFY(f.load(QStringLiteral("1"), QStringLiteral("10")));
    f.form->activateWindow();
    QApplication::setActiveWindow(f.form.get());
    BandedGrid *grid = f.form->grdPlanilha;
    const QAbstractItemModel *m = grid->gridModel();
    const auto [firstRecord, secondRecord] = firstTwoRecords(*m);
    QVERIFY(firstRecord >= 0 && secondRecord > firstRecord);
    const int margem = grid->columnIndex(QStringLiteral("viewPlanilhaMARGEM"));
    GridView *start = nullptr;
    // Of the three grid parts (0 to 2), the last one that shows the margin column is the one to
    // start in.
    for (int p = 0; p < 3; ++p)
        if (!grid->view(p)->isColumnHidden(margem)) start = grid->view(p);
    QVERIFY(start);
    start->setFocus(Qt::TabFocusReason);
    start->setCurrentIndex(m->index(firstRecord, margem));
    QTRY_VERIFY(start->hasFocus());
    QStringList visited;
    // Three Tab presses from "Marg. %" on the first record. Each step records the record ("1", "2"
    // or "?" for anything else) and the column caption, and checks that the cell takes input.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto *view = qobject_cast<GridView *>(QApplication::focusWidget());
        QVERIFY(view);
        const QModelIndex at = view->currentIndex();
        QVERIFY2(m->flags(at) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable), qPrintable(QString::number(at.column())));
        visited << QStringLiteral("%1:%2").arg(at.row() == firstRecord ? QStringLiteral("1") : at.row() == secondRecord ? QStringLiteral("2") : QStringLiteral("?"))
                       .arg(m->headerData(at.column(), Qt::Horizontal).toString());
    }
    // After "Marg. %": "Ajustado" on the same record, then the next record's inputs, "Marg. %" among them.
    QCOMPARE(visited.first(), QStringLiteral("1:Ajustado"));
    // The joined list is printed on failure, so the actual Tab path is visible.
    QVERIFY2(visited.contains(QStringLiteral("2:Marg. %")), qPrintable(visited.join(u',')));
}

void TestWorksheet::mnemonicsAreUnique()
{
    // Each Alt key does one thing on each page of the form: the labels and buttons in view, the toolbar's too.
    Form f;
    // Builds a map from mnemonic key to the texts that use it. The maps are built anew on each
    // call because visibility changes between pages.
    auto mnemonics = [&] {
        QMap<QChar, QStringList> keys;
        // Only the first '&' counts. "&&" is a literal ampersand and is skipped, and the key is
        // lowercased so Alt+A and Alt+a collide. Example: "&Localiza" files "Localiza" under 'l'.
        auto take = [&](const QString &text) {
            const qsizetype amp = text.indexOf(u'&');
            if (amp >= 0 && amp + 1 < text.size() && text[amp + 1] != u'&') keys[text[amp + 1].toLower()] << QString(text).remove(u'&');
        };
        // A label's mnemonic only acts through its buddy, so labels without one are left out.
        for (QLabel *l : f.form->findChildren<QLabel *>())
            if (l->isVisibleTo(f.form.get()) && l->buddy()) take(l->text());
        for (QAbstractButton *b : f.form->findChildren<QAbstractButton *>())
            if (b->isVisibleTo(f.form.get())) take(b->text());
        // Any key with more than one text becomes an "Alt+x: a, b" line. An empty list means every
        // key is unique.
        QStringList repeated;
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            if (it.value().size() > 1) repeated << QStringLiteral("Alt+%1: %2").arg(it.key(), it.value().join(QStringLiteral(", ")));
        return repeated;
    };
    // Checked on the worksheet page and again on the history page, since each page shows a
    // different set of controls.
    QCOMPARE(mnemonics(), QStringList());
    f.form->pcPrincipal->setCurrentWidget(f.form->tbsHistorico);
    QCOMPARE(mnemonics(), QStringList());
}

void TestWorksheet::applyButtonFaceIsPaleYellow()
{
    Form f;
    QPushButton *b = f.form->btnAplicarPrecos;
    // A short wait lets the button be polished and laid out before it is grabbed.
    QTest::qWait(20);
    const QImage face = b->grab().toImage();
    // Samples 4 px in from each side at mid-height, clear of the frame, and expects the exact pale
    // yellow on both sides of the face.
    QCOMPARE(face.pixelColor(4, face.height() / 2), QColor(254, 231, 137));
    QCOMPARE(face.pixelColor(face.width() - 5, face.height() / 2), QColor(254, 231, 137));
}

void TestWorksheet::topPanelLabelsAreWhole_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("1366 px") << 1366;
    QTest::newRow("1920 px") << 1920;
}

// Run at two window widths: each named label's contents must be at least as wide as its text with
// the mnemonic '&' removed.
void TestWorksheet::topPanelLabelsAreWhole()
{
    QFETCH(int, width);
    Form f;
    f.form->resize(width, 700);
    QTest::qWait(50);
    for (const char *name : {"Label1", "lblAlmoxarifado"}) {
        auto *label = f.form->findChild<QLabel *>(QString::fromLatin1(name));
        QVERIFY(label);
        // The width is measured with the label's own font metrics, so a larger font raises the
        // amount needed.
        const int needed = label->fontMetrics().horizontalAdvance(label->text().remove(u'&'));
        QVERIFY2(label->contentsRect().width() >= needed,
                 qPrintable(QStringLiteral("%1: %2 < %3").arg(QString::fromLatin1(name)).arg(label->contentsRect().width()).arg(needed)));
    }
}

void TestWorksheet::formFitsALaptop_data()
{
    QTest::addColumn<int>("pointSize");
    QTest::newRow("9 pt") << 9;
    QTest::newRow("10 pt") << 10;
    QTest::newRow("12 pt") << 12;
}

void TestWorksheet::formFitsALaptop()
{
    // At the common desktop font sizes the form and its commands fit a 1366x768 screen (maximised: the
    // title bar and a panel take some 60 px), and at that size no command button is cut.
    QFETCH(int, pointSize);
    // The application font is global and is shared by later tests, so it is saved here and put
    // back.
    const QFont previous = QApplication::font();
    QFont font = previous;
    font.setPointSize(pointSize);
    QApplication::setFont(font);
    {
        Form f;
        // The larger of the layout's minimum size hint and any explicit minimum size is the least
        // the form can shrink to.
        const QSize minimum = f.form->minimumSizeHint().expandedTo(f.form->minimumSize());
        // 768 minus about 60 px for title bar and panel leaves 708 px of height.
        f.form->resize(1366, 768 - 60);
        QTest::qWait(20);
        QStringList cut;
        for (QPushButton *b : f.form->findChildren<QPushButton *>()) {
            if (!b->isVisibleTo(f.form.get())) continue;
            const QRect inForm(b->mapTo(f.form.get(), QPoint(0, 0)), b->size());
            // A button counts as cut if it is narrower than its size hint, lies partly outside the
            // form, or has nothing visible, which makes its visible region's bounding size
            // invalid.
            if (b->width() < b->sizeHint().width() || !f.form->rect().contains(inForm) || !b->visibleRegion().boundingRect().size().isValid())
                cut << b->text();
        }
        // QVERIFY and QCOMPARE return from the test on failure, so the font is restored before
        // them. The later restore covers the normal path.
        QApplication::setFont(previous);
        QVERIFY2(minimum.width() <= 1366 && minimum.height() <= 768 - 60,
                 qPrintable(QStringLiteral("%1x%2").arg(minimum.width()).arg(minimum.height())));
        QCOMPARE(cut, QStringList());
    }
    QApplication::setFont(previous);
}

void TestWorksheet::failingFieldsDoNotBounceTheFocus()
{
    // An unknown warehouse, then a click into the table field: the warehouse's message once, the focus back
    // on the warehouse, and the table field, which had the focus for a moment, checks nothing.
    Form f;
    f.form->activateWindow();
    QApplication::setActiveWindow(f.form.get());
    f.form->edtAlmoxarifado->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(f.form->edtAlmoxarifado->hasFocus());
    f.form->edtAlmoxarifado->setText(QStringLiteral("77"));
    f.form->edtNumeroTabela->setText(QStringLiteral("555"));
    f.dialogs.shown.clear();
    // Clicking the table field takes focus from the warehouse field, which triggers its check with
    // the unknown code 77.
    QTest::mouseClick(f.form->edtNumeroTabela, Qt::LeftButton);
    // Fixed wait for the deferred focus handling and the message box to settle before the dialogs
    // are counted.
    QTest::qWait(100);
    QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("O almoxarifado informado não foi encontrado!")});
    QTRY_VERIFY(f.form->edtAlmoxarifado->hasFocus());
    // Tab on: the same message once more, never the table's.
    f.dialogs.shown.clear();
    // Leaving the warehouse with Tab checks it again. The table field's 555 must still not be
    // looked at.
    QTest::keyClick(f.form->edtAlmoxarifado, Qt::Key_Tab);
    QTest::qWait(100);
    QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("O almoxarifado informado não foi encontrado!")});
    // Closing the form checks nothing.
    f.dialogs.shown.clear();
    // Closing the form while a bad code is typed must not raise any field's message.
    f.form->close();
    QTest::qWait(50);
    QCOMPARE(f.dialogs.texts(), QStringList());
}

void TestWorksheet::productWithTwoItemsCountsTransitOnce()
{
    // 1001 gets a second item (another payment condition) priced 11.7135: both rows show the product's
    // transit 4, once; the new row's margin on the last entry 8 is 46.41875 in decimal, which the host
    // rounds up to 46.4188 (the binary value lies just below the half).
    Form f;
    // Adds item 15 for product 1 under payment condition 2, next to the fixture's item 11, so 1001
    // appears in two records.
    f.db.exec(QStringLiteral("INSERT INTO DALVO_VEN.ITEM_PRECO (SEQUENCIAL_ITEM_PRECO, SEQUENCIAL_TABELA_PRECO, SEQUENCIAL_PRODUTO, PRECO, "
                             "SEQUENCIAL_CONDICAO_PAGAMENTO) VALUES (15, 1, 1, 11.7135, 2)"));
    QVERIFY(f.load(QStringLiteral("1"), QStringLiteral("10")));
    MemTable &m = *f.form->MemPlanilha;
    // Three records: two for 1001 and one for 1002.
    QCOMPARE(m.recordCount(), 3);
    int rows1001 = 0;
    for (int r = 0; r < m.recordCount(); ++r) {
        if (m.value(r, QStringLiteral("CODIGO_PRODUTO")).toDouble() != 1001) continue;
        ++rows1001;
        QCOMPARE(m.value(r, QStringLiteral("TRANSITO")).toDouble(), 4.0);
        // TOTAL is transit plus stock on each row, so counting transit twice would show as 8 here.
        QCOMPARE(m.value(r, QStringLiteral("TOTAL")).toDouble(), 4.0 + m.value(r, QStringLiteral("ESTOQUE")).toDouble());
        if (m.value(r, QStringLiteral("SEQUENCIAL_ITEM_PRECO")).toDouble() == 15)
            QCOMPARE(m.value(r, QStringLiteral("MARGEM_ATUAL")).toDouble(), 46.4188);
    }
    QCOMPARE(rows1001, 2);
}

// Runs the catalogue's "worksheet" statement directly, without the form, to see the rows the load
// reads.
void TestWorksheet::groupIsTheOneOfTheProductsFamily()
{
    // Group 101 exists in family 10 ("Arroz") and in family 20 ("Massa Curta"): each product shows once,
    // with the group of its own family.
    WorksheetFixture db;
    db.exec(QStringLiteral("INSERT INTO DALVO_MAT.FAMILIA VALUES (20, 'Massas');"
                           "INSERT INTO DALVO_MAT.GRUPO VALUES (101, 20, 'Massa Curta');"
                           "INSERT INTO DALVO_MAT.MATERIAL VALUES (505, 'Parafuso', 20, 'P', 'A');"
                           "INSERT INTO DALVO_VEN.PRODUTO VALUES (5, 1005, 'Parafuso Curto', 'UN', 505, 1, 101, 1);"
                           "INSERT INTO DALVO_VEN.ITEM_PRECO (SEQUENCIAL_ITEM_PRECO, SEQUENCIAL_TABELA_PRECO, SEQUENCIAL_PRODUTO, PRECO) "
                           "  VALUES (15, 1, 5, 50);"
                           "INSERT INTO DALVO_MAT.SALDO_COMERCIAL_DISPONIVEL VALUES (1, 505, 5, 1, 10, 1, 0, 0)"));
    SqlStatement st = SqlStatement::fromCatalogue(*db.connection, QStringLiteral("worksheet"));
    // The parameters are those the form binds: company 1, warehouse 1, base 1 (last entry), 3
    // months and price table sequence 1.
    st.setParams({{"CODIGO_EMPRESA", 1.0}, {"CODIGO_ALMOXARIFADO", 1.0}, {"BASE", 1}, {"MESES", 3.0}, {"SEQUENCIAL_TABELA_PRECO", 1.0}});
    st.open();
    QStringList rows;
    while (st.next())
        rows << st.value(QStringLiteral("CODIGO_PRODUTO")).toString() + u'=' + st.value(QStringLiteral("GRUPO_PRODUTO")).toString();
    // Each product appears once, in code order; 1002 has no group and comes through empty.
    QCOMPARE(rows, (QStringList{QStringLiteral("1001=Arroz"), QStringLiteral("1002="), QStringLiteral("1005=Massa Curta")}));
}

void TestWorksheet::historyStatements_data()
{
    // The period as the screen binds it (dates) and as a date-time at midnight of the same days: both find
    // the entry made at 00:00:30 on the first day.
    QTest::addColumn<QVariant>("dataini");
    // Both parameter shapes are bound to both statements, so a statement that compares a date-time
    // column against the bare date must still include the first day's 00:00:30.
    QTest::addColumn<QVariant>("datafim");
    const QDate today = QDate::currentDate();
    QTest::newRow("dates") << QVariant(today) << QVariant(today);
    QTest::newRow("midnight date-times") << QVariant(QDateTime(today, QTime(0, 0))) << QVariant(QDateTime(today, QTime(0, 0)));
}

void TestWorksheet::historyStatements()
{
    QFETCH(QVariant, dataini);
    QFETCH(QVariant, datafim);
    // A fresh fixture with no form, so only the two history statements touch the data.
    WorksheetFixture db;
    // An entry whose line ids do not follow its items: 3 → item 13, 1 → item 14, 2 → item 11.
    db.exec(QStringLiteral("INSERT INTO DALVO_VEN.HISTORICO_PRECIFICACAO VALUES (7, 1, 'TESTE', :quando, 0);"
                           "INSERT INTO DALVO_VEN.HIST_PRECIFICACAO_PROD (HIST_PRECIFICACAO_PROD, ID_HISTORICO_PRECIFICACAO, "
                           "  SEQUENCIAL_ITEM_PRECO, PRECO_ANTERIOR) VALUES (3, 7, 13, 30), (1, 7, 14, 40), (2, 7, 11, 10)"),
            {{"quando", QVariant(QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(" 00:00:30"))}});
    // "historico" must return entry 7 for the one-day period.
    SqlStatement entries = SqlStatement::fromCatalogue(*db.connection, QStringLiteral("historico"));
    entries.setParams({{"dataini", dataini}, {"datafim", datafim}});
    entries.open();
    QVERIFY(entries.next());
    QCOMPARE(entries.value(QStringLiteral("ID_HISTORICO_PRECIFICACAO")).toInt(), 7);
    // "historico_produto" uses the same period. Its lines must come back by their line id, not by
    // item or insertion order.
    SqlStatement lines = SqlStatement::fromCatalogue(*db.connection, QStringLiteral("historico_produto"));
    lines.setParams({{"dataini", dataini}, {"datafim", datafim}});
    lines.open();
    QStringList order;
    while (lines.next())
        order << lines.value(QStringLiteral("HIST_PRECIFICACAO_PROD")).toString() + u':' + lines.value(QStringLiteral("SEQUENCIAL_ITEM_PRECO")).toString();
    // Line ids 1, 2, 3 pair with items 14, 11, 13, as inserted.
    QCOMPARE(order, (QStringList{QStringLiteral("1:14"), QStringLiteral("2:11"), QStringLiteral("3:13")}));
}

void TestWorksheet::showProposesDefaultWarehouse()
{
    Form f;
    // With company 1 the form proposes warehouse 1, its description and company, and today's date
    // before anything is typed.
    QCOMPARE(f.form->edtAlmoxarifado->text(), QStringLiteral("1"));
    QCOMPARE(f.form->findChild<QLabel *>(QStringLiteral("lblDescAlmoxarifado"))->text(), QStringLiteral("Depósito Teste"));
    QCOMPARE(f.form->vEmpresaAlmoxarifado, 1.0);
    QCOMPARE(f.form->Data->date(), QDate::currentDate());
    // A second form under company 2 leaves the description at "<Nenhum>" and shows no message, so
    // a missing default is not an error.
    Form none(2); // company 2 has no default warehouse
    QCOMPARE(none.form->findChild<QLabel *>(QStringLiteral("lblDescAlmoxarifado"))->text(), QStringLiteral("<Nenhum>"));
    QVERIFY(none.dialogs.shown.isEmpty());
}

void TestWorksheet::loadGivesEveryColumn_data()
{
    QTest::addColumn<double>("code");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    // Each data row is named "code field", so a failing row names the product and column it
    // checks.
    auto row = [](double code, const char *field, const QVariant &v) {
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(code).arg(QString::fromLatin1(field)))) << code << QString::fromLatin1(field) << v;
    };
    row(1001, "SELECIONA", 0.0);
    row(1001, "CODIGO_EMPRESA", 1.0);
    row(1001, "CODIGO_FAMILIA", 10.0);
    row(1001, "DESCRICAO_FAMILIA", QStringLiteral("Grãos"));
    row(1001, "CODIGO_LINHA", QStringLiteral("PRE"));
    row(1001, "DESCRICAO_LINHA", QStringLiteral("Linha Premium"));
    row(1001, "DESCRICAO_PRODUTO", QStringLiteral("Arroz Tipo 1"));
    row(1001, "CODIGO_UNIDADE_MEDIDA", QStringLiteral("UN"));
    row(1001, "SEQUENCIAL_PRODUTO", 1.0);
    row(1001, "CODIGO_MATERIAL", 501.0);
    row(1001, "ESTOQUE", 120.0);
    row(1001, "VOLUME", 12.0);
    row(1001, "TRANSITO", 4.0); // once, from the allowed company only
    row(1001, "TOTAL", 124.0);
    row(1001, "CUSTO_MEDIO_PONDERADO", 7.5);
    row(1001, "ULTIMA_ENTRADA", 8.0);
    row(1001, "QUANTIDADE_SOLICITACAO", 3.0);
    row(1001, "QUANTIDADE_PENDENTE", 6.0);
    row(1001, "ULTIMA_COMPRA", 8.5);
    row(1001, "COMPRAS", 6.0);
    row(1001, "QTDE_VENDIDA", 28.0);
    row(1001, "MEDIA_QTDE", 28.0 / 3);
    row(1001, "MEDIA_VALOR", 280.0 / 3);
    row(1001, "SEMANA_1", 8.0);
    row(1001, "SEMANA_2", 6.0);
    row(1001, "SEMANA_3", 13.0);
    row(1001, "VALOR_REFERENCIA", 10.0);
    row(1001, "BASE_CALCULO", 8.0);
    row(1001, "MARGEM", 25.0);
    // Under the default base (last entry 8) and margin 25 the calculated price is 8 + 8 × 25/100 =
    // 10, equal to the reference price, so AJUSTADO and PRECO_ANTERIOR agree.
    row(1001, "CALCULADO", 10.0);
    row(1001, "AJUSTADO", 10.0);
    row(1001, "GRUPO_PRODUTO", QStringLiteral("Arroz"));
    row(1001, "SEQUENCIAL_ITEM_PRECO", 11.0);
    row(1001, "PRECO_ANTERIOR", 10.0);
    row(1001, "MARGEM_AJUSTADA", 25.0);
    row(1001, "MARGEM_ATUAL", 25.0);
    row(1001, "SITUACAO", QStringLiteral("Desbloqueado"));
    row(1002, "CODIGO_UNIDADE_MEDIDA", QStringLiteral("KG"));
    // An invalid QVariant means the field must be null or empty, as product 1002 has no group.
    row(1002, "GRUPO_PRODUTO", QVariant());
    row(1002, "SITUACAO", QStringLiteral("Bloqueado"));
    row(1002, "TRANSITO", 2.5);
    row(1002, "ESTOQUE", 40.0);
    row(1002, "QTDE_VENDIDA", 12.5);
    row(1002, "SEMANA_1", 12.5);
    row(1002, "SEMANA_3", 0.0);
    // 1002 sold 12.5 units worth 125 over 3 months, so MEDIA_VALOR is 125/3.
    row(1002, "MEDIA_VALOR", 125.0 / 3);
    row(1002, "CUSTO_MEDIO_PONDERADO", 0.0);
    row(1002, "ULTIMA_ENTRADA", 0.0);
    row(1002, "ULTIMA_COMPRA", 0.0);
    // 1002 has no cost, entry or purchase, so its base is 0, and the margin and calculated price
    // that depend on it stay 0.
    row(1002, "BASE_CALCULO", 0.0);
    row(1002, "MARGEM_ATUAL", 0.0);
    row(1002, "CALCULADO", 0.0);
    row(1002, "MARGEM_AJUSTADA", 0.0);
}

void TestWorksheet::loadGivesEveryColumn()
{
    QFETCH(double, code);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    Form f;
    QVERIFY(f.load(QStringLiteral("1"), QStringLiteral("10")));
    // Only 1001 and 1002 load; every data row also checks this count.
    QCOMPARE(f.form->MemPlanilha->recordCount(), 2); // 1003 (company not allowed) and 1004 (not a product) left out
    QVERIFY(f.rowOf(code) >= 0);
    const QVariant v = f.value(code, field);
    // The comparison follows the expected type: null/empty for invalid, within 1e-9 for doubles to
    // absorb divisions such as 28/3, and as text otherwise.
    if (!expected.isValid()) {
        QVERIFY2(v.isNull() || v.toString().isEmpty(), qPrintable(v.toString()));
    } else if (expected.metaType().id() == QMetaType::Double) {
        QVERIFY2(qAbs(v.toDouble() - expected.toDouble()) < 1e-9, qPrintable(QStringLiteral("%1 != %2").arg(v.toDouble()).arg(expected.toDouble())));
    } else {
        QCOMPARE(v.toString(), expected.toString());
    }
    // A fresh load counts as no change, so a later "&Localiza" does not ask before discarding.
    QVERIFY(!f.form->Alteracao);
}

void TestWorksheet::bases_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<double>("baseValue");
    QTest::addColumn<double>("margin");
    QTest::addColumn<double>("calculated");
    // The margin is the reference price 10 over the chosen base, rounded to 4 places. Last entry:
    // (10 − 8)/8 = 25 %. Weighted cost: 2.5/7.5 gives 33.3333, and the calculated price rebuilt
    // from it, 7.5 × 1.333333 = 9.9999975, is just under 10.
    QTest::newRow("reference price") << 0 << 10.0 << 0.0 << 10.0;
    QTest::newRow("last entry") << 1 << 8.0 << 25.0 << 10.0;
    QTest::newRow("weighted average cost") << 2 << 7.5 << 33.3333 << 7.5 + 7.5 * 33.3333 / 100;
    QTest::newRow("last purchase") << 3 << 8.5 << 17.6471 << 8.5 + 8.5 * 17.6471 / 100;
}

void TestWorksheet::bases()
{
    QFETCH(int, base);
    QFETCH(double, baseValue);
    QFETCH(double, margin);
    QFETCH(double, calculated);
    Form f;
    QVERIFY(f.load(QStringLiteral("1"), QStringLiteral("10"), base));
    // Both the current margin and the editable margin start equal, and the adjusted price starts
    // at the calculated one.
    QCOMPARE(f.value(1001, QStringLiteral("BASE_CALCULO")).toDouble(), baseValue);
    QVERIFY(qAbs(f.value(1001, QStringLiteral("MARGEM_ATUAL")).toDouble() - margin) < 1e-9);
    QVERIFY(qAbs(f.value(1001, QStringLiteral("MARGEM")).toDouble() - margin) < 1e-9);
    QVERIFY(qAbs(f.value(1001, QStringLiteral("CALCULADO")).toDouble() - calculated) < 1e-9);
    QVERIFY(qAbs(f.value(1001, QStringLiteral("AJUSTADO")).toDouble() - calculated) < 1e-9);
}

void TestWorksheet::stockModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<double>("stock");
    QTest::addColumn<double>("volume");
    QTest::newRow("S: current stock") << "S" << 120.0 << 12.0;
    QTest::newRow("F: entry lots") << "F" << 50.0 << 2.0;
    QTest::newRow("C: entry lots") << "C" << 50.0 << 2.0;
    QTest::newRow("other: none") << "X" << 0.0 << 0.0;
}

void TestWorksheet::stockModes()
{
    QFETCH(QString, mode);
    QFETCH(double, stock);
    QFETCH(double, volume);
    Form f;
    // The company's FORMA_ESTOQUE_COMERCIAL picks the stock source: "S" reads current stock, "F"
    // and "C" both read entry lots, and any other value gives 0 stock and 0 volume.
    f.db.exec(QStringLiteral("UPDATE DALVO_VEN.PARAMETROS SET FORMA_ESTOQUE_COMERCIAL = :m WHERE CODIGO_EMPRESA = 1"), {{"m", mode}});
    QVERIFY(f.load(QStringLiteral("1"), QStringLiteral("10")));
    QCOMPARE(f.value(1001, QStringLiteral("ESTOQUE")).toDouble(), stock);
    QCOMPARE(f.value(1001, QStringLiteral("VOLUME")).toDouble(), volume);
    // TOTAL adds product 1001's transit of 4 whatever the stock mode.
    QCOMPARE(f.value(1001, QStringLiteral("TOTAL")).toDouble(), stock + 4);
}

void TestWorksheet::loadRefusals_data()
{
    QTest::addColumn<QString>("almox");
    QTest::addColumn<QString>("tabela");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no warehouse") << "" << "10" << "Almoxarifado não informado!" << "edtAlmoxarifado";
    // A warehouse typed as "0" is refused like an empty one.
    QTest::newRow("warehouse 0") << "0" << "10" << "Almoxarifado não informado!" << "edtAlmoxarifado";
    QTest::newRow("no table") << "1" << "" << "Tabela de Referência não informada!" << "edtNumeroTabela";
}

void TestWorksheet::loadRefusals()
{
    QFETCH(QString, almox);
    QFETCH(QString, tabela);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    Form f;
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    f.form->cbBaseCalculo->setFocus(); // no code field is left by the refusal's focus move
    f.form->edtAlmoxarifado->setText(almox);
    f.form->edtNumeroTabela->setText(tabela);
    f.dialogs.shown.clear();
    // "&Localiza" refuses, returns false under runGuarded and loads nothing.
    QVERIFY(!runGuarded(f.form.get(), [&] { f.form->btnLocalizaClick(); }));
    QCOMPARE(f.dialogs.texts(), QStringList{message});
    QCOMPARE(f.dialogs.shown.first().icon, DialogService::Icon::Warning);
    // The refusal moves focus to the field that lacks a value, named by its object name.
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QCOMPARE(f.form->MemPlanilha->recordCount(), 0);
}

void TestWorksheet::changedPricesAskBeforeReload()
{
    Form f;
    QVERIFY(f.load(QStringLiteral("1"), QStringLiteral("10")));
    // recNo is 1-based, so record 1 is the row that value() reads at index 0.
    f.form->MemPlanilha->setRecNo(1);
    f.form->MemPlanilha->setFieldValue(QStringLiteral("AJUSTADO"), 99.0);
    f.form->MemPlanilha->post();
    // The change flag is set directly; editing the table alone is not relied on to set it here.
    f.form->Alteracao = true;
    f.dialogs.shown.clear();
    // Answering "Não" to the reload question aborts "&Localiza" with the edit and the flag kept.
    f.dialogs.answers = {DialogService::Answer::No};
    QVERIFY(!runGuarded(f.form.get(), [&] { f.form->btnLocalizaClick(); }));
    QCOMPARE(f.dialogs.texts(),
             QStringList{QStringLiteral("Os Preços de alguns produtos já foram Ajustados! Deseja limpar estes valores e efetuar uma nova consulta?")});
    // The question's default answer is "No", so pressing Enter keeps the adjusted prices.
    QCOMPARE(f.dialogs.shown.first().defaultAnswer, DialogService::Answer::No); // Enter keeps the edits
    QVERIFY(f.form->Alteracao);
    QCOMPARE(f.form->MemPlanilha->value(0, QStringLiteral("AJUSTADO")).toDouble(), 99.0);
    // Answering "Sim" reloads: the flag clears and 1001's adjusted price is back to 10.
    f.dialogs.answers = {DialogService::Answer::Yes};
    QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnLocalizaClick(); }));
    QVERIFY(!f.form->Alteracao);
    QCOMPARE(f.value(1001, QStringLiteral("AJUSTADO")).toDouble(), 10.0);
}

void TestWorksheet::warehouseAndTableChecks()
{
    Form f;
    auto *desc = f.form->findChild<QLabel *>(QStringLiteral("lblDescAlmoxarifado"));
    auto *tabela = f.form->findChild<QLabel *>(QStringLiteral("lblTabelaPreco"));
    // Unknown warehouse: message with the form's caption, empty label, company 0.
    f.dialogs.shown.clear();
    f.form->edtAlmoxarifado->setText(QStringLiteral("77"));
    // The exit check's result is ignored; the message, title, cleared description and company 0
    // are checked instead.
    runGuarded(f.form.get(), [&] { f.form->edtAlmoxarifadoExit(); });
    QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("O almoxarifado informado não foi encontrado!")});
    QCOMPARE(f.dialogs.shown.first().title, QStringLiteral("Precificação Produtos"));
    QCOMPARE(desc->text(), QString());
    QCOMPARE(f.form->vEmpresaAlmoxarifado, 0.0);
    // An inactive warehouse is found.
    f.form->edtAlmoxarifado->setText(QStringLiteral("9"));
    runGuarded(f.form.get(), [&] { f.form->edtAlmoxarifadoExit(); });
    QCOMPARE(desc->text(), QStringLiteral("Inativo"));
    // A table number while the warehouse is empty.
    f.form->edtAlmoxarifado->clear();
    f.form->edtNumeroTabela->setText(QStringLiteral("10"));
    f.dialogs.shown.clear();
    // A table number with no warehouse is refused and the number is cleared.
    QVERIFY(!runGuarded(f.form.get(), [&] { f.form->edtNumeroTabelaExit(); }));
    QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("É necessário informar um \"Almoxarifado\".")});
    QVERIFY(f.form->edtNumeroTabela->text().isEmpty());
    // Table of another company: not found.
    f.form->edtAlmoxarifado->setText(QStringLiteral("1"));
    runGuarded(f.form.get(), [&] { f.form->edtAlmoxarifadoExit(); });
    // Table 20 belongs to another company, so under warehouse 1 it is not found. The message's two
    // sentences are joined by "\r" and titled " Atenção ".
    f.form->edtNumeroTabela->setText(QStringLiteral("20"));
    f.dialogs.shown.clear();
    runGuarded(f.form.get(), [&] { f.form->edtNumeroTabelaExit(); });
    QCOMPARE(f.dialogs.shown.first().text,
             QStringLiteral("Número de Tabela não localizado!\rVerifique se o número foi digitado corretamente."));
    QCOMPARE(f.dialogs.shown.first().title, QStringLiteral(" Atenção "));
    QCOMPARE(tabela->text(), QString());
    QCOMPARE(f.form->vSequencialTabelaPreco, 0.0);
    // Invalid formulas (warehouse of company 2).
    f.form->edtAlmoxarifado->setText(QStringLiteral("2"));
    runGuarded(f.form.get(), [&] { f.form->edtAlmoxarifadoExit(); });
    f.dialogs.shown.clear();
    QVERIFY(!runGuarded(f.form.get(), [&] { f.form->edtNumeroTabelaExit(); }));
    QCOMPARE(f.dialogs.shown.first().text,
             QStringLiteral("A tabela selecionada contém erros nas fórmulas.\rVerifique as fórmulas da Tabela \"20 - Tabela Com Erro\"."));
    QCOMPARE(f.form->vSequencialTabelaPreco, 0.0);
    QVERIFY(!f.form->vFormulaValida);
    // A flag other than "N" (even none) is accepted.
    f.form->edtNumeroTabela->setText(QStringLiteral("10"));
    QVERIFY(runGuarded(f.form.get(), [&] { f.form->edtNumeroTabelaExit(); }));
    QCOMPARE(tabela->text(), QStringLiteral("Tabela da Filial"));
    QCOMPARE(f.form->vSequencialTabelaPreco, 3.0);
    QVERIFY(f.form->vFormulaValida);
    // Clearing the number.
    f.form->edtNumeroTabela->clear();
    // An emptied number is shown as "0" and the table label falls back to "<Nenhum>".
    runGuarded(f.form.get(), [&] { f.form->edtNumeroTabelaExit(); });
    QCOMPARE(f.form->edtNumeroTabela->text(), QStringLiteral("0"));
    QCOMPARE(tabela->text(), QStringLiteral("<Nenhum>"));
    QVERIFY(!f.form->vFormulaValida);
    // The table search without a warehouse refuses.
    f.form->edtAlmoxarifado->clear();
    f.dialogs.shown.clear();
    // The table search button makes the same warehouse check as typing a table number.
    QVERIFY(!runGuarded(f.form.get(), [&] { f.form->btnPesquisaNumeroTabelaClick(); }));
    QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("É necessário informar um \"Almoxarifado\".")});
}

void TestWorksheet::databaseErrorLeavesWorksheetEmpty()
{
    Form f;
    QVERIFY(f.load(QStringLiteral("1"), QStringLiteral("10")));
    // The change flag is cleared so the reload goes straight to the query without asking first.
    f.form->Alteracao = false;
    // Dropping a table the load reads makes the worksheet query fail.
    f.db.exec(QStringLiteral("DROP TABLE DALVO_MAT.SALDO_ESTOQUE"));
    f.dialogs.shown.clear();
    QVERIFY(!runGuarded(f.form.get(), [&] { f.form->btnLocalizaClick(); }));
    // Exactly one error box, whose text carries the table name from the database error.
    QCOMPARE(f.dialogs.shown.size(), 1);
    QCOMPARE(f.dialogs.shown.first().icon, DialogService::Icon::Error);
    QVERIFY2(f.dialogs.shown.first().text.contains(u"SALDO_ESTOQUE"), qPrintable(f.dialogs.shown.first().text));
    // The failed load leaves no records and the grid not stuck in its busy state.
    QCOMPARE(f.form->MemPlanilha->recordCount(), 0);
    QVERIFY(!f.form->grdPlanilha->isBusy());
}

void TestWorksheet::groupingChoice()
{
    Form f;
    QVERIFY(f.load(QStringLiteral("1"), QStringLiteral("10")));
    const GridModel *m = f.form->grdPlanilha->gridModel();
    // The default grouping uses two columns. The first view row is the family group row, captioned
    // with the record count, "(2)".
    QCOMPARE(m->grouping().size(), 2);
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("Família : Grãos (2)"));
    // After the index change the test calls the close-up handler, which regroups by line only.
    f.form->cbAgrupamento->setCurrentIndex(1);
    f.form->cbAgrupamentoPropertiesCloseUp();
    QCOMPARE(m->grouping(), QVector<int>{f.form->grdPlanilha->columnIndex(QStringLiteral("viewPlanilhaDESCRICAO_LINHA"))});
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("Linha : Linha Premium (2)"));
    // One group row plus the two records.
    QCOMPARE(m->rowCount(), 3);
}

void TestWorksheet::colours()
{
    Form f;
    QVERIFY(f.load(QStringLiteral("1"), QStringLiteral("10")));
    // With grouping by line, view row 0 is the group row and the two records take rows 1 and 2.
    f.form->cbAgrupamento->setCurrentIndex(1); // one group row, then 1001 (odd view row 1) and 1002 (even view row 2)
    f.form->cbAgrupamentoPropertiesCloseUp();
    BandedGrid *grid = f.form->grdPlanilha;
    const GridModel *m = grid->gridModel();
    // Clearing the current index keeps the focus highlight off the sampled cells.
    grid->view(BandedGrid::MiddlePart)->selectionModel()->clearCurrentIndex();
    QTest::qWait(20);
    // Grabs the part's viewport and reads one pixel 2 px inside the cell's top-left corner, inside
    // the background and before any text.
    auto pixel = [&](int part, int row, const QString &column) {
        GridView *v = grid->view(part);
        const QRect r = v->visualRect(m->index(row, grid->columnIndex(column)));
        return QColor(v->viewport()->grab().toImage().pixel(r.left() + 2, r.top() + 2));
    };
    // The record order under the group is read from the model: rowArroz is whichever of view rows
    // 1 and 2 holds 1001, and 3 minus it is the other.
    const int rowArroz = m->sourceRowOf(1) == f.rowOf(1001) ? 1 : 2;
    const int rowFeijao = 3 - rowArroz;
    // Odd view rows take the first tint and even rows the second, so the expectation follows the
    // row each product landed on.
    auto expectTint = [&](int row, const QColor &odd, const QColor &even) { return row % 2 ? odd : even; };
    // Within two units per channel of the colours the tints are specified with.
    auto near = [](const QColor &a, const QColor &b) {
        return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
    };
    const QColor margemArroz = pixel(BandedGrid::RightPart, rowArroz, QStringLiteral("viewPlanilhaMARGEM"));
    QVERIFY2(near(margemArroz, expectTint(rowArroz, QColor(254, 245, 206), QColor(254, 251, 233))), qPrintable(margemArroz.name()));
    const QColor margemFeijao = pixel(BandedGrid::RightPart, rowFeijao, QStringLiteral("viewPlanilhaMARGEM"));
    QVERIFY2(near(margemFeijao, expectTint(rowFeijao, QColor(254, 245, 206), QColor(254, 251, 233))), qPrintable(margemFeijao.name()));
    // The two records' margin cells must differ, so the alternate tint is really drawn.
    QVERIFY(margemArroz != margemFeijao);
    const QColor blueBand = pixel(BandedGrid::MiddlePart, rowArroz, QStringLiteral("viewPlanilhaTOTAL"));
    QVERIFY2(near(blueBand, expectTint(rowArroz, QColor(204, 230, 255), QColor(232, 245, 255))), qPrintable(blueBand.name()));
    // The blocked product's row is drawn in red.
    GridView *left = grid->view(BandedGrid::LeftPart);
    const QRect r = left->visualRect(m->index(rowFeijao, grid->columnIndex(QStringLiteral("viewPlanilhaDESCRICAO_PRODUTO"))));
    const QImage img = left->viewport()->grab().toImage();
    // Any strongly red pixel inside the description cell counts, which finds red text without
    // knowing where the glyphs fall.
    bool red = false;
    for (int x = r.left(); x < r.right() && !red; ++x)
        for (int y = r.top(); y < r.bottom() && !red; ++y) {
            const QColor c(img.pixel(x, y));
            red = c.red() > 200 && c.green() < 90 && c.blue() < 90;
        }
    QVERIFY(red);
}

void TestWorksheet::bulkSelectionFollowsFilter()
{
    Form f;
    QVERIFY(f.load(QStringLiteral("1"), QStringLiteral("10")));
    BandedGrid *grid = f.form->grdPlanilha;
    // The filter keeps only unit "UN", so 1001 stays in view and 1002 is filtered out. Collapsing
    // the groups hides rows without filtering them.
    grid->gridModel()->setValueFilter(grid->columnIndex(QStringLiteral("viewPlanilhaCODIGO_UNIDADE_MEDIDA")), {QStringLiteral("UN")});
    grid->collapseAll();
    int posts = 0;
    // The before-post hook counts posts, to show that bulk marking posts only when a value
    // changes.
    f.form->MemPlanilha->beforePost = [&](MemTable &) { ++posts; };
    const int arroz = f.rowOf(1001), feijao = f.rowOf(1002);
    // The current record is set to 1002 (recNo is 1-based) to check that bulk marking puts it
    // back.
    f.form->MemPlanilha->setRecNo(feijao + 1);
    f.form->MarcarTodos(1);
    QCOMPARE(f.form->MemPlanilha->value(arroz, QStringLiteral("SELECIONA")).toInt(), 1); // collapsed but filtered in
    QCOMPARE(f.form->MemPlanilha->value(feijao, QStringLiteral("SELECIONA")).toInt(), 0); // filtered out
    // One record changed, so one post.
    QCOMPARE(posts, 1);
    QCOMPARE(f.form->MemPlanilha->recNo(), feijao + 1); // position restored
    f.form->MarcarTodos(1);
    QCOMPARE(posts, 1); // already marked: nothing posted
    // Inverting flips the rows in the filter: 1001 goes to 0 and back to 1.
    f.form->InverterSelecao();
    QCOMPARE(f.form->MemPlanilha->value(arroz, QStringLiteral("SELECIONA")).toInt(), 0);
    f.form->InverterSelecao();
    QCOMPARE(f.form->MemPlanilha->value(arroz, QStringLiteral("SELECIONA")).toInt(), 1);
    f.form->MarcarTodos(0);
    QCOMPARE(f.form->MemPlanilha->value(arroz, QStringLiteral("SELECIONA")).toInt(), 0);
    // With the filter cleared and nothing marked, unmarking all changes nothing and posts nothing.
    grid->gridModel()->clearFilters();
    const int before = posts;
    f.form->MarcarTodos(0);
    QCOMPARE(posts, before); // nothing marked: nothing posted
}

void TestWorksheet::historyListing()
{
    Form f;
    // Two entries, one stamped now and one old, and one product line for item 11 under the recent
    // entry.
    f.db.exec(QStringLiteral("INSERT INTO DALVO_VEN.HISTORICO_PRECIFICACAO VALUES (1, 1, 'ANA', :agora, 1), (2, 1, 'BIA', '2020-01-01 10:00:00', 0);"
                             "INSERT INTO DALVO_VEN.HIST_PRECIFICACAO_PROD VALUES (1, 1, 11, 9.5, 'CMP', 7.5, 30, 9.75, 9.8)"),
              {{"agora", QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}});
    f.form->pcPrincipal->setCurrentWidget(f.form->tbsHistorico);
    // An end date before the start is refused with its message before any query.
    f.form->DataFinal->setDate(QDate::currentDate().addDays(-1));
    f.dialogs.shown.clear();
    QVERIFY(!runGuarded(f.form.get(), [&] { f.form->btnLocalizaClick(); }));
    QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("Data inicial não pode ser maior que a final!")});
    f.form->DataFinal->setDate(QDate::currentDate());
    QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnLocalizaClick(); }));
    const QAbstractItemModel *m = f.form->grdHistorico->model();
    // Only the recent entry falls in the period. Column 3 shows the user and column 5 shows "Sim"
    // for the flag 1.
    QCOMPARE(m->rowCount(), 1); // the entry of 2020 is outside the period
    QCOMPARE(m->index(0, 3).data().toString(), QStringLiteral("ANA"));
    QCOMPARE(m->index(0, 5).data().toString(), QStringLiteral("Sim"));
    // The entry has two child rows; the product line sits at child row 1 with its description and
    // previous price.
    QCOMPARE(m->rowCount(m->index(0, 0)), 2);
    QCOMPARE(m->index(1, 1, m->index(0, 0)).data().toString(), QStringLiteral("Arroz Tipo 1"));
    // Prices are shown with a decimal comma at 4 places: 9.5 appears as "9,5000".
    QCOMPARE(m->index(1, 2, m->index(0, 0)).data().toString(), QStringLiteral("9,5000"));
    // The header is the entries': no empty sections for the products' extra columns, no caption cut.
    QHeaderView *header = f.form->grdHistorico->header();
    int shown = 0;
    // Only the entries' six columns are shown, none of the product rows' extra sections.
    for (int c = 0; c < header->count(); ++c) shown += header->isSectionHidden(c) ? 0 : 1;
    QCOMPARE(shown, 6);
    const int seleciona = header->fontMetrics().horizontalAdvance(QStringLiteral("Seleciona"));
    // The first section, minus the tree's indentation, must still fit the caption "Seleciona".
    QVERIFY2(header->sectionSize(0) - f.form->grdHistorico->indentation() >= seleciona,
             qPrintable(QString::number(header->sectionSize(0))));
    // The product rows are painted on their own columns: the description and the prices whole.
    f.form->grdHistorico->expandAll();
    f.form->resize(1400, 700);
    QTest::qWait(20);
    // Painting the expanded tree at a wider size must produce an image; only that it is not null
    // is checked.
    const QImage picture = f.form->grdHistorico->viewport()->grab().toImage();
    QVERIFY(!picture.isNull());
}

// Expands to a main() that creates the application and runs every TestWorksheet slot. The moc
// include follows because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestWorksheet)
#include "tst_worksheet.moc"
