#pragma once

#include "FormulaWorkbook.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>

class DbConnection;
class PricingReport;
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
    ATUAL_FORMA_APURACAO, ATUAL_FATOR_APURACAO, Count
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
};

// What the propagation did with one child price row, for whoever wants to show it (the preview).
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
};

// What one child table ended with, once its unit committed (or failed): the rows written (updated, inserted
// or removed), those left as they were by the company's rules, those left without a price because the
// formula could not be used or gave an error value, and the database's message when the table ended early.
struct ChildTableResult
{
    QString tabela;
    qint64 gravados = 0, semAlteracao = 0, errosFormula = 0, valoresErro = 0;
    QString erroBanco;
    bool complete() const { return errosFormula == 0 && valoresErro == 0 && erroBanco.isEmpty(); }
};

// What was not written, table by table, in words (empty when every table is complete): the final box of the
// screen, the preview and the command-line tool say the same.
QString pendingText(const QList<ChildTableResult> &tables, QChar lineBreak = u'\n');

// Recomputes every direct child price table of a price table from the child's stored formula: each
// product's price is evaluated in the formula workbook (16 named variables in column B of its first
// sheet), written to the child table, inserted or removed as the company allows, and recorded as
// price-adjustment rows. An error ends only the child table it happened in.
//
// Each child table is one unit of work: one transaction, its blocks sent in batches (BlockQueue), so that what
// a failure leaves is exactly what blocks committed one by one would leave. What cannot change during the run is read
// once: the company parameters per child table, the child item's own fields with the rows, the formula
// parsed once. The row-by-row mode does the same work the long way (every block commits by itself, the
// parameters and the item's fields are read for every row, eleven recalculations); it gives the same results
// and serves to compare against.
class ChildTablePropagation
{
public:
    enum class Mode { Grouped, RowByRow };

    ChildTablePropagation(DbConnection &connection, FormulaWorkbook &workbook, PricingReport *report = nullptr);
    ~ChildTablePropagation();

    // The company whose parameters apply, and the price type of the reference table's own base-table row
    // (empty when it has none).
    double vEmpresaAlmoxarifado = 0;
    QString tipoPrecoReferencia;
    Mode mode = Mode::Grouped;
    // Called for every child price row written (the rows before a failing one; not the failing one).
    std::function<void(const ChildRowOutcome &)> onRow;
    // Rows sent per execution inside a unit (1: one execution per block).
    int batchRows = 1000;

    // True when at least one child price row was processed.
    bool AtualizarTabelasFilhas(double tabelaBase);
    // After a run: the child tables (by number) that ended early on a database error, and those where a
    // formula could not be set for some product.
    QStringList tabelasComErro, tabelasComFalhaFormula;
    QList<ChildTableResult> resultados;

    void PrepararPlanilhaFormula();
    void DefinirVariavelFormula(int sheet, const QString &column, int row, const QString &name);
    void CarregarVariaveisFormula(const PriceRow &priceRow);
    void GravarPrecoTabelaFilha(const PriceRow &priceRow);

    static const char *const variableNames[16];

private:
    struct Statements;
    struct CompanyParameters
    {
        bool insere = false, exclui = false;
        // Q_Parametros
        bool permiteDesconto = false, vendaLiberada = false, permiteAlterarPrecoVenda = false, sobConsulta = false;
        QVariant formaApuracaoVolumeVendido;
    };
    struct OwnFields
    {
        QVariant permiteDesconto, vendaLiberada, permiteAlterarPreco, sobConsulta, formaApuracao, fatorApuracao;
    };

    FormulaWorkbook::NumberResult valor() const;
    struct Counts
    {
        qint64 gravados = 0, semAlteracao = 0, errosFormula = 0, valoresErro = 0;
    };
    Counts *m_counts = nullptr; // the table being written: counted as its blocks are stored
    void report(const QString &message, const QString &formulaTable = {});
    CompanyParameters readCompanyParameters();
    OwnFields ownFields(const PriceRow &row);
    void processChildTable(double filha, bool &atualizou, QString &produto, QString &numeroTabela);

    DbConnection &m_connection;
    FormulaWorkbook &m_workbook;
    PricingReport *m_report;
    std::unique_ptr<Statements> m_st;
    double tabela_preco = 0;
    double vid_ajuste_preco = 0;
    qint64 m_rowIndex = 0; // the row of the table being written, naming its blocks
    // Grouped mode: read once per child table.
    CompanyParameters m_company;
    bool m_companyRead = false;
    QHash<qint64, OwnFields> m_written; // child items updated in this table: their fields as now stored
    // The last formula set: its stored text, and what it parsed to (or why it did not).
    QString m_formulaSource;
    std::shared_ptr<const Formula> m_formula;
    QString m_formulaError;
    QString m_tableDescription;
    // The cells of the 16 variable names (rows 2 to 17 of column B), once the names exist.
    struct Cell { int sheet = 0, row = 0, col = 0; };
    std::array<Cell, 16> m_cells;
    bool m_namesReady = false;
    // Messages held while a unit holds the write lock, shown once it is committed.
    QList<std::pair<QString, QString>> m_pendingErrors; // (table of a formula failure or empty, message)
    bool m_holdErrors = false;
};
