#include "ChildTablePropagation.h"

#include "ChildTableWriter.h"
#include "DbConnection.h"
#include "PriceTableLock.h"
#include "PricingReport.h"
#include "SqlStatement.h"

#include <QLocale>

using namespace PriceColumn;

namespace {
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

ChildTablePropagation::ChildTablePropagation(DbConnection &connection, FormulaWorkbook &workbook, PricingReport *report)
    : m_connection(connection), m_calculation(workbook), m_report(report)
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
        if (m_writer) m_writer->afterStored(hold);
        else hold();
        return;
    }
    if (!formulaTable.isEmpty() && !tabelasComFalhaFormula.contains(formulaTable)) tabelasComFalhaFormula << formulaTable;
    if (!m_report) return;
    if (formulaTable.isEmpty()) m_report->error(message);
    else m_report->formulaError(formulaTable, message);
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

CompanyParameters ChildTablePropagation::readCompanyParameters()
{
    CompanyParameters p;
    SqlStatement base = SqlStatement::fromCatalogue(m_connection, QStringLiteral("parametros_produto_base"));
    base.setParam(QStringLiteral("CODIGO_EMPRESA"), vEmpresaAlmoxarifado);
    base.open();
    if (base.next()) {
        p.insere = isSet(base.value(QStringLiteral("INSERE_PRODUTO_BASE")));
        p.exclui = isSet(base.value(QStringLiteral("EXCLUI_PRODUTO_BASE")));
    }
    base.close();
    SqlStatement q = SqlStatement::fromCatalogue(m_connection, QStringLiteral("parametros"));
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

void ChildTablePropagation::GravarPrecoTabelaFilha(const PriceRow &row, qint64 index)
{
    if (mode == Mode::RowByRow || !m_companyRead) {
        m_company = readCompanyParameters();
        m_companyRead = mode == Mode::Grouped;
    }
    const ChildRowOutcome o = m_calculation.outcome(row, m_company, bool(onRow));
    if (!o.errorValue.isEmpty())
        report(failureText(row.text(CODIGO_PRODUTO), row.text(NUMERO_TABELA),
                           QStringLiteral("a fórmula deu o valor de erro %1: preço não gravado").arg(o.errorValue)),
               row.text(NUMERO_TABELA));
    m_writer->writePrice(row, o, m_company, index);
    if (onRow) {
        ChildRowOutcome described = o;
        described.descricaoTabela = m_tableDescription;
        m_writer->afterStored([this, described] { onRow(described); });
    }
    m_writer->writeRemoval(row, o, index);
}

std::vector<PriceRow> ChildTablePropagation::readRows(double filha)
{
    SqlStatement rows = SqlStatement::fromCatalogue(m_connection, QStringLiteral("atualiza_preco"));
    rows.setParam(QStringLiteral("SEQUENCIAL_TABELA_PRECO"), filha);
    rows.open();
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
    m_tableDescription.clear(); // what the described rows name the table with
    if (onRow && !all.empty()) {
        SqlStatement d(m_connection, QStringLiteral("SELECT DESCRICAO FROM DALVO_VEN.TABELA_PRECO WHERE SEQUENCIAL_TABELA_PRECO = :t"));
        d.setParam(QStringLiteral("t"), filha);
        d.open();
        if (d.next()) m_tableDescription = d.value(0).toString();
    }
    return all;
}

void ChildTablePropagation::processChildTable(double filha, bool &atualizou, QString &produto, QString &numeroTabela)
{
    // Everything the table is written from is read inside its unit, after the lock: the rows, the company
    // parameters, the sequences. A second writer on the same table works on the first one's committed result.
    // The writer is made after the unit begins and dropped before it ends.
    std::optional<WriteUnit> unit;
    if (mode == Mode::Grouped) unit.emplace(m_connection);
    m_writer = std::make_unique<ChildTableWriter>(m_connection, batchRows, mode == Mode::RowByRow);
    m_writer->tipoPrecoReferencia = tipoPrecoReferencia;
    struct DropWriter
    {
        std::unique_ptr<ChildTableWriter> &writer;
        ~DropWriter() { writer.reset(); }
    } dropWriter{m_writer};
    lockPriceTable(m_connection, filha);
    // The rows are read first: the writes below change the very items the statement reads.
    const std::vector<PriceRow> all = readRows(filha);
    if (all.empty()) {
        m_writer.reset();
        if (unit) unit->commit();
        return;
    }
    numeroTabela = all.front().text(NUMERO_TABELA);
    const QString unitName = QStringLiteral("Tabela filha ") + numeroTabela;
    const qint64 total = qint64(all.size());
    if (m_report) m_report->progress(unitName, 0, total);
    // Rows whose blocks are stored: what progress shows and, once the unit has committed, what the table's
    // result records.
    qint64 stored = 0;
    qint64 current = 0; // the row being computed: its product is named when it fails
    std::optional<DatabaseError> failure;
    try {
        for (qint64 i = 0; i < total; ++i) {
            const PriceRow &row = all[size_t(i)];
            current = i;
            m_calculation.PrepararPlanilhaFormula();
            if (!m_calculation.CarregarVariaveisFormula(row))
                report(failureText(row.text(CODIGO_PRODUTO), row.text(NUMERO_TABELA), m_calculation.formulaFailure()), row.text(NUMERO_TABELA));
            m_calculation.recalculate(mode == Mode::RowByRow ? 11 : 1);
            GravarPrecoTabelaFilha(row, i);
            m_writer->afterStored([this, &stored, &unitName, total] {
                // The last row's count is given once the unit is committed.
                if (m_report && ++stored % 256 == 0 && stored < total) m_report->progress(unitName, stored, total);
            });
        }
        m_writer->flush();
    } catch (const DatabaseError &e) {
        failure = e;
    } catch (const std::exception &e) {
        failure = DatabaseError(QString::fromUtf8(e.what()));
    }
    if (failure) {
        produto = all[size_t(current)].text(CODIGO_PRODUTO);
        // What was queued before the failure is stored as blocks run one by one would have stored it; when a
        // block fails (in that flush or before it), the product named is the one of that block.
        try {
            m_writer->flush();
        } catch (const DatabaseError &e) {
            failure = e;
        }
        if (m_writer->failedRow() >= 0) produto = all[size_t(m_writer->failedRow())].text(CODIGO_PRODUTO);
    }
    finishTable(numeroTabela, unit, failure);
    if (stored > 0) atualizou = true;
    if (failure) throw *failure;
    if (m_report) m_report->progress(unitName, total, total);
}

void ChildTablePropagation::finishTable(const QString &numeroTabela, std::optional<WriteUnit> &unit,
                                        const std::optional<DatabaseError> &failure)
{
    const ChildTableWriter::Counts counts = m_writer->counts();
    m_writer.reset();
    const QString cause = failure ? failure->message() : QString();
    if (unit && failure && m_connection.unitLost()) {
        unit.reset(); // the database already ended it, and nothing of it is stored: ending it reports the cause
        resultados << ChildTableResult{numeroTabela, 0, 0, 0, 0, cause};
        return;
    }
    if (unit) {
        try {
            unit->commit();
        } catch (const DatabaseError &e) {
            // Nothing of the table is stored: the failure is the commit's, not a product's.
            resultados << ChildTableResult{numeroTabela, 0, 0, 0, 0, e.message()};
            throw CommitFailure{e.message()};
        }
    }
    resultados << ChildTableResult{numeroTabela, counts.gravados, counts.semAlteracao, counts.errosFormula, counts.valoresErro, cause};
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
        m_companyRead = false;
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
