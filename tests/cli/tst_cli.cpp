// The command-line tool, end to end: the executable is run on a small stand-in database and the database and
// its output files are checked afterwards.

#include "CliDatabase.h"
#include "DbConnection.h"
#include "MemTable.h"
#include "SqlStatement.h"
#include "StandInDatabase.h"
#include "WorksheetRecord.h"
#include "XlsReader.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {
using Run = CliRun;

class Cli : public CliDatabase
{
public:
    QStringList common(const QStringList &more = {}) const
    {
        return QStringList{QStringLiteral("--server"), server, QStringLiteral("--almoxarifado"), QStringLiteral("1")} + more;
    }
    // Two products of the worksheet of table 100 with their current prices.
    QList<std::pair<qint64, double>> twoProducts() const { return worksheetProducts(2); }
};
} // namespace

class TestCli : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void usageAndRules_data();
    void usageAndRules();
    void worksheetCsvIsTheLoadedWorksheet();
    void worksheetXlsOpens();
    void applySimulatesThenWrites();
    void badPriceListsWriteNothing_data();
    void badPriceListsWriteNothing();
    void undoAndRecomputeAndHistory();
};

void TestCli::usageAndRules_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("no command") << QStringList{} << 2 << "uso:";
    QTest::newRow("unknown command") << QStringList{QStringLiteral("vender")} << 2 << "comando desconhecido";
    QTest::newRow("help") << QStringList{QStringLiteral("aplicar"), QStringLiteral("--help")} << 0 << "--confirmar";
    QTest::newRow("missing option") << QStringList{QStringLiteral("planilha"), QStringLiteral("--server"), QStringLiteral("sqlite:/x")} << 2
                                    << "--saida";
    QTest::newRow("unknown warehouse") << QStringList{QStringLiteral("planilha"), QStringLiteral("@server"), QStringLiteral("--almoxarifado"),
                                                      QStringLiteral("999"), QStringLiteral("--tabela"), QStringLiteral("100"),
                                                      QStringLiteral("--saida"), QStringLiteral("x.csv")}
                                       << 1 << "O almoxarifado informado não foi encontrado!";
    QTest::newRow("unknown table") << QStringList{QStringLiteral("planilha"), QStringLiteral("@server"), QStringLiteral("--almoxarifado"),
                                                  QStringLiteral("1"), QStringLiteral("--tabela"), QStringLiteral("777"),
                                                  QStringLiteral("--saida"), QStringLiteral("x.csv")}
                                   << 1 << "Número de Tabela não localizado!";
    QTest::newRow("database missing") << QStringList{QStringLiteral("historico"), QStringLiteral("--server"), QStringLiteral("sqlite:/nada/aqui"),
                                                     QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--de"),
                                                     QStringLiteral("01/01/2026"), QStringLiteral("--ate"), QStringLiteral("31/12/2026")}
                                      << 3 << "/nada/aqui";
}

void TestCli::usageAndRules()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, mentions);
    Cli cli;
    arguments.replaceInStrings(QStringLiteral("@server"), QStringLiteral("--server"));
    const int at = int(arguments.indexOf(QStringLiteral("--server")));
    if (at >= 0 && at + 1 < arguments.size() && arguments[at + 1] == u"--almoxarifado") arguments.insert(at + 1, cli.server);
    const Run r = cli.run(arguments);
    QCOMPARE(r.code, code);
    const QString all = r.out + r.err;
    QVERIFY2(all.contains(mentions), qPrintable(all));
}

void TestCli::worksheetCsvIsTheLoadedWorksheet()
{
    Cli cli;
    const QString file = cli.dir.filePath(QStringLiteral("planilha.csv"));
    const Run r = cli.run(QStringList{QStringLiteral("planilha")}
                          + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--base"), QStringLiteral("cmp"),
                                        QStringLiteral("--saida"), file}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The worksheet as the screen loads it: the same statement and parameters into the same record.
    MemTable m;
    WorksheetRecord::defineFields(m);
    SqlStatement st = SqlStatement::fromCatalogue(*cli.connection, QStringLiteral("worksheet"));
    st.setParams({{"codigo_almoxarifado", 1.0}, {"codigo_empresa", 1.0}, {"sequencial_tabela_preco", 1.0}, {"meses", 3.0}, {"base", 2}});
    st.open();
    m.appendFrom(st);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray content = f.readAll();
    QVERIFY(content.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(content.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), m.recordCount() + 1);
    const QStringList header = lines[0].split(u';');
    QCOMPARE(header.size(), m.fieldCount());
    for (int row = 0; row < m.recordCount(); ++row) {
        const QStringList cells = lines[row + 1].split(u';');
        for (const char *name : {"CODIGO_PRODUTO", "ESTOQUE", "TRANSITO", "CUSTO_MEDIO_PONDERADO", "VALOR_REFERENCIA", "CALCULADO"}) {
            const int c = int(header.indexOf(QString::fromLatin1(name)));
            QVERIFY(c >= 0);
            const double expected = m.value(row, c).toDouble();
            const double written = QString(cells[c]).replace(u',', u'.').toDouble();
            QVERIFY2(qAbs(written - expected) <= 1e-9 * qMax(1.0, qAbs(expected)), qPrintable(lines[row + 1]));
        }
    }
}

