// The banded grid on small models: grouping, sorting, filters and walks, editing, drawing, states.

#include "BandedGrid.h"
#include "GridModel.h"
#include "GridView.h"
#include "MasterDetailModel.h"
#include "MasterDetailView.h"
#include "MemTable.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QScrollBar>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QToolButton>

namespace {
// Products: family, group, code, name, price, selected.
struct Fixture
{
    // table is declared before grid, so the grid is destroyed first and never outlives its source
    // model. The tester, declared last, goes first of all.
    MemTable table;
    BandedGrid grid;
    // It checks every change of the grid's model for consistency and reports failures through
    // QtTest.
    std::unique_ptr<QAbstractItemModelTester> tester;

    Fixture()
    {
        // Field indices follow the order of addField (0 FAMILIA to 5 SELECIONA). They are reused
        // below as column field numbers and model columns.
        table.addField(QStringLiteral("FAMILIA"), MemTable::FieldKind::Text, 40);
        table.addField(QStringLiteral("GRUPO"), MemTable::FieldKind::Text, 40);
        table.addField(QStringLiteral("CODIGO"), MemTable::FieldKind::Real);
        table.addField(QStringLiteral("NOME"), MemTable::FieldKind::Text, 60);
        table.addField(QStringLiteral("PRECO"), MemTable::FieldKind::Real);
        table.addField(QStringLiteral("SELECIONA"), MemTable::FieldKind::Real);
        const char *rows[][4] = {{"Massas", "Secas", "3", "Espaguete"},   {"Aves", "Frango", "7", "Frango inteiro"},
                                 {"Massas", "Frescas", "1", "Nhoque"},    {"Aves", "Peru", "5", "Peito de peru"},
                                 {"Massas", "Secas", "2", "Penne"},       {"Aves", "Frango", "4", "Coxa"}};
        // Prices rise by 1234.25 per row: row 0 is 10.5, the price the editor tests start from,
        // and row 1 is 1244.75, checked in the export.
        double price = 10.5;
        for (const auto &r : rows) {
            table.appendRecord({QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromLatin1(r[2]).toDouble(),
                                QString::fromUtf8(r[3]), price, 0.0});
            price += 1234.25;
        }
        // Band 0 is fixed on the left, band 1 scrolls in the middle with its own header colour,
        // and band 2 is fixed on the right.
        grid.setBands({{QStringLiteral("Produto"), {}, GridBand::Fixed::Left},
                       {QStringLiteral("Preço"), QColor(159, 207, 255), GridBand::Fixed::None},
                       {QStringLiteral("Seleção"), {}, GridBand::Fixed::Right}});
        QVector<GridColumn> cols;
        // The returned pointer points into cols and goes stale when a later append reallocates. So
        // each pointer is used before the next call to col.
        auto col = [&](const char *name, const char *caption, int field, int band, bool visible) {
            GridColumn c;
            c.name = QString::fromLatin1(name);
            c.caption = QString::fromUtf8(caption);
            c.field = field;
            c.band = band;
            c.visible = visible;
            cols << c;
            return &cols.last();
        };
        // Family and group are hidden and not offered in the column chooser; they serve only for
        // grouping and filtering.
        col("colFamilia", "Família", 0, 0, false)->offered = false;
        col("colGrupo", "Grupo", 1, 0, false)->offered = false;
        col("colCodigo", "Código", 2, 0, true)->alignment = Qt::AlignRight | Qt::AlignVCenter;
        col("colNome", "Nome", 3, 0, true)->width = 160;
        GridColumn *p = col("colPreco", "Preço", 4, 1, true);
        p->decimals = 4;
        p->readOnly = false;
        p->alignment = Qt::AlignRight | Qt::AlignVCenter;
        p->headerStyle.background = QColor(254, 231, 137);
        // The selection column has no header caption, so chooserCaption is what names it in the
        // chooser menu.
        GridColumn *s = col("colSeleciona", "", 5, 2, true);
        s->checkBox = true;
        s->readOnly = false;
        s->width = 23;
        s->chooserCaption = QStringLiteral("Seleciona");
        grid.setColumns(cols);
        grid.setSourceModel(&table);
        // The tester is attached after the source model is set, so it watches the populated model.
        tester = std::make_unique<QAbstractItemModelTester>(grid.gridModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        grid.resize(700, 300);
    }

    // The view's rows as text: "G0:caption" for group rows, the name for records.
    QStringList rows() const
    {
        // Records are shown by model column 3 (the name); group rows carry their level from
        // GroupLevelRole.
        QStringList out;
        const GridModel *m = grid.gridModel();
        for (int r = 0; r < m->rowCount(); ++r) {
            if (m->isGroupRow(r)) out << QStringLiteral("G%1:%2").arg(m->index(r, 0).data(GridModel::GroupLevelRole).toInt())
                                             .arg(m->index(r, 0).data().toString());
            else out << m->index(r, 3).data().toString();
        }
        return out;
    }
    // Lists the names of records in the order visibleRecords yields them, independent of which
    // groups are collapsed.
    QStringList walk() const
    {
        QStringList out;
        for (int r : grid.visibleRecords()) out << grid.displayText(r, QStringLiteral("colNome"));
        return out;
    }
};
} // namespace

class TestGrid : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void groupsByOneAndTwoColumns();
    void sortsInsideGroups();
    void filterAndWalk();
    void displayFormats_data();
    void displayFormats();
    void checkBoxClickPosts();
    void numericEditorRoundTrip();
    void numericCellInputs_data();
    void numericCellInputs();
    void customDrawColoursArePainted();
    void busyAndEmptyTexts();
    void fixedBandsStayWhileMiddleScrolls();
    void bestFitRespectsMinimum();
    void columnChooserListsOfferedOnly();
    void exportDescribesTheView();
    void masterDetailExpandState();
};

