// The command-line tool, end to end: the executable is run on a small stand-in database and the database and
// its output files are checked afterwards.

#include "CliDatabase.h"
#include "DecimalNumber.h"
#include "DbConnection.h"
#include "MemTable.h"
#include "SqlStatement.h"
#include "StandInDatabase.h"
#include "WorksheetRecord.h"
#include "XlsReader.h"

#include <QFile>
#include <QSet>
#include <QDate>
#include <QDir>
#include <QSqlError>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QJsonArray>

#include <cmath>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

// What only a POSIX system has (sh, /dev/full, FIFOs, ulimit) or the Linux reader of .xls (python3-xlrd): those
// cases run on Linux; the Windows build under Wine runs the rest.
#if defined(Q_OS_WIN)
#  define LINUX_ONLY(why) QSKIP("só no Linux: " why)
#else
// On other systems the macro expands to nothing, so its reason text is never used and the test
// body runs in full.
#  define LINUX_ONLY(why)
#endif

namespace {
using Run = CliRun;

// Each test builds its own Cli and uses its dir, server, connection and helper calls; the tests
// count history rows from zero, so each relies on a new Cli starting with no history entries.
class Cli : public CliDatabase
{
public:
    // Builds the options every command here shares, followed by the extra ones:
    // common({"--tabela", "100"}) gives {"--server", server, "--almoxarifado", "1", "--tabela",
    // "100"}. No --company is added, so tests that check the company append it themselves.
    QStringList common(const QStringList &more = {}) const
    {
        return QStringList{QStringLiteral("--server"), server, QStringLiteral("--almoxarifado"), QStringLiteral("1")} + more;
    }
    // Two products of the worksheet of table 100 with their current prices.
    QList<std::pair<qint64, double>> twoProducts() const { return worksheetProducts(2); }
};
} // namespace

// QTest runs each slot once per row its matching _data slot adds, and each QFETCH reads that row's
// column; a slot without a _data partner runs once.
class TestCli : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void worksheetFileComesBack_data();
    void worksheetFileComesBack();
    void badListsAreCountedNotListed();
    void encodingsSaidOnce_data();
    void encodingsSaidOnce();
    void everyCommandChecksTheCompany_data();
    void everyCommandChecksTheCompany();
    void passwordFileKinds_data();
    void passwordFileKinds();
    void committedButOutputFailed_data();
    void committedButOutputFailed();
    void usageAndRules_data();
    void usageAndRules();
    void worksheetCsvIsTheLoadedWorksheet();
    void worksheetXlsOpens();
    void applySimulatesThenWrites();
    void badPriceListsWriteNothing_data();
    void badPriceListsWriteNothing();
    void undoAndRecomputeAndHistory();
    void wholePriceLists_data();
    void wholePriceLists();
    void onlyOrdinaryPriceFiles();
    void failedWritesAreNotDone_data();
    void failedWritesAreNotDone();
    void dryRunEndsAsTheRealRun_data();
    void dryRunEndsAsTheRealRun();
    void undoChecksTheCompany();
    void fieldNamesInXlsHaveNoBandRow();
};




// One column: false exports the screen's captions as the header, true adds --campos and exports
// field names, so the round trip is checked with both kinds of header.
void TestCli::worksheetFileComesBack_data()
{
    QTest::addColumn<bool>("fieldNames"); // planilha --campos
    QTest::newRow("captions") << false;
    QTest::newRow("field names") << true;
}

// The same aplicar argument list is used for both applies, so the file's content is the only thing
// that differs between them.
void TestCli::worksheetFileComesBack()
{
    // The nightly pipeline: planilha to CSV, the file applied as it is (nothing changes), then with two
    // "Ajustado" cells edited in a spreadsheet (exactly those two are written).
    QFETCH(bool, fieldNames);
    Cli cli;
    // The same path is planilha's output and then aplicar's --precos input.
    const QString file = cli.dir.filePath(QStringLiteral("planilha.csv"));
    QStringList planilha = QStringList{QStringLiteral("planilha")} + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--saida"), file});
    if (fieldNames) planilha << QStringLiteral("--campos");
    CliRun r = cli.run(planilha);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QStringList aplicar = QStringList{QStringLiteral("aplicar")}
                                + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--precos"), file, QStringLiteral("--confirmar")});
    // Snapshot taken so that an apply of the untouched file can be shown to change no price.
    const QString before = cli.prices();
    r = cli.run(aplicar);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The exported numbers must read back as exactly the prices they came from; any change of
    // rounding or format would show here as changed products.
    QVERIFY2(r.out.contains(QStringLiteral("0 alterado(s)")), qPrintable(r.out));
    QCOMPARE(cli.prices(), before);
    // An apply that changes nothing must also leave no history entry.
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);

    // Two products' "Ajustado" edited (the second line's and the last's, whose adjusted price is above zero).
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray content = in.readAll();
    in.close();
    // Splitting only on '\n' leaves a trailing '\r' on CRLF lines; trimmed() removes it before
    // cells are split, and the edit adds it back.
    QList<QByteArray> lines = content.split('\n');
    QByteArray first = lines[0].trimmed();
    // Without this the first header cell would begin with the mark's three bytes, and the lookup
    // of a code column that comes first would return -1.
    if (first.startsWith("\xEF\xBB\xBF")) first = first.mid(3); // the byte-order mark planilha writes
    const QList<QByteArray> header = first.split(';');
    // Column names depend on the mode: CODIGO_PRODUTO and AJUSTADO with --campos, "Código" and
    // "Ajustado" with captions.
    const int code = int(header.indexOf(fieldNames ? QByteArray("CODIGO_PRODUTO") : QByteArray("Código")));
    const int adjusted = int(header.indexOf(fieldNames ? QByteArray("AJUSTADO") : QByteArray("Ajustado")));
    QVERIFY(code >= 0 && adjusted >= 0);
    QStringList edited;
    // Takes the first two data rows that qualify; done counts the edits and ends the loop at two.
    // A row is skipped if its cell count differs (such as the empty piece after the last newline),
    // its adjusted price is "0,0000", or it has a quote, since a quoted cell may hold ';' and move
    // the columns.
    for (int i = 1, done = 0; i < lines.size() && done < 2; ++i) {
        QList<QByteArray> cells = lines[i].trimmed().split(';');
        if (cells.size() != header.size() || cells[adjusted] == "0,0000" || lines[i].contains('"')) continue;
        // Two spellings the reader must take: comma with four places, and a point with one. edited
        // records "code=price" in the form the history query below prints, e.g. "…=123.4567" and
        // "…=7.5".
        cells[adjusted] = done == 0 ? "123,4567" : "7.5";
        edited << QString::fromLatin1(cells[code]) + (done == 0 ? QStringLiteral("=123.4567") : QStringLiteral("=7.5"));
        // Restores the '\r' that trimmed() removed; untouched lines still have theirs, so the join
        // below writes CRLF throughout.
        lines[i] = cells.join(';') + '\r';
        ++done;
    }
    // Fails here when the worksheet has fewer than two rows that qualify, instead of at a less
    // clear point later.
    QCOMPARE(edited.size(), 2);
    QFile outFile(file);
    QVERIFY(outFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    outFile.write(lines.join('\n'));
    outFile.close();
    r = cli.run(aplicar);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("2 produto(s) alterado(s)")), qPrintable(r.out));
    // The history entry has exactly those two products, at the prices typed.
    QStringList written;
    QSqlQuery q(cli.connection->database());
    // Ordered by the history row's key, so written comes out in insertion order; the QCOMPARE
    // below needs that order to be the order of the edited lines in the file.
    QVERIFY(q.exec(QStringLiteral("SELECT p.CODIGO_PRODUTO, i.PRECO FROM DALVO_VEN.HIST_PRECIFICACAO_PROD h JOIN DALVO_VEN.ITEM_PRECO i ON "
                                  "i.SEQUENCIAL_ITEM_PRECO = h.SEQUENCIAL_ITEM_PRECO JOIN DALVO_VEN.PRODUTO p ON p.SEQUENCIAL_PRODUTO = "
                                  "i.SEQUENCIAL_PRODUTO ORDER BY h.HIST_PRECIFICACAO_PROD")));
    while (q.next()) written << q.value(0).toString() + u'=' + QString::number(q.value(1).toDouble(), 'g', 15);
    QCOMPARE(written, edited);
}

