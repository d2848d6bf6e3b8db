// The Oracle dialect, checked the strongest way available without an Oracle server: every statement text is
// parsed by the PL/SQL grammar of the ANTLR grammars collection (node, see check_plsql.js), and both dialects
// are kept in step: the same statements, the same bind names, the same worksheet columns in the same order.

#include "C_PesquisaGlobal7.h"
#include "DbConnection.h"
#include "OracleDialect.h"
#include "SqlStatement.h"
#include "SqlText.h"
#include "TestDatabase.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTableView>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>

namespace {
const QString sqlDir = QStringLiteral(SQL_DIR);

struct Run
{
    int exitCode = -1;
    QString output;
};

// The grammar checker: node with the parser modules installed in the build folder by README's test command.
Run checker(const QStringList &arguments, const QByteArray &input = {})
{
    const QString modules = QStringLiteral(ORACLE_GRAMMAR_DIR);
    if (!QFile::exists(modules + QStringLiteral("/node_modules/antlr4ts-sql/package.json")))
        return {-1, QStringLiteral("O analisador PL/SQL não está instalado em %1 (scripts/precificacao.sh test o instala com npm ci).")
                        .arg(modules)};
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(NODE_EXECUTABLE), QStringList{QStringLiteral(CHECKER_SCRIPT), modules} + arguments);
    if (!p.waitForStarted()) return {-1, QStringLiteral("node não pôde ser iniciado: ") + p.errorString()};
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(300000);
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

QStringList statementNames(const QString &dialect)
{
    QStringList names;
    for (const QString &f : QDir(sqlDir + u'/' + dialect).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
        names << f.chopped(4);
    return names;
}

QString text(const QString &dialect, const QString &name)
{
    QFile f(sqlDir + u'/' + dialect + u'/' + name + QStringLiteral(".sql"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList bindNames(const QString &statement)
{
    QSet<QString> names;
    for (const QString &n : SqlText::parse(statement).occurrences) names.insert(n.toUpper());
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted;
}
} // namespace

class TestOracle : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void grammarAcceptsEveryStatement();
    void grammarRefusesABrokenStatement();
    void setRoleIsWellFormed_data();
    void setRoleIsWellFormed();
    void searchDialogStatementsParse();
    void dialectsHaveTheSameStatementsAndBinds();
    void worksheetColumnsMatch();
};

void TestOracle::grammarAcceptsEveryStatement()
{
    // SET ROLE ... IDENTIFIED BY is valid Oracle that this grammar lacks: checked on its own below.
    QStringList files;
    for (const QString &name : statementNames(QStringLiteral("oracle")))
        if (name != u"set_role") files << sqlDir + QStringLiteral("/oracle/") + name + QStringLiteral(".sql");
    QVERIFY(files.size() > 20);
    const Run r = checker(files);
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));
    QCOMPARE(r.output.count(QStringLiteral(": ok")), files.size());
}

void TestOracle::grammarRefusesABrokenStatement()
{
    // The check can fail: a statement with a missing parenthesis is reported with its line and column.
    const Run r = checker({QStringLiteral("-")}, "quebrada\tSELECT a FROM t WHERE (b = :b\\n AND c = 1\n");
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.output.contains(QRegularExpression(QStringLiteral("^quebrada:\\d+:\\d+: "), QRegularExpression::MultilineOption)),
             qPrintable(r.output));
}

void TestOracle::setRoleIsWellFormed_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("letters and digits") << "ABCDEFGHIJKLMNOPQRSTUVWXYZ012";
    QTest::newRow("a quote inside") << "AB\"CD";
}

void TestOracle::setRoleIsWellFormed()
{
    QFETCH(QString, password);
    // The statement as the session set-up builds it: the secret as a quoted identifier, quotes doubled.
    QString statement = text(QStringLiteral("oracle"), QStringLiteral("set_role")).trimmed();
    QVERIFY(statement.contains(QStringLiteral("{{role_password}}")));
    statement.replace(QStringLiteral("{{role_password}}"), OracleDialect().quoteIdentifier(password));
    static const QRegularExpression form(QStringLiteral("^SET ROLE [A-Z][A-Z0-9_$#]* IDENTIFIED BY \"([^\"]|\"\")+\"$"));
    QVERIFY2(form.match(statement).hasMatch(), qPrintable(statement));
    QVERIFY(bindNames(statement).isEmpty()); // nothing in it is taken for a bind variable
}

