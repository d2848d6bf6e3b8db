/*
 * Recomputes the prices of every child table of a base price table and writes them to the
 * database. AtualizarTabelasFilhas lists the child tables and reads each one's price rows into
 * memory. For each row, PrepararPlanilhaFormula clears sheet 0 and defines the named cells,
 * CarregarVariaveisFormula fills them and sets the formula in valor, the workbook is recalculated,
 * and GravarPrecoTabelaFilha writes an adjustment item and the price change. tabela_preco and
 * vid_ajuste_preco carry the current adjustment across rows and are reset for each child table.
 * Failures go to the optional reportError callback instead of propagating out of
 * AtualizarTabelasFilhas.
 */
#include "ChildTablePropagation.h"

#include "DatabaseError.h"
#include "DbConnection.h"
#include "FormulaParser.h"
#include "FormulaWorkbook.h"
#include "SharedRoutines.h"
#include "SqlStatement.h"

#include <QDateTime>

// Each name at index i pairs with variableColumns[i] and is placed in column B, row i+2:
// percentual_comissao lands in row 2 and forma_apuracao in row 17.
const char *const ChildTablePropagation::variableNames[16] = {
    "percentual_comissao", "percentual_margem", "percentual_investimento", "percentual_taxa_contratual",
    "percentual_prazo_pagto", "percentual_imposto", "preco_base", "frete_kg", "frete_tonelada", "quilometragem", "valor",
    "permite_desconto", "venda_liberada", "sob_consulta", "permite_alterar_preco", "forma_apuracao"};

