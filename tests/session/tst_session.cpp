// Session module, parameter block and the shared routines.

#include "DatabaseError.h"
#include "ParameterBlock.h"
#include "RolePassword.h"

#include <unistd.h>
#include "SharedRoutines.h"
#include "SqlStatement.h"
#include "TestDatabase.h"
#include "U_Global_Library.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

// Qt Test suite: each private slot is one test, and a slot ending in _data supplies the rows that
// its namesake fetches with QFETCH and runs once per row.
class TestSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parameterBlock_data();
    void parameterBlock();

    void setUpSetsDefaultCompany_data();
    void setUpSetsDefaultCompany();
    void setUpRunsInOrder();
    void failingSetUpClosesConnection();

    void lookupField_data();
    void lookupField();
    void lookupFieldExtraCondition();
    void nextSequenceValue();
    void serverDateTime();
    void joinLines_data();
    void joinLines();

    void rolePasswordFromEnvironment();
    void rolePasswordConfigurationThatIsNoFile_data();
    void rolePasswordConfigurationThatIsNoFile();
    void rolePasswordLeavesTheProcessEnvironment_data();
    void rolePasswordLeavesTheProcessEnvironment();
    void rolePasswordFileMustBeOwnerOnly();
};

// These rows fix the parsing rules. Lines end at CRLF, LF or a lone CR. Keys match regardless of
// case and must be followed directly by '='. The value is everything after the first '=', with its
// blanks kept. The first matching line wins. A missing key or a line with no '=' gives an empty
// string.
void TestSession::parameterBlock_data()
{
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("crlf") << "SERVER NAME=orcl\r\nUSER NAME=ana\r\n" << "USER NAME" << "ana";
    QTest::newRow("lf only") << "SERVER NAME=orcl\nUSER NAME=ana" << "USER NAME" << "ana";
    QTest::newRow("cr only") << "SERVER NAME=orcl\rUSER NAME=ana" << "USER NAME" << "ana";
    QTest::newRow("lower-case key") << "server name=sqlite:/x" << "SERVER NAME" << "sqlite:/x";
    QTest::newRow("blank before equals not recognised") << "PASSWORD =segredo" << "PASSWORD" << "";
    QTest::newRow("blank after equals kept") << "PASSWORD= segredo " << "PASSWORD" << " segredo ";
    QTest::newRow("first equals splits") << "PASSWORD=a=b" << "PASSWORD" << "a=b";
    QTest::newRow("first occurrence wins") << "DEFAULT COMPANY=1\nDEFAULT COMPANY=2" << "DEFAULT COMPANY" << "1";
    QTest::newRow("missing key is empty") << "SERVER NAME=x" << "DEFAULT COMPANY" << "";
    QTest::newRow("no equals at all") << "SERVER NAME" << "SERVER NAME" << "";
    QTest::newRow("unknown lines ignored") << "FOO=1\nBAR\nUSER NAME=u" << "USER NAME" << "u";
}

void TestSession::parameterBlock()
{
    QFETCH(QString, block);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // Worked case: "PASSWORD=a=b" splits at the first '=', so value("PASSWORD") returns "a=b"; for
    // "PASSWORD =segredo" the key read is "PASSWORD " and does not match.
    QCOMPARE(ParameterBlock(block).value(key), expected);
}

void TestSession::setUpSetsDefaultCompany_data()
{
    QTest::addColumn<QString>("defaultCompany");
    // An expected value of -1 marks a row whose open must fail rather than a company number.
    QTest::addColumn<int>("expected");
    // -1: the connection is refused with the company message, as SetEmpresa refuses the same values.
    QTest::newRow("number") << "3" << 3;
    QTest::newRow("absent") << "" << 0;
    QTest::newRow("negative in the column's range") << "-3" << -3;
    // "4.0" is taken as 4 because its value is whole, while "2.5" is refused; "99999" has five
    // digits and is refused, while "9999" is accepted.
    QTest::newRow("decimal text") << "4.0" << 4;
    QTest::newRow("largest") << "9999" << 9999;
    QTest::newRow("not a number") << "abc" << -1;
    QTest::newRow("a fraction") << "2.5" << -1;
    QTest::newRow("beyond four digits") << "99999" << -1;
    QTest::newRow("nan") << "nan" << -1;
    QTest::newRow("infinity") << "inf" << -1;
}

