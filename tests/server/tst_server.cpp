// The module on a real database server (PostgreSQL, the suite's private cluster): connecting, the generated
// server stand-in against the SQLite one, and what only a server shows — row locks and their time-out, two
// writers, read consistency, a session ended or a server restarted in the middle of a unit, a user who may only read.
#include "ChildTablePropagation.h"
#include "DatabaseError.h"
#include "DecimalNumber.h"
#include "FailureTriggers.h"
#include "FormulaWorkbook.h"
#include "PriceApplication.h"
#include "PricePreview.h"
#include "WriteUnit.h"
#include "PriceTablesFixture.h"
#include "PricingReport.h"
#include "ServerDatabase.h"
#include "SqlStatement.h"
#include "TestDatabase.h"
#include "TwoWriters.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QLoggingCategory>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

#include <unistd.h>

namespace {
struct Collect : PricingReport
{
    QStringList errors;
    void error(const QString &message) override { errors << message; }
};

QVariant scalar(DbConnection &c, const QString &sql)
{
    SqlStatement st(c, sql);
    st.open();
    return st.next() ? st.value(0) : QVariant();
}

// A value as both databases must agree on it: numbers at the one rounding (6 places), date-times to the second
// (a day without time is midnight), text as it is.
QString normalized(const QVariant &v)
{
    if (v.isNull()) return QStringLiteral("NULL");
    switch (v.metaType().id()) {
    case QMetaType::Double: case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
        return DecimalNumber::format(v.toDouble(), 6, false);
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    default: {
        const QString s = v.toString();
        static const QRegularExpression day(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$"));
        return day.match(s).hasMatch() ? s + QStringLiteral(" 00:00:00") : s;
    }
    }
}

// Every row of a table, ordered by `order`, without the columns in `skip`.
QStringList rows(DbConnection &c, const QString &table, const QString &order, const QStringList &skip = {})
{
    SqlStatement st(c, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order));
    st.open();
    QStringList out;
    while (st.next()) {
        QStringList cells;
        for (int i = 0; i < st.columnCount(); ++i)
            if (!skip.contains(st.columnName(i), Qt::CaseInsensitive)) cells << st.columnName(i).toUpper() + u'=' + normalized(st.value(i));
        out << cells.join(u'|');
    }
    return out;
}

// What the write side leaves: prices, history and adjustments, without what differs by nature (the run's
// clock; keys drawn from sequences, which a server never gives back after a failure).
QStringList written(DbConnection &c)
{
    QStringList all;
    all << rows(c, QStringLiteral("DALVO_VEN.ITEM_PRECO"), QStringLiteral("SEQUENCIAL_TABELA_PRECO, SEQUENCIAL_PRODUTO"),
                {QStringLiteral("SEQUENCIAL_ITEM_PRECO")});
    all << rows(c, QStringLiteral("DALVO_VEN.HIST_PRECIFICACAO_PROD"), QStringLiteral("SEQUENCIAL_ITEM_PRECO"),
                {QStringLiteral("HIST_PRECIFICACAO_PROD"), QStringLiteral("ID_HISTORICO_PRECIFICACAO")});
    all << rows(c, QStringLiteral("DALVO_VEN.HISTORICO_PRECIFICACAO"), QStringLiteral("SEQUENCIAL_TABELA_PRECO"),
                {QStringLiteral("DATA"), QStringLiteral("ID_HISTORICO_PRECIFICACAO"), QStringLiteral("USUARIO")});
    all << rows(c, QStringLiteral("DALVO_VEN.AJUSTE_PRECO"), QStringLiteral("ID_TABELA_PRECO"),
                {QStringLiteral("DATA_PROCESSAMENTO"), QStringLiteral("ID_AJUSTE_PRECO"), QStringLiteral("USUARIO_PROCESSAMENTO")});
    all << rows(c, QStringLiteral("DALVO_VEN.AJUSTE_PRECO_ITEM"), QStringLiteral("SEQUENCIAL_PRODUTO, SITUACAO, PRECO_CALCULADO, PRECO_ANTERIOR"),
                {QStringLiteral("ID_AJUSTE_PRECO_ITEM"), QStringLiteral("ID_AJUSTE_PRECO")});
    return all;
}

// The server's trigger for each of the stand-in's failure triggers: the same row refused with the same words.
QString serverTrigger(const QString &standInTrigger)
{
    static const QRegularExpression re(QStringLiteral("BEFORE (\\w+)(?: OF \\w+)? ON (\\w+) WHEN (.*) BEGIN SELECT RAISE\\(ABORT, '([^']*)'\\); END"));
    const auto m = re.match(standInTrigger);
    if (!m.hasMatch()) qFatal("gatilho sem forma no servidor: %s", qPrintable(standInTrigger));
    return QStringLiteral("CREATE FUNCTION DALVO_VEN.FALHA() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION '%4'; END $$;\n"
                          "CREATE TRIGGER FALHA BEFORE %1 ON DALVO_VEN.%2 FOR EACH ROW WHEN (%3) EXECUTE FUNCTION DALVO_VEN.FALHA()")
        .arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4));
}

// The fixture's statements as the server takes them: its sequences are real ones.
QString serverFixture()
{
    QString sql = PriceTablesFixture::sql();
    sql.replace(QStringLiteral("UPDATE DALVO_VEN.SEQUENCIAS SET ULTIMO_VALOR = 100 WHERE NOME_SEQUENCIA = 'SQ_ITEM_PRECO'"),
                QStringLiteral("SELECT setval('DALVO_VEN.SQ_ITEM_PRECO', 100)"));
    return sql;
}