void TestGrid::groupsByOneAndTwoColumns()
{
    Fixture f;
    QCOMPARE(f.rows().size(), 6);
    // Groups sort ascending (Aves before Massas). Records inside a group keep source order: Frango
    // inteiro, Peito de peru and Coxa are source rows 1, 3 and 5.
    f.grid.setGrouping({0});
    QCOMPARE(f.rows(), (QStringList{"G0:Família : Aves (3)", "Frango inteiro", "Peito de peru", "Coxa",
                                    "G0:Família : Massas (3)", "Espaguete", "Nhoque", "Penne"}));
    f.grid.setGrouping({0, 1});
    QCOMPARE(f.rows(), (QStringList{"G0:Família : Aves (3)", "G1:Grupo : Frango (2)", "Frango inteiro", "Coxa",
                                    "G1:Grupo : Peru (1)", "Peito de peru", "G0:Família : Massas (3)",
                                    "G1:Grupo : Frescas (1)", "Nhoque", "G1:Grupo : Secas (2)", "Espaguete", "Penne"}));
    // Collapse one group, then all, then expand all.
    f.grid.gridModel()->setGroupExpanded(0, false);
    QCOMPARE(f.rows().size(), 7);
    f.grid.collapseAll();
    QCOMPARE(f.rows(), (QStringList{"G0:Família : Aves (3)", "G0:Família : Massas (3)"}));
    QCOMPARE(f.walk().size(), 6); // collapsed records are still walked
    f.grid.expandAll();
    QCOMPARE(f.rows().size(), 12);
    // Regroup by the other column alone.
    f.grid.setGrouping({1});
    QCOMPARE(f.rows().first(), QStringLiteral("G0:Grupo : Frango (2)"));
    f.grid.setGrouping({});
    QCOMPARE(f.rows().size(), 6);
}

