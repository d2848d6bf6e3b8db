// Exporting a grid to Excel: the dialog flow and the file read back with python3-xlrd.

#include "BandedGrid.h"
#include "EventGuard.h"
#include "ExcelExport.h"
#include "MemTable.h"
#include "ScriptedDialogService.h"
#include "XlsReader.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Builds a three-record table and a banded, grouped grid over it. Every export test starts from
// this same data, so the sheet positions checked in the read-back test follow from it.
struct GridFixture
{
    MemTable table;
    BandedGrid grid;
    GridFixture()
    {
        table.setFields({{QStringLiteral("FAMILIA"), MemTable::FieldKind::Text, 40},
                         {QStringLiteral("NOME"), MemTable::FieldKind::Text, 60},
                         {QStringLiteral("ESTOQUE"), MemTable::FieldKind::Real},
                         {QStringLiteral("PRECO"), MemTable::FieldKind::Decimal4}});
        // Records go in as Massas, Aves, Massas, but the read-back test expects the Aves group
        // first, so the exported group order is not the insertion order.
        table.appendRecord({QStringLiteral("Massas"), QStringLiteral("Espaguete"), 1234.5, 10.1234});
        table.appendRecord({QStringLiteral("Aves"), QStringLiteral("Frango à passarinho"), -2.0, 7.5});
        table.appendRecord({QStringLiteral("Massas"), QStringLiteral("Penne"), 0.0, 9.0});
        // The columns refer to these bands by index: 0 Produto, 1 Estoque with a fill colour, 2
        // Preços. The read-back finds this colour on the Estoque band cell.
        grid.setBands({{QStringLiteral("Produto"), {}, GridBand::Fixed::Left},
                       {QStringLiteral("Estoque"), QColor(159, 207, 255)},
                       {QStringLiteral("Preços"), {}, GridBand::Fixed::Right}});
        QVector<GridColumn> cols(4);
        cols[0].name = QStringLiteral("colFamilia");
        cols[0].caption = QStringLiteral("Família");
        cols[0].field = 0;
        // The hidden Família column is the one the grid groups on. It is not exported as a column,
        // so Descrição lands in sheet column 0 and the family appears only in the group rows.
        cols[0].visible = false;
        cols[1].name = QStringLiteral("colNome");
        cols[1].caption = QStringLiteral("Descrição");
        cols[1].field = 1;
        cols[2].name = QStringLiteral("colEstoque");
        cols[2].caption = QStringLiteral("Atual");
        cols[2].field = 2;
        cols[2].band = 1;
        // Three decimals here and four on the price become the cell formats "#,##0.000;-#,##0.000"
        // and "#,##0.0000;-#,##0.0000" checked in the read-back.
        cols[2].decimals = 3;
        // This header style applies to this caption only. It reads back as fill 0,120,240 with
        // white text, while the band above keeps its own colour.
        cols[2].headerStyle.background = QColor(0, 120, 240);
        cols[2].headerStyle.textColor = Qt::white;
        cols[3].name = QStringLiteral("colPreco");
        cols[3].caption = QStringLiteral("R$ Ref.");
        cols[3].field = 3;
        cols[3].band = 2;
        cols[3].decimals = 4;
        grid.setColumns(cols);
        grid.setSourceModel(&table);
        // Groups on column 0 (Família), which gives the group rows "Família : Aves (1)" and
        // "Família : Massas (2)".
        grid.setGrouping({0});
    }
};

// Reads the object at book["cells"][row][col]. An index past the end of either array yields an
// empty object, so a missing cell compares as an empty string or zero instead of failing to read.
QJsonObject cell(const QJsonObject &book, int row, int col)
{
    return book.value(QStringLiteral("cells")).toArray().at(row).toArray().at(col).toObject();
}
} // namespace

class TestExport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void extensions_data();
    void extensions();
    void overwriteAnswer_data();
    void overwriteAnswer();
    void cancelledDialogDoesNothing();
    void writeErrorShowsNoCompletion();
    void gridReadBack();

private:
    // One temporary directory serves the whole run and is removed when the test object goes. Each
    // test and data row writes under its own file name, so files left by earlier rows never
    // collide.
    QTemporaryDir m_dir;
};

