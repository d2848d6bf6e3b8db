/*
 * Works out the prices of a child price table in a formula workbook. Sixteen named cells in column
 * B of sheet 0 receive a price row's values; the row's formula goes into the "valor" cell, and
 * recalculation gives the new price. Per row, the order is: CarregarVariaveisFormula (which
 * prepares the names on first use), then recalculate, then outcome, which rounds valor and decides
 * whether the row is inserted, updated, deleted or left alone, with a reason. The parsed formula
 * is cached by its source text. PriceRowLayout maps PriceColumn ids to positions in a result's
 * column list. updatedFields and storedAfterUpdate decide which flags come from the base row and
 * which the child row keeps.
 */
#include "ChildPriceCalculation.h"

#include "DecimalNumber.h"
#include "FormulaParser.h"
#include "FormulaValue.h"
#include "SharedRoutines.h"
#include "TypeMapping.h"

using namespace PriceColumn;

// The order matches variableColumns. Index 10, "valor", is the result cell read back as
// m_cells[10].
const char *const ChildPriceCalculation::variableNames[16] = {
    "percentual_comissao", "percentual_margem", "percentual_investimento", "percentual_taxa_contratual",
    "percentual_prazo_pagto", "percentual_imposto", "preco_base", "frete_kg", "frete_tonelada", "quilometragem", "valor",
    "permite_desconto", "venda_liberada", "sob_consulta", "permite_alterar_preco", "forma_apuracao"};

namespace {
// Indexed by PriceColumn::Id, so the names must stay in the enum's order.
const char *const columnNames[PriceColumn::Count] = {
    "NUMERO_TABELA", "TIPO_PRECO", "SEQUENCIAL_TABELA_PRECO", "PERCENTUAL_COMISSAO", "PERCENTUAL_INVESTIMENTOS",
    "PERCENTUAL_TAXA_CONTRATUAL", "PERCENTUAL_PRAZO_PAGAMENTO", "PERCENTUAL_IMPOSTOS", "FRETE_KG", "FRETE_TONELADA",
    "QUANTIDADE_KM", "FORMULA", "PERCENTUAL_MARGEM", "SEQUENCIAL_PRODUTO", "CODIGO_PRODUTO", "SEQUENCIAL_ITEM_PRECO", "PRECO",
    "PRECO_BASE", "NAO_TEM_BASE", "NOVO_PRODUTO", "SEQUENCIAL_CONDICAO_PAGAMENTO", "PERMITE_DESCONTO", "CALCULO_AUTOMATICO",
    "COMISSAO", "DESCONTO", "ALTERADO", "VENDA_LIBERADA", "PERMITE_ALTERAR_PRECO", "ALTERADO2", "PRECO_CUSTO",
    "VENCIMENTO_CUSTO", "SOB_CONSULTA", "FORMA_APURACAO", "FATOR_APURACAO", "ATUAL_PERMITE_DESCONTO", "ATUAL_VENDA_LIBERADA",
    "ATUAL_PERMITE_ALTERAR_PRECO", "ATUAL_SOB_CONSULTA", "ATUAL_FORMA_APURACAO", "ATUAL_FATOR_APURACAO", "DESC_PRODUTO"};

// The child price row column each variable receives (rows 2 to 17 of column B); valor holds the formula.
constexpr int noColumn = -1;
// "valor" has no column, so loading a row never overwrites the formula cell with a number. In
// outcome's variable list, that slot reports the result V instead.
const int variableColumns[16] = {PERCENTUAL_COMISSAO, PERCENTUAL_MARGEM, PERCENTUAL_INVESTIMENTOS, PERCENTUAL_TAXA_CONTRATUAL,
                                 PERCENTUAL_PRAZO_PAGAMENTO, PERCENTUAL_IMPOSTOS, PRECO_BASE, FRETE_KG, FRETE_TONELADA,
                                 QUANTIDADE_KM, noColumn, PERMITE_DESCONTO, VENDA_LIBERADA, SOB_CONSULTA, PERMITE_ALTERAR_PRECO,
                                 FORMA_APURACAO};
constexpr std::uint32_t blue = 0x0000FF;
} // namespace

const char *PriceColumn::name(Id id)
{
    return columnNames[size_t(id)];
}

