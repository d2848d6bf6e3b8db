// The BIFF8 writer, read back with python3-xlrd.

#include "CompoundFile.h"
#include "GridXlsExporter.h"
#include "XlsReader.h"
#include "XlsWorkbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {
QJsonObject cell(const QJsonObject &book, int row, int col)
{
    // Chained lookups on a missing row or column fall through to an empty object, so a cell the
    // reader did not report fails the comparison instead of crashing.
    return book.value(QStringLiteral("cells")).toArray().at(row).toArray().at(col).toObject();
}
QJsonArray rgb(int r, int g, int b)
{
    return QJsonArray{r, g, b};
}
} // namespace

class TestXls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void valuesFormatsAndStyles();
    void textCases_data();
    void textCases();
    void outlineAndFreeze();
    void headerOnlySheet();
    void largeWorkbookUsesDifat();
    void tooManyRowsRefusedBeforeWriting();
    void rowsBeyondASheetGoOnInTheNext();
    void unwritableTargetLeavesNothing();

private:
    // All tests share one temporary directory and give their files distinct names; each textCases
    // row rewrites the same texto.xls.
    QTemporaryDir m_dir;
};

void TestXls::valuesFormatsAndStyles()
{
    XlsWorkbook wb;
    // Style fields are positional. The checks below show the order as bold, text colour, fill and
    // number format.
    const int header = wb.addStyle({true, QColor(255, 255, 255), QColor(0, 120, 240), {}, 2});
    const int yellow = wb.addStyle({false, {}, QColor(254, 231, 137), {}, 2});
    const int three = wb.addStyle({false, {}, {}, QStringLiteral("#,##0.000;-#,##0.000"), 3});
    const int four = wb.addStyle({false, {}, {}, QStringLiteral("#,##0.0000;-#,##0.0000"), 3});
    const int date = wb.addStyle({false, {}, {}, QStringLiteral("dd/mm/yyyy hh:mm:ss"), 0});
    wb.setText(0, 0, QStringLiteral("TOTAL"), header);
    wb.setText(0, 1, QStringLiteral("Marg. %"), yellow);
    wb.setNumber(1, 0, 1234.5678, three);
    wb.setNumber(1, 1, -0.125, four);
    // Stored as a date serial. 10:30 is 10.5 / 24 = 0.4375 of a day, which gives the expected
    // 46371.4375 for 15 December 2026.
    wb.setDate(1, 2, QDateTime(QDate(2026, 12, 15), QTime(10, 30)), date);
    // No style is passed, and the check below expects this cell to read back with the General
    // format.
    wb.setNumber(1, 3, 42);
    wb.setColumnWidthPixels(0, 100);
    const QString path = m_dir.filePath(QStringLiteral("valores.xls"));
    QVERIFY2(wb.write(path), qPrintable(wb.errorString()));
    const QJsonObject book = readXls(path);
    QVERIFY2(!book.contains(QStringLiteral("error")), qPrintable(book.value(QStringLiteral("error")).toString()));
    QCOMPARE(cell(book, 0, 0).value(QStringLiteral("value")).toString(), QStringLiteral("TOTAL"));
    QVERIFY(cell(book, 0, 0).value(QStringLiteral("bold")).toBool());
    QCOMPARE(cell(book, 0, 0).value(QStringLiteral("fill")).toArray(), rgb(0, 120, 240));
    QCOMPARE(cell(book, 0, 0).value(QStringLiteral("color")).toArray(), rgb(255, 255, 255));
    QCOMPARE(cell(book, 0, 1).value(QStringLiteral("fill")).toArray(), rgb(254, 231, 137));
    QVERIFY(!cell(book, 0, 1).value(QStringLiteral("bold")).toBool());
    QCOMPARE(cell(book, 1, 0).value(QStringLiteral("type")).toInt(), 2); // number
    QCOMPARE(cell(book, 1, 0).value(QStringLiteral("value")).toDouble(), 1234.5678);
    QCOMPARE(cell(book, 1, 0).value(QStringLiteral("format")).toString(), QStringLiteral("#,##0.000;-#,##0.000"));
    QCOMPARE(cell(book, 1, 1).value(QStringLiteral("format")).toString(), QStringLiteral("#,##0.0000;-#,##0.0000"));
    QCOMPARE(cell(book, 1, 1).value(QStringLiteral("value")).toDouble(), -0.125);
    QCOMPARE(cell(book, 1, 2).value(QStringLiteral("type")).toInt(), 3); // date
    QCOMPARE(cell(book, 1, 2).value(QStringLiteral("value")).toDouble(), 46371.4375);
    QCOMPARE(cell(book, 1, 3).value(QStringLiteral("format")).toString(), QStringLiteral("General"));
    // The width is set as 100 pixels and expected as 100 * 256 / 7. Integer division makes that
    // 25600 / 7 = 3657.
    QCOMPARE(book.value(QStringLiteral("widths")).toObject().value(QStringLiteral("0")).toInt(), 100 * 256 / 7);
}