void TestGrid::sortsInsideGroups()
{
    Fixture f;
    f.grid.setGrouping({0});
    // Sorting applies within each group: Aves codes 4, 5, 7 and Massas codes 1, 2, 3.
    f.grid.sortBy(2, Qt::AscendingOrder); // by code
    QCOMPARE(f.walk(), (QStringList{"Coxa", "Peito de peru", "Frango inteiro", "Nhoque", "Penne", "Espaguete"}));
    f.grid.sortBy(3, Qt::DescendingOrder); // by name, descending
    QCOMPARE(f.walk(), (QStringList{"Peito de peru", "Frango inteiro", "Coxa", "Penne", "Nhoque", "Espaguete"}));
    // A header click sorts, a second click reverses.
    f.grid.view(BandedGrid::LeftPart)->horizontalHeader()->sectionClicked(2);
    QCOMPARE(f.walk().first(), QStringLiteral("Coxa"));
    f.grid.view(BandedGrid::LeftPart)->horizontalHeader()->sectionClicked(2);
    QCOMPARE(f.walk().first(), QStringLiteral("Frango inteiro"));
}

void TestGrid::filterAndWalk()
{
    Fixture f;
    f.grid.setGrouping({0});
    // Column 1 is the group; only Frango and Secas records pass, still walked in family order.
    f.grid.gridModel()->setValueFilter(1, {QStringLiteral("Frango"), QStringLiteral("Secas")});
    f.grid.collapseAll();
    QCOMPARE(f.walk(), (QStringList{"Frango inteiro", "Coxa", "Espaguete", "Penne"}));
    // The filter bar and its label are found by object name; the label describes the active
    // filter.
    auto *bar = f.grid.findChild<QWidget *>(QStringLiteral("FilterBar"));
    QVERIFY(!bar->isHidden());
    QCOMPARE(f.grid.findChild<QLabel *>(QStringLiteral("FilterText"))->text(), QStringLiteral("Grupo em (Frango, Secas)"));
    QCOMPARE(f.grid.gridModel()->distinctValues(0), (QStringList{"Aves", "Massas"}));
    // Clearing the filter hides the bar and brings back all six records.
    f.grid.findChild<QToolButton *>(QStringLiteral("btnLimparFiltro"))->click();
    QVERIFY(bar->isHidden());
    QCOMPARE(f.walk().size(), 6);
}

void TestGrid::displayFormats_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    // The format uses '.' to group thousands and ',' for decimals. A value rounding to zero shows
    // no minus sign.
    QTest::newRow("three decimals") << 1234.5 << 3 << "1.234,500";
    QTest::newRow("four decimals") << -1234567.12345 << 4 << "-1.234.567,1235";
    QTest::newRow("negative zero") << -0.00001 << 3 << "0,000";
    QTest::newRow("small") << 0.5 << 4 << "0,5000";
}

void TestGrid::displayFormats()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(GridModel::formatNumber(value, decimals), text);
}

