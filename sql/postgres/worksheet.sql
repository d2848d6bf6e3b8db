-- Worksheet of the pricing screen: one row per product of the reference price table.
-- Parameters: :codigo_empresa, :codigo_almoxarifado, :base, :meses, :sequencial_tabela_preco.
-- Goods in transit and requested quantities are counted once per product. The columns come in the order of
-- the host's statement (stock and volume last, then the total).
WITH
relogio AS MATERIALIZED (SELECT SYSDATE, HOJE FROM DALVO.DUAL),
tmp AS (
  -- Products of the reference table. (Products with and without reserved stock in orders due by today
  -- both appear, once each.)
  SELECT tp.CODIGO_EMPRESA, f.CODIGO_FAMILIA, f.NOME AS DESCRICAO_FAMILIA, l.CODIGO_LINHA,
         l.DESCRICAO AS DESCRICAO_LINHA, p.CODIGO_PRODUTO, p.CODIGO_MATERIAL, p.SEQUENCIAL_PRODUTO,
         p.DESCRICAO AS DESCRICAO_PRODUTO, p.CODIGO_UNIDADE_MEDIDA, ip.PRECO AS VALOR_REFERENCIA,
         g.NOME AS GRUPO_PRODUTO, ip.SEQUENCIAL_ITEM_PRECO, ip.PRECO AS PRECO_ANTERIOR,
         pa.FORMA_ESTOQUE_COMERCIAL,
         CASE m.SITUACAO WHEN 'B' THEN 'Bloqueado' ELSE 'Desbloqueado' END AS SITUACAO
    FROM DALVO_VEN.TABELA_PRECO tp
    JOIN DALVO_VEN.ITEM_PRECO ip ON ip.SEQUENCIAL_TABELA_PRECO = tp.SEQUENCIAL_TABELA_PRECO
    JOIN DALVO_VEN.PRODUTO p ON p.SEQUENCIAL_PRODUTO = ip.SEQUENCIAL_PRODUTO
    JOIN DALVO_MAT.MATERIAL m ON m.CODIGO_MATERIAL = p.CODIGO_MATERIAL
    JOIN DALVO_MAT.FAMILIA f ON f.CODIGO_FAMILIA = m.CODIGO_FAMILIA
    JOIN DALVO_VEN.LINHA l ON l.SEQUENCIAL_LINHA = p.SEQUENCIAL_LINHA
    JOIN DALVO_VEN.PARAMETROS pa ON pa.CODIGO_EMPRESA = :codigo_empresa
    LEFT JOIN DALVO_MAT.GRUPO g ON g.CODIGO_GRUPO = p.CODIGO_GRUPO AND g.CODIGO_FAMILIA = m.CODIGO_FAMILIA
   WHERE tp.SEQUENCIAL_TABELA_PRECO = :sequencial_tabela_preco
     AND tp.CODIGO_EMPRESA = :codigo_empresa
     AND m.TIPO_MATERIAL = 'P'
     AND (p.PRINCIPAL IS NULL OR p.PRINCIPAL = 1)
),
ppl AS MATERIALIZED (
  -- Commercial balance of the warehouse in the allowed companies, once per product (a product with two
  -- items in the reference table is still one product); a product without it is left out. Summed over the
  -- warehouse's rows per product, the product's own material tested inside the sums: a join or a filter on
  -- product and material together looks to the server's planner like a handful of rows, and it would then
  -- read the sales once per product.
  SELECT s.SEQUENCIAL_PRODUTO,
         coalesce(sum(CASE WHEN s.CODIGO_MATERIAL = pr.CODIGO_MATERIAL
                           THEN CASE pr.CODIGO_UNIDADE_MEDIDA WHEN 'KG' THEN s.PESO_TRANSITO ELSE s.QUANTIDADE_TRANSITO END END), 0)
           AS TRANSITO,
         bool_or(s.CODIGO_MATERIAL = pr.CODIGO_MATERIAL) AS TEM_SALDO
    FROM DALVO_MAT.SALDO_COMERCIAL_DISPONIVEL s
    JOIN DALVO_VEN.PRODUTO pr ON pr.SEQUENCIAL_PRODUTO = s.SEQUENCIAL_PRODUTO
   WHERE s.CODIGO_ALMOXARIFADO = :codigo_almoxarifado
     AND s.CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM DALVO.EMPRESAS_PERMITIDAS)
   GROUP BY s.SEQUENCIAL_PRODUTO
),
janela AS MATERIALIZED (
  SELECT CAST(r.SYSDATE - CAST(:meses AS double precision) * 30 * interval '1 day' AS date) AS INICIO,
         CAST(r.SYSDATE AS date) - 1 AS FIM,
         CAST(r.SYSDATE AS date) - 8 AS S1_INI, CAST(r.SYSDATE AS date) - 1 AS S1_FIM,
         CAST(r.SYSDATE AS date) - 15 AS S2_INI, CAST(r.SYSDATE AS date) - 9 AS S2_FIM,
         CAST(r.SYSDATE AS date) - 22 AS S3_INI, CAST(r.SYSDATE AS date) - 16 AS S3_FIM
    FROM relogio r
),
fat AS (
  -- Sales of the window (up to yesterday) per product, with the three last weeks apart.
  SELECT v.SEQUENCIAL_PRODUTO,
         sum(v.QUANTIDADE_PESO) AS PESO, sum(v.QUANTIDADE_UNITARIA) AS UNIDADES,
         sum(v.VALOR_PRODUTO_ITEM) AS VALOR,
         sum(CASE WHEN v.DATA_FATURAMENTO BETWEEN j.S1_INI AND j.S1_FIM THEN v.QUANTIDADE_PESO ELSE 0 END) AS S1_PESO,
         sum(CASE WHEN v.DATA_FATURAMENTO BETWEEN j.S1_INI AND j.S1_FIM THEN v.QUANTIDADE_UNITARIA ELSE 0 END) AS S1_UNIDADES,
         sum(CASE WHEN v.DATA_FATURAMENTO BETWEEN j.S2_INI AND j.S2_FIM THEN v.QUANTIDADE_PESO ELSE 0 END) AS S2_PESO,
         sum(CASE WHEN v.DATA_FATURAMENTO BETWEEN j.S2_INI AND j.S2_FIM THEN v.QUANTIDADE_UNITARIA ELSE 0 END) AS S2_UNIDADES,
         sum(CASE WHEN v.DATA_FATURAMENTO BETWEEN j.S3_INI AND j.S3_FIM THEN v.QUANTIDADE_PESO ELSE 0 END) AS S3_PESO,
         sum(CASE WHEN v.DATA_FATURAMENTO BETWEEN j.S3_INI AND j.S3_FIM THEN v.QUANTIDADE_UNITARIA ELSE 0 END) AS S3_UNIDADES
    FROM janela j
    JOIN DALVO_VEN.V_RELACAO_FATURAMENTO v
      ON v.CODIGO_EMPRESA = :codigo_empresa
     AND v.DATA_FATURAMENTO BETWEEN j.INICIO AND j.FIM
   WHERE v.OPERACAO_CATEGORIA IN ('V', 'R')
     AND v.SITUACAO_NOTA NOT IN ('C', 'R')
   GROUP BY v.SEQUENCIAL_PRODUTO
),
nivel2 AS MATERIALIZED (
  SELECT t.*, ppl.TRANSITO,
         coalesce((SELECT c.CUSTO_MEDIO FROM DALVO_MAT.CUSTO_MEDIO_MATERIAL c
                    WHERE c.CODIGO_MATERIAL = t.CODIGO_MATERIAL AND c.CODIGO_EMPRESA = :codigo_empresa
                      AND c.DATA <= (SELECT HOJE FROM relogio)
                    ORDER BY c.DATA DESC LIMIT 1), 0) AS CUSTO_MEDIO_PONDERADO,
         coalesce((SELECT e.VALOR_UNITARIO FROM DALVO_MAT.ENTRADA_MATERIAL e
                    WHERE e.CODIGO_MATERIAL = t.CODIGO_MATERIAL AND e.DATA_ENTRADA <= (SELECT SYSDATE FROM relogio)
                    ORDER BY e.DATA_ENTRADA DESC, e.SEQUENCIAL_ENTRADA DESC LIMIT 1), 0) AS ULTIMA_ENTRADA,
         -- open purchase requests of the warehouse
         coalesce((SELECT sum(sc.QUANTIDADE) FROM DALVO_MAT.SOLICITACAO_COMPRA sc
                    WHERE sc.CODIGO_MATERIAL = t.CODIGO_MATERIAL AND sc.CODIGO_ALMOXARIFADO = :codigo_almoxarifado
                      AND sc.CODIGO_EMPRESA = :codigo_empresa AND sc.SITUACAO = 'A'), 0) AS QUANTIDADE_SOLICITACAO,
         -- ordered and not yet received
         coalesce((SELECT sum(ic.QUANTIDADE - ic.QUANTIDADE_RECEBIDA) FROM DALVO_MAT.ITEM_COMPRA ic
                    WHERE ic.CODIGO_MATERIAL = t.CODIGO_MATERIAL AND ic.CODIGO_EMPRESA = :codigo_empresa
                      AND ic.SITUACAO <> 'C' AND ic.QUANTIDADE > ic.QUANTIDADE_RECEBIDA), 0) AS QUANTIDADE_PENDENTE,
         coalesce((SELECT ic.VALOR_UNITARIO FROM DALVO_MAT.ITEM_COMPRA ic
                    WHERE ic.CODIGO_MATERIAL = t.CODIGO_MATERIAL
                    ORDER BY ic.ANO_ORDEM_COMPRA DESC, ic.NUMERO_ORDEM_COMPRA DESC, ic.VALOR_UNITARIO DESC LIMIT 1), 0)
           AS ULTIMA_COMPRA, -- the last order; among its lines the highest unit value, as the host takes it
         CASE t.CODIGO_UNIDADE_MEDIDA WHEN 'KG' THEN coalesce(fat.PESO, 0) ELSE coalesce(fat.UNIDADES, 0) END AS QTDE,
         coalesce(fat.VALOR, 0) AS VALOR,
         CASE t.CODIGO_UNIDADE_MEDIDA WHEN 'KG' THEN coalesce(fat.S1_PESO, 0) ELSE coalesce(fat.S1_UNIDADES, 0) END AS S1,
         CASE t.CODIGO_UNIDADE_MEDIDA WHEN 'KG' THEN coalesce(fat.S2_PESO, 0) ELSE coalesce(fat.S2_UNIDADES, 0) END AS S2,
         CASE t.CODIGO_UNIDADE_MEDIDA WHEN 'KG' THEN coalesce(fat.S3_PESO, 0) ELSE coalesce(fat.S3_UNIDADES, 0) END AS S3
    FROM tmp t
    JOIN ppl ON ppl.SEQUENCIAL_PRODUTO = t.SEQUENCIAL_PRODUTO AND ppl.TEM_SALDO
    LEFT JOIN fat ON fat.SEQUENCIAL_PRODUTO = t.SEQUENCIAL_PRODUTO
),
nivel3 AS (
  SELECT n.*,
         CASE CAST(:base AS INTEGER) WHEN 0 THEN n.VALOR_REFERENCIA WHEN 1 THEN n.ULTIMA_ENTRADA
              WHEN 2 THEN n.CUSTO_MEDIO_PONDERADO WHEN 3 THEN n.ULTIMA_COMPRA END AS B
    FROM nivel2 n
),
nivel4 AS MATERIALIZED (
  SELECT n.*,
         round(CASE WHEN n.B = 0 THEN 0 ELSE ((n.VALOR_REFERENCIA / n.B) - 1) * 100 END, 4) AS MARGEM_ATUAL
    FROM nivel3 n
)
,nivel5 AS (
SELECT 0 AS SELECIONA,
       n.CODIGO_EMPRESA, n.CODIGO_FAMILIA, n.DESCRICAO_FAMILIA, n.CODIGO_LINHA, n.DESCRICAO_LINHA,
       n.CODIGO_PRODUTO, n.DESCRICAO_PRODUTO, n.CODIGO_UNIDADE_MEDIDA, n.SEQUENCIAL_PRODUTO, n.CODIGO_MATERIAL,
       n.TRANSITO,
       n.CUSTO_MEDIO_PONDERADO, n.ULTIMA_ENTRADA, n.QUANTIDADE_SOLICITACAO, n.QUANTIDADE_PENDENTE, n.ULTIMA_COMPRA,
       n.QUANTIDADE_PENDENTE AS COMPRAS,
       n.QTDE AS QTDE_VENDIDA,
       n.QTDE / CAST(:meses AS numeric) AS MEDIA_QTDE,
       n.VALOR / CAST(:meses AS numeric) AS MEDIA_VALOR,
       n.S1 AS SEMANA_1, n.S2 AS SEMANA_2, n.S3 AS SEMANA_3,
       n.VALOR_REFERENCIA, n.SITUACAO, n.MARGEM_ATUAL,
       n.B AS BASE_CALCULO,
       n.MARGEM_ATUAL AS MARGEM,
       n.B + (n.B * n.MARGEM_ATUAL) / 100 AS CALCULADO,
       n.B + (n.B * n.MARGEM_ATUAL) / 100 AS AJUSTADO,
       round(CASE WHEN n.B > 0 THEN (((n.B + (n.B * n.MARGEM_ATUAL) / 100) / n.B) - 1) * 100 ELSE 0 END, 4)
         AS MARGEM_AJUSTADA,
       n.GRUPO_PRODUTO, n.SEQUENCIAL_ITEM_PRECO, n.PRECO_ANTERIOR, n.FORMA_ESTOQUE_COMERCIAL,
       n.B AS BASE2, n.VALOR_REFERENCIA AS VALOR_REFERENCIA2,
       coalesce(CASE n.FORMA_ESTOQUE_COMERCIAL
                  WHEN 'S' THEN (SELECT se.PESO FROM DALVO_MAT.SALDO_ESTOQUE se
                                  WHERE se.CODIGO_EMPRESA = :codigo_empresa AND se.CODIGO_ALMOXARIFADO = :codigo_almoxarifado
                                    AND se.CODIGO_MATERIAL = n.CODIGO_MATERIAL)
                  WHEN 'F' THEN (SELECT sum(le.PESO) FROM DALVO_PCP.LOTE_ENTRADA le
                                  WHERE le.SEQUENCIAL_PRODUTO = n.SEQUENCIAL_PRODUTO AND le.CANCELADO = 0
                                    AND le.CODIGO_ALMOXARIFADO = :codigo_almoxarifado AND le.EXPEDIDO = 0)
                  WHEN 'C' THEN (SELECT sum(le.PESO) FROM DALVO_PCP.LOTE_ENTRADA le
                                  WHERE le.SEQUENCIAL_PRODUTO = n.SEQUENCIAL_PRODUTO AND le.CANCELADO = 0
                                    AND le.CODIGO_ALMOXARIFADO = :codigo_almoxarifado AND le.EXPEDIDO = 0)
                  ELSE 0 END, 0) AS ESTOQUE,
       coalesce(CASE n.FORMA_ESTOQUE_COMERCIAL
                  WHEN 'S' THEN (SELECT se.QUANTIDADE FROM DALVO_MAT.SALDO_ESTOQUE se
                                  WHERE se.CODIGO_EMPRESA = :codigo_empresa AND se.CODIGO_ALMOXARIFADO = :codigo_almoxarifado
                                    AND se.CODIGO_MATERIAL = n.CODIGO_MATERIAL)
                  WHEN 'F' THEN (SELECT count(1) FROM DALVO_PCP.LOTE_ENTRADA le
                                  WHERE le.SEQUENCIAL_PRODUTO = n.SEQUENCIAL_PRODUTO AND le.CANCELADO = 0
                                    AND le.CODIGO_ALMOXARIFADO = :codigo_almoxarifado AND le.EXPEDIDO = 0)
                  WHEN 'C' THEN (SELECT count(1) FROM DALVO_PCP.LOTE_ENTRADA le
                                  WHERE le.SEQUENCIAL_PRODUTO = n.SEQUENCIAL_PRODUTO AND le.CANCELADO = 0
                                    AND le.CODIGO_ALMOXARIFADO = :codigo_almoxarifado AND le.EXPEDIDO = 0)
                  ELSE 0 END, 0) AS VOLUME
  FROM nivel4 n
)
SELECT w.*, w.TRANSITO + w.ESTOQUE AS TOTAL
  FROM nivel5 w
 ORDER BY w.CODIGO_FAMILIA, w.CODIGO_LINHA, w.CODIGO_PRODUTO