void TestCli::badListsAreCountedNotListed()
{
    // 30,000 lines of three kinds of fault: the first thousand are named, the rest counted by kind; nothing
    // written, and a report of bounded size.
    Cli cli;
    const auto products = cli.twoProducts();
    QByteArray content = "codigo;preco\n";
    // "abc" is not a number, so every line of this block has an unreadable product code.
    for (int i = 0; i < 10000; ++i) content += "abc;1,00\n";                                             // unreadable code
    // "1.234" could be 1234 or 1,234 written with a point, so the tool refuses it as ambiguous;
    // the same product repeats 10,000 times, yet the counts below put every one under ambiguous
    // price.
    for (int i = 0; i < 10000; ++i) content += QByteArray::number(products[0].first) + ";1.234\n";      // ambiguous price
    // Codes 900000000 to 900009999, which the test takes as absent from the worksheet of table
    // 100.
    for (int i = 0; i < 10000; ++i) content += QByteArray::number(900000000 + i) + ";2,00\n";           // unknown product
    const QString list = cli.writeFile(QStringLiteral("ruim.csv"), content);
    const QString before = cli.prices();
    const CliRun r = cli.run(QStringList{QStringLiteral("aplicar")}
                             + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--precos"), list, QStringLiteral("--confirmar")}));
    QCOMPARE(r.code, 1);
    // The total uses a dot as the thousands separator: 30.000.
    QVERIFY2(r.err.contains(QStringLiteral("O arquivo de preços foi recusado (30.000 linha(s) com problema); nada foi gravado:")), qPrintable(r.err.left(300)));
    // The first 1000 faults all come from the first block, so every named line is an unreadable
    // code. That leaves 10,000 − 1000 = 9,000 of that kind, plus 10,000 and 10,000 of the other
    // two, to be counted.
    QCOMPARE(r.err.count(QStringLiteral("código de produto ilegível —")), 1000);
    QVERIFY2(r.err.contains(QStringLiteral("... e mais 9.000 linha(s) com código de produto ilegível")), qPrintable(r.err.right(400)));
    QVERIFY2(r.err.contains(QStringLiteral("... e mais 10.000 linha(s) com preço ambíguo")), qPrintable(r.err.right(400)));
    QVERIFY2(r.err.contains(QStringLiteral("... e mais 10.000 linha(s) com produto que não está na planilha")), qPrintable(r.err.right(400)));
    // The report stays under 200,000 characters however many lines are bad, because only the first
    // thousand are spelled out.
    QVERIFY2(r.err.size() < 200000, qPrintable(QString::number(r.err.size())));
    QCOMPARE(cli.prices(), before);
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
}

void TestCli::encodingsSaidOnce_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("said");
    QByteArray utf16;
    // Each ASCII byte is followed by a zero byte, which is UTF-16 little-endian with no byte-order
    // mark in front.
    for (char c : QByteArray("100000;12,50\r\n100007;3,00\r\n")) utf16 += c, utf16 += '\0';
    QTest::newRow("UTF-16 without byte-order mark") << utf16 << QStringLiteral("arquivo: o arquivo parece estar em UTF-16 sem a marca");
    // The mark, the same text, and one extra byte, so the length is odd and the last character is
    // cut in half.
    QTest::newRow("UTF-16 ending in half a character") << (QByteArray("\xFF\xFE", 2) + utf16 + 'x')
                                                        << QStringLiteral("arquivo: o arquivo UTF-16 termina no meio de um caractere");
}

// Each encoding problem is one refusal of the whole file, reported a single time instead of once
// per line.
void TestCli::encodingsSaidOnce()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, said);
    Cli cli;
    const QString list = cli.writeFile(QStringLiteral("lista.csv"), content);
    const CliRun r = cli.run(QStringList{QStringLiteral("aplicar")}
                             + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--precos"), list, QStringLiteral("--confirmar")}));
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
    // The whole file counts as one problem line, not one for each of its lines.
    QVERIFY2(r.err.contains(QStringLiteral("(1 linha(s) com problema)")), qPrintable(r.err));
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
}

void TestCli::everyCommandChecksTheCompany_data()
{
    // Warehouse 1 is company 1's: another company, or one that does not exist, is refused before anything is
    // read or written, by every command.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("said");
    const QString other = QStringLiteral("O almoxarifado 1 é da empresa 1, não da empresa %1; nada foi feito.");
    const QString none = QStringLiteral("A empresa %1 não existe; nada foi feito.");
    // Four commands times four companies gives sixteen rows.
    for (const char *command : {"planilha", "aplicar", "recalcular-filhas", "desfazer"}) {
        // Company 2 exists but does not own warehouse 1, so it gets the "other" message; 0, -1 and
        // 9 get the "does not exist" one. addRow formats the row name printf-style.
        QTest::addRow("%s, another company", command) << command << "2" << other.arg(2);
        QTest::addRow("%s, company 0", command) << command << "0" << none.arg(0);
        QTest::addRow("%s, company -1", command) << command << "-1" << none.arg(-1);
        QTest::addRow("%s, company 9", command) << command << "9" << none.arg(9);
    }
}

// A real entry is committed first, so that desfazer is given an entry that exists and the only
// thing wrong in each run is the company.
void TestCli::everyCommandChecksTheCompany()
{
    QFETCH(QString, command);
    QFETCH(QString, company);
    QFETCH(QString, said);
    Cli cli;
    const auto products = cli.twoProducts();
    const QString list = cli.writeFile(QStringLiteral("precos.csv"), QByteArray::number(products[0].first) + ";99,99\n");
    // One entry of company 1's table, for desfazer (its own company's entry: only the company is wrong).
    QCOMPARE(cli.run(QStringList{QStringLiteral("aplicar")} + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--precos"),
                                                                          list, QStringLiteral("--confirmar")})).code, 0);
    // The newest history id, which desfazer is given as --historico.
    const QString entry = cli.scalar(QStringLiteral("SELECT max(ID_HISTORICO_PRECIFICACAO) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toString();
    const QString before = cli.prices();
    const QString out = cli.dir.filePath(QStringLiteral("planilha.csv"));
    // Each command gets the options it requires, so a refusal can only come from the company.
    QStringList args{command};
    if (command == u"planilha") args += cli.common({QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--saida"), out});
    else if (command == u"aplicar") args += cli.common({QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--precos"), list});
    else if (command == u"recalcular-filhas") args += cli.common({QStringLiteral("--tabela"), QStringLiteral("100")});
    else args += cli.common({QStringLiteral("--historico"), entry});
    // --company is added after the shared options; the writing commands also get --confirmar, so
    // the check is made on a run that would otherwise write.
    args += {QStringLiteral("--confirmar"), QStringLiteral("--company"), company};
    // planilha is the only one of the four that runs without --confirmar.
    if (command == u"planilha") args.removeAll(QStringLiteral("--confirmar"));
    const CliRun r = cli.run(args);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
    QCOMPARE(cli.prices(), before);
    // Still the single setup entry: nothing was added and nothing was undone.
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 1);
    // planilha was refused before writing, so its output file was never made.
    QVERIFY(!QFile::exists(out));
}

void TestCli::passwordFileKinds_data()
{
    // What --password-file names: only an ordinary file of a few bytes is read; nothing waits or runs away.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");
    // An empty message means no message is checked, only the exit code.
    QTest::newRow("ordinary file") << "file" << 0 << QString();
    QTest::newRow("endless device") << "/dev/zero" << 2 << QStringLiteral("não é um arquivo comum");
    QTest::newRow("FIFO nobody writes to") << "fifo" << 2 << QStringLiteral("não é um arquivo comum");
    QTest::newRow("directory") << "dir" << 2 << QStringLiteral("não é um arquivo comum");
    // 1 << 20 = 1,048,576 bytes, well past the 4096-byte limit the message names.
    QTest::newRow("a megabyte") << "big" << 2 << QStringLiteral("passa de 4096 bytes");
    QTest::newRow("missing") << "missing" << 2 << QStringLiteral("não pode ser lido");
}

void TestCli::passwordFileKinds()
{
    LINUX_ONLY("FIFO e /dev/zero");
    QFETCH(QString, kind);
    QFETCH(int, code);
    QFETCH(QString, said);
    Cli cli;
    // By default the path is the kind itself, which is how "/dev/zero" is used as given.
    QString path = kind;
    if (kind == u"file") path = cli.writeFile(QStringLiteral("senha"), "segredo\n");
    else if (kind == u"big") path = cli.writeFile(QStringLiteral("senha"), QByteArray(1 << 20, 'x'));
    else if (kind == u"dir") path = cli.dir.path();
    else if (kind == u"missing") path = cli.dir.filePath(QStringLiteral("nao-ha"));
    else if (kind == u"fifo") {
        path = cli.dir.filePath(QStringLiteral("fifo"));
        // A FIFO with no writer blocks whoever opens it for reading, so a tool that opened it
        // would hang; the timer below catches that.
        QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {path}), 0);
    }
    QElapsedTimer timer;
    timer.start();
    const CliRun r = cli.run(QStringList{QStringLiteral("planilha")}
                             + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--saida"),
                                           cli.dir.filePath(QStringLiteral("p.csv")), QStringLiteral("--password-file"), path}));
    // 30,000 ms; a tool that waited on the device or the FIFO would go past it.
    QVERIFY2(timer.elapsed() < 30000, "the tool waited on the password file");
    QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + u' ' + r.err));
    if (!said.isEmpty()) QVERIFY2(r.err.contains(said), qPrintable(r.err));
}

