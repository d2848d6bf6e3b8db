// Creates the stand-in host database with demo data.
// Usage: hostdb-generate DIRECTORY [--products N] [--seed S] [--if-absent]

#include "DatabaseError.h"
#include "DemoDataGenerator.h"
#include "StandInDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString directory;
    DemoDataGenerator::Options options;
    bool ifAbsent = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--products" && i + 1 < args.size()) options.products = args[++i].toInt();
        else if (a == u"--seed" && i + 1 < args.size()) options.seed = args[++i].toULongLong();
        else if (a == u"--if-absent") ifAbsent = true;
        else if (!a.startsWith(u"--") && directory.isEmpty()) directory = a;
        else {
            std::fprintf(stderr, "usage: hostdb-generate DIRECTORY [--products N] [--seed S] [--if-absent]\n");
            return 2;
        }
    }
    if (directory.isEmpty() || options.products < 10) {
        std::fprintf(stderr, "usage: hostdb-generate DIRECTORY [--products N (>= 10)] [--seed S] [--if-absent]\n");
        return 2;
    }
    if (ifAbsent && StandInDatabase::exists(directory)) {
        std::printf("Banco de demonstração já existe em %s\n", qPrintable(directory));
        return 0;
    }
    try {
        QElapsedTimer timer;
        timer.start();
        const auto summary = DemoDataGenerator::generate(directory, options);
        std::printf("Banco de demonstração criado em %s: %d produtos, %d itens de nota, tabela de referência %d "
                    "(%.1f s)\n",
                    qPrintable(directory), summary.products, summary.invoiceItems, summary.referenceTableNumber,
                    timer.elapsed() / 1000.0);
    } catch (const DatabaseError &e) {
        std::fprintf(stderr, "Erro: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
