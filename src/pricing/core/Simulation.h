#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

class DbConnection;

// What a write of the pricing side would change, found by doing it: the work runs inside one transaction
// (its units join it) that is rolled back at the end, so the result is exactly what the real run would
// write, and nothing stays. The prices of the tables named are compared before and after.
class Simulation
{
public:
    struct Change
    {
        double produto = 0;
        QString codigo;
        double before = 0, after = 0; // 0 for an inserted or deleted item's missing side
        double percent() const { return before != 0 ? (after / before - 1) * 100 : 0; }
    };
    struct Table
    {
        double sequencial = 0;
        QString numero, descricao;
        int changed = 0, unchanged = 0, inserted = 0, deleted = 0;
        std::vector<Change> changes; // changed items only, largest increase first
    };

    // Runs `work` (which may throw; the transaction is rolled back all the same) and returns the changes
    // of the price tables `tables`, in that order.
    static QList<Table> run(DbConnection &connection, const QList<double> &tables, const std::function<void()> &work);

    struct ItemPrice
    {
        double produto = 0;
        QString codigo, descricao;
        bool hasPreco = false; // PRECO is not null
        double preco = 0;
    };
    // Every item of price table `tabela` by SEQUENCIAL_ITEM_PRECO, with its product's code and description.
    static QHash<qint64, ItemPrice> itemPrices(DbConnection &connection, double tabela);

    // The tables a run on `tabela` touches: the table itself and its direct children.
    static QList<double> tableAndChildren(DbConnection &connection, double tabela);
};
