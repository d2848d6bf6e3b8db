// Creates the stand-in host database with demo data, in a folder (SQLite) or on a PostgreSQL server.
// Usage: hostdb-generate DIRECTORY|postgresql://HOST[:PORT]/DBNAME [--user USER] [--password-file FILE]
//                        [--products N] [--seed S] [--if-absent]
// On a server the data is the SQLite generator's for the same seed, copied; the password comes from the file's
// first line or PRECIFICACAO_DB_PASSWORD, never from the command line.

#include "DatabaseError.h"
#include "DbConnection.h"
#include "DemoDataGenerator.h"
#include "Platform.h"
#include "SecretEnvironment.h"
#include "ServerName.h"
#include "ServerStandIn.h"
#include "StandInDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace {
// A line of text: to a Windows console as characters, anywhere else as UTF-8.
void say(std::FILE *stream, const QString &text)
{
    const QString line = text + u'\n';
    if (Platform::writeToConsole(stream, line.toStdWString())) return;
    std::fputs(line.toUtf8().constData(), stream);
}

void created(const QString &where, const DemoDataGenerator::Summary &summary, const QElapsedTimer &timer)
{
    say(stdout, QStringLiteral("Banco de demonstração criado em %1: %2 produtos, %3 itens de nota, tabela de referência %4 (%5 s)")
                    .arg(where)
                    .arg(summary.products)
                    .arg(summary.invoiceItems)
                    .arg(summary.referenceTableNumber)
                    .arg(timer.elapsed() / 1000.0, 0, 'f', 1));
}

constexpr const char *usage = "usage: hostdb-generate DIRECTORY|postgresql://HOST[:PORT]/DBNAME [--user USER] "
                              "[--password-file FILE] [--products N (>= 10)] [--seed S] [--if-absent]\n";
}

int main(int argc, char **argv)
{
    QByteArray password = takeSecretFromEnvironment("PRECIFICACAO_DB_PASSWORD");
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString target, user, passwordFile;
    DemoDataGenerator::Options options;
    bool ifAbsent = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--products" && i + 1 < args.size()) options.products = args[++i].toInt();
        else if (a == u"--seed" && i + 1 < args.size()) options.seed = args[++i].toULongLong();
        else if (a == u"--user" && i + 1 < args.size()) user = args[++i];
        else if (a == u"--password-file" && i + 1 < args.size()) passwordFile = args[++i];
        else if (a == u"--if-absent") ifAbsent = true;
        else if (!a.startsWith(u"--") && target.isEmpty()) target = a;
        else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (target.isEmpty() || options.products < 10) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (!passwordFile.isEmpty()) {
        QFile f(passwordFile);
        if (!f.open(QIODevice::ReadOnly)) {
            say(stderr, QStringLiteral("Erro: o arquivo de senha %1 não pode ser lido.").arg(passwordFile));
            return 1;
        }
        password = f.readLine();
        while (password.endsWith('\n') || password.endsWith('\r')) password.chop(1);
    }
    try {
        QElapsedTimer timer;
        timer.start();
        if (ServerName(target).kind() != ServerName::Kind::Server) {
            if (ifAbsent && StandInDatabase::exists(target)) {
                say(stdout, QStringLiteral("Banco de demonstração já existe em %1").arg(target));
                return 0;
            }
            const auto summary = DemoDataGenerator::generate(target, options);
            created(target, summary, timer);
            return 0;
        }
        const QString shown = ServerName::masked(target);
        // The database is made here by its name: one the server takes as it is, unquoted and whole.
        static const QRegularExpression plainName(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
        const QString database = ServerName(target).address().database;
        if (!plainName.match(database).hasMatch())
            throw DatabaseError(QStringLiteral("O nome do banco \"%1\" não serve para um banco de demonstração: use letras minúsculas "
                                               "sem acento, dígitos e _ (até 63, sem começar por dígito); nada foi criado.").arg(database));
        ServerStandIn::createDatabaseIfMissing(target, user, QString::fromLocal8Bit(password));
        DbConnection server(QStringLiteral("hostdb-generate"));
        server.setServerName(target);
        server.setUserName(user);
        server.setPassword(QString::fromLocal8Bit(password));
        password.fill('\0');
        server.open();
        if (ServerStandIn::exists(server)) {
            if (ifAbsent) {
                say(stdout, QStringLiteral("Banco de demonstração já existe em %1").arg(shown));
                return 0;
            }
            throw DatabaseError(QStringLiteral("O banco %1 já contém os esquemas do banco substituto.").arg(shown));
        }
        QTemporaryDir work;
        if (!work.isValid()) throw DatabaseError(QStringLiteral("Não foi possível criar uma pasta temporária: %1").arg(work.errorString()));
        const QString directory = work.filePath(QStringLiteral("banco"));
        const auto summary = DemoDataGenerator::generate(directory, options);
        // The indexes are built once the rows are in, not row by row.
        ServerStandIn::create(server, false);
        ServerStandIn::copyFrom(directory, server);
        ServerStandIn::createIndexes(server);
        created(shown, summary, timer);
    } catch (const DatabaseError &e) {
        say(stderr, QStringLiteral("Erro: %1").arg(e.message()));
        return 1;
    }
    return 0;
}
