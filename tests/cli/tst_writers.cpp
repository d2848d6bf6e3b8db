// Two writers at once, as two clerks or a clerk and an automation job would: command-line processes started
// together on the same stand-in database, and the data checked afterwards (no duplicated child item, the
// history recording the price each line replaced, an undo that never silently overwrites a later change).
// Also what a failing unit reports: the database's own message, and an exit code that says it.

#include "CliDatabase.h"
#include "DbConnection.h"
#include "SqlStatement.h"
#include "StandInDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
using Run = CliRun;

class Database : public CliDatabase
{
public:
    explicit Database(int products = 1500) : CliDatabase(products) {}

    QStringList apply(const QString &list, bool confirm = true) const
    {
        QStringList a{QStringLiteral("aplicar"), QStringLiteral("--server"), server, QStringLiteral("--almoxarifado"), QStringLiteral("1"),
                      QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--precos"), list};
        if (confirm) a << QStringLiteral("--confirmar");
        return a;
    }
    QStringList undo(double id, const QStringList &more) const
    {
        return QStringList{QStringLiteral("desfazer"), QStringLiteral("--server"), server, QStringLiteral("--almoxarifado"), QStringLiteral("1"),
                           QStringLiteral("--historico"), QString::number(id, 'g', 15)}
               + more;
    }
    QStringList recompute(bool confirm) const
    {
        QStringList a{QStringLiteral("recalcular-filhas"), QStringLiteral("--server"), server, QStringLiteral("--almoxarifado"),
                      QStringLiteral("1"), QStringLiteral("--tabela"), QStringLiteral("100")};
        if (confirm) a << QStringLiteral("--confirmar");
        return a;
    }

    // Child items that exist twice: same table, product and payment condition.
    int duplicateItems()
    {
        return scalar(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM DALVO_VEN.ITEM_PRECO GROUP BY SEQUENCIAL_TABELA_PRECO, "
                                     "SEQUENCIAL_PRODUTO, coalesce(SEQUENCIAL_CONDICAO_PAGAMENTO, -1) HAVING count(*) > 1)"))
            .toInt();
    }
    // A price list of every product of the worksheet of table 100: its current price times `factor`.
    QString priceList(const QString &name, double factor)
    {
        QByteArray data("codigo;preco\n");
        QSet<qint64> listed;
        for (const auto &[codigo, preco] : worksheetProducts()) {
            if (listed.contains(codigo)) continue; // a product once, as the tool requires
            listed.insert(codigo);
            data += QByteArray::number(codigo) + ';' + QByteArray::number(preco * factor + 0.01, 'f', 2).replace('.', ',') + '\n';
        }
        return writeFile(name, data);
    }
    // The lines of a later entry whose previous price is not the price the earlier entry wrote.
    int linesNotChained(double earlier, double later)
    {
        return scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HIST_PRECIFICACAO_PROD l LEFT JOIN DALVO_VEN.HIST_PRECIFICACAO_PROD e "
                                     "ON e.SEQUENCIAL_ITEM_PRECO = l.SEQUENCIAL_ITEM_PRECO AND e.ID_HISTORICO_PRECIFICACAO = %1 "
                                     "WHERE l.ID_HISTORICO_PRECIFICACAO = %2 AND (e.PRECO_AJUSTADO IS NULL "
                                     "OR abs(l.PRECO_ANTERIOR - round(e.PRECO_AJUSTADO, 4)) > 0.00005)")
                          .arg(earlier)
                          .arg(later))
            .toInt();
    }
    QList<double> entries()
    {
        QList<double> ids;
        QSqlQuery q(connection->database());
        q.exec(QStringLiteral("SELECT ID_HISTORICO_PRECIFICACAO FROM DALVO_VEN.HISTORICO_PRECIFICACAO ORDER BY 1"));
        while (q.next()) ids << q.value(0).toDouble();
        return ids;
    }
    // A simulated recomputation of the children of table 100 finds nothing to change: the child tables are
    // what their formulas give on the reference table as it is now.
    void childrenAreCurrent()
    {
        const Run r = run(recompute(false));
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        static const QRegularExpression counts(QStringLiteral("(\\d+) alterado\\(s\\), (\\d+) inserido\\(s\\), (\\d+) excluído\\(s\\)"));
        int tables = 0;
        for (auto it = counts.globalMatch(r.out); it.hasNext();) {
            const auto m = it.next();
            ++tables;
            QVERIFY2(m.captured(1) == u"0" && m.captured(2) == u"0" && m.captured(3) == u"0", qPrintable(r.out));
        }
        QVERIFY2(tables >= 2, qPrintable(r.out));
    }

};
} // namespace

