#pragma once

#include <QString>

namespace PriceTablesFixture {
// A reference table (key 1, number 10) with two children: 11 (key 4) with a formula, 12 (key 6) without one.
//   products 1..3 in the reference and in child 11; product 4 in the reference with payment condition 7 and
//   in child 11 with condition 8; product 5 only in the reference; product 6 only in child 11; product 2 in
//   child 12.
inline QString sql()
{
    return QStringLiteral(
        "INSERT INTO DALVO_VEN.PARAMETROS (CODIGO_EMPRESA, ALMOXARIFADO_PADRAO, FORMA_ESTOQUE_COMERCIAL) VALUES (1, 1, 'S');"
        "INSERT INTO DALVO_VEN.PRODUTO VALUES (1, 1001, 'Arroz', 'UN', 501, 1, 101, 1), (2, 1002, 'Feijão', 'KG', 502, 1, NULL, NULL),"
        "  (3, 1003, 'Lentilha', 'UN', 503, 1, 101, 1), (4, 1004, 'Grão-de-bico', 'UN', 504, 1, 101, 1),"
        "  (5, 1005, 'Milho', 'UN', 505, 1, 101, 1), (6, 1006, 'Ervilha', 'UN', 506, 1, 101, 1);"
        "INSERT INTO DALVO_VEN.TABELA_PRECO (SEQUENCIAL_TABELA_PRECO, CODIGO_EMPRESA, NUMERO_TABELA, DESCRICAO, TIPO_PRECO,"
        "  SEQUENCIAL_TABELA_BASE, ATUALIZA_CONFORME_TABELA_BASE, FORMULA, FORMULA_VALIDA, PERCENTUAL_MARGEM) VALUES"
        "  (1, 1, 10, 'Referência', 'UN', NULL, 0, NULL, 'S', 0),"
        "  (4, 1, 11, 'Filha', 'UN', 1, 1, 'preco_base*(1+percentual_margem/100)', 'S', 20),"
        "  (6, 1, 12, 'Filha sem fórmula', 'UN', 1, 1, NULL, 'S', 0);"
        "INSERT INTO DALVO_VEN.ITEM_PRECO (SEQUENCIAL_ITEM_PRECO, SEQUENCIAL_TABELA_PRECO, SEQUENCIAL_PRODUTO, PRECO,"
        "  SEQUENCIAL_CONDICAO_PAGAMENTO, PERMITE_DESCONTO, VENDA_LIBERADA, PERMITE_ALTERAR_PRECO, SOB_CONSULTA, FORMA_APURACAO,"
        "  FATOR_APURACAO) VALUES"
        "  (11, 1, 1, 10, NULL, 1, 1, 1, 1, 2, 1.5), (12, 1, 2, 20, NULL, 1, 1, 1, 1, 2, 1.5), (13, 1, 3, 30, NULL, 1, 1, 1, 1, 2, 1.5),"
        "  (14, 1, 4, 40, 7, 1, 1, 1, 1, 2, 1.5), (15, 1, 5, 50, NULL, 1, 1, 1, 1, 2, 1.5),"
        "  (21, 4, 1, 11, NULL, 0, 0, 0, 0, 1, 2.5), (22, 4, 2, 22, NULL, 0, NULL, 0, NULL, 0, NULL),"
        "  (23, 4, 3, 33, NULL, 0, 0, 0, 0, 1, 2.5), (24, 4, 4, 44, 8, 0, 0, 0, 0, 1, 2.5), (26, 4, 6, 66, NULL, 0, 0, 0, 0, 1, 2.5),"
        "  (32, 6, 2, 5, NULL, 0, 0, 0, 0, 1, 2.5);"
        "UPDATE DALVO_VEN.SEQUENCIAS SET ULTIMO_VALOR = 100 WHERE NOME_SEQUENCIA = 'SQ_ITEM_PRECO'");
}
} // namespace PriceTablesFixture
