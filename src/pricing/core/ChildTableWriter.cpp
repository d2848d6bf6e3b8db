/*
 * Turns each child-table row's outcome into writes queued on one BlockQueue. Each run of rows of
 * one table gets a header, and each row gets an adjustment line, then an insert, update or removal
 * of the child item. The row's count is incremented by an action queued after its blocks. The
 * constructor registers the statement kinds, and writePrice and writeRemoval must build their
 * value lists in the same parameter order. m_tabela and m_idAjuste carry the open header from call
 * to call, and m_written keeps what earlier updates left in an item.
 */
#include "ChildTableWriter.h"

#include "DbConnection.h"
#include "TypeMapping.h"

using namespace PriceColumn;

namespace {
// The base item's columns a new child item copies, after the ones computed for it.
constexpr PriceColumn::Id insertedColumns[] = {PERMITE_DESCONTO, CALCULO_AUTOMATICO, COMISSAO, ALTERADO, VENDA_LIBERADA,
                                               PERMITE_ALTERAR_PRECO, ALTERADO2, PRECO_CUSTO, PERCENTUAL_MARGEM,
                                               SOB_CONSULTA, FORMA_APURACAO, FATOR_APURACAO};
} // namespace

ChildTableWriter::ChildTableWriter(DbConnection &connection, int batchRows, bool rowByRow)
    : m_connection(connection), m_rowByRow(rowByRow), m_queue(connection, batchRows),
      m_sqAjuste(connection, QStringLiteral("DALVO_VEN.SQ_AJUSTE_PRECO"))
{
    // Each kind takes its values in this order; a batch sends the kinds in this order.
    m_insertAjuste = m_queue.addKind(QStringLiteral("insert_ajuste"), {QStringLiteral("ID_AJUSTE_PRECO"), QStringLiteral("ID_TABELA_PRECO")});
    m_insertItemAjuste = m_queue.addKind(QStringLiteral("insert_item_ajuste"),
                                         {QStringLiteral("ID_AJUSTE_PRECO"), QStringLiteral("SEQUENCIAL_PRODUTO"), QStringLiteral("PRECO_ANTERIOR"),
                                          QStringLiteral("PRECO_BASE"), QStringLiteral("PRECO_CALCULADO"), QStringLiteral("SITUACAO")});
    QStringList precoOrder{QStringLiteral("SEQUENCIAL_PRODUTO"), QStringLiteral("SEQUENCIAL_TABELA_PRECO"), QStringLiteral("PRECO"),
                           QStringLiteral("SEQUENCIAL_CONDICAO_PAGAMENTO"), QStringLiteral("DESCONTO"), QStringLiteral("VENCIMENTO_CUSTO")};
    // The copied columns are appended in insertedColumns order, so the values appended by the
    // matching loop in writePrice follow these names.
    for (PriceColumn::Id col : insertedColumns) precoOrder << QString::fromLatin1(PriceColumn::name(col));
    m_insertPreco = m_queue.addKind(QStringLiteral("insert_preco"), precoOrder);
    // SEQUENCIAL_ITEM_PRECO comes last, so writePrice puts the item after the eight field values.
    m_updatePreco = m_queue.addKind(QStringLiteral("update_preco"),
                                    {QStringLiteral("PRECO"), QStringLiteral("PERMITE_DESCONTO"), QStringLiteral("VENDA_LIBERADA"),
                                     QStringLiteral("PERMITE_ALTERAR_PRECO"), QStringLiteral("SOB_CONSULTA"),
                                     QStringLiteral("FORMA_APURACAO_VOLUME_VENDIDO"), QStringLiteral("FORMA_APURACAO"),
                                     QStringLiteral("FATOR_APURACAO"), QStringLiteral("SEQUENCIAL_ITEM_PRECO")});
    m_exclui = m_queue.addKind(QStringLiteral("exclui_item_preco"), {QStringLiteral("SEQUENCIAL_ITEM_PRECO"), QStringLiteral("SEQUENCIAL_PRODUTO"),
                                                                     QStringLiteral("SEQUENCIAL_TABELA_PRECO")});
    // Only the row-by-row mode prepares this query. In grouped mode m_campos stays empty, and
    // ownFields falls back to the row and m_written.
    if (m_rowByRow) m_campos.emplace(SqlStatement::fromCatalogue(connection, QStringLiteral("campos")));
}