class TestWriters : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void twoApplicationsAtOnce();
    void applicationDuringRecomputation();
    void undoDuringApplication();
    void undoOverLaterChanges();
    void secondRecomputationChangesNothing();
    void failedUnitsReportTheirCause_data();
    void failedUnitsReportTheirCause();
    void fullDiskReportsItsCause_data();
    void fullDiskReportsItsCause();
};

void TestWriters::twoApplicationsAtOnce()
{
    Database db;
    QCOMPARE(db.duplicateItems(), 0);
    const QString a = db.priceList(QStringLiteral("a.csv"), 1.1), b = db.priceList(QStringLiteral("b.csv"), 1.2);
    auto pa = db.start(db.apply(a));
    auto pb = db.start(db.apply(b));
    const Run ra = Database::finish(*pa), rb = Database::finish(*pb);
    QVERIFY2(ra.code == 0, qPrintable(ra.err));
    QVERIFY2(rb.code == 0, qPrintable(rb.err));
    QCOMPARE(db.duplicateItems(), 0);
    const QList<double> ids = db.entries();
    QCOMPARE(ids.size(), 2);
    // The later entry replaced the earlier one's prices, and says so.
    QCOMPARE(db.linesNotChained(ids[0], ids[1]), 0);
    QVERIFY(db.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HIST_PRECIFICACAO_PROD WHERE ID_HISTORICO_PRECIFICACAO = %1").arg(ids[1])).toInt()
            > 100);
    db.childrenAreCurrent();
}

void TestWriters::applicationDuringRecomputation()
{
    Database db;
    const QString a = db.priceList(QStringLiteral("a.csv"), 1.15);
    auto pr = db.start(db.recompute(true));
    auto pa = db.start(db.apply(a));
    const Run rr = Database::finish(*pr), ra = Database::finish(*pa);
    QVERIFY2(rr.code == 0, qPrintable(rr.err));
    QVERIFY2(ra.code == 0, qPrintable(ra.err));
    QCOMPARE(db.duplicateItems(), 0);
    db.childrenAreCurrent();
}

void TestWriters::undoDuringApplication()
{
    Database db;
    const QString a = db.priceList(QStringLiteral("a.csv"), 1.1);
    Run r = db.run(db.apply(a));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const double first = db.entries().constFirst();
    const QString b = db.priceList(QStringLiteral("b.csv"), 1.1); // 1.1 over the first application's prices
    auto pu = db.start(db.undo(first, {QStringLiteral("--confirmar")}));
    auto pa = db.start(db.apply(b));
    const Run ru = Database::finish(*pu), ra = Database::finish(*pa);
    QVERIFY2(ra.code == 0, qPrintable(ra.err));
    QCOMPARE(db.duplicateItems(), 0);
    const QList<double> ids = db.entries();
    if (ru.code == 0) {
        // The undo came first: the second application replaced the restored prices and records them.
        QCOMPARE(ids.size(), 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HIST_PRECIFICACAO_PROD h JOIN DALVO_VEN.ITEM_PRECO i "
                                          "ON i.SEQUENCIAL_ITEM_PRECO = h.SEQUENCIAL_ITEM_PRECO WHERE abs(i.PRECO - round(h.PRECO_AJUSTADO, 4)) > 0.00005"))
                     .toInt(),
                 0);
    } else {
        // The application came first: the undo would overwrite it, so it was refused and wrote nothing.
        QVERIFY2(ru.code == 1 && ru.err.contains(QStringLiteral("foram alterados depois desta atualização")), qPrintable(ru.out + ru.err));
        QCOMPARE(ids.size(), 2);
        QCOMPARE(db.linesNotChained(ids[0], ids[1]), 0);
    }
    db.childrenAreCurrent();
}

