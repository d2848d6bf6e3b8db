-- Taken first by every unit that writes a price table. The unit already holds the database's write lock
-- (BEGIN IMMEDIATE), so this only confirms the table; on the host it locks the table's row.
SELECT SEQUENCIAL_TABELA_PRECO FROM DALVO_VEN.TABELA_PRECO WHERE SEQUENCIAL_TABELA_PRECO = :SEQUENCIAL_TABELA_PRECO
