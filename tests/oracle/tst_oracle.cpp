// The Oracle dialect, checked the strongest way available without an Oracle server: every statement text is
// parsed by the PL/SQL grammar of the ANTLR grammars collection (node, see check_plsql.js), and both dialects
// are kept in step: the same statements, the same bind names, the same worksheet columns in the same order.

#include "C_PesquisaGlobal7.h"
#include "DbConnection.h"
#include "FormulaWorkbook.h"
#include "HistoryUndo.h"
#include "MainTable.h"
#include "OracleDialect.h"
#include "PriceApplication.h"
#include "PriceTablesFixture.h"
#include "PricingReport.h"
#include "OracleOnStandIn.h"
#include "RecordingDriver.h"
#include "SharedRoutines.h"
#include "U_Global_Library.h"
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
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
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
    void everyStatementIsBoundAsTheHostTakesIt();
};

void TestOracle::grammarAcceptsEveryStatement()
{
    // SET ROLE ... IDENTIFIED BY is valid Oracle that this grammar lacks: checked on its own below.
    // A lock's wait is written in by the program: checked as the program writes it.
    QTemporaryDir written;
    QStringList files;
    for (const QString &name : statementNames(QStringLiteral("oracle"))) {
        if (name == u"set_role") continue;
        QString statement = text(QStringLiteral("oracle"), name);
        if (!statement.contains(QLatin1String("{{"))) {
            files << sqlDir + QStringLiteral("/oracle/") + name + QStringLiteral(".sql");
            continue;
        }
        statement.replace(QLatin1String("{{espera}}"), QLatin1String("30"));
        QVERIFY2(!statement.contains(QLatin1String("{{")), qPrintable(name));
        QFile f(written.filePath(name + QStringLiteral(".sql")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(statement.toUtf8());
        files << f.fileName();
    }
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
    // The server stand-in has every statement and every batch form of the stand-in, with the host's binds.
    const QStringList postgres = statementNames(QStringLiteral("postgres"));
    QCOMPARE(postgres, statementNames(QStringLiteral("sqlite")));
    for (const QString &name : postgres) {
        const QString block = name.endsWith(QLatin1String("_lote")) ? name.chopped(5) : name;
        const QStringList a = bindNames(text(QStringLiteral("oracle"), block)), b = bindNames(text(QStringLiteral("postgres"), name));
        QVERIFY2(a == b, qPrintable(name + QStringLiteral(": ") + a.join(u',') + QStringLiteral(" / ") + b.join(u',')));
        // "::" casts would read as binds: the server's texts write CAST(… AS …).
        QVERIFY2(!text(QStringLiteral("postgres"), name).contains(QLatin1String("::")), qPrintable(name));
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


void TestOracle::everyStatementIsBoundAsTheHostTakesIt()
{
    // The host dialect's statements prepared and bound through the code that runs them (session set-up,
    // company, server clock, application grouped and row by row with its child tables, undo, search dialog;
    // the worksheet, the history and the base table with the binds the screen gives them) on a driver that
    // takes what the host's driver takes. Selects are answered by the same statement of the stand-in on a
    // small database, so the code goes down its real paths.
    TestDatabase standIn(QStringLiteral("respostas"));
    standIn.exec(PriceTablesFixture::sql());
    // The company inserts and removes child items, so every write of a child table runs.
    standIn.exec(QStringLiteral("UPDATE DALVO_VEN.PARAMETROS SET INSERE_PRODUTO_BASE = 1, EXCLUI_PRODUTO_BASE = 1"));
    {
        SqlStatement company = SqlStatement::fromCatalogue(*standIn.connection, QStringLiteral("set_empresa"));
        company.setParam(QStringLiteral("empresa"), 1.0);
        company.execute();
    }
    QHash<QString, QString> nameOfText; // the host text with markers -> statement name
    for (const QString &name : statementNames(QStringLiteral("oracle")))
        nameOfText.insert(OracleOnStandIn::key(text(QStringLiteral("oracle"), name)), name);
    auto *driver = new RecordingDriver;
    qint64 sequence = 1000;
    driver->responder = [&](const QString &received, const QVariantList &values) {
        RecordingDriver::Answer a;
        const QString name = nameOfText.value(OracleOnStandIn::key(received));
        if (received.contains(QLatin1String("NEXTVAL"))) {
            const int n = received.contains(QLatin1String("CONNECT BY")) ? int(values.value(0).toDouble()) : 1;
            a.columns = {{QStringLiteral("SEQUENCIAL"), QMetaType::fromType<double>()}};
            for (int i = 0; i < n; ++i) a.rows << QVariantList{double(++sequence)};
            return a;
        }
        if (name.isEmpty() || !standIn.connection->catalogue().contains(name)) return a;
        // Child item 22 is not found when its own fields are read row by row: its flags go as NULLs.
        const bool missingItem = name == u"campos" && values.value(0).toDouble() == 22;
        const QString standInText = standIn.connection->catalogue().text(name);
        const QString statement = SqlText::parse(standInText, true).positional.trimmed();
        if (!statement.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) && !statement.startsWith(QLatin1String("WITH"), Qt::CaseInsensitive))
            return a; // writes run nowhere
        // The values in the order of the host text's markers, by name for the stand-in's text.
        const QStringList occurrences = SqlText::parse(text(QStringLiteral("oracle"), name)).occurrences;
        SqlStatement st(*standIn.connection, standInText);
        for (qsizetype i = 0; i < occurrences.size() && i < values.size(); ++i)
            if (st.parameterIndex(occurrences[i]) >= 0) st.setParam(occurrences[i], values[i]);
        st.open();
        for (int c = 0; c < st.columnCount(); ++c) a.columns.append({st.columnName(c), QMetaType::fromType<QString>()});
        while (!missingItem && st.next()) {
            QVariantList row;
            for (int c = 0; c < st.columnCount(); ++c) {
                row << st.value(c);
                if (!st.value(c).isNull()) a.columns[c].second = st.value(c).metaType();
            }
            a.rows << row;
        }
        return a;
    };

    qputenv("PRECIFICACAO_ROLE_PASSWORD", "segredo");
    TGlobal_Library library;
    DbConnection &c = library.DBXConnection;
    c.setServerName(QStringLiteral("ORCL"));
    c.setUserName(QStringLiteral("TESTE"));
    c.setParameter(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
    c.openOn(driver);
    QCOMPARE(GetEmpresa(c), 1);
    QVERIFY(ServerDateTime(c).isValid());
    {
        // As the screen loads the worksheet and picks the base table.
        TMainTable worksheet(c);
        worksheet.setSQL(c.catalogue().text(QStringLiteral("worksheet")));
        worksheet.setParam(QStringLiteral("codigo_almoxarifado"), 1.0);
        worksheet.setParam(QStringLiteral("codigo_empresa"), 1.0);
        worksheet.setParam(QStringLiteral("sequencial_tabela_preco"), 1.0);
        worksheet.setParam(QStringLiteral("meses"), 3.0);
        worksheet.setParam(QStringLiteral("base"), 2);
        worksheet.Open();
        SqlStatement base = SqlStatement::fromCatalogue(c, QStringLiteral("tabela_preco_base"));
        base.setParams({{"CODIGO_EMPRESA", 1.0}, {"SEQUENCIAL_TABELA_PRECO", 1.0}});
        base.open();
        for (const QString &statement : {QStringLiteral("historico"), QStringLiteral("historico_produto")}) {
            SqlStatement st = SqlStatement::fromCatalogue(c, statement);
            st.setParams({{"dataini", QDate::currentDate().addDays(-30)}, {"datafim", QDate::currentDate()}});
            st.open();
        }
    }
    // Every reference row, the previous price of the last one unknown (NULL).
    QList<PriceToApply> rows;
    for (int item = 11; item <= 15; ++item)
        rows.append({double(item), item * 1.1, item == 15 ? QVariant() : QVariant(double(item)), 8.0, 25.0, item * 1.1});
    FormulaWorkbook workbook;
    struct Errors : PricingReport
    {
        QStringList messages;
        void error(const QString &m) override { messages << m; }
    } errors;
    for (bool grouped : {true, false}) {
        PriceApplication a(c, workbook, &errors);
        a.sequencialTabelaPreco = 1;
        a.vEmpresaAlmoxarifado = 1;
        a.tipoBase = QStringLiteral("Última Entrada");
        a.grouped = grouped;
        a.run(rows);
        HistoryUndo u(c, workbook, &errors);
        u.vEmpresaAlmoxarifado = 1;
        u.grouped = grouped;
        u.undo(7, 1, nullptr);
    }
    {
        TF_PesquisaGlobal7 dialog(c);
        QTimer::singleShot(0, &dialog, [&] {
            QVERIFY(QTest::qWaitFor([&] { return dialog.isVisible(); }));
            dialog.ComboBox1->setCurrentIndex(1);
            dialog.RadioMaiuscula->setChecked(true);
            dialog.Word_Search->setText(QStringLiteral("ção"));
            try {
                dialog.B_LocalizaClick();
            } catch (...) {
            }
            dialog.reject();
        });
        dialog.Open(QStringLiteral("SELECT TP.NUMERO_TABELA AS \"Número Tabela\", TP.DESCRICAO AS \"Descrição\" "
                                   "FROM DALVO_VEN.TABELA_PRECO TP WHERE TP.CODIGO_EMPRESA = 1 ORDER BY 1"),
                    1, 2, 3, pgStyle::pgWordSearch, QString());
    }

    QCOMPARE(errors.messages, QStringList());
    // Nothing committed by itself (a statement made outside a transaction and run inside one), and every
    // batch column bound with one type.
    QStringList implicit;
    for (const RecordingDriver::Commit &commit : driver->commits)
        if (commit.implicit && commit.insideUnit) implicit << commit.text.simplified().left(80);
    implicit.removeDuplicates();
    QVERIFY2(implicit.isEmpty(), qPrintable(implicit.join(u'\n')));
    QCOMPARE(driver->bindTypeFaults, QStringList());
    QVERIFY2(driver->refused.empty(), qPrintable(driver->refused.empty() ? QString() : driver->refused.front()));
    const QSet<QString> textNames{QStringLiteral("TIPO_BASE"), QStringLiteral("PESQUISA")};
    const QSet<QString> dateNames{QStringLiteral("DATAINI"), QStringLiteral("DATAFIM"), QStringLiteral("VENCIMENTO_CUSTO")};
    QSet<QString> covered;
    QStringList faults;
    for (const RecordingDriver::Execution &e : driver->executions) {
        if (e.precision != QSql::LowPrecisionDouble) faults << QStringLiteral("precisão numérica %1: %2").arg(int(e.precision)).arg(e.text.left(60));
        const QString name = nameOfText.value(OracleOnStandIn::key(e.text));
        if (name.isEmpty()) continue; // built at run time (sequences, the search dialog's statement)
        covered.insert(name);
        const QStringList occurrences = SqlText::parse(text(QStringLiteral("oracle"), name)).occurrences;
        if (e.values.size() != occurrences.size()) {
            faults << QStringLiteral("%1: %2 valores para %3 marcadores").arg(name).arg(e.values.size()).arg(occurrences.size());
            continue;
        }
        for (qsizetype i = 0; i < occurrences.size(); ++i) {
            const QString bind = occurrences[i].toUpper();
            const QVariantList values = e.batch ? e.values[i].toList() : QVariantList{e.values[i]};
            if (e.batch && e.values[i].metaType().id() != QMetaType::QVariantList) faults << name + u':' + bind + QStringLiteral(" sem lista");
            for (const QVariant &v : values) {
                const int type = v.metaType().id();
                const bool number = type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong;
                const bool date = type == QMetaType::QDate || type == QMetaType::QDateTime;
                if (!v.metaType().isValid()) faults << name + u':' + bind + QStringLiteral(" NULL sem tipo");
                else if (dateNames.contains(bind) ? !date : textNames.contains(bind) ? type != QMetaType::QString : !number)
                    faults << name + u':' + bind + u' ' + QString::fromLatin1(v.metaType().name());
            }
        }
    }
    faults.removeDuplicates();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    // Everything but the statements no path here runs.
    QStringList missing;
    for (const QString &name : statementNames(QStringLiteral("oracle")))
        if (!covered.contains(name)) missing << name;
    QCOMPARE(missing.join(u','), QStringLiteral("session_user,set_role"));
}

QTEST_MAIN(TestOracle)
#include "tst_oracle.moc"
