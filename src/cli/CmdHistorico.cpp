// historico: the history entries of one table of the company in a period, with a header line, ";"-separated
// and quoted where needed; --produtos gives one line per product of each entry; --saida writes .csv or .xls.

#include "CliConnection.h"
#include "CliOptions.h"
#include "CliOutput.h"
#include "Commands.h"
#include "DbConnection.h"
#include "SqlStatement.h"
#include "TableFile.h"
#include "U_Global_Library.h"

#include <QHash>

#include <cstdio>

int historico(Options &o, TGlobal_Library &lib)
{
    // Both dates are read and their order is checked before any connection is opened, so a
    // reversed period is refused without touching the database.
    const QDate de = o.date(o.de), ate = o.date(o.ate);
    const double numero = o.wholeNumber(o.tabela), empresa = o.wholeNumber(o.company);
    const QString saida = o.isSet(o.saida) ? o.outputFile() : QString();
    if (ate < de) throw Refusal{QStringLiteral("Data inicial não pode ser maior que a final!")};
    connectDatabase(o, lib);
    DbConnection &c = lib.DBXConnection;
    // The company's table of that number: another company's table of the same number is not this one.
    SqlStatement t(c, QStringLiteral("SELECT SEQUENCIAL_TABELA_PRECO FROM DALVO_VEN.TABELA_PRECO "
                                     "WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA AND NUMERO_TABELA = :NUMERO_TABELA"));
    // Only the first matching row is used; with no row the command stops before any history is
    // read.
    t.setParams({{"CODIGO_EMPRESA", empresa}, {"NUMERO_TABELA", numero}});
    t.open();
    if (!t.next()) throw Refusal{QStringLiteral("Número de Tabela não localizado!\nVerifique se o número foi digitado corretamente.")};
    const double sequencial = t.value(0).toDouble();
    t.close();

    using K = TableFile::Kind;
    TableFile table;
    auto column = &TableFile::column;
    // The first six columns are the entry's own fields, and the loop below reads exactly columns 0
    // to 5 by their field names. The product columns must therefore be appended after these six,
    // never inserted before them.
    table.columns = {column(QStringLiteral("Histórico"), QStringLiteral("ID_HISTORICO_PRECIFICACAO"), K::Code, -1, 90),
                     column(QStringLiteral("Data"), QStringLiteral("DATA"), K::DateTime, -1, 130),
                     column(QStringLiteral("Usuário"), QStringLiteral("USUARIO"), K::Text, -1, 90),
                     column(QStringLiteral("Tabela Base"), QStringLiteral("NUMERO_TABELA"), K::Code, -1, 90),
                     column(QStringLiteral("Descrição"), QStringLiteral("TABELA_PRECO_DESCRICAO"), K::Text, -1, 200),
                     column(QStringLiteral("Atualizou Tabelas Filhas"), QStringLiteral("ATUALIZOU_TABELA_FILHA_STR"), K::Text, -1, 140)};
    const bool produtos = o.isSet(o.produtos);
    if (produtos)
        table.columns.insert(table.columns.end(),
                             {column(QStringLiteral("Produto"), QStringLiteral("CODIGO_PRODUTO"), K::Code, -1, 90),
                              column(QStringLiteral("Descrição do Produto"), QStringLiteral("DESCRICAO_PRODUTO"), K::Text, -1, 250),
                              column(QStringLiteral("Preço Anterior"), QStringLiteral("PRECO_ANTERIOR"), K::Number, 4, 90),
                              column(QStringLiteral("Preço Calculado"), QStringLiteral("PRECO_CALCULADO"), K::Number, 4, 90),
                              column(QStringLiteral("Preço Ajustado"), QStringLiteral("PRECO_AJUSTADO"), K::Number, 4, 90)});
    // The product lines of the period, by entry, in their order.
    QHash<qint64, std::vector<std::vector<QVariant>>> lines;
    // Product lines are grouped by entry id, taken as qint64 from the value read as a double, so
    // the same conversion must be used when looking them up below.
    if (produtos) {
        SqlStatement p = SqlStatement::fromCatalogue(c, QStringLiteral("historico_produto"));
        p.setParams({{"dataini", de}, {"datafim", ate}});
        p.open();
        while (p.next())
            lines[qint64(p.value(QStringLiteral("ID_HISTORICO_PRECIFICACAO")).toDouble())].push_back(
                {p.value(QStringLiteral("CODIGO_PRODUTO")), p.value(QStringLiteral("DESCRICAO_PRODUTO")), p.value(QStringLiteral("PRECO_ANTERIOR")),
                 p.value(QStringLiteral("PRECO_CALCULADO")), p.value(QStringLiteral("PRECO_AJUSTADO"))});
    }
    // The catalogue statement is filtered only by the period. The table is selected row by row
    // below by comparing each row's sequential number with the one found above.
    SqlStatement st = SqlStatement::fromCatalogue(c, QStringLiteral("historico"));
    st.setParams({{"dataini", de}, {"datafim", ate}});
    st.open();
    int entries = 0;
    while (st.next()) {
        if (st.value(QStringLiteral("SEQUENCIAL_TABELA_PRECO")).toDouble() != sequencial) continue;
        ++entries;
        std::vector<QVariant> entry;
        // Every entry yields the same six values, whether or not product lines follow.
        for (size_t i = 0; i < 6; ++i) entry.push_back(st.value(table.columns[i].field));
        // Without --produtos there is one output row per entry.
        if (!produtos) {
            table.add(std::move(entry));
            continue;
        }
        // Each product line becomes its own row, prefixed by a copy of the entry's six values. For
        // example, an entry with 3 product lines gives 3 rows of 11 values. An entry with no
        // product lines in the period adds no row, yet it is still counted in entries.
        for (const std::vector<QVariant> &line : lines.value(qint64(st.value(QStringLiteral("ID_HISTORICO_PRECIFICACAO")).toDouble()))) {
            std::vector<QVariant> row = entry;
            row.insert(row.end(), line.begin(), line.end());
            table.add(std::move(row));
        }
    }
    if (!saida.isEmpty()) {
        QString error;
        if (!table.write(saida, o.isSet(o.campos), &error)) throw OutputError{error};
        // The count is of history entries, not of written rows, so with --produtos it can be
        // smaller than the number of lines in the file.
        err(QStringLiteral("%1 entrada(s) gravadas em %2.").arg(entries).arg(saida));
    } else {
        const QByteArray csv = table.csv(o.isSet(o.campos));
        writeOut(csv.sliced(3)); // the terminal needs no byte-order mark
    }
    // An empty period is only reported; the exit code stays Ok.
    if (entries == 0) err(QStringLiteral("Nenhuma entrada no período."));
    return Ok;
}
