#pragma once

// Triggers that refuse one row of the write side on the stand-in (its message is the failure the run meets):
// a history line or a price of the reference table (item `%1`), or, in child table 11 (key 4) of
// PriceTablesFixture, a price, an adjustment line (of the first adjustment), a new item or a removal of product `%1`.

#include <QString>

namespace FailureTriggers {
inline QString referenceLine()
{
    return QStringLiteral("CREATE TRIGGER DALVO_VEN.FALHA BEFORE INSERT ON HIST_PRECIFICACAO_PROD WHEN NEW.SEQUENCIAL_ITEM_PRECO = %1 "
                          "BEGIN SELECT RAISE(ABORT, 'linha recusada'); END");
}
inline QString referencePrice()
{
    return QStringLiteral("CREATE TRIGGER DALVO_VEN.FALHA BEFORE UPDATE OF PRECO ON ITEM_PRECO WHEN NEW.SEQUENCIAL_TABELA_PRECO = 1 "
                          "AND NEW.SEQUENCIAL_ITEM_PRECO = %1 BEGIN SELECT RAISE(ABORT, 'preço recusado'); END");
}
inline QString childPrice()
{
    return QStringLiteral("CREATE TRIGGER DALVO_VEN.FALHA BEFORE UPDATE OF PRECO ON ITEM_PRECO WHEN NEW.SEQUENCIAL_TABELA_PRECO = 4 "
                          "AND NEW.SEQUENCIAL_PRODUTO = %1 BEGIN SELECT RAISE(ABORT, 'preço recusado'); END");
}
inline QString childLine()
{
    return QStringLiteral("CREATE TRIGGER DALVO_VEN.FALHA BEFORE INSERT ON AJUSTE_PRECO_ITEM WHEN NEW.ID_AJUSTE_PRECO = 1 "
                          "AND NEW.SEQUENCIAL_PRODUTO = %1 BEGIN SELECT RAISE(ABORT, 'linha recusada'); END");
}
inline QString childInsert()
{
    return QStringLiteral("CREATE TRIGGER DALVO_VEN.FALHA BEFORE INSERT ON ITEM_PRECO WHEN NEW.SEQUENCIAL_TABELA_PRECO = 4 "
                          "AND NEW.SEQUENCIAL_PRODUTO = %1 BEGIN SELECT RAISE(ABORT, 'inclusão recusada'); END");
}
inline QString childDelete()
{
    return QStringLiteral("CREATE TRIGGER DALVO_VEN.FALHA BEFORE DELETE ON ITEM_PRECO WHEN OLD.SEQUENCIAL_TABELA_PRECO = 4 "
                          "AND OLD.SEQUENCIAL_PRODUTO = %1 BEGIN SELECT RAISE(ABORT, 'exclusão recusada'); END");
}
} // namespace FailureTriggers