void TestGrid::checkBoxClickPosts()
{
    Fixture f;
    int posts = 0;
    // Counts posts of the table, to show that one click makes exactly one post.
    f.table.beforePost = [&](MemTable &) { ++posts; };
    f.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
    GridView *right = f.grid.view(BandedGrid::RightPart);
    // With no grouping or sorting, model row 1 is source row 1; column 5 is the check box.
    const QRect cell = right->visualRect(f.grid.gridModel()->index(1, 5));
    QSignalSpy changed(&f.grid, &BandedGrid::editValueChanged);
    // One click toggles the field to 1, posts it and leaves the table in Browse with one change
    // signal.
    QTest::mouseClick(right->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(f.table.value(1, 5).toInt(), 1);
    QCOMPARE(posts, 1);
    QCOMPARE(f.table.state(), MemTable::State::Browse);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.grid.displayText(1, QStringLiteral("colSeleciona")), QStringLiteral("1"));
    // A second click toggles it back to 0.
    QTest::mouseClick(right->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(f.table.value(1, 5).toInt(), 0);
}

namespace {
// The grid shown, and the editor of the first row's price (4 places) open as a click or F2 opens it.
QLineEdit *editFirstPrice(Fixture &f)
{
    f.grid.show();
    // Returns nullptr when the window never shows, so every caller verifies the editor before
    // using it.
    if (!QTest::qWaitForWindowExposed(&f.grid)) return nullptr;
    GridView *middle = f.grid.view(BandedGrid::MiddlePart);
    const QModelIndex cell = f.grid.gridModel()->index(0, 4);
    middle->setFocus();
    // The current index is set before edit, as a click or F2 would set it.
    middle->setCurrentIndex(cell);
    middle->edit(cell);
    return middle->findChild<QLineEdit *>(QStringLiteral("GridEditor"));
}
} // namespace

void TestGrid::numericEditorRoundTrip()
{
    Fixture f;
    QLineEdit *editor = editFirstPrice(f);
    QVERIFY(editor);
    // The editor opens with the stored 10.5 at the column's four places.
    QCOMPARE(editor->text(), QStringLiteral("10,5000"));
    editor->selectAll();
    // Letters and a second comma are refused while typing, leaving "12,345678".
    QTest::keyClicks(editor, QStringLiteral("12a,3x,45678"));
    QCOMPARE(editor->text(), QStringLiteral("12,345678")); // letters and a second comma refused
    // Tab commits: 12.345678 at four places is 12.3457.
    QTest::keyClick(editor, Qt::Key_Tab);
    // Rounded half away from zero to the column's four places.
    QCOMPARE(f.table.value(0, 4).toDouble(), 12.3457);
    QCOMPARE(f.grid.gridModel()->index(0, 4).data().toString(), QStringLiteral("12,3457"));
}

void TestGrid::numericCellInputs_data()
{
    // What is typed or pasted into a price cell (4 places): the value stored and the text shown, or, for a
    // dot that could group thousands, the cell left as it was (10,5) and a message.
    QTest::addColumn<QString>("input");
    // pasted chooses the clipboard and paste instead of key clicks.
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("comma typed") << "12,5" << false << 12.5 << "12,5000";
    QTest::newRow("dot typed") << "12.5" << false << 12.5 << "12,5000";
    QTest::newRow("comma pasted") << "12,5" << true << 12.5 << "12,5000";
    QTest::newRow("dot pasted") << "12.5" << true << 12.5 << "12,5000";
    QTest::newRow("negative with a dot") << "-12.5" << false << -12.5 << "-12,5000";
    QTest::newRow("negative with a comma, pasted") << "-0,25" << true << -0.25 << "-0,2500";
    // With a comma present, the dot is taken as a thousands separator: 1234.5.
    QTest::newRow("thousands and decimals") << "1.234,5" << false << 1234.5 << "1.234,5000";
    // 96.15375 rounds to 96.1538 at four places, and -18.27265 to -18.2727.
    QTest::newRow("a tie at the fifth place") << "96.15375" << false << 96.1538 << "96,1538";
    QTest::newRow("a negative tie") << "-18,27265" << true << -18.2727 << "-18,2727";
    // A single dot followed by exactly three digits could group thousands, so the input is refused
    // whether typed or pasted.
    QTest::newRow("ambiguous dot typed") << "1.234" << false << 10.5 << "10,5000";
    QTest::newRow("ambiguous dot pasted") << "1.234" << true << 10.5 << "10,5000";
}

void TestGrid::numericCellInputs()
{
    QFETCH(QString, input);
    QFETCH(bool, pasted);
    QFETCH(double, value);
    QFETCH(QString, shown);
    Fixture f;
    QStringList errors;
    f.grid.errorHandler = [&](const QString &m) { errors << m; };
    QLineEdit *editor = editFirstPrice(f);
    QVERIFY(editor);
    editor->selectAll();
    if (pasted) {
        // Goes through the system clipboard, as a user paste would.
        QGuiApplication::clipboard()->setText(input);
        editor->paste();
    } else {
        QTest::keyClicks(editor, input);
    }
    // The editor must keep every character of the input, so the value checked below comes from the
    // commit, not from filtering.
    QCOMPARE(editor->text(), input); // nothing of it dropped on the way
    QTest::keyClick(editor, Qt::Key_Tab);
    QCOMPARE(f.table.value(0, 4).toDouble(), value);
    QCOMPARE(f.grid.gridModel()->index(0, 4).data().toString(), shown);
    // Only the ambiguous rows expect 10.5, the unchanged price, so that value marks the case with
    // an error message.
    if (value == 10.5) {
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("Valor ambíguo \"1.234\"")) && errors.first().contains(QLatin1String("use 1234 ou 1,234")),
                 qPrintable(errors.first()));
    } else {
        QCOMPARE(errors, QStringList());
    }
}

