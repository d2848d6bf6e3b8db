// The write side without the screen: prices applied, undone and propagated keep their types and values,
// every child price row is processed, failures leave what blocks committed one by one would leave, the
// grouped run writes what the row-by-row run writes, and a killed process leaves every unit whole or absent.

#include "ChildTablePropagation.h"
#include "DatabaseError.h"
#include "DecimalNumber.h"
#include "DemoDataGenerator.h"
#include "FormulaWorkbook.h"
#include "HistoryUndo.h"
#include "PriceApplication.h"
#include "PricePreview.h"
#include "PricingReport.h"
#include "SqlStatement.h"
#include "FailureTriggers.h"
#include "PriceTablesFixture.h"
#include "TestDatabase.h"
#include "TwoWriters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QMap>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {
struct Collect : PricingReport
{
    QStringList errors;
    QStringList units;
    void error(const QString &message) override { errors << message; }
    void progress(const QString &unit, qint64, qint64) override
    {
        if (units.isEmpty() || units.last() != unit) units << unit;
    }
};

QVariant scalar(DbConnection &c, const QString &sql)
{
    SqlStatement st(c, sql);
    st.open();
    return st.next() ? st.value(0) : QVariant();
}

// Every row of a table as text, in key order; `skip` names columns left out (dates of the run).
QStringList dump(DbConnection &c, const QString &table, const QString &key, const QStringList &skip = {})
{
    QSqlQuery q(c.database());
    q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, key));
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            if (!skip.contains(rec.fieldName(i))) cells << rec.fieldName(i) + u'=' + q.value(i).toString();
        rows << cells.join(u'|');
    }
    return rows;
}

// The price tables of PriceTablesFixture, with the write side's tools.
struct WriteSide : TestDatabase
{
    Collect report;
    FormulaWorkbook workbook;

    explicit WriteSide(const QString &connectionName = QStringLiteral("test")) : TestDatabase(connectionName)
    {
        exec(PriceTablesFixture::sql());
    }
    QVariant value(const QString &sql) { return scalar(*connection, sql); }
    // One statement as it stands (a trigger's body has semicolons of its own).
    void statement(const QString &sql)
    {
        QSqlQuery q(connection->database());
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
    }
    double price(int item) { return value(QStringLiteral("SELECT PRECO FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_ITEM_PRECO = %1").arg(item)).toDouble(); }
    QList<PriceToApply> referenceRows(double factor = 1.1)
    {
        QList<PriceToApply> rows;
        QSqlQuery q(connection->database());
        q.exec(QStringLiteral("SELECT SEQUENCIAL_ITEM_PRECO, PRECO FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_TABELA_PRECO = 1 "
                              "ORDER BY SEQUENCIAL_ITEM_PRECO"));
        while (q.next())
            rows.append({q.value(0).toDouble(), q.value(1).toDouble() * factor + 0.000049, q.value(1), 8.0, 25.0,
                         q.value(1).toDouble() * factor});
        return rows;
    }
    int batchRows = 1000;
    PriceApplication::Result apply(const QList<PriceToApply> &rows, bool grouped = true)
    {
        PriceApplication a(*connection, workbook, &report);
        a.sequencialTabelaPreco = 1;
        a.vEmpresaAlmoxarifado = 1;
        a.tipoBase = QStringLiteral("Última Entrada");
        a.grouped = grouped;
        a.batchRows = batchRows;
        return a.run(rows);
    }
    bool undo(double id, bool grouped = true)
    {
        HistoryUndo u(*connection, workbook, &report);
        u.vEmpresaAlmoxarifado = 1;
        u.grouped = grouped;
        u.batchRows = batchRows;
        return u.undo(id, 1, nullptr).atualizouFilha;
    }
    bool propagate()
    {
        ChildTablePropagation p(*connection, workbook, &report);
        p.vEmpresaAlmoxarifado = 1;
        return p.AtualizarTabelasFilhas(1);
    }
    // The products of a child table in the order the propagation takes them.
    QList<double> childOrder(double child)
    {
        SqlStatement st = SqlStatement::fromCatalogue(*connection, QStringLiteral("atualiza_preco"));
        st.setParam(QStringLiteral("SEQUENCIAL_TABELA_PRECO"), child);
        st.open();
        QList<double> order;
        while (st.next()) order << st.value(QStringLiteral("SEQUENCIAL_PRODUTO")).toDouble();
        return order;
    }
};

// Rows of NUMBER columns holding anything but numbers, per table.
QStringList nonNumbers(DbConnection &c)
{
    QStringList found;
    for (const char *table : {"ITEM_PRECO", "HISTORICO_PRECIFICACAO", "HIST_PRECIFICACAO_PROD", "AJUSTE_PRECO", "AJUSTE_PRECO_ITEM",
                              "SEQUENCIAS"}) {
        QSqlQuery info(c.database());
        info.exec(QStringLiteral("PRAGMA DALVO_VEN.table_info(%1)").arg(QString::fromLatin1(table)));
        while (info.next()) {
            if (!info.value(2).toString().startsWith(QLatin1String("NUMBER"))) continue;
            const QString column = info.value(1).toString();
            const int n = scalar(c, QStringLiteral("SELECT count(*) FROM DALVO_VEN.%1 WHERE typeof(%2) NOT IN ('integer', 'real', 'null')")
                                        .arg(QString::fromLatin1(table), column)).toInt();
            if (n) found << QStringLiteral("%1.%2: %3").arg(QString::fromLatin1(table), column).arg(n);
        }
    }
    return found;
}
} // namespace

class TestWriteSide : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void childRowOutcomeWithoutADatabase_data();
    void childRowOutcomeWithoutADatabase();
    void numbersStayNumbers();
    void childFlagsFollowCompanyParameters_data();
    void childFlagsFollowCompanyParameters();
    void baseItemWithAnotherPaymentCondition();
    void referenceFailureKeepsRowsBefore_data();
    void referenceFailureKeepsRowsBefore();
    void nothingStoredKeepsTheDatabasesMessage();
    void childFailures_data();
    void childFailures();
    void groupedRunWritesWhatRowByRowWrites();
    void failureInsideABatch_data();
    void failureInsideABatch();
    void roundTripsDoNotGrowWithRows_data();
    void roundTripsDoNotGrowWithRows();
    void previewIsWhatTheApplicationWrites_data();
    void previewIsWhatTheApplicationWrites();
    void previewOnTheDemoData();
    void explanationOfAKnownRow();
    void twoClerksApplyingAtOnceBothFinish();
    void waitingForAWriterIsReportedAsALock();
    void aChildUnitLostAtItsCommitIsNotRecorded();
    void tiesAreNotLaterChanges_data();
    void tiesAreNotLaterChanges();
    void connectingWhileAWriterCommitsSaysSo();
    void killedProcessLeavesUnitsWholeOrAbsent_data();
    void killedProcessLeavesUnitsWholeOrAbsent();
};

