/*
 * Reads a history entry's lines together with the current price of each item, reports those whose
 * price differs from what the entry wrote, and restores the entry under the table lock in one
 * write unit. undo locks, re-reads the lines inside the unit, refuses when a changed item was not
 * accepted, then runs the restore block and commits. After that it recomputes the child tables
 * outside that unit through ChildTablePropagation, passing on its settings and copying back its
 * results.
 */
#include "HistoryUndo.h"

#include "ChildTablePropagation.h"
#include "DatabaseError.h"
#include "DbConnection.h"
#include "DecimalNumber.h"
#include "PriceTableLock.h"
#include "PricingReport.h"
#include "PricingRefusal.h"
#include "SqlStatement.h"
#include "WriteUnit.h"

#include <cmath>
#include <optional>

HistoryUndo::HistoryUndo(DbConnection &connection, FormulaWorkbook &workbook, PricingReport *report)
    : m_connection(connection), m_workbook(workbook), m_report(report)
{
}

namespace {
struct EntryLine
{
    qint64 item = 0;
    QVariant anterior;
    // Empty when the item is gone, or when its current price rounded to 4 places equals the
    // adjusted price the entry stored.
    std::optional<HistoryUndo::LaterChange> changed;
};

// The entry's lines in order, each with whether its item holds a price other than the one the entry wrote.
// An item that no longer exists is not changed by the undo and does not count.
std::vector<EntryLine> entryLines(DbConnection &connection, double idHistorico)
{
    SqlStatement st = SqlStatement::fromCatalogue(connection, QStringLiteral("historico_alterados"));
    st.setParam(QStringLiteral("ID_HISTORICO_PRECIFICACAO"), idHistorico);
    st.open();
    // Column positions are looked up once, before the loop reads every row.
    const int item = st.columnIndex(QStringLiteral("SEQUENCIAL_ITEM_PRECO"));
    const int anterior = st.columnIndex(QStringLiteral("PRECO_ANTERIOR"));
    const int ajustado = st.columnIndex(QStringLiteral("PRECO_AJUSTADO"));
    const int preco = st.columnIndex(QStringLiteral("PRECO"));
    const int existe = st.columnIndex(QStringLiteral("ITEM_EXISTE"));
    const int codigo = st.columnIndex(QStringLiteral("CODIGO_PRODUTO"));
    const int descricao = st.columnIndex(QStringLiteral("DESCRICAO_PRODUTO"));
    std::vector<EntryLine> lines;
    while (st.next()) {
        EntryLine line;
        line.item = qint64(st.value(item).toDouble());
        line.anterior = st.value(anterior);
        if (!st.value(existe).isNull()) {
            // What the application stored: the adjusted value at the price column's scale.
            const double gravado = DecimalNumber::round(st.value(ajustado).toDouble(), 4);
            const QVariant atual = st.value(preco);
            // A null current price always counts as a change. The code is formatted with up to 15
            // significant digits, so 12345 shows as 12345.
            if (atual.isNull() || DecimalNumber::round(atual.toDouble(), 4) != gravado)
                line.changed = HistoryUndo::LaterChange{line.item, QString::number(st.value(codigo).toDouble(), 'g', 15),
                                                        st.value(descricao).toString(), gravado, atual};
        }
        lines.push_back(std::move(line));
    }
    st.close();
    return lines;
}
} // namespace

// Read without the lock or a unit, so the list can go stale before the undo, which is why undo
// compares again before writing.
QList<HistoryUndo::LaterChange> HistoryUndo::laterChanges(double idHistorico)
{
    QList<LaterChange> out;
    for (const EntryLine &line : entryLines(m_connection, idHistorico))
        if (line.changed) out << *line.changed;
    return out;
}

QString HistoryUndo::laterChangesText(const QList<LaterChange> &changes, QChar lineBreak)
{
    auto price = [](double v) { return DecimalNumber::format(v, 4, false); };
    QString text = QStringLiteral("%1 produto(s) foram alterados depois desta atualização.").arg(changes.size());
    // Example: seven changes list five lines and end with "... e mais 2 produto(s)".
    const qsizetype shown = std::min<qsizetype>(5, changes.size());
    for (qsizetype i = 0; i < shown; ++i) {
        const LaterChange &c = changes[i];
        text += lineBreak + QStringLiteral("%1: %2 → %3").arg(c.codigo, price(c.gravado),
                                                             c.atual.isNull() ? QStringLiteral("sem preço") : price(c.atual.toDouble()));
    }
    if (changes.size() > shown) text += lineBreak + QStringLiteral("... e mais %1 produto(s)").arg(changes.size() - shown);
    return text;
}

HistoryUndo::Result HistoryUndo::undo(double idHistorico, double sequencialTabelaPreco, const QSet<qint64> *aceitos)
{
    Result result;
    const QString unitName = QStringLiteral("Tabela de referência");
    // Declared outside the try so that the progress call after the unit can report it.
    qint64 total = 0; // the entry's products, once read
    try {
        // The restore and what it depends on (the lines, the prices now) in one unit, after the lock.
        WriteUnit unit(m_connection);
        // Locking before the lines are read means the comparison below uses prices read under the
        // lock.
        lockPriceTable(m_connection, sequencialTabelaPreco);
        QList<LaterChange> refused;
        const std::vector<EntryLine> lines = entryLines(m_connection, idHistorico);
        total = qint64(lines.size());
        if (m_report) m_report->progress(unitName, 0, total); // the restore is one block: all of them or none
        for (const EntryLine &line : lines)
            if (line.changed && aceitos && !aceitos->contains(line.item)) refused << *line.changed;
        if (!refused.isEmpty()) throw PricingRefusal(laterChangesText(refused, u'\n')); // nothing written yet
        m_connection.executeCatalogueBlock(QStringLiteral("desfazer_historico"), {{"ID_HISTORICO_PRECIFICACAO", idHistorico}});
        unit.commit();
        // An item listed twice gets the previous price of its last line, as the restore leaves it.
        for (const EntryLine &line : lines) result.restaurados.insert(line.item, line.anterior);
    } catch (const DatabaseError &e) {
        // Only DatabaseError is rewrapped, with the entry id and, when numeroTabela is set, the
        // table number ahead of the database's message. Any other exception leaves as it came.
        throw DatabaseError(QStringLiteral("Nada foi desfeito: a entrada %1 do histórico%2 continua como estava e nenhuma tabela filha foi "
                                           "recalculada.\nCausa: %3")
                                .arg(QString::number(idHistorico, 'g', 15),
                                     numeroTabela.isEmpty() ? QString() : QStringLiteral(" (tabela %1)").arg(numeroTabela), e.message()));
    }
    if (m_report) m_report->progress(unitName, total, total);
    // Child tables are recomputed only after a successful commit, outside the unit, and the
    // propagation gets the same settings an application passes.
    ChildTablePropagation propagation(m_connection, m_workbook, m_report);
    propagation.vEmpresaAlmoxarifado = vEmpresaAlmoxarifado;
    propagation.tipoPrecoReferencia = tipoPrecoReferencia;
    propagation.mode = grouped ? ChildTablePropagation::Mode::Grouped : ChildTablePropagation::Mode::RowByRow;
    propagation.batchRows = batchRows;
    result.atualizouFilha = propagation.AtualizarTabelasFilhas(sequencialTabelaPreco);
    result.tabelasComErro = propagation.tabelasComErro;
    result.tabelasComFalhaFormula = propagation.tabelasComFalhaFormula;
    result.tabelas = propagation.resultados;
    return result;
}
