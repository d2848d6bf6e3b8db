#include "RolePassword.h"

#include "DatabaseError.h"
#include "Platform.h"
#include "SecretEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>


namespace {
// The secret taken from the environment: removed from the environment at once (child processes and
// anything reading /proc/<pid>/environ later do not see it), kept here for a reconnection.
QString &takenFromEnvironment()
{
    static QString secret;
    return secret;
}
} // namespace

QString RolePassword::configFilePath()
{
    // As the system holds it (on Windows in UTF-16: a folder may have accents the code page lacks).
    const QString explicitPath = qEnvironmentVariable("PRECIFICACAO_CONFIG");
    if (!explicitPath.isEmpty()) return explicitPath;
    return QDir::homePath() + QStringLiteral("/.config/precificacao/precificacao.conf");
}

void RolePassword::forget()
{
    QString &secret = takenFromEnvironment();
    secret.fill(u'\0');
    secret.clear();
}

void RolePassword::takeFromEnvironment()
{
    QByteArray fromEnv = takeSecretFromEnvironment("PRECIFICACAO_ROLE_PASSWORD");
    if (!fromEnv.isEmpty()) {
        takenFromEnvironment() = QString::fromLocal8Bit(fromEnv);
        fromEnv.fill('\0');
    }
}

QString RolePassword::read()
{
    takeFromEnvironment();
    if (!takenFromEnvironment().isEmpty()) return takenFromEnvironment();

    const QString path = configFilePath();
    QFile f;
    if (!QFileInfo::exists(path))
        throw DatabaseError(QStringLiteral("A senha do papel do banco não está configurada (defina PRECIFICACAO_ROLE_PASSWORD "
                                           "ou crie %1 com ROLE_PASSWORD=...).").arg(path));
    // Opened without waiting (a FIFO put in its place would hold the open until someone writes to it), then
    // judged by what was opened.
    const int descriptor = Platform::openForReadingNoWait(path.toStdWString());
    if (descriptor < 0 || !f.open(descriptor, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        if (descriptor >= 0) Platform::closeDescriptor(descriptor);
        throw DatabaseError(QStringLiteral("O arquivo de configuração %1 não pode ser lido.").arg(path));
    }
    // The file as opened (not the name, which could be swapped meanwhile): the running user's, theirs only.
    switch (Platform::ownerOnlyFile(f.handle())) {
    case Platform::FileAccess::OwnerOnly: break;
    case Platform::FileAccess::NotRegular:
        throw DatabaseError(QStringLiteral("O arquivo de configuração %1 não é um arquivo comum.").arg(path));
    case Platform::FileAccess::OtherOwner:
        throw DatabaseError(QStringLiteral("O arquivo de configuração %1 não pertence ao usuário que executa o programa; a senha "
                                           "do papel não foi usada.").arg(path));
    case Platform::FileAccess::OthersMayRead:
        throw DatabaseError(QStringLiteral("O arquivo de configuração %1 pode ser lido por outros usuários; a senha do papel "
                                           "não foi usada. Restrinja as permissões ao dono (%2).")
                                    .arg(path, QString::fromUtf8(Platform::ownerOnlyRemedy())));
    case Platform::FileAccess::Unknown:
        throw DatabaseError(QStringLiteral("As permissões do arquivo de configuração %1 não puderam ser verificadas; a senha do "
                                           "papel não foi usada.").arg(path));
    }
    // A configuration file is a few lines: anything larger is not one.
    if (f.size() > 65536)
        throw DatabaseError(QStringLiteral("O arquivo de configuração %1 passa de 64 KB; a senha do papel não foi usada.").arg(path));
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine(4096)).trimmed();
        if (line.startsWith(QLatin1String("ROLE_PASSWORD="))) {
            const QString value = line.mid(14);
            if (!value.isEmpty()) return value;
        }
    }
    throw DatabaseError(QStringLiteral("O arquivo de configuração %1 não define ROLE_PASSWORD.").arg(path));
}