void TestCli::worksheetXlsOpens()
{
    Cli cli;
    const QString file = cli.dir.filePath(QStringLiteral("planilha.xls"));
    const Run r = cli.run(QStringList{QStringLiteral("planilha")}
                          + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--saida"), file}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QJsonObject book = readXls(file, {QStringLiteral("0:6")});
    QVERIFY2(!book.contains(QStringLiteral("error")), qPrintable(book.value(QStringLiteral("error")).toString()));
}

void TestCli::applySimulatesThenWrites()
{
    Cli cli;
    const auto products = cli.twoProducts();
    QCOMPARE(products.size(), 2);
    QByteArray csv = "codigo;preco\r\n";
    for (const auto &[code, price] : products) csv += QByteArray::number(code) + ';' + QByteArray::number(price * 1.1, 'f', 2).replace('.', ',') + "\r\n";
    const QString list = cli.writeFile(QStringLiteral("precos.csv"), csv);
    const QString before = cli.prices();
    const QStringList args = QStringList{QStringLiteral("aplicar")} + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"),
                                                                                  QStringLiteral("--precos"), list});
    // Without --confirmar: what would change, nothing written.
    Run r = cli.run(args);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("Tabela 100 - Tabela Referência Varejo: 2 alterado(s)")), qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("Tabela 101")));
    QCOMPARE(cli.prices(), before);
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
    QCOMPARE(cli.scalar(QStringLiteral("SELECT sum(ULTIMO_VALOR) FROM DALVO_VEN.SEQUENCIAS WHERE NOME_SEQUENCIA <> 'SQ_ITEM_PRECO'")).toInt(), 0);
    // With --confirmar: written as "Aplicar Preços" writes it.
    r = cli.run(args + QStringList{QStringLiteral("--confirmar")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(r.out.contains(QStringLiteral("Atualização concluída com sucesso!")));
    for (const auto &[code, price] : products)
        QCOMPARE(cli.scalar(QStringLiteral("SELECT i.PRECO FROM DALVO_VEN.ITEM_PRECO i JOIN DALVO_VEN.PRODUTO p ON p.SEQUENCIAL_PRODUTO = "
                                           "i.SEQUENCIAL_PRODUTO WHERE i.SEQUENCIAL_TABELA_PRECO = 1 AND p.CODIGO_PRODUTO = %1")
                                .arg(code)).toDouble(),
                 QString::number(price * 1.1, 'f', 2).toDouble());
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) || '|' || max(ATUALIZOU_TABELA_FILHA) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toString(),
             QStringLiteral("1|1"));
    QCOMPARE(cli.scalar(QStringLiteral("SELECT TIPO_BASE FROM DALVO_VEN.HIST_PRECIFICACAO_PROD LIMIT 1")).toString(), QStringLiteral("Última Entrada"));
    QVERIFY(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO")).toInt() >= 2);
}

void TestCli::badPriceListsWriteNothing_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown product") << QByteArray("999999;10,00") << "não está na planilha";
    QTest::newRow("duplicated product") << QByteArray("@1;12,00") << "repetido (já na linha 2)";
    QTest::newRow("price zero") << QByteArray("@2;0") << "maior que zero";
    QTest::newRow("negative price") << QByteArray("@2;-3,5") << "maior que zero";
    QTest::newRow("unreadable price") << QByteArray("@2;doze") << "preço ilegível";
    QTest::newRow("unreadable code") << QByteArray("X12;5") << "código de produto ilegível";
    QTest::newRow("three fields") << QByteArray("@2;5;6") << "separados por";
    QTest::newRow("other encoding") << QByteArray("@2;5 \xE7") << "UTF-8";
}

