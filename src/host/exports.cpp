// The plug-in's C exports. Nothing may unwind into the host: every export catches here, keeps the
// error's message for PrecificacaoLastError and returns 0 on success or 1 on failure.

#include "DatabaseError.h"
#include "PrecificacaoModule.h"

#include <QByteArray>

#include <cstdint>
#include <exception>

#define PRECIFICACAO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
QByteArray lastError;

template<typename F>
int guarded(F &&f)
{
    try {
        lastError.clear();
        f();
        return 0;
    } catch (const DatabaseError &e) {
        lastError = e.message().toUtf8();
    } catch (const std::exception &e) {
        lastError = QByteArray(e.what());
    } catch (...) {
        lastError = QByteArray("Erro desconhecido no módulo de precificação.");
    }
    if (lastError.isEmpty()) lastError = QByteArray("Erro sem mensagem no módulo de precificação.");
    return 1;
}

// Start-up when the library is loaded.
__attribute__((constructor)) void moduleLoaded()
{
    guarded([] { PrecificacaoModule::instance().startUp(); });
}
} // namespace

PRECIFICACAO_EXPORT int DBSyncXE(std::intptr_t, std::intptr_t, const char *Params)
{
    return guarded([&] { PrecificacaoModule::instance().connect(Params); });
}

PRECIFICACAO_EXPORT int SetEmpresa(double CodigoEmpresa)
{
    return guarded([&] { PrecificacaoModule::instance().setEmpresa(CodigoEmpresa); });
}

PRECIFICACAO_EXPORT int Ex_F_PrecificacaoProdutos(std::intptr_t, unsigned char Modal)
{
    return guarded([&] { PrecificacaoModule::instance().openPricingForm(Modal != 0); });
}

PRECIFICACAO_EXPORT int LibExit()
{
    return guarded([] { PrecificacaoModule::instance().exit(); });
}

// The message of the last failed export (UTF-8), empty after a success. Valid until the next export call.
PRECIFICACAO_EXPORT const char *PrecificacaoLastError()
{
    return lastError.constData();
}

// The session's current company as the database sees it (GetEmpresa), for hosts that want to check
// what SetEmpresa did. Returns 0 and stores the company on success.
PRECIFICACAO_EXPORT int PrecificacaoGetEmpresa(int *Empresa)
{
    return guarded([&] {
        const int e = PrecificacaoModule::instance().currentEmpresa();
        if (Empresa) *Empresa = e;
    });
}
