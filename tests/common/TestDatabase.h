#pragma once

#include "DbConnection.h"
#include "StandInDatabase.h"

#include <QTemporaryDir>

#include <memory>

// A fresh stand-in host database in a temporary directory, built from the schema DDL, with a connection
// open on it. Tests write the small data they need.
class TestDatabase
{
public:
    explicit TestDatabase(const QString &connectionName = QStringLiteral("test"), const QString &user = QStringLiteral("TESTE"))
    {
        StandInDatabase::create(dir.path());
        connection = std::make_unique<DbConnection>(connectionName);
        connection->setServerName(serverName());
        connection->setUserName(user);
        connection->open();
    }
    QString serverName() const { return StandInDatabase::serverName(dir.path()); }
    void exec(const QString &sql, const SqlParams &params = {}) { connection->executeBlock(sql, params); }

    QTemporaryDir dir;
    std::unique_ptr<DbConnection> connection;
};