void TestXls::textCases_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("accents") << "Açúcar Cristal Orgânico — ½ kg" << "Açúcar Cristal Orgânico — ½ kg";
    QTest::newRow("quotes and controls") << "aspas \"duplas\" 'simples'\ttab\nlinha" << "aspas \"duplas\" 'simples'\ttab\nlinha";
    // 20,000 one-byte characters are more than one record can hold, so the string has to continue
    // across records.
    QTest::newRow("compressed longer than a record") << QString(20000, u'x') << QString(20000, u'x');
    // 9,000 two-byte characters take 18,000 bytes. The trailing ç checks that the string stays in
    // UTF-16 after it crosses a record boundary.
    QTest::newRow("UTF-16 longer than a record") << QString(9000, QChar(0x4E2D)) + u'ç' << QString(9000, QChar(0x4E2D)) + u'ç';
    // Input longer than 32,767 characters is expected to be cut to exactly 32,767, not rejected.
    QTest::newRow("40,000 characters are cut at 32,767") << QString(40000, u'y') << QString(32767, u'y');
    QTest::newRow("empty text") << "" << "";
    // Emoji are surrogate pairs: never split between records nor by the length cut; lone halves replaced.
    const QString emoji = QStringLiteral("\U0001F600");
    QTest::newRow("emoji longer than a record") << emoji.repeated(5000) << emoji.repeated(5000);
    QTest::newRow("emoji after one letter") << u'a' + emoji.repeated(5000) << u'a' + emoji.repeated(5000);
    // 20,000 emoji are 40,000 UTF-16 units. A cut at unit 32,767 would split a pair, so only
    // 16,383 whole pairs (32,766 units) are expected.
    QTest::newRow("emoji cut before the pair") << emoji.repeated(20000) << emoji.repeated(16383);
    // An unpaired high half (0xD800) and an unpaired low half (0xDC00) are each expected back as
    // U+FFFD.
    QTest::newRow("lone surrogate replaced") << QStringLiteral("ab") + QChar(0xD800) + QStringLiteral("c") + QChar(0xDC00)
                                             << QStringLiteral("ab\uFFFDc\uFFFD");
}

void TestXls::textCases()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    XlsWorkbook wb;
    // Fill the string table so the case under test starts somewhere inside a record.
    for (int i = 0; i < 700; ++i) wb.setText(i, 0, QStringLiteral("Produto número %1").arg(i));
    wb.setText(700, 1, text);
    // The string after the case checks that a long or cut string does not throw off where the next
    // entry is read.
    wb.setText(701, 1, QStringLiteral("depois"));
    const QString path = m_dir.filePath(QStringLiteral("texto.xls"));
    QVERIFY2(wb.write(path), qPrintable(wb.errorString()));
    const QJsonObject book = readXls(path);
    QVERIFY2(!book.contains(QStringLiteral("error")), qPrintable(book.value(QStringLiteral("error")).toString()));
    QCOMPARE(cell(book, 700, 1).value(QStringLiteral("value")).toString(), expected);
    QCOMPARE(cell(book, 701, 1).value(QStringLiteral("value")).toString(), QStringLiteral("depois"));
    // The last filler string must also survive, so the preceding entries still line up.
    QCOMPARE(cell(book, 699, 0).value(QStringLiteral("value")).toString(), QStringLiteral("Produto número 699"));
}