void TestWriters::undoOverLaterChanges()
{
    Database db(300);
    const QString referencePrices = QStringLiteral("SELECT group_concat(PRECO, ',') FROM (SELECT PRECO FROM DALVO_VEN.ITEM_PRECO "
                                                   "WHERE SEQUENCIAL_TABELA_PRECO = 1 ORDER BY SEQUENCIAL_ITEM_PRECO)");
    const QString original = db.scalar(referencePrices).toString();
    Run r = db.run(db.apply(db.priceList(QStringLiteral("a.csv"), 1.1)));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    r = db.run(db.apply(db.priceList(QStringLiteral("b.csv"), 1.1)));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QList<double> ids = db.entries();
    const QString applied = db.prices();
    // Undoing the earlier entry would overwrite the later one's prices: refused, naming them, unless forced.
    for (const QStringList &more : {QStringList{}, QStringList{QStringLiteral("--confirmar")}}) {
        r = db.run(db.undo(ids[0], more));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("produto(s) foram alterados depois desta atualização.")) && r.err.contains(QStringLiteral("--forcar")),
                 qPrintable(r.err));
        QCOMPARE(db.prices(), applied);
        QCOMPARE(db.entries().size(), 2);
    }
    // The later entry undoes without question, then the earlier one: back to the start.
    r = db.run(db.undo(ids[1], {QStringLiteral("--confirmar")}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    r = db.run(db.undo(ids[0], {QStringLiteral("--confirmar")}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(db.entries().size(), 0);
    QCOMPARE(db.scalar(referencePrices).toString(), original);
    // Forced: the earlier entry's previous prices go back over the later entry's.
    r = db.run(db.apply(db.priceList(QStringLiteral("c.csv"), 1.1)));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    r = db.run(db.apply(db.priceList(QStringLiteral("d.csv"), 1.1)));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QList<double> again = db.entries();
    r = db.run(db.undo(again[0], {QStringLiteral("--confirmar"), QStringLiteral("--forcar")}));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(db.scalar(referencePrices).toString(), original);
    QCOMPARE(db.entries(), QList<double>{again[1]});
}

void TestWriters::secondRecomputationChangesNothing()
{
    // Child items inserted by a recomputation hold their price as the column keeps it (4 decimals), so the
    // next recomputation over the same data finds nothing to change.
    Database db(300);
    db.connection->executeBlock(QStringLiteral("UPDATE DALVO_VEN.PARAMETROS SET INSERE_PRODUTO_BASE = 1, EXCLUI_PRODUTO_BASE = 1"), {});
    const Run r = db.run(db.recompute(true));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(db.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO_ITEM WHERE SITUACAO = 2")).toInt() > 0);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.ITEM_PRECO WHERE PRECO <> round(PRECO, 4)")).toInt(), 0);
    db.childrenAreCurrent();
}

void TestWriters::failedUnitsReportTheirCause_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("child table ends on a database error")
        << QStringLiteral("CREATE TRIGGER DALVO_VEN.FALHA AFTER INSERT ON AJUSTE_PRECO_ITEM WHEN (SELECT count(*) FROM AJUSTE_PRECO_ITEM) > 40 "
                          "BEGIN SELECT RAISE(ABORT, 'falha simulada no item de ajuste'); END")
        << 3 << QStringLiteral("falha simulada no item de ajuste");
    QTest::newRow("child formula cannot be set")
        << QStringLiteral("UPDATE DALVO_VEN.TABELA_PRECO SET FORMULA = 'preco_base*(1+' WHERE NUMERO_TABELA = 101") << 1
        << QStringLiteral("101");
}

void TestWriters::failedUnitsReportTheirCause()
{
    QFETCH(QString, setup);
    QFETCH(int, code);
    QFETCH(QString, mentions);
    Database db(300);
    QSqlQuery q(db.connection->database());
    QVERIFY2(q.exec(setup), qPrintable(q.lastError().text()));
    const Run r = db.run(db.apply(db.priceList(QStringLiteral("a.csv"), 1.1)));
    QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + r.out + r.err));
    QVERIFY2(r.err.contains(mentions), qPrintable(r.err));
    QVERIFY2(!r.out.contains(QStringLiteral("concluída")), qPrintable(r.out));
    // The reference table was written all the same, with its history entry.
    QCOMPARE(db.entries().size(), 1);
}

