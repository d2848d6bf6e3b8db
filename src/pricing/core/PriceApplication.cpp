#include "PriceApplication.h"

#include "BlockQueue.h"
#include "DatabaseError.h"
#include "ChildTablePropagation.h"
#include "DbConnection.h"
#include "DecimalNumber.h"
#include "PriceTableLock.h"
#include "PricingReport.h"
#include "SharedRoutines.h"
#include "SqlBlock.h"
#include "TypeMapping.h"
#include "WriteUnit.h"

#include <cmath>

#include <QLocale>
#include <optional>
#include <vector>

PriceApplication::PriceApplication(DbConnection &connection, FormulaWorkbook &workbook, PricingReport *report)
    : m_connection(connection), m_workbook(workbook), m_report(report)
{
}

QString PriceApplication::partialFailureText(const QString &numeroTabela, double historico, qint64 gravados, qint64 total,
                                            const QString &cause, QChar lineBreak)
{
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    const qint64 faltam = total - gravados;
    return QStringLiteral("A aplicação de preços na tabela %1 parou por um erro do banco de dados.").arg(numeroTabela) + lineBreak
           + QStringLiteral("Gravado: a entrada %1 do histórico, com %2 de %3 preço(s) da tabela %4.")
                 .arg(QString::number(historico, 'g', 15), br.toString(gravados), br.toString(total), numeroTabela)
           + lineBreak
           + (faltam > 0 ? QStringLiteral("Não gravado: os outros %1 preço(s); as tabelas filhas não foram recalculadas.").arg(br.toString(faltam))
                         : QStringLiteral("Não gravado: as tabelas filhas não foram recalculadas."))
           + lineBreak + QStringLiteral("Causa: ") + cause;
}

