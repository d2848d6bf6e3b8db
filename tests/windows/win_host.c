/* A Windows host written in C, as the business application loads the module: LoadLibrary, GetProcAddress of
   every export with its declared calling convention, the parameter block in the host's 8-bit code page
   (Windows-1252), the forms, LibExit, FreeLibrary and a new load. After every export: the x87 and SSE
   control words, the C locale and the error text as the host expects them.
   Usage: win_host <precificacao.dll> <stand-in database folder> <mode>
   Modes: ordem (every export in the host's order, twice), fora-de-ordem (calls before DBSyncXE and after
   LibExit), sair-sem-libexit (connected, a non-modal form open, the process ends), descarregar-sem-libexit. */

#include <windows.h>
#include <xmmintrin.h>

#include <locale.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_M_IX86) || defined(__i386__)
#  define HOST_CALL __stdcall
#else
#  define HOST_CALL
#endif

typedef int(HOST_CALL *DBSyncXEFn)(intptr_t, intptr_t, const char *);
typedef int(HOST_CALL *SetEmpresaFn)(double);
typedef int(HOST_CALL *ExFormFn)(intptr_t, unsigned char);
typedef int(HOST_CALL *LibExitFn)(void);
typedef const char *(HOST_CALL *LastErrorFn)(void);
typedef int(HOST_CALL *GetEmpresaFn)(int *);

/* The x87 and SSE control words as the processor holds them. */
static void controlWords(unsigned int *x87, unsigned int *sse)
{
    unsigned short cw = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    *x87 = cw;
    *sse = _mm_getcsr() & 0xFFC0u; /* the control bits, not the flags */
}

static void unmaskHostExceptions(void)
{
    /* invalid (bit 0), zero divide (2) and overflow (3) unmasked, as Delphi and Free Pascal programs run */
    unsigned short cw = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    cw = (unsigned short)(cw & ~0x000Du);
    __asm__ __volatile__("fldcw %0" : : "m"(cw));
    _mm_setcsr(_mm_getcsr() & ~((1u << 7) | (1u << 9) | (1u << 10)));
}

static int failures = 0;
static unsigned int controlX87 = 0, controlSSE = 0;
static char hostLocale[256];

static void check(int ok, const char *what, const char *detail)
{
    if (ok) return;
    ++failures;
    fprintf(stderr, "FALHA: %s %s\n", what, detail ? detail : "");
}

typedef struct
{
    HMODULE module;
    DBSyncXEFn DBSyncXE;
    SetEmpresaFn SetEmpresa;
    ExFormFn Ex_F;
    LibExitFn LibExit;
    LastErrorFn LastError;
    GetEmpresaFn GetEmpresa;
} Plugin;

static int load(Plugin *p, const wchar_t *path)
{
    memset(p, 0, sizeof *p);
    p->module = LoadLibraryW(path);
    if (!p->module) return 0;
    p->DBSyncXE = (DBSyncXEFn)(void *)GetProcAddress(p->module, "DBSyncXE");
    p->SetEmpresa = (SetEmpresaFn)(void *)GetProcAddress(p->module, "SetEmpresa");
    p->Ex_F = (ExFormFn)(void *)GetProcAddress(p->module, "Ex_F_PrecificacaoProdutos");
    p->LibExit = (LibExitFn)(void *)GetProcAddress(p->module, "LibExit");
    p->LastError = (LastErrorFn)(void *)GetProcAddress(p->module, "PrecificacaoLastError");
    p->GetEmpresa = (GetEmpresaFn)(void *)GetProcAddress(p->module, "PrecificacaoGetEmpresa");
    return p->DBSyncXE && p->SetEmpresa && p->Ex_F && p->LibExit && p->LastError && p->GetEmpresa;
}

/* After an export: its result, the host's floating-point control words and C locale, and an error text
   exactly after a failure. */
static void after(const Plugin *p, const char *call, int result, int expected)
{
    char detail[1200];
    unsigned int x87 = 0, sse = 0;
    snprintf(detail, sizeof detail, "%s: %d (%s)", call, result, p->LastError());
    check(result == expected, "resultado inesperado de", detail);
    check((result == 0) == (p->LastError()[0] == '\0'), "texto de erro e resultado não combinam em", detail);
    controlWords(&x87, &sse);
    snprintf(detail, sizeof detail, "%s: x87 %x -> %x, SSE %x -> %x", call, controlX87, x87, controlSSE, sse);
    check(x87 == controlX87 && sse == controlSSE, "estado de ponto flutuante mudou depois de", detail);
    check(strcmp(setlocale(LC_ALL, NULL), hostLocale) == 0, "o locale do hospedeiro mudou depois de", call);
    check(strtod("3.5", NULL) == 3.5, "strtod(\"3.5\") mudou depois de", call);
}