void TestXls::outlineAndFreeze()
{
    XlsWorkbook wb;
    wb.setText(0, 0, QStringLiteral("Produto"));
    wb.setText(1, 0, QStringLiteral("Família : Aves (2)"));
    // Rows get outline levels 0, 1, 2, 2. Row 3 is not checked, and row 4 stands in for the
    // deepest level.
    wb.setRowOutlineLevel(1, 0);
    wb.setText(2, 0, QStringLiteral("Grupo : Frango (2)"));
    wb.setRowOutlineLevel(2, 1);
    wb.setNumber(3, 0, 1);
    wb.setRowOutlineLevel(3, 2);
    wb.setNumber(4, 0, 2);
    wb.setRowOutlineLevel(4, 2);
    wb.mergeCells(0, 0, 0, 2);
    wb.freezeRows(1);
    const QString path = m_dir.filePath(QStringLiteral("outline.xls"));
    QVERIFY(wb.write(path));
    const QJsonObject book = readXls(path);
    const QJsonObject outline = book.value(QStringLiteral("outline")).toObject();
    QCOMPARE(outline.value(QStringLiteral("1")).toInt(), 0);
    QCOMPARE(outline.value(QStringLiteral("2")).toInt(), 1);
    QCOMPARE(outline.value(QStringLiteral("4")).toInt(), 2);
    // One frozen header row should read back as 1.
    QCOMPARE(book.value(QStringLiteral("frozen")).toInt(), 1);
}

void TestXls::headerOnlySheet()
{
    XlsWorkbook wb;
    wb.setText(0, 0, QStringLiteral("Código"));
    const QString path = m_dir.filePath(QStringLiteral("vazio.xls"));
    QVERIFY(wb.write(path));
    const QJsonObject book = readXls(path);
    QCOMPARE(book.value(QStringLiteral("nrows")).toInt(), 1);
    // A compound file is written in whole 512-byte sectors, so even a one-cell workbook must have
    // a size that is a multiple of 512.
    QCOMPARE(QFileInfo(path).size() % 512, 0);
}

void TestXls::largeWorkbookUsesDifat()
{
    XlsWorkbook wb;
    const int style = wb.addStyle({false, {}, {}, QStringLiteral("#,##0.000;-#,##0.000"), 3});
    // 480,000 numeric cells, whose values equal their position r * 8 + c.
    for (int r = 0; r < 60000; ++r)
        for (int c = 0; c < 8; ++c) wb.setNumber(r, c, r * 8 + c, style);
    wb.setText(59999, 8, QStringLiteral("fim"));
    const QString path = m_dir.filePath(QStringLiteral("grande.xls"));
    QVERIFY(wb.write(path));
    // The header lists at most 109 FAT sectors. Each one maps 128 sectors of 512 bytes, covering
    // about 6.8 MiB in all, so a file over 7 MiB needs DIFAT sectors.
    QVERIFY(QFileInfo(path).size() > 7 * 1024 * 1024);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray head = f.read(512);
    // Offset 72 in the compound file header holds the count of DIFAT sectors.
    QVERIFY(qFromLittleEndian<quint32>(head.constData() + 72) > 0); // DIFAT sectors in use
    // Only the named cells, given as "row:col", are requested, and they come back under "picked".
    const QJsonObject book = readXls(path, {QStringLiteral("59999:7"), QStringLiteral("59999:8"), QStringLiteral("0:0")});
    QVERIFY2(!book.contains(QStringLiteral("error")), qPrintable(book.value(QStringLiteral("error")).toString()));
    QCOMPARE(book.value(QStringLiteral("nrows")).toInt(), 60000);
    const QJsonObject picked = book.value(QStringLiteral("picked")).toObject();
    // The last row, column 7, holds 59999 * 8 + 7 = 479999.
    QCOMPARE(picked.value(QStringLiteral("59999:7")).toObject().value(QStringLiteral("value")).toDouble(), 479999.0);
    QCOMPARE(picked.value(QStringLiteral("59999:8")).toObject().value(QStringLiteral("value")).toString(), QStringLiteral("fim"));
    QCOMPARE(picked.value(QStringLiteral("0:0")).toObject().value(QStringLiteral("format")).toString(),
             QStringLiteral("#,##0.000;-#,##0.000"));
}

void TestXls::tooManyRowsRefusedBeforeWriting()
{
    XlsWorkbook wb;
    // The loop writes row indices 0 through maxRows, one row beyond the limit.
    for (int r = 0; r <= XlsWorkbook::maxRows; ++r) wb.setNumber(r, 0, r);
    const QString path = m_dir.filePath(QStringLiteral("demais.xls"));
    QVERIFY(!wb.write(path));
    QVERIFY2(wb.errorString().contains(u"65536"), qPrintable(wb.errorString()));
    // The limit must be caught before the target file is created.
    QVERIFY(!QFileInfo::exists(path));
}

