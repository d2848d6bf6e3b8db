#pragma once

#include "ChildTablePropagation.h"
#include "PriceApplication.h"

#include <QList>
#include <QString>

#include <vector>

class DbConnection;

// What "Aplicar Preços" would write now, found by doing it: the application runs with its child tables
// inside one transaction that is rolled back (the same code path as the real run), and every price it
// writes is collected, per table, with the outcome each child row would record.
class PricePreview
{
public:
    struct Line
    {
        QString tabela;               // "100 - Tabela Referência Varejo"
        QString codigo, descricao;
        bool hasAtual = false, hasNovo = false;
        double atual = 0, novo = 0;
        QString resultado;            // calculado / sem base / incluído / excluído / preço não gravado
        int outcome = -1;             // index into outcomes (child rows), -1 for the reference table
        double variacao() const { return hasAtual && hasNovo && atual != 0 ? (novo / atual - 1) * 100 : 0; }
    };
    struct Table
    {
        QString tabela;
        int changed = 0, unchanged = 0, inserted = 0, deleted = 0, semBase = 0, formulaErrors = 0, errorValues = 0;
        double average = 0, largestIncrease = 0, largestDecrease = 0; // in %
    };

    std::vector<Line> lines;
    std::vector<ChildRowOutcome> outcomes;
    QList<Table> tables;
    // The failures the run met (a product's formula, a table that ended early), as the real run would report
    // them; shown in the preview instead of one box each.
    QStringList failures;
    // What each child table would end with.
    QList<ChildTableResult> results;

    // `application` is set up as for the real run; its onChildRow is used here.
    static PricePreview compute(DbConnection &connection, PriceApplication &application, const QList<PriceToApply> &rows);

    // The explanation of a child row: the 16 variables, the formula as stored and with the values put in,
    // the result before and after rounding to 4 places, and why a price was or was not written.
    static QString explain(const ChildRowOutcome &outcome);
};