void TestSession::setUpSetsDefaultCompany()
{
    QFETCH(QString, defaultCompany);
    QFETCH(int, expected);
    TestDatabase db;
    TGlobal_Library lib;
    lib.DBXConnection.setServerName(db.serverName());
    lib.DBXConnection.setParameter(QStringLiteral("DEFAULT COMPANY"), defaultCompany);
    // For a refused value, open must throw a DatabaseError whose text equals exactly what
    // invalidCompany builds from the raw string, and the connection must be left closed.
    if (expected == -1) {
        try {
            lib.DBXConnection.open();
            QFAIL("an invalid default company was taken");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.message(), TGlobal_Library::invalidCompany(defaultCompany));
        }
        QVERIFY(!lib.DBXConnection.isOpen());
        return;
    }
    lib.DBXConnection.open();
    // A successful open leaves the connection under the name "OracleConnection", and the
    // parameter's company becomes the session's company.
    QCOMPARE(lib.DBXConnection.connectionName(), QStringLiteral("OracleConnection"));
    QCOMPARE(GetEmpresa(lib.DBXConnection), expected);
    // setEmpresa must change the session's company afterwards: GetEmpresa moves from the
    // parameter's value to 9.
    TGlobal_Library::setEmpresa(lib.DBXConnection, 9);
    QCOMPARE(GetEmpresa(lib.DBXConnection), 9);
}

void TestSession::setUpRunsInOrder()
{
    // After the set-up the language step has run (LIKE is case-sensitive) and the company step too.
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO DALVO.EMPRESA VALUES (1, 'Dalvo')"));
    TGlobal_Library lib;
    lib.DBXConnection.setServerName(db.serverName());
    lib.DBXConnection.setParameter(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
    lib.DBXConnection.open();
    SqlStatement like(lib.DBXConnection, QStringLiteral("SELECT count(*) FROM DALVO.EMPRESA WHERE NOME LIKE 'dalvo'"));
    like.open();
    QVERIFY(like.next());
    // The only row holds 'Dalvo'; the pattern 'dalvo' differs only in case, so the count is 0 here
    // and would be 1 if the language step had not run.
    QCOMPARE(like.value(0).toInt(), 0);
    // The company step ran too: the company read back from the session is 1, the value given in
    // DEFAULT COMPANY.
    QCOMPARE(GetEmpresa(lib.DBXConnection), 1);
}

void TestSession::failingSetUpClosesConnection()
{
    TestDatabase db;
    // Break the company step: the session table the stand-in's login creates is gone before step 3 runs.
    TGlobal_Library lib;
    lib.DBXConnection.setServerName(db.serverName());
    // The hook is replaced by a lambda that first drops temp.SESSAO and then calls the library's
    // own DBXConnectionAfterConnect, so the normal set-up runs against a missing table. lib is
    // captured by reference and outlives open().
    lib.DBXConnection.afterConnect = [&](DbConnection &c) {
        SqlStatement drop(c, QStringLiteral("DROP TABLE temp.SESSAO"));
        drop.execute();
        lib.DBXConnectionAfterConnect(c);
    };
    try {
        lib.DBXConnection.open();
        QFAIL("set-up failure not reported");
    } catch (const DatabaseError &e) {
        // The error must name the missing table; on failure the whole message is printed.
        QVERIFY2(e.message().contains(u"SESSAO"), qPrintable(e.message()));
    }
    // A set-up step that throws must leave the connection closed, not half set up.
    QVERIFY(!lib.DBXConnection.isOpen());
}

void TestSession::lookupField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("key");
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<QString>("expected");
    // Keys come as the double 1.0 or the text "1"; both find row 1. The number 12 in
    // CODIGO_EMPRESA comes back as the text "12".
    QTest::newRow("text field") << "NOME" << QVariant(1.0) << false << "Depósito Central";
    QTest::newRow("number as text") << "CODIGO_EMPRESA" << QVariant(1.0) << false << "12";
    // Key 99 matches no row and gives a null QVariant, which differs from row 2 of the view, whose
    // NULL NOME gives a non-null empty text.
    QTest::newRow("no row gives null") << "NOME" << QVariant(99.0) << true << "";
    QTest::newRow("null field gives empty text") << "NOME" << QVariant(2.0) << false << "";
    QTest::newRow("text key") << "NOME" << QVariant(QStringLiteral("1")) << false << "Depósito Central";
}