QList<PriceToApply> referenceRows(DbConnection &c, double factor = 1.1)
{
    QList<PriceToApply> out;
    SqlStatement st(c, QStringLiteral("SELECT SEQUENCIAL_ITEM_PRECO, PRECO FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_TABELA_PRECO = 1 "
                                      "ORDER BY SEQUENCIAL_ITEM_PRECO"));
    st.open();
    while (st.next())
        out.append({st.value(0).toDouble(), st.value(1).toDouble() * factor + 0.000049, st.value(1), 8.0, 25.0, st.value(1).toDouble() * factor});
    return out;
}

struct Outcome
{
    QString thrown;
    QStringList errors, tables;
};

Outcome applyAll(DbConnection &c, int batchRows)
{
    Outcome o;
    Collect report;
    FormulaWorkbook workbook;
    PriceApplication a(c, workbook, &report);
    a.sequencialTabelaPreco = 1;
    a.numeroTabela = QStringLiteral("10");
    a.vEmpresaAlmoxarifado = 1;
    a.tipoBase = QStringLiteral("Última Entrada");
    a.batchRows = batchRows;
    try {
        a.run(referenceRows(c));
    } catch (const DatabaseError &e) {
        o.thrown = e.message();
    }
    o.errors = report.errors;
    return o;
}

// The database's words for a refusal: the stand-in says "linha recusada"; the server adds where the
// exception came from and its code (on one line, as the module shows a database's message).
QString refusal(QString message)
{
    static const QRegularExpression server(QStringLiteral("ERROR: (.*?)(?: CONTEXT: .*?)? \\(P0001\\)"));
    return message.replace(server, QStringLiteral("\\1"));
}
} // namespace

class TestServerStandIn : public QObject
{
    Q_OBJECT
    TestServer server;
    QTemporaryDir generated;
    QString generatedServerName;
    // The two databases generated for the same seed: the SQLite stand-in and the server's.
    void openGenerated(DbConnection &standIn, DbConnection &onServer)
    {
        standIn.setServerName(QStringLiteral("sqlite:") + generated.filePath(QStringLiteral("banco")));
        standIn.open();
        onServer.setServerName(generatedServerName);
        onServer.setUserName(server.admin);
        onServer.open();
    }

private Q_SLOTS:
    void initTestCase();
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void cleanupTestCase();
    void connectingToAWrongPlaceSaysWhere_data();
    void connectingToAWrongPlaceSaysWhere();
    void generatorWritesTheStandInsData();
    void worksheetIsTheStandIns();
    void failureInsideABatchAsOnTheStandIn_data();
    void failureInsideABatchAsOnTheStandIn();
    void roundTripsAsOnTheStandIn();
    void twoApplicationsAtOnceChainTheirPrices();
    void aLockHeldPastTheWaitWritesNothing();
    void oneWriteAtATimeOnTheServer();
    void aHeldItemRowStopsTheRunSayingWhatWasStored_data();
    void aHeldItemRowStopsTheRunSayingWhatWasStored();
    void aUnitCutByTheServerIsAbsent_data();
    void aUnitCutByTheServerIsAbsent();
    void aUserWhoMayOnlyReadIsToldSo();
    void startingARunningServerCutsNoSession();
    void serverNoticesStayInTheModule();
    void aSessionEndedBeforeTheRunIsConnectedAgain();
};

void TestServerStandIn::initTestCase()
{
    QString why;
    if (!TestServer::load(&server, &why)) {
        if (qEnvironmentVariableIsSet("PRECIFICACAO_SEM_SERVIDOR")) QSKIP(qPrintable(QStringLiteral("SEM SERVIDOR: ") + why));
        QFAIL(qPrintable(why));
    }
    // One generated database on each side for the comparisons: the SQLite stand-in and the server's, same seed.
    QProcess gen;
    gen.start(QStringLiteral(HOSTDB_GENERATE), {generated.filePath(QStringLiteral("banco")), QStringLiteral("--products"),
                                                QStringLiteral("60"), QStringLiteral("--seed"), QStringLiteral("7")});
    QVERIFY(gen.waitForFinished(120000));
    QVERIFY2(gen.exitCode() == 0, gen.readAllStandardError().constData());
    generatedServerName = server.url(QStringLiteral("gerado_") + QString::number(QDateTime::currentMSecsSinceEpoch()));
    gen.start(QStringLiteral(HOSTDB_GENERATE), {generatedServerName, QStringLiteral("--user"), server.admin, QStringLiteral("--products"),
                                                QStringLiteral("60"), QStringLiteral("--seed"), QStringLiteral("7")});
    QVERIFY(gen.waitForFinished(120000));
    QVERIFY2(gen.exitCode() == 0, gen.readAllStandardError().constData());
}

void TestServerStandIn::cleanupTestCase()
{
    if (generatedServerName.isEmpty()) return;
    QSqlQuery q(server.adminConnection(QStringLiteral("admin")));
    q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(generatedServerName.section(u'/', -1)));
}

void TestServerStandIn::connectingToAWrongPlaceSaysWhere_data()
{
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nobody listens on the port") << QStringLiteral("postgresql://127.0.0.1:1/postgres") << server.admin
                                                << QStringLiteral("o servidor não responde em 127.0.0.1:1");
    QTest::newRow("no such database") << server.url(QStringLiteral("nao_existe")) << server.admin
                                      << QStringLiteral("o banco \"nao_existe\" não existe no servidor");
    QTest::newRow("no such user") << server.url(QStringLiteral("postgres")) << QStringLiteral("NINGUEM")
                                  << QStringLiteral("usuário ou senha não aceitos pelo servidor");
    QTest::newRow("socket folder without a server") << QStringLiteral("postgresql:///postgres?host=/nao/existe") << server.admin
                                                    << QStringLiteral("o servidor não responde em /nao/existe");
    QTest::newRow("password in the name") << QStringLiteral("postgresql://eu:segredo@127.0.0.1/postgres") << server.admin
                                          << QStringLiteral("o usuário e a senha não fazem parte do nome do servidor");
    QTest::newRow("no database") << QStringLiteral("postgresql://127.0.0.1:5432") << server.admin << QStringLiteral("falta o nome do banco");
}

