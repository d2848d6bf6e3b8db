// The write side on a driver that behaves as the host's Oracle driver does (RecordingDriver, over a server
// of stand-in data: OracleOnStandIn): every unit commits once, at its end, and nothing commits by itself;
// a failure anywhere in a batch leaves what the same run leaves on the stand-in, with the same messages;
// a failed batch does not spoil the next one; a table another session holds is given up after the wait;
// and what a unit did is recorded only once it committed.

#include "BlockQueue.h"
#include "DatabaseError.h"
#include "DbConnection.h"
#include "FailureTriggers.h"
#include "FormulaWorkbook.h"
#include "HistoryUndo.h"
#include "OracleOnStandIn.h"
#include "PriceApplication.h"
#include "PriceTablesFixture.h"
#include "PricePreview.h"
#include "PricingReport.h"
#include "RecordingDriver.h"
#include "SqlBatch.h"
#include "TestDatabase.h"
#include "WriteUnit.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {
struct Collect : PricingReport
{
    QStringList errors;
    void error(const QString &message) override { errors << message; }
};

// The price tables with a company that inserts and removes child items, and `trigger` if given.
void prepare(TestDatabase &db, const QString &trigger)
{
    db.exec(PriceTablesFixture::sql());
    db.exec(QStringLiteral("UPDATE DALVO_VEN.PARAMETROS SET INSERE_PRODUTO_BASE = 1, EXCLUI_PRODUTO_BASE = 1"));
    if (!trigger.isEmpty()) {
        QSqlQuery q(db.connection->database());
        QVERIFY2(q.exec(trigger), qPrintable(q.lastQuery()));
    }
}

// Every table the write side writes, row by row in key order, without the dates of the run.
QStringList written(DbConnection &c)
{
    QStringList all;
    for (const auto &[table, key] : {std::pair{"ITEM_PRECO", "SEQUENCIAL_ITEM_PRECO"}, std::pair{"HIST_PRECIFICACAO_PROD", "HIST_PRECIFICACAO_PROD"},
                                     std::pair{"HISTORICO_PRECIFICACAO", "ID_HISTORICO_PRECIFICACAO"}, std::pair{"AJUSTE_PRECO", "ID_AJUSTE_PRECO"},
                                     std::pair{"AJUSTE_PRECO_ITEM", "ID_AJUSTE_PRECO_ITEM"}}) {
        QSqlQuery q(c.database());
        q.exec(QStringLiteral("SELECT * FROM DALVO_VEN.%1 ORDER BY %2").arg(QLatin1String(table), QLatin1String(key)));
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                if (!q.record().fieldName(i).startsWith(QLatin1String("DATA"))) cells << q.record().fieldName(i) + u'=' + q.value(i).toString();
            all << QLatin1String(table) + u':' + cells.join(u'|');
        }
    }
    return all;
}

QList<PriceToApply> referenceRows(DbConnection &c)
{
    QList<PriceToApply> rows;
    QSqlQuery q(c.database());
    q.exec(QStringLiteral("SELECT SEQUENCIAL_ITEM_PRECO, PRECO FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_TABELA_PRECO = 1 ORDER BY 1"));
    while (q.next()) rows.append({q.value(0).toDouble(), q.value(1).toDouble() * 1.1, q.value(1), 8.0, 25.0, q.value(1).toDouble() * 1.1});
    return rows;
}

// What a run left: the failure thrown, the messages, the child tables reported, every table written.
struct Outcome
{
    QString thrown;
    QStringList errors, tabelasComErro, tables;
};

enum class Run { Apply, ApplyThenUndo };