void TestWriteSide::childRowOutcomeWithoutADatabase_data()
{
    // One child price row as the rows statement gives it, the company's two rules, and what the calculation
    // decides: the price, the adjustment line, the writes and how the table counts the row.
    QTest::addColumn<QString>("formula");
    QTest::addColumn<double>("precoBase");
    QTest::addColumn<int>("naoTemBase");
    QTest::addColumn<int>("novoProduto");
    QTest::addColumn<bool>("insere");
    QTest::addColumn<bool>("exclui");
    QTest::addColumn<double>("valor");
    QTest::addColumn<int>("situacao");
    QTest::addColumn<double>("precoAnteriorGravado");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("count");
    using O = ChildRowOutcome;
    // Rows with a base item: the formula's value, rounded to 4 places.
    QTest::newRow("updated") << "=preco_base*1.123456" << 10.0 << 0 << 0 << false << false << 11.2346 << 0 << 7.5 << int(O::Updated) << int(O::Written);
    QTest::newRow("no formula: the base price") << "" << 10.0 << 0 << 0 << false << false << 10.0 << 0 << 7.5 << int(O::Updated) << int(O::Written);
    QTest::newRow("formula gives 0") << "=preco_base*0" << 10.0 << 0 << 0 << false << false << 0.0 << 0 << 7.5 << int(O::NotWritten) << int(O::Unchanged);
    QTest::newRow("base price 0") << "=5" << 0.0 << 0 << 0 << false << false << 5.0 << 0 << 7.5 << int(O::NotWritten) << int(O::Unchanged);
    QTest::newRow("error value") << "=1/0" << 10.0 << 0 << 0 << false << false << 0.0 << 0 << 7.5 << int(O::NotWritten) << int(O::ErrorValue);
    QTest::newRow("formula that does not parse") << "=preco_base*(" << 10.0 << 0 << 0 << false << false << 0.0 << 0 << 7.5 << int(O::NotWritten)
                                                 << int(O::FormulaFailed);
    // A product only in the base table: inserted when the company inserts.
    QTest::newRow("new product, inserted") << "=preco_base+1" << 10.0 << 0 << 1 << true << false << 11.0 << 2 << 0.0 << int(O::Inserted)
                                           << int(O::Written);
    QTest::newRow("new product, not inserted") << "=preco_base+1" << 10.0 << 0 << 1 << false << false << 11.0 << 0 << 7.5 << int(O::NotWritten)
                                               << int(O::Unchanged);
    // A product only in the child table: removed when the company removes, its error value no failure.
    QTest::newRow("only in the child, removed") << "=1/0" << 0.0 << 1 << 0 << false << true << 0.0 << 1 << 7.5 << int(O::Deleted) << int(O::Written);
    QTest::newRow("only in the child, kept") << "=preco_base+1" << 0.0 << 1 << 0 << false << false << 1.0 << 1 << 7.5 << int(O::NotWritten)
                                             << int(O::Unchanged);
}

void TestWriteSide::childRowOutcomeWithoutADatabase()
{
    QFETCH(QString, formula);
    QFETCH(double, precoBase);
    QFETCH(int, naoTemBase);
    QFETCH(int, novoProduto);
    QFETCH(bool, insere);
    QFETCH(bool, exclui);
    using namespace PriceColumn;
    QStringList names;
    for (int c = 0; c < PriceColumn::Count; ++c) names << QString::fromLatin1(PriceColumn::name(PriceColumn::Id(c)));
    PriceRow row{std::make_shared<const PriceRowLayout>(names), QVariantList(names.size())};
    row.values[FORMULA] = formula;
    row.values[PRECO_BASE] = precoBase;
    row.values[NAO_TEM_BASE] = double(naoTemBase);
    row.values[NOVO_PRODUTO] = double(novoProduto);
    row.values[PRECO] = 7.5;
    row.values[NUMERO_TABELA] = 101.0;
    row.values[CODIGO_PRODUTO] = 1234.0;
    row.values[DESC_PRODUTO] = QStringLiteral("Produto");
    FormulaWorkbook workbook;
    ChildPriceCalculation calculation(workbook);
    calculation.PrepararPlanilhaFormula();
    QCOMPARE(calculation.CarregarVariaveisFormula(row), !QByteArray(QTest::currentDataTag()).startsWith("formula that"));
    calculation.recalculate();
    CompanyParameters company;
    company.insere = insere;
    company.exclui = exclui;
    const ChildRowOutcome o = calculation.outcome(row, company, true);
    QTEST(o.valor, "valor");
    QTEST(o.situacao, "situacao");
    QTEST(o.precoAnteriorGravado, "precoAnteriorGravado");
    QTEST(int(o.action), "action");
    QTEST(int(o.count), "count");
    QCOMPARE(o.inserts, o.action == ChildRowOutcome::Inserted);
    QCOMPARE(o.updates, o.action == ChildRowOutcome::Updated);
    QCOMPARE(o.removes, o.action == ChildRowOutcome::Deleted);
    // Described: the row's own words, the same without the description but for the words.
    QCOMPARE(o.codigo, QStringLiteral("1234"));
    QCOMPARE(o.tabela, QStringLiteral("101"));
    QVERIFY(!o.why.isEmpty());
    const ChildRowOutcome bare = calculation.outcome(row, company, false);
    QCOMPARE(bare.valor, o.valor);
    QCOMPARE(int(bare.count), int(o.count));
    QVERIFY(bare.why.isEmpty());
}

void TestWriteSide::numbersStayNumbers()
{
    WriteSide db;
    db.exec(QStringLiteral("UPDATE DALVO_VEN.PARAMETROS SET INSERE_PRODUTO_BASE = 1, PERMITE_DESCONTO = 1, VENDA_LIBERADA = 1, "
                           "PERMITE_ALTERAR_PRECO_VENDA = 1, SOBCONSULTA = 1"));
    QVERIFY(db.propagate());
    const auto applied = db.apply(db.referenceRows());
    QVERIFY(applied.atualizouFilha);
    QVERIFY(db.undo(applied.historico));
    QCOMPARE(db.report.errors, QStringList());
    QCOMPARE(nonNumbers(*db.connection), QStringList());
    // The inserted child item (product 5) copied the base item's flags as numbers.
    QCOMPARE(db.value(QStringLiteral("SELECT typeof(PERMITE_DESCONTO) || typeof(FORMA_APURACAO) || PERMITE_DESCONTO || FORMA_APURACAO "
                                     "FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_TABELA_PRECO = 4 AND SEQUENCIAL_PRODUTO = 5")).toString(),
             QStringLiteral("integerinteger12"));
}

void TestWriteSide::childFlagsFollowCompanyParameters_data()
{
    QTest::addColumn<int>("flags"); // bits: PERMITE_DESCONTO, VENDA_LIBERADA, PERMITE_ALTERAR_PRECO_VENDA, SOBCONSULTA, FORMA_APURACAO_VOLUME_VENDIDO
    for (int f = 0; f < 32; ++f)
        QTest::newRow(qPrintable(QStringLiteral("PD%1 VL%2 PAP%3 SC%4 VOL%5").arg(f & 1).arg(f >> 1 & 1).arg(f >> 2 & 1).arg(f >> 3 & 1).arg(f >> 4 & 1)))
            << f;
}