void TestServerStandIn::connectingToAWrongPlaceSaysWhere()
{
    QFETCH(QString, serverName);
    QFETCH(QString, user);
    QFETCH(QString, expected);
    DbConnection c(QStringLiteral("errada"));
    c.setServerName(serverName);
    c.setUserName(user);
    try {
        c.open();
        QFAIL("connected");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QLatin1String("segredo")), qPrintable(e.message()));
    }
    QVERIFY(!c.isOpen());
    // The socket folder as the host, percent-encoded, reaches the same server as TCP does.
    if (QTest::currentDataTag() == QByteArrayLiteral("no such database")) {
        DbConnection local(QStringLiteral("socket"));
        local.setServerName(QStringLiteral("postgresql://%1:%2/postgres").arg(QString::fromUtf8(QUrl::toPercentEncoding(server.socket)), server.port));
        local.setUserName(server.admin);
        local.open();
        QCOMPARE(scalar(local, QStringLiteral("SELECT 1 + 1")).toInt(), 2);
    }
}

void TestServerStandIn::generatorWritesTheStandInsData()
{
    DbConnection standIn(QStringLiteral("sqlite")), onServer(QStringLiteral("pg"));
    openGenerated(standIn, onServer);
    int tables = 0;
    for (const QString &schema : DbConnection::standInSchemas()) {
        SqlStatement list(standIn, QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' AND name <> 'SEQUENCIAS' AND name NOT LIKE 'sqlite%' ORDER BY name").arg(schema));
        list.open();
        QStringList names;
        while (list.next()) names << list.value(0).toString();
        for (const QString &table : std::as_const(names)) {
            // The same columns with the same precision and scale.
            SqlStatement info(standIn, QStringLiteral("SELECT name, type FROM pragma_table_info('%1', '%2') ORDER BY cid").arg(table, schema));
            info.open();
            QStringList sqliteColumns, serverColumns;
            while (info.next()) {
                QString type = info.value(1).toString().replace(QLatin1String("VARCHAR2"), QLatin1String("VARCHAR"));
                if (type == u"DATE") type = QStringLiteral("TIMESTAMP");
                sqliteColumns << info.value(0).toString() + u' ' + type;
            }
            SqlStatement columns(onServer, QStringLiteral(
                "SELECT upper(column_name), upper(CASE data_type WHEN 'character varying' THEN 'varchar(' || character_maximum_length || ')' "
                "WHEN 'numeric' THEN 'number' || CASE WHEN numeric_precision IS NULL THEN '' WHEN numeric_scale = 0 THEN '(' || numeric_precision || ')' "
                "ELSE '(' || numeric_precision || ',' || numeric_scale || ')' END WHEN 'timestamp without time zone' THEN 'timestamp' ELSE data_type END) "
                "FROM information_schema.columns WHERE table_schema = lower('%1') AND table_name = lower('%2') ORDER BY ordinal_position").arg(schema, table));
            columns.open();
            while (columns.next()) serverColumns << columns.value(0).toString() + u' ' + columns.value(1).toString();
            QCOMPARE(serverColumns, sqliteColumns);
            // The same rows.
            QStringList order;
            for (int i = 1; i <= sqliteColumns.size(); ++i) order << QString::number(i);
            const QString name = schema + u'.' + table;
            const QStringList a = rows(standIn, name, order.join(u',')), b = rows(onServer, name, order.join(u','));
            QCOMPARE(b.size(), a.size());
            for (qsizetype r = 0; r < a.size(); ++r) {
                if (b[r] == a[r]) continue;
                const QStringList x = a[r].split(u'|'), y = b[r].split(u'|');
                QCOMPARE(y.size(), x.size());
                for (qsizetype c = 0; c < x.size(); ++c) {
                    // The generator dates things from the moment it runs: the two runs are seconds apart.
                    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
                    const QDateTime tx = QDateTime::fromString(x[c].section(u'=', 1), format), ty = QDateTime::fromString(y[c].section(u'=', 1), format);
                    if (tx.isValid() && ty.isValid() && x[c].section(u'=', 0, 0) == y[c].section(u'=', 0, 0) && qAbs(tx.secsTo(ty)) <= 30) continue;
                    QCOMPARE(y[c], x[c]);
                }
            }
            ++tables;
        }
    }
    QVERIFY(tables > 20);
    // Each sequence goes on from the stand-in counter's value.
    SqlStatement counters(standIn, QStringLiteral("SELECT NOME_SEQUENCIA, ULTIMO_VALOR FROM DALVO_VEN.SEQUENCIAS ORDER BY 1"));
    counters.open();
    int sequences = 0;
    while (counters.next()) {
        const QVariant next = scalar(onServer, QStringLiteral("SELECT nextval('DALVO_VEN.%1')").arg(counters.value(0).toString()));
        QCOMPARE(next.toLongLong(), counters.value(1).toLongLong() + 1);
        ++sequences;
    }
    QCOMPARE(sequences, 5);
    // Generating again: refused, or nothing to do with --if-absent.
    QProcess gen;
    gen.start(QStringLiteral(HOSTDB_GENERATE), {generatedServerName, QStringLiteral("--user"), server.admin});
    QVERIFY(gen.waitForFinished(60000));
    QCOMPARE(gen.exitCode(), 1);
    QVERIFY2(gen.readAllStandardError().contains("já contém"), "no reason given");
    gen.start(QStringLiteral(HOSTDB_GENERATE), {generatedServerName, QStringLiteral("--user"), server.admin, QStringLiteral("--if-absent")});
    QVERIFY(gen.waitForFinished(60000));
    QCOMPARE(gen.exitCode(), 0);
    QVERIFY(gen.readAllStandardOutput().contains("já existe"));
}

void TestServerStandIn::worksheetIsTheStandIns()
{
    DbConnection standIn(QStringLiteral("sqlite")), onServer(QStringLiteral("pg"));
    openGenerated(standIn, onServer);
    const double table = scalar(standIn, QStringLiteral("SELECT SEQUENCIAL_TABELA_PRECO FROM DALVO_VEN.TABELA_PRECO WHERE NUMERO_TABELA = 100")).toDouble();
    for (int base = 0; base < 4; ++base) {
        auto load = [&](DbConnection &c) {
            SqlStatement st = SqlStatement::fromCatalogue(c, QStringLiteral("worksheet"));
            st.setParams({{"CODIGO_EMPRESA", 1.0}, {"CODIGO_ALMOXARIFADO", 1.0}, {"BASE", base}, {"MESES", 3.0}, {"SEQUENCIAL_TABELA_PRECO", table}});
            st.open();
            QStringList out;
            QStringList header;
            for (int i = 0; i < st.columnCount(); ++i) header << st.columnName(i);
            out << header.join(u'|');
            while (st.next()) {
                QStringList cells;
                for (int i = 0; i < st.columnCount(); ++i) cells << normalized(st.value(i));
                out << cells.join(u'|');
            }
            return out;
        };
        const QStringList a = load(standIn), b = load(onServer);
        QVERIFY(a.size() > 40);
        QCOMPARE(b.size(), a.size());
        for (qsizetype r = 0; r < a.size(); ++r) QCOMPARE(b[r], a[r]);
    }
}

void TestServerStandIn::failureInsideABatchAsOnTheStandIn_data()
{
    // A trigger refuses one reference row (items 11..15) or one product of child 11, first, in the middle
    // or last of a batch; the rest runs as blocks one by one would.
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<int>("batchRows");
    QTest::addColumn<double>("value");
    using namespace FailureTriggers;
    QTest::newRow("reference line, first of the second batch") << referenceLine() << 2 << 13.0;
    QTest::newRow("reference line, middle of a batch") << referenceLine() << 3 << 12.0;
    QTest::newRow("reference price, last of a batch") << referencePrice() << 2 << 14.0;
    QTest::newRow("child price, first of all") << childPrice() << 1000 << 1.0;
    QTest::newRow("child adjustment line, middle") << childLine() << 3 << 3.0;
    QTest::newRow("new child item") << childInsert() << 3 << 5.0;
    QTest::newRow("child item removed") << childDelete() << 4 << 6.0;
}

void TestServerStandIn::failureInsideABatchAsOnTheStandIn()
{
    QFETCH(QString, trigger);
    QFETCH(int, batchRows);
    QFETCH(double, value);
    TestDatabase standIn;
    standIn.exec(PriceTablesFixture::sql());
    standIn.exec(QStringLiteral("UPDATE DALVO_VEN.PARAMETROS SET INSERE_PRODUTO_BASE = 1, EXCLUI_PRODUTO_BASE = 1"));
    {
        QSqlQuery q(standIn.connection->database());
        QVERIFY(q.exec(trigger.arg(value)));
    }
    ServerDatabase onServer(server);
    onServer.exec(serverFixture());
    onServer.exec(QStringLiteral("UPDATE DALVO_VEN.PARAMETROS SET INSERE_PRODUTO_BASE = 1, EXCLUI_PRODUTO_BASE = 1"));
    onServer.statement(serverTrigger(trigger.arg(value)));
    Outcome a = applyAll(*standIn.connection, batchRows), b = applyAll(*onServer.connection, batchRows);
    a.tables = written(*standIn.connection);
    b.tables = written(*onServer.connection);
    QVERIFY2(!a.thrown.isEmpty() || !a.errors.isEmpty(), "the trigger did not fire");
    QCOMPARE(refusal(b.thrown), a.thrown);
    QStringList serverErrors;
    for (const QString &e : b.errors) serverErrors << refusal(e);
    QCOMPARE(serverErrors, a.errors);
    QCOMPARE(b.tables.size(), a.tables.size());
    for (qsizetype i = 0; i < a.tables.size(); ++i) QCOMPARE(b.tables[i], a.tables[i]);
}

void TestServerStandIn::roundTripsAsOnTheStandIn()
{
    // Every batch runs as one statement on the server too (a batch that fails and is replayed row by row would
    // still write the same rows, at one round trip per row): the same application crosses to the database as
    // often on both, with the child tables inserting and removing items.
    TestDatabase standIn;
    standIn.exec(PriceTablesFixture::sql());
    standIn.exec(QStringLiteral("UPDATE DALVO_VEN.PARAMETROS SET INSERE_PRODUTO_BASE = 1, EXCLUI_PRODUTO_BASE = 1"));
    ServerDatabase onServer(server);
    onServer.exec(serverFixture());
    onServer.exec(QStringLiteral("UPDATE DALVO_VEN.PARAMETROS SET INSERE_PRODUTO_BASE = 1, EXCLUI_PRODUTO_BASE = 1"));
    auto trips = [](DbConnection &c, int batchRows) {
        const DbConnection::RoundTrips before = c.roundTrips();
        const Outcome o = applyAll(c, batchRows);
        if (!o.thrown.isEmpty() || !o.errors.isEmpty()) qWarning("%s", qPrintable(o.thrown + o.errors.join(u'\n')));
        return (c.roundTrips() - before).executions;
    };
    const qint64 a = trips(*standIn.connection, 2), b = trips(*onServer.connection, 2);
    // The server draws its sequences (five of them here) where the stand-in hands out values of one draw.
    QVERIFY2(b >= a && b <= a + 5, qPrintable(QStringLiteral("stand-in %1, server %2").arg(a).arg(b)));
    // And far fewer than one block per execution.
    const qint64 oneByOne = trips(*onServer.connection, 1);
    QVERIFY2(oneByOne - b >= 10, qPrintable(QStringLiteral("batches of two: %1, one by one: %2").arg(b).arg(oneByOne)));
}

void TestServerStandIn::twoApplicationsAtOnceChainTheirPrices()
{
    // Two processes apply every price of table 100: the second waits on the table's row lock, then reads the
    // first one's committed prices. Meanwhile this one keeps loading the worksheet.
    ServerDatabase db(server);
    QProcess gen;
    const QString name = db.serverName();
    db.connection.reset();
    {
        QSqlQuery q(server.adminConnection(QStringLiteral("admin")));
        QVERIFY(q.exec(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(db.databaseName())));
    }
    gen.start(QStringLiteral(HOSTDB_GENERATE), {name, QStringLiteral("--user"), server.admin, QStringLiteral("--products"), QStringLiteral("80")});
    QVERIFY(gen.waitForFinished(120000));
    QVERIFY2(gen.exitCode() == 0, gen.readAllStandardError().constData());
    DbConnection reader(QStringLiteral("leitor"));
    reader.setServerName(name);
    reader.setUserName(server.admin);
    reader.open();
    const double table = scalar(reader, QStringLiteral("SELECT SEQUENCIAL_TABELA_PRECO FROM DALVO_VEN.TABELA_PRECO WHERE NUMERO_TABELA = 100")).toDouble();
    const int products = scalar(reader, QStringLiteral("SELECT count(*) FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_TABELA_PRECO = %1 AND PRECO > 0").arg(table)).toInt();
    const int childItemsBefore = scalar(reader, QStringLiteral("SELECT count(*) FROM DALVO_VEN.ITEM_PRECO")).toInt();
    QProcess first, second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PRECIFICACAO_USUARIO"), server.admin);
    const TwoWriters::Loads loads = TwoWriters::run(name, reader, table, first, second, env);
    QVERIFY(loads.count > 0);
    QVERIFY(loads.fewestRows > 40);
    for (QProcess *p : {&first, &second}) {
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        QVERIFY(p->readAllStandardOutput().startsWith("aplicado "));
    }
    // Two whole entries; the later one's previous prices are the earlier one's prices, item by item.
    QCOMPARE(scalar(reader, QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO WHERE ATUALIZOU_TABELA_FILHA = 1")).toInt(), 2);
    QCOMPARE(scalar(reader, QStringLiteral("SELECT count(*) FROM DALVO_VEN.HIST_PRECIFICACAO_PROD")).toInt(), 2 * products);
    QCOMPARE(scalar(reader, QStringLiteral(
                 "SELECT count(*) FROM DALVO_VEN.HIST_PRECIFICACAO_PROD a JOIN DALVO_VEN.HIST_PRECIFICACAO_PROD b "
                 "ON b.SEQUENCIAL_ITEM_PRECO = a.SEQUENCIAL_ITEM_PRECO AND b.ID_HISTORICO_PRECIFICACAO > a.ID_HISTORICO_PRECIFICACAO "
                 "WHERE b.PRECO_ANTERIOR = round(a.PRECO_AJUSTADO, 4)")).toInt(), products);
    // No child item twice, whatever the two runs inserted.
    QCOMPARE(scalar(reader, QStringLiteral(
                 "SELECT count(*) FROM (SELECT SEQUENCIAL_TABELA_PRECO, SEQUENCIAL_PRODUTO, coalesce(SEQUENCIAL_CONDICAO_PAGAMENTO, 0) "
                 "FROM DALVO_VEN.ITEM_PRECO GROUP BY 1, 2, 3 HAVING count(*) > 1) d")).toInt(), 0);
    QVERIFY(scalar(reader, QStringLiteral("SELECT count(*) FROM DALVO_VEN.ITEM_PRECO")).toInt() >= childItemsBefore);
    const int children = scalar(reader, QStringLiteral("SELECT count(*) FROM DALVO_VEN.TABELA_PRECO WHERE SEQUENCIAL_TABELA_BASE = %1").arg(table)).toInt();
    QCOMPARE(scalar(reader, QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO")).toInt(), 2 * children);
    reader.close();
    QSqlQuery q(server.adminConnection(QStringLiteral("admin")));
    q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(db.databaseName()));
}

void TestServerStandIn::aLockHeldPastTheWaitWritesNothing()
{
    ServerDatabase db(server);
    db.exec(serverFixture());
    // Another session (a clerk on the host's own screen) holds table 1's row.
    QSqlDatabase other = server.adminConnection(QStringLiteral("outra"), db.databaseName());
    QVERIFY(other.transaction());
    TestServer::exec(other, QStringLiteral("SELECT * FROM DALVO_VEN.TABELA_PRECO WHERE SEQUENCIAL_TABELA_PRECO = 1 FOR UPDATE"));
    qputenv("PRECIFICACAO_BUSY_TIMEOUT", "1");
    DbConnection c(QStringLiteral("esperando"));
    c.setServerName(db.serverName());
    c.setUserName(server.admin);
    c.open();
    qunsetenv("PRECIFICACAO_BUSY_TIMEOUT");
    QElapsedTimer timer;
    timer.start();
    const Outcome o = applyAll(c, 1000);
    QVERIFY2(o.thrown.startsWith(QStringLiteral("A tabela de preços está sendo atualizada por outro usuário; nada foi gravado.")), qPrintable(o.thrown));
    QVERIFY2(timer.elapsed() < 10000, "waited past the lock time-out");
    other.rollback();
    QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
    QCOMPARE(scalar(c, QStringLiteral("SELECT PRECO FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_ITEM_PRECO = 11")).toDouble(), 10.0);
    // Once the lock is gone, the same connection writes.
    QVERIFY(applyAll(c, 1000).thrown.isEmpty());
    QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 1);
    other.close();
}



void TestServerStandIn::oneWriteAtATimeOnTheServer()
{
    // On the server as on the stand-in: a unit never begins inside another (the second write would commit or
    // roll back the first one's work), a preview's own units join it and go with its rollback, and a second
    // write while one holds the connection is refused with nothing written.
    ServerDatabase db(server);
    db.exec(serverFixture());
    DbConnection &c = *db.connection;
    {
        WriteUnit outer(c);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, WriteUnit inner(c));
        outer.rollback();
    }
    QVERIFY(!c.inUnit());
    const QList<PriceToApply> rows = referenceRows(c);
    Collect report;
    FormulaWorkbook workbook;
    PriceApplication a(c, workbook, &report);
    a.sequencialTabelaPreco = 1;
    a.vEmpresaAlmoxarifado = 1;
    {
        ExclusiveWrite preview(c, QStringLiteral("a pré-visualização da tabela 10"));
        QVERIFY_THROWS_EXCEPTION(WriteInProgress, ExclusiveWrite(c, QStringLiteral("a aplicação de preços da tabela 10")));
        const PricePreview p = PricePreview::compute(c, a, rows);
        QVERIFY(!p.lines.empty());
    }
    // The preview left nothing, and the connection writes again.
    QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
    QCOMPARE(scalar(c, QStringLiteral("SELECT PRECO FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_ITEM_PRECO = 11")).toDouble(), 10.0);
    QVERIFY(applyAll(c, 1000).thrown.isEmpty());
    QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 1);
}

void TestServerStandIn::aHeldItemRowStopsTheRunSayingWhatWasStored_data()
{
    // Another program holds one item of table 1 without taking the table: the run waits the busy time for it,
    // stops there, keeps the blocks before it and says so, with the lock in words.
    QTest::addColumn<int>("heldItem");
    QTest::addColumn<int>("batchRows");
    QTest::addColumn<int>("stored");
    QTest::newRow("first item, batched") << 11 << 1000 << 0;
    QTest::newRow("third item, batched") << 13 << 1000 << 2;
    QTest::newRow("third item, batches of two") << 13 << 2 << 2;
    QTest::newRow("last item, batched") << 15 << 1000 << 4;
}

void TestServerStandIn::aHeldItemRowStopsTheRunSayingWhatWasStored()
{
    QFETCH(int, heldItem);
    QFETCH(int, batchRows);
    QFETCH(int, stored);
    ServerDatabase db(server);
    db.exec(serverFixture());
    QSqlDatabase other = server.adminConnection(QStringLiteral("outra"), db.databaseName());
    QVERIFY(other.transaction());
    TestServer::exec(other, QStringLiteral("SELECT * FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_ITEM_PRECO = %1 FOR UPDATE").arg(heldItem));
    qputenv("PRECIFICACAO_BUSY_TIMEOUT", "1");
    DbConnection c(QStringLiteral("esperando"));
    c.setServerName(db.serverName());
    c.setUserName(server.admin);
    c.open();
    const QList<PriceToApply> rows = referenceRows(c);
    QCOMPARE(rows.size(), 5);
    Collect report;
    FormulaWorkbook workbook;
    PriceApplication a(c, workbook, &report);
    a.sequencialTabelaPreco = 1;
    a.numeroTabela = QStringLiteral("10");
    a.vEmpresaAlmoxarifado = 1;
    a.batchRows = batchRows;
    QString thrown;
    QElapsedTimer timer;
    timer.start();
    try {
        a.run(rows);
    } catch (const DatabaseError &e) {
        thrown = e.message();
    }
    qunsetenv("PRECIFICACAO_BUSY_TIMEOUT");
    QVERIFY2(timer.elapsed() < 15000, "waited past the lock time-out");
    other.rollback();
    other.close();
    // What the database holds: the entry with the lines before the held item, their prices, no child table.
    const QString entry = scalar(c, QStringLiteral("SELECT max(ID_HISTORICO_PRECIFICACAO) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toString();
    QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 1);
    QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM DALVO_VEN.HIST_PRECIFICACAO_PROD")).toInt(), stored);
    QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_TABELA_PRECO = 1 AND PRECO <> "
                                      "(SELECT PRECO_ANTERIOR FROM DALVO_VEN.HIST_PRECIFICACAO_PROD h WHERE h.SEQUENCIAL_ITEM_PRECO = "
                                      "ITEM_PRECO.SEQUENCIAL_ITEM_PRECO)")).toInt(), stored);
    QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO")).toInt(), 0);
    // And the message says just that, then the lock in words with the server's own text.
    const QString expected = QStringLiteral("A aplicação de preços na tabela 10 parou por um erro do banco de dados.\n"
                                            "Gravado: a entrada %1 do histórico, com %2 de 5 preço(s) da tabela 10.\n"
                                            "Não gravado: os outros %3 preço(s); as tabelas filhas não foram recalculadas.\n"
                                            "Causa: Um item da tabela de preços está sendo alterado por outro usuário e não foi liberado em 1 s.")
                                 .arg(entry)
                                 .arg(stored)
                                 .arg(5 - stored);
    QVERIFY2(thrown.startsWith(expected), qPrintable(thrown));
    QVERIFY2(thrown.contains(QStringLiteral("55P03")), qPrintable(thrown));
}

