#pragma once

#include <QString>
#include <QVariant>

#include <functional>

#include <QStringList>

class DbConnection;
class FormulaWorkbook;

// One child price row, read ahead of the writes that change the items it comes from.
struct PriceRow
{
    QStringList columns;
    QVariantList values;
    QVariant value(const QString &column) const
    {
        const qsizetype i = columns.indexOf(column, 0);
        return i >= 0 ? values.value(i) : QVariant();
    }
};

// Recomputes every direct child price table of a price table from the child's stored formula: each
// product's price is evaluated in the formula workbook (16 named variables in column B of its first
// sheet), written to the child table, inserted or removed as the company allows, and recorded as
// price-adjustment rows. Each write commits by itself; an error ends only the child table it happened in.
class ChildTablePropagation
{
public:
    ChildTablePropagation(DbConnection &connection, FormulaWorkbook &workbook);

    // The company whose parameters apply, and the price type of the reference table's own base-table row
    // (empty when it has none).
    double vEmpresaAlmoxarifado = 0;
    QString tipoPrecoReferencia;
    // Shows an error message (the form's error box); processing goes on afterwards.
    std::function<void(const QString &)> reportError;

    // True when at least one child price row was processed.
    bool AtualizarTabelasFilhas(double tabelaBase);

    void PrepararPlanilhaFormula();
    void DefinirVariavelFormula(int sheet, const QString &column, int row, const QString &name);
    void CarregarVariaveisFormula(const PriceRow &priceRow);
    void GravarPrecoTabelaFilha(const PriceRow &priceRow);

    static const char *const variableNames[16];

private:
    double valor() const;

    DbConnection &m_connection;
    FormulaWorkbook &m_workbook;
    double tabela_preco = 0;
    double vid_ajuste_preco = 0;
};