Outcome runOn(DbConnection &c, DbConnection &data, Run what, int batchRows)
{
    Outcome o;
    FormulaWorkbook workbook;
    Collect report;
    const QList<PriceToApply> rows = referenceRows(data);
    try {
        PriceApplication a(c, workbook, &report);
        a.sequencialTabelaPreco = 1;
        a.numeroTabela = QStringLiteral("10");
        a.vEmpresaAlmoxarifado = 1;
        a.tipoBase = QStringLiteral("Última Entrada");
        a.batchRows = batchRows;
        const PriceApplication::Result r = a.run(rows);
        o.tabelasComErro = r.tabelasComErro;
        if (what == Run::ApplyThenUndo) {
            HistoryUndo u(c, workbook, &report);
            u.vEmpresaAlmoxarifado = 1;
            u.batchRows = batchRows;
            o.tabelasComErro += u.undo(r.historico, 1, nullptr).tabelasComErro;
        }
    } catch (const DatabaseError &e) {
        o.thrown = e.message();
    }
    o.errors = report.errors;
    o.tables = written(data);
    return o;
}

// The host's driver over a server of its own.
struct Host
{
    TestDatabase server{QStringLiteral("servidor")};
    OracleOnStandIn backend{server};
    RecordingDriver *driver = new RecordingDriver;
    DbConnection connection{QStringLiteral("host")};

    explicit Host(const QString &trigger = {})
    {
        prepare(server, trigger);
        backend.attach(*driver);
        connection.setServerName(QStringLiteral("ORCL"));
        connection.setUserName(QStringLiteral("TESTE"));
        connection.openOn(driver);
    }
    QStringList implicitCommitsInUnits() const
    {
        QStringList out;
        for (const RecordingDriver::Commit &c : driver->commits)
            if (c.insideUnit) out << c.text.simplified().left(70);
        return out;
    }
    int explicitCommits() const
    {
        return int(std::count_if(driver->commits.begin(), driver->commits.end(), [](const auto &c) { return !c.implicit; }));
    }
    int ran(const QString &name) const { return int(backend.ran.count(name)); }
};

const QString referenceLine = FailureTriggers::referenceLine(), referencePrice = FailureTriggers::referencePrice(),
              childPrice = FailureTriggers::childPrice(), childLine = FailureTriggers::childLine(),
              childInsert = FailureTriggers::childInsert(), childDelete = FailureTriggers::childDelete();
// Child 11 takes its products in the order 1, 2, 3, 4, 6, 5 (PriceTablesFixture); the reference items are 11..15.
} // namespace

class TestHostDriver : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sameOutcomeAsTheStandIn_data();
    void sameOutcomeAsTheStandIn();
    void aFailedBatchDoesNotSpoilTheNext();
    void aTableHeldByAnotherSessionIsGivenUp();
    void aChildUnitLostAtItsCommitIsNotRecorded();
    void aKilledSessionKeepsItsCause_data();
    void aKilledSessionKeepsItsCause();
    void aFailedCommitOrRollbackKeepsTheDriversTransaction();
    void thePreviewRunsOnTheHostsDriver();
    void aHeldItemIsWaitedForWithABound_data();
    void aHeldItemIsWaitedForWithABound();
};

void TestHostDriver::sameOutcomeAsTheStandIn_data()
{
    QTest::addColumn<int>("run");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<int>("batchRows");
    QTest::addColumn<QString>("failedTable"); // the child table reported, or empty
    QTest::newRow("application, nothing fails") << int(Run::Apply) << QString() << 1000 << QString();
    QTest::newRow("application and undo, nothing fails") << int(Run::ApplyThenUndo) << QString() << 1000 << QString();
    QTest::newRow("reference line, first of a batch") << int(Run::Apply) << referenceLine.arg(13) << 2 << QString();
    QTest::newRow("reference line, middle of a batch") << int(Run::Apply) << referenceLine.arg(12) << 3 << QString();
    QTest::newRow("reference price, last of a batch") << int(Run::Apply) << referencePrice.arg(14) << 2 << QString();
    QTest::newRow("reference price, first of all") << int(Run::Apply) << referencePrice.arg(11) << 1000 << QString();
    QTest::newRow("child price, first of a batch") << int(Run::Apply) << childPrice.arg(3) << 2 << QStringLiteral("11");
    QTest::newRow("child price, middle of a batch") << int(Run::Apply) << childPrice.arg(2) << 3 << QStringLiteral("11");
    QTest::newRow("child price, the last one written") << int(Run::Apply) << childPrice.arg(3) << 1000 << QStringLiteral("11");
    QTest::newRow("child adjustment line, first of all") << int(Run::Apply) << childLine.arg(1) << 1000 << QStringLiteral("11");
    QTest::newRow("new child item, inside a batch") << int(Run::Apply) << childInsert.arg(5) << 3 << QStringLiteral("11");
    QTest::newRow("child item removed, inside a batch") << int(Run::Apply) << childDelete.arg(6) << 4 << QStringLiteral("11");
    QTest::newRow("undo, child price in a batch") << int(Run::ApplyThenUndo) << childPrice.arg(2) << 3 << QStringLiteral("11");
}

