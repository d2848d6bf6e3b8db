#pragma once

// A demo stand-in database in a temporary directory for tests that run the command-line tool (CLI_PATH) on it
// as a separate process and check the database afterwards.

#include "DbConnection.h"
#include "DemoDataGenerator.h"
#include "SqlStatement.h"
#include "StandInDatabase.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

struct CliRun
{
    int code = -1;
    QString out, err;
};

class CliDatabase
{
public:
    explicit CliDatabase(int products = DemoDataGenerator::Options{}.products)
    {
        DemoDataGenerator::Options options;
        options.products = products;
        DemoDataGenerator::generate(dir.filePath(QStringLiteral("db")), options);
        server = StandInDatabase::serverName(dir.filePath(QStringLiteral("db")));
        connection = std::make_unique<DbConnection>(QStringLiteral("cli-test"));
        connection->setServerName(server);
        connection->open();
    }

    // The tool started with `arguments`; through `wrapper` (a command and its arguments) when one is given.
    std::unique_ptr<QProcess> start(const QStringList &arguments, const QStringList &wrapper = {}) const
    {
        auto p = std::make_unique<QProcess>();
        if (wrapper.isEmpty()) p->start(QStringLiteral(CLI_PATH), arguments);
        else p->start(wrapper.first(), wrapper.mid(1) + QStringList{QStringLiteral(CLI_PATH)} + arguments);
        return p;
    }
    static CliRun finish(QProcess &p)
    {
        p.waitForFinished(180000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    CliRun run(const QStringList &arguments) const { return finish(*start(arguments)); }

    QVariant scalar(const QString &sql) const
    {
        SqlStatement st(*connection, sql);
        st.open();
        return st.next() ? st.value(0) : QVariant();
    }
    // Every item price of every table, in item order.
    QString prices() const
    {
        return scalar(QStringLiteral("SELECT group_concat(SEQUENCIAL_ITEM_PRECO || '=' || PRECO, ',') FROM "
                                     "(SELECT * FROM DALVO_VEN.ITEM_PRECO ORDER BY SEQUENCIAL_ITEM_PRECO)"))
            .toString();
    }
    QString writeFile(const QString &name, const QByteArray &content) const
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    // Items of the worksheet of table 100 (warehouse 1): product code and current reference price, by code
    // (a product with two items comes twice); at most `limit` of them (0: all).
    QList<std::pair<qint64, double>> worksheetProducts(int limit = 0) const
    {
        QSqlQuery q(connection->database());
        q.exec(QStringLiteral("SELECT p.CODIGO_PRODUTO, i.PRECO FROM DALVO_VEN.ITEM_PRECO i JOIN DALVO_VEN.PRODUTO p ON "
                              "p.SEQUENCIAL_PRODUTO = i.SEQUENCIAL_PRODUTO JOIN DALVO_MAT.MATERIAL m ON m.CODIGO_MATERIAL = p.CODIGO_MATERIAL "
                              "WHERE i.SEQUENCIAL_TABELA_PRECO = 1 AND i.PRECO > 0 AND m.TIPO_MATERIAL = 'P' AND coalesce(p.PRINCIPAL, 1) = 1 "
                              "AND EXISTS (SELECT 1 FROM DALVO_MAT.SALDO_COMERCIAL_DISPONIVEL s WHERE s.SEQUENCIAL_PRODUTO = p.SEQUENCIAL_PRODUTO "
                              "AND s.CODIGO_ALMOXARIFADO = 1 AND s.CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM DALVO.EMPRESAS_PERMITIDAS)) "
                              "ORDER BY p.CODIGO_PRODUTO")
               + (limit > 0 ? QStringLiteral(" LIMIT %1").arg(limit) : QString()));
        QList<std::pair<qint64, double>> out;
        while (q.next()) out.append({q.value(0).toLongLong(), q.value(1).toDouble()});
        return out;
    }

    QTemporaryDir dir;
    QString server;
    std::unique_ptr<DbConnection> connection;
};
