#pragma once

#include "TestDatabase.h"

#include <QDate>

// A stand-in database with a handful of products whose every worksheet column has a known value.
// Company 1, warehouse 1 ("Depósito Teste"), reference table number 10 (key 1):
//   1001 "Arroz Tipo 1" (UN): price 10; sales on days -1, -8, -9, -15, -16, -22, -23 and today; transit 4 in an
//        allowed company (and 9 in one that is not); stock 120 kg / 12 units; lots 30 + 20 (plus a cancelled
//        and a shipped one); average cost 7.5, last entry 8, last purchase 8.5, pending 6, requested 3;
//        a reservation due yesterday and one due tomorrow.
//   1002 "Feijão Preto" (KG): price 20, no group, blocked material, 12.5 kg sold yesterday, transit 2.5 kg,
//        no costs (bases read 0).
//   1003 only in a company that is not allowed: not in the worksheet. 1004 not a product material: left out.
// Warehouse 2 belongs to company 2, which has table 20 (invalid formulas) and table 10 of its own.
class WorksheetFixture : public TestDatabase
{
public:
    WorksheetFixture() : TestDatabase(QStringLiteral("fixture"), QStringLiteral("TESTE"))
    {
        const QDate today = QDate::currentDate();
        auto day = [&](int offset) { return today.addDays(offset).toString(Qt::ISODate); };
        exec(QStringLiteral(
            "INSERT INTO DALVO.EMPRESAS_PERMITIDAS VALUES (1), (2);"
            "INSERT INTO DALVO_VEN.PARAMETROS (CODIGO_EMPRESA, ALMOXARIFADO_PADRAO, FORMA_ESTOQUE_COMERCIAL) VALUES (1, 1, 'S'), (2, NULL, 'F');"
            "INSERT INTO DALVO_MAT.ALMOXARIFADO VALUES (1, 'Depósito Teste', 1, 1), (2, 'Filial Norte', 2, 1), (9, 'Inativo', 1, 0);"
            "INSERT INTO DALVO_MAT.FAMILIA VALUES (10, 'Grãos');"
            "INSERT INTO DALVO_MAT.GRUPO VALUES (101, 10, 'Arroz');"
            "INSERT INTO DALVO_VEN.LINHA VALUES (1, 'PRE', 'Linha Premium');"
            "INSERT INTO DALVO_MAT.MATERIAL VALUES (501, 'Arroz', 10, 'P', 'A'), (502, 'Feijão', 10, 'P', 'B'),"
            "  (503, 'Lentilha', 10, 'P', 'A'), (504, 'Embalagem', 10, 'M', 'A');"
            "INSERT INTO DALVO_VEN.PRODUTO VALUES (1, 1001, 'Arroz Tipo 1', 'UN', 501, 1, 101, 1),"
            "  (2, 1002, 'Feijão Preto', 'KG', 502, 1, NULL, NULL), (3, 1003, 'Lentilha', 'UN', 503, 1, 101, 1),"
            "  (4, 1004, 'Embalagem', 'UN', 504, 1, 101, 1);"
            "INSERT INTO DALVO_VEN.TIPO_TABELA VALUES (1, 'Venda');"
            "INSERT INTO DALVO_VEN.TABELA_PRECO (SEQUENCIAL_TABELA_PRECO, CODIGO_EMPRESA, NUMERO_TABELA, DESCRICAO, ID_TIPO_TABELA,"
            "  TIPO_PRECO, FORMULA_VALIDA) VALUES (1, 1, 10, 'Tabela Teste', 1, 'UN', 'S'), (2, 2, 20, 'Tabela Com Erro', 1, 'UN', 'N'),"
            "  (3, 2, 10, 'Tabela da Filial', 1, 'UN', NULL);"
            "INSERT INTO DALVO_VEN.ITEM_PRECO (SEQUENCIAL_ITEM_PRECO, SEQUENCIAL_TABELA_PRECO, SEQUENCIAL_PRODUTO, PRECO) VALUES"
            "  (11, 1, 1, 10), (12, 1, 2, 20), (13, 1, 3, 30), (14, 1, 4, 40);"
            "INSERT INTO DALVO_MAT.SALDO_COMERCIAL_DISPONIVEL VALUES (1, 501, 1, 1, 100, 10, 1.5, 4), (1, 501, 1, 3, 0, 0, 7, 9),"
            "  (1, 502, 2, 1, 50, 5, 2.5, 1), (1, 503, 3, 3, 10, 1, 0, 0), (1, 504, 4, 1, 10, 1, 0, 0);"
            "INSERT INTO DALVO_MAT.CONTA_CORRENTE_ESTOQUE VALUES (1, 501, :hoje, 1, 1, 1), (1, 501, :hoje, 2, 2, 2);"
            "INSERT INTO DALVO_MAT.SALDO_ESTOQUE VALUES (1, 1, 501, 120, 12), (1, 1, 502, 40, 4);"
            "INSERT INTO DALVO_PCP.LOTE_ENTRADA VALUES (1, 1, 1, :hoje, 30, 0, 0), (2, 1, 1, :hoje, 20, 0, 0),"
            "  (3, 1, 1, :hoje, 5, 1, 0), (4, 1, 1, :hoje, 7, 0, 1), (5, 1, 2, :hoje, 99, 0, 0);"
            "INSERT INTO DALVO_MAT.CUSTO_MEDIO_MATERIAL VALUES (1, 501, '2020-01-01', 6), (1, 501, :ontem, 7.5), (2, 501, :ontem, 99);"
            "INSERT INTO DALVO_MAT.ENTRADA_MATERIAL VALUES (1, 1, 501, '2024-01-01 10:00:00', 10, 6), (2, 1, 501, :ontem || ' 09:00:00', 5, 8);"
            "INSERT INTO DALVO_MAT.ITEM_COMPRA VALUES (2025, 10, 1, 1, 501, 10, 10, 9, 'A'), (2026, 5, 1, 1, 501, 10, 4, 8.5, 'A'),"
            "  (2024, 6, 1, 1, 501, 100, 0, 1, 'C');"
            "INSERT INTO DALVO_MAT.SOLICITACAO_COMPRA VALUES (1, 1, 1, 501, :hoje, 3, 'A'), (2, 1, 1, 501, :hoje, 10, 'F'),"
            "  (3, 1, 2, 501, :hoje, 50, 'A');"
            "INSERT INTO DALVO_VEN.PEDIDO VALUES (1, 1, :ontem, :ontem), (2, 1, :hoje, :amanha);"
            "INSERT INTO DALVO_VEN.ESTOQUE_RESERVADO VALUES (1, 1, 1, 2), (2, 2, 1, 3);"),
             {{"hoje", day(0)}, {"ontem", day(-1)}, {"amanha", day(1)}});
        // Sales of 1001 (units, value) by day, and of 1002 (12.5 kg) yesterday; today's sales do not count.
        const int days[] = {-1, -8, -9, -15, -16, -22, -23, 0};
        const double units[] = {5, 3, 2, 4, 6, 7, 1, 100};
        for (int i = 0; i < 8; ++i) {
            exec(QStringLiteral("INSERT INTO DALVO_VEN.NOTA_FISCAL VALUES (:id, 1, :id, :dia || ' 10:00:00', :dia, 'V', 'N');"
                                "INSERT INTO DALVO_VEN.ITEM_NOTA_FISCAL VALUES (:id, :id, 1, :peso, :unidades, :valor)"),
                 {{"id", 100 + i}, {"dia", day(days[i])}, {"peso", units[i] * 1.1}, {"unidades", units[i]}, {"valor", units[i] * 10}});
        }
        exec(QStringLiteral("INSERT INTO DALVO_VEN.NOTA_FISCAL VALUES (200, 1, 200, :dia || ' 11:00:00', :dia, 'V', 'N');"
                            "INSERT INTO DALVO_VEN.ITEM_NOTA_FISCAL VALUES (200, 200, 2, 12.5, 3, 125);"
                            // a cancelled invoice and a devolution category do not count
                            "INSERT INTO DALVO_VEN.NOTA_FISCAL VALUES (201, 1, 201, :dia || ' 12:00:00', :dia, 'V', 'C');"
                            "INSERT INTO DALVO_VEN.ITEM_NOTA_FISCAL VALUES (201, 201, 2, 1000, 1000, 1000);"
                            "INSERT INTO DALVO_VEN.NOTA_FISCAL VALUES (202, 1, 202, :dia || ' 12:00:00', :dia, 'D', 'N');"
                            "INSERT INTO DALVO_VEN.ITEM_NOTA_FISCAL VALUES (202, 202, 2, 1000, 1000, 1000)"),
             {{"dia", day(-1)}});
    }
};
