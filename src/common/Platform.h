#pragma once

// What differs between the platforms the module runs on (Linux and other POSIX systems; Windows, where the
// host runs): the process environment, who owns a file and who may read it, whether a stream is a terminal.
// Everything else in the module is portable Qt and C++.

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#  include <aclapi.h>
#  include <psapi.h>
#  include <fcntl.h>
#  include <io.h>
#  include <share.h>
#  include <sys/stat.h>
#else
#  include <dlfcn.h>
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
extern char **environ;
#endif

namespace Platform {

// Standard output and error carry the bytes the program writes, on every system: no "\r" added before
// each "\n" by Windows' text mode (a CSV or a report piped to a file is the same file everywhere).
inline void standardStreamsAsWritten()
{
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

// Removes a variable from the process environment: the C runtime's copy and, on Windows, the process's own
// environment block as well (which child processes inherit and other tools read).
inline void removeEnvironmentVariable(const char *name)
{
#if defined(_WIN32)
    _putenv_s(name, "");
    SetEnvironmentVariableA(name, nullptr);
#else
    ::unsetenv(name);
#endif
}

// The process's environment entries ("NAME=value"), as the C runtime keeps them; null-terminated.
inline char **environmentEntries()
{
#if defined(_WIN32)
    return _environ;
#else
    return environ;
#endif
}

// Opens a file for reading without waiting on it: a FIFO or a device that would block an ordinary open
// (nobody writing to the pipe) opens at once, and the caller refuses it by its type (ownerOnlyFile,
// isRegularFile). Returns a C runtime descriptor, or -1.
inline int openForReadingNoWait(const std::wstring &path)
{
#if defined(_WIN32)
    int fd = -1;
    if (_wsopen_s(&fd, path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, _S_IREAD) != 0) return -1;
    return fd;
#else
    std::string narrow(path.size() * 4, '\0');
    const std::size_t n = std::wcstombs(narrow.data(), path.c_str(), narrow.size());
    if (n == std::size_t(-1)) return -1;
    narrow.resize(n);
    const int fd = ::open(narrow.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    // Reads of an ordinary file never wait anyway; the flag goes so that nothing else sees it.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
#endif
}

inline bool isRegularFile(int descriptor)
{
#if defined(_WIN32)
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    return file != INVALID_HANDLE_VALUE && GetFileType(file) == FILE_TYPE_DISK;
#else
    struct stat st {};
    return ::fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode);
#endif
}

inline void closeDescriptor(int descriptor)
{
#if defined(_WIN32)
    _close(descriptor);
#else
    ::close(descriptor);
#endif
}

// The module (shared library) that holds `address`: kept loaded until unpinModule, whatever the host does
// with its own handle, so that an unload without LibExit never takes the code of live widgets away.
// Returns an opaque handle for unpinModule, or null.
inline void *pinModule(const void *address)
{
#if defined(_WIN32)
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(address), &module)) return nullptr;
    return module;
#else
    Dl_info info {};
    if (!::dladdr(address, &info) || !info.dli_fname) return nullptr;
    return ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
#endif
}

inline void unpinModule(void *handle)
{
    if (!handle) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    ::dlclose(handle);
#endif
}

// The folder of the module (shared library or executable) that holds `address`, in the platform's form
// (UTF-16 on Windows, bytes elsewhere, converted by the caller); empty when unknown.
inline std::wstring moduleDirectory(const void *address)
{
#if defined(_WIN32)
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(address), &module))
        return {};
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
    if (n == 0 || n >= path.size()) return {};
    path.resize(n);
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
#else
    Dl_info info {};
    if (!::dladdr(address, &info) || !info.dli_fname) return {};
    std::string file = info.dli_fname;
    const std::size_t slash = file.find_last_of('/');
    if (slash == std::string::npos) return {};
    file.resize(slash);
    std::wstring wide(file.size() + 1, L'\0');
    const std::size_t n = std::mbstowcs(wide.data(), file.c_str(), wide.size());
    if (n == std::size_t(-1)) return {};
    wide.resize(n);
    return wide;
#endif
}

// Whether the X display named (DISPLAY's value) accepts a connection now. The X platform plug-in of the
// user interface ends the whole process when it cannot connect; asked first, a missing display is an error
// the module reports instead. Windows has no such display: always true there.
inline bool displayReachable(const char *display)
{
#if defined(_WIN32)
    (void)display;
    return true;
#else
    if (!display || !*display) return false;
    void *xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb) return true; // no X library here: the plug-in cannot load either, and says so itself
    using Connect = void *(*)(const char *, int *);
    using HasError = int (*)(void *);
    using Disconnect = void (*)(void *);
    const auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb, "xcb_disconnect"));
    bool reachable = true;
    if (connect && hasError && disconnect) {
        void *connection = connect(display, nullptr);
        reachable = connection && hasError(connection) == 0;
        if (connection) disconnect(connection);
    }
    ::dlclose(xcb);
    return reachable;
#endif
}

// The file name of a platform plug-in of the user interface ("xcb" → "libqxcb.so", "windows" → "qwindows.dll").
inline std::string platformPluginFile(const std::string &name)
{
#if defined(_WIN32)
    return "q" + name + ".dll";
#else
    return "libq" + name + ".so";
#endif
}

// The platform plug-in the user interface takes when none is named.
inline const char *defaultPlatformPlugin()
{
#if defined(_WIN32)
    return "windows";
#else
    return "xcb";
#endif
}