PriceApplication::Result PriceApplication::run(const QList<PriceToApply> &rows)
{
    Result result;
    precosGravados.clear();
    const QString unitName = QStringLiteral("Tabela de referência");
    const qint64 total = rows.size();
    if (m_report) m_report->progress(unitName, 0, total);
    {
        std::optional<WriteUnit> unit;
        if (grouped) unit.emplace(m_connection);
        std::vector<std::pair<qint64, double>> written;
        std::vector<double> lineIds; // the history line id drawn for each row
        std::optional<Sequence> linhas;
        std::optional<BlockQueue> queue;
        bool entryStored = false; // the history header's block ran
        try {
            lockPriceTable(m_connection, sequencialTabelaPreco);
            const QHash<qint64, QVariant> atual = currentItemPrices(m_connection, sequencialTabelaPreco);
            result.historico = NextSequenceValue(m_connection, QStringLiteral("DALVO_VEN.SQ_HISTORICO_PRECIFICACAO"));
            SqlBlock::fromCatalogue(m_connection, QStringLiteral("insert_historico"))
                .execute({{"ID_HISTORICO_PRECIFICACAO", result.historico},
                          {"SEQUENCIAL_TABELA_PRECO", sequencialTabelaPreco},
                          {"ATUALIZOU_FILHA", 0}});
            entryStored = true;
            linhas.emplace(m_connection, QStringLiteral("DALVO_VEN.SQ_HIST_PRECIFICACAO_PROD"));
            linhas->reserve(rows.size());
            lineIds.reserve(size_t(rows.size()));
            queue.emplace(m_connection, batchRows);
            const int aplicar = queue->addKind(QStringLiteral("aplicar_preco"),
                                              {QStringLiteral("PRECO"), QStringLiteral("SEQUENCIAL_ITEM_PRECO"), QStringLiteral("HIST_PRECIFICACAO_PROD"),
                                               QStringLiteral("ID_HISTORICO_PRECIFICACAO"), QStringLiteral("PRECO_ANTERIOR"), QStringLiteral("TIPO_BASE"),
                                               QStringLiteral("BASE_CALCULO"), QStringLiteral("MARGEM"), QStringLiteral("PRECO_CALCULADO"),
                                               QStringLiteral("PRECO_AJUSTADO")});
            written.reserve(size_t(rows.size()));
            qint64 done = 0;
            for (const PriceToApply &r : rows) {
                const double linha = linhas->next();
                lineIds.push_back(linha);
                const qint64 item = qint64(r.sequencialItemPreco);
                // The price this update replaces, as the database holds it now (under the lock).
                const auto now = atual.constFind(item);
                const QVariant anterior = now != atual.cend() ? *now : r.precoAnterior;
                using TypeMapping::number;
                // The price as its NUMBER(14,4) column keeps it, rounded here so that no database rounds it
                // otherwise; the history keeps the adjusted value as it was.
                const double preco = DecimalNumber::round(r.ajustado, 4);
                const QVariant anteriorGravado = anterior.isNull() ? anterior : QVariant(DecimalNumber::round(anterior.toDouble(), 4));
                queue->add(aplicar,
                          QVariantList{preco, r.sequencialItemPreco, linha, result.historico, number(anteriorGravado), tipoBase,
                                       number(r.baseCalculo), number(r.margem), number(r.calculado), r.ajustado},
                          done, item);
                // Progress counts the rows stored (their blocks sent), not the rows queued; the last count
                // follows the commit.
                queue->addAction([this, &written, &unitName, total, item, preco] {
                    written.emplace_back(item, preco);
                    const qint64 stored = qint64(written.size());
                    if (m_report && stored % 256 == 0 && stored < total) m_report->progress(unitName, stored, total);
                });
                ++done;
            }
            queue->flush();
        } catch (...) {
            // The blocks before the failing one stay (as blocks committed one by one would leave them),
            // unless the database ended the whole unit. Line ids drawn ahead for the rows after it are not
            // used: the counter keeps the failing row's, as when each row drew its own.
            if (queue && linhas && queue->failedTag() >= 0 && size_t(queue->failedTag()) < lineIds.size())
                linhas->unusedAfter(lineIds[size_t(queue->failedTag())]);
            if (unit) {
                try {
                    unit->commit();
                } catch (...) {
                    // The database ended the unit: nothing of it is stored.
                    written.clear();
                    entryStored = false;
                }
            }
            for (const auto &[item, preco] : written) precosGravados.insert(item, preco);
            // A database failure after stored blocks says what they were; anything else goes on as it came.
            if (entryStored) {
                try {
                    throw;
                } catch (const DatabaseError &e) {
                    throw DatabaseError(partialFailureText(numeroTabela, result.historico, qint64(written.size()), total, e.message()));
                }
            }
            throw;
        }
        // The unit's statements go before it ends.
        queue.reset();
        linhas.reset();
        if (unit) {
            try {
                unit->commit();
            } catch (const DatabaseError &e) {
                // Every block ran, but nothing of them is stored.
                throw DatabaseError(QStringLiteral("Falha ao confirmar a gravação da tabela de referência: nenhum preço foi gravado -> ")
                                    + e.message());
            }
        }
        for (const auto &[item, preco] : written) precosGravados.insert(item, preco);
        if (m_report) m_report->progress(unitName, total, total);
    }
    ChildTablePropagation propagation(m_connection, m_workbook, m_report);
    propagation.vEmpresaAlmoxarifado = vEmpresaAlmoxarifado;
    propagation.tipoPrecoReferencia = tipoPrecoReferencia;
    propagation.mode = grouped ? ChildTablePropagation::Mode::Grouped : ChildTablePropagation::Mode::RowByRow;
    propagation.onRow = onChildRow;
    propagation.batchRows = batchRows;
    result.atualizouFilha = propagation.AtualizarTabelasFilhas(sequencialTabelaPreco);
    result.tabelasComErro = propagation.tabelasComErro;
    result.tabelasComFalhaFormula = propagation.tabelasComFalhaFormula;
    result.tabelas = propagation.resultados;
    if (result.atualizouFilha) {
        try {
            m_connection.executeCatalogueBlock(QStringLiteral("historico_atualizou_filha"),
                                               {{"ID_HISTORICO_PRECIFICACAO", result.historico}});
        } catch (const DatabaseError &e) {
            // Everything else is stored: say so, and what is missing.
            const QLocale br(QLocale::Portuguese, QLocale::Brazil);
            QStringList feitas;
            for (const ChildTableResult &t : std::as_const(result.tabelas)) feitas << t.tabela;
            throw DatabaseError(QStringLiteral("A aplicação de preços na tabela %1 foi gravada (entrada %2 do histórico, %3 preço(s)), "
                                               "e as tabelas filhas %4 foram recalculadas, mas a entrada não pôde ser marcada como "
                                               "tendo atualizado as tabelas filhas.\nCausa: %5")
                                    .arg(numeroTabela, QString::number(result.historico, 'g', 15), br.toString(total),
                                         feitas.join(QStringLiteral(", ")), e.message()));
        }
    }
    return result;
}
