// aplicar: a price list (code;price) applied to the reference table, then the child tables recomputed;
// without --confirmar, what it would write.

#include "CliConnection.h"
#include "CliOptions.h"
#include "CliOutput.h"
#include "Commands.h"
#include "DbConnection.h"
#include "FormulaWorkbook.h"
#include "SqlStatement.h"

#include <QSet>
#include "PriceApplication.h"
#include "DecimalNumber.h"
#include "PriceListCsv.h"
#include "Simulation.h"
#include "U_Global_Library.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <future>

int aplicar(Options &o, TGlobal_Library &lib)
{
    const double almoxarifado = o.wholeNumber(o.almoxarifado), tabela = o.wholeNumber(o.tabela), meses = o.months();
    const int base = o.baseIndex();
    // Only an ordinary file of a sensible size: a device (/dev/zero), a pipe or a directory would never end
    // or mean nothing.
    const QString path = o.value(o.precos);
    const QFileInfo info(path);
    if (!info.exists()) throw Refusal{QStringLiteral("O arquivo de preços %1 não existe.").arg(path)};
    if (!info.isFile()) throw Refusal{QStringLiteral("%1 não é um arquivo comum; informe em --precos um arquivo CSV.").arg(path)};
    QFile csv(path);
    if (!csv.open(QIODevice::ReadOnly)) throw Refusal{QStringLiteral("O arquivo %1 não pode ser lido.").arg(csv.fileName())};
    QByteArray content = csv.read(PriceListCsv::maxBytes + 1);
    csv.close();
    if (content.size() > PriceListCsv::maxBytes)
        throw Refusal{QStringLiteral("O arquivo de preços %1 passa de %2 MB; nada foi gravado.").arg(path).arg(PriceListCsv::maxBytes / (1024 * 1024))};
    // The list is read while the database loads the worksheet.
    const QString coluna = o.isSet(o.coluna) ? o.parser.value(o.coluna) : QString();
    std::future<PriceListCsv::Result> parsing =
        std::async(std::launch::async, [content = std::move(content), coluna] { return PriceListCsv::parse(content, coluna); });
    connectDatabase(o, lib);
    DbConnection &c = lib.DBXConnection;
    const Reference r = reference(c, o, almoxarifado, tabela);
    // The worksheet's rows as the screen loads them, kept only for what an application records.
    struct Row
    {
        qint64 codigo;
        PriceToApply price;
    };
    std::vector<Row> worksheet;
    QSet<qint64> codes;
    {
        SqlStatement st = worksheetStatement(c, r, meses, base);
        const int codigo = st.columnIndex(QStringLiteral("CODIGO_PRODUTO")), item = st.columnIndex(QStringLiteral("SEQUENCIAL_ITEM_PRECO")),
                  anterior = st.columnIndex(QStringLiteral("PRECO_ANTERIOR")), baseCalculo = st.columnIndex(QStringLiteral("BASE_CALCULO")),
                  margem = st.columnIndex(QStringLiteral("MARGEM")), calculado = st.columnIndex(QStringLiteral("CALCULADO"));
        while (st.next()) {
            const qint64 code = qint64(st.value(codigo).toDouble());
            codes.insert(code);
            worksheet.push_back({code, {st.value(item).toDouble(), 0, st.value(anterior), st.value(baseCalculo), st.value(margem), st.value(calculado)}});
        }
    }
    PriceListCsv::Result list = parsing.get();
    const bool fromWorksheet = list.worksheet;
    if (o.isSet(o.coluna) && !list.worksheet)
        throw Refusal{QStringLiteral("O arquivo de preços não tem o cabeçalho da planilha com a coluna \"%1\" e a do código do produto; "
                                     "nada foi gravado.").arg(o.parser.value(o.coluna))};
    // Every line is checked before anything is written, unknown products included.
    for (const PriceListCsv::Entry &e : std::as_const(list.entries))
        if (!codes.contains(e.codigo))
            list.add(e.line, QString::number(e.codigo), list.textOf(e), QStringLiteral("produto não está na planilha da tabela %1").arg(r.numero),
                     QStringLiteral("produto que não está na planilha"));
    if (list.refused()) {
        const QLocale br(QLocale::Portuguese, QLocale::Brazil);
        throw Refusal{QStringLiteral("O arquivo de preços foi recusado (%1 linha(s) com problema); nada foi gravado:\n")
                          .arg(br.toString(list.problemCount))
                      + list.report().join(u'\n')};
    }
    if (list.entries.isEmpty() && !list.worksheet)
        throw Refusal{QStringLiteral("O arquivo de preços não tem nenhum produto; nada foi gravado.")};
    QHash<qint64, double> prices;
    prices.reserve(list.entries.size());
    for (const PriceListCsv::Entry &e : std::as_const(list.entries)) prices.insert(e.codigo, e.preco);
    list = {}; // the file's text is no longer needed
    QList<PriceToApply> rows;
    rows.reserve(prices.size());
    qint64 unchanged = 0;
    for (Row &w : worksheet) {
        const auto p = prices.constFind(w.codigo);
        if (p == prices.cend()) continue;
        // A worksheet file carries every product: those whose Ajustado is the price the table holds are
        // not changes (as the screen's unselected rows), so the file written by planilha applies nothing.
        if (fromWorksheet && !w.price.precoAnterior.isNull() && DecimalNumber::sameAt(*p, w.price.precoAnterior.toDouble(), 4)) {
            ++unchanged;
            continue;
        }
        w.price.ajustado = *p;
        rows.append(std::move(w.price));
    }
    if (rows.isEmpty()) {
        out(QStringLiteral("0 alterado(s): nenhum preço do arquivo difere do preço atual da tabela %1; nada foi gravado.").arg(r.numero));
        return Ok;
    }
    requireClock(c);
    CliReport report;
    FormulaWorkbook wb;
    PriceApplication a(c, wb, &report);
    a.sequencialTabelaPreco = r.sequencial;
    a.numeroTabela = r.numero;
    a.vEmpresaAlmoxarifado = r.empresa;
    a.tipoPrecoReferencia = r.tipoPreco;
    a.tipoBase = baseCaption(base);
    if (!o.isSet(o.confirmar)) {
        // The dry run ends as the real run would: a child table that would fail fails it too.
        PriceApplication::Result simulated;
        printSimulation(Simulation::run(c, Simulation::tableAndChildren(c, r.sequencial), [&] { simulated = a.run(rows); }));
        return childTablesOutcome(simulated.tabelasComErro, simulated.tabelasComFalhaFormula, simulated.tabelas);
    }
    const auto result = a.run(rows);
    committed(QStringLiteral("histórico %1 com %2 preço(s) na tabela %3").arg(QString::number(result.historico, 'g', 15)).arg(rows.size()).arg(r.numero));
    const int exit = childTablesOutcome(result.tabelasComErro, result.tabelasComFalhaFormula, result.tabelas);
    if (exit != Ok) {
        out(QStringLiteral("Tabela de referência atualizada: histórico %1, %2 produto(s); as tabelas filhas não foram todas atualizadas.")
                .arg(QString::number(result.historico, 'g', 15))
                .arg(rows.size()));
        return exit;
    }
    out(QStringLiteral("Atualização concluída com sucesso! Histórico %1, %2 produto(s)%3.")
            .arg(QString::number(result.historico, 'g', 15))
            .arg(rows.size())
            .arg(fromWorksheet ? QStringLiteral(" alterado(s), %1 sem alteração").arg(unchanged) : QString()));
    return Ok;
}
