#pragma once

#include "FormulaWorkbook.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <memory>

struct Formula;

// The columns of a child price row the propagation reads.
namespace PriceColumn {
enum Id {
    NUMERO_TABELA, TIPO_PRECO, SEQUENCIAL_TABELA_PRECO, PERCENTUAL_COMISSAO, PERCENTUAL_INVESTIMENTOS,
    PERCENTUAL_TAXA_CONTRATUAL, PERCENTUAL_PRAZO_PAGAMENTO, PERCENTUAL_IMPOSTOS, FRETE_KG, FRETE_TONELADA, QUANTIDADE_KM,
    FORMULA, PERCENTUAL_MARGEM, SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, SEQUENCIAL_ITEM_PRECO, PRECO, PRECO_BASE, NAO_TEM_BASE,
    NOVO_PRODUTO, SEQUENCIAL_CONDICAO_PAGAMENTO, PERMITE_DESCONTO, CALCULO_AUTOMATICO, COMISSAO, DESCONTO, ALTERADO,
    VENDA_LIBERADA, PERMITE_ALTERAR_PRECO, ALTERADO2, PRECO_CUSTO, VENCIMENTO_CUSTO, SOB_CONSULTA, FORMA_APURACAO,
    FATOR_APURACAO, ATUAL_PERMITE_DESCONTO, ATUAL_VENDA_LIBERADA, ATUAL_PERMITE_ALTERAR_PRECO, ATUAL_SOB_CONSULTA,
    ATUAL_FORMA_APURACAO, ATUAL_FATOR_APURACAO, DESC_PRODUTO, Count
};
const char *name(Id id);
} // namespace PriceColumn

// Where each known column sits in a row of the child price rows, found once per statement.
struct PriceRowLayout
{
    explicit PriceRowLayout(QStringList columnNames);
    QStringList names;
    std::array<int, PriceColumn::Count> index;
};

// One child price row, read ahead of the writes that change the items it comes from.
struct PriceRow
{
    std::shared_ptr<const PriceRowLayout> layout;
    QVariantList values;
    QVariant value(const QString &column) const;
    QVariant at(PriceColumn::Id c) const
    {
        const int i = layout->index[size_t(c)];
        return i >= 0 ? values.value(i) : QVariant();
    }
    double number(PriceColumn::Id c) const;  // 0 when null
    QString text(PriceColumn::Id c) const;   // a number as the database would write it
};

// The company's parameters that decide what a child table gets (read once per table, or once per row in the
// row-by-row mode).
struct CompanyParameters
{
    bool insere = false, exclui = false;
    // Q_Parametros
    bool permiteDesconto = false, vendaLiberada = false, permiteAlterarPrecoVenda = false, sobConsulta = false;
    QVariant formaApuracaoVolumeVendido;
};

// A child item's own flags: as stored, and as an update leaves them.
struct OwnFields
{
    QVariant permiteDesconto, vendaLiberada, permiteAlterarPreco, sobConsulta, formaApuracao, fatorApuracao;
};

// What the propagation does with one child price row: the decision (its price, what the adjustment line
// records, which writes it takes) and, when described, the words the preview shows.
struct ChildRowOutcome
{
    QString tabela, descricaoTabela;   // the child table's number and description
    QString codigo, descricao;         // the product
    double precoAnterior = 0, precoBase = 0, valor = 0;
    bool hasPrecoAnterior = false;
    int situacao = 0;                  // as the adjustment line records it
    enum Action { Updated, Inserted, Deleted, NotWritten } action = NotWritten;
    QString why;                       // why a price was or was not written
    QString formula;                   // as stored
    bool formulaError = false;
    QString errorValue;                // the formula's result was this error value ("#DIV/0!"): no price
    double variables[16] = {};         // the formula variables as loaded (valor: the result)

    // The decision, always set.
    double precoAnteriorGravado = 0;   // the adjustment line's previous price (0 for a product new to the table)
    double precoCalculado = 0;         // the adjustment line's calculated price
    bool inserts = false;              // the product gets an item in the child table
    bool updates = false;              // the child item gets the new price and flags
    bool removes = false;              // the child item is removed (the company removes what the base lacks)
    // How the table's counts take the row.
    enum Count { Written, Unchanged, FormulaFailed, ErrorValue } count = Unchanged;
};

// Computes a child price row's outcome from the child table's stored formula, with no database access: the
// 16 named variables (column B of the formula workbook's first sheet) are loaded from the row, the formula
// is parsed once per text and evaluated, the result rounded to the price column's scale, and the company's
// rules decide what is written. The application and the preview (which is the application, rolled back)
// share it through ChildTablePropagation.
class ChildPriceCalculation
{
public:
    explicit ChildPriceCalculation(FormulaWorkbook &workbook) : m_workbook(workbook) {}

    static const char *const variableNames[16];

    void PrepararPlanilhaFormula();
    void DefinirVariavelFormula(int sheet, const QString &column, int row, const QString &name);
    // Loads the row's variables and formula; false when the stored formula cannot be used (formulaFailure()
    // says why, and valor reads 0: no price is written for the product).
    bool CarregarVariaveisFormula(const PriceRow &priceRow);
    QString formulaFailure() const { return m_formulaError; }
    void recalculate(int times = 1);

    // The outcome of the row whose variables were loaded and recalculated. `described` adds the words of
    // the preview (table, product, why, variables).
    ChildRowOutcome outcome(const PriceRow &row, const CompanyParameters &company, bool described) const;
    // The flags an update writes to the child item, under the company's rules, from the base item's row and
    // the child item's own.
    static OwnFields updatedFields(const PriceRow &row, const OwnFields &own, const CompanyParameters &company);
    // What the update leaves in the item (the database keeps some of its own where they are set).
    static OwnFields storedAfterUpdate(const OwnFields &written, const OwnFields &own, const CompanyParameters &company);
    // The FORMA_APURACAO_VOLUME_VENDIDO value an update binds.
    static QVariant volumeParameter(const CompanyParameters &company);

private:
    FormulaWorkbook::NumberResult valor() const;

    FormulaWorkbook &m_workbook;
    // The last formula set: its stored text, and what it parsed to (or why it did not).
    QString m_formulaSource;
    std::shared_ptr<const Formula> m_formula;
    QString m_formulaError;
    // The cells of the 16 variable names (rows 2 to 17 of column B), once the names exist.
    struct Cell { int sheet = 0, row = 0, col = 0; };
    std::array<Cell, 16> m_cells;
    bool m_namesReady = false;
};