void TestServerStandIn::aUnitCutByTheServerIsAbsent_data()
{
    // Where the session is cut (a row of that unit waits for a minute), how, and what must be stored then.
    QTest::addColumn<QString>("waitingRow"); // "EVENT ON TABLE FOR EACH ROW WHEN (condition)"
    QTest::addColumn<bool>("restart");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("entries");        // history entries stored
    QTest::addColumn<QString>("children");   // child tables (SEQUENCIAL_TABELA_PRECO) whose adjustment is stored
    const QString reference = QStringLiteral("INSERT ON DALVO_VEN.HIST_PRECIFICACAO_PROD FOR EACH ROW WHEN (NEW.SEQUENCIAL_ITEM_PRECO = 13)");
    const QString firstChild = QStringLiteral("UPDATE OF PRECO ON DALVO_VEN.ITEM_PRECO FOR EACH ROW WHEN (NEW.SEQUENCIAL_TABELA_PRECO = 4)");
    const QString lastChild = QStringLiteral("UPDATE OF PRECO ON DALVO_VEN.ITEM_PRECO FOR EACH ROW WHEN (NEW.SEQUENCIAL_TABELA_PRECO = 6)");
    const QString ended = QStringLiteral("terminating connection due to administrator command");
    const QString closed = QStringLiteral("server closed the connection unexpectedly");
    QTest::newRow("reference unit, session ended") << reference << false << ended << 0 << QString();
    QTest::newRow("reference unit, server restarted") << reference << true << closed << 0 << QString();
    QTest::newRow("first child table, session ended") << firstChild << false << ended << 1 << QStringLiteral("6");
    QTest::newRow("last child table, session ended") << lastChild << false << ended << 1 << QStringLiteral("4");
    QTest::newRow("last child table, server restarted") << lastChild << true << closed << 1 << QStringLiteral("4");
}

