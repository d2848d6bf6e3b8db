#include "RolePassword.h"

#include "DatabaseError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

QString RolePassword::configFilePath()
{
    const QByteArray explicitPath = qgetenv("PRECIFICACAO_CONFIG");
    if (!explicitPath.isEmpty()) return QString::fromLocal8Bit(explicitPath);
    return QDir::homePath() + QStringLiteral("/.config/precificacao/precificacao.conf");
}

QString RolePassword::read()
{
    const QByteArray fromEnv = qgetenv("PRECIFICACAO_ROLE_PASSWORD");
    if (!fromEnv.isEmpty()) return QString::fromLocal8Bit(fromEnv);

    const QString path = configFilePath();
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        throw DatabaseError(QStringLiteral("A senha do papel do banco não está configurada (defina PRECIFICACAO_ROLE_PASSWORD "
                                           "ou crie %1 com ROLE_PASSWORD=...).").arg(path));
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw DatabaseError(QStringLiteral("O arquivo de configuração %1 pode ser lido por outros usuários; a senha do papel "
                                           "não foi usada. Restrinja as permissões ao dono (chmod 600).").arg(path));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        throw DatabaseError(QStringLiteral("O arquivo de configuração %1 não pode ser lido.").arg(path));
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1String("ROLE_PASSWORD="))) {
            const QString value = line.mid(14);
            if (!value.isEmpty()) return value;
        }
    }
    throw DatabaseError(QStringLiteral("O arquivo de configuração %1 não define ROLE_PASSWORD.").arg(path));
}