void TestCli::committedButOutputFailed_data()
{
    // A writing command whose work was committed, with standard output that cannot be written: exit 4 and
    // what was stored on standard error, so a job does not run it again; a dry run has stored nothing: 3.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("redirect");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");
    // %1 is filled in later with the new history id; there are three prices because three products
    // are listed below.
    QTest::newRow("aplicar, full disk") << "aplicar" << "> /dev/full" << 4 << "Gravado no banco de dados: histórico %1 com 3 preço(s) na tabela 100";
    // ">&-" closes standard output, so any write to it fails, as it does on /dev/full.
    QTest::newRow("aplicar, closed output") << "aplicar" << ">&-" << 4 << "Gravado no banco de dados: histórico %1 com 3 preço(s) na tabela 100";
    QTest::newRow("desfazer, full disk") << "desfazer" << "> /dev/full" << 4 << "Gravado no banco de dados: histórico %1 desfeito";
    // "aplicar-simulado" matches none of the branches in the test, so it runs aplicar without
    // --confirmar: a dry run, which stores nothing.
    QTest::newRow("aplicar simulated, full disk") << "aplicar-simulado" << "> /dev/full" << 3 << "Não foi possível escrever na saída padrão";
    // "ajuda" becomes "aplicar --help", output that does not touch the database.
    QTest::newRow("help, full disk") << "ajuda" << "> /dev/full" << 3 << "Não foi possível escrever na saída padrão";
}

