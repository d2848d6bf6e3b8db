// End to end through the C exports: a test host loads the plug-in with dlopen, as the business
// application does, connects, changes company, reads it back and releases the module.

#include "DbConnection.h"
#include "StandInDatabase.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <QDateEdit>
#include <QRegularExpression>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <cmath>
#include <limits>

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <fenv.h>

namespace {
struct Plugin
{
    void *handle = nullptr;
    int (*DBSyncXE)(std::intptr_t, std::intptr_t, const char *) = nullptr;
    int (*SetEmpresa)(double) = nullptr;
    int (*Ex_F_PrecificacaoProdutos)(std::intptr_t, unsigned char) = nullptr;
    int (*LibExit)() = nullptr;
    const char *(*LastError)() = nullptr;
    int (*GetEmpresa)(int *) = nullptr;

    bool load()
    {
        handle = dlopen(PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return false;
        DBSyncXE = reinterpret_cast<decltype(DBSyncXE)>(dlsym(handle, "DBSyncXE"));
        SetEmpresa = reinterpret_cast<decltype(SetEmpresa)>(dlsym(handle, "SetEmpresa"));
        Ex_F_PrecificacaoProdutos = reinterpret_cast<decltype(Ex_F_PrecificacaoProdutos)>(dlsym(handle, "Ex_F_PrecificacaoProdutos"));
        LibExit = reinterpret_cast<decltype(LibExit)>(dlsym(handle, "LibExit"));
        LastError = reinterpret_cast<decltype(LastError)>(dlsym(handle, "PrecificacaoLastError"));
        GetEmpresa = reinterpret_cast<decltype(GetEmpresa)>(dlsym(handle, "PrecificacaoGetEmpresa"));
        return DBSyncXE && SetEmpresa && Ex_F_PrecificacaoProdutos && LibExit && LastError && GetEmpresa;
    }
    QString error() const { return QString::fromUtf8(LastError()); }
};
} // namespace

class TestPlugin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exportsHaveUndecoratedNames();
    void onlyTheExportsAreDynamicSymbols();
    void connectChangeCompanyAndExit();
    void unloadsAndLoadsAgainWithExceptionsUnmasked();
    void hostEndsInAnyOrder_data();
    void hostEndsInAnyOrder();
};

void TestPlugin::exportsHaveUndecoratedNames()
{
    Plugin p;
    QVERIFY2(p.load(), dlerror());
    // Internal objects stay inside the library.
    QVERIFY(dlsym(p.handle, "Global_Library") == nullptr);
    dlclose(p.handle);
}

void TestPlugin::onlyTheExportsAreDynamicSymbols()
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(PLUGIN_PATH)});
    QVERIFY(nm.waitForFinished(30000));
    QCOMPARE(nm.exitCode(), 0);
    QStringList names;
    for (const QString &line : QString::fromUtf8(nm.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        names << line.section(u' ', -1);
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("DBSyncXE"), QStringLiteral("Ex_F_PrecificacaoProdutos"), QStringLiteral("LibExit"),
                                 QStringLiteral("PrecificacaoGetEmpresa"), QStringLiteral("PrecificacaoLastError"),
                                 QStringLiteral("PrecificacaoLastErrorW"), QStringLiteral("SetEmpresa")}));
}

