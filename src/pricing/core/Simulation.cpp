/*
 * Measures what some write work would change by running it inside a simulation unit that is rolled
 * back. run reads each table's caption and item-price snapshot before the work and again after it,
 * then compares them item by item. itemPrices produces the snapshot, and tableAndChildren lists
 * the tables to pass to run.
 */
#include "Simulation.h"

#include "DbConnection.h"
#include "SqlStatement.h"
#include "WriteUnit.h"

#include <QHash>

#include <algorithm>

QHash<qint64, Simulation::ItemPrice> Simulation::itemPrices(DbConnection &connection, double tabela)
{
    SqlStatement st(connection, QStringLiteral("SELECT i.SEQUENCIAL_ITEM_PRECO, i.SEQUENCIAL_PRODUTO, p.CODIGO_PRODUTO, p.DESCRICAO, i.PRECO "
                                               "FROM DALVO_VEN.ITEM_PRECO i JOIN DALVO_VEN.PRODUTO p ON p.SEQUENCIAL_PRODUTO = i.SEQUENCIAL_PRODUTO "
                                               "WHERE i.SEQUENCIAL_TABELA_PRECO = :tabela"));
    st.setParam(QStringLiteral("tabela"), tabela);
    st.open();
    QHash<qint64, ItemPrice> out;
    // Keys and product fields arrive as doubles. A null PRECO gives hasPreco false with preco 0.
    while (st.next())
        out.insert(qint64(st.value(0).toDouble()), {st.value(1).toDouble(), QString::number(st.value(2).toDouble(), 'g', 15),
                                                    st.value(3).toString(), !st.value(4).isNull(), st.value(4).toDouble()});
    return out;
}

QList<double> Simulation::tableAndChildren(DbConnection &connection, double tabela)
{
    // The table itself comes first, then its children in query order.
    QList<double> tables{tabela};
    SqlStatement st = SqlStatement::fromCatalogue(connection, QStringLiteral("tabelas_filhas"));
    st.setParam(QStringLiteral("SEQUENCIAL_TABELA_BASE"), tabela);
    st.open();
    while (st.next()) tables << st.value(0).toDouble();
    return tables;
}

QList<Simulation::Table> Simulation::run(DbConnection &connection, const QList<double> &tables, const std::function<void()> &work)
{
    QList<Table> result;
    WriteUnit outer(connection, WriteUnit::Simulation);
    std::vector<QHash<qint64, ItemPrice>> before;
    // Captions and before-snapshots are read inside the outer unit, before the work runs. A table
    // whose row is missing keeps an empty number and description.
    for (double t : tables) {
        Table table;
        table.sequencial = t;
        SqlStatement st(connection, QStringLiteral("SELECT NUMERO_TABELA, DESCRICAO FROM DALVO_VEN.TABELA_PRECO WHERE SEQUENCIAL_TABELA_PRECO = :t"));
        st.setParam(QStringLiteral("t"), t);
        st.open();
        if (st.next()) {
            table.numero = st.value(0).toString();
            table.descricao = st.value(1).toString();
        }
        result << table;
        before.push_back(itemPrices(connection, t));
    }
    try {
        work();
        for (qsizetype i = 0; i < tables.size(); ++i) {
            Table &table = result[i];
            const QHash<qint64, ItemPrice> after = itemPrices(connection, tables[i]);
            const QHash<qint64, ItemPrice> &old = before[size_t(i)];
            for (auto it = after.cbegin(); it != after.cend(); ++it) {
                const auto prev = old.constFind(it.key());
                // Items found only in the after-snapshot count as inserted, and those only in the
                // before-snapshot count as deleted below. Neither kind enters changes.
                if (prev == old.cend()) {
                    ++table.inserted;
                    continue;
                }
                if (prev->preco == it->preco) {
                    ++table.unchanged;
                    continue;
                }
                ++table.changed;
                table.changes.push_back({it->produto, it->codigo, prev->preco, it->preco});
            }
            for (auto it = old.cbegin(); it != old.cend(); ++it)
                if (!after.contains(it.key())) ++table.deleted;
            // Largest increase first: 10→12 (+20%) comes ahead of 10→9 (-10%). A change from 0 has
            // percent 0.
            std::sort(table.changes.begin(), table.changes.end(),
                      [](const Change &a, const Change &b) { return a.percent() > b.percent(); });
        }
    } catch (...) {
        // Rolled back on both paths, so nothing the work wrote stays.
        outer.rollback();
        throw;
    }
    outer.rollback();
    return result;
}