void TestCli::committedButOutputFailed()
{
    LINUX_ONLY("sh e /dev/full");
    QFETCH(QString, command);
    QFETCH(QString, redirect);
    QFETCH(int, code);
    QFETCH(QString, said);
    Cli cli;
    QByteArray lines;
    // Each of three worksheet products gets its current price plus 1, so every line is a real
    // change and the message says 3 prices.
    for (const auto &[product, price] : cli.worksheetProducts(3)) lines += QByteArray::number(product) + ";" + QByteArray::number(price + 1) + "\n";
    const QString list = cli.writeFile(QStringLiteral("precos.csv"), lines);
    const QStringList aplicar = QStringList{QStringLiteral("aplicar")} + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"),
                                                                                       QStringLiteral("--precos"), list});
    // The shell script expects the tool's path and arguments after it, as $0 and $@; exec replaces
    // the shell, so the exit code is the tool's own, and the redirect applies only to its standard
    // output.
    const QStringList wrapper{QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" ") + redirect};
    QStringList arguments = aplicar;
    // For desfazer an entry is first committed by an ordinary run, so the wrapped run has
    // something to undo.
    if (command == u"desfazer") {
        QCOMPARE(cli.run(aplicar + QStringList{QStringLiteral("--confirmar")}).code, 0);
        const QString entry = cli.scalar(QStringLiteral("SELECT max(ID_HISTORICO_PRECIFICACAO) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toString();
        arguments = QStringList{QStringLiteral("desfazer")} + cli.common({QStringLiteral("--historico"), entry, QStringLiteral("--confirmar")});
    } else if (command == u"aplicar") {
        arguments << QStringLiteral("--confirmar");
    } else if (command == u"ajuda") {
        arguments = {QStringLiteral("aplicar"), QStringLiteral("--help")};
    }
    // Counted after the setup and before the wrapped run, so each branch below can check the
    // change the wrapped run made.
    const int entriesBefore = cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt();
    // The entry desfazer removes; its id is no longer there to query after the undo.
    const QString lastEntry = cli.scalar(QStringLiteral("SELECT max(ID_HISTORICO_PRECIFICACAO) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toString();
    auto p = cli.start(arguments, wrapper);
    const CliRun r = CliDatabase::finish(*p);
    QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + u' ' + r.err));
    const int entriesAfter = cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt();
    // What the database holds is what standard error says.
    if (command == u"aplicar") {
        // One new entry proves the work was committed even though the output failed; its id fills
        // the message.
        QCOMPARE(entriesAfter, entriesBefore + 1);
        said = said.arg(cli.scalar(QStringLiteral("SELECT max(ID_HISTORICO_PRECIFICACAO) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toString());
    } else if (command == u"desfazer") {
        // The count goes down by one: the undo removes the history row itself.
        QCOMPARE(entriesAfter, entriesBefore - 1);
        said = said.arg(lastEntry);
    } else {
        // A dry run or help leaves the history as it was, which matches exit 3 rather than 4.
        QCOMPARE(entriesAfter, entriesBefore);
    }
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
}

void TestCli::usageAndRules_data()
{
    // `stream` is where the message must be: "out" or "err". A server that does not exist shows that a usage
    // error is found before connecting (exit 2, not 3).
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("mentions");
    QTest::addColumn<QString>("stream");
    // A path that does not exist: rows that expect exit 2 use it to show the usage error comes
    // before any connection, and "database missing" gets exit 3 from it.
    const QString nowhere = QStringLiteral("sqlite:/nada/aqui");
    const QStringList historico{QStringLiteral("historico"), QStringLiteral("--server"), nowhere, QStringLiteral("--company"), QStringLiteral("1"),
                                QStringLiteral("--tabela"), QStringLiteral("100")};
    const QStringList planilha{QStringLiteral("planilha"), QStringLiteral("--server"), nowhere, QStringLiteral("--almoxarifado"), QStringLiteral("1"),
                               QStringLiteral("--tabela"), QStringLiteral("100")};
    // Exit codes in these rows: 0 done, 2 usage error, 1 refused by the data, 3 database not
    // reachable.
    QTest::newRow("no command") << QStringList{} << 2 << "uso:" << "err";
    QTest::newRow("tool's help") << QStringList{QStringLiteral("--help")} << 0 << "recalcular-filhas" << "out";
    QTest::newRow("unknown command") << QStringList{QStringLiteral("vender")} << 2 << "comando desconhecido" << "err";
    QTest::newRow("command's help") << QStringList{QStringLiteral("aplicar"), QStringLiteral("--help")} << 0 << "--confirmar" << "out";
    QTest::newRow("unknown option") << QStringList{QStringLiteral("planilha"), QStringLiteral("--vender")} << 2 << "opção desconhecida: --vender"
                                    << "err";
    QTest::newRow("value missing") << QStringList{QStringLiteral("planilha"), QStringLiteral("--saida")} << 2 << "falta o valor depois de --saida"
                                   << "err";
    QTest::newRow("a switch given a value") << QStringList{QStringLiteral("aplicar"), QStringLiteral("--confirmar=yes")} << 2
                                            << "--confirmar não leva valor" << "err";
    // The server value is never reached, because the missing --saida is reported first.
    QTest::newRow("missing option") << QStringList{QStringLiteral("planilha"), QStringLiteral("--server"), QStringLiteral("sqlite:/x")} << 2
                                    << "falta a opção --saida" << "err";
    QTest::newRow("output neither .xls nor .csv") << planilha + QStringList{QStringLiteral("--saida"), QStringLiteral("x.txt")} << 2
                                                  << "--saida deve terminar em .xls ou .csv" << "err";
    QTest::newRow("table not a number") << QStringList{QStringLiteral("planilha"), QStringLiteral("--server"), nowhere, QStringLiteral("--almoxarifado"),
                                                       QStringLiteral("1"), QStringLiteral("--tabela"), QStringLiteral("cem"), QStringLiteral("--saida"),
                                                       QStringLiteral("x.csv")}
                                        << 2 << "--tabela deve ser um número inteiro" << "err";
    QTest::newRow("company not a number") << planilha + QStringList{QStringLiteral("--company"), QStringLiteral("abc"), QStringLiteral("--saida"),
                                                                    QStringLiteral("x.csv")}
                                          << 2 << "--company deve ser um número inteiro" << "err";
    QTest::newRow("warehouse beyond its column") << QStringList{QStringLiteral("planilha"), QStringLiteral("--server"), nowhere, QStringLiteral("--almoxarifado"),
                                                                QStringLiteral("99999999"), QStringLiteral("--tabela"), QStringLiteral("100"),
                                                                QStringLiteral("--saida"), QStringLiteral("x.csv")}
                                                 << 2 << "--almoxarifado deve estar entre 0 e 999999" << "err";
    QTest::newRow("an option given twice") << planilha + QStringList{QStringLiteral("--saida"), QStringLiteral("a.csv"), QStringLiteral("--saida"),
                                                                     QStringLiteral("b.csv")}
                                           << 2 << "a opção --saida foi dada mais de uma vez" << "err";
    // 31/02 is not a date, so --de is refused even though it has the DD/MM/AAAA shape.
    QTest::newRow("not a date") << historico + QStringList{QStringLiteral("--de"), QStringLiteral("31/02/2026"), QStringLiteral("--ate"),
                                                           QStringLiteral("01/03/2026")}
                                << 2 << "--de deve ser uma data DD/MM/AAAA" << "err";
    // "@server" is replaced by the test with --server followed by the real database, so the rows
    // from here on reach the data and fail on it with exit 1.
    QTest::newRow("unknown warehouse") << QStringList{QStringLiteral("planilha"), QStringLiteral("@server"), QStringLiteral("--almoxarifado"),
                                                      QStringLiteral("999"), QStringLiteral("--tabela"), QStringLiteral("100"),
                                                      QStringLiteral("--saida"), QStringLiteral("x.csv")}
                                       << 1 << "O almoxarifado informado não foi encontrado!" << "err";
    QTest::newRow("unknown table") << QStringList{QStringLiteral("planilha"), QStringLiteral("@server"), QStringLiteral("--almoxarifado"),
                                                  QStringLiteral("1"), QStringLiteral("--tabela"), QStringLiteral("777"),
                                                  QStringLiteral("--saida"), QStringLiteral("x.csv")}
                                   << 1 << "Número de Tabela não localizado!" << "err";
    // Exit 3 from the nowhere server, with its path in the message.
    QTest::newRow("database missing") << historico + QStringList{QStringLiteral("--de"), QStringLiteral("01/01/2026"), QStringLiteral("--ate"),
                                                                 QStringLiteral("31/12/2026")}
                                      << 3 << "/nada/aqui" << "err";
    QTest::newRow("unknown history entry") << QStringList{QStringLiteral("desfazer"), QStringLiteral("@server"), QStringLiteral("--almoxarifado"),
                                                          QStringLiteral("1"), QStringLiteral("--historico"), QStringLiteral("12345")}
                                           << 1 << "A entrada 12345 do histórico não existe." << "err";
    // Table 102 has no children, so both the confirmed and the simulated run end with 0 and say so
    // on standard output; the simulated row passes --user DEMO in place of --confirmar.
    for (const bool confirm : {false, true})
        QTest::newRow(confirm ? "table without children, confirmed" : "table without children, simulated")
            << QStringList{QStringLiteral("recalcular-filhas"), QStringLiteral("@server"), QStringLiteral("--almoxarifado"), QStringLiteral("1"),
                           QStringLiteral("--tabela"), QStringLiteral("102"), confirm ? QStringLiteral("--confirmar") : QStringLiteral("--user")}
                   + (confirm ? QStringList{} : QStringList{QStringLiteral("DEMO")})
            << 0 << "A tabela 102 não tem tabelas filhas." << "out";
}

void TestCli::usageAndRules()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, mentions);
    QFETCH(QString, stream);
    Cli cli;
    // Replaces inside each element, so "@server" becomes "--server".
    arguments.replaceInStrings(QStringLiteral("@server"), QStringLiteral("--server"));
    const int at = int(arguments.indexOf(QStringLiteral("--server")));
    // Adds the real server only after a --server directly followed by --almoxarifado, so
    // {"planilha", "@server", "--almoxarifado", …} becomes {"planilha", "--server", server,
    // "--almoxarifado", …}; rows that already give a server value, such as nowhere or "sqlite:/x",
    // are left alone.
    if (at >= 0 && at + 1 < arguments.size() && arguments[at + 1] == u"--almoxarifado") arguments.insert(at + 1, cli.server);
    const Run r = cli.run(arguments);
    QCOMPARE(r.code, code);
    // The row says which stream must hold the text; the failure message shows both.
    const QString where = stream == u"out" ? r.out : r.err;
    QVERIFY2(where.contains(mentions), qPrintable(QStringLiteral("saída: %1\nerros: %2").arg(r.out, r.err)));
}

void TestCli::worksheetCsvIsTheLoadedWorksheet()
{
    Cli cli;
    // The worksheet as the screen loads it: the same statement and parameters into the same record.
    MemTable m;
    WorksheetRecord::defineFields(m);
    SqlStatement st = SqlStatement::fromCatalogue(*cli.connection, QStringLiteral("worksheet"));
    // The parameters the test pairs with the CLI run below (table 100, --base cmp); the row count
    // and cell checks require both to load the same records.
    st.setParams({{"codigo_almoxarifado", 1.0}, {"codigo_empresa", 1.0}, {"sequencial_tabela_preco", 1.0}, {"meses", 3.0}, {"base", 2}});
    st.open();
    m.appendFrom(st);
    // Runs planilha to the same file on each call, overwriting it, and returns its lines without
    // the byte-order mark, split on CRLF with empty pieces dropped.
    auto csvLines = [&](const QStringList &extra) {
        const QString file = cli.dir.filePath(QStringLiteral("planilha.csv"));
        const Run r = cli.run(QStringList{QStringLiteral("planilha")}
                              + cli.common(QStringList{QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--base"),
                                                       QStringLiteral("cmp"), QStringLiteral("--saida"), file}
                                           + extra));
        // QVERIFY returns from its enclosing function with no value when it fails, which would not
        // compile inside this lambda that returns a list; the inner void lambda takes that return,
        // records the failure and lets the outer one go on.
        [&] { QVERIFY2(r.code == 0, qPrintable(r.err)); }();
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        const QByteArray content = f.readAll();
        [&] { QVERIFY(content.startsWith("\xEF\xBB\xBF")); }();
        // mid(3) drops the three-byte mark checked just above.
        return QString::fromUtf8(content.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    };
    // The captions of the screen's grid, in its order.
    const QStringList captions = csvLines({}).value(0).split(u';');
    QCOMPARE(captions.mid(0, 4), (QStringList{QStringLiteral("Código"), QStringLiteral("Descrição"), QStringLiteral("Unid."),
                                              QStringLiteral("Atual")}));
    QVERIFY(captions.contains(QStringLiteral("Marg. %")));
    // With --campos, the field names; every number as the screen shows it, rounded to its decimals.
    const QStringList lines = csvLines({QStringLiteral("--campos")});
    // One header line plus one line per loaded record.
    QCOMPARE(lines.size(), m.recordCount() + 1);
    const QStringList header = lines[0].split(u';');
    QCOMPARE(header.size(), captions.size());
    // The name and decimals of each numeric column: 0 for the product code, 3 for quantities, 4
    // for costs, prices and margins.
    const std::pair<const char *, int> numbers[] = {{"CODIGO_PRODUTO", 0},         {"ESTOQUE", 3},          {"TRANSITO", 3},
                                                    {"CUSTO_MEDIO_PONDERADO", 4}, {"VALOR_REFERENCIA", 4}, {"CALCULADO", 4},
                                                    {"MARGEM", 4},                 {"MARGEM_ATUAL", 4}};
    for (int row = 0; row < m.recordCount(); ++row) {
        const QStringList cells = lines[row + 1].split(u';');
        for (const auto &[name, decimals] : numbers) {
            const int c = int(header.indexOf(QString::fromLatin1(name)));
            QVERIFY2(c >= 0, name);
            const QVariant loaded = m.value(row, m.fieldIndex(QString::fromLatin1(name)));
            // A null value must export as an empty cell, not as 0.
            if (loaded.isNull()) {
                QCOMPARE(cells[c], QString());
                continue;
            }
            // As the screen shows it (GridModel::formatNumber), without the thousands dots.
            const QString expected = decimals == 0 ? QString::number(qint64(loaded.toDouble()))
                                                   : DecimalNumber::format(loaded.toDouble(), decimals, false);
            QCOMPARE(cells[c], expected);
            // No 'e' anywhere, so no very large or very small number comes out in exponent form.
            QVERIFY2(!cells[c].contains(u'e'), qPrintable(cells[c]));
        }
    }
}

void TestCli::worksheetXlsOpens()
{
    LINUX_ONLY("leitor de .xls em Python");
    Cli cli;
    const QString file = cli.dir.filePath(QStringLiteral("planilha.xls"));
    const Run r = cli.run(QStringList{QStringLiteral("planilha")}
                          + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--saida"), file}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // readXls returns an "error" key when the book cannot be read, otherwise "cells": rows of cell
    // objects with "value", "format" and "fill".
    const QJsonObject book = readXls(file);
    QVERIFY2(!book.contains(QStringLiteral("error")), qPrintable(book.value(QStringLiteral("error")).toString()));
    const QJsonArray cells = book.value(QStringLiteral("cells")).toArray();
    QVERIFY(cells.size() > 3);
    auto cell = [&](int r, int c) { return cells[r].toArray()[c].toObject(); };
    // No empty first row: the bands, then the captions, then the products.
    QCOMPARE(cell(0, 0).value(QStringLiteral("value")).toString(), QStringLiteral("Produto"));
    QStringList row1;
    // The number of columns is taken from the caption row.
    const int columns = cells[1].toArray().size();
    for (int c = 0; c < columns; ++c) row1 << cell(1, c).value(QStringLiteral("value")).toString();
    QCOMPARE(row1.value(0), QStringLiteral("Código"));
    // Codes as whole numbers without separators, and the screen's decimals: quantities 3, prices and margins 4.
    const std::pair<QString, QString> formats[] = {{QStringLiteral("Código"), QStringLiteral("0")},
                                                   {QStringLiteral("Atual"), QStringLiteral("#,##0.000;-#,##0.000")},
                                                   {QStringLiteral("CMP"), QStringLiteral("#,##0.0000;-#,##0.0000")},
                                                   {QStringLiteral("Marg. %"), QStringLiteral("#,##0.0000;-#,##0.0000")}};
    for (const auto &[caption, format] : formats) {
        const int c = int(row1.indexOf(caption));
        QVERIFY2(c >= 0, qPrintable(caption));
        // The format is read from row 2, the first product row, under each caption.
        QCOMPARE(cell(2, c).value(QStringLiteral("format")).toString(), format);
    }
    // The band's header colour, as the screen's export writes it.
    QVERIFY(!cell(1, int(row1.indexOf(QStringLiteral("Atual")))).value(QStringLiteral("fill")).isNull());
}

void TestCli::applySimulatesThenWrites()
{
    Cli cli;
    const auto products = cli.twoProducts();
    QCOMPARE(products.size(), 2);
    // CRLF line ends with a caption line, as a spreadsheet would save them.
    QByteArray csv = "codigo;preco\r\n";
    // Each price raised by 10% and written with two places and a comma: 10.00 becomes "11,00".
    for (const auto &[code, price] : products) csv += QByteArray::number(code) + ';' + QByteArray::number(price * 1.1, 'f', 2).replace('.', ',') + "\r\n";
    const QString list = cli.writeFile(QStringLiteral("precos.csv"), csv);
    const QString before = cli.prices();
    const QStringList args = QStringList{QStringLiteral("aplicar")} + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"),
                                                                                  QStringLiteral("--precos"), list});
    // Without --confirmar: what would change, nothing written.
    Run r = cli.run(args);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The dry run names table 100 with its description and count, and also child table 101, whose
    // prices would follow.
    QVERIFY2(r.out.contains(QStringLiteral("Tabela 100 - Tabela Referência Varejo: 2 alterado(s)")), qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("Tabela 101")));
    QCOMPARE(cli.prices(), before);
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
    // The dry run used no sequence numbers: every sequence but SQ_ITEM_PRECO stays at 0.
    QCOMPARE(cli.scalar(QStringLiteral("SELECT sum(ULTIMO_VALOR) FROM DALVO_VEN.SEQUENCIAS WHERE NOME_SEQUENCIA <> 'SQ_ITEM_PRECO'")).toInt(), 0);
    // With --confirmar: written as "Aplicar Preços" writes it.
    r = cli.run(args + QStringList{QStringLiteral("--confirmar")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(r.out.contains(QStringLiteral("Atualização concluída com sucesso!")));
    // Each expected price goes through the same two-place rounding as the file, so the compare is
    // against the exact value written.
    for (const auto &[code, price] : products)
        QCOMPARE(cli.scalar(QStringLiteral("SELECT i.PRECO FROM DALVO_VEN.ITEM_PRECO i JOIN DALVO_VEN.PRODUTO p ON p.SEQUENCIAL_PRODUTO = "
                                           "i.SEQUENCIAL_PRODUTO WHERE i.SEQUENCIAL_TABELA_PRECO = 1 AND p.CODIGO_PRODUTO = %1")
                                .arg(code)).toDouble(),
                 QString::number(price * 1.1, 'f', 2).toDouble());
    // Count and flag joined in one scalar: exactly one entry, marked as having updated the child
    // tables.
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) || '|' || max(ATUALIZOU_TABELA_FILHA) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toString(),
             QStringLiteral("1|1"));
    QCOMPARE(cli.scalar(QStringLiteral("SELECT TIPO_BASE FROM DALVO_VEN.HIST_PRECIFICACAO_PROD LIMIT 1")).toString(), QStringLiteral("Última Entrada"));
    // Adjustment headers were written, at least two of them.
    QVERIFY(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO")).toInt() >= 2);
}

void TestCli::badPriceListsWriteNothing_data()
{
    // After a good first line (line 2), the lines below; each listed (line, reason) must be named once, and
    // nothing written. "@1" and "@2" are two products of the worksheet.
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QStringList>("expected");
    auto one = [](const char *reason) { return QStringList{QStringLiteral("linha 3 (") + QString(), QString::fromUtf8(reason)}; };
    QTest::newRow("unknown product") << QByteArray("999999;10,00") << one("não está na planilha");
    QTest::newRow("repeated product") << QByteArray("@1;12,00") << one("repetido (já na linha 2)");
    QTest::newRow("price zero") << QByteArray("@2;0") << one("maior que zero");
    QTest::newRow("negative price") << QByteArray("@2;-3,5") << one("maior que zero");
    // 0.00001 rounded to four places is 0.0000, which is not above zero.
    QTest::newRow("rounds to zero at 4 decimals") << QByteArray("@2;0,00001") << one("arredondado a 4 casas é zero");
    // NUMBER(14,4) leaves 14 − 4 = 10 digits before the decimal point; eleven nines is one too
    // many.
    QTest::newRow("beyond NUMBER(14,4)") << QByteArray("@2;99999999999") << one("passa do maior");
    // A point followed by exactly three digits with no comma could be a thousands dot or a decimal
    // point, so it is refused and both unambiguous forms are suggested.
    QTest::newRow("thousands dot without a comma part") << QByteArray("@2;1.234") << one("use 1234 ou 1.234,00");
    QTest::newRow("a point and three places") << QByteArray("@2;12.500") << one("use 1234 ou 1.234,00");
    QTest::newRow("the other way round") << QByteArray("@2;1,234.56") << one("use 1234 ou 1.234,00");
    // A group of two digits after the dot cannot be a thousands group.
    QTest::newRow("group of two digits") << QByteArray("@2;1.23,00") << one("use 1234 ou 1.234,00");
    QTest::newRow("unreadable price") << QByteArray("@2;doze") << one("preço ilegível");
    QTest::newRow("unreadable code") << QByteArray("X12;5") << one("código de produto ilegível");
    QTest::newRow("three fields") << QByteArray("@2;5;6") << one("separados por");
    // A byte that does not form valid UTF-8 in a file read as UTF-8.
    QTest::newRow("other encoding") << QByteArray("@2;5 \xE7") << one("UTF-8");
    QTest::newRow("three repetitions, each once")
        << QByteArray("@1;1\n@1;2\n@1;3")
        << QStringList{QStringLiteral("linha 3 ("), QStringLiteral("já na linha 2"), QStringLiteral("linha 4 ("), QStringLiteral("já na linha 2"),
                       QStringLiteral("linha 5 ("), QStringLiteral("já na linha 2")};
    // A line of 100,000 bytes gives one message, which the length check in the test keeps under
    // 250 characters.
    QTest::newRow("a huge line is cut") << QByteArray("@2;") + QByteArray(100000, 'x') << one("preço ilegível");
}

void TestCli::badPriceListsWriteNothing()
{
    QFETCH(QByteArray, lines);
    QFETCH(QStringList, expected);
    Cli cli;
    const auto products = cli.twoProducts();
    // The placeholders become two real codes of the worksheet, so only the intended fault is in
    // each line.
    lines.replace("@1", QByteArray::number(products[0].first)).replace("@2", QByteArray::number(products[1].first));
    const QString list = cli.writeFile(QStringLiteral("precos.csv"), "codigo;preco\n" + QByteArray::number(products[0].first) + ";11,00\n" + lines + "\n");
    const QString before = cli.prices();
    const Run r = cli.run(QStringList{QStringLiteral("aplicar")} + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"),
                                                                                QStringLiteral("--precos"), list, QStringLiteral("--confirmar")}));
    QCOMPARE(r.code, 1);
    // One message per bad line, in order, naming what the table expects; the good line 2 is not named.
    const QStringList messages = r.err.split(u'\n', Qt::SkipEmptyParts).filter(QStringLiteral("linha "));
    // expected holds (start, reason) pairs, so half its size is the number of messages.
    QCOMPARE(messages.size(), expected.size() / 2);
    for (qsizetype i = 0; i < messages.size(); ++i) {
        QVERIFY2(messages[i].startsWith(expected[2 * i]) && messages[i].contains(expected[2 * i + 1]), qPrintable(messages[i]));
        QVERIFY2(messages[i].size() < 250, qPrintable(messages[i].left(300))); // the line's text cut to 80 characters
    }
    QCOMPARE(cli.prices(), before);
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
}

