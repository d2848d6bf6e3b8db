// Opening the pricing screen through the module: the server clock check, modal and non-modal forms.

#include "DbConnection.h"
#include "PrecificacaoModule.h"
#include "ScriptedDialogService.h"
#include "StandInDatabase.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
QList<QWidget *> pricingForms()
{
    QList<QWidget *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == u"F_PrecificacaoProdutos" && w->isVisible()) out << w;
    return out;
}
} // namespace

class TestOpening : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void clockLimit_data();
    void clockLimit();
    void modalAgainstServerClock_data();
    void modalAgainstServerClock();
    void nonModalIgnoresClockAndStays();

private:
    void setServerOffset(qint64 seconds);
    QTemporaryDir m_dir;
};

void TestOpening::initTestCase()
{
    StandInDatabase::create(m_dir.path());
    DbConnection c(QStringLiteral("setup"));
    c.setServerName(StandInDatabase::serverName(m_dir.path()));
    c.open();
    c.executeBlock(QStringLiteral("INSERT INTO DALVO_VEN.PARAMETROS (CODIGO_EMPRESA, ALMOXARIFADO_PADRAO) VALUES (1, NULL)"), {});
    const QByteArray block = "SERVER NAME=sqlite:" + m_dir.path().toLocal8Bit() + "\nUSER NAME=teste\nDEFAULT COMPANY=1\n";
    PrecificacaoModule::instance().connect(block.constData());
}

void TestOpening::cleanupTestCase()
{
    PrecificacaoModule::instance().exit();
    // The non-modal form that nonModalIgnoresClockAndStays leaves open must be gone after exit.
    QVERIFY(pricingForms().isEmpty());
}

void TestOpening::setServerOffset(qint64 seconds)
{
    DbConnection c(QStringLiteral("clock"));
    c.setServerName(StandInDatabase::serverName(m_dir.path()));
    c.open();
    StandInDatabase::setServerClockOffset(c, seconds);
}

void TestOpening::clockLimit_data()
{
    // Server time is local time plus offsetMs. 0.125 day is 3 h, or 10,800,000 ms, and is
    // accepted; 10,801,000 ms is refused, so the limit is inclusive in both directions.
    QTest::addColumn<qint64>("offsetMs");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("same time") << 0LL << true;
    QTest::newRow("exactly 0.125 day ahead") << 3LL * 3600 * 1000 << true;
    QTest::newRow("exactly 0.125 day behind") << -3LL * 3600 * 1000 << true;
    QTest::newRow("one second more ahead") << 3LL * 3600 * 1000 + 1000 << false;
    QTest::newRow("one second more behind") << -3LL * 3600 * 1000 - 1000 << false;
}

void TestOpening::clockLimit()
{
    QFETCH(qint64, offsetMs);
    QFETCH(bool, accepted);
    // A fixed moment keeps the result independent of when the test runs.
    const QDateTime local(QDate(2026, 12, 15), QTime(10, 0));
    QCOMPARE(PrecificacaoModule::clockAccepted(local.addMSecs(offsetMs), local), accepted);
}

void TestOpening::modalAgainstServerClock_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("opens");
    QTest::newRow("2 h 59 min ahead opens") << 179 << true;
    QTest::newRow("2 h 59 min behind opens") << -179 << true;
    QTest::newRow("3 h 01 min ahead refused") << 181 << false;
    QTest::newRow("3 h 01 min behind refused") << -181 << false;
}

void TestOpening::modalAgainstServerClock()
{
    QFETCH(int, minutes);
    QFETCH(bool, opens);
    // 179 minutes is 10,740 s, inside the 3 h limit; 181 minutes is 10,860 s, beyond it.
    setServerOffset(minutes * 60);
    ScriptedDialogService dialogs;
    bool shown = false;
    // The timer is armed before the call, so it can fire inside the call if the modal form runs
    // its own event loop. It records whether exactly one modal form appeared and closes every form
    // so the call can return.
    QTimer::singleShot(200, [&] {
        const QList<QWidget *> forms = pricingForms();
        shown = forms.size() == 1 && forms.first()->isModal();
        for (QWidget *f : forms) f->close();
    });
    PrecificacaoModule::instance().openPricingForm(true);
    // Waiting past the 200 ms timer lets it fire even when the open was refused.
    QTest::qWait(250);
    QCOMPARE(shown, opens);
    if (opens) {
        QVERIFY(dialogs.shown.isEmpty() || dialogs.texts().join(u' ').indexOf(QStringLiteral("Data/hora")) < 0);
    } else {
        QCOMPARE(dialogs.texts().last(), QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
        QCOMPARE(dialogs.shown.last().icon, DialogService::Icon::Warning);
    }
    QVERIFY(pricingForms().isEmpty()); // a modal form is freed when the call ends
}

void TestOpening::nonModalIgnoresClockAndStays()
{
    // Five hours would refuse a modal open, so any form that appears shows the check is skipped.
    setServerOffset(5 * 3600);
    ScriptedDialogService dialogs;
    PrecificacaoModule::instance().openPricingForm(false);
    PrecificacaoModule::instance().openPricingForm(false);
    QCOMPARE(pricingForms().size(), 2); // two independent forms, no clock check
    QVERIFY(pricingForms().at(0) != pricingForms().at(1));
    QVERIFY(!dialogs.texts().contains(QStringLiteral("Data/hora do servidor é muito diferente do computador local.")));
    pricingForms().first()->close(); // closing hides it; it stays with the module until it is released
    QCOMPARE(pricingForms().size(), 1);
}

QTEST_MAIN(TestOpening)
#include "tst_opening.moc"
