// The stand-in host database: its routines behave as the module relies on.

#include "DatabaseError.h"
#include "DemoDataGenerator.h"
#include "SqlDialect.h"
#include "SqlStatement.h"
#include "TestDatabase.h"

#include <QSet>
#include <QTest>

class TestStandIn : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sequencesDrawIncreasingValues();
    void unknownSequenceUpdatesNothing();
    void sequenceCommitsWithItsBlock();
    void serverClockFollowsOffset();
    void companyAndUserArePerConnection();
    void likeIsCaseSensitive();
    void demoDatabaseLoadsWorksheet();
};

namespace {
// Runs sql with the given parameters, opens it and returns the first column of the first row as a
// double. A result with no rows throws DatabaseError, so a test fails at once instead of comparing
// against a default value.
double scalar(DbConnection &c, const QString &sql, const SqlParams &params = {})
{
    SqlStatement st(c, sql);
    st.setParams(params);
    st.open();
    if (!st.next()) throw DatabaseError(QStringLiteral("no row"));
    return st.value(0).toDouble();
}

// Asks the connection's dialect for the statement that draws the next value of a sequence. It then
// binds the sequence name under the parameter name the dialect chose and reads the value through
// scalar, so the tests do not depend on one dialect's SQL.
double nextValue(DbConnection &c, const QString &name)
{
    const auto s = c.dialect().nextValue(name);
    return scalar(c, s.text, {{s.nameParameter, s.nameValue}});
}
} // namespace

// Sequence names are matched without regard to case. The lower-case spelling draws 2 from the
// counter that the upper-case spelling left at 1. A different sequence keeps its own count and
// starts at 1.
void TestStandIn::sequencesDrawIncreasingValues()
{
    TestDatabase db;
    QCOMPARE(nextValue(*db.connection, QStringLiteral("DALVO_VEN.SQ_HISTORICO_PRECIFICACAO")), 1.0);
    QCOMPARE(nextValue(*db.connection, QStringLiteral("dalvo_ven.sq_historico_precificacao")), 2.0);
    QCOMPARE(nextValue(*db.connection, QStringLiteral("DALVO_VEN.SQ_AJUSTE_PRECO")), 1.0);
}

void TestStandIn::unknownSequenceUpdatesNothing()
{
    TestDatabase db;
    QVERIFY_THROWS_EXCEPTION(DatabaseError, nextValue(*db.connection, QStringLiteral("DALVO_VEN.SQ_NAO_EXISTE")));
    // A name with SQL text appended after a semicolon must fail like an unknown name, not run the
    // extra statement. An unknown schema prefix fails the same way.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, nextValue(*db.connection, QStringLiteral("DALVO_VEN.SQ_X; DROP TABLE Y")));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, nextValue(*db.connection, QStringLiteral("NAO_EXISTE.SQ_ITEM_PRECO")));
}

void TestStandIn::sequenceCommitsWithItsBlock()
{
    TestDatabase db;
    // A block that draws a value and then fails leaves the counter as it was.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, db.exec(QStringLiteral(
        "UPDATE DALVO_VEN.SEQUENCIAS SET ULTIMO_VALOR = ULTIMO_VALOR + 1 WHERE NOME_SEQUENCIA = 'SQ_ITEM_PRECO';"
        "INSERT INTO DALVO_VEN.TABELA_INEXISTENTE VALUES (1)")));
    // Drawing 1 here shows that the UPDATE in the failed block was undone along with the failing
    // INSERT.
    QCOMPARE(nextValue(*db.connection, QStringLiteral("DALVO_VEN.SQ_ITEM_PRECO")), 1.0);
}

