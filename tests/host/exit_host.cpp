// A plain host of the plug-in (no Qt of its own, as a C or Object Pascal program is): it loads the library,
// calls the exports in the order its mode names and ends, checking after every call that its C locale and
// its way of reading numbers are as it left them and that a call that succeeded leaves no error text.
// Usage: exit_host <library> <server name> <mode>. Exit code 0 when every check held; the failures on stderr.

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>

namespace {
int failures = 0;

void check(bool ok, const char *what, const char *detail = "")
{
    if (ok) return;
    ++failures;
    std::fprintf(stderr, "FALHA: %s %s\n", what, detail);
}

struct Plugin
{
    void *handle = nullptr;
    int (*DBSyncXE)(std::intptr_t, std::intptr_t, const char *) = nullptr;
    int (*SetEmpresa)(double) = nullptr;
    int (*Ex_F)(std::intptr_t, unsigned char) = nullptr;
    int (*LibExit)() = nullptr;
    const char *(*LastError)() = nullptr;

    bool load(const char *path)
    {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return false;
        DBSyncXE = reinterpret_cast<decltype(DBSyncXE)>(dlsym(handle, "DBSyncXE"));
        SetEmpresa = reinterpret_cast<decltype(SetEmpresa)>(dlsym(handle, "SetEmpresa"));
        Ex_F = reinterpret_cast<decltype(Ex_F)>(dlsym(handle, "Ex_F_PrecificacaoProdutos"));
        LibExit = reinterpret_cast<decltype(LibExit)>(dlsym(handle, "LibExit"));
        LastError = reinterpret_cast<decltype(LastError)>(dlsym(handle, "PrecificacaoLastError"));
        return DBSyncXE && SetEmpresa && Ex_F && LibExit && LastError;
    }
};

std::string hostLocale;

// After an export: the host's locale as it was, "3.5" still three and a half, and the error text empty
// exactly when the call succeeded.
void afterCall(const Plugin &p, const char *call, int result, int expected)
{
    std::string what = std::string(call) + ": " + p.LastError();
    check(result == expected, "resultado inesperado de", what.c_str());
    const char *now = std::setlocale(LC_ALL, nullptr);
    check(now && hostLocale == now, "o locale do hospedeiro mudou depois de", (what + " → " + (now ? now : "?")).c_str());
    check(std::strtod("3.5", nullptr) == 3.5, "strtod(\"3.5\") mudou depois de", call);
    check((result == 0) == (*p.LastError() == '\0'), "texto de erro e resultado não combinam em", what.c_str());
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "uso: exit_host <biblioteca> <servidor> <modo>\n");
        return 2;
    }
    const char *library = argv[1];
    const std::string block = std::string("SERVER NAME=") + argv[2] + "\r\nUSER NAME=demo\r\n";
    const std::string mode = argv[3];
    hostLocale = std::setlocale(LC_ALL, nullptr);

    Plugin p;
    if (!p.load(library)) {
        std::fprintf(stderr, "FALHA: dlopen %s\n", dlerror());
        return 1;
    }
    if (mode == "sem-plataforma") {
        // No user interface can start: the export says so and the host goes on.
        afterCall(p, "DBSyncXE", p.DBSyncXE(0, 0, block.c_str()), 1);
        check(std::strstr(p.LastError(), "DBSyncXE: ") == p.LastError(), "mensagem sem o nome da exportação", p.LastError());
        std::printf("%s\n", p.LastError());
        afterCall(p, "LibExit", p.LibExit(), 0);
        check(dlclose(p.handle) == 0, "dlclose");
        return failures ? 1 : 0;
    }
    afterCall(p, "DBSyncXE", p.DBSyncXE(0, 0, block.c_str()), 0);
    afterCall(p, "SetEmpresa", p.SetEmpresa(2), 0);
    afterCall(p, "SetEmpresa inválido", p.SetEmpresa(0.5), 1);
    afterCall(p, "Ex_F_PrecificacaoProdutos", p.Ex_F(0, 0), 0); // a non-modal form stays with the module
    if (mode == "sair-sem-libexit") return failures ? 1 : 0;
    if (mode == "descarregar-sem-libexit") {
        check(dlclose(p.handle) == 0, "dlclose");
        return failures ? 1 : 0;
    }
    if (mode == "descarregar-sem-libexit-e-recarregar") {
        // The module is still alive (kept loaded): the new handle is the same module, which goes on.
        check(dlclose(p.handle) == 0, "dlclose");
        Plugin again;
        check(again.load(library), "dlopen de novo", dlerror());
        afterCall(again, "DBSyncXE de novo", again.DBSyncXE(0, 0, block.c_str()), 0);
        afterCall(again, "LibExit", again.LibExit(), 0);
        check(dlclose(again.handle) == 0, "dlclose");
        return failures ? 1 : 0;
    }
    if (mode == "libexit-e-sair") {
        afterCall(p, "LibExit", p.LibExit(), 0);
        return failures ? 1 : 0;
    }
    if (mode == "libexit-descarregar-recarregar") {
        afterCall(p, "LibExit", p.LibExit(), 0);
        check(dlclose(p.handle) == 0, "dlclose");
        check(dlopen(library, RTLD_NOW | RTLD_NOLOAD) == nullptr, "a biblioteca ficou carregada depois de LibExit e dlclose");
        Plugin again;
        check(again.load(library), "dlopen de novo", dlerror());
        afterCall(again, "DBSyncXE no módulo novo", again.DBSyncXE(0, 0, block.c_str()), 0);
        afterCall(again, "LibExit", again.LibExit(), 0);
        check(dlclose(again.handle) == 0, "dlclose");
        return failures ? 1 : 0;
    }
    std::fprintf(stderr, "modo desconhecido: %s\n", mode.c_str());
    return 2;
}
