// precificacao: the pricing worksheet, the application of prices, the undo of a history entry, the
// recomputation of child tables and the history from the command line, over the same core as the screen.
// Exit codes: 0 done, 1 refused by a rule (its message on standard error), 2 bad usage, 3 database error,
// 4 committed but standard output failed.
// main only dispatches: each command lives in a file of its own (Cmd*.cpp).

#include "CliOptions.h"
#include "CliOutput.h"
#include "Commands.h"
#include "DatabaseError.h"
#include "Platform.h"
#include "PricingRefusal.h"
#include "U_Global_Library.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
struct Command
{
    const char *name;
    const char *description;
    int (*run)(Options &, TGlobal_Library &);
    QList<QCommandLineOption Options::*> options;
};

void usage(const std::vector<Command> &commands, void (*print)(const QString &))
{
    print(QStringLiteral("uso: precificacao <comando> [opções]   (precificacao <comando> --help)\ncomandos:"));
    for (const Command &c : commands) print(QStringLiteral("  %1  %2").arg(QString::fromLatin1(c.name), -18).arg(QString::fromUtf8(c.description)));
    print(exitCodesText());
}
} // namespace

int main(int argc, char **argv)
{
    Platform::standardStreamsAsWritten();
    QCoreApplication app(argc, argv);
    Platform::reportFileSizeLimitAsError();
    QCoreApplication::setApplicationName(QStringLiteral("precificacao"));
    using O = QList<QCommandLineOption Options::*>;
    const O connection{&Options::server, &Options::user, &Options::passwordFile, &Options::company};
    const std::vector<Command> commands{
        {"planilha", "Carrega a planilha de uma tabela de referência e a grava em .xls ou .csv.", planilha,
         connection + O{&Options::almoxarifado, &Options::tabela, &Options::meses, &Options::base, &Options::saida, &Options::campos}},
        {"aplicar", "Aplica os preços de um CSV (código;preço) à tabela de referência e recalcula as filhas.", aplicar,
         connection + O{&Options::almoxarifado, &Options::tabela, &Options::meses, &Options::base, &Options::precos, &Options::coluna,
                        &Options::confirmar}},
        {"desfazer", "Desfaz uma entrada do histórico de precificação.", desfazer,
         connection + O{&Options::almoxarifado, &Options::historico, &Options::confirmar, &Options::forcar}},
        {"recalcular-filhas", "Recalcula as tabelas filhas de uma tabela pelas suas fórmulas.", recalcularFilhas,
         connection + O{&Options::almoxarifado, &Options::tabela, &Options::confirmar}},
        {"historico", "Lista as entradas do histórico de uma tabela da empresa num período.", historico,
         connection + O{&Options::tabela, &Options::de, &Options::ate, &Options::produtos, &Options::saida, &Options::campos}},
    };
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        usage(commands, err);
        return Usage;
    }
    // Help that could not be written (a full disk, a closed pipe) is a failed run too.
    auto helped = [] {
        const QString failure = standardOutputFailure();
        if (failure.isEmpty()) return int(Ok);
        err(QStringLiteral("Não foi possível escrever na saída padrão: %1").arg(failure));
        return int(Database);
    };
    if (args[1] == u"--help" || args[1] == u"-h") {
        usage(commands, out);
        return helped();
    }
    const auto command = std::find_if(commands.begin(), commands.end(), [&](const Command &c) { return args[1] == QLatin1String(c.name); });
    if (command == commands.end()) {
        err(QStringLiteral("comando desconhecido: %1").arg(args[1].left(40)));
        usage(commands, err);
        return Usage;
    }
    Options o;
    o.parser.addPositionalArgument(QString::fromLatin1(command->name), QString());
    for (auto member : command->options) o.parser.addOption(o.*member);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Mostra esta ajuda."));
    o.parser.addOption(help);
    QString parseError;
    if (!o.parse(args, &parseError)) {
        err(QStringLiteral("uso: ") + parseError);
        return Usage;
    }
    if (o.isSet(help)) {
        out(QStringLiteral("uso: precificacao %1 [opções]\n%2\nopções:").arg(QString::fromLatin1(command->name), QString::fromUtf8(command->description)));
        for (auto member : command->options) {
            const QCommandLineOption &opt = o.*member;
            const QString name = QStringLiteral("--") + opt.names().first() + (opt.valueName().isEmpty() ? QString() : u' ' + opt.valueName());
            out(QStringLiteral("  %1  %2").arg(name, -28).arg(opt.description()));
        }
        out(exitCodesText());
        return helped();
    }
    if (o.parser.positionalArguments().size() != 1) {
        err(QStringLiteral("uso: argumentos a mais: %1").arg(o.parser.positionalArguments().mid(1).join(u' ').left(80)));
        return Usage;
    }
    TGlobal_Library library;
    // What went to standard output must have got there: a full disk or a closed pipe is a failed run.
    auto finished = [](int code) {
        const QString failure = standardOutputFailure();
        if (failure.isEmpty()) return code;
        const QString stored = committedSummary();
        if (stored.isEmpty()) {
            err(QStringLiteral("Não foi possível escrever na saída padrão: %1").arg(failure));
            return code == Ok ? int(Database) : code;
        }
        // The work is in the database: a job that ran it again would write it twice.
        err(QStringLiteral("Gravado no banco de dados: %1. Não foi possível escrever o relatório na saída padrão: %2").arg(stored, failure));
        return code == Ok ? int(StoredOutputFailed) : code;
    };
    try {
        return finished(command->run(o, library));
    } catch (const OutputError &e) {
        err(e.message);
        return Database;
    } catch (const UsageError &e) {
        err(QStringLiteral("uso: ") + e.message);
        return Usage;
    } catch (const Refusal &r) {
        err(r.message);
        return Refused;
    } catch (const PricingRefusal &r) {
        err(r.message());
        return Refused;
    } catch (const DatabaseError &e) {
        err(QStringLiteral("erro do banco de dados: ") + e.message());
        return Database;
    } catch (const std::exception &e) {
        err(QString::fromUtf8(e.what()));
        return Database;
    }
}