void TestServerStandIn::aUnitCutByTheServerIsAbsent()
{
    QFETCH(QString, waitingRow);
    QFETCH(bool, restart);
    QFETCH(QString, cause);
    QFETCH(int, entries);
    QFETCH(QString, children);
    ServerDatabase db(server);
    db.exec(serverFixture());
    db.statement(QStringLiteral("CREATE TABLE DALVO_VEN.ESPERA (ATIVA integer NOT NULL); INSERT INTO DALVO_VEN.ESPERA VALUES (1);\n"
                                "CREATE FUNCTION DALVO_VEN.ESPERA() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                "IF (SELECT ATIVA FROM DALVO_VEN.ESPERA) = 1 THEN PERFORM pg_sleep(60); END IF; RETURN NEW; END $$;\n"
                                "CREATE TRIGGER ESPERA BEFORE %1 EXECUTE FUNCTION DALVO_VEN.ESPERA()")
                     .arg(waitingRow));
    const QString database = db.databaseName();
    std::atomic<bool> cut{false};
    QString cutFailure;
    std::thread cutter([&] {
        {
            QSqlDatabase watch = server.adminConnection(QStringLiteral("vigia"), database);
            QSqlQuery q(watch);
            QElapsedTimer t;
            t.start();
            qint64 pid = 0;
            while (!pid && t.elapsed() < 30000) {
                q.exec(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = 'precificacao' AND wait_event = 'PgSleep'"));
                if (q.next()) pid = q.value(0).toLongLong();
                else QThread::msleep(20);
            }
            if (!pid) cutFailure = QStringLiteral("the unit never reached the waiting row");
            else if (!restart) q.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
            // The waiting row lets the next session through.
            q.exec(QStringLiteral("UPDATE DALVO_VEN.ESPERA SET ATIVA = 0"));
            q.finish();
            watch.close();
            if (pid && restart) {
                QProcess p;
                p.start(QStringLiteral(PG_SERVER_SCRIPT), {QStringLiteral("restart"), QStringLiteral(PG_FIXTURE_DIR)});
                p.waitForFinished(120000);
                if (p.exitCode() != 0) cutFailure = QString::fromUtf8(p.readAllStandardError());
            }
            cut = true;
        }
        QSqlDatabase::removeDatabase(QStringLiteral("vigia"));
    });
    Outcome o;
    try {
        o = applyAll(*db.connection, 1000);
    } catch (...) {
        cutter.join();
        throw;
    }
    cutter.join();
    QVERIFY2(cutFailure.isEmpty(), qPrintable(cutFailure));
    QVERIFY(cut);
    // The real cause, in words, then the server's own on one line; the units after the cut connect again.
    const QString said = o.thrown + u'\n' + o.errors.join(u'\n');
    QVERIFY2(said.contains(QStringLiteral("A sessão com o banco de dados foi encerrada")) && said.contains(cause), qPrintable(said));
    QVERIFY2(!said.contains(u'\t') && !said.contains(QLatin1String(" ()")), qPrintable(said));
    QVERIFY2(!said.contains(QLatin1String("não está aberta")), qPrintable(said));
    QSqlDatabase check = server.adminConnection(QStringLiteral("conferencia"), database);
    QSqlQuery q(check);
    QVERIFY(q.exec(QStringLiteral("SELECT (SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO), (SELECT count(*) FROM DALVO_VEN.HIST_PRECIFICACAO_PROD), "
                                  "(SELECT PRECO FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_ITEM_PRECO = 11), "
                                  "(SELECT string_agg(ID_TABELA_PRECO::text, ',' ORDER BY ID_TABELA_PRECO) FROM DALVO_VEN.AJUSTE_PRECO), "
                                  "(SELECT max(ATUALIZOU_TABELA_FILHA) FROM DALVO_VEN.HISTORICO_PRECIFICACAO)")) && q.next());
    QCOMPARE(q.value(0).toInt(), entries);
    QCOMPARE(q.value(1).toInt(), entries ? 5 : 0);
    QCOMPARE(q.value(2).toDouble(), entries ? 11.0 : 10.0);
    QCOMPARE(q.value(3).toString(), children);
    // After the child tables, the entry is marked on a session connected again (a server still restarting
    // then is no server to connect to).
    if (entries && !restart) QCOMPARE(q.value(4).toInt(), 1);
    q.finish();
    check.close();
    if (entries) return;
    // The next run connects again and writes.
    const Outcome again = applyAll(*db.connection, 1000);
    QVERIFY2(again.thrown.isEmpty() && again.errors.isEmpty(), qPrintable(again.thrown + again.errors.join(u'\n')));
    QCOMPARE(scalar(*db.connection, QStringLiteral("SELECT count(*) FROM DALVO_VEN.HIST_PRECIFICACAO_PROD")).toInt(), 5);
}

void TestServerStandIn::aUserWhoMayOnlyReadIsToldSo()
{
    ServerDatabase db(server);
    db.exec(serverFixture());
    const QString role = db.databaseName() + QStringLiteral("_leitor");
    db.statement(QStringLiteral("CREATE ROLE %1 LOGIN; GRANT USAGE ON SCHEMA DALVO, DALVO_VEN, DALVO_MAT, DALVO_PCP TO %1; "
                                "GRANT SELECT ON ALL TABLES IN SCHEMA DALVO, DALVO_VEN, DALVO_MAT, DALVO_PCP TO %1").arg(role));
    DbConnection c(QStringLiteral("leitor"));
    c.setServerName(db.serverName());
    c.setUserName(role.toUpper());
    c.open();
    QVERIFY(scalar(c, QStringLiteral("SELECT count(*) FROM DALVO_VEN.ITEM_PRECO")).toInt() > 0);
    const Outcome o = applyAll(c, 1000);
    QVERIFY2(o.thrown.startsWith(QStringLiteral("O usuário %1 não tem permissão para gravar a tabela de preços; nada foi gravado.").arg(role.toUpper())),
             qPrintable(o.thrown));
    QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
    c.close();
    db.statement(QStringLiteral("REASSIGN OWNED BY %1 TO CURRENT_USER; DROP OWNED BY %1; DROP ROLE %1").arg(role));
}

void TestServerStandIn::startingARunningServerCutsNoSession()
{
    ServerDatabase db(server);
    QCOMPARE(scalar(*db.connection, QStringLiteral("SELECT count(*) FROM DALVO_VEN.ITEM_PRECO")).toInt(), 0);
    const QString pidBefore = scalar(*db.connection, QStringLiteral("SELECT pg_backend_pid()")).toString();
    QProcess p;
    p.start(QStringLiteral(PG_SERVER_SCRIPT), {QStringLiteral("start"), QStringLiteral(PG_FIXTURE_DIR)});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY2(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("já está no ar; nada foi feito")), "no word of the running server");
    // The same session, never cut and connected again.
    QCOMPARE(scalar(*db.connection, QStringLiteral("SELECT pg_backend_pid()")).toString(), pidBefore);
}