/* Windows' own message loop, as the host's: a non-modal form paints and answers meanwhile. */
static void pump(int milliseconds)
{
    const DWORD end = GetTickCount() + (DWORD)milliseconds;
    while (GetTickCount() < end) {
        MSG msg;
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

int wmain(int argc, wchar_t **argv)
{
    char database[MAX_PATH * 3], block[MAX_PATH * 4];
    Plugin p;
    int round;
    if (argc != 4) {
        fprintf(stderr, "uso: win_host <precificacao.dll> <pasta do banco> <modo>\n");
        return 2;
    }
    /* The host's own floating-point settings, as a Delphi program's: invalid, zero divide and overflow unmasked. */
    unmaskHostExceptions();
    controlWords(&controlX87, &controlSSE);
    strncpy(hostLocale, setlocale(LC_ALL, NULL), sizeof hostLocale - 1);
    /* The database folder in the host's 8-bit code page, as the block carries it. */
    WideCharToMultiByte(1252, 0, argv[2], -1, database, sizeof database, NULL, NULL);
    snprintf(block, sizeof block, "SERVER NAME=sqlite:%s\r\nUSER NAME=JOS\xC9\r\nPASSWORD=x\r\nDEFAULT COMPANY=1\r\n", database);

    if (wcscmp(argv[3], L"ordem") == 0) {
        for (round = 1; round <= 2; ++round) {
            int company = -1;
            check(load(&p, argv[1]), "LoadLibrary e GetProcAddress de cada exportação", NULL);
            if (!p.module) return 1;
            after(&p, "DBSyncXE", p.DBSyncXE(0, 0, block), 0);
            after(&p, "SetEmpresa(2)", p.SetEmpresa(2), 0);
            after(&p, "PrecificacaoGetEmpresa", p.GetEmpresa(&company), 0);
            check(company == 2, "empresa da sessão depois de SetEmpresa(2)", NULL);
            after(&p, "SetEmpresa(2.5)", p.SetEmpresa(2.5), 1);
            after(&p, "SetEmpresa(1)", p.SetEmpresa(1), 0);
            after(&p, "Ex_F_PrecificacaoProdutos não modal", p.Ex_F(0, 0), 0);
            pump(500);
            after(&p, "LibExit", p.LibExit(), 0);
            after(&p, "SetEmpresa depois de LibExit", p.SetEmpresa(1), 1);
            check(FreeLibrary(p.module) != 0, "FreeLibrary", NULL);
            check(GetModuleHandleW(L"precificacao.dll") == NULL, "a biblioteca ficou carregada depois de LibExit e FreeLibrary", NULL);
        }
    } else if (wcscmp(argv[3], L"fora-de-ordem") == 0) {
        check(load(&p, argv[1]), "LoadLibrary", NULL);
        if (!p.module) return 1;
        after(&p, "SetEmpresa antes de DBSyncXE", p.SetEmpresa(1), 1);
        after(&p, "Ex_F antes de DBSyncXE", p.Ex_F(0, 0), 1);
        after(&p, "DBSyncXE vazio", p.DBSyncXE(0, 0, ""), 1);
        after(&p, "DBSyncXE", p.DBSyncXE(0, 0, block), 0);
        after(&p, "LibExit", p.LibExit(), 0);
        after(&p, "LibExit de novo", p.LibExit(), 1);
        check(FreeLibrary(p.module) != 0, "FreeLibrary", NULL);
    } else if (wcscmp(argv[3], L"sair-sem-libexit") == 0 || wcscmp(argv[3], L"descarregar-sem-libexit") == 0) {
        check(load(&p, argv[1]), "LoadLibrary", NULL);
        if (!p.module) return 1;
        after(&p, "DBSyncXE", p.DBSyncXE(0, 0, block), 0);
        after(&p, "Ex_F_PrecificacaoProdutos não modal", p.Ex_F(0, 0), 0);
        pump(300);
        if (wcscmp(argv[3], L"descarregar-sem-libexit") == 0) {
            /* The module keeps itself loaded until LibExit: its widgets keep their code. */
            check(FreeLibrary(p.module) != 0, "FreeLibrary", NULL);
            check(GetModuleHandleW(L"precificacao.dll") != NULL, "a biblioteca foi descarregada com o formulário aberto", NULL);
            pump(300);
        }
    } else {
        fprintf(stderr, "modo desconhecido\n");
        return 2;
    }
    if (failures == 0) printf("ok\n");
    return failures ? 1 : 0;
}
