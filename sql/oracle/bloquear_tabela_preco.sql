-- Taken first by every unit that writes a price table: two units on the same table run one after the other,
-- and the second reads what the first committed. The wait is bounded ({{espera}}: whole seconds of the busy
-- time-out, written in by the program): the host's driver has no call time-out and cannot cancel.
SELECT SEQUENCIAL_TABELA_PRECO FROM DALVO_VEN.TABELA_PRECO WHERE SEQUENCIAL_TABELA_PRECO = :SEQUENCIAL_TABELA_PRECO FOR UPDATE WAIT {{espera}}
