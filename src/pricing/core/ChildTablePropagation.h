#pragma once

#include "ChildPriceCalculation.h"
#include "DatabaseError.h"
#include "WriteUnit.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ChildTableWriter;
class DbConnection;
class PricingReport;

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
// product's price is evaluated in the formula workbook (ChildPriceCalculation), written to the child table,
// inserted or removed as the company allows, and recorded as price-adjustment rows (ChildTableWriter). An
// error ends only the child table it happened in.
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
    // Called for every child price row written (the rows before a failing one; not the failing one), with
    // the outcome described.
    std::function<void(const ChildRowOutcome &)> onRow;
    // Rows sent per execution inside a unit (1: one execution per block).
    int batchRows = 1000;

    // True when at least one child price row was processed.
    bool AtualizarTabelasFilhas(double tabelaBase);
    // After a run: the child tables (by number) that ended early on a database error, and those where a
    // formula could not be set for some product.
    QStringList tabelasComErro, tabelasComFalhaFormula;
    QList<ChildTableResult> resultados;

    void PrepararPlanilhaFormula() { m_calculation.PrepararPlanilhaFormula(); }
    // Computes one row's outcome and queues its writes.
    void GravarPrecoTabelaFilha(const PriceRow &priceRow, qint64 index);

private:
    void report(const QString &message, const QString &formulaTable = {});
    CompanyParameters readCompanyParameters();
    std::vector<PriceRow> readRows(double filha);
    void processChildTable(double filha, bool &atualizou, QString &produto, QString &numeroTabela);
    // Ends the table's unit and records its result (a failed commit throws CommitFailure).
    void finishTable(const QString &numeroTabela, std::optional<WriteUnit> &unit, const std::optional<DatabaseError> &failure);

    DbConnection &m_connection;
    ChildPriceCalculation m_calculation;
    PricingReport *m_report;
    std::unique_ptr<ChildTableWriter> m_writer; // the table being written
    CompanyParameters m_company;
    bool m_companyRead = false;                 // grouped: read once per child table
    QString m_tableDescription;
    // Messages held while a unit holds the write lock, shown once it is committed.
    QList<std::pair<QString, QString>> m_pendingErrors; // (table of a formula failure or empty, message)
    bool m_holdErrors = false;
};
