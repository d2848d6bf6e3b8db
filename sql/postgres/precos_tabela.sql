-- The current price of every item of a price table, read under the unit's lock.
SELECT SEQUENCIAL_ITEM_PRECO, PRECO FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_TABELA_PRECO = :SEQUENCIAL_TABELA_PRECO
