#include "ChildTablePropagation.h"

#include "BlockQueue.h"

#include "DatabaseError.h"
#include "DbConnection.h"
#include "DecimalNumber.h"
#include "FormulaParser.h"
#include "FormulaValue.h"
#include "FormulaWorkbook.h"
#include "PriceTableLock.h"
#include "PricingReport.h"
#include "SharedRoutines.h"
#include "SqlBlock.h"
#include "SqlStatement.h"
#include "TypeMapping.h"
#include "WriteUnit.h"

#include <QLocale>

#include <optional>

using namespace PriceColumn;

const char *const ChildTablePropagation::variableNames[16] = {
    "percentual_comissao", "percentual_margem", "percentual_investimento", "percentual_taxa_contratual",
    "percentual_prazo_pagto", "percentual_imposto", "preco_base", "frete_kg", "frete_tonelada", "quilometragem", "valor",
    "permite_desconto", "venda_liberada", "sob_consulta", "permite_alterar_preco", "forma_apuracao"};

namespace {
const char *const columnNames[PriceColumn::Count] = {
    "NUMERO_TABELA", "TIPO_PRECO", "SEQUENCIAL_TABELA_PRECO", "PERCENTUAL_COMISSAO", "PERCENTUAL_INVESTIMENTOS",
    "PERCENTUAL_TAXA_CONTRATUAL", "PERCENTUAL_PRAZO_PAGAMENTO", "PERCENTUAL_IMPOSTOS", "FRETE_KG", "FRETE_TONELADA",
    "QUANTIDADE_KM", "FORMULA", "PERCENTUAL_MARGEM", "SEQUENCIAL_PRODUTO", "CODIGO_PRODUTO", "SEQUENCIAL_ITEM_PRECO", "PRECO",
    "PRECO_BASE", "NAO_TEM_BASE", "NOVO_PRODUTO", "SEQUENCIAL_CONDICAO_PAGAMENTO", "PERMITE_DESCONTO", "CALCULO_AUTOMATICO",
    "COMISSAO", "DESCONTO", "ALTERADO", "VENDA_LIBERADA", "PERMITE_ALTERAR_PRECO", "ALTERADO2", "PRECO_CUSTO",
    "VENCIMENTO_CUSTO", "SOB_CONSULTA", "FORMA_APURACAO", "FATOR_APURACAO", "ATUAL_PERMITE_DESCONTO", "ATUAL_VENDA_LIBERADA",
    "ATUAL_PERMITE_ALTERAR_PRECO", "ATUAL_SOB_CONSULTA", "ATUAL_FORMA_APURACAO", "ATUAL_FATOR_APURACAO"};

// The child price row column each variable receives (rows 2 to 17 of column B); valor holds the formula.
constexpr int noColumn = -1;
const int variableColumns[16] = {PERCENTUAL_COMISSAO, PERCENTUAL_MARGEM, PERCENTUAL_INVESTIMENTOS, PERCENTUAL_TAXA_CONTRATUAL,
                                 PERCENTUAL_PRAZO_PAGAMENTO, PERCENTUAL_IMPOSTOS, PRECO_BASE, FRETE_KG, FRETE_TONELADA,
                                 QUANTIDADE_KM, noColumn, PERMITE_DESCONTO, VENDA_LIBERADA, SOB_CONSULTA, PERMITE_ALTERAR_PRECO,
                                 FORMA_APURACAO};
constexpr std::uint32_t blue = 0x0000FF;

double number(const PriceRow &row, PriceColumn::Id column)
{
    const QVariant v = row.at(column);
    return v.isNull() ? 0 : v.toDouble();
}

QString text(const PriceRow &row, PriceColumn::Id column)
{
    const QVariant v = row.at(column);
    if (v.metaType().id() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

bool isSet(const QVariant &flag)
{
    return !flag.isNull() && flag.toInt() == 1;
}

QString failureText(const QString &produto, const QString &tabela, const QString &message)
{
    // Before its first row (its lock, its rows) a table's failure names no product.
    if (produto.isEmpty()) return QStringLiteral("Falha na tabela ") + tabela + QStringLiteral(" -> ") + message;
    return QStringLiteral("Falha no preço do produto de código ") + produto + QStringLiteral(" da tabela ") + tabela
           + QStringLiteral(" -> ") + message;
}

// A table whose rows were all written but whose unit could not be committed: nothing of it is stored.
QString commitFailureText(const QString &tabela, const QString &message)
{
    return QStringLiteral("Falha ao confirmar a gravação da tabela ") + tabela
           + QStringLiteral(": nenhum preço desta tabela foi gravado -> ") + message;
}

// The commit of a child table's unit failed.
struct CommitFailure
{
    QString message;
};
} // namespace

const char *PriceColumn::name(Id id)
{
    return columnNames[size_t(id)];
}

PriceRowLayout::PriceRowLayout(QStringList columnNames) : names(std::move(columnNames))
{
    for (int c = 0; c < PriceColumn::Count; ++c) index[size_t(c)] = int(names.indexOf(QString::fromLatin1(::columnNames[c])));
}

QVariant PriceRow::value(const QString &column) const
{
    const qsizetype i = layout->names.indexOf(column.toUpper());
    return i >= 0 ? values.value(i) : QVariant();
}

// The statements of a run, prepared once and re-bound for every row; the writes go through the queue.
struct ChildTablePropagation::Statements
{
    Statements(DbConnection &c, int batchRows)
        : rows(SqlStatement::fromCatalogue(c, QStringLiteral("atualiza_preco"))),
          produtoBase(SqlStatement::fromCatalogue(c, QStringLiteral("parametros_produto_base"))),
          parametros(SqlStatement::fromCatalogue(c, QStringLiteral("parametros"))),
          campos(SqlStatement::fromCatalogue(c, QStringLiteral("campos"))),
          queue(c, batchRows),
          sqAjuste(c, QStringLiteral("DALVO_VEN.SQ_AJUSTE_PRECO"))
    {
        // Each kind takes its values in this order; a batch sends the kinds in this order.
        insertAjuste = queue.addKind(QStringLiteral("insert_ajuste"), {QStringLiteral("ID_AJUSTE_PRECO"), QStringLiteral("ID_TABELA_PRECO")});
        insertItemAjuste = queue.addKind(QStringLiteral("insert_item_ajuste"),
                                         {QStringLiteral("ID_AJUSTE_PRECO"), QStringLiteral("SEQUENCIAL_PRODUTO"), QStringLiteral("PRECO_ANTERIOR"),
                                          QStringLiteral("PRECO_BASE"), QStringLiteral("PRECO_CALCULADO"), QStringLiteral("SITUACAO")});
        QStringList precoOrder{QStringLiteral("SEQUENCIAL_PRODUTO"), QStringLiteral("SEQUENCIAL_TABELA_PRECO"), QStringLiteral("PRECO"),
                               QStringLiteral("SEQUENCIAL_CONDICAO_PAGAMENTO"), QStringLiteral("DESCONTO"), QStringLiteral("VENCIMENTO_CUSTO")};
        for (PriceColumn::Id col : insertedColumns) precoOrder << QString::fromLatin1(PriceColumn::name(col));
        insertPreco = queue.addKind(QStringLiteral("insert_preco"), precoOrder);
        updatePreco = queue.addKind(QStringLiteral("update_preco"),
                                    {QStringLiteral("PRECO"), QStringLiteral("PERMITE_DESCONTO"), QStringLiteral("VENDA_LIBERADA"),
                                     QStringLiteral("PERMITE_ALTERAR_PRECO"), QStringLiteral("SOB_CONSULTA"),
                                     QStringLiteral("FORMA_APURACAO_VOLUME_VENDIDO"), QStringLiteral("FORMA_APURACAO"),
                                     QStringLiteral("FATOR_APURACAO"), QStringLiteral("SEQUENCIAL_ITEM_PRECO")});
        exclui = queue.addKind(QStringLiteral("exclui_item_preco"), {QStringLiteral("SEQUENCIAL_ITEM_PRECO"), QStringLiteral("SEQUENCIAL_PRODUTO"),
                                                                     QStringLiteral("SEQUENCIAL_TABELA_PRECO")});
    }
    // The base item's columns a new child item copies, after the ones computed for it.
    static constexpr PriceColumn::Id insertedColumns[] = {PERMITE_DESCONTO, CALCULO_AUTOMATICO, COMISSAO, ALTERADO, VENDA_LIBERADA,
                                                          PERMITE_ALTERAR_PRECO, ALTERADO2, PRECO_CUSTO, PERCENTUAL_MARGEM,
                                                          SOB_CONSULTA, FORMA_APURACAO, FATOR_APURACAO};
    SqlStatement rows, produtoBase, parametros, campos;
    BlockQueue queue;
    int insertAjuste = 0, insertItemAjuste = 0, insertPreco = 0, updatePreco = 0, exclui = 0;
    Sequence sqAjuste;
};

ChildTablePropagation::ChildTablePropagation(DbConnection &connection, FormulaWorkbook &workbook, PricingReport *report)
    : m_connection(connection), m_workbook(workbook), m_report(report)
{
}

ChildTablePropagation::~ChildTablePropagation() = default;

void ChildTablePropagation::report(const QString &message, const QString &formulaTable)
{
    if (m_holdErrors) {
        // Held until the unit ends, and only when the blocks before it were stored: a message about a row
        // after a failing block is never given, as blocks run one by one would never reach that row.
        auto hold = [this, message, formulaTable] {
            if (!formulaTable.isEmpty() && !tabelasComFalhaFormula.contains(formulaTable)) tabelasComFalhaFormula << formulaTable;
            m_pendingErrors.append({formulaTable, message});
        };
        if (m_st) m_st->queue.addAction(hold);
        else hold();
        return;
    }
    if (!formulaTable.isEmpty() && !tabelasComFalhaFormula.contains(formulaTable)) tabelasComFalhaFormula << formulaTable;
    if (!m_report) return;
    if (formulaTable.isEmpty()) m_report->error(message);
    else m_report->formulaError(formulaTable, message);
}

void ChildTablePropagation::DefinirVariavelFormula(int sheet, const QString &column, int row, const QString &name)
{
    m_workbook.addName(name, m_workbook.sheetName(sheet) + QStringLiteral("!$") + column + QStringLiteral("$") + QString::number(row));
    m_workbook.setText(sheet, row - 1, 0, name + u':');
    m_workbook.setFontColor(sheet, row - 1, 0, blue);
}

void ChildTablePropagation::PrepararPlanilhaFormula()
{
    m_workbook.clearSheet(0);
    // Names are never removed from the workbook: once all exist, they exist for the rest of the run.
    if (m_namesReady) return;
    for (int i = 0; i < 16; ++i) {
        const QString name = QString::fromLatin1(variableNames[i]);
        if (m_workbook.findName(name) < 0) DefinirVariavelFormula(0, QStringLiteral("B"), i + 2, name);
        const FormulaWorkbook::NameRef *ref = m_workbook.nameRef(name.toUpper());
        m_cells[size_t(i)] = {ref->sheet, ref->row, ref->col};
    }
    m_namesReady = true;
}

void ChildTablePropagation::CarregarVariaveisFormula(const PriceRow &priceRow)
{
    if (!m_namesReady) PrepararPlanilhaFormula();
    for (int i = 0; i < 16; ++i)
        if (variableColumns[i] != noColumn) {
            const Cell &c = m_cells[size_t(i)];
            m_workbook.setNumber(c.sheet, c.row, c.col, number(priceRow, PriceColumn::Id(variableColumns[i])));
        }
    const Cell &valorCell = m_cells[10];
    const QString source = priceRow.at(FORMULA).toString();
    const QString formula = source.trimmed();
    if (formula.isEmpty()) {
        // Without a formula the child price is the base price, a numeric constant formula.
        auto constant = std::make_shared<Formula>();
        FormulaNode n;
        n.kind = FormulaNode::Kind::Number;
        n.number = number(priceRow, PRECO_BASE);
        constant->nodes.push_back(n);
        m_workbook.setFormula(valorCell.sheet, valorCell.row, valorCell.col, std::move(constant));
        return;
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
        return;
    }
    report(failureText(text(priceRow, CODIGO_PRODUTO), text(priceRow, NUMERO_TABELA), m_formulaError), text(priceRow, NUMERO_TABELA));
    // valor keeps no formula (the sheet was cleared) and reads 0: no price is written for this product.
}

FormulaWorkbook::NumberResult ChildTablePropagation::valor() const
{
    return m_namesReady ? m_workbook.cellNumber(m_cells[10].sheet, m_cells[10].row, m_cells[10].col)
                        : m_workbook.nameNumber(QStringLiteral("valor"));
}

QString pendingText(const QList<ChildTableResult> &tables, QChar lineBreak)
{
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    QStringList lines;
    for (const ChildTableResult &t : tables) {
        if (t.complete()) continue;
        QStringList what;
        if (!t.erroBanco.isEmpty())
            what << QStringLiteral("não foi atualizada por completo (%1 produto(s) gravados antes da falha): %2").arg(br.toString(t.gravados), t.erroBanco);
        if (t.errosFormula)
            what << QStringLiteral("%1 produto(s) sem preço gravado porque a fórmula não pôde ser usada").arg(br.toString(t.errosFormula));
        if (t.valoresErro)
            what << QStringLiteral("%1 produto(s) sem preço gravado porque a fórmula deu valor de erro").arg(br.toString(t.valoresErro));
        lines << QStringLiteral("Tabela %1: %2").arg(t.tabela, what.join(QStringLiteral("; ")));
    }
    return lines.join(lineBreak);
}

ChildTablePropagation::CompanyParameters ChildTablePropagation::readCompanyParameters()
{
    CompanyParameters p;
    SqlStatement &base = m_st->produtoBase;
    base.setParam(QStringLiteral("CODIGO_EMPRESA"), vEmpresaAlmoxarifado);
    base.open();
    if (base.next()) {
        p.insere = isSet(base.value(QStringLiteral("INSERE_PRODUTO_BASE")));
        p.exclui = isSet(base.value(QStringLiteral("EXCLUI_PRODUTO_BASE")));
    }
    base.close();
    SqlStatement &q = m_st->parametros;
    q.setParam(QStringLiteral("codigo_empresa"), vEmpresaAlmoxarifado);
    q.open();
    if (q.next()) {
        // A flag counts as set only when it is exactly 1.
        auto flag = [&](const char *name) { return q.value(QString::fromLatin1(name)).toInt() == 1; };
        p.permiteDesconto = flag("PERMITE_DESCONTO");
        p.vendaLiberada = flag("VENDA_LIBERADA");
        p.permiteAlterarPrecoVenda = flag("PERMITE_ALTERAR_PRECO_VENDA");
        p.sobConsulta = flag("SOBCONSULTA");
        p.formaApuracaoVolumeVendido = q.value(QStringLiteral("FORMA_APURACAO_VOLUME_VENDIDO"));
    }
    q.close();
    return p;
}

ChildTablePropagation::OwnFields ChildTablePropagation::ownFields(const PriceRow &row)
{
    const double item = number(row, SEQUENCIAL_ITEM_PRECO);
    if (mode == Mode::RowByRow) {
        // Q_Campos: the child item as it is stored now.
        SqlStatement &st = m_st->campos;
        st.setParam(QStringLiteral("SEQUENCIAL_ITEM_PRECO"), item);
        st.open();
        OwnFields f;
        if (st.next()) {
            f = {st.value(QStringLiteral("PERMITE_DESCONTO")), st.value(QStringLiteral("VENDA_LIBERADA")),
                 st.value(QStringLiteral("PERMITE_ALTERAR_PRECO")), st.value(QStringLiteral("SOB_CONSULTA")),
                 st.value(QStringLiteral("FORMA_APURACAO")), st.value(QStringLiteral("FATOR_APURACAO"))};
        }
        st.close();
        return f;
    }
    // Read with the rows; an item this run already updated (a product with two base items) as written.
    const auto it = m_written.constFind(qint64(item));
    if (it != m_written.constEnd()) return it.value();
    return {row.at(ATUAL_PERMITE_DESCONTO), row.at(ATUAL_VENDA_LIBERADA), row.at(ATUAL_PERMITE_ALTERAR_PRECO),
            row.at(ATUAL_SOB_CONSULTA), row.at(ATUAL_FORMA_APURACAO), row.at(ATUAL_FATOR_APURACAO)};
}

void ChildTablePropagation::GravarPrecoTabelaFilha(const PriceRow &row)
{
    if (!m_st) m_st = std::make_unique<Statements>(m_connection, batchRows);
    BlockQueue &queue = m_st->queue;
    // The price as its column keeps it (NUMBER(14,4)), rounded here so that no database rounds it otherwise.
    // A formula whose result is an error value gives 0: the product gets no new price, and that is said.
    const FormulaWorkbook::NumberResult resultado = valor();
    const double V = resultado.ok() ? DecimalNumber::round(resultado.value, 4) : 0;
    const bool formulaError = !row.at(FORMULA).toString().trimmed().isEmpty() && !m_formulaError.isEmpty()
                              && row.at(FORMULA).toString() == m_formulaSource;
    QString errorValue = resultado.ok() || formulaError ? QString() : FormulaValue::errorText(resultado.error);
    if (mode == Mode::RowByRow || !m_companyRead) {
        m_company = readCompanyParameters();
        m_companyRead = mode == Mode::Grouped;
    }
    const CompanyParameters &company = m_company;
    // A product the company removes from the child table needs no price: its formula's error is no failure.
    const bool removed = company.exclui && number(row, NAO_TEM_BASE) == 1;
    if (removed) errorValue.clear();
    if (!errorValue.isEmpty())
        report(failureText(text(row, CODIGO_PRODUTO), text(row, NUMERO_TABELA),
                           QStringLiteral("a fórmula deu o valor de erro %1: preço não gravado").arg(errorValue)),
               text(row, NUMERO_TABELA));

    const double tabela = number(row, SEQUENCIAL_TABELA_PRECO);
    if (tabela_preco == 0 || tabela_preco != tabela) {
        vid_ajuste_preco = m_st->sqAjuste.next();
        queue.add(m_st->insertAjuste, QVariantList{vid_ajuste_preco, tabela}, m_rowIndex);
    }
    const int naoTemBase = int(number(row, NAO_TEM_BASE));
    const int novoProduto = int(number(row, NOVO_PRODUTO));
    const double precoBase = number(row, PRECO_BASE);
    int situacao = 0;
    double precoAnterior = number(row, PRECO);
    double precoCalculado = V;
    if (naoTemBase == 1 && precoBase == 0) {
        situacao = 1;
        precoCalculado = 0;
    } else if (novoProduto == 1 && V != 0 && company.insere) {
        situacao = 2;
        precoAnterior = 0;
    }
    queue.add(m_st->insertItemAjuste,
              QVariantList{vid_ajuste_preco, number(row, SEQUENCIAL_PRODUTO), precoAnterior, precoBase, precoCalculado, double(situacao)},
              m_rowIndex);
    if (V != 0) {
        if (novoProduto == 1 && company.insere) {
            const QString tipo = row.at(TIPO_PRECO).toString();
            const bool keepDiscount = (tipo == u"CO" || tipo == u"UN") && tipo == tipoPrecoReferencia;
            const QVariant vencimento = row.at(VENCIMENTO_CUSTO);
            const QVariant condicao = row.at(SEQUENCIAL_CONDICAO_PAGAMENTO);
            QVariantList values{number(row, SEQUENCIAL_PRODUTO),
                                tabela,
                                V,
                                TypeMapping::number(condicao.isNull() ? QVariant() : QVariant(condicao.toDouble())),
                                keepDiscount ? number(row, DESCONTO) : 0.0,
                                TypeMapping::dateTime(vencimento.toString().isEmpty() ? QVariant() : vencimento)};
            for (PriceColumn::Id c : Statements::insertedColumns) values << TypeMapping::number(row.at(c));
            queue.add(m_st->insertPreco, std::move(values), m_rowIndex);
        } else if (naoTemBase != 1 && precoBase != 0 && novoProduto == 0) {
            const OwnFields own = ownFields(row);
            const QVariant &volume = company.formaApuracaoVolumeVendido;
            const QVariant baseForma = row.at(FORMA_APURACAO);
            const bool copyForma = volume.toInt() == 1 && !baseForma.isNull() && baseForma.toInt() >= 0 && baseForma.toInt() <= 2;
            OwnFields next;
            next.permiteDesconto = company.permiteDesconto ? row.at(PERMITE_DESCONTO) : own.permiteDesconto;
            next.vendaLiberada = company.vendaLiberada ? row.at(VENDA_LIBERADA) : own.vendaLiberada;
            next.permiteAlterarPreco = company.permiteAlterarPrecoVenda ? row.at(PERMITE_ALTERAR_PRECO) : own.permiteAlterarPreco;
            next.sobConsulta = company.sobConsulta ? row.at(SOB_CONSULTA) : own.sobConsulta;
            next.formaApuracao = copyForma ? baseForma : own.formaApuracao;
            next.fatorApuracao = copyForma ? row.at(FATOR_APURACAO) : own.fatorApuracao;
            const QVariant volumeParam = TypeMapping::number(volume.isNull() ? QVariant() : QVariant(volume.toInt()));
            const double item = number(row, SEQUENCIAL_ITEM_PRECO);
            auto typed = [](const QVariant &v) { return TypeMapping::number(v); };
            queue.add(m_st->updatePreco,
                      QVariantList{V, typed(next.permiteDesconto), typed(next.vendaLiberada), typed(next.permiteAlterarPreco),
                                   typed(next.sobConsulta), volumeParam, typed(next.formaApuracao), typed(next.fatorApuracao), item},
                      m_rowIndex, qint64(item));
            if (mode == Mode::Grouped) {
                // What the update left in the item, for a later row of the same item.
                OwnFields stored = next;
                if (!own.vendaLiberada.isNull()) stored.vendaLiberada = own.vendaLiberada;
                if (!own.sobConsulta.isNull()) stored.sobConsulta = own.sobConsulta;
                if (volumeParam.toInt() != 0) {
                    stored.formaApuracao = own.formaApuracao;
                    stored.fatorApuracao = own.fatorApuracao;
                }
                m_written.insert(qint64(number(row, SEQUENCIAL_ITEM_PRECO)), stored);
            }
        }
    }
    if (onRow) {
        ChildRowOutcome o;
        o.tabela = text(row, NUMERO_TABELA);
        o.descricaoTabela = m_tableDescription;
        o.codigo = text(row, CODIGO_PRODUTO);
        o.descricao = row.value(QStringLiteral("DESC_PRODUTO")).toString();
        o.hasPrecoAnterior = !row.at(PRECO).isNull();
        o.precoAnterior = number(row, PRECO);
        o.precoBase = precoBase;
        o.valor = V;
        o.situacao = situacao;
        o.formula = row.at(FORMULA).toString();
        o.formulaError = formulaError;
        o.errorValue = errorValue;
        for (int i = 0; i < 16; ++i) o.variables[i] = variableColumns[i] != noColumn ? number(row, PriceColumn::Id(variableColumns[i])) : V;
        if (company.exclui && naoTemBase == 1) {
            o.action = ChildRowOutcome::Deleted;
            o.why = QStringLiteral("produto só na tabela filha: excluído (a empresa exclui produtos que a base não tem)");
        } else if (V == 0) {
            o.why = o.formulaError          ? QStringLiteral("a fórmula não pôde ser usada: preço não gravado")
                    : !errorValue.isEmpty() ? QStringLiteral("a fórmula deu o valor de erro %1: preço não gravado").arg(errorValue)
                                            : QStringLiteral("a fórmula deu 0: preço não gravado");
        } else if (novoProduto == 1 && company.insere) {
            o.action = ChildRowOutcome::Inserted;
            o.why = QStringLiteral("produto só na tabela base: incluído na filha com o valor da fórmula");
        } else if (naoTemBase != 1 && precoBase != 0 && novoProduto == 0) {
            o.action = ChildRowOutcome::Updated;
            o.why = QStringLiteral("preço gravado arredondado a 4 casas");
        } else if (novoProduto == 1) {
            o.why = QStringLiteral("produto só na tabela base: a empresa não inclui produtos novos");
        } else {
            o.why = naoTemBase == 1 ? QStringLiteral("produto sem preço na tabela base") : QStringLiteral("preço base 0: preço não gravado");
        }
        queue.addAction([this, o] { onRow(o); });
    }
    if (company.exclui && naoTemBase == 1)
        queue.add(m_st->exclui, QVariantList{number(row, SEQUENCIAL_ITEM_PRECO), number(row, SEQUENCIAL_PRODUTO), tabela}, m_rowIndex);
    if (m_counts) {
        // Counted once the row's blocks are stored.
        const bool written = V != 0 && ((novoProduto == 1 && company.insere) || (naoTemBase != 1 && precoBase != 0 && novoProduto == 0));
        qint64 Counts::*field = removed                ? &Counts::gravados
                                : formulaError         ? &Counts::errosFormula
                                : !errorValue.isEmpty() ? &Counts::valoresErro
                                : written              ? &Counts::gravados
                                                       : &Counts::semAlteracao;
        Counts *counts = m_counts;
        queue.addAction([counts, field] { ++(counts->*field); });
    }
    tabela_preco = tabela;
}

void ChildTablePropagation::processChildTable(double filha, bool &atualizou, QString &produto, QString &numeroTabela)
{
    // Everything the table is written from is read inside its unit, after the lock: the rows, the company
    // parameters, the sequences. A second writer on the same table works on the first one's committed result.
    // The unit's statements (the writer and its queue) are made after the unit begins and dropped before it
    // ends: on the host's driver a query made outside a transaction commits whatever it runs in.
    std::optional<WriteUnit> unit;
    if (mode == Mode::Grouped) unit.emplace(m_connection);
    m_st = std::make_unique<Statements>(m_connection, batchRows);
    struct DropWriter
    {
        std::unique_ptr<Statements> &st;
        ~DropWriter() { st.reset(); }
    } dropWriter{m_st};
    lockPriceTable(m_connection, filha);
    SqlStatement &rows = m_st->rows;
    rows.setParam(QStringLiteral("SEQUENCIAL_TABELA_PRECO"), filha);
    rows.open();
    // The rows are read first: the writes below change the very items the statement reads.
    QStringList columns;
    for (int c = 0; c < rows.columnCount(); ++c) columns << rows.columnName(c).toUpper();
    const auto layout = std::make_shared<const PriceRowLayout>(columns);
    std::vector<PriceRow> all;
    while (rows.next()) {
        PriceRow row{layout, {}};
        row.values.reserve(columns.size());
        for (int c = 0; c < columns.size(); ++c) row.values << rows.value(c);
        all.push_back(std::move(row));
    }
    rows.close();
    if (all.empty()) {
        m_st.reset();
        if (unit) unit->commit();
        return;
    }

    const QString unitName = QStringLiteral("Tabela filha ") + text(all.front(), NUMERO_TABELA);
    numeroTabela = text(all.front(), NUMERO_TABELA);
    m_tableDescription.clear();
    if (onRow) {
        SqlStatement d(m_connection, QStringLiteral("SELECT DESCRICAO FROM DALVO_VEN.TABELA_PRECO WHERE SEQUENCIAL_TABELA_PRECO = :t"));
        d.setParam(QStringLiteral("t"), filha);
        d.open();
        if (d.next()) m_tableDescription = d.value(0).toString();
    }
    const qint64 total = qint64(all.size());
    if (m_report) m_report->progress(unitName, 0, total);
    BlockQueue &queue = m_st->queue;
    queue.reset();
    // Rows whose blocks are stored (each action runs once the blocks before it are): what progress shows and
    // what the history entry records, the latter only once the unit has committed.
    qint64 stored = 0;
    Counts counts;
    m_counts = &counts;
    struct DropCounts
    {
        Counts *&counts;
        ~DropCounts() { counts = nullptr; }
    } dropCounts{m_counts};
    std::optional<DatabaseError> failure;
    try {
        for (qint64 i = 0; i < total; ++i) {
            const PriceRow &row = all[size_t(i)];
            m_rowIndex = i;
            produto = text(row, CODIGO_PRODUTO);
            PrepararPlanilhaFormula();
            CarregarVariaveisFormula(row);
            // The workbook recalculates in dependency order: once gives what repeated recalculations give.
            const int recalculations = mode == Mode::RowByRow ? 11 : 1;
            for (int r = 0; r < recalculations; ++r) m_workbook.recalculate();
            GravarPrecoTabelaFilha(row);
            queue.addAction([this, &stored, &unitName, total] {
                ++stored;
                // The last row's count is given once the unit is committed.
                if (m_report && stored % 256 == 0 && stored < total) m_report->progress(unitName, stored, total);
            });
        }
        queue.flush();
    } catch (const DatabaseError &e) {
        failure = e;
    } catch (const std::exception &e) {
        failure = DatabaseError(QString::fromUtf8(e.what()));
    }
    if (failure) {
        // What was queued before the failure is stored as blocks run one by one would have stored it; when a
        // block fails (in that flush or before it), the product named is the one of that block.
        try {
            queue.flush();
        } catch (const DatabaseError &e) {
            failure = e;
        }
        if (queue.failedTag() >= 0) produto = text(all[size_t(queue.failedTag())], CODIGO_PRODUTO);
    }
    m_st.reset();
    ChildTableResult result{numeroTabela, 0, 0, 0, 0, {}};
    if (unit && !(failure && m_connection.unitLost())) {
        try {
            unit->commit();
        } catch (const DatabaseError &e) {
            // Nothing of the table is stored: the failure is the commit's, not a product's.
            result.erroBanco = e.message();
            resultados << result;
            throw CommitFailure{e.message()};
        }
    } else if (unit) {
        unit.reset(); // the database already ended it: ending it reports the cause
        counts = {};
    }
    result.gravados = counts.gravados;
    result.semAlteracao = counts.semAlteracao;
    result.errosFormula = counts.errosFormula;
    result.valoresErro = counts.valoresErro;
    if (failure) result.erroBanco = failure->message();
    resultados << result;
    if (stored > 0) atualizou = true;
    if (failure) throw *failure;
    if (m_report) m_report->progress(unitName, total, total);
}

bool ChildTablePropagation::AtualizarTabelasFilhas(double tabelaBase)
{
    bool atualizou = false;
    tabelasComErro.clear();
    tabelasComFalhaFormula.clear();
    resultados.clear();
    std::vector<std::pair<double, QString>> filhas; // each child table with its number
    {
        SqlStatement st = SqlStatement::fromCatalogue(m_connection, QStringLiteral("tabelas_filhas"));
        st.setParam(QStringLiteral("SEQUENCIAL_TABELA_BASE"), tabelaBase);
        st.open();
        while (st.next()) {
            const QVariant numero = st.value(1);
            filhas.emplace_back(st.value(0).toDouble(), numero.metaType().id() == QMetaType::Double
                                                             ? QString::number(numero.toDouble(), 'g', 15)
                                                             : numero.toString());
        }
    }
    for (const auto &[filha, numero] : filhas) {
        tabela_preco = 0;
        vid_ajuste_preco = 0;
        m_companyRead = false;
        m_written.clear();
        QString produto, numeroTabela;
        const QString tabelaNomeada = numero.isEmpty() ? QString::number(filha, 'g', 15) : numero;
        // While a unit holds the write lock no box waits for the user: the messages follow its commit.
        m_holdErrors = mode == Mode::Grouped;
        m_pendingErrors.clear();
        std::optional<QString> failure;
        QString cause;
        try {
            processChildTable(filha, atualizou, produto, numeroTabela);
        } catch (const CommitFailure &e) {
            failure = commitFailureText(tabelaNomeada, cause = e.message);
        } catch (const DatabaseError &e) {
            failure = failureText(produto, tabelaNomeada, cause = e.message());
        } catch (const std::exception &e) {
            failure = failureText(produto, tabelaNomeada, cause = QString::fromUtf8(e.what()));
        }
        m_holdErrors = false;
        for (const auto &[table, m] : std::as_const(m_pendingErrors)) report(m, table);
        m_pendingErrors.clear();
        if (failure) {
            report(*failure);
            tabelasComErro << tabelaNomeada;
            // A table that failed before its rows were read has no result of its own yet.
            if (resultados.isEmpty() || resultados.last().tabela != numeroTabela || numeroTabela.isEmpty())
                resultados << ChildTableResult{tabelaNomeada, 0, 0, 0, 0, cause};
        }
        if (m_report && !numeroTabela.isEmpty()) m_report->childTableDone(numeroTabela);
    }
    return atualizou;
}