void TestSession::lookupField()
{
    QFETCH(QString, field);
    QFETCH(QVariant, key);
    QFETCH(bool, isNull);
    QFETCH(QString, expected);
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO DALVO_MAT.ALMOXARIFADO VALUES (1, 'Depósito Central', 12, 1)"));
    // NOME is NOT NULL in the schema; a view gives the null field.
    db.exec(QStringLiteral("CREATE TEMP VIEW ALMOX AS SELECT CODIGO_ALMOXARIFADO, NOME, CODIGO_EMPRESA FROM DALVO_MAT.ALMOXARIFADO "
                           "UNION ALL SELECT 2, NULL, 12"));
    // Arguments are connection, table, field, key column, extra condition and key. The key column
    // is written in lower case, and QString() means no extra condition.
    const QVariant v = LookupField(*db.connection, QStringLiteral("temp.ALMOX"), field, QStringLiteral("codigo_almoxarifado"),
                                   QString(), key);
    QCOMPARE(v.isNull(), isNull);
    // The text is compared only for rows that expect a value, since a null QVariant has no text to
    // check.
    if (!isNull) QCOMPARE(v.toString(), expected);
}

void TestSession::lookupFieldExtraCondition()
{
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO DALVO_MAT.ALMOXARIFADO VALUES (3, 'Antigo', 1, 0)"));
    // Row 3 is inserted with 0 as its last value. The extra condition is applied together with the
    // key, so "ATIVO = 1" finds nothing (null) and "ATIVO = 0" finds "Antigo".
    QVERIFY(LookupField(*db.connection, QStringLiteral("DALVO_MAT.ALMOXARIFADO"), QStringLiteral("NOME"),
                        QStringLiteral("CODIGO_ALMOXARIFADO"), QStringLiteral("ATIVO = 1"), 3.0).isNull());
    QCOMPARE(LookupField(*db.connection, QStringLiteral("DALVO_MAT.ALMOXARIFADO"), QStringLiteral("NOME"),
                         QStringLiteral("CODIGO_ALMOXARIFADO"), QStringLiteral("ATIVO = 0"), 3.0).toString(),
             QStringLiteral("Antigo"));
}

void TestSession::nextSequenceValue()
{
    TestDatabase db;
    // Blanks around the sequence name are trimmed. The first value is 1 and the next call gives 2,
    // so each call advances the sequence.
    QCOMPARE(NextSequenceValue(*db.connection, QStringLiteral("  DALVO_VEN.SQ_AJUSTE_PRECO  ")), 1.0);
    QCOMPARE(NextSequenceValue(*db.connection, QStringLiteral("DALVO_VEN.SQ_AJUSTE_PRECO")), 2.0);
    try {
        NextSequenceValue(*db.connection, QStringLiteral(" DALVO_VEN.SQ_NADA "));
        QFAIL("unknown sequence gave a value");
    } catch (const DatabaseError &e) {
        // For an unknown sequence the message names the trimmed name, without its surrounding
        // blanks.
        QCOMPARE(e.message(), QStringLiteral("Sequence DALVO_VEN.SQ_NADA não existe!"));
    }
}

void TestSession::serverDateTime()
{
    TestDatabase db;
    // The server clock is set 5 hours (18000 s) ahead of the local one.
    StandInDatabase::setServerClockOffset(*db.connection, 5 * 3600);
    const QDateTime server = ServerDateTime(*db.connection);
    QVERIFY(server.isValid());
    // The result must be 18000 s ahead of local time to within 2 s, which shows it was read from
    // the server clock and not from this process's clock.
    QVERIFY(qAbs(QDateTime::currentDateTime().secsTo(server) - 5 * 3600) <= 2);
}

