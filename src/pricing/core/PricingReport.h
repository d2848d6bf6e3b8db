#pragma once

#include <QString>

// How the write side of pricing reports while it runs: failures it carries on after (the form shows them in
// its error box, the command line prints them), and progress per unit of work.
class PricingReport
{
public:
    virtual ~PricingReport() = default;
    // A failure after which processing goes on (one product's formula, one child table).
    virtual void error(const QString &message) = 0;
    // A product whose child formula cannot be set (the same failure repeats for every product of the table):
    // by default an error like any other.
    virtual void formulaError(const QString &tableNumber, const QString &message) { Q_UNUSED(tableNumber); error(message); }
    // A child table is done (its messages were all reported).
    virtual void childTableDone(const QString &tableNumber) { Q_UNUSED(tableNumber); }
    // `done` of `total` rows of the unit named `unit` ("Tabela de referência", "Tabela filha 11").
    virtual void progress(const QString &unit, qint64 done, qint64 total) { Q_UNUSED(unit); Q_UNUSED(done); Q_UNUSED(total); }
};