void TestOracle::searchDialogStatementsParse()
{
    // The statement lines the search dialog builds around the product's queries, opened, searched with
    // each comparison and sorted, as a user would.
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO DALVO_MAT.ALMOXARIFADO VALUES (1, 'Depósito Central', 1, 1), (2, 'Filial', 1, 1);"
                           "INSERT INTO DALVO_VEN.TABELA_PRECO (SEQUENCIAL_TABELA_PRECO, CODIGO_EMPRESA, NUMERO_TABELA, DESCRICAO) "
                           "VALUES (1, 1, 10, 'Varejo'), (2, 1, 11, 'Atacado')"));
    const QStringList queries{
        QStringLiteral("SELECT CODIGO_ALMOXARIFADO AS \"Código\", NOME AS \"Descrição\", CODIGO_EMPRESA AS \"Empresa\" "
                       "FROM DALVO_MAT.ALMOXARIFADO WHERE ATIVO = 1 ORDER BY CODIGO_ALMOXARIFADO"),
        QStringLiteral("SELECT TP.NUMERO_TABELA AS \"Número Tabela\", TP.DESCRICAO AS \"Descrição\" "
                       "FROM DALVO_VEN.TABELA_PRECO TP WHERE TP.CODIGO_EMPRESA = 1 AND TP.CANCELADO = 0 ORDER BY 1")};
    QByteArray input;
    int n = 0;
    for (const QString &query : queries) {
        for (int op = 0; op < int(TPesquisaGlobal::operatorNames().size()); ++op) {
            TF_PesquisaGlobal7 dialog(*db.connection);
            QStringList opened, searched, sorted;
            QTimer::singleShot(0, &dialog, [&] {
                QVERIFY(QTest::qWaitFor([&] { return dialog.isVisible(); }));
                opened = dialog.statementLines();
                dialog.ComboBox2->setCurrentIndex(op);
                dialog.ComboBox1->setCurrentIndex(1);
                dialog.Word_Search->setText(QStringLiteral("a"));
                try {
                    dialog.B_LocalizaClick();
                } catch (...) {
                }
                searched = dialog.statementLines();
                dialog.DBGrid1->horizontalHeader()->sectionClicked(0);
                sorted = dialog.statementLines();
                dialog.reject();
            });
            dialog.Open(query, 1, 2, 3, pgStyle::pgWordSearch, QString());
            for (const QStringList &lines : {opened, searched, sorted}) {
                QVERIFY(!lines.isEmpty());
                input += QStringLiteral("pesquisa%1\t%2\n").arg(++n).arg(lines.join(QStringLiteral("\\n"))).toUtf8();
            }
        }
    }
    const Run r = checker({QStringLiteral("-")}, input);
    QVERIFY2(r.exitCode == 0, qPrintable(r.output + QString::fromUtf8(input)));
    QCOMPARE(r.output.count(QStringLiteral(": ok")), n);
}

void TestOracle::dialectsHaveTheSameStatementsAndBinds()
{
    // The stand-in's batch forms ("<name>_lote") have no Oracle text: there a batch is the block itself with
    // its parameters bound to arrays. Each must bind exactly what its block binds, in both dialects.
    const QStringList oracle = statementNames(QStringLiteral("oracle"));
    QStringList sqlite, batches;
    for (const QString &name : statementNames(QStringLiteral("sqlite")))
        (name.endsWith(QLatin1String("_lote")) ? batches : sqlite) << name;
    QCOMPARE(oracle, sqlite);
    QVERIFY(batches.size() >= 5);
    for (const QString &name : oracle) {
        const QStringList a = bindNames(text(QStringLiteral("oracle"), name)), b = bindNames(text(QStringLiteral("sqlite"), name));
        QVERIFY2(a == b, qPrintable(name + QStringLiteral(": ") + a.join(u',') + QStringLiteral(" / ") + b.join(u',')));
    }
    for (const QString &batch : batches) {
        const QString block = batch.chopped(5);
        QVERIFY2(oracle.contains(block), qPrintable(batch));
        const QStringList a = bindNames(text(QStringLiteral("oracle"), block)), b = bindNames(text(QStringLiteral("sqlite"), batch));
        QVERIFY2(a == b, qPrintable(batch + QStringLiteral(": ") + a.join(u',') + QStringLiteral(" / ") + b.join(u',')));
    }
}

void TestOracle::worksheetColumnsMatch()
{
    const Run r = checker({QStringLiteral("--columns"), sqlDir + QStringLiteral("/oracle/worksheet.sql")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.output));
    const QStringList oracle = r.output.split(u'\n', Qt::SkipEmptyParts);
    TestDatabase db;
    SqlStatement st = SqlStatement::fromCatalogue(*db.connection, QStringLiteral("worksheet"));
    st.setParams({{"CODIGO_EMPRESA", 1.0}, {"CODIGO_ALMOXARIFADO", 1.0}, {"BASE", 1}, {"MESES", 3.0}, {"SEQUENCIAL_TABELA_PRECO", 1.0}});
    st.open();
    QStringList sqlite;
    for (int c = 0; c < st.columnCount(); ++c) sqlite << st.columnName(c).toUpper();
    QVERIFY(sqlite.size() > 30);
    QCOMPARE(oracle, sqlite);
}

QTEST_MAIN(TestOracle)
#include "tst_oracle.moc"
