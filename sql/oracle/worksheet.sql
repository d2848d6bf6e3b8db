SELECT t5.*, t5.transito + t5.estoque total
  FROM (
SELECT t4.*,
       nvl(decode(t4.forma_estoque_comercial,
                  'S', (SELECT sa.peso FROM TABLE(dalvo_mat.pkg_saldo_estoque.ppl_saldo_estoque_atual(:codigo_empresa, :codigo_almoxarifado, t4.codigo_material, trunc(sysdate))) sa),
                  'F', (SELECT sum(le.peso) FROM dalvo_pcp.lote_entrada le
                         WHERE le.sequencial_produto = t4.sequencial_produto AND le.cancelado = 0
                           AND le.codigo_almoxarifado = :codigo_almoxarifado AND le.expedido = 0),
                  'C', (SELECT sum(le.peso) FROM dalvo_pcp.lote_entrada le
                         WHERE le.sequencial_produto = t4.sequencial_produto AND le.cancelado = 0
                           AND le.codigo_almoxarifado = :codigo_almoxarifado AND le.expedido = 0),
                  0), 0) estoque,
       nvl(decode(t4.forma_estoque_comercial,
                  'S', (SELECT sa.quantidade FROM TABLE(dalvo_mat.pkg_saldo_estoque.ppl_saldo_estoque_atual(:codigo_empresa, :codigo_almoxarifado, t4.codigo_material, trunc(sysdate))) sa),
                  'F', (SELECT count(1) FROM dalvo_pcp.lote_entrada le
                         WHERE le.sequencial_produto = t4.sequencial_produto AND le.cancelado = 0
                           AND le.codigo_almoxarifado = :codigo_almoxarifado AND le.expedido = 0),
                  'C', (SELECT count(1) FROM dalvo_pcp.lote_entrada le
                         WHERE le.sequencial_produto = t4.sequencial_produto AND le.cancelado = 0
                           AND le.codigo_almoxarifado = :codigo_almoxarifado AND le.expedido = 0),
                  0), 0) volume
  FROM (
SELECT 0 seleciona, t3.codigo_empresa, t3.codigo_familia, t3.descricao_familia, t3.codigo_linha, t3.descricao_linha,
       t3.codigo_produto, t3.descricao_produto, t3.codigo_unidade_medida, t3.sequencial_produto, t3.codigo_material,
       max(t3.transito) transito, t3.custo_medio_ponderado, t3.ultima_entrada,
       max(t3.quantidade_solicitacao) quantidade_solicitacao, t3.quantidade_pendente, t3.ultima_compra, t3.compras,
       sum(t3.qtde_vendida) qtde_vendida, sum(t3.media_qtde) media_qtde, sum(t3.media_valor) media_valor,
       sum(t3.semana_1) semana_1, sum(t3.semana_2) semana_2, sum(t3.semana_3) semana_3,
       t3.valor_referencia, t3.situacao, t3.margem_atual,
       t3.base2 base_calculo,
       t3.margem_atual margem,
       t3.base2 + (t3.base2 * t3.margem_atual) / 100 calculado,
       t3.base2 + (t3.base2 * t3.margem_atual) / 100 ajustado,
       round(case when t3.base2 > 0 then (((t3.base2 + (t3.base2 * t3.margem_atual) / 100) / t3.base2) - 1) * 100 else 0 end, 4) margem_ajustada,
       t3.grupo_produto, t3.sequencial_item_preco, t3.preco_anterior, t3.forma_estoque_comercial, t3.base2, t3.valor_referencia2
  FROM (
SELECT t2.*,
       round(decode(decode(:base, 0, t2.valor_referencia, 1, t2.ultima_entrada, 2, t2.custo_medio_ponderado, 3, t2.ultima_compra), 0, 0,
                    ((t2.valor_referencia / decode(:base, 0, t2.valor_referencia, 1, t2.ultima_entrada, 2, t2.custo_medio_ponderado, 3, t2.ultima_compra)) - 1) * 100), 4) margem_atual,
       decode(:base, 0, t2.valor_referencia, 1, t2.ultima_entrada, 2, t2.custo_medio_ponderado, 3, t2.ultima_compra) base2,
       t2.valor_referencia valor_referencia2
  FROM (
SELECT tmp.*,
       -- goods in transit and requested quantity once per product (not once per sales day)
       (SELECT nvl(sum(decode(tmp.codigo_unidade_medida, 'KG', p2.peso_transito, p2.quantidade_transito)), 0)
          FROM TABLE(dalvo_mat.pkg_saldo_estoque.ppl_saldo_comercial_disponivel(:codigo_almoxarifado, tmp.codigo_material, trunc(sysdate), trunc(sysdate))) p2
         WHERE p2.sequencial_produto = tmp.sequencial_produto
           AND p2.codigo_empresa IN (SELECT codigo_empresa FROM DALVO.EMPRESAS_PERMITIDAS)) transito,
       DALVO_MAT.CUSTO_MEDIO(tmp.codigo_material, trunc(sysdate), :codigo_empresa) custo_medio_ponderado,
       DALVO_MAT.VALOR_ULTIMA_COMPRA(tmp.codigo_material, sysdate) ultima_entrada,
       dalvo_mat.pkg_solicitacao_compra.quantidade_solicitacao(tmp.codigo_material, :codigo_almoxarifado, :codigo_empresa, trunc(sysdate), 0, 0) quantidade_solicitacao,
       dalvo_mat.pkg_ordem_compra.quantidade_pendente(tmp.codigo_material, :codigo_empresa) quantidade_pendente,
       -- the last purchase order of the material (the highest unit value among lines of that order)
       nvl((SELECT max(c.valor_unitario) KEEP (DENSE_RANK LAST ORDER BY c.ano_ordem_compra, c.numero_ordem_compra)
              FROM dalvo_mat.item_compra c
             WHERE c.codigo_material = tmp.codigo_material), 0) ultima_compra,
       dalvo_mat.pkg_ordem_compra.quantidade_pendente(tmp.codigo_material, :codigo_empresa) compras,
       nvl(decode(tmp.codigo_unidade_medida, 'KG', fat.quantidade_peso, fat.quantidade_unitaria), 0) qtde_vendida,
       nvl(decode(tmp.codigo_unidade_medida, 'KG', fat.quantidade_peso, fat.quantidade_unitaria), 0) / :meses media_qtde,
       nvl(fat.valor_produto_item, 0) / :meses media_valor,
       case when fat.data_faturamento between trunc(sysdate - 8) and trunc(sysdate - 1)
            then nvl(decode(tmp.codigo_unidade_medida, 'KG', fat.quantidade_peso, fat.quantidade_unitaria), 0) else 0 end semana_1,
       case when fat.data_faturamento between trunc(sysdate - 15) and trunc(sysdate - 9)
            then nvl(decode(tmp.codigo_unidade_medida, 'KG', fat.quantidade_peso, fat.quantidade_unitaria), 0) else 0 end semana_2,
       case when fat.data_faturamento between trunc(sysdate - 22) and trunc(sysdate - 16)
            then nvl(decode(tmp.codigo_unidade_medida, 'KG', fat.quantidade_peso, fat.quantidade_unitaria), 0) else 0 end semana_3
  FROM (SELECT tp.codigo_empresa, f.codigo_familia, f.nome descricao_familia, l.codigo_linha, l.descricao descricao_linha,
               p.codigo_produto, p.codigo_material, p.sequencial_produto, p.descricao descricao_produto, p.codigo_unidade_medida,
               ip.preco valor_referencia, g.nome grupo_produto, ip.sequencial_item_preco, ip.preco preco_anterior,
               pa.forma_estoque_comercial, decode(m.situacao, 'B', 'Bloqueado', 'Desbloqueado') situacao
          FROM DALVO_VEN.TABELA_PRECO tp, DALVO_VEN.ITEM_PRECO ip, DALVO_MAT.FAMILIA f, DALVO_MAT.MATERIAL m, DALVO_VEN.LINHA l,
               DALVO_VEN.PRODUTO p, DALVO_MAT.GRUPO g, DALVO_VEN.PARAMETROS pa
         WHERE g.codigo_grupo(+) = p.codigo_grupo
           AND g.codigo_familia(+) = m.codigo_familia
           AND f.codigo_familia = m.codigo_familia
           AND m.codigo_material = p.codigo_material
           AND l.sequencial_linha = p.sequencial_linha
           AND pa.codigo_empresa = :codigo_empresa
           AND m.tipo_material = 'P'
           AND nvl(p.principal, 1) = 1
           AND p.sequencial_produto = ip.sequencial_produto
           AND ip.sequencial_tabela_preco = tp.sequencial_tabela_preco
           AND tp.codigo_empresa = :codigo_empresa
           AND tp.sequencial_tabela_preco = :sequencial_tabela_preco) tmp,
       (SELECT v.sequencial_produto, v.data_faturamento, sum(v.quantidade_peso) quantidade_peso,
               sum(v.quantidade_unitaria) quantidade_unitaria, sum(v.valor_produto_item) valor_produto_item
          FROM dalvo_ven.v_Relacao_Faturamento v
         WHERE v.data_faturamento between trunc(sysdate - (:meses * 30)) and trunc(sysdate - 1)
           AND v.operacao_categoria IN ('V', 'R')
           AND v.situacao_nota NOT IN ('C', 'R')
           AND v.codigo_empresa = :codigo_empresa
         GROUP BY v.sequencial_produto, v.data_faturamento) fat
 WHERE fat.sequencial_produto(+) = tmp.sequencial_produto
   AND EXISTS (SELECT 1 FROM TABLE(dalvo_mat.pkg_saldo_estoque.ppl_saldo_comercial_disponivel(:codigo_almoxarifado, tmp.codigo_material, trunc(sysdate), trunc(sysdate))) ppl
                WHERE ppl.sequencial_produto = tmp.sequencial_produto
                  AND ppl.codigo_empresa IN (SELECT codigo_empresa FROM DALVO.EMPRESAS_PERMITIDAS))
       ) t2
       ) t3
 GROUP BY t3.codigo_empresa, t3.codigo_familia, t3.descricao_familia, t3.codigo_linha, t3.descricao_linha, t3.codigo_produto,
          t3.descricao_produto, t3.codigo_unidade_medida, t3.sequencial_produto, t3.codigo_material, t3.ultima_entrada,
          t3.ultima_compra, t3.valor_referencia, t3.grupo_produto, t3.sequencial_item_preco, t3.preco_anterior, t3.situacao,
          t3.margem_atual, t3.forma_estoque_comercial, t3.custo_medio_ponderado, t3.base2, t3.valor_referencia2,
          t3.quantidade_pendente, t3.compras
       ) t4
       ) t5
 ORDER BY t5.codigo_familia, t5.codigo_linha, t5.codigo_produto