namespace {
// The child price row column each variable receives (rows 2 to 17 of column B); valor holds the formula.
const char *const variableColumns[16] = {
    "PERCENTUAL_COMISSAO", "PERCENTUAL_MARGEM", "PERCENTUAL_INVESTIMENTOS", "PERCENTUAL_TAXA_CONTRATUAL",
    "PERCENTUAL_PRAZO_PAGAMENTO", "PERCENTUAL_IMPOSTOS", "PRECO_BASE", "FRETE_KG", "FRETE_TONELADA", "QUANTIDADE_KM", nullptr,
    "PERMITE_DESCONTO", "VENDA_LIBERADA", "SOB_CONSULTA", "PERMITE_ALTERAR_PRECO", "FORMA_APURACAO"};
// The font colour given to each variable's label cell in column A.
constexpr std::uint32_t blue = 0x0000FF;

// A null value reads as 0, so the checks below treat a null column the same as a zero.
double number(const PriceRow &row, const char *column)
{
    const QVariant v = row.value(QString::fromLatin1(column));
    return v.isNull() ? 0 : v.toDouble();
}

// Doubles are printed with 15 significant digits, so a product code read as 123.0 shows as "123"
// in error messages.
QString text(const PriceRow &row, const char *column)
{
    const QVariant v = row.value(QString::fromLatin1(column));
    if (v.metaType().id() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}
} // namespace

ChildTablePropagation::ChildTablePropagation(DbConnection &connection, FormulaWorkbook &workbook)
    : m_connection(connection), m_workbook(workbook)
{
}

// Binds the name to an absolute cell, for example preco_base at row 8 becomes "<sheet>!$B$8". It
// then writes the label "preco_base:" into column A of that same row; the row is zero-based in
// setText, hence row - 1.
void ChildTablePropagation::DefinirVariavelFormula(int sheet, const QString &column, int row, const QString &name)
{
    m_workbook.addName(name, m_workbook.sheetName(sheet) + QStringLiteral("!$") + column + QStringLiteral("$") + QString::number(row));
    m_workbook.setText(sheet, row - 1, 0, name + u':');
    m_workbook.setFontColor(sheet, row - 1, 0, blue);
}

// The sheet is cleared for every row, but a name is defined only when findName does not find it.
// The first row therefore creates the names, and later rows reuse them.
void ChildTablePropagation::PrepararPlanilhaFormula()
{
    m_workbook.clearSheet(0);
    for (int i = 0; i < 16; ++i) {
        const QString name = QString::fromLatin1(variableNames[i]);
        if (m_workbook.findName(name) < 0) DefinirVariavelFormula(0, QStringLiteral("B"), i + 2, name);
    }
}

// All variables except valor receive numbers from the row; valor receives either the row's formula
// or its base price.
void ChildTablePropagation::CarregarVariaveisFormula(const PriceRow &priceRow)
{
    for (int i = 0; i < 16; ++i)
        if (variableColumns[i]) m_workbook.setNameNumber(QString::fromLatin1(variableNames[i]), number(priceRow, variableColumns[i]));
    const QString formula = priceRow.value(QStringLiteral("FORMULA")).toString().trimmed();
    if (formula.isEmpty()) {
        // Without a formula the child price is the base price.
        m_workbook.setNameFormula(QStringLiteral("valor"), QString::number(number(priceRow, "PRECO_BASE"), 'g', 17));
        return;
    }
    try {
        // Only a FormulaParseError is handled here; any other exception reaches the handler in
        // AtualizarTabelasFilhas and ends that child table.
        m_workbook.setNameFormula(QStringLiteral("valor"), JoinLines(formula));
    } catch (const FormulaParseError &e) {
        if (reportError)
            reportError(QStringLiteral("Falha no preço do produto de código ") + text(priceRow, "CODIGO_PRODUTO") + QStringLiteral(" da tabela ")
                        + text(priceRow, "NUMERO_TABELA") + QStringLiteral(" -> ") + e.message());
        // valor keeps no formula (the sheet was cleared) and reads 0: no price is written for this product.
    }
}

double ChildTablePropagation::valor() const
{
    // A formula whose result is an error value gives 0: the product gets no new price.
    const FormulaWorkbook::NumberResult r = m_workbook.nameNumber(QStringLiteral("valor"));
    return r.ok() ? r.value : 0;
}

void ChildTablePropagation::GravarPrecoTabelaFilha(const PriceRow &row)
{
    // V == 0 means no price is inserted or updated below, but the adjustment item is still
    // written.
    const double V = valor();
    bool insere = false, exclui = false;
    {
        SqlStatement st = SqlStatement::fromCatalogue(m_connection, QStringLiteral("parametros_produto_base"));
        st.setParam(QStringLiteral("CODIGO_EMPRESA"), vEmpresaAlmoxarifado);
        st.open();
        if (st.next()) {
            // A flag counts only when it is exactly 1 and not null; when the query returns no row,
            // both stay false.
            insere = st.value(QStringLiteral("INSERE_PRODUTO_BASE")).toInt() == 1 && !st.value(QStringLiteral("INSERE_PRODUTO_BASE")).isNull();
            exclui = st.value(QStringLiteral("EXCLUI_PRODUTO_BASE")).toInt() == 1 && !st.value(QStringLiteral("EXCLUI_PRODUTO_BASE")).isNull();
        }
    }
    // The first row's columns are stored under upper-case names so the lookups below match
    // whatever case the driver reports; when there is no row, the map is empty and every flag
    // reads false.
    QVariantMap params; // Q_Parametros
    {
        SqlStatement st = SqlStatement::fromCatalogue(m_connection, QStringLiteral("parametros"));
        st.setParam(QStringLiteral("codigo_empresa"), vEmpresaAlmoxarifado);
        st.open();
        if (st.next())
            for (int c = 0; c < st.columnCount(); ++c) params.insert(st.columnName(c).toUpper(), st.value(c));
    }
    // A missing key gives an invalid QVariant, whose toInt is 0, so the flag is false.
    auto flag = [&](const char *name) { return params.value(QString::fromLatin1(name)).toInt() == 1; };

    const double tabela = number(row, "SEQUENCIAL_TABELA_PRECO");
    // A new adjustment header is made for the first row of a child table and whenever the table
    // changes. Rows for tables 5, 5, 7 share one header for 5 and open a second one for 7.
    if (tabela_preco == 0 || tabela_preco != tabela) {
        vid_ajuste_preco = NextSequenceValue(m_connection, QStringLiteral("DALVO_VEN.SQ_AJUSTE_PRECO"));
        m_connection.executeCatalogueBlock(QStringLiteral("insert_ajuste"),
                                           {{"ID_AJUSTE_PRECO", vid_ajuste_preco}, {"ID_TABELA_PRECO", tabela}});
    }
    const int naoTemBase = int(number(row, "NAO_TEM_BASE"));
    const int novoProduto = int(number(row, "NOVO_PRODUTO"));
    const double precoBase = number(row, "PRECO_BASE");
    int situacao = 0;
    double precoAnterior = number(row, "PRECO");
    double precoCalculado = V;
    // When there is no base and the base price is 0, situacao is 1 and the calculated price is
    // recorded as 0. When the row is a new product with a nonzero V and insertion is allowed,
    // situacao is 2 and the previous price is recorded as 0. Every other row gets 0.
    if (naoTemBase == 1 && precoBase == 0) {
        situacao = 1;
        precoCalculado = 0;
    } else if (novoProduto == 1 && V != 0 && insere) {
        situacao = 2;
        precoAnterior = 0;
    }
    m_connection.executeCatalogueBlock(QStringLiteral("insert_item_ajuste"),
                                       {{"ID_AJUSTE_PRECO", vid_ajuste_preco}, {"SEQUENCIAL_PRODUTO", number(row, "SEQUENCIAL_PRODUTO")},
                                        {"PRECO_ANTERIOR", precoAnterior}, {"PRECO_BASE", precoBase},
                                        {"PRECO_CALCULADO", precoCalculado}, {"SITUACAO", situacao}});
    if (V != 0) {
        if (novoProduto == 1 && insere) {
            const QString tipo = row.value(QStringLiteral("TIPO_PRECO")).toString();
            // The discount is copied only for types CO or UN that also equal tipoPrecoReferencia;
            // every other case writes 0.
            const bool keepDiscount = (tipo == u"CO" || tipo == u"UN") && tipo == tipoPrecoReferencia;
            const QVariant vencimento = row.value(QStringLiteral("VENCIMENTO_CUSTO"));
            SqlParams p{{"SEQUENCIAL_PRODUTO", number(row, "SEQUENCIAL_PRODUTO")},
                        {"SEQUENCIAL_TABELA_PRECO", tabela},
                        {"PRECO", V},
                        {"SEQUENCIAL_CONDICAO_PAGAMENTO", row.value(QStringLiteral("SEQUENCIAL_CONDICAO_PAGAMENTO")).isNull()
                                                              ? QVariant() : QVariant(number(row, "SEQUENCIAL_CONDICAO_PAGAMENTO"))},
                        {"DESCONTO", keepDiscount ? number(row, "DESCONTO") : 0.0},
                        {"VENCIMENTO_CUSTO", vencimento.isNull() || vencimento.toString().isEmpty() ? QVariant() : vencimento}};
            // These columns are copied from the base row unchanged, nulls included.
            for (const char *c : {"PERMITE_DESCONTO", "CALCULO_AUTOMATICO", "COMISSAO", "ALTERADO", "VENDA_LIBERADA",
                                  "PERMITE_ALTERAR_PRECO", "ALTERADO2", "PRECO_CUSTO", "PERCENTUAL_MARGEM", "SOB_CONSULTA",
                                  "FORMA_APURACAO", "FATOR_APURACAO"})
                p.set(QString::fromLatin1(c), row.value(QString::fromLatin1(c)));
            m_connection.executeCatalogueBlock(QStringLiteral("insert_preco"), p);
        } else if (naoTemBase != 1 && precoBase != 0 && novoProduto == 0) {
            QVariantMap own; // Q_Campos: the child item's own values
            {
                SqlStatement st = SqlStatement::fromCatalogue(m_connection, QStringLiteral("campos"));
                st.setParam(QStringLiteral("SEQUENCIAL_ITEM_PRECO"), number(row, "SEQUENCIAL_ITEM_PRECO"));
                st.open();
                if (st.next())
                    for (int c = 0; c < st.columnCount(); ++c) own.insert(st.columnName(c).toUpper(), st.value(c));
            }
            // When the company flag is 1, the base row's value is used; otherwise the child item's
            // current value is kept. The flag names do not always match the columns, for example
            // SOBCONSULTA for SOB_CONSULTA.
            auto pick = [&](const char *companyFlag, const char *column) {
                return flag(companyFlag) ? row.value(QString::fromLatin1(column)) : own.value(QString::fromLatin1(column));
            };
            const QVariant volume = params.value(QStringLiteral("FORMA_APURACAO_VOLUME_VENDIDO"));
            const int baseForma = row.value(QStringLiteral("FORMA_APURACAO")).toInt();
            // FORMA_APURACAO and FATOR_APURACAO are taken together from the base row only when the
            // company's volume flag is 1 and the base FORMA_APURACAO is a non-null 0, 1 or 2. A
            // base value of 3 keeps the child's own pair.
            const bool copyForma = volume.toInt() == 1 && !row.value(QStringLiteral("FORMA_APURACAO")).isNull() && baseForma >= 0
                                   && baseForma <= 2;
            m_connection.executeCatalogueBlock(
                QStringLiteral("update_preco"),
                {{"PRECO", V},
                 {"PERMITE_DESCONTO", pick("PERMITE_DESCONTO", "PERMITE_DESCONTO")},
                 {"VENDA_LIBERADA", pick("VENDA_LIBERADA", "VENDA_LIBERADA")},
                 {"PERMITE_ALTERAR_PRECO", pick("PERMITE_ALTERAR_PRECO_VENDA", "PERMITE_ALTERAR_PRECO")},
                 {"SOB_CONSULTA", pick("SOBCONSULTA", "SOB_CONSULTA")},
                 {"FORMA_APURACAO_VOLUME_VENDIDO", volume.isNull() ? QVariant() : QVariant(volume.toInt())},
                 {"FORMA_APURACAO", copyForma ? row.value(QStringLiteral("FORMA_APURACAO")) : own.value(QStringLiteral("FORMA_APURACAO"))},
                 {"FATOR_APURACAO", copyForma ? row.value(QStringLiteral("FATOR_APURACAO")) : own.value(QStringLiteral("FATOR_APURACAO"))},
                 {"SEQUENCIAL_ITEM_PRECO", number(row, "SEQUENCIAL_ITEM_PRECO")}});
        }
    }
    // The deletion depends only on the company's EXCLUI flag and NAO_TEM_BASE, not on V.
    if (exclui && naoTemBase == 1)
        m_connection.executeCatalogueBlock(QStringLiteral("exclui_item_preco"),
                                           {{"SEQUENCIAL_ITEM_PRECO", number(row, "SEQUENCIAL_ITEM_PRECO")},
                                            {"SEQUENCIAL_PRODUTO", number(row, "SEQUENCIAL_PRODUTO")},
                                            {"SEQUENCIAL_TABELA_PRECO", tabela}});
    // This is set last so the next row's header check compares against this row's table.
    tabela_preco = tabela;
}

// Returns true when at least one row completed GravarPrecoTabelaFilha. An exception skips the
// remaining rows of that child table, and the next child table is still tried.
bool ChildTablePropagation::AtualizarTabelasFilhas(double tabelaBase)
{
    bool atualizou = false;
    // The child table ids are collected and their statement is closed before any price is written.
    std::vector<double> filhas;
    {
        SqlStatement st = SqlStatement::fromCatalogue(m_connection, QStringLiteral("tabelas_filhas"));
        st.setParam(QStringLiteral("SEQUENCIAL_TABELA_BASE"), tabelaBase);
        st.open();
        while (st.next()) filhas.push_back(st.value(0).toDouble());
    }
    for (double filha : filhas) {
        // The reset makes the first row of each child table open its own adjustment header.
        tabela_preco = 0;
        vid_ajuste_preco = 0;
        // These hold the row being processed, so the error message names the failing product. They
        // stay empty when the failure happens before the first row, for example while opening the
        // statement.
        QString produto, numeroTabela;
        try {
            SqlStatement rows = SqlStatement::fromCatalogue(m_connection, QStringLiteral("atualiza_preco"));
            rows.setParam(QStringLiteral("SEQUENCIAL_TABELA_PRECO"), filha);
            rows.open();
            // The rows are read first: the writes below change the very items the statement reads.
            QList<PriceRow> all;
            QStringList columns;
            for (int c = 0; c < rows.columnCount(); ++c) columns << rows.columnName(c).toUpper();
            while (rows.next()) {
                PriceRow row{columns, {}};
                for (int c = 0; c < columns.size(); ++c) row.values << rows.value(c);
                all << row;
            }
            rows.close();
            for (const PriceRow &row : all) {
                produto = text(row, "CODIGO_PRODUTO");
                numeroTabela = text(row, "NUMERO_TABELA");
                PrepararPlanilhaFormula();
                CarregarVariaveisFormula(row);
                for (int i = 0; i < 11; ++i) m_workbook.recalculate();
                GravarPrecoTabelaFilha(row);
                atualizou = true;
            }
        } catch (const std::exception &e) {
            // A DatabaseError supplies its own message; any other std::exception supplies what().
            const QString message = dynamic_cast<const DatabaseError *>(&e) ? static_cast<const DatabaseError &>(e).message()
                                                                             : QString::fromUtf8(e.what());
            if (reportError)
                reportError(QStringLiteral("Falha no preço do produto de código ") + produto + QStringLiteral(" da tabela ")
                            + numeroTabela + QStringLiteral(" -> ") + message);
        }
    }
    return atualizou;
}