void TestServerStandIn::aSessionEndedBeforeTheRunIsConnectedAgain()
{
    // The clerk's session was ended while the screen sat idle: the application connects again and writes it all.
    ServerDatabase db(server);
    db.exec(serverFixture());
    const qint64 pid = scalar(*db.connection, QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    TestServer::exec(server.adminConnection(QStringLiteral("admin")), QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    QTest::qWait(200);
    const Outcome o = applyAll(*db.connection, 1000);
    QVERIFY2(o.thrown.isEmpty() && o.errors.isEmpty(), qPrintable(o.thrown + o.errors.join(u'\n')));
    QVERIFY(scalar(*db.connection, QStringLiteral("SELECT pg_backend_pid()")).toLongLong() != pid);
    QCOMPARE(scalar(*db.connection, QStringLiteral("SELECT count(*) FROM DALVO_VEN.HIST_PRECIFICACAO_PROD")).toInt(), 5);
    QCOMPARE(scalar(*db.connection, QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO")).toInt(), 2);
    QCOMPARE(scalar(*db.connection, QStringLiteral("SELECT max(ATUALIZOU_TABELA_FILHA) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 1);
}

namespace {
QStringList routedNotices;
void keepNotice(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "precificacao.servidor") == 0) routedNotices << message;
}
} // namespace

void TestServerStandIn::serverNoticesStayInTheModule()
{
    // A warning and a notice of the server: nothing on the process's standard error; with the module's
    // category turned on, they arrive there.
    ServerDatabase db(server);
    const QString raise = QStringLiteral("DO $$ BEGIN RAISE WARNING 'aviso do servidor %1'; RAISE NOTICE 'nota do servidor'; END $$");
    QTemporaryFile capture;
    QVERIFY(capture.open());
    std::fflush(stderr);
    const int saved = ::dup(2);
    QVERIFY(::dup2(capture.handle(), 2) >= 0);
    db.statement(raise.arg(1));
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    capture.seek(0);
    const QByteArray printed = capture.readAll();
    QVERIFY2(!printed.contains("aviso do servidor") && !printed.contains("nota do servidor"), printed.constData());

    routedNotices.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("precificacao.servidor.info=true"));
    const QtMessageHandler previous = qInstallMessageHandler(keepNotice);
    db.statement(raise.arg(2));
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(routedNotices.size(), 2);
    QVERIFY2(routedNotices.first().startsWith(QStringLiteral("WARNING: aviso do servidor 2")), qPrintable(routedNotices.first()));
}

QTEST_GUILESS_MAIN(TestServerStandIn)
#include "tst_server.moc"
