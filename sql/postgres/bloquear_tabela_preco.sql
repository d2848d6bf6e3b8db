-- Taken first by every unit that writes a price table: the table's row, locked until the unit ends. A
-- session waits for another one's lock as long as its lock_timeout (the busy time-out, set at connect).
SELECT SEQUENCIAL_TABELA_PRECO FROM DALVO_VEN.TABELA_PRECO WHERE SEQUENCIAL_TABELA_PRECO = :SEQUENCIAL_TABELA_PRECO FOR UPDATE