void TestPlugin::unloadsAndLoadsAgainWithExceptionsUnmasked()
{
    // As a Delphi or Free Pascal host runs: invalid operation, division by zero and overflow trap.
    QTemporaryDir dir;
    StandInDatabase::create(dir.path());
    const int hostExceptions = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
    feenableexcept(hostExceptions);
    const QByteArray block = "SERVER NAME=sqlite:" + dir.path().toLocal8Bit() + "\r\nUSER NAME=demo\r\n";
    double signalling = 0;
    const std::uint64_t signallingBits = 0x7FF4000000000000ULL;
    std::memcpy(&signalling, &signallingBits, sizeof signalling);
    for (int round = 1; round <= 2; ++round) {
        Plugin p;
        QVERIFY2(p.load(), dlerror());
        QCOMPARE(fegetexcept(), hostExceptions);
        QVERIFY2(p.DBSyncXE(0, 0, block.constData()) == 0, qPrintable(p.error()));
        QCOMPARE(p.SetEmpresa(2), 0);
        QCOMPARE(p.SetEmpresa(std::nan("")), 1);
        const QString quiet = p.error();
        QCOMPARE(p.SetEmpresa(signalling), 1);
        QCOMPARE(p.error(), quiet); // refused as any NaN, without a trap
        auto *wide = reinterpret_cast<const char16_t *(*)()>(dlsym(p.handle, "PrecificacaoLastErrorW"));
        QVERIFY(wide);
        QCOMPARE(QString::fromUtf16(wide()), quiet);
        QCOMPARE(p.SetEmpresa(1e300), 1);
        QCOMPARE(fegetexcept(), hostExceptions);
        QCOMPARE(p.Ex_F_PrecificacaoProdutos(0, 0), 0);
        QCoreApplication::processEvents();
        QCOMPARE(fegetexcept(), hostExceptions);
        QCOMPARE(p.LibExit(), 0);
        QCOMPARE(fegetexcept(), hostExceptions);
        QCOMPARE(dlclose(p.handle), 0);
        // Gone from the process: the next load is a new module, not the released one.
        QVERIFY2(dlopen(PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD) == nullptr, "the library stayed loaded after dlclose");
    }
    fedisableexcept(hostExceptions);
}

void TestPlugin::connectChangeCompanyAndExit()
{
    QTemporaryDir dir;
    StandInDatabase::create(dir.path());
    // The host's own locale, which the module must leave as it is.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Plugin p;
    QVERIFY2(p.load(), dlerror());
    // Loading created both search dialogs, hidden, on the host's application object.
    auto dialogs = [] {
        QStringList names;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName().startsWith(u"F_PesquisaGlobal")) names << w->objectName() + (w->isVisible() ? "+" : "-");
        names.sort();
        return names;
    };
    QCOMPARE(dialogs(), (QStringList{QStringLiteral("F_PesquisaGlobal7-"), QStringLiteral("F_PesquisaGlobalXE-")}));

    // Out of order: nothing connected yet.
    QCOMPARE(p.SetEmpresa(2), 1);
    QVERIFY2(p.error().contains(u"DBSyncXE"), qPrintable(p.error()));

    // Bad blocks are reported, the process goes on.
    QCOMPARE(p.DBSyncXE(0, 0, ""), 1);
    QVERIFY(!p.error().isEmpty());
    QCOMPARE(p.DBSyncXE(0, 0, "SERVER NAME=sqlite:/nao/existe\r\n"), 1);
    QVERIFY2(p.error().contains(u"/nao/existe"), qPrintable(p.error()));
    const QByteArray garbage = QByteArray(5000, 'x') + "\xE9\xFF=\x01\n";
    QCOMPARE(p.DBSyncXE(0, 0, garbage.constData()), 1);

    const QByteArray block = "server name=sqlite:" + dir.path().toLocal8Bit() + "\r\nUSER NAME=demo\r\nPASSWORD=x\r\nDEFAULT COMPANY=3\r\n";
    QCOMPARE(p.DBSyncXE(0, 0, block.constData()), 0);
    int company = -1;
    QCOMPARE(p.GetEmpresa(&company), 0);
    QCOMPARE(company, 3);
    QCOMPARE(p.SetEmpresa(7), 0);
    QCOMPARE(p.GetEmpresa(&company), 0);
    QCOMPARE(company, 7);
    // Not a company code: a clear failure, the session's company unchanged.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e6, -10000.0}) {
        QCOMPARE(p.SetEmpresa(bad), 1);
        QVERIFY2(p.error().contains(u"código de empresa inválido"), qPrintable(p.error()));
        QCOMPARE(p.GetEmpresa(&company), 0);
        QCOMPARE(company, 7);
    }

    // A non-modal pricing form opens and stays with the module until LibExit.
    QCOMPARE(p.Ex_F_PrecificacaoProdutos(0, 0), 0);
    QWidget *form = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == u"F_PrecificacaoProdutos" && w->isVisible()) form = w;
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Precificação Produtos"));
    // The module's widgets speak Portuguese; the host's default locale is untouched.
    QCOMPARE(form->locale().name(), QStringLiteral("pt_BR"));
    QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
    auto *data = form->findChild<QDateEdit *>(QStringLiteral("Data"));
    QVERIFY(data);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{2}/\\d{2}/\\d{4}$")).match(data->text()).hasMatch(), qPrintable(data->text()));

    QCOMPARE(p.LibExit(), 0);
    QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
    QVERIFY(dialogs().isEmpty());
    for (QWidget *w : QApplication::topLevelWidgets()) QVERIFY(w->objectName() != u"F_PrecificacaoProdutos");
    QCOMPARE(p.SetEmpresa(1), 1);
    QVERIFY2(p.error().contains(u"LibExit"), qPrintable(p.error()));
    dlclose(p.handle);
}


