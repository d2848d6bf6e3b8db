BEGIN
  -- The item is reached with a bounded wait ({{espera}}: whole seconds of the busy time-out, written in by the
  -- program): another program may hold it without the table's lock, and the host's driver cannot cancel a call.
  FOR h IN (SELECT 1 FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_ITEM_PRECO = :SEQUENCIAL_ITEM_PRECO FOR UPDATE WAIT {{espera}}) LOOP
    NULL;
  END LOOP;
  DELETE FROM DALVO_VEN.ITEM_PRECO
   WHERE SEQUENCIAL_ITEM_PRECO = :SEQUENCIAL_ITEM_PRECO AND SEQUENCIAL_PRODUTO = :SEQUENCIAL_PRODUTO
     AND SEQUENCIAL_TABELA_PRECO = :SEQUENCIAL_TABELA_PRECO;
END;
