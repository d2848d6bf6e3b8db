#pragma once

#include <QString>

// The host's SERVER NAME, which chooses the database: "sqlite:<directory>" the stand-in host database (one SQLite
// file per host schema); "postgresql://HOST[:PORT]/DBNAME" the server stand-in (HOST may be a socket directory,
// percent-encoded, or come as "?host=/directory"); anything else an Oracle connect identifier.
//
// A name is shown in messages and logs only as shown() gives it: a user and password written into it
// ("postgresql://ana:segredo@host/db", "?password=…", Oracle's "scott/tiger@ORCL") are masked, and such a name is
// refused when the connection opens (the password is a setting of its own, never part of a name).
class ServerName
{
public:
    enum class Kind { StandIn, Server, Oracle };

    ServerName() = default;
    explicit ServerName(QString text);

    const QString &text() const { return m_text; }
    Kind kind() const { return m_kind; }
    bool isEmpty() const { return m_text.isEmpty(); }

    // The name with every credential it may carry replaced by "…".
    QString shown() const { return masked(m_text); }
    static QString masked(const QString &text);

    // The directory of a stand-in name, or empty for another database.
    QString standInDirectory() const;

    // The parts of a server stand-in name. Throws DatabaseError naming what is wrong with a malformed one (the
    // name shown masked).
    struct Address
    {
        QString host;
        int port = -1;
        QString database;
        // "host:port", or the host (a socket directory) alone.
        QString where() const;
    };
    Address address() const;

    // Throws DatabaseError when the name carries a user or a password.
    void refuseCredentials() const;

private:
    QString m_text;
    Kind m_kind = Kind::Oracle;
};