namespace {
// A pt_BR locale built for the test (the machine may have none installed): LOCPATH points at it.
QString builtLocale(const QTemporaryDir &dir)
{
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("pt_BR"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                                                   dir.filePath(QStringLiteral("pt_BR.UTF-8"))});
    if (!localedef.waitForFinished(60000) || !QFileInfo(dir.filePath(QStringLiteral("pt_BR.UTF-8"))).isDir()) return {};
    return dir.path();
}
} // namespace

void TestPlugin::hostEndsInAnyOrder_data()
{
    // How a host without Qt of its own ends (exit_host's modes), and what the environment gives the user
    // interface. Every run: no crash, the host's locale (pt_BR in the environment, C in the host) and number
    // reading unchanged after every export, an error text exactly after a failure.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM; "-" unset
    QTest::addColumn<QString>("display");  // DISPLAY; "-" unset
    QTest::addColumn<QString>("message");  // what DBSyncXE says when it cannot start
    QTest::newRow("exit without LibExit") << "sair-sem-libexit" << "offscreen" << "-" << QString();
    QTest::newRow("unload without LibExit, then exit") << "descarregar-sem-libexit" << "offscreen" << "-" << QString();
    QTest::newRow("unload without LibExit, load again") << "descarregar-sem-libexit-e-recarregar" << "offscreen" << "-" << QString();
    QTest::newRow("LibExit, then exit") << "libexit-e-sair" << "offscreen" << "-" << QString();
    QTest::newRow("LibExit, unload, load a new module") << "libexit-descarregar-recarregar" << "offscreen" << "-" << QString();
    QTest::newRow("platform plug-in that does not exist") << "sem-plataforma" << "nao-existe" << "-"
                                                          << QStringLiteral("a plataforma gráfica \"nao-existe\" (libqnao-existe.so) não foi encontrada");
    QTest::newRow("no display") << "sem-plataforma" << "-" << "-" << QStringLiteral("não há tela para a interface gráfica");
    QTest::newRow("a display nobody serves") << "sem-plataforma" << "xcb" << ":97" << QStringLiteral("não há tela para a interface gráfica");
}

void TestPlugin::hostEndsInAnyOrder()
{
    QFETCH(QString, mode);
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, message);
    QTemporaryDir dir, locales;
    StandInDatabase::create(dir.path());
    const QString localePath = builtLocale(locales);
    QVERIFY2(!localePath.isEmpty(), "localedef could not build pt_BR.UTF-8");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOCPATH"), localePath);
    env.insert(QStringLiteral("LANG"), QStringLiteral("pt_BR.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("pt_BR.UTF-8"));
    if (platform == u"-") env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    else env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (display == u"-") env.remove(QStringLiteral("DISPLAY"));
    else env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // A host that ends without LibExit leaves the module's memory to the operating system on purpose: in a
    // sanitizer build, leaks at exit are not this case's subject (as for the Free Pascal host).
    QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + u':') + QStringLiteral("detect_leaks=0"));
    QProcess host;
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(EXIT_HOST), {QStringLiteral(PLUGIN_PATH), QStringLiteral("sqlite:") + dir.path(), mode});
    QVERIFY(host.waitForFinished(60000));
    const QString out = QString::fromUtf8(host.readAllStandardOutput()), err = QString::fromUtf8(host.readAllStandardError());
    QVERIFY2(host.exitStatus() == QProcess::NormalExit, qPrintable(QStringLiteral("the host crashed: ") + err));
    QVERIFY2(host.exitCode() == 0, qPrintable(QString::number(host.exitCode()) + u' ' + err));
    if (!message.isEmpty()) QVERIFY2(out.contains(message), qPrintable(out + err));
}

QTEST_MAIN(TestPlugin)
#include "tst_plugin.moc"