void TestWriteSide::childFlagsFollowCompanyParameters()
{
    QFETCH(int, flags);
    WriteSide db;
    db.exec(QStringLiteral("UPDATE DALVO_VEN.PARAMETROS SET PERMITE_DESCONTO = %1, VENDA_LIBERADA = %2, PERMITE_ALTERAR_PRECO_VENDA = %3, "
                           "SOBCONSULTA = %4, FORMA_APURACAO_VOLUME_VENDIDO = %5")
                .arg(flags & 1).arg(flags >> 1 & 1).arg(flags >> 2 & 1).arg(flags >> 3 & 1).arg(flags >> 4 & 1));
    // Base items hold 1,1,1,1,2,1.5. Child item 21 holds 0,0,0,0,1,2.5; item 22 holds 0,NULL,0,NULL,0,NULL.
    auto expected = [&](int item) {
        const bool own22 = item == 22;
        const QString pd = flags & 1 ? QStringLiteral("1") : QStringLiteral("0");
        const QString vl = own22 ? (flags >> 1 & 1 ? QStringLiteral("1") : QStringLiteral("")) : QStringLiteral("0");
        const QString pap = flags >> 2 & 1 ? QStringLiteral("1") : QStringLiteral("0");
        const QString sc = own22 ? (flags >> 3 & 1 ? QStringLiteral("1") : QStringLiteral("")) : QStringLiteral("0");
        const QString forma = own22 ? QStringLiteral("0|") : QStringLiteral("1|2.5"); // both keep their values
        return QStringList{pd, vl, pap, sc, forma}.join(u'|');
    };
    auto stored = [&](int item) {
        return db.value(QStringLiteral("SELECT coalesce(PERMITE_DESCONTO, '') || '|' || coalesce(VENDA_LIBERADA, '') || '|' || "
                                       "coalesce(PERMITE_ALTERAR_PRECO, '') || '|' || coalesce(SOB_CONSULTA, '') || '|' || "
                                       "coalesce(FORMA_APURACAO, '') || '|' || coalesce(FATOR_APURACAO, '') "
                                       "FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_ITEM_PRECO = %1").arg(item)).toString();
    };
    for (int round = 0; round < 2; ++round) { // a second propagation reads back what the first wrote
        QVERIFY(db.propagate());
        QCOMPARE(stored(21), expected(21));
        QCOMPARE(stored(22), expected(22));
    }
    const auto applied = db.apply(db.referenceRows());
    QVERIFY(db.undo(applied.historico));
    QCOMPARE(stored(21), expected(21));
    QCOMPARE(stored(22), expected(22));
    QCOMPARE(db.report.errors, QStringList());
    QCOMPARE(nonNumbers(*db.connection), QStringList());
}

void TestWriteSide::baseItemWithAnotherPaymentCondition()
{
    WriteSide db;
    QVERIFY(db.propagate());
    // Product 4: the base item has condition 7, the child item condition 8. The row is there with base
    // price 0: adjustment line written, no price.
    QCOMPARE(db.value(QStringLiteral("SELECT PRECO_ANTERIOR || '|' || PRECO_BASE || '|' || PRECO_CALCULADO || '|' || SITUACAO "
                                     "FROM DALVO_VEN.AJUSTE_PRECO_ITEM WHERE SEQUENCIAL_PRODUTO = 4")).toString(),
             QStringLiteral("44|0|0|0"));
    QCOMPARE(db.price(24), 44.0);
    // The other products of child 11 took the base price plus 20 %; product 6 is only in the child.
    QCOMPARE(db.price(21), 12.0);
    QCOMPARE(db.price(23), 36.0);
    QCOMPARE(db.value(QStringLiteral("SELECT SITUACAO FROM DALVO_VEN.AJUSTE_PRECO_ITEM WHERE SEQUENCIAL_PRODUTO = 6")).toInt(), 1);
    // Lines: child 11 has 1,2,3,4 (part 1), 6 (part 2), 5 (part 3); child 12 has 2 (part 1), 1,3,4,5 (part 3).
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO_ITEM")).toInt(), 11);
    QCOMPARE(db.value(QStringLiteral("SELECT ULTIMO_VALOR FROM DALVO_VEN.SEQUENCIAS WHERE NOME_SEQUENCIA = 'SQ_AJUSTE_PRECO_ITEM'")).toInt(), 11);

    // A base item without a condition serves a child item with one, and an exact condition wins over it.
    WriteSide second(QStringLiteral("segunda"));
    second.exec(QStringLiteral("UPDATE DALVO_VEN.ITEM_PRECO SET SEQUENCIAL_CONDICAO_PAGAMENTO = 8 WHERE SEQUENCIAL_ITEM_PRECO = 21;"
                               "INSERT INTO DALVO_VEN.ITEM_PRECO (SEQUENCIAL_ITEM_PRECO, SEQUENCIAL_TABELA_PRECO, SEQUENCIAL_PRODUTO, PRECO,"
                               "  SEQUENCIAL_CONDICAO_PAGAMENTO) VALUES (16, 1, 4, 30, NULL)"));
    QVERIFY(second.propagate());
    QCOMPARE(second.price(21), 12.0); // base 10 (no condition) + 20 %
    // Product 4 now has two base items (7 and none): two rows, both priced from the item without condition.
    QCOMPARE(second.value(QStringLiteral("SELECT count(*) || '|' || min(PRECO_BASE) || '|' || max(PRECO_BASE) FROM DALVO_VEN.AJUSTE_PRECO_ITEM "
                                         "WHERE SEQUENCIAL_PRODUTO = 4 AND ID_AJUSTE_PRECO = 1")).toString(),
             QStringLiteral("2|30|30"));
    QCOMPARE(second.price(24), 36.0);
}

void TestWriteSide::referenceFailureKeepsRowsBefore_data()
{
    // The product whose history line the database refuses, in batches and one block per execution; what
    // stays is the header and the products before it, and the message says exactly that.
    QTest::addColumn<int>("failingItem");
    QTest::addColumn<int>("batchRows");
    QTest::addColumn<QString>("storedItems");
    QTest::newRow("first product, batched") << 11 << 1000 << QString();
    QTest::newRow("first product, one by one") << 11 << 1 << QString();
    QTest::newRow("second product, batched") << 12 << 1000 << QStringLiteral("11");
    QTest::newRow("third product, batched") << 13 << 1000 << QStringLiteral("11,12");
    QTest::newRow("third product, one by one") << 13 << 1 << QStringLiteral("11,12");
    QTest::newRow("last product, batches of two") << 15 << 2 << QStringLiteral("11,12,13,14");
}

void TestWriteSide::referenceFailureKeepsRowsBefore()
{
    QFETCH(int, failingItem);
    QFETCH(int, batchRows);
    QFETCH(QString, storedItems);
    WriteSide db;
    db.batchRows = batchRows;
    db.statement(QStringLiteral("CREATE TRIGGER DALVO_VEN.FALHA_LINHA BEFORE INSERT ON HIST_PRECIFICACAO_PROD "
                                "WHEN NEW.SEQUENCIAL_ITEM_PRECO = %1 BEGIN SELECT RAISE(ABORT, 'linha recusada'); END")
                     .arg(failingItem));
    const QList<PriceToApply> rows = db.referenceRows();
    QVERIFY(rows.size() >= 5);
    const QMap<int, double> before{{11, db.price(11)}, {12, db.price(12)}, {13, db.price(13)}, {14, db.price(14)}, {15, db.price(15)}};
    QString message;
    try {
        PriceApplication a(*db.connection, db.workbook, &db.report);
        a.sequencialTabelaPreco = 1;
        a.numeroTabela = QStringLiteral("1");
        a.vEmpresaAlmoxarifado = 1;
        a.batchRows = batchRows;
        a.run(rows);
        QFAIL("the failing product did not end the application");
    } catch (const DatabaseError &e) {
        message = e.message();
    }
    // What the database holds: the header, and exactly the products before the failing one.
    const int stored = storedItems.isEmpty() ? 0 : int(storedItems.count(u',')) + 1;
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) || '|' || max(ATUALIZOU_TABELA_FILHA) || '|' || max(ID_HISTORICO_PRECIFICACAO) "
                                     "FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toString(),
             QStringLiteral("1|0|1"));
    QCOMPARE(db.value(QStringLiteral("SELECT coalesce(group_concat(SEQUENCIAL_ITEM_PRECO), '') FROM DALVO_VEN.HIST_PRECIFICACAO_PROD")).toString(),
             storedItems);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const bool written = storedItems.split(u',').contains(QString::number(it.key()));
        QCOMPARE(db.price(it.key()), written ? DecimalNumber::round(it.value() * 1.1 + 0.000049, 4) : it.value());
    }
    // No child table was processed.
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO")).toInt(), 0);
    QCOMPARE(db.price(21), 11.0);
    // The message says what the database holds, then the database's own cause.
    QCOMPARE(message, QStringLiteral("A aplicação de preços na tabela 1 parou por um erro do banco de dados.\n"
                                     "Gravado: a entrada 1 do histórico, com %1 de %2 preço(s) da tabela 1.\n"
                                     "Não gravado: os outros %3 preço(s); as tabelas filhas não foram recalculadas.\n"
                                     "Causa: linha recusada")
                          .arg(stored)
                          .arg(rows.size())
                          .arg(rows.size() - stored));
}

