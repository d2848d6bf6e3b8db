#pragma once

#include <QString>

// The database role's password: a secret setting of the installation, never built into the module.
// It comes from the environment variable PRECIFICACAO_ROLE_PASSWORD, or else from the owner-only
// configuration file named by PRECIFICACAO_CONFIG (default: ~/.config/precificacao/precificacao.conf),
// line "ROLE_PASSWORD=...". A configuration file that other users can read is refused.
// The value is handed to the session set-up only; it is never logged, shown or stored.
class RolePassword
{
public:
    // Throws DatabaseError with a clear message when the setting is missing or its file is unsafe.
    static QString read();
    static QString configFilePath();
};