void TestStandIn::serverClockFollowsOffset()
{
    TestDatabase db;
    // Reads the catalogue's server_datetime row and parses its Data column. Each comparison below
    // allows 2 seconds of slack for time that passes between calls.
    auto serverNow = [&] {
        SqlStatement st = SqlStatement::fromCatalogue(*db.connection, QStringLiteral("server_datetime"));
        st.open();
        if (!st.next()) throw DatabaseError(QStringLiteral("sem hora"));
        return QDateTime::fromString(st.value(QStringLiteral("Data")).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    QVERIFY(qAbs(serverNow().secsTo(QDateTime::currentDateTime())) <= 2);
    // The offset is given in seconds: 3 * 3600 + 60 = 10860, so the server must run three hours
    // and one minute ahead of local time.
    StandInDatabase::setServerClockOffset(*db.connection, 3 * 3600 + 60);
    QVERIFY(qAbs(QDateTime::currentDateTime().secsTo(serverNow()) - (3 * 3600 + 60)) <= 2);
    // A new offset replaces the old one instead of adding to it. After -7200 the server runs two
    // hours behind, not 10860 - 7200 = 3660 seconds ahead.
    StandInDatabase::setServerClockOffset(*db.connection, -7200);
    QVERIFY(qAbs(QDateTime::currentDateTime().secsTo(serverNow()) + 7200) <= 2);
}

void TestStandIn::companyAndUserArePerConnection()
{
    TestDatabase db(QStringLiteral("a"), QStringLiteral("ana"));
    DbConnection other(QStringLiteral("b"));
    other.setServerName(db.serverName());
    other.setUserName(QStringLiteral("BRUNO"));
    other.open();
    auto company = [](DbConnection &c) {
        SqlStatement st = SqlStatement::fromCatalogue(c, QStringLiteral("get_empresa"));
        st.open();
        return st.next() ? st.value(QStringLiteral("EMPRESA")).toInt() : -1;
    };
    auto user = [](DbConnection &c) {
        SqlStatement st = SqlStatement::fromCatalogue(c, QStringLiteral("session_user"));
        st.open();
        return st.next() ? st.value(0).toString() : QString();
    };
    // get_empresa reports 0 before any set_empresa. The lambda's -1 appears only when the
    // statement returns no row.
    QCOMPARE(company(*db.connection), 0);
    SqlStatement set = SqlStatement::fromCatalogue(*db.connection, QStringLiteral("set_empresa"));
    set.setParam(QStringLiteral("EMPRESA"), 7.0);
    set.execute();
    QCOMPARE(company(*db.connection), 7);
    // The second connection uses the same server but still reports 0, so the company value belongs
    // to the session, not to the shared data.
    QCOMPARE(company(other), 0);
    // The user was given as "ana" and comes back upper-cased.
    QCOMPARE(user(*db.connection), QStringLiteral("ANA"));
    QCOMPARE(user(other), QStringLiteral("BRUNO"));
}

void TestStandIn::likeIsCaseSensitive()
{
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO DALVO.EMPRESA VALUES (1, 'Dalvo')"));
    SqlStatement nls = SqlStatement::fromCatalogue(*db.connection, QStringLiteral("set_nls_parameters"));
    nls.execute();
    // After set_nls_parameters, LIKE compares case by case. The lower-case pattern misses the
    // inserted name, while the pattern with matching case finds its single row.
    QCOMPARE(scalar(*db.connection, QStringLiteral("SELECT count(*) FROM DALVO.EMPRESA WHERE NOME LIKE 'dal%'")), 0.0);
    QCOMPARE(scalar(*db.connection, QStringLiteral("SELECT count(*) FROM DALVO.EMPRESA WHERE NOME LIKE 'Dal%'")), 1.0);
}

void TestStandIn::demoDatabaseLoadsWorksheet()
{
    QTemporaryDir dir;
    // The first option is the product count, as summary.products confirms. The test only requires
    // invoiceItems to be positive.
    const auto summary = DemoDataGenerator::generate(dir.path() + QStringLiteral("/demo"), {60, 7});
    QCOMPARE(summary.products, 60);
    QVERIFY(summary.invoiceItems > 0);
    DbConnection c(QStringLiteral("demo"));
    c.setServerName(StandInDatabase::serverName(dir.path() + QStringLiteral("/demo")));
    c.open();
    SqlStatement st = SqlStatement::fromCatalogue(c, QStringLiteral("worksheet"));
    st.setParams({{"CODIGO_EMPRESA", 1.0}, {"CODIGO_ALMOXARIFADO", 1.0}, {"BASE", 1}, {"MESES", 3.0},
                  {"SEQUENCIAL_TABELA_PRECO", 1.0}});
    st.open();
    int rows = 0;
    QSet<double> items;
    while (st.next()) {
        ++rows;
        items.insert(st.value(QStringLiteral("SEQUENCIAL_ITEM_PRECO")).toDouble());
        const double total = st.value(QStringLiteral("TOTAL")).toDouble();
        // For every row, TOTAL must equal TRANSITO plus ESTOQUE exactly, compared as doubles.
        QCOMPARE(total, st.value(QStringLiteral("TRANSITO")).toDouble() + st.value(QStringLiteral("ESTOQUE")).toDouble());
    }
    QVERIFY(rows > 40);
    // The set size equals the row count only if no SEQUENCIAL_ITEM_PRECO value repeats.
    QCOMPARE(items.size(), rows); // one row per product
}

QTEST_GUILESS_MAIN(TestStandIn)
#include "tst_standin.moc"