// index[c] is the position of column c's name in the given list, or -1 when the list lacks it. The
// match is case-sensitive, so the list must use the upper-case names.
PriceRowLayout::PriceRowLayout(QStringList columnNames) : names(std::move(columnNames))
{
    for (int c = 0; c < PriceColumn::Count; ++c) index[size_t(c)] = int(names.indexOf(QString::fromLatin1(::columnNames[c])));
}

QVariant PriceRow::value(const QString &column) const
{
    // Looks the name up in upper case and gives a null variant when the column is absent.
    const qsizetype i = layout->names.indexOf(column.toUpper());
    return i >= 0 ? values.value(i) : QVariant();
}

double PriceRow::number(PriceColumn::Id column) const
{
    const int i = layout->index[size_t(column)];
    // A missing column, a short row or a null value all read as 0. For example, a row without
    // NOVO_PRODUTO counts as not new.
    if (i < 0 || i >= values.size()) return 0;
    const QVariant &v = values.at(i);
    return v.isNull() ? 0 : v.toDouble();
}

QString PriceRow::text(PriceColumn::Id column) const
{
    const QVariant v = at(column);
    // Doubles use up to 15 significant digits, so a stored 12.0 gives "12" rather than "12.0".
    if (v.metaType().id() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

void ChildPriceCalculation::DefinirVariavelFormula(int sheet, const QString &column, int row, const QString &name)
{
    // The name points at an absolute cell on the sheet; for example, column "B", row 2 gives
    // "<sheet>!$B$2". The caption goes into column A of the same row, at zero-based row - 1.
    m_workbook.addName(name, m_workbook.sheetName(sheet) + QStringLiteral("!$") + column + QStringLiteral("$") + QString::number(row));
    m_workbook.setText(sheet, row - 1, 0, name + u':');
    m_workbook.setFontColor(sheet, row - 1, 0, blue);
}

void ChildPriceCalculation::PrepararPlanilhaFormula()
{
    // The sheet is cleared on every call, which drops the previous row's values and formula, but
    // the names are defined once.
    m_workbook.clearSheet(0);
    // Names are never removed from the workbook: once all exist, they exist for the rest of the run.
    if (m_namesReady) return;
    for (int i = 0; i < 16; ++i) {
        const QString name = QString::fromLatin1(variableNames[i]);
        // Names already in the workbook are reused. Each name's cell is then resolved from its
        // upper-case entry and cached in m_cells, so later rows skip the name lookup.
        if (m_workbook.findName(name) < 0) DefinirVariavelFormula(0, QStringLiteral("B"), i + 2, name);
        const FormulaWorkbook::NameRef *ref = m_workbook.nameRef(name.toUpper());
        m_cells[size_t(i)] = {ref->sheet, ref->row, ref->col};
    }
    m_namesReady = true;
}

bool ChildPriceCalculation::CarregarVariaveisFormula(const PriceRow &priceRow)
{
    // Returns false only when the row's formula cannot be parsed; a blank formula succeeds.
    if (!m_namesReady) PrepararPlanilhaFormula();
    for (int i = 0; i < 16; ++i)
        if (variableColumns[i] != noColumn) {
            const Cell &c = m_cells[size_t(i)];
            m_workbook.setNumber(c.sheet, c.row, c.col, priceRow.number(PriceColumn::Id(variableColumns[i])));
        }
    const Cell &valorCell = m_cells[10];
    const QString source = priceRow.at(FORMULA).toString();
    const QString formula = source.trimmed();
    if (formula.isEmpty()) {
        // Without a formula the child price is the base price, a numeric constant formula.
        auto constant = std::make_shared<Formula>();
        FormulaNode n;
        n.kind = FormulaNode::Kind::Number;
        n.number = priceRow.number(PRECO_BASE);
        constant->nodes.push_back(n);
        m_workbook.setFormula(valorCell.sheet, valorCell.row, valorCell.col, std::move(constant));
        return true;
    }
    // The stored formula is the same for every row of a child table: joined and parsed once.
    const bool known = (m_formula || !m_formulaError.isEmpty()) && source == m_formulaSource;
    if (!known) {
        m_formulaSource = source;
        m_formula.reset();
        m_formulaError.clear();
        try {
            m_formula = m_workbook.parsed(JoinLines(formula));
        } catch (const FormulaParseError &e) {
            m_formulaError = e.message();
        }
    }
    if (m_formula) {
        m_workbook.setFormula(valorCell.sheet, valorCell.row, valorCell.col, m_formula);
        return true;
    }
    // valor keeps no formula (the sheet was cleared) and reads 0.
    return false;
}

void ChildPriceCalculation::recalculate(int times)
{
    // The workbook recalculates in dependency order: once gives what repeated recalculations give.
    for (int r = 0; r < times; ++r) m_workbook.recalculate();
}

FormulaWorkbook::NumberResult ChildPriceCalculation::valor() const
{
    // Before the names are prepared, the value is read through the name instead of the cached
    // cell.
    return m_namesReady ? m_workbook.cellNumber(m_cells[10].sheet, m_cells[10].row, m_cells[10].col)
                        : m_workbook.nameNumber(QStringLiteral("valor"));
}

ChildRowOutcome ChildPriceCalculation::outcome(const PriceRow &row, const CompanyParameters &company, bool described) const
{
    ChildRowOutcome o;
    // The price as its column keeps it (NUMBER(14,4)), rounded here so that no database rounds it otherwise.
    // A formula whose result is an error value gives 0: the product gets no new price, and that is said.
    const FormulaWorkbook::NumberResult resultado = valor();
    // For example, a result of 12.34567 gives V = 12.3457.
    const double V = resultado.ok() ? DecimalNumber::round(resultado.value, 4) : 0;
    const QString formulaText = row.at(FORMULA).toString();
    // A parse failure is recognised when the row's non-blank formula is exactly the source that
    // last failed.
    o.formulaError = !formulaText.trimmed().isEmpty() && !m_formulaError.isEmpty() && formulaText == m_formulaSource;
    if (!resultado.ok() && !o.formulaError) o.errorValue = FormulaValue::errorText(resultado.error);
    const int naoTemBase = int(row.number(NAO_TEM_BASE));
    const int novoProduto = int(row.number(NOVO_PRODUTO));
    // A product the company removes from the child table needs no price: its formula's error is no failure.
    o.removes = company.exclui && naoTemBase == 1;
    if (o.removes) o.errorValue.clear();
    o.valor = V;
    o.precoBase = row.number(PRECO_BASE);
    o.precoAnterior = row.number(PRECO);
    o.hasPrecoAnterior = !row.at(PRECO).isNull();
    o.precoAnteriorGravado = o.precoAnterior;
    o.precoCalculado = V;
    // A row missing from the base with a zero base price gets situation 1 and a computed price of
    // 0. A new product with a non-zero V that the company inserts gets situation 2 and a previous
    // stored price of 0.
    if (naoTemBase == 1 && o.precoBase == 0) {
        o.situacao = 1;
        o.precoCalculado = 0;
    } else if (novoProduto == 1 && V != 0 && company.insere) {
        o.situacao = 2;
        o.precoAnteriorGravado = 0;
    }
    o.inserts = V != 0 && novoProduto == 1 && company.insere;
    // An update needs a non-zero V, a row present in the base with a non-zero base price, and a
    // product that is not new. For example, NAO_TEM_BASE 0, NOVO_PRODUTO 0, PRECO_BASE 10 and V
    // 12.3457 gives Updated.
    o.updates = V != 0 && !o.inserts && naoTemBase != 1 && o.precoBase != 0 && novoProduto == 0;
    // The cases are checked in order: a removal counts as written even when its formula failed,
    // and a parse failure outranks an error value.
    o.count = o.removes                ? ChildRowOutcome::Written
              : o.formulaError         ? ChildRowOutcome::FormulaFailed
              : !o.errorValue.isEmpty() ? ChildRowOutcome::ErrorValue
              : o.inserts || o.updates ? ChildRowOutcome::Written
                                       : ChildRowOutcome::Unchanged;
    o.action = o.removes ? ChildRowOutcome::Deleted
               : V == 0  ? ChildRowOutcome::NotWritten
               : o.inserts ? ChildRowOutcome::Inserted
               : o.updates ? ChildRowOutcome::Updated
                           : ChildRowOutcome::NotWritten;
    // Callers that only count rows stop here, before the descriptive texts are built.
    if (!described) return o;

    o.tabela = row.text(NUMERO_TABELA);
    o.codigo = row.text(CODIGO_PRODUTO);
    o.descricao = row.at(DESC_PRODUTO).toString();
    o.formula = formulaText;
    // The slot for "valor" receives the computed price V.
    for (int i = 0; i < 16; ++i) o.variables[i] = variableColumns[i] != noColumn ? row.number(PriceColumn::Id(variableColumns[i])) : V;
    switch (o.action) {
    case ChildRowOutcome::Deleted:
        o.why = QStringLiteral("produto só na tabela filha: excluído (a empresa exclui produtos que a base não tem)");
        break;
    case ChildRowOutcome::Inserted:
        o.why = QStringLiteral("produto só na tabela base: incluído na filha com o valor da fórmula");
        break;
    case ChildRowOutcome::Updated: o.why = QStringLiteral("preço gravado arredondado a 4 casas"); break;
    case ChildRowOutcome::NotWritten:
        if (V == 0) {
            o.why = o.formulaError          ? QStringLiteral("a fórmula não pôde ser usada: preço não gravado")
                    : !o.errorValue.isEmpty() ? QStringLiteral("a fórmula deu o valor de erro %1: preço não gravado").arg(o.errorValue)
                                              : QStringLiteral("a fórmula deu 0: preço não gravado");
        } else if (novoProduto == 1) {
            o.why = QStringLiteral("produto só na tabela base: a empresa não inclui produtos novos");
        } else {
            o.why = naoTemBase == 1 ? QStringLiteral("produto sem preço na tabela base") : QStringLiteral("preço base 0: preço não gravado");
        }
        break;
    }
    return o;
}

OwnFields ChildPriceCalculation::updatedFields(const PriceRow &row, const OwnFields &own, const CompanyParameters &company)
{
    const QVariant &volume = company.formaApuracaoVolumeVendido;
    const QVariant baseForma = row.at(FORMA_APURACAO);
    // Measurement method and factor are copied from the base only when the company's setting is 1
    // and the base method is a non-null 0, 1 or 2. For example, a base method of 3 leaves the
    // child's own values.
    const bool copyForma = volume.toInt() == 1 && !baseForma.isNull() && baseForma.toInt() >= 0 && baseForma.toInt() <= 2;
    OwnFields next;
    // For each flag, the company setting chooses between the base row's value and the child row's
    // own value.
    next.permiteDesconto = company.permiteDesconto ? row.at(PERMITE_DESCONTO) : own.permiteDesconto;
    next.vendaLiberada = company.vendaLiberada ? row.at(VENDA_LIBERADA) : own.vendaLiberada;
    next.permiteAlterarPreco = company.permiteAlterarPrecoVenda ? row.at(PERMITE_ALTERAR_PRECO) : own.permiteAlterarPreco;
    next.sobConsulta = company.sobConsulta ? row.at(SOB_CONSULTA) : own.sobConsulta;
    next.formaApuracao = copyForma ? baseForma : own.formaApuracao;
    next.fatorApuracao = copyForma ? row.at(FATOR_APURACAO) : own.fatorApuracao;
    return next;
}

QVariant ChildPriceCalculation::volumeParameter(const CompanyParameters &company)
{
    const QVariant &volume = company.formaApuracaoVolumeVendido;
    // The setting as a whole number, or null when unset, mapped through TypeMapping::number.
    return TypeMapping::number(volume.isNull() ? QVariant() : QVariant(volume.toInt()));
}

OwnFields ChildPriceCalculation::storedAfterUpdate(const OwnFields &written, const OwnFields &own, const CompanyParameters &company)
{
    // Non-null "venda liberada" and "sob consulta" values of the child row replace what was
    // written. A null setting reads as 0, so the written method and factor are kept.
    OwnFields stored = written;
    if (!own.vendaLiberada.isNull()) stored.vendaLiberada = own.vendaLiberada;
    if (!own.sobConsulta.isNull()) stored.sobConsulta = own.sobConsulta;
    if (volumeParameter(company).toInt() != 0) {
        stored.formaApuracao = own.formaApuracao;
        stored.fatorApuracao = own.fatorApuracao;
    }
    return stored;
}