void TestWriteSide::nothingStoredKeepsTheDatabasesMessage()
{
    // The header itself refused: nothing is stored, and the message is the database's alone.
    WriteSide db;
    db.statement(QStringLiteral("CREATE TRIGGER DALVO_VEN.FALHA_CABECALHO BEFORE INSERT ON HISTORICO_PRECIFICACAO "
                                "BEGIN SELECT RAISE(ABORT, 'cabeçalho recusado'); END"));
    try {
        db.apply(db.referenceRows());
        QFAIL("the refused header did not end the application");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.message(), QStringLiteral("cabeçalho recusado"));
    }
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HIST_PRECIFICACAO_PROD")).toInt(), 0);
    QCOMPARE(db.price(11), 10.0);
}

void TestWriteSide::childFailures_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("lineOfFailingRow");
    QTest::newRow("price update of the 3rd row")
        << "CREATE TRIGGER DALVO_VEN.FALHA BEFORE UPDATE OF PRECO ON ITEM_PRECO WHEN NEW.SEQUENCIAL_TABELA_PRECO = 4 AND "
           "NEW.SEQUENCIAL_PRODUTO = %1 BEGIN SELECT RAISE(ABORT, 'preço recusado'); END"
        << true;
    QTest::newRow("adjustment line of the 3rd row")
        << "CREATE TRIGGER DALVO_VEN.FALHA BEFORE INSERT ON AJUSTE_PRECO_ITEM WHEN NEW.ID_AJUSTE_PRECO = 1 AND "
           "NEW.SEQUENCIAL_PRODUTO = %1 BEGIN SELECT RAISE(ABORT, 'linha recusada'); END"
        << false;
}