void TestSession::joinLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("one line") << "  a + b  " << "a + b";
    // The final newline leaves no trailing blank in the result, and CRLF counts as one line break.
    QTest::newRow("lines ending in blanks") << "preco_base *   \r\n  (1 + x)  \n" << "preco_base * (1 + x)";
    // Each line is trimmed and the lines are joined with one blank, so the empty middle line gives
    // "a" + " " + "" + " " + "b" = "a  b".
    QTest::newRow("empty line adds a blank") << "a\n\nb" << "a  b";
    QTest::newRow("tabs and controls trimmed") << "\ta\t\r\n\tb\x01" << "a b";
    QTest::newRow("cr only") << "a\rb" << "a b";
}

void TestSession::joinLines()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(JoinLines(text), expected);
}

void TestSession::rolePasswordFromEnvironment()
{
    qputenv("PRECIFICACAO_ROLE_PASSWORD", "ABC123");
    // The first read takes the password from the process environment.
    QCOMPARE(RolePassword::read(), QStringLiteral("ABC123"));
    // Taken out of the process environment, still at hand for a reconnection.
    QVERIFY(!qEnvironmentVariableIsSet("PRECIFICACAO_ROLE_PASSWORD"));
    // The value is still returned after the variable has left the environment, so read() keeps its
    // own copy.
    QCOMPARE(RolePassword::read(), QStringLiteral("ABC123"));
    // forget() drops that copy, so the next read must look for the configuration file, which here
    // does not exist and must throw.
    RolePassword::forget();
    qputenv("PRECIFICACAO_CONFIG", "/nonexistent/precificacao.conf");
    QVERIFY_THROWS_EXCEPTION(DatabaseError, RolePassword::read());
    qunsetenv("PRECIFICACAO_CONFIG");
}

void TestSession::rolePasswordFileMustBeOwnerOnly()
{
    // The variable is removed so that read() has to use the configuration file.
    qunsetenv("PRECIFICACAO_ROLE_PASSWORD");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("precificacao.conf"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("# configuração\nROLE_PASSWORD=SEGREDO29\n");
    f.close();
    qputenv("PRECIFICACAO_CONFIG", QFile::encodeName(path));
    // Mode 0644 lets group and others read the file, so read must refuse it. The message must
    // point to chmod 600 and must never echo the password.
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    try {
        RolePassword::read();
        QFAIL("world-readable configuration accepted");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(u"chmod 600"), qPrintable(e.message()));
        QVERIFY(!e.message().contains(u"SEGREDO29"));
    }
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    // With mode 0600 the same file is accepted and its ROLE_PASSWORD value is returned.
    QCOMPARE(RolePassword::read(), QStringLiteral("SEGREDO29"));
    // A file of another user is refused even when only its owner may read it (root can hand it over).
    if (::geteuid() == 0) {
        QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        try {
            RolePassword::read();
            QFAIL("another user's configuration accepted");
        } catch (const DatabaseError &e) {
            QVERIFY2(e.message().contains(u"não pertence ao usuário"), qPrintable(e.message()));
        }
    }
    // A configured path that does not exist must throw rather than return an empty password.
    qputenv("PRECIFICACAO_CONFIG", QFile::encodeName(dir.filePath(QStringLiteral("nada.conf"))));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, RolePassword::read());
    qunsetenv("PRECIFICACAO_CONFIG");
}

void TestSession::rolePasswordConfigurationThatIsNoFile_data()
{
    // The configuration file's name given to something else: refused at once with the reason, nothing waits.
    QTest::addColumn<QString>("kind");
    // The "said" column is the part of the message that must appear. The "/dev/zero" row passes
    // that device path itself as the configuration.
    QTest::addColumn<QString>("said");
    QTest::newRow("FIFO nobody writes to") << "fifo" << QStringLiteral("não é um arquivo comum");
    QTest::newRow("endless device") << "/dev/zero" << QStringLiteral("não é um arquivo comum");
    QTest::newRow("folder") << "dir" << QStringLiteral("não é um arquivo comum");
    QTest::newRow("a megabyte") << "big" << QStringLiteral("passa de 64 KB");
}