void TestHostDriver::sameOutcomeAsTheStandIn()
{
    QFETCH(int, run);
    QFETCH(QString, trigger);
    QFETCH(int, batchRows);
    QFETCH(QString, failedTable);
    TestDatabase standIn(QStringLiteral("local"));
    prepare(standIn, trigger);
    const Outcome expected = runOn(*standIn.connection, *standIn.connection, Run(run), batchRows);

    Host host(trigger);
    const Outcome got = runOn(host.connection, *host.server.connection, Run(run), batchRows);
    if (!trigger.isEmpty()) QVERIFY2(!got.thrown.isEmpty() || !got.errors.isEmpty(), "the trigger did not fire");
    QCOMPARE(got.thrown, expected.thrown);
    QCOMPARE(got.errors, expected.errors);
    QCOMPARE(got.tabelasComErro, expected.tabelasComErro);
    if (!failedTable.isEmpty()) QVERIFY(got.tabelasComErro.contains(failedTable));
    if (got.tables.size() != expected.tables.size()) qWarning() << got.errors << got.thrown << got.tables << "\n" << expected.tables << host.backend.ran;
    QCOMPARE(got.tables.size(), expected.tables.size());
    for (qsizetype i = 0; i < got.tables.size(); ++i) QCOMPARE(got.tables[i], expected.tables[i]);

    // Nothing committed a unit half-way; every unit committed once, at its end; the batches went as arrays.
    QCOMPARE(host.implicitCommitsInUnits(), QStringList());
    QVERIFY2(host.driver->bindTypeFaults.isEmpty(), qPrintable(host.driver->bindTypeFaults.join(u'\n')));
    if (trigger.isEmpty()) {
        // The reference part, two child tables and the history's flag; an undo adds its part and the tables again.
        QCOMPARE(host.explicitCommits(), run == int(Run::Apply) ? 4 : 7);
        QVERIFY(std::any_of(host.driver->executions.begin(), host.driver->executions.end(), [](const auto &e) { return e.batch; }));
    }
}

