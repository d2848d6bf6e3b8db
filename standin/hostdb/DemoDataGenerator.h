#pragma once

#include <QString>

#include <cstdint>

// Fills a new stand-in database with deterministic, realistic demo data: companies, warehouses, families,
// groups, product lines, products (by weight and by unit), a reference price table with child tables
// whose formulas use the pricing variables, a grandchild table, a table with invalid formulas, blocked
// materials, reservations, 180 days of sales, purchase orders and requests, entry lots and stock.
class DemoDataGenerator
{
public:
    struct Options
    {
        int products = 300;
        std::uint64_t seed = 20261215;
    };

    struct Summary
    {
        int products = 0;
        int invoiceItems = 0;
        int referenceTableNumber = 0;
    };

    // Creates the database in `directory` (which must not hold one) and fills it.
    static Summary generate(const QString &directory, const Options &options);
};