void TestCli::undoAndRecomputeAndHistory()
{
    LINUX_ONLY("leitor de .xls em Python");
    Cli cli;
    const auto products = cli.twoProducts();
    const QString list = cli.writeFile(QStringLiteral("precos.csv"), QByteArray::number(products[0].first) + ";99,99\n");
    const QString original = cli.prices();
    Run r = cli.run(QStringList{QStringLiteral("aplicar")} + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"),
                                                                          QStringLiteral("--precos"), list, QStringLiteral("--confirmar")}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QString applied = cli.prices();
    QVERIFY(applied != original);
    // History of the day lists the entry of the company's table 100 only: another company's table 100 has one too.
    cli.connection->executeBlock(QStringLiteral(
        "INSERT INTO DALVO_VEN.TABELA_PRECO (SEQUENCIAL_TABELA_PRECO, CODIGO_EMPRESA, NUMERO_TABELA, DESCRICAO) VALUES (900, 2, 100, 'Outra; empresa');"
        "INSERT INTO DALVO_VEN.HISTORICO_PRECIFICACAO (ID_HISTORICO_PRECIFICACAO, SEQUENCIAL_TABELA_PRECO, USUARIO, DATA, ATUALIZOU_TABELA_FILHA) "
        "  VALUES (77, 900, 'OUTRO', datetime('now', 'localtime'), 0)"), {});
    // Both --de and --ate are today, so the listing covers the entry just made and entry 77.
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    const QStringList listing{QStringLiteral("historico"), QStringLiteral("--server"), cli.server, QStringLiteral("--company"), QStringLiteral("1"),
                              QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--de"), today, QStringLiteral("--ate"), today};
    r = cli.run(listing);
    QStringList lines = r.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Exactly the header and one entry: entry 77 of company 2 is left out.
    QVERIFY2(r.code == 0 && lines.size() == 2, qPrintable(r.out + r.err));
    QCOMPARE(lines[0], QStringLiteral("Histórico;Data;Usuário;Tabela Base;Descrição;Atualizou Tabelas Filhas"));
    // Entry 1, marked "Sim" because the apply also updated the child tables.
    QVERIFY2(lines[1].startsWith(QStringLiteral("1;")) && lines[1].endsWith(QStringLiteral(";Sim")), qPrintable(lines[1]));
    // The other company's entry, asked for: its description quoted where it holds the separator.
    QStringList otherCompany = listing;
    // The same listing, asked for as company 2.
    otherCompany[otherCompany.indexOf(QStringLiteral("--company")) + 1] = QStringLiteral("2");
    r = cli.run(otherCompany);
    // The description holds the separator, so it is written inside quotes.
    QVERIFY2(r.out.contains(QStringLiteral("77;")) && r.out.contains(QStringLiteral("\"Outra; empresa\"")), qPrintable(r.out + r.err));
    // With its products: one line per product, with the prices.
    r = cli.run(listing + QStringList{QStringLiteral("--produtos"), QStringLiteral("--campos")});
    lines = r.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QVERIFY2(r.code == 0 && lines.size() == 2, qPrintable(r.out + r.err));
    QVERIFY(lines[0].endsWith(QStringLiteral(";CODIGO_PRODUTO;DESCRICAO_PRODUTO;PRECO_ANTERIOR;PRECO_CALCULADO;PRECO_AJUSTADO")));
    // The price appears with four places and a comma: 99,9900.
    QVERIFY2(lines[1].contains(QStringLiteral(";%1;").arg(products[0].first)) && lines[1].endsWith(QStringLiteral(";99,9900")), qPrintable(lines[1]));
    // To a spreadsheet, read back: the captions on the first row.
    const QString xls = cli.dir.filePath(QStringLiteral("historico.xls"));
    r = cli.run(listing + QStringList{QStringLiteral("--produtos"), QStringLiteral("--saida"), xls});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // Picks cells by "row:column": the first caption, the entry id and column 10, which holds the
    // adjusted price as a number.
    const QJsonObject book = readXls(xls, {QStringLiteral("0:0"), QStringLiteral("1:0"), QStringLiteral("1:10")});
    QCOMPARE(book.value(QStringLiteral("picked")).toObject().value(QStringLiteral("0:0")).toObject().value(QStringLiteral("value")).toString(),
             QStringLiteral("Histórico"));
    QCOMPARE(book.value(QStringLiteral("picked")).toObject().value(QStringLiteral("1:0")).toObject().value(QStringLiteral("value")).toDouble(), 1.0);
    QCOMPARE(book.value(QStringLiteral("picked")).toObject().value(QStringLiteral("1:10")).toObject().value(QStringLiteral("value")).toDouble(), 99.99);
    // Entry 77 is removed so the later history counts start again from company 1's single entry.
    cli.connection->executeBlock(QStringLiteral("DELETE FROM DALVO_VEN.HISTORICO_PRECIFICACAO WHERE ID_HISTORICO_PRECIFICACAO = 77"), {});
    // Undo: simulated first (nothing changes), then done.
    const QStringList undo = QStringList{QStringLiteral("desfazer")} + cli.common({QStringLiteral("--historico"), QStringLiteral("1")});
    r = cli.run(undo);
    // The simulated undo reports one product and leaves the applied prices in place.
    QVERIFY2(r.code == 0 && r.out.contains(QStringLiteral("1 alterado(s)")), qPrintable(r.out + r.err));
    QCOMPARE(cli.prices(), applied);
    r = cli.run(undo + QStringList{QStringLiteral("--confirmar")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // After the undo, the history row is gone and the product has its first price again.
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
    QCOMPARE(cli.scalar(QStringLiteral("SELECT i.PRECO FROM DALVO_VEN.ITEM_PRECO i JOIN DALVO_VEN.PRODUTO p ON p.SEQUENCIAL_PRODUTO = "
                                       "i.SEQUENCIAL_PRODUTO WHERE i.SEQUENCIAL_TABELA_PRECO = 1 AND p.CODIGO_PRODUTO = %1")
                            .arg(products[0].first)).toDouble(),
             products[0].second);
    r = cli.run(undo + QStringList{QStringLiteral("--confirmar")});
    // The entry no longer exists, so a second undo is refused with exit 1.
    QCOMPARE(r.code, 1); // gone
    // Recompute the children of 100 after a formula was edited.
    const int headers = cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO")).toInt();
    // A new formula for child table 101, so the recompute has different prices to write.
    cli.connection->executeBlock(QStringLiteral("UPDATE DALVO_VEN.TABELA_PRECO SET FORMULA = 'preco_base*2' WHERE NUMERO_TABELA = 101"), {});
    const QStringList recompute = QStringList{QStringLiteral("recalcular-filhas")} + cli.common({QStringLiteral("--tabela"), QStringLiteral("100")});
    r = cli.run(recompute);
    QVERIFY2(r.code == 0 && r.out.contains(QStringLiteral("Tabela 101")), qPrintable(r.out + r.err));
    // The simulated recompute adds no adjustment header.
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO")).toInt(), headers);
    r = cli.run(recompute + QStringList{QStringLiteral("--confirmar")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const int children = cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.TABELA_PRECO WHERE SEQUENCIAL_TABELA_BASE = 1")).toInt();
    QVERIFY(children >= 2);
    // One adjustment header per child table of base table 1.
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO")).toInt(), headers + children);
    // Counts items of table 2 whose price differs from round(base × 2, 4), taking only base prices
    // above zero with no payment condition; a count of 0 means every such price follows the new
    // formula.
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.ITEM_PRECO c JOIN DALVO_VEN.ITEM_PRECO b ON b.SEQUENCIAL_PRODUTO = "
                                       "c.SEQUENCIAL_PRODUTO AND b.SEQUENCIAL_TABELA_PRECO = 1 WHERE c.SEQUENCIAL_TABELA_PRECO = 2 "
                                       "AND b.PRECO > 0 AND c.PRECO <> round(b.PRECO * 2, 4) AND b.SEQUENCIAL_CONDICAO_PAGAMENTO IS NULL")).toInt(),
             0);
}

void TestCli::wholePriceLists_data()
{
    // Whole files ("@1", "@2": two products of the worksheet), simulated: exit 0 when taken, 1 and each
    // problem named (in order, with what it must mention) when refused; nothing is ever written here.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("mentions");
    // Byte-order mark FF FE, then each UTF-16 code unit low byte first: 'c' (0x0063) becomes 63
    // 00.
    auto utf16 = [](const QString &text) {
        QByteArray out("\xFF\xFE", 2);
        for (const QChar c : text) out += char(c.unicode() & 0xFF), out += char(c.unicode() >> 8);
        return out;
    };
    QTest::newRow("mistyped products at the top are named")
        << QByteArray("I@1;12,50\nO@2;99,00\n@1;1,00\n") << 1
        << QStringList{QStringLiteral("linha 1 (produto I"), QStringLiteral("linha 2 (produto O")};
    QTest::newRow("a sign before the code") << QByteArray("+@1;1,00\n") << 1 << QStringList{QStringLiteral("linha 1 (produto +")};
    // A quoted first line is read as data, not as a caption, so "codigo X" is a bad product code.
    QTest::newRow("a quoted code is not a caption") << QByteArray("\"codigo X\";1,00\n@1;1,00\n") << 1 << QStringList{QStringLiteral("linha 1 (produto codigo X)")};
    // Quotes around cells are removed; "2.5" has one decimal place after the point, so it is not
    // ambiguous.
    QTest::newRow("quoted caption and quoted lines") << QByteArray("\"codigo\";\"preco\"\n\"@1\";\"1,50\"\n\"@2\";\"2.5\"\n") << 0 << QStringList{};
    QTest::newRow("caption in words with accents") << QByteArray("Código do Produto;Preço\n@1;1,00\n") << 0 << QStringList{};
    // Only the first line may be a caption; a repeated one is reported as a bad product.
    QTest::newRow("a second caption line is a problem") << QByteArray("codigo;preco\ncodigo;preco\n@1;1,00\n") << 1
                                                        << QStringList{QStringLiteral("linha 2 (produto codigo)")};
    // The explicit length of 19 keeps the NUL that the literal would otherwise end at; "1\0" "5"
    // is split so that \0 is not read together with the 5. The report shows the NUL as \x00.
    QTest::newRow("a NUL does not cut the report")
        << QByteArray("@1;1,00\n@2;1\0" "5\nX;5\n", 19) << 1
        << QStringList{QStringLiteral("linha 2 (produto @2): preço ilegível — @2;1\\x005"), QStringLiteral("linha 3 (produto X)")};
    // With its mark, UTF-16 is taken like UTF-8.
    QTest::newRow("UTF-16 with its byte-order mark") << utf16(QStringLiteral("codigo;preco\r\n@1;1,00\r\n")) << 0 << QStringList{};
    QTest::newRow("lines ending in a lone CR") << QByteArray("codigo;preco\r@1;1,00\r@2;x\r") << 1
                                               << QStringList{QStringLiteral("linha 3 (produto @2): preço ilegível — @2;x")};
    // Four hundred nines must be refused as too large, not overflow.
    QTest::newRow("a price of 400 digits") << QByteArray("@1;") + QByteArray(400, '9') << 1 << QStringList{QStringLiteral("passa do maior")};
    QTest::newRow("every line quoted, all good") << QByteArray("\"@1\";\"1,00\"\n") << 0 << QStringList{};
}

void TestCli::wholePriceLists()
{
    QFETCH(QByteArray, file);
    QFETCH(int, code);
    QFETCH(QStringList, mentions);
    Cli cli;
    const auto products = cli.twoProducts();
    const QByteArray p1 = QByteArray::number(products[0].first), p2 = QByteArray::number(products[1].first);
    // Byte replacement works for the plain files only: in UTF-16 the text "@1" is '@', 0, '1', 0,
    // so the bytes "@1" never occur next to each other.
    file.replace("@1", p1).replace("@2", p2);
    // UTF-16: the placeholders were written as UTF-16 too.
    if (file.startsWith("\xFF\xFE")) {
        // The code units after the two-byte mark, decoded so the placeholders can be replaced as
        // text and encoded back.
        QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(file.constData() + 2), (file.size() - 2) / 2);
        text.replace(QStringLiteral("@1"), QString::fromLatin1(p1)).replace(QStringLiteral("@2"), QString::fromLatin1(p2));
        file = QByteArray("\xFF\xFE", 2);
        for (const QChar c : text) file += char(c.unicode() & 0xFF), file += char(c.unicode() >> 8);
    }
    const QString list = cli.writeFile(QStringLiteral("precos.csv"), file);
    const QString before = cli.prices();
    const CliRun r = cli.run(QStringList{QStringLiteral("aplicar")} + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"),
                                                                                   QStringLiteral("--precos"), list}));
    QVERIFY2(r.code == code, qPrintable(r.err));
    // Control characters from the file must be escaped in the report, as \x00 is in the NUL row.
    QVERIFY2(!r.err.contains(u'\r') && !r.err.contains(QChar(0)), "a control character reached the terminal");
    // Keeps only the lines that begin "linha <number>", the ones that name a file line.
    const QStringList named = r.err.split(u'\n', Qt::SkipEmptyParts).filter(QRegularExpression(QStringLiteral("^linha \\d+")));
    QCOMPARE(named.size(), mentions.size());
    for (qsizetype i = 0; i < mentions.size(); ++i) {
        QString m = mentions[i];
        // The expected texts use the same placeholders, so they get the same codes.
        m.replace(QStringLiteral("@1"), QString::fromLatin1(p1)).replace(QStringLiteral("@2"), QString::fromLatin1(p2));
        QVERIFY2(named[i].contains(m), qPrintable(named[i] + QStringLiteral(" / ") + m));
    }
    // A file that is taken, with no --confirmar, is reported as a simulation.
    if (code == 0) QVERIFY2(r.out.contains(QStringLiteral("Simulação")), qPrintable(r.out));
    // No --confirmar is given anywhere here, so prices and history never change.
    QCOMPARE(cli.prices(), before);
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
}