// The host's C locale (every category), kept while an export runs and given back as it was: creating the
// application object sets the locale from the environment, which would change how the host reads numbers.
class HostLocale
{
public:
    HostLocale()
    {
        const char *now = std::setlocale(LC_ALL, nullptr);
        if (now) m_saved = now;
    }
    ~HostLocale()
    {
        if (m_saved.empty()) return;
        const char *now = std::setlocale(LC_ALL, nullptr);
        if (!now || m_saved != now) std::setlocale(LC_ALL, m_saved.c_str());
    }
    HostLocale(const HostLocale &) = delete;
    HostLocale &operator=(const HostLocale &) = delete;

private:
    std::string m_saved;
};

// Whether an open file (a C runtime descriptor, as QFile::handle() gives) is an ordinary file that belongs to
// the user running the process and that nobody else may read or change.
enum class FileAccess { OwnerOnly, NotRegular, OtherOwner, OthersMayRead, Unknown };

#if defined(_WIN32)
namespace detail {
// The SID of the user the process runs as, in `buffer`.
inline PSID processUser(BYTE *buffer, DWORD size)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    DWORD needed = 0;
    const BOOL ok = GetTokenInformation(token, TokenUser, buffer, size, &needed);
    CloseHandle(token);
    return ok ? reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid : nullptr;
}
} // namespace detail
#endif

inline FileAccess ownerOnlyFile(int descriptor)
{
#if defined(_WIN32)
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK) return FileAccess::NotRegular;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptorOfFile = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl,
                        nullptr, &descriptorOfFile) != ERROR_SUCCESS)
        return FileAccess::Unknown;
    BYTE userBuffer[256];
    const PSID user = detail::processUser(userBuffer, sizeof userBuffer);
    FileAccess result = FileAccess::OwnerOnly;
    if (!user || !owner || !EqualSid(owner, user)) {
        result = FileAccess::OtherOwner;
    } else if (!dacl) {
        result = FileAccess::OthersMayRead; // no access list: everyone may do everything
    } else {
        // Anyone but the owner, the system and the administrators allowed to read or write: refused.
        BYTE systemBuffer[SECURITY_MAX_SID_SIZE], adminsBuffer[SECURITY_MAX_SID_SIZE], ownerRightsBuffer[SECURITY_MAX_SID_SIZE];
        DWORD systemSize = sizeof systemBuffer, adminsSize = sizeof adminsBuffer, ownerRightsSize = sizeof ownerRightsBuffer;
        const PSID system = CreateWellKnownSid(WinLocalSystemSid, nullptr, systemBuffer, &systemSize) ? PSID(systemBuffer) : nullptr;
        const PSID admins = CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, adminsBuffer, &adminsSize) ? PSID(adminsBuffer) : nullptr;
        // OWNER RIGHTS (S-1-3-4) is whoever owns the file: the user, checked above.
        const PSID ownerRights = CreateWellKnownSid(WinCreatorOwnerRightsSid, nullptr, ownerRightsBuffer, &ownerRightsSize)
                                     ? PSID(ownerRightsBuffer) : nullptr;
        for (DWORD i = 0; i < dacl->AceCount && result == FileAccess::OwnerOnly; ++i) {
            void *ace = nullptr;
            if (!GetAce(dacl, i, &ace)) continue;
            const auto *header = static_cast<ACE_HEADER *>(ace);
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
            const auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(ace);
            const PSID who = PSID(const_cast<DWORD *>(&allowed->SidStart));
            const ACCESS_MASK reads = FILE_READ_DATA | FILE_WRITE_DATA | GENERIC_READ | GENERIC_WRITE | GENERIC_ALL;
            if ((allowed->Mask & reads) == 0) continue;
            if (EqualSid(who, user) || (system && EqualSid(who, system)) || (admins && EqualSid(who, admins))
                || (ownerRights && EqualSid(who, ownerRights)))
                continue;
            result = FileAccess::OthersMayRead;
        }
    }
    LocalFree(descriptorOfFile);
    return result;
#else
    struct stat st {};
    if (::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode)) return FileAccess::NotRegular;
    if (st.st_uid != ::geteuid()) return FileAccess::OtherOwner;
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) return FileAccess::OthersMayRead;
    return FileAccess::OwnerOnly;
#endif
}

// How a user restricts a file to its owner on this system, in words for a message.
inline const char *ownerOnlyRemedy()
{
#if defined(_WIN32)
    return "deixe só o dono com acesso (Propriedades > Segurança, ou icacls ARQUIVO /inheritance:r /grant:r %USERNAME%:F)";
#else
    return "chmod 600";
#endif
}

// A write past the file-size limit fails with an error the program reports, instead of ending the process
// by a signal that leaves a partial file behind.
inline void reportFileSizeLimitAsError()
{
#if !defined(_WIN32)
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

// Whether standard error goes to a terminal (progress is then redrawn in place).
inline bool standardErrorIsTerminal()
{
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(2) != 0;
#endif
}

// Writes text to a Windows console in UTF-16 (the console shows it whatever its code page); false when the
// stream is no console (a file, a pipe) or on another system: the caller then writes UTF-8 bytes.
inline bool writeToConsole(std::FILE *stream, const std::wstring &text)
{
#if defined(_WIN32)
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return false;
    std::fflush(stream);
    DWORD written = 0;
    return WriteConsoleW(h, text.data(), DWORD(text.size()), &written, nullptr) != 0;
#else
    (void)stream;
    (void)text;
    return false;
#endif
}

// The process's resident memory in kB: now, and its peak so far (0 when the system does not say).
inline long residentMemoryKb(bool peak)
{
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return long((peak ? counters.PeakWorkingSetSize : counters.WorkingSetSize) / 1024);
#else
    std::FILE *f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    const char *key = peak ? "VmHWM:" : "VmRSS:";
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, std::strlen(key)) == 0) kb = std::strtol(line + std::strlen(key), nullptr, 10);
    std::fclose(f);
    return kb;
#endif
}

} // namespace Platform
