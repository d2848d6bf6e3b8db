// The README's tour, as the run command takes it without a display, on demo databases made with different
// seeds: the demo host loads the plug-in and follows scripts/demo-script.txt (load table 100, a margin on
// products that have a calculation base, "Recalcular Ajustado", the preview, the application, the history,
// the undo). It must finish on every seed, with a real change made and then undone. Built with TOUR_ON_SERVER,
// the same tour on databases that hostdb-generate makes on the server stand-in.

#include "DbConnection.h"
#include "DemoDataGenerator.h"
#include "SqlStatement.h"
#include "StandInDatabase.h"

#ifdef TOUR_ON_SERVER
#include "ServerDatabase.h"
#endif

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestTour : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tourOnAnySeed_data();
    void tourOnAnySeed();
};

namespace {
// The reference table's prices (its child tables are recomputed from their formulas by the undo as well).
QString prices(DbConnection &c)
{
    SqlStatement st(c, QStringLiteral("SELECT SEQUENCIAL_ITEM_PRECO, PRECO FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_TABELA_PRECO = 1 "
                                      "ORDER BY SEQUENCIAL_ITEM_PRECO"));
    st.open();
    QStringList rows;
    while (st.next()) rows << st.value(0).toString() + u'=' + QString::number(st.value(1).toDouble(), 'f', 4);
    return rows.join(u';');
}

int count(DbConnection &c, const QString &sql)
{
    SqlStatement st(c, sql);
    st.open();
    return st.next() ? st.value(0).toInt() : -1;
}
} // namespace

void TestTour::tourOnAnySeed_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("seed 7") << 7u;
    QTest::newRow("seed 20261215") << 20261215u;
}

void TestTour::tourOnAnySeed()
{
    QFETCH(unsigned, seed);
    QTemporaryDir dir;
    const QString pictures = dir.filePath(QStringLiteral("imagens"));
    QDir().mkpath(pictures);
#ifdef TOUR_ON_SERVER
    TestServer server;
    QString why;
    if (!TestServer::load(&server, &why)) QFAIL(qPrintable(why));
    const QString databaseName = QStringLiteral("tour_%1_%2").arg(seed).arg(QDateTime::currentMSecsSinceEpoch());
    const QString serverName = server.url(databaseName), user = server.admin;
    struct Drop
    {
        TestServer &server;
        QString name;
        ~Drop() { TestServer::exec(server.adminConnection(QStringLiteral("admin")), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name)); }
    } drop{server, databaseName};
    QProcess gen;
    gen.start(QStringLiteral(HOSTDB_GENERATE), {serverName, QStringLiteral("--user"), user, QStringLiteral("--products"),
                                                QStringLiteral("300"), QStringLiteral("--seed"), QString::number(seed)});
    QVERIFY(gen.waitForFinished(180000));
    QVERIFY2(gen.exitCode() == 0, gen.readAllStandardError().constData());
#else
    const QString db = dir.filePath(QStringLiteral("db"));
    DemoDataGenerator::generate(db, {300, seed});
    const QString serverName = StandInDatabase::serverName(db), user = QStringLiteral("DEMO");
#endif
    QString before;
    {
        DbConnection c(QStringLiteral("antes"));
        c.setServerName(serverName);
        c.setUserName(user);
        c.open();
        before = prices(c);
    }
    QProcess host;
    host.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(DEMO_HOST_PATH),
               {QStringLiteral("--server"), serverName, QStringLiteral("--user"), user,
                QStringLiteral("--company"), QStringLiteral("1"), QStringLiteral("--library"), QStringLiteral(PLUGIN_PATH),
                QStringLiteral("--screenshot"), pictures + QStringLiteral("/precificacao.png"), QStringLiteral("--script"),
                QStringLiteral(TOUR_SCRIPT)});
    QVERIFY(host.waitForFinished(180000));
    const QString output = QString::fromUtf8(host.readAll());
    QVERIFY2(host.exitCode() == 0, qPrintable(output));
    for (const char *picture : {"planilha", "margem", "previa", "historico", "desfeito"})
        QVERIFY2(QFile::exists(QStringLiteral("%1/precificacao-%2.png").arg(pictures, QString::fromLatin1(picture))), picture);
    QVERIFY2(output.contains(QStringLiteral("Deseja desfazer o Processo")), qPrintable(output));

    DbConnection c(QStringLiteral("depois"));
    c.setServerName(serverName);
    c.setUserName(user);
    c.open();
    // The application changed prices (the child tables recomputed from them), and the undo put the
    // reference table's back.
    QVERIFY(count(c, QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO_ITEM WHERE PRECO_CALCULADO <> PRECO_ANTERIOR")) > 0);
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")), 0);
    QCOMPARE(prices(c), before);
}

QTEST_MAIN(TestTour)
#include "tst_tour.moc"