void TestExport::extensions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written"); // empty: refused
    // The extension check ignores case: all three spellings are written under the name exactly as
    // typed.
    QTest::newRow("xls") << "a.xls" << "a.xls";
    QTest::newRow("XLS") << "b.XLS" << "b.XLS";
    QTest::newRow("xLs") << "c.xLs" << "c.xLs";
    // A bare name gets ".xls" appended, so "d" is written as "d.xls".
    QTest::newRow("no extension gets the default") << "d" << "d.xls";
    // Any other extension is refused with a message, and nothing is written, not even under the
    // typed name.
    QTest::newRow("xlsx refused") << "e.xlsx" << "";
    QTest::newRow("csv refused") << "f.csv" << "";
}

void TestExport::extensions()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    GridFixture f;
    ScriptedDialogService dialogs;
    // The single file name the scripted save dialog answers with.
    dialogs.fileNames = {m_dir.filePath(name)};
    // The guard's result is not checked here; the two outcomes are told apart by the last message
    // shown.
    runGuarded(nullptr, [&] { ExportGridToXls(nullptr, f.grid); });
    // The first dialog shown is the save dialog, with "xls" as default suffix and an .xls filter.
    QCOMPARE(dialogs.shown.first().title, QStringLiteral("Exportar dados do grid"));
    QCOMPARE(dialogs.lastSuffix, QStringLiteral("xls"));
    QVERIFY(dialogs.lastFilter.contains(u"*.xls"));
    if (written.isEmpty()) {
        QCOMPARE(dialogs.texts().last(), QStringLiteral("Extensão de arquivo não suportada!"));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(name)));
    } else {
        QCOMPARE(dialogs.texts().last(), QStringLiteral("Exportação do grid concluída."));
        QVERIFY(QFileInfo::exists(m_dir.filePath(written)));
    }
}

void TestExport::overwriteAnswer_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes replaces") << true;
    QTest::newRow("no keeps the file") << false;
}

