#pragma once

// What differs between the platforms the module runs on (Linux and other POSIX systems; Windows, where the
// host runs): the process environment, who owns a file and who may read it, whether a stream is a terminal.
// Everything else in the module is portable Qt and C++.

#include <csignal>
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#  include <aclapi.h>
#  include <io.h>
#else
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace Platform {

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
        BYTE systemBuffer[SECURITY_MAX_SID_SIZE], adminsBuffer[SECURITY_MAX_SID_SIZE];
        DWORD systemSize = sizeof systemBuffer, adminsSize = sizeof adminsBuffer;
        const PSID system = CreateWellKnownSid(WinLocalSystemSid, nullptr, systemBuffer, &systemSize) ? PSID(systemBuffer) : nullptr;
        const PSID admins = CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, adminsBuffer, &adminsSize) ? PSID(adminsBuffer) : nullptr;
        for (DWORD i = 0; i < dacl->AceCount && result == FileAccess::OwnerOnly; ++i) {
            void *ace = nullptr;
            if (!GetAce(dacl, i, &ace)) continue;
            const auto *header = static_cast<ACE_HEADER *>(ace);
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
            const auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(ace);
            const PSID who = PSID(const_cast<DWORD *>(&allowed->SidStart));
            const ACCESS_MASK reads = FILE_READ_DATA | FILE_WRITE_DATA | GENERIC_READ | GENERIC_WRITE | GENERIC_ALL;
            if ((allowed->Mask & reads) == 0) continue;
            if (EqualSid(who, user) || (system && EqualSid(who, system)) || (admins && EqualSid(who, admins))) continue;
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

} // namespace Platform
