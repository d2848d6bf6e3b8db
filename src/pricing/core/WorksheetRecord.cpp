/*
 * Declares the in-memory record that holds a worksheet row. One call sets each field's name, its
 * kind and, for text, its length.
 */
#include "WorksheetRecord.h"

#include "MemTable.h"

// Every column field of the worksheet layout has a field of the same name here. Six fields have no
// column and are only carried in the record: company, family and line codes, product sequence,
// material code and pending quantity.
void WorksheetRecord::defineFields(MemTable &m)
{
    using K = MemTable::FieldKind;
    // Text lengths bound what a field holds, for example 3 for the unit code. VALOR_REFERENCIA and
    // PRECO_ANTERIOR are Decimal4; every other number is Real, including the selection mark.
    m.setFields({
        {QStringLiteral("SELECIONA"), K::Real},
        {QStringLiteral("CODIGO_EMPRESA"), K::Real},
        {QStringLiteral("CODIGO_FAMILIA"), K::Real},
        {QStringLiteral("DESCRICAO_FAMILIA"), K::Text, 40},
        {QStringLiteral("CODIGO_LINHA"), K::Text, 10},
        {QStringLiteral("DESCRICAO_LINHA"), K::Text, 30},
        {QStringLiteral("CODIGO_PRODUTO"), K::Real},
        {QStringLiteral("DESCRICAO_PRODUTO"), K::Text, 250},
        {QStringLiteral("CODIGO_UNIDADE_MEDIDA"), K::Text, 3},
        {QStringLiteral("SEQUENCIAL_PRODUTO"), K::Real},
        {QStringLiteral("CODIGO_MATERIAL"), K::Real},
        {QStringLiteral("ESTOQUE"), K::Real},
        {QStringLiteral("VOLUME"), K::Real},
        {QStringLiteral("TRANSITO"), K::Real},
        {QStringLiteral("TOTAL"), K::Real},
        {QStringLiteral("CUSTO_MEDIO_PONDERADO"), K::Real},
        {QStringLiteral("ULTIMA_ENTRADA"), K::Real},
        {QStringLiteral("QUANTIDADE_SOLICITACAO"), K::Real},
        {QStringLiteral("QUANTIDADE_PENDENTE"), K::Real},
        {QStringLiteral("ULTIMA_COMPRA"), K::Real},
        {QStringLiteral("COMPRAS"), K::Real},
        {QStringLiteral("QTDE_VENDIDA"), K::Real},
        {QStringLiteral("MEDIA_QTDE"), K::Real},
        {QStringLiteral("MEDIA_VALOR"), K::Real},
        {QStringLiteral("SEMANA_1"), K::Real},
        {QStringLiteral("SEMANA_2"), K::Real},
        {QStringLiteral("SEMANA_3"), K::Real},
        {QStringLiteral("VALOR_REFERENCIA"), K::Decimal4},
        {QStringLiteral("BASE_CALCULO"), K::Real},
        {QStringLiteral("MARGEM"), K::Real},
        {QStringLiteral("CALCULADO"), K::Real},
        {QStringLiteral("AJUSTADO"), K::Real},
        {QStringLiteral("GRUPO_PRODUTO"), K::Text, 40},
        {QStringLiteral("SEQUENCIAL_ITEM_PRECO"), K::Real},
        {QStringLiteral("PRECO_ANTERIOR"), K::Decimal4},
        {QStringLiteral("MARGEM_AJUSTADA"), K::Real},
        {QStringLiteral("MARGEM_ATUAL"), K::Real},
        {QStringLiteral("SITUACAO"), K::Text, 15},
    });
}