OwnFields ChildTableWriter::ownFields(const PriceRow &row)
{
    const double item = row.number(SEQUENCIAL_ITEM_PRECO);
    if (m_campos) {
        // Q_Campos: the child item as it is stored now.
        SqlStatement &st = *m_campos;
        st.setParam(QStringLiteral("SEQUENCIAL_ITEM_PRECO"), item);
        st.open();
        OwnFields f;
        // When no stored row is found, every field keeps the default of a default-constructed
        // OwnFields.
        if (st.next()) {
            f = {st.value(QStringLiteral("PERMITE_DESCONTO")), st.value(QStringLiteral("VENDA_LIBERADA")),
                 st.value(QStringLiteral("PERMITE_ALTERAR_PRECO")), st.value(QStringLiteral("SOB_CONSULTA")),
                 st.value(QStringLiteral("FORMA_APURACAO")), st.value(QStringLiteral("FATOR_APURACAO"))};
        }
        // Closed before returning so that the next call can set the parameter and open it again.
        st.close();
        return f;
    }
    // Read with the rows; an item this table already updated (a product with two base items) as written.
    const auto it = m_written.constFind(qint64(item));
    if (it != m_written.constEnd()) return it.value();
    // Otherwise the ATUAL_ columns, read with the row, give the item's fields as they were when
    // the rows were loaded.
    return {row.at(ATUAL_PERMITE_DESCONTO), row.at(ATUAL_VENDA_LIBERADA), row.at(ATUAL_PERMITE_ALTERAR_PRECO),
            row.at(ATUAL_SOB_CONSULTA), row.at(ATUAL_FORMA_APURACAO), row.at(ATUAL_FATOR_APURACAO)};
}

void ChildTableWriter::writePrice(const PriceRow &row, const ChildRowOutcome &o, const CompanyParameters &company, qint64 index)
{
    const double tabela = row.number(SEQUENCIAL_TABELA_PRECO);
    // A header is written whenever the table differs from the previous row's, and zero means none
    // has been written yet. Rows of tables 5, 5, 7 give two headers, and every line of a table
    // shares its header's id.
    if (m_tabela == 0 || m_tabela != tabela) {
        m_idAjuste = m_sqAjuste.next();
        m_queue.add(m_insertAjuste, QVariantList{m_idAjuste, tabela}, index);
    }
    m_tabela = tabela;
    const double produto = row.number(SEQUENCIAL_PRODUTO);
    m_queue.add(m_insertItemAjuste, QVariantList{m_idAjuste, produto, o.precoAnteriorGravado, o.precoBase, o.precoCalculado, double(o.situacao)},
                index);
    using TypeMapping::number;
    // An insert takes precedence: a row with both inserts and updates set queues only the insert.
    if (o.inserts) {
        const QString tipo = row.at(TIPO_PRECO).toString();
        // Example: a row typed CO with the reference typed CO keeps DESCONTO. CO against UN, or
        // any other type, writes 0.
        const bool keepDiscount = (tipo == u"CO" || tipo == u"UN") && tipo == tipoPrecoReferencia;
        // A null or empty expiry string is passed on as a null date instead of being converted.
        const QVariant vencimento = row.at(VENCIMENTO_CUSTO);
        const QVariant condicao = row.at(SEQUENCIAL_CONDICAO_PAGAMENTO);
        QVariantList values{produto,
                            tabela,
                            o.valor,
                            number(condicao.isNull() ? QVariant() : QVariant(condicao.toDouble())),
                            keepDiscount ? row.number(DESCONTO) : 0.0,
                            TypeMapping::dateTime(vencimento.toString().isEmpty() ? QVariant() : vencimento)};
        for (PriceColumn::Id c : insertedColumns) values << number(row.at(c));
        m_queue.add(m_insertPreco, std::move(values), index);
    } else if (o.updates) {
        // The new fields are computed from what the item holds now, so in grouped mode a second
        // base item of the same product builds on the first one's update.
        const OwnFields own = ownFields(row);
        const OwnFields next = ChildPriceCalculation::updatedFields(row, own, company);
        const double item = row.number(SEQUENCIAL_ITEM_PRECO);
        m_queue.add(m_updatePreco,
                    QVariantList{o.valor, number(next.permiteDesconto), number(next.vendaLiberada), number(next.permiteAlterarPreco),
                                 number(next.sobConsulta), ChildPriceCalculation::volumeParameter(company), number(next.formaApuracao),
                                 number(next.fatorApuracao), item},
                    index, qint64(item));
        // What the update left in the item, for a later row of the same item.
        if (!m_rowByRow) m_written.insert(qint64(item), ChildPriceCalculation::storedAfterUpdate(next, own, company));
    }
}

void ChildTableWriter::writeRemoval(const PriceRow &row, const ChildRowOutcome &o, qint64 index)
{
    const double produto = row.number(SEQUENCIAL_PRODUTO), tabela = row.number(SEQUENCIAL_TABELA_PRECO);
    // The removal block is queued only when the outcome removes, but the count action below is
    // queued for every row.
    if (o.removes) m_queue.add(m_exclui, QVariantList{row.number(SEQUENCIAL_ITEM_PRECO), produto, tabela}, index);
    // Counted once the row's blocks are stored.
    qint64 Counts::*field = o.count == ChildRowOutcome::Written         ? &Counts::gravados
                            : o.count == ChildRowOutcome::FormulaFailed ? &Counts::errosFormula
                            : o.count == ChildRowOutcome::ErrorValue    ? &Counts::valoresErro
                                                                        : &Counts::semAlteracao;
    // Because the increment is queued as an action, it runs only once the row's blocks are stored,
    // so rows of a failed block stay uncounted.
    m_queue.addAction([this, field] { ++(m_counts.*field); });
}
