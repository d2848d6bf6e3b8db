#pragma once

// The suite's PostgreSQL server (started by the ctest fixture scripts/pg-server.sh into the build folder) and a
// fresh database on it per test, with the stand-in's schemas and a connection of the module open on it.

#include "DatabaseError.h"
#include "DbConnection.h"
#include "ServerStandIn.h"
#include "SqlDialect.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

#include <memory>

struct TestServer
{
    QString host, port, socket, admin;

    // The fixture's server, or why there is none.
    static bool load(TestServer *server, QString *why)
    {
        QFile env(QStringLiteral(PG_FIXTURE_DIR "/server.env"));
        if (!env.open(QIODevice::ReadOnly)) {
            *why = QStringLiteral("o servidor PostgreSQL de testes não está no ar (%1 não existe; a fixture pg_server_start do ctest o "
                                  "inicia)").arg(env.fileName());
            return false;
        }
        for (const QByteArray &line : env.readAll().split('\n')) {
            const QString l = QString::fromUtf8(line);
            const QString value = l.section(u'=', 1);
            if (l.startsWith(QLatin1String("PRECIFICACAO_PG_HOST="))) server->host = value;
            else if (l.startsWith(QLatin1String("PRECIFICACAO_PG_PORT="))) server->port = value;
            else if (l.startsWith(QLatin1String("PRECIFICACAO_PG_SOCKET="))) server->socket = value;
            else if (l.startsWith(QLatin1String("PRECIFICACAO_PG_ADMIN="))) server->admin = value;
        }
        return true;
    }
    // Over TCP, as a client on another machine reaches it.
    QString url(const QString &database) const { return QStringLiteral("postgresql://%1:%2/%3").arg(host, port, database); }

    // A plain driver connection of the superuser, for what the module never does (create, grant, end sessions).
    QSqlDatabase adminConnection(const QString &name, const QString &database = QStringLiteral("postgres")) const
    {
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false) : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (db.isOpen() && (db.databaseName() != database || !db.driver()->isOpen())) db.close();
        db.setHostName(host);
        db.setPort(port.toInt());
        db.setDatabaseName(database);
        db.setUserName(admin);
        // The server's notices (a database dropped twice, say) are no failure of the module.
        db.setConnectOptions(QStringLiteral("options='-c client_min_messages=error'"));
        if (!db.isOpen() && !db.open()) qFatal("servidor de testes: %s", qPrintable(db.lastError().text()));
        return db;
    }
    static void exec(QSqlDatabase db, const QString &sql)
    {
        QSqlQuery q(db);
        if (!q.exec(sql)) throw DatabaseError(SqlDialect::databaseMessage(q.lastError()) + QStringLiteral(" — ") + sql.left(200));
    }
};

// A new database with the host schemas (no data), dropped at the end.
class ServerDatabase
{
public:
    explicit ServerDatabase(const TestServer &server, const QString &connectionName = QStringLiteral("servidor"))
        : m_server(server), m_name(QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128).left(16))
    {
        TestServer::exec(server.adminConnection(QStringLiteral("admin")), QStringLiteral("CREATE DATABASE %1").arg(m_name));
        connection = std::make_unique<DbConnection>(connectionName);
        connection->setServerName(serverName());
        connection->setUserName(server.admin);
        connection->open();
        ServerStandIn::create(*connection);
    }
    ~ServerDatabase()
    {
        connection.reset();
        QSqlQuery q(m_server.adminConnection(QStringLiteral("admin")));
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    }
    QString serverName() const { return m_server.url(m_name); }
    QString databaseName() const { return m_name; }
    void exec(const QString &sql, const SqlParams &params = {}) { connection->executeBlock(sql, params); }
    // One statement as it stands (a function's body has semicolons of its own).
    void statement(const QString &sql) { TestServer::exec(connection->database(), sql); }

    std::unique_ptr<DbConnection> connection;

private:
    TestServer m_server;
    QString m_name;
};