void TestWriters::fullDiskReportsItsCause_data()
{
    QTest::addColumn<bool>("tmpfs");
    QTest::addColumn<qint64>("margin");
    QTest::addColumn<QString>("cause");
    // A disk that fills: the database on a small memory file system of its own (the files plus a margin).
    QTest::newRow("no space left, soon") << true << qint64(12 * 1024) << QStringLiteral("database or disk is full");
    QTest::newRow("no space left, later") << true << qint64(48 * 1024) << QStringLiteral("database or disk is full");
    // A limit on the size of any file the process writes: a little above the schema file (it fails when the
    // file grows at commit) or inside it (the first journal writes fail in the middle of a block).
    QTest::newRow("file size limit, at commit") << false << qint64(3000) << QStringLiteral("disk I/O error");
    QTest::newRow("file size limit, inside a block") << false << qint64(-1) << QStringLiteral("disk I/O error");
}

void TestWriters::fullDiskReportsItsCause()
{
    QFETCH(bool, tmpfs);
    QFETCH(qint64, margin);
    QFETCH(QString, cause);
    Database db(300);
    const QString list = db.priceList(QStringLiteral("a.csv"), 1.1);
    QFile listFile(list);
    QVERIFY(listFile.open(QIODevice::ReadOnly));
    const int listed = int(listFile.readAll().count('\n')) - 1; // the caption line aside
    const QString before = db.prices();
    const QString source = db.dir.filePath(QStringLiteral("db"));
    QStringList wrapper;
    QStringList arguments = db.apply(list);
    QString checked = source;
    if (tmpfs) {
        if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) != 0)
            QSKIP("no private mount namespace here (unshare -m) for a small file system of the test's own");
        qint64 total = 0;
        for (const QFileInfo &f : QDir(source).entryInfoList(QDir::Files)) total += f.size();
        const QString mountPoint = db.dir.filePath(QStringLiteral("full"));
        checked = db.dir.filePath(QStringLiteral("after"));
        QDir().mkpath(mountPoint);
        QDir().mkpath(checked);
        arguments[arguments.indexOf(db.server)] = StandInDatabase::serverName(mountPoint);
        // The files are copied onto it, the tool runs there, and what it leaves is copied out to be checked.
        wrapper = {QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                   QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                   QStringLiteral("mount -t tmpfs -o size=%1 tmpfs '%2' && cp '%3'/* '%2'/ || exit 90; \"$@\"; rc=$?; cp '%2'/* '%4'/; exit $rc")
                       .arg(total + margin)
                       .arg(mountPoint, source, checked),
                   QStringLiteral("sh")};
    } else {
        const qint64 size = QFileInfo(source + QStringLiteral("/DALVO_VEN.db")).size();
        const qint64 limit = margin >= 0 ? size + margin : 21000;
        // The signal a process gets at the limit is ignored, so the write fails instead.
        wrapper = {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("trap '' XFSZ; exec prlimit --fsize=%1 \"$@\"").arg(limit),
                   QStringLiteral("sh")};
    }
    auto p = db.start(arguments, wrapper);
    const Run r = Database::finish(*p);
    QVERIFY2(r.code == 3, qPrintable(QString::number(r.code) + r.out + r.err));
    QVERIFY2(r.err.contains(cause), qPrintable(r.err));
    QVERIFY2(!r.err.contains(QStringLiteral("savepoint"), Qt::CaseInsensitive), qPrintable(r.err));
    QVERIFY(!r.out.contains(QStringLiteral("concluída")));
    // Nothing half-written: the database is sound, and what a unit wrote is there whole or not at all.
    DbConnection after(QStringLiteral("writers-after"));
    after.setServerName(StandInDatabase::serverName(checked));
    after.open();
    auto scalar = [&](const QString &sql) {
        SqlStatement st(after, sql);
        st.open();
        return st.next() ? st.value(0) : QVariant();
    };
    for (const char *schema : {"DALVO_VEN", "DALVO_MAT", "DALVO"})
        QCOMPARE(scalar(QStringLiteral("PRAGMA %1.integrity_check").arg(QLatin1String(schema))).toString(), QStringLiteral("ok"));
    const int entries = scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt();
    if (entries == 0) {
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HIST_PRECIFICACAO_PROD")).toInt(), 0);
    } else {
        // The reference unit made it; a child unit did not: the entry has every line.
        QCOMPARE(entries, 1);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HIST_PRECIFICACAO_PROD")).toInt(), listed);
    }
    if (tmpfs) return;
    QCOMPARE(db.prices(), before);
}

QTEST_GUILESS_MAIN(TestWriters)
#include "tst_writers.moc"