void TestSession::rolePasswordConfigurationThatIsNoFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    qunsetenv("PRECIFICACAO_ROLE_PASSWORD");
    RolePassword::forget();
    QTemporaryDir dir;
    // For "/dev/zero" the path is the kind itself; the other kinds replace it below.
    QString path = kind;
    if (kind == u"fifo") {
        path = dir.filePath(QStringLiteral("precificacao.conf"));
        // The FIFO gets mode 600 so that only its type can cause the refusal; nobody ever opens it
        // for writing.
        QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {QStringLiteral("-m"), QStringLiteral("600"), path}), 0);
    } else if (kind == u"dir") {
        path = dir.path();
    } else if (kind == u"big") {
        path = dir.filePath(QStringLiteral("precificacao.conf"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 1 << 20 bytes is 1048576, well past 65536, and mode 0600 leaves the size as the only
        // reason for refusal.
        f.write(QByteArray(1 << 20, '#'));
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    qputenv("PRECIFICACAO_CONFIG", QFile::encodeName(path));
    QElapsedTimer timer;
    timer.start();
    QString message;
    try {
        RolePassword::read();
    } catch (const DatabaseError &e) {
        message = e.message();
    }
    // The variable is removed before the checks, because a failing QVERIFY returns at once and
    // would otherwise leave it set for later tests.
    qunsetenv("PRECIFICACAO_CONFIG");
    // Opening a FIFO that has no writer, or reading /dev/zero to its end, would not return in
    // time; the 5-second bound shows the type is checked before any read.
    QVERIFY2(timer.elapsed() < 5000, "the read waited");
    QVERIFY2(message.contains(said), qPrintable(message));
}

void TestSession::rolePasswordLeavesTheProcessEnvironment_data()
{
    QTest::addColumn<bool>("twice");
    QTest::newRow("once") << false;
    QTest::newRow("the variable twice in the initial environment") << true;
}

void TestSession::rolePasswordLeavesTheProcessEnvironment()
{
    // A process started with the secret in its environment reads it, and afterwards neither its environment
    // nor the block the system shows for it (/proc/<pid>/environ) holds the secret any more, every copy of it.
    QFETCH(bool, twice);
    // The millisecond timestamp makes the secret unlikely to already appear anywhere in the
    // helper's environment block.
    const QByteArray secret = "segredo-" + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PRECIFICACAO_ROLE_PASSWORD"), QString::fromLatin1(secret));
    // Passing the expected value in hex keeps its bytes out of the block; otherwise the helper
    // would find them under this name and report no-ambiente=sim.
    env.insert(QStringLiteral("SEGREDO_ESPERADO_HEX"), QString::fromLatin1(secret.toHex())); // not the secret's bytes
    // With twice set, the helper re-executes itself with PRECIFICACAO_ROLE_PASSWORD present a
    // second time, holding secret + "-segundo"; both copies must then be gone.
    if (twice) env.insert(QStringLiteral("SEGREDO_DUPLICADO_HEX"), QString::fromLatin1(QByteArray(secret + "-segundo").toHex()));
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(SECRET_ENV_HELPER), twice ? QStringList{QStringLiteral("duplicado")} : QStringList{});
    QVERIFY(helper.waitForFinished(30000));
    const QString out = QString::fromUtf8(helper.readAllStandardOutput());
    // Exit code 2 means /proc/self/environ could not be opened, and 3 means execve failed in
    // "duplicado" mode.
    QCOMPARE(helper.exitCode(), 0);
    QVERIFY2(out.contains(u"lido=sim"), qPrintable(out));
    QVERIFY2(out.contains(u"variavel=nao"), qPrintable(out));
    QVERIFY2(out.contains(u"no-ambiente=nao"), qPrintable(out));
}

// Runs the suite with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