void TestXls::rowsBeyondASheetGoOnInTheNext()
{
    // 70,000 records under a band and two captions: the first sheet holds 65,534 of them, the second the
    // rest, under the same header rows.
    GridExportData d;
    d.bands.push_back({QStringLiteral("Produto"), QColor(159, 207, 255), 0, 2});
    GridExportData::Column code;
    code.caption = QStringLiteral("Código");
    code.numeric = true;
    code.numberFormat = QStringLiteral("0");
    GridExportData::Column name;
    name.caption = QStringLiteral("Descrição");
    d.columns = {code, name};
    const int records = 70000;
    for (int i = 0; i < records; ++i) {
        GridExportData::Row row;
        row.values = {QVariant(double(100000 + i)), QVariant(QStringLiteral("Produto %1").arg(i))};
        d.rows.push_back(std::move(row));
    }
    const QString refused = m_dir.filePath(QStringLiteral("recusado.xls"));
    QString error;
    // Without an overflow mode, the exporter refuses data that does not fit on one sheet and
    // leaves no file behind.
    QVERIFY(!GridXlsExporter::write(d, refused, &error));
    QVERIFY(!QFileInfo::exists(refused));
    const QString path = m_dir.filePath(QStringLiteral("duas-folhas.xls"));
    QVERIFY2(GridXlsExporter::write(d, path, &error, GridXlsExporter::Overflow::FurtherSheets), qPrintable(error));
    // Keys here are "sheet:row:col".
    const QJsonObject book = readXls(path, {QStringLiteral("0:65535:0"), QStringLiteral("1:0:0"), QStringLiteral("1:1:1"), QStringLiteral("1:2:0"),
                                            QStringLiteral("1:4467:0")});
    QVERIFY2(!book.contains(QStringLiteral("error")), qPrintable(book.value(QStringLiteral("error")).toString()));
    QCOMPARE(book.value(QStringLiteral("sheets")).toArray(),
             (QJsonArray{QJsonArray{QStringLiteral("Planilha1"), 65536}, QJsonArray{QStringLiteral("Planilha2"), 2 + records - 65534}}));
    const QJsonObject picked = book.value(QStringLiteral("picked")).toObject();
    auto value = [&](const char *at) { return picked.value(QString::fromLatin1(at)).toObject().value(QStringLiteral("value")); };
    // Record 65,533, the last on sheet one, sits in row 65,535 below the two header rows.
    QCOMPARE(value("0:65535:0").toDouble(), 100000.0 + 65533);
    QCOMPARE(value("1:0:0").toString(), QStringLiteral("Produto"));
    QCOMPARE(value("1:1:1").toString(), QStringLiteral("Descrição"));
    // Data on the second sheet resumes at row 2 with record 65,534, and keeps its numeric format
    // "0".
    QCOMPARE(value("1:2:0").toDouble(), 100000.0 + 65534);
    // Row 4,467 is the last row of the second sheet and holds record 69,999.
    QCOMPARE(value("1:4467:0").toDouble(), 100000.0 + records - 1);
    QCOMPARE(picked.value(QStringLiteral("1:2:0")).toObject().value(QStringLiteral("format")).toString(), QStringLiteral("0"));
}

void TestXls::unwritableTargetLeavesNothing()
{
    XlsWorkbook wb;
    wb.setText(0, 0, QStringLiteral("x"));
    // A missing parent directory must make write fail and set an error message.
    QVERIFY(!wb.write(m_dir.filePath(QStringLiteral("nao/existe/arquivo.xls"))));
    QVERIFY(!wb.errorString().isEmpty());
    QDir readOnly(m_dir.filePath(QStringLiteral("somente-leitura")));
    QVERIFY(readOnly.mkpath(QStringLiteral(".")));
    QFile::setPermissions(readOnly.path(), QFile::ReadOwner | QFile::ExeOwner);
    // If the directory is still writable after its write permission was removed, permissions are
    // not enforced (for example when running as root), so the read-only check is skipped.
    const bool root = QFileInfo(readOnly.path()).isWritable();
    if (!root) {
        QVERIFY(!wb.write(readOnly.filePath(QStringLiteral("a.xls"))));
        // Hidden files are also listed, so a leftover temporary file would fail the test.
        QVERIFY(readOnly.entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    // Write permission is restored so the temporary directory can be removed afterwards.
    QFile::setPermissions(readOnly.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QTEST_GUILESS_MAIN(TestXls)
#include "tst_xls.moc"