void TestCli::onlyOrdinaryPriceFiles()
{
    LINUX_ONLY("dispositivos e FIFOs");
    // A device that never ends, and a folder: refused at once, nothing read without limit, nothing written.
    Cli cli;
    // A device with no end and the test's own folder are both given as the price file.
    for (const QString &path : {QStringLiteral("/dev/zero"), cli.dir.path()}) {
        QElapsedTimer t;
        t.start();
        const CliRun r = cli.run(QStringList{QStringLiteral("aplicar")} + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"),
                                                                                       QStringLiteral("--precos"), path, QStringLiteral("--confirmar")}));
        // Exit 1 here, whereas the same kinds given as a password file end with 2.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("não é um arquivo comum")), qPrintable(r.err));
        QVERIFY(t.elapsed() < 30000);
    }
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
}

void TestCli::failedWritesAreNotDone_data()
{
    QTest::addColumn<QString>("output"); // a file name, or "-" for standard output
    QTest::newRow("csv") << QStringLiteral("planilha.csv");
    QTest::newRow("xls") << QStringLiteral("planilha.xls");
    QTest::newRow("standard output") << QStringLiteral("-");
}

void TestCli::failedWritesAreNotDone()
{
    LINUX_ONLY("ulimit e /dev/full");
    // Under a file-size limit of 4 KB the output cannot be written: exit 3 with the reason in words, and no
    // partial file under the target's name.
    QFETCH(QString, output);
    Cli cli;
    // The file-size limit is set in the shell, then exec keeps it for the tool.
    const QStringList limited{QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("ulimit -f 8; exec \"$0\" \"$@\"")};
    std::unique_ptr<QProcess> p;
    const QString target = cli.dir.filePath(output);
    if (output == u"-") {
        // historico to standard output, which is a file under the same limit.
        const QString sink = cli.dir.filePath(QStringLiteral("saida.txt"));
        // A history with lines to print, more than the limit: every product applied first.
        QByteArray lines;
        // Codes that repeat in the worksheet are listed only once, because a repeated product
        // makes the whole file be refused.
        QSet<qint64> seen;
        for (const auto &[code, price] : cli.worksheetProducts())
            if (!seen.contains(code)) seen.insert(code), lines += QByteArray::number(code) + ";99,99\n";
        const QString list = cli.writeFile(QStringLiteral("precos.csv"), lines);
        QCOMPARE(cli.run(QStringList{QStringLiteral("aplicar")} + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--precos"),
                                                                              list, QStringLiteral("--confirmar")})).code, 0);
        // historico with --produtos from yesterday to tomorrow, which covers today's entry;
        // standard output goes to sink under ulimit -f 1, too small for the listing.
        p = cli.start({QStringLiteral("historico"), QStringLiteral("--server"), cli.server, QStringLiteral("--company"), QStringLiteral("1"),
                       QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--produtos"), QStringLiteral("--de"),
                       QDate::currentDate().addDays(-1).toString(QStringLiteral("dd/MM/yyyy")), QStringLiteral("--ate"),
                       QDate::currentDate().addDays(1).toString(QStringLiteral("dd/MM/yyyy"))},
                      {QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("ulimit -f 1; exec \"$0\" \"$@\" > '%1'").arg(sink)});
        const CliRun r = CliDatabase::finish(*p);
        // Exit 3, with the size limit given as the reason.
        QCOMPARE(r.code, 3);
        QVERIFY2(r.err.contains(QStringLiteral("Não foi possível escrever na saída padrão: o arquivo passaria do tamanho máximo permitido")),
                 qPrintable(r.err));
        // The same to a device that is always full.
        p = cli.start({QStringLiteral("historico"), QStringLiteral("--server"), cli.server, QStringLiteral("--company"), QStringLiteral("1"),
                       QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--de"), QStringLiteral("01/01/2000"),
                       QStringLiteral("--ate"), QStringLiteral("31/12/2099")},
                      {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" > /dev/full")});
        const CliRun full = CliDatabase::finish(*p);
        QCOMPARE(full.code, 3);
        QVERIFY2(full.err.contains(QStringLiteral("não há espaço no disco")), qPrintable(full.err));
        // The standard-output row ends here; the rest of the test is for file targets.
        return;
    }
    // planilha to the target under the 8-block limit set in the limited wrapper.
    p = cli.start(QStringList{QStringLiteral("planilha")} + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--saida"), target}),
                  limited);
    const CliRun r = CliDatabase::finish(*p);
    QCOMPARE(r.code, 3);
    QVERIFY2(r.err.contains(QStringLiteral("Não foi possível gravar o arquivo %1: o arquivo passaria do tamanho máximo permitido").arg(target)),
             qPrintable(r.err));
    // No success message was printed for the failed file.
    QVERIFY2(!r.err.contains(QStringLiteral("gravados")), qPrintable(r.err));
    QVERIFY(!QFile::exists(target));
    // No file starting with "planilha" is left in the folder, so no partial file under any other
    // name either.
    QCOMPARE(QDir(cli.dir.path()).entryList({QStringLiteral("planilha*")}), QStringList());
}