void TestWriteSide::childFailures()
{
    QFETCH(QString, trigger);
    QFETCH(bool, lineOfFailingRow);
    WriteSide db;
    const QList<double> order = db.childOrder(4);
    QVERIFY(order.size() >= 4);
    const double failing = order[2];
    db.statement(trigger.arg(failing));
    const auto applied = db.apply(db.referenceRows());
    QVERIFY(applied.atualizouFilha);
    QCOMPARE(db.report.errors.size(), 1);
    QVERIFY2(db.report.errors.first().startsWith(QStringLiteral("Falha no preço do produto de código %1 da tabela 11 -> ")
                                                     .arg(1000 + failing)),
             qPrintable(db.report.errors.first()));
    // Child 11: the two rows before the failing one are written; the failing row has its line only when the
    // line came before the failure; nothing after it.
    QStringList lines;
    QSqlQuery q(db.connection->database());
    q.exec(QStringLiteral("SELECT SEQUENCIAL_PRODUTO FROM DALVO_VEN.AJUSTE_PRECO_ITEM WHERE ID_AJUSTE_PRECO = 1 ORDER BY ID_AJUSTE_PRECO_ITEM"));
    while (q.next()) lines << q.value(0).toString();
    QStringList expectedLines{QString::number(order[0]), QString::number(order[1])};
    if (lineOfFailingRow) expectedLines << QString::number(failing);
    QCOMPARE(lines, expectedLines);
    // Every line drawn from the sequence belongs to a line kept (the failing block's draw went with it).
    QCOMPARE(db.value(QStringLiteral("SELECT ULTIMO_VALOR FROM DALVO_VEN.SEQUENCIAS WHERE NOME_SEQUENCIA = 'SQ_AJUSTE_PRECO_ITEM'")).toInt(),
             db.value(QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO_ITEM")).toInt());
    QCOMPARE(db.value(QStringLiteral("SELECT PRECO FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_TABELA_PRECO = 4 AND SEQUENCIAL_PRODUTO = %1")
                          .arg(failing)).toDouble(),
             failing * 11);
    // Child 12 ran in full after it: its line for every row and the new base price of product 2.
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO_ITEM WHERE ID_AJUSTE_PRECO = 2")).toInt(), 5);
    QCOMPARE(db.price(32), 22.0);
    QCOMPARE(db.value(QStringLiteral("SELECT ATUALIZOU_TABELA_FILHA FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 1);
}

void TestWriteSide::groupedRunWritesWhatRowByRowWrites()
{
    // Two copies of the demo database: the same application and undo, grouped on one, row by row on the other.
    QTemporaryDir dirA, dirB;
    DemoDataGenerator::generate(dirA.path(), {});
    for (const QString &f : QDir(dirA.path()).entryList({QStringLiteral("*.db")}, QDir::Files))
        QVERIFY(QFile::copy(dirA.filePath(f), dirB.filePath(f)));
    DbConnection a(QStringLiteral("grouped")), b(QStringLiteral("rowbyrow"));
    for (auto [c, dir] : {std::pair{&a, &dirA}, std::pair{&b, &dirB}}) {
        c->setServerName(QStringLiteral("sqlite:") + dir->path());
        c->setUserName(QStringLiteral("DEMO"));
        c->open();
    }
    // Every item of the reference table 100, raised 7.3 % (values that need the database's rounding).
    QList<PriceToApply> rows;
    {
        QSqlQuery q(a.database());
        q.exec(QStringLiteral("SELECT SEQUENCIAL_ITEM_PRECO, PRECO FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_TABELA_PRECO = 1 AND PRECO > 0 "
                              "ORDER BY SEQUENCIAL_ITEM_PRECO"));
        while (q.next()) rows.append({q.value(0).toDouble(), q.value(1).toDouble() * 1.073, q.value(1), 1.0, 7.3, q.value(1).toDouble() * 1.073});
    }
    QVERIFY(rows.size() > 250);
    Collect reportA, reportB;
    FormulaWorkbook wbA, wbB;
    auto run = [&](DbConnection &c, FormulaWorkbook &wb, Collect &r, bool grouped) {
        PriceApplication app(c, wb, &r);
        app.sequencialTabelaPreco = 1;
        app.vEmpresaAlmoxarifado = 1;
        app.tipoBase = QStringLiteral("CMP");
        app.grouped = grouped;
        return app.run(rows);
    };
    const auto resultA = run(a, wbA, reportA, true);
    const auto resultB = run(b, wbB, reportB, false);
    QCOMPARE(resultA.historico, resultB.historico);
    QCOMPARE(reportA.errors, reportB.errors); // the broken child formula, once per product, in both
    auto compare = [&] {
        for (const auto &[table, key, skip] : {std::tuple{QStringLiteral("DALVO_VEN.ITEM_PRECO"), QStringLiteral("SEQUENCIAL_ITEM_PRECO"), QStringList{}},
                                               std::tuple{QStringLiteral("DALVO_VEN.HIST_PRECIFICACAO_PROD"), QStringLiteral("HIST_PRECIFICACAO_PROD"), QStringList{}},
                                               std::tuple{QStringLiteral("DALVO_VEN.HISTORICO_PRECIFICACAO"), QStringLiteral("ID_HISTORICO_PRECIFICACAO"), QStringList{QStringLiteral("DATA")}},
                                               std::tuple{QStringLiteral("DALVO_VEN.AJUSTE_PRECO"), QStringLiteral("ID_AJUSTE_PRECO"), QStringList{QStringLiteral("DATA_PROCESSAMENTO")}},
                                               std::tuple{QStringLiteral("DALVO_VEN.AJUSTE_PRECO_ITEM"), QStringLiteral("ID_AJUSTE_PRECO_ITEM"), QStringList{}},
                                               std::tuple{QStringLiteral("DALVO_VEN.SEQUENCIAS"), QStringLiteral("NOME_SEQUENCIA"), QStringList{}}}) {
            const QStringList da = dump(a, table, key, skip), db = dump(b, table, key, skip);
            QCOMPARE(da.size(), db.size());
            for (qsizetype i = 0; i < da.size(); ++i) QCOMPARE(da[i], db[i]);
        }
    };
    compare();
    QVERIFY(scalar(a, QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO_ITEM")).toInt() > 500);
    FormulaWorkbook undoA, undoB;
    HistoryUndo ua(a, undoA, &reportA), ub(b, undoB, &reportB);
    ua.vEmpresaAlmoxarifado = ub.vEmpresaAlmoxarifado = 1;
    ub.grouped = false;
    QVERIFY(ua.undo(resultA.historico, 1, nullptr).atualizouFilha);
    QVERIFY(ub.undo(resultB.historico, 1, nullptr).atualizouFilha);
    compare();
    QCOMPARE(reportA.errors, reportB.errors);
}

namespace {
// Every table the write side changes, as text (dates of the run left out).
QStringList writtenTables(DbConnection &c)
{
    QStringList all;
    for (const auto &[table, key, skip] : {std::tuple{QStringLiteral("DALVO_VEN.ITEM_PRECO"), QStringLiteral("SEQUENCIAL_ITEM_PRECO"), QStringList{}},
                                           std::tuple{QStringLiteral("DALVO_VEN.HIST_PRECIFICACAO_PROD"), QStringLiteral("HIST_PRECIFICACAO_PROD"), QStringList{}},
                                           std::tuple{QStringLiteral("DALVO_VEN.HISTORICO_PRECIFICACAO"), QStringLiteral("ID_HISTORICO_PRECIFICACAO"), QStringList{QStringLiteral("DATA")}},
                                           std::tuple{QStringLiteral("DALVO_VEN.AJUSTE_PRECO"), QStringLiteral("ID_AJUSTE_PRECO"), QStringList{QStringLiteral("DATA_PROCESSAMENTO")}},
                                           std::tuple{QStringLiteral("DALVO_VEN.AJUSTE_PRECO_ITEM"), QStringLiteral("ID_AJUSTE_PRECO_ITEM"), QStringList{}},
                                           std::tuple{QStringLiteral("DALVO_VEN.SEQUENCIAS"), QStringLiteral("NOME_SEQUENCIA"), QStringList{}}})
        all << dump(c, table, key, skip);
    return all;
}
} // namespace

void TestWriteSide::failureInsideABatch_data()
{
    // A trigger refuses the row at `position` of the reference rows (items 11..15) or of child 11's rows;
    // batches of `batchRows` put it first, in the middle or last in its batch.
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("child");
    QTest::addColumn<int>("batchRows");
    QTest::addColumn<int>("position");
    using namespace FailureTriggers;
    const QString line = referenceLine(), price = referencePrice();
    QTest::newRow("reference line, first of the second batch") << line << false << 2 << 2;
    QTest::newRow("reference line, middle of a batch") << line << false << 3 << 1;
    QTest::newRow("reference price, last of a batch") << price << false << 2 << 3;
    QTest::newRow("reference price, first of the first batch") << price << false << 4 << 0;
    QTest::newRow("child price, first of the second batch") << childPrice() << true << 2 << 2;
    QTest::newRow("child price, middle of a batch") << childPrice() << true << 3 << 1;
    QTest::newRow("child adjustment line, last of a batch") << childLine() << true << 2 << 3;
    QTest::newRow("child adjustment line, first of all") << childLine() << true << 1000 << 0;
    QTest::newRow("new child item, inside a batch") << childInsert() << true << 3 << -5;
    QTest::newRow("child item removed, inside a batch") << childDelete() << true << 4 << -6;
}

void TestWriteSide::failureInsideABatch()
{
    QFETCH(QString, trigger);
    QFETCH(bool, child);
    QFETCH(int, batchRows);
    QFETCH(int, position);
    // The same application on two databases: in batches, and one block per execution (blocks one by one).
    // What the failure leaves (every table, the messages) must be the same.
    struct Outcome
    {
        QString thrown;
        QStringList errors, tables;
    };
    auto run = [&](int rows) {
        WriteSide db;
        db.batchRows = rows;
        db.exec(QStringLiteral("UPDATE DALVO_VEN.PARAMETROS SET INSERE_PRODUTO_BASE = 1, EXCLUI_PRODUTO_BASE = 1"));
        // A negative position names a product directly (the one only in the base, or only in the child).
        const double value = position < 0 ? -position : child ? db.childOrder(4).at(position) : 11 + position;
        db.statement(trigger.arg(value));
        Outcome o;
        try {
            db.apply(db.referenceRows());
        } catch (const DatabaseError &e) {
            o.thrown = e.message();
        }
        o.errors = db.report.errors;
        o.tables = writtenTables(*db.connection);
        return o;
    };
    const Outcome batched = run(batchRows), oneByOne = run(1);
    QVERIFY2(!batched.thrown.isEmpty() || !batched.errors.isEmpty(), "the trigger did not fire");
    QCOMPARE(batched.thrown, oneByOne.thrown);
    QCOMPARE(batched.errors, oneByOne.errors);
    QCOMPARE(batched.tables.size(), oneByOne.tables.size());
    for (qsizetype i = 0; i < batched.tables.size(); ++i) QCOMPARE(batched.tables[i], oneByOne.tables[i]);
}

void TestWriteSide::roundTripsDoNotGrowWithRows_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("bound");
    // 1,200 products: a unit that sent one execution per row would need thousands.
    QTest::newRow("reference part") << "Tabela de referência" << 40;
    QTest::newRow("child table with inserts and deletes") << "Tabela filha 11" << 40;
    QTest::newRow("undo") << "desfazer" << 80;
}

void TestWriteSide::roundTripsDoNotGrowWithRows()
{
    QFETCH(QString, unit);
    QFETCH(int, bound);
    // Round trips counted from one unit's first progress report to the next one's.
    struct Trips : PricingReport
    {
        DbConnection *c = nullptr;
        std::vector<std::pair<QString, qint64>> starts;
        void error(const QString &) override {}
        void progress(const QString &u, qint64, qint64) override
        {
            if (starts.empty() || starts.back().first != u) starts.push_back({u, c->roundTrips().total()});
        }
        qint64 of(const QString &u, qint64 end) const
        {
            for (size_t i = 0; i < starts.size(); ++i)
                if (starts[i].first == u) return (i + 1 < starts.size() ? starts[i + 1].second : end) - starts[i].second;
            return -1;
        }
    };
    auto count = [&](int batchRows) {
        WriteSide db;
        db.exec(QStringLiteral("UPDATE DALVO_VEN.PARAMETROS SET INSERE_PRODUTO_BASE = 1, EXCLUI_PRODUTO_BASE = 1"));
        // Products 100..1299 in the reference; child 11 has the even ones (the odd ones are inserted) and
        // 200 products of its own (removed).
        db.exec(QStringLiteral(
            "INSERT INTO DALVO_VEN.PRODUTO SELECT value, 1000 + value, 'Produto ' || value, 'UN', 500 + value, 1, 101, 1 "
            "  FROM (WITH RECURSIVE n(value) AS (SELECT 100 UNION ALL SELECT value + 1 FROM n WHERE value < 1499) SELECT value FROM n);"
            "INSERT INTO DALVO_VEN.ITEM_PRECO (SEQUENCIAL_ITEM_PRECO, SEQUENCIAL_TABELA_PRECO, SEQUENCIAL_PRODUTO, PRECO) "
            "  SELECT 10000 + SEQUENCIAL_PRODUTO, 1, SEQUENCIAL_PRODUTO, SEQUENCIAL_PRODUTO / 10.0 FROM DALVO_VEN.PRODUTO "
            "   WHERE SEQUENCIAL_PRODUTO BETWEEN 100 AND 1299;"
            "INSERT INTO DALVO_VEN.ITEM_PRECO (SEQUENCIAL_ITEM_PRECO, SEQUENCIAL_TABELA_PRECO, SEQUENCIAL_PRODUTO, PRECO) "
            "  SELECT 20000 + SEQUENCIAL_PRODUTO, 4, SEQUENCIAL_PRODUTO, 1 FROM DALVO_VEN.PRODUTO "
            "   WHERE (SEQUENCIAL_PRODUTO BETWEEN 100 AND 1299 AND SEQUENCIAL_PRODUTO % 2 = 0) OR SEQUENCIAL_PRODUTO >= 1300;"
            "UPDATE DALVO_VEN.SEQUENCIAS SET ULTIMO_VALOR = 30000 WHERE NOME_SEQUENCIA = 'SQ_ITEM_PRECO'"));
        db.batchRows = batchRows;
        Trips trips;
        trips.c = db.connection.get();
        PriceApplication a(*db.connection, db.workbook, &trips);
        a.sequencialTabelaPreco = 1;
        a.vEmpresaAlmoxarifado = 1;
        a.batchRows = batchRows;
        const QList<PriceToApply> rows = db.referenceRows();
        const double historico = a.run(rows).historico;
        if (unit != u"desfazer") return trips.of(unit, db.connection->roundTrips().total());
        const int linesApplied = db.value(QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO_ITEM")).toInt();
        const qint64 before = db.connection->roundTrips().total();
        HistoryUndo u(*db.connection, db.workbook, &trips);
        u.vEmpresaAlmoxarifado = 1;
        u.batchRows = batchRows;
        u.undo(historico, 1, nullptr);
        // The undo recomputed both children again (less the 201 items the application removed).
        [&] {
            QVERIFY(linesApplied > 2400);
            QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO_ITEM")).toInt(), 2 * linesApplied - 201);
        }();
        return db.connection->roundTrips().total() - before;
    };
    const qint64 batched = count(1000);
    QVERIFY2(batched > 0 && batched <= bound, qPrintable(QStringLiteral("%1 round trips").arg(batched)));
    // The bound does catch one execution per row.
    const qint64 perRow = count(1);
    QVERIFY2(perRow > 10 * bound, qPrintable(QStringLiteral("%1 round trips one block at a time").arg(perRow)));
}

namespace {
// Every price of the preview against the database after the real application.
void compareWithDatabase(DbConnection &c, const PricePreview &preview)
{
    for (const PricePreview::Line &l : preview.lines) {
        const QString numero = l.tabela.section(QStringLiteral(" - "), 0, 0);
        SqlStatement st(c, QStringLiteral("SELECT i.PRECO FROM DALVO_VEN.ITEM_PRECO i JOIN DALVO_VEN.TABELA_PRECO t ON t.SEQUENCIAL_TABELA_PRECO = "
                                          "i.SEQUENCIAL_TABELA_PRECO JOIN DALVO_VEN.PRODUTO p ON p.SEQUENCIAL_PRODUTO = i.SEQUENCIAL_PRODUTO "
                                          "WHERE t.NUMERO_TABELA = :n AND p.CODIGO_PRODUTO = :c"));
        st.setParam(QStringLiteral("n"), numero.toDouble());
        st.setParam(QStringLiteral("c"), l.codigo.toDouble());
        st.open();
        QList<double> prices;
        while (st.next()) prices << st.value(0).toDouble();
        const QString where = l.tabela + QStringLiteral(" / ") + l.codigo + QStringLiteral(" / ") + l.resultado;
        if (!l.hasNovo) {
            QVERIFY2(prices.isEmpty(), qPrintable(where));
            continue;
        }
        QVERIFY2(!prices.isEmpty(), qPrintable(where));
        QVERIFY2(prices.contains(l.novo), qPrintable(where + QStringLiteral(": ") + QString::number(l.novo, 'g', 17)));
    }
}
} // namespace

void TestWriteSide::previewIsWhatTheApplicationWrites_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("formula");
    QTest::newRow("flags off") << 0 << "preco_base*(1+percentual_margem/100)";
    QTest::newRow("insert and delete") << 1 << "preco_base*(1+percentual_margem/100)";
    QTest::newRow("broken formula") << 1 << "preco_base*(1+";
}

void TestWriteSide::previewIsWhatTheApplicationWrites()
{
    QFETCH(int, flags);
    QFETCH(QString, formula);
    WriteSide db;
    db.exec(QStringLiteral("UPDATE DALVO_VEN.PARAMETROS SET INSERE_PRODUTO_BASE = :f, EXCLUI_PRODUTO_BASE = :f, PERMITE_DESCONTO = :f"),
            {{"f", flags}});
    db.exec(QStringLiteral("UPDATE DALVO_VEN.TABELA_PRECO SET FORMULA = :f WHERE SEQUENCIAL_TABELA_PRECO = 4"), {{"f", formula}});
    const QStringList before = dump(*db.connection, QStringLiteral("DALVO_VEN.ITEM_PRECO"), QStringLiteral("SEQUENCIAL_ITEM_PRECO"));
    PriceApplication app(*db.connection, db.workbook, &db.report);
    app.sequencialTabelaPreco = 1;
    app.vEmpresaAlmoxarifado = 1;
    const PricePreview preview = PricePreview::compute(*db.connection, app, db.referenceRows());
    // Nothing written by the preview.
    QCOMPARE(dump(*db.connection, QStringLiteral("DALVO_VEN.ITEM_PRECO"), QStringLiteral("SEQUENCIAL_ITEM_PRECO")), before);
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
    QCOMPARE(db.value(QStringLiteral("SELECT sum(ULTIMO_VALOR) FROM DALVO_VEN.SEQUENCIAS WHERE NOME_SEQUENCIA <> 'SQ_ITEM_PRECO'")).toInt(), 0);
    // Reference (5 products), child 11 (6 rows), child 12 (5 rows).
    QCOMPARE(preview.tables.size(), 3);
    QCOMPARE(preview.lines.size(), size_t(16));
    const PricePreview::Table &child = preview.tables[1];
    QCOMPARE(child.tabela, QStringLiteral("11 - Filha"));
    QCOMPARE(child.semBase, 1);
    QCOMPARE(child.deleted, flags);
    QCOMPARE(child.formulaErrors, formula.endsWith(u'+') ? 6 : 0);
    // The real application writes what the preview showed.
    db.apply(db.referenceRows());
    compareWithDatabase(*db.connection, preview);
}

void TestWriteSide::previewOnTheDemoData()
{
    QTemporaryDir dir;
    DemoDataGenerator::generate(dir.path(), {});
    DbConnection c(QStringLiteral("preview-demo"));
    c.setServerName(QStringLiteral("sqlite:") + dir.path());
    c.open();
    QList<PriceToApply> rows;
    QSqlQuery q(c.database());
    q.exec(QStringLiteral("SELECT SEQUENCIAL_ITEM_PRECO, PRECO FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_TABELA_PRECO = 1 AND PRECO > 0"));
    while (q.next()) rows.append({q.value(0).toDouble(), q.value(1).toDouble() * 1.0731, q.value(1), 1.0, 7.31, q.value(1).toDouble() * 1.0731});
    q.finish();
    FormulaWorkbook wb;
    Collect report;
    PriceApplication app(c, wb, &report);
    app.sequencialTabelaPreco = 1;
    app.vEmpresaAlmoxarifado = 1;
    const PricePreview preview = PricePreview::compute(c, app, rows);
    QVERIFY(qsizetype(preview.lines.size()) > rows.size() * 2);
    PriceApplication real(c, wb, &report);
    real.sequencialTabelaPreco = 1;
    real.vEmpresaAlmoxarifado = 1;
    real.run(rows);
    compareWithDatabase(c, preview);
}

void TestWriteSide::explanationOfAKnownRow()
{
    WriteSide db;
    PriceApplication app(*db.connection, db.workbook, &db.report);
    app.sequencialTabelaPreco = 1;
    app.vEmpresaAlmoxarifado = 1;
    const PricePreview preview = PricePreview::compute(*db.connection, app, db.referenceRows());
    // Product 1001 in child 11: base 11 (10 raised 10 %, rounded by the database), margin 20 % -> 13.2.
    const auto it = std::find_if(preview.lines.begin(), preview.lines.end(), [](const PricePreview::Line &l) {
        return l.tabela.startsWith(QStringLiteral("11 ")) && l.codigo == u"1001";
    });
    QVERIFY(it != preview.lines.end());
    const QString text = PricePreview::explain(preview.outcomes[size_t(it->outcome)]);
    QVERIFY2(text.contains(QStringLiteral("preco_base (B8) = 11,000000")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("percentual_margem (B3) = 20,000000")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Fórmula: preco_base*(1+percentual_margem/100)")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Com os valores: 11*(1+20/100)")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("arredondado a 4 casas: 13,2000)")), qPrintable(text));
    // The result and why first: in view without scrolling.
    QVERIFY2(text.section(u'\n', 1, 2).startsWith(QStringLiteral("Resultado: 13,200000")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Por quê: preço gravado")), qPrintable(text));
}

void TestWriteSide::twoClerksApplyingAtOnceBothFinish()
{
    QTemporaryDir dir;
    DemoDataGenerator::generate(dir.path(), {});
    // Two processes apply every price of table 100 at the same time, while this one loads the worksheet.
    DbConnection reader(QStringLiteral("reader"));
    reader.setServerName(QStringLiteral("sqlite:") + dir.path());
    reader.open();
    QProcess first, second;
    const TwoWriters::Loads loads = TwoWriters::run(dir.path(), reader, 1.0, first, second);
    QVERIFY(loads.count > 0);
    QVERIFY(loads.fewestRows > 200);
    for (QProcess *p : {&first, &second}) {
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        QVERIFY(p->readAllStandardOutput().startsWith("aplicado "));
    }
    // Both entries whole: one line per product each, three child tables each with a header, unique ids.
    const int rows = scalar(reader, QStringLiteral("SELECT count(*) FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_TABELA_PRECO = 1 AND PRECO > 0")).toInt();
    QCOMPARE(scalar(reader, QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO WHERE ATUALIZOU_TABELA_FILHA = 1")).toInt(), 2);
    QCOMPARE(scalar(reader, QStringLiteral("SELECT count(*) FROM DALVO_VEN.HIST_PRECIFICACAO_PROD")).toInt(), 2 * rows);
    QCOMPARE(scalar(reader, QStringLiteral("SELECT count(DISTINCT ID_HISTORICO_PRECIFICACAO) FROM DALVO_VEN.HIST_PRECIFICACAO_PROD")).toInt(), 2);
    const int children = scalar(reader, QStringLiteral("SELECT count(*) FROM DALVO_VEN.TABELA_PRECO WHERE SEQUENCIAL_TABELA_BASE = 1")).toInt();
    QCOMPARE(scalar(reader, QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO")).toInt(), 2 * children);
    // Every value drawn is accounted for: the counters stand at the number of rows written.
    for (const auto &[sequence, table] : {std::pair{"SQ_HIST_PRECIFICACAO_PROD", "HIST_PRECIFICACAO_PROD"},
                                          std::pair{"SQ_AJUSTE_PRECO_ITEM", "AJUSTE_PRECO_ITEM"},
                                          std::pair{"SQ_AJUSTE_PRECO", "AJUSTE_PRECO"}})
        QCOMPARE(scalar(reader, QStringLiteral("SELECT ULTIMO_VALOR FROM DALVO_VEN.SEQUENCIAS WHERE NOME_SEQUENCIA = '%1'")
                                    .arg(QString::fromLatin1(sequence))).toInt(),
                 scalar(reader, QStringLiteral("SELECT count(*) FROM DALVO_VEN.%1").arg(QString::fromLatin1(table))).toInt());
}

void TestWriteSide::waitingForAWriterIsReportedAsALock()
{
    QTemporaryDir dir;
    DemoDataGenerator::generate(dir.path(), {});
    QProcess helper;
    helper.start(QStringLiteral(APPLY_HELPER), {dir.path(), QStringLiteral("parar"), QStringLiteral("Tabela de referência")});
    QVERIFY(helper.waitForStarted());
    QByteArray out;
    while (!out.contains("parado")) {
        QVERIFY2(helper.waitForReadyRead(60000), out.constData());
        out += helper.readAllStandardOutput();
    }
    // The other process holds the write lock: connecting and reading still work; a write waits out the
    // busy time (1 s here) and then says the database is locked.
    qputenv("PRECIFICACAO_BUSY_TIMEOUT", "1");
    DbConnection c(QStringLiteral("waiting"));
    c.setServerName(QStringLiteral("sqlite:") + dir.path());
    c.open();
    qunsetenv("PRECIFICACAO_BUSY_TIMEOUT");
    QVERIFY(scalar(c, QStringLiteral("SELECT count(*) FROM DALVO_VEN.ITEM_PRECO")).toInt() > 0);
    FormulaWorkbook wb;
    Collect report;
    PriceApplication a(c, wb, &report);
    a.sequencialTabelaPreco = 1;
    a.vEmpresaAlmoxarifado = 1;
    try {
        a.run({{1, 10.0, 9.0, 1.0, 5.0, 10.0}});
        QFAIL("wrote through another writer's lock");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(u"locked"), qPrintable(e.message()));
    }
    helper.kill();
    helper.waitForFinished();
    QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
}

void TestWriteSide::tiesAreNotLaterChanges_data()
{
    // Adjusted prices whose binary form lies just below or above a half at the fifth place.
    QTest::addColumn<double>("ajustado");
    QTest::addColumn<double>("stored");
    QTest::newRow("96.15375") << 96.15375 << 96.1538;
    QTest::newRow("19.99995") << 19.99995 << 20.0;
    QTest::newRow("52.07225") << 52.07225 << 52.0723;
    QTest::newRow("18.27265") << 18.27265 << 18.2727;
    QTest::newRow("0.00015") << 0.00015 << 0.0002;
}

void TestWriteSide::tiesAreNotLaterChanges()
{
    // What the application itself wrote is never taken for another user's change: not by the undo's check,
    // not by the changed-price check that compares with what the run says it stored. A real change of
    // 0,0001 afterwards still is.
    QFETCH(double, ajustado);
    QFETCH(double, stored);
    WriteSide db;
    PriceApplication a(*db.connection, db.workbook, &db.report);
    a.sequencialTabelaPreco = 1;
    a.vEmpresaAlmoxarifado = 1;
    const PriceApplication::Result r = a.run({{11, ajustado, 10.0, 8.0, 25.0, ajustado}});
    QCOMPARE(db.price(11), stored);
    QCOMPARE(a.precosGravados.value(11), stored);
    HistoryUndo u(*db.connection, db.workbook, &db.report);
    QCOMPARE(u.laterChanges(r.historico).size(), 0);
    db.exec(QStringLiteral("UPDATE DALVO_VEN.ITEM_PRECO SET PRECO = PRECO + 0.0001 WHERE SEQUENCIAL_ITEM_PRECO = 11"));
    const QList<HistoryUndo::LaterChange> later = u.laterChanges(r.historico);
    QCOMPARE(later.size(), 1);
    QCOMPARE(later.first().gravado, stored);
    QCOMPARE(db.report.errors, QStringList());
}

void TestWriteSide::aChildUnitLostAtItsCommitIsNotRecorded()
{
    // A reader that outlasts the busy time-out keeps every child unit from committing: the history entry
    // does not say that the child tables were updated, nothing of them is stored, and each is reported as a
    // failed commit of its table, not as a product's failure.
    qputenv("PRECIFICACAO_BUSY_TIMEOUT", "1");
    WriteSide db;
    qunsetenv("PRECIFICACAO_BUSY_TIMEOUT");
    QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("leitor"));
    reader.setDatabaseName(QDir(db.dir.path()).filePath(QStringLiteral("DALVO_VEN.db")));
    QVERIFY(reader.open());
    struct StartReader : Collect
    {
        QSqlDatabase *reader = nullptr;
        bool reading = false;
        void progress(const QString &unit, qint64 done, qint64 total) override
        {
            Collect::progress(unit, done, total);
            if (reading || !unit.startsWith(QLatin1String("Tabela filha"))) return;
            QSqlQuery q(*reader);
            reading = q.exec(QStringLiteral("BEGIN")) && q.exec(QStringLiteral("SELECT count(*) FROM ITEM_PRECO")) && q.next();
        }
    } report;
    report.reader = &reader;
    PriceApplication a(*db.connection, db.workbook, &report);
    a.sequencialTabelaPreco = 1;
    a.vEmpresaAlmoxarifado = 1;
    const PriceApplication::Result r = a.run(db.referenceRows());
    QVERIFY(report.reading);
    QSqlQuery(reader).exec(QStringLiteral("COMMIT"));
    QCOMPARE(r.tabelasComErro, (QStringList{QStringLiteral("11"), QStringLiteral("12")}));
    QCOMPARE(report.errors.size(), 2);
    for (const QString &e : std::as_const(report.errors))
        QVERIFY2(e.startsWith(QStringLiteral("Falha ao confirmar a gravação da tabela 1")) && e.contains(QLatin1String("database is locked")),
                 qPrintable(e));
    QCOMPARE(db.value(QStringLiteral("SELECT ATUALIZOU_TABELA_FILHA FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO")).toInt(), 0);
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HIST_PRECIFICACAO_PROD")).toInt(), 5);
    reader.close();
    reader = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("leitor"));
}

void TestWriteSide::connectingWhileAWriterCommitsSaysSo()
{
    // A writer in its commit keeps readers out of a file (as one waiting to commit behind a long reader does):
    // connecting waits the busy time and then says so once, naming the database, not file inside file.
    WriteSide db;
    QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("gravador"));
    writer.setDatabaseName(QDir(db.dir.path()).filePath(QStringLiteral("DALVO.db")));
    QVERIFY(writer.open());
    QVERIFY(QSqlQuery(writer).exec(QStringLiteral("BEGIN EXCLUSIVE")));
    qputenv("PRECIFICACAO_BUSY_TIMEOUT", "1");
    DbConnection c(QStringLiteral("bloqueada"));
    c.setServerName(db.serverName());
    QString message;
    try {
        c.open();
    } catch (const DatabaseError &e) {
        message = e.message();
    }
    qunsetenv("PRECIFICACAO_BUSY_TIMEOUT");
    QSqlQuery(writer).exec(QStringLiteral("ROLLBACK"));
    writer.close();
    writer = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("gravador"));
    QCOMPARE(message, QStringLiteral("O banco de dados \"%1\" está sendo gravado por outro usuário e não pôde ser lido em 1 s; "
                                     "tente novamente em instantes. (database is locked)").arg(db.dir.path()));
    c.open(); // and once the writer is done, it connects
    QVERIFY(c.isOpen());
}

void TestWriteSide::killedProcessLeavesUnitsWholeOrAbsent_data()
{
    QTest::addColumn<QString>("unit");
    QTest::newRow("reference table") << "Tabela de referência";
    QTest::newRow("first child table") << "Tabela filha 101";
}

void TestWriteSide::killedProcessLeavesUnitsWholeOrAbsent()
{
    QFETCH(QString, unit);
    QTemporaryDir dir;
    DemoDataGenerator::Options options;
    options.products = 700;
    DemoDataGenerator::generate(dir.path(), options);
    const QString before = [&] {
        DbConnection c(QStringLiteral("before"));
        c.setServerName(QStringLiteral("sqlite:") + dir.path());
        c.open();
        return dump(c, QStringLiteral("DALVO_VEN.ITEM_PRECO"), QStringLiteral("SEQUENCIAL_ITEM_PRECO")).join(u'\n');
    }();
    // The helper applies every price of table 100 and stops in the middle of the unit; it is killed there.
    QProcess helper;
    helper.start(QStringLiteral(APPLY_HELPER), {dir.path(), QStringLiteral("parar"), unit});
    QVERIFY(helper.waitForStarted());
    QByteArray out;
    while (!out.contains("parado")) {
        QVERIFY2(helper.waitForReadyRead(60000), out.constData());
        out += helper.readAllStandardOutput();
    }
    helper.kill();
    QVERIFY(helper.waitForFinished());

    DbConnection c(QStringLiteral("after"));
    c.setServerName(QStringLiteral("sqlite:") + dir.path());
    c.open();
    for (const QString &schema : DbConnection::standInSchemas()) {
        QSqlQuery check(c.database());
        QVERIFY(check.exec(QStringLiteral("PRAGMA %1.integrity_check").arg(schema)));
        QVERIFY(check.next());
        QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
    }
    const int headers = scalar(c, QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt();
    const int lines = scalar(c, QStringLiteral("SELECT count(*) FROM DALVO_VEN.HIST_PRECIFICACAO_PROD")).toInt();
    const int adjustments = scalar(c, QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO")).toInt();
    const int adjustmentLines = scalar(c, QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO_ITEM")).toInt();
    if (unit == u"Tabela de referência") {
        // Killed inside the reference unit: nothing of it.
        QCOMPARE(headers, 0);
        QCOMPARE(lines, 0);
        QCOMPARE(dump(c, QStringLiteral("DALVO_VEN.ITEM_PRECO"), QStringLiteral("SEQUENCIAL_ITEM_PRECO")).join(u'\n'), before);
    } else {
        // The reference unit is whole; the child table being written is absent.
        QCOMPARE(headers, 1);
        QCOMPARE(lines, scalar(c, QStringLiteral("SELECT count(*) FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_TABELA_PRECO = 1 AND PRECO > 0")).toInt());
        QCOMPARE(adjustments, 0);
        QCOMPARE(adjustmentLines, 0);
    }
    // Whatever was drawn from the sequences belongs to rows that exist.
    QCOMPARE(scalar(c, QStringLiteral("SELECT ULTIMO_VALOR FROM DALVO_VEN.SEQUENCIAS WHERE NOME_SEQUENCIA = 'SQ_HIST_PRECIFICACAO_PROD'")).toInt(), lines);
}

QTEST_GUILESS_MAIN(TestWriteSide)
#include "tst_writeside.moc"
