#pragma once

#include <QString>

// The database role's password: a secret setting of the installation, never built into the module.
// It comes from the environment variable PRECIFICACAO_ROLE_PASSWORD, or else from the owner-only
// configuration file named by PRECIFICACAO_CONFIG (default: ~/.config/precificacao/precificacao.conf),
// line "ROLE_PASSWORD=...". The file must belong to the user running the host and be readable by that
// user only; otherwise it is refused. A value taken from the environment is removed from the process
// environment at once and kept in memory until forget() (LibExit). The value is handed to the session
// set-up only; it is never logged, shown or stored.
class RolePassword
{
public:
    // Throws DatabaseError with a clear message when the setting is missing or its file is unsafe.
    static QString read();
    // Takes the secret out of the process environment now, whatever the connection will need: called when
    // the module loads and at every connection, so that it never stays there (the stand-in never reads it).
    static void takeFromEnvironment();
    static QString configFilePath();
    // Drops a secret taken from the environment.
    static void forget();
};
