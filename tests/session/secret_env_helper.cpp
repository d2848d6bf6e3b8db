// Run by tst_session with a secret in its initial environment: takes the role password as the module does,
// then tells whether the secret is still anywhere in /proc/self/environ and whether it was read.

#include "RolePassword.h"

#include <QFile>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

extern char **environ;

int main(int argc, char **argv)
{
    // "duplicado": the same program again with the variable twice in its initial environment (execve takes
    // any block; a shell or a launcher could hand over such a one), the second value SEGREDO_DUPLICADO_HEX.
    if (argc > 1 && std::strcmp(argv[1], "duplicado") == 0) {
        std::vector<std::string> entries;
        for (char **e = environ; *e; ++e) entries.emplace_back(*e);
        entries.push_back("PRECIFICACAO_ROLE_PASSWORD=" + QByteArray::fromHex(qgetenv("SEGREDO_DUPLICADO_HEX")).toStdString());
        std::vector<char *> envp;
        for (std::string &e : entries) envp.push_back(e.data());
        envp.push_back(nullptr);
        char *args[] = {argv[0], nullptr};
        ::execve(argv[0], args, envp.data());
        return 3;
    }
    const QByteArray expected = QByteArray::fromHex(qgetenv("SEGREDO_ESPERADO_HEX"));
    const QByteArray duplicate = QByteArray::fromHex(qgetenv("SEGREDO_DUPLICADO_HEX"));
    const QString read = RolePassword::read();
    QFile environ(QStringLiteral("/proc/self/environ"));
    if (!environ.open(QIODevice::ReadOnly)) return 2;
    const QByteArray block = environ.readAll();
    std::printf("lido=%s\n", read.toUtf8() == expected ? "sim" : "nao");
    std::printf("no-ambiente=%s\n", block.contains(expected) || (!duplicate.isEmpty() && block.contains(duplicate)) ? "sim" : "nao");
    std::printf("variavel=%s\n", qEnvironmentVariableIsSet("PRECIFICACAO_ROLE_PASSWORD") ? "sim" : "nao");
    return 0;
}
