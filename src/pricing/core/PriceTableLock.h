#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

class DbConnection;

// The first thing a unit that writes a price table does: take the table (on the host, its row FOR UPDATE;
// on the stand-in the unit's BEGIN IMMEDIATE already holds the database), so that two units on the same
// table run one after the other and whatever the second reads afterwards is the first one's committed work.
void lockPriceTable(DbConnection &connection, double sequencialTabelaPreco);

// The current price of every item of a price table (null for an item without price), by
// SEQUENCIAL_ITEM_PRECO; read inside the unit, after the lock.
QHash<qint64, QVariant> currentItemPrices(DbConnection &connection, double sequencialTabelaPreco);

// A price table as a history entry names it: its company, number and description, and the price type of its
// own base-table row (the reference table query; empty when it follows no base table). An undo recomputes the
// entry's child tables with these, whatever table the screen shows now.
struct PriceTableInfo
{
    bool found = false;
    double empresa = 0;
    QString numero, descricao, tipoPrecoReferencia;
};
PriceTableInfo priceTableInfo(DbConnection &connection, double sequencialTabelaPreco);