void TestGrid::customDrawColoursArePainted()
{
    Fixture f;
    // The callback changes only the fields it sets: column 4 alternates its background by oddRow,
    // source row 2 gets red text, and the focused row is left alone.
    f.grid.customDrawCell = [](GridCellDraw &d) {
        if (d.focusedRow) return;
        if (d.column == 4) d.background = d.oddRow ? QColor(254, 245, 206) : QColor(254, 251, 233);
        if (d.sourceRow == 2) d.textColor = Qt::red;
    };
    f.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
    GridView *middle = f.grid.view(BandedGrid::MiddlePart);
    // With no current index there is no focused row, so the custom colours show on every row.
    middle->selectionModel()->clearCurrentIndex();
    const QImage img = middle->viewport()->grab().toImage();
    const QRect even = middle->visualRect(f.grid.gridModel()->index(0, 4));
    const QRect odd = middle->visualRect(f.grid.gridModel()->index(1, 4));
    // Sampled 2 pixels inside the left edge of the right-aligned price cell, where no text is
    // drawn. Model row 0 counts as even.
    QCOMPARE(QColor(img.pixel(even.left() + 2, even.center().y())), QColor(254, 251, 233));
    QCOMPARE(QColor(img.pixel(odd.left() + 2, odd.center().y())), QColor(254, 245, 206));
    // Row 2 (source row 2) draws its text red.
    const QRect red = middle->visualRect(f.grid.gridModel()->index(2, 4));
    bool foundRed = false;
    // Scans the cell for any clearly red pixel; the loose thresholds allow for antialiased text.
    for (int x = red.left(); x <= red.right() && !foundRed; ++x)
        for (int y = red.top(); y <= red.bottom() && !foundRed; ++y) {
            const QColor c(img.pixel(x, y));
            foundRed = c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
    QVERIFY(foundRed);
    // When GRID_SCREENSHOT is set, a picture of the grid is saved to the path it names.
    if (qEnvironmentVariableIsSet("GRID_SCREENSHOT")) f.grid.grab().save(qEnvironmentVariable("GRID_SCREENSHOT"));
}

void TestGrid::busyAndEmptyTexts()
{
    Fixture f;
    f.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
    // The busy text shows a label and turns off viewport updates until clearBusy turns them back
    // on.
    f.grid.setBusyText(QStringLiteral("     Aguarde...     "));
    auto *busy = f.grid.findChild<QLabel *>(QStringLiteral("BusyText"));
    QVERIFY(busy->isVisible());
    QCOMPARE(busy->text(), QStringLiteral("     Aguarde...     "));
    QVERIFY(!f.grid.view(BandedGrid::MiddlePart)->viewport()->updatesEnabled());
    f.grid.clearBusy();
    QVERIFY(!busy->isVisible());
    QVERIFY(f.grid.view(BandedGrid::MiddlePart)->viewport()->updatesEnabled());
    // Empty: the text is painted in the middle part.
    f.table.emptyTable();
    QCOMPARE(f.grid.gridModel()->rowCount(), 0);
    // Any pixel darker than grey 200 in the empty middle viewport shows that the empty text was
    // painted there.
    const QImage empty = f.grid.view(BandedGrid::MiddlePart)->viewport()->grab().toImage();
    bool ink = false;
    for (int y = 0; y < empty.height() && !ink; ++y)
        for (int x = 0; x < empty.width() && !ink; ++x) ink = qGray(empty.pixel(x, y)) < 200;
    QVERIFY(ink);
    QCOMPARE(f.grid.emptyText(), QStringLiteral("< Não há dados >"));
}

void TestGrid::fixedBandsStayWhileMiddleScrolls()
{
    Fixture f;
    // The narrow width makes the middle part scroll horizontally.
    f.grid.resize(420, 200);
    f.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
    GridView *left = f.grid.view(BandedGrid::LeftPart);
    GridView *middle = f.grid.view(BandedGrid::MiddlePart);
    GridView *right = f.grid.view(BandedGrid::RightPart);
    const QPoint leftPos = left->mapTo(&f.grid, QPoint());
    const QPoint rightPos = right->mapTo(&f.grid, QPoint());
    middle->horizontalScrollBar()->setValue(middle->horizontalScrollBar()->maximum());
    QCOMPARE(left->mapTo(&f.grid, QPoint()), leftPos);
    QCOMPARE(right->mapTo(&f.grid, QPoint()), rightPos);
    QCOMPARE(left->horizontalScrollBar()->value(), 0);
    // Each part shows only its band's columns: price (column 4) in the middle, name (column 3) in
    // the left.
    QVERIFY(left->isColumnHidden(4) && !middle->isColumnHidden(4) && middle->isColumnHidden(3));
    // Vertical scrolling and the focused row stay in step.
    for (int i = 0; i < 40; ++i) f.table.appendRecord({QStringLiteral("X"), QStringLiteral("Y"), double(100 + i), QStringLiteral("n"), 1.0, 0.0});
    QTest::qWait(10);
    // Scrolling one part moves the others to the same value, and the current row follows across
    // parts too.
    right->verticalScrollBar()->setValue(10);
    QCOMPARE(left->verticalScrollBar()->value(), 10);
    QCOMPARE(middle->verticalScrollBar()->value(), 10);
    middle->setCurrentIndex(f.grid.gridModel()->index(12, 4));
    QCOMPARE(left->currentIndex().row(), 12);
}

void TestGrid::bestFitRespectsMinimum()
{
    Fixture f;
    // bestFit sizes the name column to at least the width of "Frango inteiro" and below its
    // configured 160. The check-box column stays at least 20 wide.
    f.grid.bestFit();
    QHeaderView *h = f.grid.view(BandedGrid::LeftPart)->horizontalHeader();
    const int nameWidth = h->sectionSize(3);
    QVERIFY(nameWidth >= QFontMetrics(f.grid.view(0)->font()).horizontalAdvance(QStringLiteral("Frango inteiro")));
    QVERIFY(nameWidth < 160);
    QVERIFY(f.grid.view(BandedGrid::RightPart)->horizontalHeader()->sectionSize(5) >= 20);
}

void TestGrid::columnChooserListsOfferedOnly()
{
    Fixture f;
    // The menu has no parent, so the unique_ptr owns and deletes it.
    std::unique_ptr<QMenu> menu(f.grid.columnChooserMenu(nullptr));
    QStringList names;
    for (QAction *a : menu->actions()) names << a->text();
    // Captions only, never object names: the header-less selection column by its chooser caption.
    QCOMPARE(names, (QStringList{"Código", "Nome", "Preço", "Seleciona"}));
    // Unchecking the first entry (Código) hides model column 2 in the left part.
    menu->actions().at(0)->setChecked(false);
    QVERIFY(f.grid.view(BandedGrid::LeftPart)->isColumnHidden(2));
}

void TestGrid::exportDescribesTheView()
{
    Fixture f;
    f.grid.setGrouping({0, 1});
    f.grid.collapseAll(); // the export shows every group expanded all the same
    // Rows are 2 families, 4 subgroups (Frango, Peru, Frescas, Secas) and 6 records, 12 in all,
    // despite the collapse.
    const GridExportData d = f.grid.exportData();
    // Only visible columns are exported: Código, Nome, Preço and the check box. Band 1 starts at
    // export column 2, the price.
    QCOMPARE(int(d.columns.size()), 4);
    QCOMPARE(d.columns[0].caption, QStringLiteral("Código"));
    QCOMPARE(d.columns[2].decimals, 4);
    QCOMPARE(d.columns[2].headerColor, QColor(254, 231, 137));
    QCOMPARE(int(d.bands.size()), 3);
    QCOMPARE(d.bands[1].caption, QStringLiteral("Preço"));
    QCOMPARE(d.bands[1].firstColumn, 2);
    QCOMPARE(int(d.rows.size()), 12);
    QVERIFY(d.rows[0].isGroup);
    QCOMPARE(d.rows[0].groupCaption, QStringLiteral("Família : Aves (3)"));
    QCOMPARE(d.rows[1].groupCaption, QStringLiteral("Grupo : Frango (2)"));
    // The outline level counts grouping depth: subgroup rows are level 1 and records level 2.
    QCOMPARE(d.rows[1].outlineLevel, 1);
    QCOMPARE(d.rows[2].outlineLevel, 2);
    QCOMPARE(d.rows[2].values[1].toString(), QStringLiteral("Frango inteiro"));
    // Values are indexed by export column; the first record under Frango is source row 1 with
    // price 1244.75.
    QCOMPARE(d.rows[2].values[2].toDouble(), 1244.75);
    QVERIFY(d.columns[2].numeric);
}

void TestGrid::masterDetailExpandState()
{
    MemTable master, detail;
    master.setFields({{QStringLiteral("SELECIONA"), MemTable::FieldKind::Real}, {QStringLiteral("ID"), MemTable::FieldKind::Real},
                      {QStringLiteral("USUARIO"), MemTable::FieldKind::Text, 30}});
    detail.setFields({{QStringLiteral("ID"), MemTable::FieldKind::Real}, {QStringLiteral("PRODUTO"), MemTable::FieldKind::Text, 30},
                      {QStringLiteral("PRECO"), MemTable::FieldKind::Real}});
    master.appendRecord({0.0, 1.0, QStringLiteral("ANA")});
    master.appendRecord({0.0, 2.0, QStringLiteral("BRUNO")});
    master.appendRecord({0.0, 3.0, QStringLiteral("CAIO")});
    detail.appendRecord({1.0, QStringLiteral("Arroz"), 10.0});
    detail.appendRecord({3.0, QStringLiteral("Feijão"), 7.5});
    detail.appendRecord({1.0, QStringLiteral("Massa"), 4.25});
    MasterDetailModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    GridColumn sel;
    sel.caption = QStringLiteral("Seleciona");
    sel.field = 0;
    sel.checkBox = true;
    sel.readOnly = false;
    GridColumn user;
    user.caption = QStringLiteral("Usuário");
    user.field = 2;
    // Master field 1 and detail field 0 are both ID. Details pair with masters by it: ANA (ID 1)
    // gets Arroz and Massa, BRUNO (ID 2) none, CAIO (ID 3) Feijão.
    model.setMaster(&master, 1, {sel, user});
    GridColumn prod;
    prod.caption = QStringLiteral("Produto");
    prod.field = 1;
    GridColumn price;
    price.caption = QStringLiteral("Preço Anterior");
    price.field = 2;
    price.decimals = 4;
    model.setDetail(&detail, 0, {prod, price});

    QCOMPARE(model.rowCount(), 3);
    const QModelIndex first = model.index(0, 0);
    QVERIFY(model.hasChildren(first));
    // The first child row is a caption row carrying the detail column captions, then the details
    // in table order.
    QCOMPARE(model.rowCount(first), 3); // caption row + two details
    QCOMPARE(model.index(0, 1, first).data().toString(), QStringLiteral("Preço Anterior"));
    QVERIFY(model.index(0, 0, first).data(MasterDetailModel::IsCaptionRowRole).toBool());
    QCOMPARE(model.index(2, 0, first).data().toString(), QStringLiteral("Massa"));
    // The price column's 4 decimals give "4,2500".
    QCOMPARE(model.index(2, 1, first).data().toString(), QStringLiteral("4,2500"));
    QVERIFY(!model.hasChildren(model.index(1, 0))); // no details: no expand button
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Usuário"));

    MasterDetailView view;
    view.setMasterDetailModel(&model);
    view.expandAll();
    QVERIFY(view.isExpanded(model.index(0, 0)));
    QVERIFY(view.isExpanded(model.index(2, 0)));
    view.collapseAll();
    QVERIFY(!view.isExpanded(model.index(0, 0)));

    // The check box writes the master record at once.
    QVERIFY(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(master.value(1, 0).toInt(), 1);
    QCOMPARE(model.index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // New detail rows are distributed again.
    detail.appendRecord({2.0, QStringLiteral("Óleo"), 9.0});
    QVERIFY(model.hasChildren(model.index(1, 0)));
}

// QTEST_MAIN provides the application object the widget tests need.
QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
