// Run by tst_session with a secret in its initial environment: takes the role password as the module does,
// then tells whether the secret is still anywhere in /proc/self/environ and whether it was read.

#include "RolePassword.h"

#include <QFile>

#include <cstdio>

int main()
{
    const QByteArray expected = QByteArray::fromHex(qgetenv("SEGREDO_ESPERADO_HEX"));
    const QString read = RolePassword::read();
    QFile environ(QStringLiteral("/proc/self/environ"));
    if (!environ.open(QIODevice::ReadOnly)) return 2;
    const QByteArray block = environ.readAll();
    std::printf("lido=%s\n", read.toUtf8() == expected ? "sim" : "nao");
    std::printf("no-ambiente=%s\n", block.contains(expected) ? "sim" : "nao");
    std::printf("variavel=%s\n", qEnvironmentVariableIsSet("PRECIFICACAO_ROLE_PASSWORD") ? "sim" : "nao");
    return 0;
}