void TestHostDriver::aFailedBatchDoesNotSpoilTheNext()
{
    // One statement, two batches inside a unit: the first fails on its second row, the second is good. The
    // second must be taken as it ran, not as the first one's failure left on the query.
    Host host(referenceLine.arg(12));
    const QStringList order{QStringLiteral("PRECO"), QStringLiteral("SEQUENCIAL_ITEM_PRECO"), QStringLiteral("HIST_PRECIFICACAO_PROD"),
                            QStringLiteral("ID_HISTORICO_PRECIFICACAO"), QStringLiteral("PRECO_ANTERIOR"), QStringLiteral("TIPO_BASE"),
                            QStringLiteral("BASE_CALCULO"), QStringLiteral("MARGEM"), QStringLiteral("PRECO_CALCULADO"),
                            QStringLiteral("PRECO_AJUSTADO")};
    auto row = [](double item, double line) {
        return QVariantList{item, item, line, 1.0, item, QStringLiteral("Última Entrada"), 1.0, 2.0, item, item};
    };
    const QVariantList a = row(11, 901), b = row(12, 902), c = row(13, 903), d = row(14, 904);
    {
        WriteUnit unit(host.connection);
        SqlBatch batch(host.connection, QStringLiteral("aplicar_preco"), order);
        host.connection.savepoint();
        try {
            batch.execute({&a, &b});
            QFAIL("the failing batch was taken as done");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.message(), QStringLiteral("linha recusada"));
        }
        host.connection.rollbackToSavepoint();
        batch.execute({&c, &d}); // throws if the first batch's error were still taken as this one's
        unit.commit();
    }
    QSqlQuery q(host.server.connection->database());
    QVERIFY(q.exec(QStringLiteral("SELECT group_concat(HIST_PRECIFICACAO_PROD) FROM (SELECT HIST_PRECIFICACAO_PROD FROM "
                                  "DALVO_VEN.HIST_PRECIFICACAO_PROD ORDER BY 1)")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("903,904"));
    QCOMPARE(host.implicitCommitsInUnits(), QStringList());
}

void TestHostDriver::aTableHeldByAnotherSessionIsGivenUp()
{
    // Another session holds the reference table's row: the lock waits the busy time (in the statement, since
    // the driver cannot cancel), then the application says so and writes nothing.
    Host host;
    host.backend.heldTables = {1};
    const QStringList before = written(*host.server.connection);
    qputenv("PRECIFICACAO_BUSY_TIMEOUT", "7");
    const Outcome o = runOn(host.connection, *host.server.connection, Run::Apply, 1000);
    qunsetenv("PRECIFICACAO_BUSY_TIMEOUT");
    QVERIFY2(o.thrown.startsWith(QStringLiteral("A tabela de preços está sendo atualizada por outro usuário; nada foi gravado.")),
             qPrintable(o.thrown));
    QVERIFY(o.thrown.contains(QLatin1String("ORA-30006")));
    QCOMPARE(host.backend.lockWaits, QList<int>{7});
    QCOMPARE(o.tables, before);
    QCOMPARE(host.ran(QStringLiteral("insert_historico")), 0);

    // A held child table: the reference part is stored, the child table is named, the other one is written.
    Host child;
    child.backend.heldTables = {4};
    const Outcome c = runOn(child.connection, *child.server.connection, Run::Apply, 1000);
    QCOMPARE(c.thrown, QString());
    QCOMPARE(c.tabelasComErro, QStringList{QStringLiteral("11")});
    QCOMPARE(c.errors.size(), 1);
    QVERIFY2(c.errors.first().startsWith(QStringLiteral("Falha na tabela 11 -> A tabela de preços está sendo atualizada por outro usuário")),
             qPrintable(c.errors.first()));
    QVERIFY(std::any_of(c.tables.begin(), c.tables.end(), [](const QString &r) { return r.startsWith(QLatin1String("AJUSTE_PRECO:")) && r.contains(QLatin1String("ID_TABELA_PRECO=6")); }));
    QVERIFY(std::none_of(c.tables.begin(), c.tables.end(), [](const QString &r) { return r.startsWith(QLatin1String("AJUSTE_PRECO:")) && r.contains(QLatin1String("ID_TABELA_PRECO=4")); }));
}

