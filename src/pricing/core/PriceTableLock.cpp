/*
 * Three reads on one price table for a write unit. The lock on the table's row comes first. After
 * it, the unit can read the items' current prices and what a history entry records about the
 * table.
 */
#include "PriceTableLock.h"

#include "DatabaseError.h"
#include "DbConnection.h"
#include "SqlDialect.h"
#include "SqlStatement.h"

#include <algorithm>

void lockPriceTable(DbConnection &connection, double sequencialTabelaPreco)
{
    // The catalogue writes the wait in, in whole seconds.
    SqlStatement st(connection, connection.catalogue().text(QStringLiteral("bloquear_tabela_preco")));
    st.setParam(QStringLiteral("SEQUENCIAL_TABELA_PRECO"), sequencialTabelaPreco);
    // Two failures become messages for the user: a lock wait that ran out, and a missing right to
    // change the table. Any other database error is rethrown as it came.
    try {
        st.open();
    } catch (const DatabaseError &e) {
        if (connection.dialect().isLockTimeout(e.message())) throw DatabaseError(DbConnection::lockTimeoutMessage(e.message()));
        // Locking the row needs the right to change it: a user who may only read learns it here, before any write.
        if (connection.dialect().isPermissionDenied(e.message()))
            throw DatabaseError(QStringLiteral("O usuário %1 não tem permissão para gravar a tabela de preços; nada foi gravado. (%2)")
                                    .arg(connection.userName().trimmed().toUpper(), e.message()));
        throw;
    }
    // Opening the statement takes the lock; no row is read.
    st.close();
}

QHash<qint64, QVariant> currentItemPrices(DbConnection &connection, double sequencialTabelaPreco)
{
    SqlStatement st = SqlStatement::fromCatalogue(connection, QStringLiteral("precos_tabela"));
    st.setParam(QStringLiteral("SEQUENCIAL_TABELA_PRECO"), sequencialTabelaPreco);
    st.open();
    // Values stay QVariant, so a null price is kept apart from 0. When an item key repeats, the
    // last row read wins.
    QHash<qint64, QVariant> prices;
    while (st.next()) prices.insert(qint64(st.value(0).toDouble()), st.value(1));
    st.close();
    return prices;
}

PriceTableInfo priceTableInfo(DbConnection &connection, double sequencialTabelaPreco)
{
    PriceTableInfo info;
    {
        SqlStatement st(connection, QStringLiteral("SELECT CODIGO_EMPRESA, NUMERO_TABELA, DESCRICAO FROM DALVO_VEN.TABELA_PRECO "
                                                   "WHERE SEQUENCIAL_TABELA_PRECO = :SEQUENCIAL_TABELA_PRECO"));
        st.setParam(QStringLiteral("SEQUENCIAL_TABELA_PRECO"), sequencialTabelaPreco);
        st.open();
        // An unknown table returns found = false with default values, and the base-table query is
        // skipped.
        if (!st.next()) return info;
        info.found = true;
        info.empresa = st.value(0).toDouble();
        // 'g' with 15 digits prints a whole number without decimals, for example 100 and not
        // 100.000000.
        info.numero = QString::number(st.value(1).toDouble(), 'g', 15);
        info.descricao = st.value(2).toString();
    }
    SqlStatement base = SqlStatement::fromCatalogue(connection, QStringLiteral("tabela_preco_base"));
    base.setParam(QStringLiteral("CODIGO_EMPRESA"), info.empresa);
    base.setParam(QStringLiteral("SEQUENCIAL_TABELA_PRECO"), sequencialTabelaPreco);
    base.open();
    // When there is no base-table row, tipoPrecoReferencia stays empty.
    info.tipoPrecoReferencia = base.next() ? base.value(QStringLiteral("TIPO_PRECO")).toString() : QString();
    return info;
}
