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
    char *value = std::getenv(name);
    if (!value) return {};
    const std::size_t length = std::strlen(value);
    QByteArray secret(value, qsizetype(length));
    // volatile: the overwrite of memory nobody reads afterwards must not be optimised away.
    volatile char *bytes = value;
    for (std::size_t i = 0; i < length; ++i) bytes[i] = '\0';
    Platform::removeEnvironmentVariable(name);
    return secret;
}
