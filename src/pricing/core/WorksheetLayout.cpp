/*
 * Holds the worksheet's look as static tables built once, on first call. They are a palette of RGB
 * colours, the five bands, and the columns in display order. Each column points at its band by
 * index.
 */
#include "WorksheetLayout.h"

namespace WorksheetLayout {

namespace {
// Red, green and blue components. The band shades are reused by the column headers of those bands.
const QColor yellow(254, 231, 137);
const QColor lightBlue(159, 207, 255);
const QColor lightOrange(255, 187, 119);
const QColor lightGreen(185, 255, 185);
const QColor orange(255, 128, 0);
const QColor blue(0, 120, 240);
const QColor green(0, 128, 0);
const QColor silver(192, 192, 192);
const QColor white(255, 255, 255);
} // namespace

const std::vector<Band> &bands()
{
    // Index order matters because columns refer to bands by position, from 0 Produto to 4 Preços.
    // The first and last bands have no colour, so their headers take the default.
    static const std::vector<Band> b{{QStringLiteral("Produto"), {}},
                                     {QStringLiteral("Estoque"), lightBlue},
                                     {QStringLiteral("Compras"), lightOrange},
                                     {QStringLiteral("Vendas"), lightGreen},
                                     {QStringLiteral("Preços"), {}}};
    return b;
}

const std::vector<Column> &columns()
{
    using K = Column::Kind;
    // Fields in aggregate order: field, caption, band index, decimals, width, header colour, own
    // font, bold, header text colour, visible, kind. Every band index must stay within bands().
    // Quantities use 3 decimals and prices 4; -1, as for the current margin, shows text. Six
    // columns start not visible: family, line, group, situation and the two Hidden ones. TOTAL,
    // CMP, Ult. Entr. and R$ / Mês have bold white text on a strong colour. CALCULADO and
    // MARGEM_AJUSTADA are bold on silver. ULTIMA_COMPRA has its own non-bold font.
    static const std::vector<Column> c{
        {"SELECIONA", QString(), 0, -1, 23, yellow, false, false, {}, true, K::Selection},
        {"CODIGO_PRODUTO", QStringLiteral("Código"), 0, -1, 55, {}, false, false, {}, true, K::Code},
        {"DESCRICAO_PRODUTO", QStringLiteral("Descrição"), 0, -1, 319, {}, false, false, {}, true, K::Text},
        {"CODIGO_UNIDADE_MEDIDA", QStringLiteral("Unid."), 0, -1, 52, {}, false, false, {}, true, K::Text},
        {"DESCRICAO_FAMILIA", QStringLiteral("Família"), 0, -1, 100, {}, false, false, {}, false, K::Text},
        {"DESCRICAO_LINHA", QStringLiteral("Linha"), 0, -1, 100, {}, false, false, {}, false, K::Text},
        {"GRUPO_PRODUTO", QStringLiteral("Grupo"), 0, -1, 100, {}, false, false, {}, false, K::Text},
        {"SEQUENCIAL_ITEM_PRECO", QString(), 0, -1, 70, {}, false, false, {}, false, K::Hidden},
        {"SITUACAO", QStringLiteral("Sit.Bloqueio"), 0, -1, 64, {}, false, false, {}, false, K::Text},
        {"ESTOQUE", QStringLiteral("Atual"), 1, 3, 100, lightBlue, false, false, {}, true, K::Quantity},
        {"VOLUME", QStringLiteral("Volumes"), 1, 3, 100, lightBlue, false, false, {}, true, K::Quantity},
        {"TRANSITO", QStringLiteral("Trânsito"), 1, 3, 100, lightBlue, false, false, {}, true, K::Quantity},
        {"TOTAL", QStringLiteral("TOTAL"), 1, 3, 100, blue, true, true, white, true, K::Quantity},
        {"CUSTO_MEDIO_PONDERADO", QStringLiteral("CMP"), 1, 4, 100, blue, true, true, white, true, K::Price},
        {"ULTIMA_ENTRADA", QStringLiteral("Ult. Entr."), 1, 4, 100, blue, true, true, white, true, K::Price},
        {"QUANTIDADE_SOLICITACAO", QStringLiteral("Solicitado"), 2, 3, 100, lightOrange, false, false, {}, true, K::Quantity},
        {"COMPRAS", QStringLiteral("Comprado"), 2, 3, 100, lightOrange, false, false, {}, true, K::Quantity},
        {"ULTIMA_COMPRA", QStringLiteral("Ult.Comp"), 2, 3, 111, orange, true, false, {}, true, K::Quantity},
        {"QTDE_VENDIDA", QStringLiteral("Vendas"), 3, 3, 70, lightGreen, false, false, {}, true, K::Quantity},
        {"MEDIA_QTDE", QStringLiteral("p/ Mês"), 3, 3, 70, lightGreen, false, false, {}, true, K::Quantity},
        {"MEDIA_VALOR", QStringLiteral("R$ / Mês"), 3, 4, 70, green, true, true, white, true, K::Price},
        {"SEMANA_3", QStringLiteral("Sem - 3"), 3, 3, 70, lightGreen, false, false, {}, true, K::Quantity},
        {"SEMANA_2", QStringLiteral("Sem - 2"), 3, 3, 70, lightGreen, false, false, {}, true, K::Quantity},
        {"SEMANA_1", QStringLiteral("Sem - 1"), 3, 3, 70, lightGreen, false, false, {}, true, K::Quantity},
        {"VALOR_REFERENCIA", QStringLiteral("R$ Ref."), 4, 4, 74, {}, false, false, {}, true, K::Price},
        {"BASE_CALCULO", QStringLiteral("B. Calc."), 4, 4, 70, {}, false, false, {}, true, K::Price},
        {"MARGEM_ATUAL", QStringLiteral("% Atual"), 4, -1, 64, {}, false, false, {}, true, K::Percent},
        {"MARGEM", QStringLiteral("Marg. %"), 4, 4, 70, yellow, false, false, {}, true, K::Percent},
        {"CALCULADO", QStringLiteral("Calculado"), 4, 4, 70, silver, true, true, {}, true, K::Price},
        {"AJUSTADO", QStringLiteral("Ajustado"), 4, 4, 70, yellow, false, false, {}, true, K::Price},
        {"MARGEM_AJUSTADA", QStringLiteral("Marg.Aj."), 4, 4, 70, silver, true, true, {}, true, K::Percent},
        {"PRECO_ANTERIOR", QString(), 4, -1, 70, {}, false, false, {}, false, K::Hidden},
    };
    // The same vector is returned on every call and is never changed after it is built.
    return c;
}

} // namespace WorksheetLayout
