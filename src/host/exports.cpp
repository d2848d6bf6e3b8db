// The plug-in's C exports. Nothing may unwind into the host: every export catches here, keeps the
// error's message for PrecificacaoLastError and returns 0 on success or 1 on failure. Each runs its work
// with the floating-point exceptions masked and gives the host back its own floating-point state (control
// words and flags, x87 and SSE alike): a host that unmasks exceptions, as Delphi and Free Pascal programs
// do, gets no trap from the module's arithmetic or from the libraries it calls.

#include "DatabaseError.h"
#include "EventGuard.h"
#include "Platform.h"
#include "PrecificacaoModule.h"
#include "RolePassword.h"
#include "TextCut.h"

#include <QByteArray>
#include <QString>

#include <cfenv>
#include <cstdint>
#include <exception>
#include <stdexcept>

// 32-bit Windows hosts call __stdcall functions (the names are kept undecorated by precificacao.def);
// everywhere else the platform's C convention.
#if defined(_WIN32)
#  if defined(_M_IX86) || defined(__i386__)
#    define PRECIFICACAO_CALL __stdcall
#  else
#    define PRECIFICACAO_CALL
#  endif
#  define PRECIFICACAO_EXPORT extern "C" __declspec(dllexport)
#else
#  define PRECIFICACAO_CALL
#  define PRECIFICACAO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
QByteArray lastError;
QString lastErrorWide; // the same message in UTF-16, for PrecificacaoLastErrorW

// The host's floating-point environment, kept while an export runs with every exception masked, and
// restored as it was (the flags raised meanwhile are the module's, not the host's).
class HostFloatingPoint
{
public:
    HostFloatingPoint() { std::feholdexcept(&m_host); }
    ~HostFloatingPoint() { std::fesetenv(&m_host); }
    HostFloatingPoint(const HostFloatingPoint &) = delete;
    HostFloatingPoint &operator=(const HostFloatingPoint &) = delete;

private:
    std::fenv_t m_host;
};

// Exports running now: more than one means a host timer or window called in while an export (a modal form)
// waits in its event loop.
int exportsRunning = 0;
// The longest message kept: a parameter block of a megabyte does not come back as a megabyte of error.
constexpr qsizetype maxMessage = 1000;

enum class Kind { Reads, Changes };

// Every message of an export starts with the export's name.
void keep(const char *name, QString message)
{
    const QString prefix = QString::fromLatin1(name) + QStringLiteral(": ");
    if (message.isEmpty()) message = QStringLiteral("erro sem mensagem no módulo de precificação.");
    if (!message.startsWith(prefix)) message.prepend(prefix);
    if (message.size() > maxMessage) message = cutText(message, maxMessage - 1) + QChar(0x2026);
    lastErrorWide = message;
    lastError = message.toUtf8();
}

template<typename F>
int guarded(const char *name, Kind kind, F &&f)
{
    const HostFloatingPoint fp;
    const Platform::HostLocale locale; // creating the application object would set the C locale from the environment
    struct Running
    {
        Running() { ++exportsRunning; }
        ~Running() { --exportsRunning; }
    } running;
    lastError.clear();
    lastErrorWide.clear();
    // A role password in the environment leaves it on every call, also one refused below.
    RolePassword::takeFromEnvironment();
    try {
        // Freeing, reconnecting or changing the module under a form that is running (a modal one waiting
        // in its loop, a command showing progress) would pull it from under that form: refused, nothing done.
        if (kind == Kind::Changes && (exportsRunning > 1 || runningHandlers() > 0))
            throw std::runtime_error(QStringLiteral("a tela Precificação Produtos está em uso (aberta de forma modal ou executando um "
                                                    "comando); nada foi alterado. Chame %1 depois que ela for fechada.")
                                         .arg(QString::fromLatin1(name))
                                         .toStdString());
        f();
        // A call refused meanwhile (a host timer inside the modal form) left its text: this one succeeded.
        lastError.clear();
        lastErrorWide.clear();
        return 0;
    } catch (const DatabaseError &e) {
        keep(name, e.message());
    } catch (const std::exception &e) {
        keep(name, QString::fromUtf8(e.what()));
    } catch (...) {
        keep(name, QStringLiteral("erro desconhecido no módulo de precificação."));
    }
    return 1;
}

// Start-up when the library is loaded (a static object's constructor, run by the loader on every platform).
struct ModuleLoaded
{
    ModuleLoaded() { guarded("Carga", Kind::Reads, [] { PrecificacaoModule::instance().startUp(); }); }
} moduleLoaded;
} // namespace

PRECIFICACAO_EXPORT int PRECIFICACAO_CALL DBSyncXE(std::intptr_t, std::intptr_t, const char *Params)
{
    return guarded("DBSyncXE", Kind::Changes, [&] { PrecificacaoModule::instance().connect(Params); });
}

PRECIFICACAO_EXPORT int PRECIFICACAO_CALL SetEmpresa(double CodigoEmpresa)
{
    return guarded("SetEmpresa", Kind::Changes, [&] { PrecificacaoModule::instance().setEmpresa(CodigoEmpresa); });
}

PRECIFICACAO_EXPORT int PRECIFICACAO_CALL Ex_F_PrecificacaoProdutos(std::intptr_t, unsigned char Modal)
{
    return guarded("Ex_F_PrecificacaoProdutos", Kind::Changes, [&] { PrecificacaoModule::instance().openPricingForm(Modal != 0); });
}

PRECIFICACAO_EXPORT int PRECIFICACAO_CALL LibExit()
{
    return guarded("LibExit", Kind::Changes, [] { PrecificacaoModule::instance().exit(); });
}

// The message of the last failed export (UTF-8), empty after a success. Valid until the next export call.
PRECIFICACAO_EXPORT const char *PRECIFICACAO_CALL PrecificacaoLastError()
{
    return lastError.constData();
}

// The same message in UTF-16 (a Delphi host's native string: PWideChar), empty after a success. Valid until
// the next export call.
PRECIFICACAO_EXPORT const char16_t *PRECIFICACAO_CALL PrecificacaoLastErrorW()
{
    return reinterpret_cast<const char16_t *>(lastErrorWide.utf16());
}

// The session's current company as the database sees it (GetEmpresa), for hosts that want to check
// what SetEmpresa did. Returns 0 and stores the company on success.
PRECIFICACAO_EXPORT int PRECIFICACAO_CALL PrecificacaoGetEmpresa(int *Empresa)
{
    return guarded("PrecificacaoGetEmpresa", Kind::Reads, [&] {
        const int e = PrecificacaoModule::instance().currentEmpresa();
        if (Empresa) *Empresa = e;
    });
}
