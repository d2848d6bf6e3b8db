// Formula engine figures: evaluations per second, per-row workbook throughput, parses per second.

#include "FormulaParser.h"
#include "FormulaWorkbook.h"

#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

int main()
{
    const char *names[] = {"percentual_comissao", "percentual_margem", "percentual_investimento", "percentual_taxa_contratual",
                           "percentual_prazo_pagto", "percentual_imposto", "preco_base", "frete_kg", "frete_tonelada",
                           "quilometragem", "valor", "permite_desconto", "venda_liberada", "sob_consulta",
                           "permite_alterar_preco", "forma_apuracao"};
    FormulaWorkbook wb;
    // Each of the 16 names points at one cell of column B on Plan1, rows 2 to 17, in the order of
    // the names array.
    for (int i = 0; i < 16; ++i) wb.addName(QString::fromLatin1(names[i]), QStringLiteral("Plan1!$B$%1").arg(i + 2));
    const QString text = QStringLiteral("preco_base*(1+percentual_margem/100)");

    // 1. Evaluating a parsed formula with new variable values.
    {
        // The formula is parsed once, outside the timer, so the loop measures only evaluation
        // after each value change.
        const auto f = wb.parsed(text);
        const int n = 2000000;
        double check = 0;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < n; ++i) {
            // i & 15 cycles preco_base through 10 to 25, and the summed results are printed as a
            // checksum.
            wb.setNameNumber(QStringLiteral("preco_base"), 10 + (i & 15));
            check += wb.evaluate(*f, 0).number;
        }
        const double s = t.nsecsElapsed() / 1e9;
        std::printf("evaluate parsed formula: %.0f evaluations/s (checksum %.0f)\n", n / s, check);
    }
    // 2. Per row: set 15 values + the formula of valor, recalculate, read valor.
    {
        const int rows = 200000;
        double check = 0;
        QElapsedTimer t;
        t.start();
        for (int r = 0; r < rows; ++r) {
            // Index 10 is valor, which is skipped here because it receives the formula instead of
            // a number; each other name gets r % 100 + i.
            for (int i = 0; i < 16; ++i)
                if (i != 10) wb.setNameNumber(QString::fromLatin1(names[i]), r % 100 + i);
            // The formula of valor is set again on every row, so each row's timing includes this
            // step as well as the recalculation.
            wb.setNameFormula(QStringLiteral("valor"), text);
            wb.recalculate();
            check += wb.nameNumber(QStringLiteral("valor")).value;
        }
        const double s = t.nsecsElapsed() / 1e9;
        std::printf("workbook row (16 names, set + recalculate + read): %.0f rows/s (checksum %.0f)\n", rows / s, check);
    }
    // 3. Parsing.
    {
        const QStringList formulas{text, QStringLiteral("ROUND(preco_base*(1-percentual_comissao/100)*(1+percentual_imposto/100)+frete_kg, 2)"),
                                   QStringLiteral("IF(preco_base>0, preco_base+frete_tonelada*quilometragem/1000, 0)")};
        const int n = 300000;
        size_t nodes = 0;
        QElapsedTimer t;
        t.start();
        // The three formulas are parsed in turn, and their node counts are summed so the total can
        // be printed.
        for (int i = 0; i < n; ++i) nodes += FormulaParser::parse(formulas[i % 3]).nodes.size();
        const double s = t.nsecsElapsed() / 1e9;
        std::printf("parse: %.0f formulas/s (%zu nodes)\n", n / s, nodes);
    }
    return 0;
}
