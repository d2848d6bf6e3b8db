// aplicar: a price list (code;price) applied to the reference table, then the child tables recomputed;
// without --confirmar, what it would write.

#include "CliConnection.h"
#include "CliOptions.h"
#include "CliOutput.h"
#include "Commands.h"
#include "DbConnection.h"
#include "FormulaWorkbook.h"
#include "MemTable.h"
#include "PriceApplication.h"
#include "PriceListCsv.h"
#include "Simulation.h"
#include "U_Global_Library.h"

#include <QFile>

int aplicar(Options &o, TGlobal_Library &lib)
{
    const double almoxarifado = o.wholeNumber(o.almoxarifado), tabela = o.wholeNumber(o.tabela), meses = o.months();
    const int base = o.baseIndex();
    QFile csv(o.value(o.precos));
    if (!csv.open(QIODevice::ReadOnly)) throw Refusal{QStringLiteral("O arquivo %1 não pode ser lido.").arg(csv.fileName())};
    PriceListCsv::Result list = PriceListCsv::parse(csv.readAll());
    csv.close();
    connectDatabase(o, lib);
    DbConnection &c = lib.DBXConnection;
    const Reference r = reference(c, almoxarifado, tabela);
    MemTable m;
    loadWorksheet(c, r, meses, base, m);
    // Every line is checked before anything is written, unknown products included.
    QHash<qint64, int> worksheetRows;
    worksheetRows.reserve(m.recordCount());
    const int codeField = m.fieldIndex(QStringLiteral("CODIGO_PRODUTO"));
    for (int row = 0; row < m.recordCount(); ++row) worksheetRows.insert(qint64(m.value(row, codeField).toDouble()), row);
    for (const PriceListCsv::Entry &e : std::as_const(list.entries))
        if (!worksheetRows.contains(e.codigo))
            list.add(e.line, QString::number(e.codigo), e.text, QStringLiteral("produto não está na planilha da tabela %1").arg(r.numero));
    if (!list.problems.isEmpty())
        throw Refusal{QStringLiteral("O arquivo de preços foi recusado; nada foi gravado:\n") + list.sortedMessages().join(u'\n')};
    if (list.entries.isEmpty()) throw Refusal{QStringLiteral("Não há registros selecionados para aplicar preços!")};
    QHash<qint64, double> prices;
    prices.reserve(list.entries.size());
    for (const PriceListCsv::Entry &e : std::as_const(list.entries)) prices.insert(e.codigo, e.preco);
    QList<PriceToApply> rows;
    rows.reserve(list.entries.size());
    const int item = m.fieldIndex(QStringLiteral("SEQUENCIAL_ITEM_PRECO")), anterior = m.fieldIndex(QStringLiteral("PRECO_ANTERIOR")),
              baseCalculo = m.fieldIndex(QStringLiteral("BASE_CALCULO")), margem = m.fieldIndex(QStringLiteral("MARGEM")),
              calculado = m.fieldIndex(QStringLiteral("CALCULADO"));
    for (int row = 0; row < m.recordCount(); ++row) {
        const auto p = prices.constFind(qint64(m.value(row, codeField).toDouble()));
        if (p == prices.cend()) continue;
        rows.append({m.value(row, item).toDouble(), *p, m.value(row, anterior), m.value(row, baseCalculo), m.value(row, margem),
                     m.value(row, calculado)});
    }
    requireClock(c);
    CliReport report;
    FormulaWorkbook wb;
    PriceApplication a(c, wb, &report);
    a.sequencialTabelaPreco = r.sequencial;
    a.vEmpresaAlmoxarifado = r.empresa;
    a.tipoPrecoReferencia = r.tipoPreco;
    a.tipoBase = baseCaption(base);
    if (!o.isSet(o.confirmar)) {
        printSimulation(Simulation::run(c, Simulation::tableAndChildren(c, r.sequencial), [&] { a.run(rows); }));
        return Ok;
    }
    const auto result = a.run(rows);
    const int exit = childTablesOutcome(result.tabelasComErro, result.tabelasComFalhaFormula);
    if (exit != Ok) {
        out(QStringLiteral("Tabela de referência atualizada: histórico %1, %2 produto(s); as tabelas filhas não foram todas atualizadas.")
                .arg(QString::number(result.historico, 'g', 15))
                .arg(rows.size()));
        return exit;
    }
    out(QStringLiteral("Atualização concluída com sucesso! Histórico %1, %2 produto(s).")
            .arg(QString::number(result.historico, 'g', 15))
            .arg(rows.size()));
    return Ok;
}
