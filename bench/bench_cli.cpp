// The command-line tool on the 20,000-product demo database: "planilha" to an .xls (as a whole process),
// and "aplicar --confirmar" of every price of table 100 against the same application through the core in
// this process (what the form runs).
// Usage: bench_cli CLI_EXECUTABLE [DIRECTORY]   (creates a 20,000-product database there when absent)

#include "DbConnection.h"
#include "DemoDataGenerator.h"
#include "FormulaWorkbook.h"
#include "MemTable.h"
#include "WorksheetRecord.h"
#include "PriceApplication.h"
#include "PricingReport.h"
#include "SqlStatement.h"
#include "StandInDatabase.h"

#include "BenchUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {
struct Quiet : PricingReport
{
    void error(const QString &) override {}
};

void copyDatabase(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QString &f : QDir(from).entryList({QStringLiteral("*.db")}, QDir::Files)) {
        QFile::remove(to + u'/' + f);
        QFile::copy(from + u'/' + f, to + u'/' + f);
    }
}

double runCli(const QString &exe, const QStringList &args)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(exe, args);
    p.waitForFinished(600000);
    if (p.exitCode() != 0) std::fprintf(stderr, "%s\n", p.readAllStandardError().constData());
    return t.nsecsElapsed() / 1e9;
}
} // namespace

namespace {
// A command run to its end with its own peak memory (wait4's resource use of that one child) and its
// standard error kept in a file.
struct Measured
{
    double seconds = 0, peakMegabytes = 0;
    int exitCode = -1;
    qint64 reportLines = 0, reportBytes = 0;
};
Measured runMeasured(const QString &exe, const QStringList &args, const QString &errorFile)
{
    Measured m;
    std::vector<QByteArray> storage{QFile::encodeName(exe)};
    for (const QString &a : args) storage.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : storage) argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray err = QFile::encodeName(errorFile);
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) ::dup2(fd, 2);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    m.seconds = t.nsecsElapsed() / 1e9;
    m.peakMegabytes = usage.ru_maxrss / 1024.0;
    m.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile f(errorFile);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray text = f.readAll();
        m.reportBytes = text.size();
        m.reportLines = text.count('\n');
    }
    return m;
}
} // namespace

