#pragma once

#include "Platform.h"

#include <QByteArray>

#include <cstdlib>
#include <cstring>

// Takes a secret out of the process environment: its value is copied, the bytes of the variable are
// overwritten where they lie (a variable of the initial environment lives in the block that
// /proc/<pid>/environ shows, which unsetting alone leaves untouched) and the variable is removed (on Windows
// from the process's own environment block too).
// Returns the value, or an empty array when the variable is not set.
inline QByteArray takeSecretFromEnvironment(const char *name)
{
    // Every entry of the name is wiped, not only the one getenv finds: an environment handed over with the
    // variable twice keeps the second copy in the same block otherwise. The value taken is getenv's (the first).
    const std::size_t nameLength = std::strlen(name);
    QByteArray secret;
    bool found = false;
    for (char **entry = Platform::environmentEntries(); entry && *entry; ++entry) {
        if (std::strncmp(*entry, name, nameLength) != 0 || (*entry)[nameLength] != '=') continue;
        char *value = *entry + nameLength + 1;
        const std::size_t length = std::strlen(value);
        if (!found) secret = QByteArray(value, qsizetype(length));
        found = true;
        // volatile: the overwrite of memory nobody reads afterwards must not be optimised away.
        volatile char *bytes = value;
        for (std::size_t i = 0; i < length; ++i) bytes[i] = '\0';
    }
    if (found) Platform::removeEnvironmentVariable(name);
    return secret;
}
