#include "PrecificacaoModule.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Platform.h"
#include "PricingTexts.h"
#include "RolePassword.h"

#include "DatabaseError.h"
#include "C_PesquisaGlobal7.h"
#include "C_PesquisaGlobalXE.h"
#include "DialogService.h"
#include "ParameterBlock.h"
#include "U_PrecificacaoProdutos.h"
#include "SharedRoutines.h"
#include "U_Global_Library.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>

#include <stdexcept>

namespace {
// An address inside this library, to find the library itself.
void moduleAnchor() {}

int appArgc = 1;
char appName[] = "precificacao";
char *appArgv[] = {appName, nullptr};
} // namespace

PrecificacaoModule &PrecificacaoModule::instance()
{
    static PrecificacaoModule module;
    return module;
}

PrecificacaoModule::~PrecificacaoModule() = default;

void PrecificacaoModule::startUp()
{
    // A secret given in the environment leaves it at once, whatever the connection will be.
    RolePassword::takeFromEnvironment();
    if (m_started) return;
    m_started = true;
    // From here the module may own widgets and an application object: the library stays loaded until LibExit.
    if (!m_pin) m_pin = Platform::pinModule(reinterpret_cast<const void *>(&moduleAnchor));
    // Qt looks for its plug-ins (platforms, sqldrivers, styles) beside the module first: on Windows the host's
    // folder is not the module's.
    const QString own = QString::fromStdWString(Platform::moduleDirectory(reinterpret_cast<const void *>(&moduleAnchor)));
    // addLibraryPath puts it first and keeps Qt's own list (the host's folder is still added when the
    // application object is made), where setLibraryPaths would freeze it.
    if (!own.isEmpty()) QCoreApplication::addLibraryPath(own);
    // The module formats in Portuguese on its own widgets (each form and dialog carries the pt_BR locale);
    // the host's default locale is left as the host set it.
    Global_Library = new TGlobal_Library(QCoreApplication::instance());
    createSearchDialogs();
}

QString PrecificacaoModule::platformProblem()
{
    QByteArray requested = qgetenv("QT_QPA_PLATFORM");
    QStringList names;
    for (const QByteArray &entry : requested.split(';')) {
        const QByteArray name = entry.split(':').first().trimmed();
        if (!name.isEmpty()) names << QString::fromLocal8Bit(name);
    }
    if (names.isEmpty()) names << QString::fromLatin1(Platform::defaultPlatformPlugin());
    QStringList folders;
    const QByteArray extra = qgetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!extra.isEmpty()) folders << QString::fromLocal8Bit(extra);
    for (const QString &path : QCoreApplication::libraryPaths()) folders << path + QStringLiteral("/platforms");
    QStringList missing;
    for (const QString &name : std::as_const(names)) {
        const QString file = QString::fromStdString(Platform::platformPluginFile(name.toStdString()));
        bool present = false;
        for (const QString &folder : std::as_const(folders)) present = present || QFileInfo(folder + u'/' + file).isFile();
        if (!present) {
            missing << QStringLiteral("\"%1\" (%2)").arg(name, file);
            continue;
        }
        if (name == u"xcb" && !Platform::displayReachable(qgetenv("DISPLAY").constData()))
            return QStringLiteral("não há tela para a interface gráfica: a plataforma \"xcb\" precisa de um servidor X em DISPLAY (\"%1\"), "
                                  "que não respondeu. Defina DISPLAY ou QT_QPA_PLATFORM.")
                .arg(QString::fromLocal8Bit(qgetenv("DISPLAY")));
        return {};
    }
    return QStringLiteral("a plataforma gráfica %1 não foi encontrada nas pastas de plug-ins do Qt (%2); a interface do módulo não "
                          "pode ser iniciada.")
        .arg(missing.join(QStringLiteral(", ")), folders.join(QStringLiteral("; ")));
}

void PrecificacaoModule::createSearchDialogs()
{
    // Widgets need the GUI application object: when the host has none yet at load, the dialogs are
    // created as soon as the module makes one (first DBSyncXE).
    if (F_PesquisaGlobal7 || !qobject_cast<QApplication *>(QCoreApplication::instance())) return;
    F_PesquisaGlobal7 = new TF_PesquisaGlobal7(Global_Library->DBXConnection);
    F_PesquisaGlobalXE = new TF_PesquisaGlobalXE(Global_Library->DBXConnection);
}

void PrecificacaoModule::ensureApplication()
{
    QCoreApplication *existing = QCoreApplication::instance();
    if (!existing) {
        // Qt ends the process when no platform plug-in starts: asked first, it is this export's failure.
        const QString problem = platformProblem();
        if (!problem.isEmpty()) throw std::runtime_error(problem.toStdString());
        m_ownApplication = new QApplication(appArgc, appArgv);
        if (Global_Library && !Global_Library->parent()) Global_Library->setParent(m_ownApplication);
        createSearchDialogs();
        return;
    }
    if (!qobject_cast<QApplication *>(existing))
        throw std::runtime_error("O aplicativo hospedeiro criou apenas um QCoreApplication; as telas do módulo "
                                 "precisam de um QApplication.");
    createSearchDialogs();
}