// The worksheet statement of table 100, opened and read to its last row, every value taken; returns the rows.
qint64 readWorksheet(const QString &server, const QString &connectionName)
{
    DbConnection c(connectionName);
    c.setServerName(server);
    c.open();
    SqlStatement st = SqlStatement::fromCatalogue(c, QStringLiteral("worksheet"));
    st.setParams({{"CODIGO_EMPRESA", 1.0}, {"CODIGO_ALMOXARIFADO", 1.0}, {"BASE", 1}, {"MESES", 3.0}, {"SEQUENCIAL_TABELA_PRECO", 1.0}});
    st.open();
    qint64 n = 0;
    while (st.next()) {
        for (int col = 0; col < st.columnCount(); ++col) n += st.value(col).isValid() ? 0 : 1;
        ++n;
    }
    return n;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // As a process of its own: the statement alone, as planilha's process runs it (the server's floor is psql).
    if (argc == 3 && qstrcmp(argv[1], "--somente-instrucao") == 0)
        return readWorksheet(QString::fromLocal8Bit(argv[2]), QStringLiteral("piso")) > 0 ? 0 : 1;
    if (argc < 2) {
        std::fprintf(stderr, "uso: bench_cli CLI_EXECUTABLE [DIRECTORY]\n");
        return 2;
    }
    const QString exe = QString::fromLocal8Bit(argv[1]);
    const QString base = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/tmp/precificacao-bench-db");
    if (!StandInDatabase::exists(base)) DemoDataGenerator::generate(base, {20000, 20261215});
    QTemporaryDir work;
    const QString server = QStringLiteral("sqlite:") + base;

    // Against the floor: the worksheet statement alone, opened and read to its last row (every value taken), in
    // a process of its own as planilha runs in one; and, for comparison, in this process. Each run times all
    // three one after the other, so that a machine whose speed drifts weighs on both sides alike.
    std::vector<double> planilha, statement, inProcess;
    for (int run = 0; run < 3; ++run) {
        planilha.push_back(runCli(exe, {QStringLiteral("planilha"), QStringLiteral("--server"), server, QStringLiteral("--almoxarifado"),
                                        QStringLiteral("1"), QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--saida"),
                                        work.filePath(QStringLiteral("planilha.xls"))}));
        statement.push_back(runCli(QCoreApplication::applicationFilePath(), {QStringLiteral("--somente-instrucao"), server}));
        QElapsedTimer t;
        t.start();
        const qint64 n = readWorksheet(server, QStringLiteral("planilha-piso"));
        inProcess.push_back(t.nsecsElapsed() / 1e9 + (n <= 0 ? 1 : 0));
    }
    std::printf("planilha of table 100 to .xls (whole process): median %.2f s; the worksheet statement alone, as a process %.2f s; "
                "ratio %.2f (the statement in this process %.2f s)\n",
                median(planilha), median(statement), median(planilha) / median(statement), median(inProcess));

    // Every product of the worksheet with a new price, as a price list.
    QByteArray csv = "codigo;preco\n";
    QList<PriceToApply> rows;
    {
        DbConnection c(QStringLiteral("lista"));
        c.setServerName(server);
        c.open();
        SqlStatement st = SqlStatement::fromCatalogue(c, QStringLiteral("worksheet"));
        st.setParams({{"CODIGO_EMPRESA", 1.0}, {"CODIGO_ALMOXARIFADO", 1.0}, {"BASE", 1}, {"MESES", 3.0}, {"SEQUENCIAL_TABELA_PRECO", 1.0}});
        st.open();
        QSet<qint64> seen;
        while (st.next()) {
            const qint64 code = qint64(st.value(QStringLiteral("CODIGO_PRODUTO")).toDouble());
            const double price = std::round(st.value(QStringLiteral("VALOR_REFERENCIA")).toDouble() * 1.05 * 100 + 1) / 100;
            rows.append({st.value(QStringLiteral("SEQUENCIAL_ITEM_PRECO")).toDouble(), price, st.value(QStringLiteral("PRECO_ANTERIOR")),
                         st.value(QStringLiteral("BASE_CALCULO")), st.value(QStringLiteral("MARGEM")), st.value(QStringLiteral("CALCULADO"))});
            if (seen.contains(code)) continue;
            seen.insert(code);
            csv += QByteArray::number(code) + ';' + QByteArray::number(price, 'f', 2).replace('.', ',') + '\n';
        }
    }
    QFile f(work.filePath(QStringLiteral("precos.csv")));
    f.open(QIODevice::WriteOnly);
    f.write(csv);
    f.close();

    std::vector<double> cli, core, cliMemory;
    for (int run = 0; run < 3; ++run) {
        const QString dir = work.filePath(QStringLiteral("cli"));
        copyDatabase(base, dir);
        const Measured m = runMeasured(exe, {QStringLiteral("aplicar"), QStringLiteral("--server"), QStringLiteral("sqlite:") + dir,
                                             QStringLiteral("--almoxarifado"), QStringLiteral("1"), QStringLiteral("--tabela"), QStringLiteral("100"),
                                             QStringLiteral("--precos"), f.fileName(), QStringLiteral("--confirmar")},
                                       work.filePath(QStringLiteral("aplicar.err")));
        if (m.exitCode != 0) std::fprintf(stderr, "aplicar ended with %d\n", m.exitCode);
        cli.push_back(m.seconds);
        cliMemory.push_back(m.peakMegabytes);
        copyDatabase(base, dir);
        DbConnection c(QStringLiteral("core"));
        c.setServerName(QStringLiteral("sqlite:") + dir);
        c.open();
        FormulaWorkbook wb;
        Quiet report;
        PriceApplication a(c, wb, &report);
        a.sequencialTabelaPreco = 1;
        a.vEmpresaAlmoxarifado = 1;
        // The form's same work: "&Localiza" loads the worksheet, then "Aplicar Preços" applies.
        QElapsedTimer t;
        t.start();
        {
            SqlStatement st = SqlStatement::fromCatalogue(c, QStringLiteral("worksheet"));
            st.setParams({{"CODIGO_EMPRESA", 1.0}, {"CODIGO_ALMOXARIFADO", 1.0}, {"BASE", 1}, {"MESES", 3.0}, {"SEQUENCIAL_TABELA_PRECO", 1.0}});
            st.open();
            MemTable m;
            WorksheetRecord::defineFields(m);
            m.appendFrom(st);
        }
        a.run(rows);
        core.push_back(t.nsecsElapsed() / 1e9);
    }
    std::printf("aplicar %lld prices with the child tables: command %.2f s (whole process, worksheet load and checks "
                "included, peak memory %.0f MB); the form's load and application %.2f s; ratio %.2f\n",
                qlonglong(rows.size()), median(cli), median(cliMemory), median(core), median(cli) / median(core));
    if (qEnvironmentVariableIsSet("BENCH_APLICAR_ONLY")) return 0;

    // Lists of bad lines, refused whole (the worksheet is loaded to name unknown products): 100,000 lines of
    // each kind, and a 64 MB list (the largest accepted), each with its time and its peak memory.
    const std::pair<const char *, std::function<QByteArray(int)>> bad[] = {
        {"unknown products", [](int i) { return QByteArray::number(900000000 + i).append(";1,00"); }},
        {"one product repeated", [](int) { return QByteArray("100000;1,00"); }},
        {"ambiguous numbers", [](int i) { return QByteArray::number(100000 + i % 20000).append(";1.234"); }},
        {"unreadable codes, 64 MB", [](int) { return QByteArray("abc;1,00"); }},
    };
    const QString badPath = work.filePath(QStringLiteral("ruim.csv"));
    for (const auto &[what, line] : bad) {
        const bool big = QByteArray(what).contains("64 MB");
        const qsizetype lines = big ? (64 * 1024 * 1024 - 13) / 9 : 100000;
        QByteArray list = "codigo;preco\n";
        list.reserve(big ? 64 * 1024 * 1024 : 2'000'000);
        for (qsizetype i = 0; i < lines; ++i) list.append(line(int(i))).append('\n');
        QFile badList(badPath);
        badList.open(QIODevice::WriteOnly);
        badList.write(list);
        badList.close();
        list = {};
        std::vector<double> refuse, peak;
        for (int run = 0; run < 3; ++run) {
            const Measured m = runMeasured(exe, {QStringLiteral("aplicar"), QStringLiteral("--server"), server, QStringLiteral("--almoxarifado"),
                                                 QStringLiteral("1"), QStringLiteral("--tabela"), QStringLiteral("100"), QStringLiteral("--precos"),
                                                 badPath, QStringLiteral("--confirmar")},
                                           work.filePath(QStringLiteral("erros.txt")));
            refuse.push_back(m.seconds);
            peak.push_back(m.peakMegabytes);
            if (run == 0)
                std::printf("refusing %lld lines (%s, %.1f MB): exit %d, %lld report lines (%.1f KB)", qlonglong(lines), what,
                            badList.size() / 1048576.0, m.exitCode, qlonglong(m.reportLines), m.reportBytes / 1024.0);
        }
        std::printf("; median %.2f s%s, peak memory %.0f MB (target 100 MB for 100,000 lines)\n", median(refuse),
                    big ? "" : " (target 1 s)", median(peak));
    }
    return 0;
}
