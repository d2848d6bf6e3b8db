#include "PriceTableLock.h"

#include "DbConnection.h"
#include "SqlStatement.h"

void lockPriceTable(DbConnection &connection, double sequencialTabelaPreco)
{
    SqlStatement st = SqlStatement::fromCatalogue(connection, QStringLiteral("bloquear_tabela_preco"));
    st.setParam(QStringLiteral("SEQUENCIAL_TABELA_PRECO"), sequencialTabelaPreco);
    st.open();
    st.close();
}

QHash<qint64, QVariant> currentItemPrices(DbConnection &connection, double sequencialTabelaPreco)
{
    SqlStatement st = SqlStatement::fromCatalogue(connection, QStringLiteral("precos_tabela"));
    st.setParam(QStringLiteral("SEQUENCIAL_TABELA_PRECO"), sequencialTabelaPreco);
    st.open();
    QHash<qint64, QVariant> prices;
    while (st.next()) prices.insert(qint64(st.value(0).toDouble()), st.value(1));
    st.close();
    return prices;
}