void TestCli::badPriceListsWriteNothing()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, reason);
    Cli cli;
    const auto products = cli.twoProducts();
    line.replace("@1", QByteArray::number(products[0].first)).replace("@2", QByteArray::number(products[1].first));
    const QString list = cli.writeFile(QStringLiteral("precos.csv"), "codigo;preco\n" + QByteArray::number(products[0].first) + ";11,00\n" + line + "\n");
    const QString before = cli.prices();
    const Run r = cli.run(QStringList{QStringLiteral("aplicar")} + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"),
                                                                                QStringLiteral("--precos"), list, QStringLiteral("--confirmar")}));
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("linha 3: ")) && r.err.contains(reason), qPrintable(r.err));
    QVERIFY(!r.err.contains(QStringLiteral("linha 2: ")));
    QCOMPARE(cli.prices(), before);
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
}

void TestCli::undoAndRecomputeAndHistory()
{
    Cli cli;
    const auto products = cli.twoProducts();
    const QString list = cli.writeFile(QStringLiteral("precos.csv"), QByteArray::number(products[0].first) + ";99,99\n");
    const QString original = cli.prices();
    Run r = cli.run(QStringList{QStringLiteral("aplicar")} + cli.common({QStringLiteral("--tabela"), QStringLiteral("100"),
                                                                          QStringLiteral("--precos"), list, QStringLiteral("--confirmar")}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QString applied = cli.prices();
    QVERIFY(applied != original);
    // History of the day lists the entry.
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    r = cli.run({QStringLiteral("historico"), QStringLiteral("--server"), cli.server, QStringLiteral("--tabela"), QStringLiteral("100"),
                 QStringLiteral("--de"), today, QStringLiteral("--ate"), today});
    QVERIFY2(r.code == 0 && r.out.startsWith(QStringLiteral("1;")), qPrintable(r.out + r.err));
    // Undo: simulated first (nothing changes), then done.
    const QStringList undo = QStringList{QStringLiteral("desfazer")} + cli.common({QStringLiteral("--historico"), QStringLiteral("1")});
    r = cli.run(undo);
    QVERIFY2(r.code == 0 && r.out.contains(QStringLiteral("1 alterado(s)")), qPrintable(r.out + r.err));
    QCOMPARE(cli.prices(), applied);
    r = cli.run(undo + QStringList{QStringLiteral("--confirmar")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
    QCOMPARE(cli.scalar(QStringLiteral("SELECT i.PRECO FROM DALVO_VEN.ITEM_PRECO i JOIN DALVO_VEN.PRODUTO p ON p.SEQUENCIAL_PRODUTO = "
                                       "i.SEQUENCIAL_PRODUTO WHERE i.SEQUENCIAL_TABELA_PRECO = 1 AND p.CODIGO_PRODUTO = %1")
                            .arg(products[0].first)).toDouble(),
             products[0].second);
    r = cli.run(undo + QStringList{QStringLiteral("--confirmar")});
    QCOMPARE(r.code, 1); // gone
    // Recompute the children of 100 after a formula was edited.
    const int headers = cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO")).toInt();
    cli.connection->executeBlock(QStringLiteral("UPDATE DALVO_VEN.TABELA_PRECO SET FORMULA = 'preco_base*2' WHERE NUMERO_TABELA = 101"), {});
    const QStringList recompute = QStringList{QStringLiteral("recalcular-filhas")} + cli.common({QStringLiteral("--tabela"), QStringLiteral("100")});
    r = cli.run(recompute);
    QVERIFY2(r.code == 0 && r.out.contains(QStringLiteral("Tabela 101")), qPrintable(r.out + r.err));
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO")).toInt(), headers);
    r = cli.run(recompute + QStringList{QStringLiteral("--confirmar")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const int children = cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.TABELA_PRECO WHERE SEQUENCIAL_TABELA_BASE = 1")).toInt();
    QVERIFY(children >= 2);
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO")).toInt(), headers + children);
    QCOMPARE(cli.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.ITEM_PRECO c JOIN DALVO_VEN.ITEM_PRECO b ON b.SEQUENCIAL_PRODUTO = "
                                       "c.SEQUENCIAL_PRODUTO AND b.SEQUENCIAL_TABELA_PRECO = 1 WHERE c.SEQUENCIAL_TABELA_PRECO = 2 "
                                       "AND b.PRECO > 0 AND c.PRECO <> round(b.PRECO * 2, 4) AND b.SEQUENCIAL_CONDICAO_PAGAMENTO IS NULL")).toInt(),
             0);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