void TestCli::dryRunEndsAsTheRealRun_data()
{
    // A child table whose formula does not parse (exit 1), or whose writes fail (exit 3): the dry run ends as
    // the real run does, for aplicar and for recalcular-filhas.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<int>("code");
    // The formula has an unclosed parenthesis, so it cannot be parsed.
    const QString formula = QStringLiteral("UPDATE DALVO_VEN.TABELA_PRECO SET FORMULA = 'preco_base*(1+' WHERE NUMERO_TABELA = 101");
    // A trigger that aborts every insert into AJUSTE_PRECO_ITEM, so the child tables' writes fail.
    const QString trigger = QStringLiteral("CREATE TRIGGER DALVO_VEN.FALHA BEFORE INSERT ON AJUSTE_PRECO_ITEM BEGIN SELECT RAISE(ABORT, 'recusado'); END");
    for (const char *command : {"aplicar", "recalcular-filhas"}) {
        // Two rows per command: the bad formula expects 1, the refused writes expect 3.
        QTest::newRow(qPrintable(QStringLiteral("%1, formula that does not parse").arg(QLatin1String(command)))) << QString::fromLatin1(command) << formula << 1;
        QTest::newRow(qPrintable(QStringLiteral("%1, child writes refused").arg(QLatin1String(command)))) << QString::fromLatin1(command) << trigger << 3;
    }
}

