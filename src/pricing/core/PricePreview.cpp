/*
 * Builds the preview of a price application by running it inside a simulation unit that is then
 * rolled back, and describes single child rows in words. compute snapshots the reference table's
 * item prices, runs the application while its onChildRow hook collects every child row outcome,
 * snapshots again, and turns reference rows and child outcomes into Lines. summarize then folds
 * those lines into per-table counts and percentages. explain works from one collected outcome
 * alone.
 */
#include "PricePreview.h"

#include "DbConnection.h"
#include "DecimalNumber.h"
#include "Simulation.h"
#include "SqlStatement.h"
#include "WriteUnit.h"

#include <QHash>
#include <QRegularExpression>

namespace {
QString brl(double v, int decimals = 4)
{
    return DecimalNumber::format(v, decimals, false);
}

// Groups lines by table caption in order of first appearance. A reference line (outcome -1) goes
// straight to the price comparison. Only changed lines enter the average, and the largest increase
// and decrease start at 0, so they stay 0 when no price rose or fell. Example: 10 to 11 gives
// +10%, and 10 to 9 gives -10%, for an average of 0%.
void summarize(PricePreview &p)
{
    QHash<QString, qsizetype> index;
    std::vector<int> counted;
    std::vector<double> sums;
    for (const PricePreview::Line &l : p.lines) {
        if (!index.contains(l.tabela)) {
            index.insert(l.tabela, p.tables.size());
            p.tables.append({l.tabela});
            counted.push_back(0);
            sums.push_back(0);
        }
        const qsizetype i = index.value(l.tabela);
        PricePreview::Table &t = p.tables[i];
        // A row without base is counted in semBase and then, since its new price equals its
        // current one, as unchanged too. Inserted, deleted and failed rows leave before that
        // comparison.
        if (l.outcome >= 0) {
            const ChildRowOutcome &o = p.outcomes[size_t(l.outcome)];
            if (o.situacao == 1) ++t.semBase;
            if (o.formulaError) ++t.formulaErrors;
            else if (!o.errorValue.isEmpty()) ++t.errorValues;
            if (o.action == ChildRowOutcome::Inserted) ++t.inserted;
            if (o.action == ChildRowOutcome::Deleted) ++t.deleted;
            if (o.action == ChildRowOutcome::Inserted || o.action == ChildRowOutcome::Deleted) continue;
            // A price the formula could not give is not "unchanged": it is a failure, counted as such.
            if (o.formulaError || !o.errorValue.isEmpty()) continue;
        }
        // A line missing either side, or whose price stayed the same, counts as unchanged.
        if (l.hasAtual && l.hasNovo && l.novo != l.atual) {
            ++t.changed;
            const double v = l.variacao();
            sums[size_t(i)] += v;
            ++counted[size_t(i)];
            t.largestIncrease = std::max(t.largestIncrease, v);
            t.largestDecrease = std::min(t.largestDecrease, v);
        } else {
            ++t.unchanged;
        }
    }
    // A table with no changed line keeps average 0, with no division by zero.
    for (qsizetype i = 0; i < p.tables.size(); ++i)
        if (counted[size_t(i)]) p.tables[i].average = sums[size_t(i)] / counted[size_t(i)];
}
} // namespace