void TestHostDriver::aChildUnitLostAtItsCommitIsNotRecorded()
{
    // Commits: 1 the reference part, 2 child 11, 3 child 12. Both child units are lost at their commit.
    Host host;
    host.backend.failingCommits = {2, 3};
    const Outcome o = runOn(host.connection, *host.server.connection, Run::Apply, 1000);
    QCOMPARE(o.thrown, QString());
    QCOMPARE(o.tabelasComErro, (QStringList{QStringLiteral("11"), QStringLiteral("12")}));
    QCOMPARE(o.errors.size(), 2);
    for (const QString &e : o.errors) {
        QVERIFY2(e.startsWith(QStringLiteral("Falha ao confirmar a gravação da tabela 1")), qPrintable(e));
        QVERIFY(e.endsWith(QLatin1String("ORA-03113: end-of-file on communication channel")));
    }
    QSqlQuery q(host.server.connection->database());
    QVERIFY(q.exec(QStringLiteral("SELECT ATUALIZOU_TABELA_FILHA, (SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    QCOMPARE(q.value(1).toInt(), 0);
    QCOMPARE(host.ran(QStringLiteral("historico_atualizou_filha")), 0);
}

void TestHostDriver::aKilledSessionKeepsItsCause_data()
{
    // Batches of two rows: the reference part's lines (items 11..15) and the child tables' prices.
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("run");
    QTest::addColumn<bool>("referenceStored");
    QTest::newRow("reference part, first batch") << "aplicar_preco" << 1 << false;
    QTest::newRow("reference part, a later batch") << "aplicar_preco" << 2 << false;
    QTest::newRow("first child table") << "update_preco" << 1 << true;
    QTest::newRow("the history's flag") << "historico_atualizou_filha" << 1 << true;
}

void TestHostDriver::aKilledSessionKeepsItsCause()
{
    // The failing statement's ORA-00028 is the cause, in words, never the ORA-03114 of what the module tried
    // on the dead session after it (the rollback to the block's savepoint, the unit's rollback). Nothing more
    // runs on the connection then, and the database holds only what was committed before.
    QFETCH(QString, statement);
    QFETCH(int, run);
    QFETCH(bool, referenceStored);
    Host host;
    host.backend.killAt = statement;
    host.backend.killAtRun = run;
    const Outcome o = runOn(host.connection, *host.server.connection, Run::Apply, 2);
    QVERIFY(host.backend.killed());
    const QString all = o.thrown + u'\n' + o.errors.join(u'\n');
    QVERIFY2(all.contains(QStringLiteral("A sessão com o banco de dados foi encerrada")), qPrintable(all));
    QVERIFY2(all.contains(QLatin1String("ORA-00028: your session has been killed")), qPrintable(all));
    const QString firstReport = o.thrown.isEmpty() ? o.errors.value(0) : o.thrown;
    QVERIFY2(!firstReport.contains(QLatin1String("ORA-03114")), qPrintable(firstReport));
    QVERIFY(!host.connection.isOpen());
    QSqlQuery q(host.server.connection->database());
    QVERIFY(q.exec(QStringLiteral("SELECT (SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO), (SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO), "
                                  "(SELECT max(ATUALIZOU_TABELA_FILHA) FROM DALVO_VEN.HISTORICO_PRECIFICACAO)")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), referenceStored ? 1 : 0);
    QCOMPARE(q.value(1).toInt(), statement == u"historico_atualizou_filha" ? 2 : 0);
    if (referenceStored) QCOMPARE(q.value(2).toInt(), 0);
}

void TestHostDriver::aFailedCommitOrRollbackKeepsTheDriversTransaction()
{
    // As QOCI: a commit or rollback that fails leaves the driver's transaction open. The module then runs
    // nothing more on the connection (a statement would join the open transaction, and the next commit would
    // store what was meant to be undone) until it is made again.
    Host host;
    host.backend.failingCommits = {1};
    host.backend.commitFailure = QStringLiteral("ORA-02091: transaction rolled back");
    {
        WriteUnit unit(host.connection);
        host.connection.executeCatalogueBlock(QStringLiteral("historico_atualizou_filha"), {{"ID_HISTORICO_PRECIFICACAO", 1}});
        QVERIFY_THROWS_EXCEPTION(DatabaseError, unit.commit());
    }
    // The failed commit was rolled back by the module; the driver's transaction is closed and the connection usable.
    QVERIFY(!host.driver->transaction);
    QVERIFY(host.connection.isOpen());
}

void TestHostDriver::thePreviewRunsOnTheHostsDriver()
{
    // The preview (the run inside a transaction rolled back) on the host's driver: the same lines as on the
    // stand-in, every statement known to the server, nothing committed, nothing left.
    auto preview = [](DbConnection &c, DbConnection &data) {
        FormulaWorkbook workbook;
        Collect report;
        PriceApplication a(c, workbook, &report);
        a.sequencialTabelaPreco = 1;
        a.vEmpresaAlmoxarifado = 1;
        a.tipoBase = QStringLiteral("Última Entrada");
        const PricePreview p = PricePreview::compute(c, a, referenceRows(data));
        QStringList out;
        for (const PricePreview::Line &l : p.lines)
            out << QStringLiteral("%1 %2 %3 %4 %5").arg(l.tabela, l.codigo).arg(l.atual).arg(l.novo).arg(l.resultado);
        return out + report.errors;
    };
    TestDatabase standIn(QStringLiteral("local"));
    prepare(standIn, {});
    const QStringList expected = preview(*standIn.connection, *standIn.connection);
    Host host;
    const QStringList before = written(*host.server.connection);
    const QStringList got = preview(host.connection, *host.server.connection);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(got, expected);
    QCOMPARE(host.explicitCommits(), 0);
    QCOMPARE(host.implicitCommitsInUnits(), QStringList());
    QCOMPARE(written(*host.server.connection), before);
}

void TestHostDriver::aHeldItemIsWaitedForWithABound_data()
{
    // Another program holds one item without the table's lock: the reference table's (11..15), a child
    // table's, or one the undo puts back.
    QTest::addColumn<int>("run");
    QTest::addColumn<qint64>("item");
    QTest::addColumn<int>("batchRows");
    QTest::newRow("reference item, first") << int(Run::Apply) << qint64(11) << 1000;
    QTest::newRow("reference item, in a later batch") << int(Run::Apply) << qint64(14) << 2;
    QTest::newRow("undo of the reference table") << int(Run::ApplyThenUndo) << qint64(0) << 1000;
}

void TestHostDriver::aHeldItemIsWaitedForWithABound()
{
    QFETCH(int, run);
    QFETCH(qint64, item);
    QFETCH(int, batchRows);
    Host host;
    qputenv("PRECIFICACAO_BUSY_TIMEOUT", "4");
    if (item) host.backend.heldItems = {item};
    Outcome o;
    if (run == int(Run::ApplyThenUndo)) {
        // The application goes through; then item 12 is taken by the other program before the undo.
        FormulaWorkbook workbook;
        Collect report;
        PriceApplication a(host.connection, workbook, &report);
        a.sequencialTabelaPreco = 1;
        a.vEmpresaAlmoxarifado = 1;
        a.tipoBase = QStringLiteral("Última Entrada");
        const PriceApplication::Result r = a.run(referenceRows(*host.server.connection));
        host.backend.heldItems = {12};
        const QStringList before = written(*host.server.connection);
        HistoryUndo u(host.connection, workbook, &report);
        u.vEmpresaAlmoxarifado = 1;
        try {
            u.undo(r.historico, 1, nullptr);
        } catch (const DatabaseError &e) {
            o.thrown = e.message();
        }
        QCOMPARE(written(*host.server.connection), before);
    } else {
        o = runOn(host.connection, *host.server.connection, Run::Apply, batchRows);
    }
    qunsetenv("PRECIFICACAO_BUSY_TIMEOUT");
    QCOMPARE(host.backend.unboundedWaits, QStringList());
    QVERIFY2(o.thrown.contains(QStringLiteral("Um item da tabela de preços está sendo alterado por outro usuário e não foi liberado em 4 s")),
             qPrintable(o.thrown));
    QVERIFY2(o.thrown.contains(QLatin1String("ORA-30006")), qPrintable(o.thrown));
    QVERIFY(host.backend.lockWaits.contains(4));
}

QTEST_GUILESS_MAIN(TestHostDriver)
#include "tst_hostdriver.moc"