void PrecificacaoModule::requireConnected(const char *what) const
{
    if (m_state == State::Released)
        throw std::runtime_error(std::string(what) + ": o módulo já foi liberado por LibExit.");
    if (m_state != State::Connected || !Global_Library)
        throw std::runtime_error(std::string(what) + ": DBSyncXE ainda não conectou o módulo.");
}

void PrecificacaoModule::connect(const char *params)
{
    RolePassword::takeFromEnvironment(); // on every path, also one refused below

    if (m_state == State::Released) throw std::runtime_error("DBSyncXE: o módulo já foi liberado por LibExit.");
    if (!params || !*params) throw std::runtime_error("DBSyncXE: o bloco de parâmetros de conexão está vazio.");
    startUp();
    ensureApplication();
    const ParameterBlock block = ParameterBlock::fromAnsi(params);
    DbConnection &c = Global_Library->DBXConnection;
    c.setServerName(block.value(QStringLiteral("SERVER NAME")));
    c.setUserName(block.value(QStringLiteral("USER NAME")));
    c.setPassword(block.value(QStringLiteral("PASSWORD")));
    c.setParameter(QStringLiteral("DEFAULT COMPANY"), block.value(QStringLiteral("DEFAULT COMPANY")));
    if (c.serverName().isEmpty())
        throw DatabaseError(QStringLiteral("O bloco de parâmetros não informa SERVER NAME."));
    c.open();
    m_state = State::Connected;
}

void PrecificacaoModule::setEmpresa(double codigoEmpresa)
{
    requireConnected("SetEmpresa");
    // The same rule as the parameter block's DEFAULT COMPANY; anything else changes nothing.
    if (!TGlobal_Library::isCompanyCode(codigoEmpresa)) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &codigoEmpresa, sizeof bits);
        const bool nan = ((bits >> 52) & 0x7FF) == 0x7FF && (bits & 0xFFFFFFFFFFFFFull) != 0;
        throw std::runtime_error(TGlobal_Library::invalidCompany(nan ? QStringLiteral("NaN") : QString::number(codigoEmpresa, 'g', 17))
                                     .toStdString());
    }
    TGlobal_Library::setEmpresa(Global_Library->DBXConnection, codigoEmpresa);
}

void PrecificacaoModule::openPricingForm(bool modal)
{
    requireConnected("Ex_F_PrecificacaoProdutos");
    auto *form = new TF_PrecificacaoProdutos(Global_Library->DBXConnection);
    F_PrecificacaoProdutos = form;
    m_forms.push_back(form); // the module owns every form until it is freed
    const QDateTime server = ServerDateTime(Global_Library->DBXConnection);
    const QDateTime local = QDateTime::currentDateTime();
    if (!modal) {
        form->showMaximized();
        return;
    }
    if (!clockAccepted(server, local)) {
        DialogService::instance().warning(nullptr, PricingTexts::avisoRelogio(),
                                          form->windowTitle());
    } else {
        form->setWindowState(Qt::WindowMaximized);
        form->ShowModal();
    }
    m_forms.removeOne(form);
    delete form;
}

void PrecificacaoModule::exit()
{
    if (m_state == State::Released) throw std::runtime_error("LibExit: o módulo já foi liberado.");
    qDeleteAll(m_forms);
    m_forms.clear();
    TF_PesquisaGlobalXE *xe = F_PesquisaGlobalXE;
    F_PesquisaGlobalXE = nullptr;
    delete xe;
    TF_PesquisaGlobal7 *seven = F_PesquisaGlobal7;
    F_PesquisaGlobal7 = nullptr;
    delete seven;
    TGlobal_Library *library = Global_Library;
    Global_Library = nullptr;
    delete library; // closes the connection
    RolePassword::forget();
    m_state = State::Released;
    // An application object the module created goes with the module; one the host made stays.
    delete m_ownApplication;
    m_ownApplication = nullptr;
    // Nothing of the module is alive any more: the host's unload may take the library away.
    void *pin = m_pin;
    m_pin = nullptr;
    Platform::unpinModule(pin);
}

int PrecificacaoModule::currentEmpresa() const
{
    requireConnected("PrecificacaoGetEmpresa");
    return GetEmpresa(Global_Library->DBXConnection);
}

bool PrecificacaoModule::clockAccepted(const QDateTime &server, const QDateTime &local)
{
    return PricingTexts::clockAccepted(server, local); // 0.125 day; exactly that much is still accepted
}