PricePreview PricePreview::compute(DbConnection &connection, PriceApplication &application, const QList<PriceToApply> &rows)
{
    PricePreview p;
    QString referenceName;
    {
        // The reference table's caption as "number - description"; it stays empty when the row is
        // not found.
        SqlStatement st(connection, QStringLiteral("SELECT NUMERO_TABELA, DESCRICAO FROM DALVO_VEN.TABELA_PRECO WHERE SEQUENCIAL_TABELA_PRECO = :t"));
        st.setParam(QStringLiteral("t"), application.sequencialTabelaPreco);
        st.open();
        if (st.next()) referenceName = st.value(0).toString() + QStringLiteral(" - ") + st.value(1).toString();
    }
    // The hook captures the local preview by reference, so it is cleared on both exit paths;
    // otherwise the application would keep calling into an object that no longer exists.
    application.onChildRow = [&p](const ChildRowOutcome &o) { p.outcomes.push_back(o); };
    WriteUnit outer(connection, WriteUnit::Simulation);
    try {
        // Both snapshots are read inside the outer unit, one before and one after the run.
        const QHash<qint64, Simulation::ItemPrice> before = Simulation::itemPrices(connection, application.sequencialTabelaPreco);
        p.results = application.run(rows).tabelas;
        const QHash<qint64, Simulation::ItemPrice> after = Simulation::itemPrices(connection, application.sequencialTabelaPreco);
        for (const PriceToApply &r : rows) {
            // An item missing from a snapshot yields a default ItemPrice, with no price and an
            // empty code.
            const Simulation::ItemPrice b = before.value(qint64(r.sequencialItemPreco)), a = after.value(qint64(r.sequencialItemPreco));
            p.lines.push_back({referenceName, b.codigo, b.descricao, b.hasPreco, a.hasPreco, b.preco, a.preco, QStringLiteral("calculado"), -1});
        }
    } catch (...) {
        outer.rollback();
        application.onChildRow = nullptr;
        throw;
    }
    // Rolled back before the lines are built, because the outcomes were already copied into p.
    outer.rollback();
    application.onChildRow = nullptr;
    for (size_t i = 0; i < p.outcomes.size(); ++i) {
        const ChildRowOutcome &o = p.outcomes[i];
        Line l;
        l.tabela = o.tabela + QStringLiteral(" - ") + o.descricaoTabela;
        l.codigo = o.codigo;
        l.descricao = o.descricao;
        // An inserted row had no price before, whatever precoAnterior holds.
        l.hasAtual = o.hasPrecoAnterior && o.action != ChildRowOutcome::Inserted;
        l.atual = o.precoAnterior;
        l.outcome = int(i);
        switch (o.action) {
        case ChildRowOutcome::Updated:
            l.hasNovo = true;
            // Rounded to 4 places so the preview shows and compares the value the column keeps.
            l.novo = DecimalNumber::round(o.valor, 4);
            l.resultado = QStringLiteral("calculado");
            break;
        case ChildRowOutcome::Inserted:
            // Written unrounded; the column keeps 4 decimals, as the host's NUMBER(14,4) does.
            l.hasNovo = true;
            l.novo = DecimalNumber::round(o.valor, 4);
            l.resultado = QStringLiteral("incluído");
            break;
        case ChildRowOutcome::Deleted: l.resultado = QStringLiteral("excluído"); break;
        // A row that is not written keeps its current price as its new one. Its caption is picked
        // in order: no base, then formula error, then error value, then the generic text.
        case ChildRowOutcome::NotWritten:
            l.hasNovo = l.hasAtual;
            l.novo = l.atual;
            l.resultado = o.situacao == 1     ? QStringLiteral("sem base")
                          : o.formulaError       ? QStringLiteral("erro na fórmula")
                          : !o.errorValue.isEmpty() ? QStringLiteral("valor de erro ") + o.errorValue
                                                    : QStringLiteral("preço não gravado");
            break;
        }
        p.lines.push_back(l);
    }
    summarize(p);
    return p;
}

// Both the listing and the substitution skip variable index 10, cell B12.
QString PricePreview::explain(const ChildRowOutcome &o)
{
    // What matters first (the result and why), then how it came about.
    QString out = QStringLiteral("Produto %1 - %2, tabela %3 - %4\n").arg(o.codigo, o.descricao, o.tabela, o.descricaoTabela);
    // When the formula gave an error value, that text replaces the 6-decimal result; the rounded
    // figure is printed either way.
    out += QStringLiteral("Resultado: %1 (arredondado a 4 casas: %2)\n")
               .arg(o.errorValue.isEmpty() ? DecimalNumber::format(o.valor, 6) : o.errorValue,
                    brl(DecimalNumber::round(o.valor, 4)));
    out += QStringLiteral("Por quê: ") + o.why + QStringLiteral("\n\nVariáveis:\n");
    for (int i = 0; i < 16; ++i) {
        if (i == 10) continue;
        // Variable i sits in cell B(i+2); for example, index 3 is B5.
        out += QStringLiteral("  %1 (B%2) = %3\n").arg(QString::fromLatin1(ChildPriceCalculation::variableNames[i])).arg(i + 2)
                   .arg(brl(o.variables[i], 6));
    }
    const QString formula = o.formula.trimmed();
    if (formula.isEmpty()) {
        out += QStringLiteral("\nFórmula: (nenhuma) — o preço é o preço base\n");
    } else {
        out += QStringLiteral("\nFórmula: ") + formula + u'\n';
        // The formula with the values put in place of the names and of the cells B2 to B17.
        QString valued = formula;
        for (int i = 0; i < 16; ++i) {
            if (i == 10) continue;
            // In the worksheet's own form: a comma for decimals.
            const QString value = QString::number(o.variables[i], 'g', 15).replace(u'.', u',');
            // Replaces the name or the cell, with or without $ signs (B5, $B$5), ignoring case.
            // The guards stop a match inside a longer token (AB5, B50) or a call such as B5(.
            // Example: 1.5 is written as 1,5.
            valued.replace(QRegularExpression(QStringLiteral("(?<![A-Za-z0-9_.])(%1|\\$?B\\$?%2)(?![A-Za-z0-9_(])")
                                                  .arg(QString::fromLatin1(ChildPriceCalculation::variableNames[i]))
                                                  .arg(i + 2),
                                              QRegularExpression::CaseInsensitiveOption),
                           value);
        }
        out += QStringLiteral("Com os valores: ") + valued + u'\n';
    }
    if (o.formulaError) out += QStringLiteral("A fórmula não pôde ser usada (erro de sintaxe): o valor é 0.\n");
    if (!o.errorValue.isEmpty()) out += QStringLiteral("A fórmula deu o valor de erro %1: o valor é 0.\n").arg(o.errorValue);
    return out;
}