void TestCli::dryRunEndsAsTheRealRun()
{
    QFETCH(QString, command);
    QFETCH(QString, breakage);
    QFETCH(int, code);
    Cli cli;
    {
        QSqlQuery q(cli.connection->database());
        QVERIFY2(q.exec(breakage), qPrintable(q.lastError().text()));
    }
    const auto products = cli.twoProducts();
    const QString list = cli.writeFile(QStringLiteral("precos.csv"), QByteArray::number(products[0].first) + ";99,99\n");
    QStringList args{command};
    args += cli.common({QStringLiteral("--tabela"), QStringLiteral("100")});
    if (command == u"aplicar") args += {QStringLiteral("--precos"), list};
    const QString before = cli.prices();
    // The dry run comes first and must leave the prices unchanged.
    const CliRun dry = cli.run(args);
    QCOMPARE(cli.prices(), before);
    // The real run comes afterwards, on the same data the dry run saw.
    const CliRun real = cli.run(args + QStringList{QStringLiteral("--confirmar")});
    QVERIFY2(real.code == code, qPrintable(real.err));
    QVERIFY2(dry.code == code, qPrintable(dry.err));
    // Neither failure can print the success message.
    QVERIFY(!real.out.contains(QStringLiteral("concluída")));
}

void TestCli::undoChecksTheCompany()
{
    // An entry of company 1's table, undone as company 2: refused, nothing undone; as company 1 it is undone.
    Cli cli;
    const auto products = cli.twoProducts();
    const QString list = cli.writeFile(QStringLiteral("precos.csv"), QByteArray::number(products[0].first) + ";99,99\n");
    QCOMPARE(cli.run(QStringList{QStringLiteral("aplicar")} + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--precos"),
                                                                          list, QStringLiteral("--confirmar")})).code, 0);
    const QString id = cli.scalar(QStringLiteral("SELECT max(ID_HISTORICO_PRECIFICACAO) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toString();
    const QString applied = cli.prices();
    // --almoxarifado is the last option so that each run below appends the warehouse number and
    // its company.
    const QStringList undo{QStringLiteral("desfazer"), QStringLiteral("--server"), cli.server, QStringLiteral("--historico"), id,
                           QStringLiteral("--confirmar"), QStringLiteral("--almoxarifado")};
    // From company 2's own warehouse (20): the entry is of another company's table.
    const CliRun other = cli.run(undo + QStringList{QStringLiteral("20"), QStringLiteral("--company"), QStringLiteral("2")});
    QCOMPARE(other.code, 1);
    QVERIFY2(other.err.contains(QStringLiteral("de outra empresa, não da empresa 2; nada foi desfeito")), qPrintable(other.err));
    QCOMPARE(cli.prices(), applied);
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 1);
    // The same entry, as company 1 from warehouse 1, is undone.
    const CliRun own = cli.run(undo + QStringList{QStringLiteral("1"), QStringLiteral("--company"), QStringLiteral("1")});
    QVERIFY2(own.code == 0, qPrintable(own.err));
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
}

void TestCli::fieldNamesInXlsHaveNoBandRow()
{
    LINUX_ONLY("leitor de .xls em Python");
    Cli cli;
    const QString file = cli.dir.filePath(QStringLiteral("campos.xls"));
    const CliRun r = cli.run(QStringList{QStringLiteral("planilha")}
                             + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--saida"), file, QStringLiteral("--campos")}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QJsonObject book = readXls(file);
    const QJsonArray cells = book.value(QStringLiteral("cells")).toArray();
    // The first cell of the first row is already a field name: with --campos there is no band row
    // above the header.
    QCOMPARE(cells[0].toArray()[0].toObject().value(QStringLiteral("value")).toString(), QStringLiteral("CODIGO_PRODUTO"));
}

// QTEST_GUILESS_MAIN gives a main() with a QCoreApplication and no GUI; the .moc include is needed
// because TestCli has Q_OBJECT inside this .cpp.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