void TestExport::overwriteAnswer()
{
    QFETCH(bool, yes);
    GridFixture f;
    // A six-byte file ("antigo") exists before the export, so its size afterwards tells whether it
    // was replaced.
    const QString path = m_dir.filePath(QStringLiteral("existe.xls"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("antigo");
    }
    ScriptedDialogService dialogs;
    dialogs.fileNames = {path};
    // The scripted answer to the overwrite question.
    dialogs.answers = {yes ? DialogService::Answer::Yes : DialogService::Answer::No};
    runGuarded(nullptr, [&] { ExportGridToXls(nullptr, f.grid); });
    // Dialog 0 is the save dialog; dialog 1 is the overwrite question.
    QCOMPARE(dialogs.shown.at(1).text, QStringLiteral("Arquivo já existe. Deseja substituí-lo?"));
    if (yes) {
        QCOMPARE(dialogs.texts().last(), QStringLiteral("Exportação do grid concluída."));
        // Anything larger than the six old bytes means the workbook replaced the file.
        QVERIFY(QFileInfo(path).size() > 6);
    } else {
        QCOMPARE(dialogs.shown.size(), 2); // nothing after the answer
        QCOMPARE(QFileInfo(path).size(), 6);
    }
}

void TestExport::cancelledDialogDoesNothing()
{
    GridFixture f;
    ScriptedDialogService dialogs;
    // No file name is scripted, so the save dialog comes back cancelled. The export then returns
    // normally and shows nothing after the dialog.
    QVERIFY(runGuarded(nullptr, [&] { ExportGridToXls(nullptr, f.grid); }));
    QCOMPARE(dialogs.shown.size(), 1);
}

void TestExport::writeErrorShowsNoCompletion()
{
    GridFixture f;
    ScriptedDialogService dialogs;
    // A path under a directory that does not exist makes the write fail.
    dialogs.fileNames = {m_dir.filePath(QStringLiteral("nao/existe/x.xls"))};
    // The guard returns false when the export fails. The last dialog is then an error box, never
    // the completion message.
    QVERIFY(!runGuarded(nullptr, [&] { ExportGridToXls(nullptr, f.grid); }));
    QCOMPARE(dialogs.shown.last().icon, DialogService::Icon::Error);
    QVERIFY(!dialogs.texts().contains(QStringLiteral("Exportação do grid concluída.")));
}

void TestExport::gridReadBack()
{
    GridFixture f;
    f.grid.collapseAll(); // exported expanded all the same
    ScriptedDialogService dialogs;
    const QString path = m_dir.filePath(QStringLiteral("grid.xls"));
    dialogs.fileNames = {path};
    QVERIFY(runGuarded(nullptr, [&] { ExportGridToXls(nullptr, f.grid); }));
    // readXls returns the workbook as JSON, or an object with an "error" key whose text becomes
    // the failure message.
    const QJsonObject book = readXls(path);
    QVERIFY2(!book.contains(QStringLiteral("error")), qPrintable(book.value(QStringLiteral("error")).toString()));
    // Bands above the column captions, with their colours.
    QCOMPARE(cell(book, 0, 0).value(QStringLiteral("value")).toString(), QStringLiteral("Produto"));
    // Sheet rows are 0 bands, 1 captions, 2 group Aves, 3 Frango, 4 group Massas, 5 Espaguete, 6
    // Penne. Sheet columns are 0 Descrição, 1 Atual, 2 R$ Ref.
    QCOMPARE(cell(book, 0, 1).value(QStringLiteral("value")).toString(), QStringLiteral("Estoque"));
    // Colours read back as [r, g, b] arrays.
    QCOMPARE(cell(book, 0, 1).value(QStringLiteral("fill")).toArray(), (QJsonArray{159, 207, 255}));
    QCOMPARE(cell(book, 1, 0).value(QStringLiteral("value")).toString(), QStringLiteral("Descrição"));
    QCOMPARE(cell(book, 1, 1).value(QStringLiteral("value")).toString(), QStringLiteral("Atual"));
    QCOMPARE(cell(book, 1, 1).value(QStringLiteral("fill")).toArray(), (QJsonArray{0, 120, 240}));
    QCOMPARE(cell(book, 1, 1).value(QStringLiteral("color")).toArray(), (QJsonArray{255, 255, 255}));
    // The price caption has no header style of its own and is still bold.
    QVERIFY(cell(book, 1, 2).value(QStringLiteral("bold")).toBool());
    QCOMPARE(cell(book, 1, 2).value(QStringLiteral("value")).toString(), QStringLiteral("R$ Ref."));
    // Group rows above their records, with outline levels.
    QCOMPARE(cell(book, 2, 0).value(QStringLiteral("value")).toString(), QStringLiteral("Família : Aves (1)"));
    // Records hold real numbers, not text: the stock -2.0 carries the three-decimal format.
    QCOMPARE(cell(book, 3, 0).value(QStringLiteral("value")).toString(), QStringLiteral("Frango à passarinho"));
    QCOMPARE(cell(book, 3, 1).value(QStringLiteral("value")).toDouble(), -2.0);
    QCOMPARE(cell(book, 3, 1).value(QStringLiteral("format")).toString(), QStringLiteral("#,##0.000;-#,##0.000"));
    QCOMPARE(cell(book, 4, 0).value(QStringLiteral("value")).toString(), QStringLiteral("Família : Massas (2)"));
    // Espaguete's price 10.1234 keeps all four decimals in the cell value.
    QCOMPARE(cell(book, 5, 2).value(QStringLiteral("value")).toDouble(), 10.1234);
    QCOMPARE(cell(book, 5, 2).value(QStringLiteral("format")).toString(), QStringLiteral("#,##0.0000;-#,##0.0000"));
    const QJsonObject outline = book.value(QStringLiteral("outline")).toObject();
    // Outline keys are sheet row numbers as strings: group row 2 sits at level 0 and its record
    // row 3 at level 1.
    QCOMPARE(outline.value(QStringLiteral("2")).toInt(), 0);
    QCOMPARE(outline.value(QStringLiteral("3")).toInt(), 1);
    // Two header rows, two group rows and three records give 7 rows, even though the groups were
    // collapsed.
    QCOMPARE(book.value(QStringLiteral("nrows")).toInt(), 7);
    // The two header rows are frozen.
    QCOMPARE(book.value(QStringLiteral("frozen")).toInt(), 2);
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
