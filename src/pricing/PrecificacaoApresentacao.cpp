// Presentation of the worksheet: the banded grid's bands, columns and colours, the selection bar (select,
// clear, invert, expand, collapse, export) and the history listing.

#include "U_PrecificacaoProdutos.h"

#include "BandedGrid.h"
#include "ColorUtils.h"
#include "DbConnection.h"
#include "DialogService.h"
#include "ExcelExport.h"
#include "GridModel.h"
#include "MasterDetailModel.h"
#include "MasterDetailView.h"
#include "MemTable.h"
#include "MemTableSuspension.h"
#include "SilentAbort.h"
#include "SqlStatement.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QHash>
#include <QTabWidget>
#include <QToolButton>

namespace {
const QColor yellow(254, 231, 137);
const QColor lightBlue(159, 207, 255);
const QColor lightOrange(255, 187, 119);
const QColor lightGreen(185, 255, 185);

GridHeaderStyle headerStyle(const QColor &background)
{
    GridHeaderStyle s;
    s.background = background;
    return s;
}

GridHeaderStyle styleWithFont(const QColor &background, bool bold, const QColor &text)
{
    GridHeaderStyle s;
    s.background = background;
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    f.setBold(bold);
    s.font = f;
    s.textColor = text;
    return s;
}
} // namespace

void TF_PrecificacaoProdutos::configureWorksheetGrid()
{
    grdPlanilha->setBands({{QStringLiteral("Produto"), {}, GridBand::Fixed::Left},
                           {QStringLiteral("Estoque"), lightBlue, GridBand::Fixed::None},
                           {QStringLiteral("Compras"), lightOrange, GridBand::Fixed::None},
                           {QStringLiteral("Vendas"), lightGreen, GridBand::Fixed::None},
                           {QStringLiteral("Preços"), {}, GridBand::Fixed::Right}});
    const GridHeaderStyle orange = styleWithFont(QColor(255, 128, 0), false, palette().color(QPalette::WindowText));
    const GridHeaderStyle blue = styleWithFont(QColor(0, 120, 240), true, Qt::white);
    const GridHeaderStyle green = styleWithFont(QColor(0, 128, 0), true, Qt::white);
    const GridHeaderStyle silver = styleWithFont(QColor(192, 192, 192), true, palette().color(QPalette::WindowText));
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;

    QVector<GridColumn> cols;
    auto add = [&](const char *field, const QString &caption, int band, int decimals, int width, GridHeaderStyle header = {},
                   bool visible = true) -> GridColumn & {
        GridColumn c;
        c.name = QStringLiteral("viewPlanilha") + QString::fromLatin1(field);
        c.caption = caption;
        c.field = MemPlanilha->fieldIndex(QString::fromLatin1(field));
        c.band = band;
        c.decimals = decimals;
        c.width = width;
        c.minWidth = decimals >= 0 ? 70 : 20;
        c.headerStyle = header;
        c.visible = visible;
        if (decimals >= 0) c.alignment = right;
        cols << c;
        return cols.last();
    };
    GridColumn &sel = add("SELECIONA", QString(), 0, -1, 23, headerStyle(yellow));
    sel.checkBox = true;
    sel.chooserCaption = QStringLiteral("Seleciona");
    sel.readOnly = false;
    sel.minWidth = 23;
    sel.alignment = Qt::AlignCenter;
    add("CODIGO_PRODUTO", QStringLiteral("Código"), 0, -1, 55).alignment = right;
    add("DESCRICAO_PRODUTO", QStringLiteral("Descrição"), 0, -1, 319).minWidth = 250;
    add("CODIGO_UNIDADE_MEDIDA", QStringLiteral("Unid."), 0, -1, 52).minWidth = 35;
    add("DESCRICAO_FAMILIA", QStringLiteral("Família"), 0, -1, 100, {}, false).offered = false;
    add("DESCRICAO_LINHA", QStringLiteral("Linha"), 0, -1, 100, {}, false).offered = false;
    add("GRUPO_PRODUTO", QStringLiteral("Grupo"), 0, -1, 100, {}, false).offered = false;
    add("SEQUENCIAL_ITEM_PRECO", QString(), 0, -1, 70, {}, false).offered = false;
    GridColumn &situacao = add("SITUACAO", QStringLiteral("Sit.Bloqueio"), 0, -1, 64, {}, false);
    situacao.readOnly = false;
    add("ESTOQUE", QStringLiteral("Atual"), 1, 3, 100, headerStyle(lightBlue));
    add("VOLUME", QStringLiteral("Volumes"), 1, 3, 100, headerStyle(lightBlue));
    add("TRANSITO", QStringLiteral("Trânsito"), 1, 3, 100, headerStyle(lightBlue));
    add("TOTAL", QStringLiteral("TOTAL"), 1, 3, 100, blue);
    add("CUSTO_MEDIO_PONDERADO", QStringLiteral("CMP"), 1, 4, 100, blue);
    add("ULTIMA_ENTRADA", QStringLiteral("Ult. Entr."), 1, 4, 100, blue);
    add("QUANTIDADE_SOLICITACAO", QStringLiteral("Solicitado"), 2, 3, 100, headerStyle(lightOrange));
    add("COMPRAS", QStringLiteral("Comprado"), 2, 3, 100, headerStyle(lightOrange));
    add("ULTIMA_COMPRA", QStringLiteral("Ult.Comp"), 2, 3, 111, orange);
    add("QTDE_VENDIDA", QStringLiteral("Vendas"), 3, 3, 70, headerStyle(lightGreen));
    add("MEDIA_QTDE", QStringLiteral("p/ Mês"), 3, 3, 70, headerStyle(lightGreen));
    add("MEDIA_VALOR", QStringLiteral("R$ / Mês"), 3, 4, 70, green);
    add("SEMANA_3", QStringLiteral("Sem - 3"), 3, 3, 70, headerStyle(lightGreen));
    add("SEMANA_2", QStringLiteral("Sem - 2"), 3, 3, 70, headerStyle(lightGreen));
    add("SEMANA_1", QStringLiteral("Sem - 1"), 3, 3, 70, headerStyle(lightGreen));
    add("VALOR_REFERENCIA", QStringLiteral("R$ Ref."), 4, 4, 74);
    add("BASE_CALCULO", QStringLiteral("B. Calc."), 4, 4, 70);
    GridColumn &atual = add("MARGEM_ATUAL", QStringLiteral("% Atual"), 4, -1, 64);
    atual.name = QStringLiteral("viewPlanilhaColumn1");
    atual.minWidth = 64;
    atual.alignment = right;
    GridColumn &margem = add("MARGEM", QStringLiteral("Marg. %"), 4, 4, 70, headerStyle(yellow));
    margem.readOnly = false;
    margem.editDecimals = 4;
    add("CALCULADO", QStringLiteral("Calculado"), 4, 4, 70, silver);
    GridColumn &ajustado = add("AJUSTADO", QStringLiteral("Ajustado"), 4, 4, 70, headerStyle(yellow));
    ajustado.readOnly = false;
    ajustado.editDecimals = 4;
    add("MARGEM_AJUSTADA", QStringLiteral("Marg.Aj."), 4, 4, 70, silver);
    add("PRECO_ANTERIOR", QString(), 4, -1, 70, {}, false).offered = false;
    grdPlanilha->setColumns(cols);
    grdPlanilha->setSourceModel(MemPlanilha);
    grdPlanilha->setOddRowColor(QColor(244, 244, 244));
    grdPlanilha->setEmptyText(QStringLiteral("< Não há dados >"));
    m_colSituacao = grdPlanilha->columnIndex(QStringLiteral("viewPlanilhaSITUACAO"));
    grdPlanilha->customDrawCell = [this](GridCellDraw &cell) { viewPlanilhaCustomDrawCell(cell); };
}

void TF_PrecificacaoProdutos::viewPlanilhaCustomDrawCell(GridCellDraw &cell) const
{
    if (cell.focusedRow || cell.sourceRow < 0) return;
    if (grdPlanilha->gridModel()->displayText(cell.sourceRow, m_colSituacao) == u"Bloqueado") cell.textColor = QColor(255, 0, 0);
    const GridColumn &column = grdPlanilha->gridModel()->columns()[cell.column];
    if (!column.headerStyle.isSet()) return;
    const bool odd = cell.background == grdPlanilha->oddRowColor();
    cell.background = ColorUtils::ClarearCor(column.headerStyle.background, odd ? 85 : 90);
}

// Walks the records the worksheet view shows after its filter, in view order, each located in MemPlanilha
// by SEQUENCIAL_ITEM_PRECO; display updates are suspended and the current record restored on every path.
void TF_PrecificacaoProdutos::forEachFilteredRecord(const std::function<void(int)> &f)
{
    const int keyField = MemPlanilha->fieldIndexOrThrow(QStringLiteral("SEQUENCIAL_ITEM_PRECO"));
    const int keyColumn = grdPlanilha->columnIndex(QStringLiteral("viewPlanilhaSEQUENCIAL_ITEM_PRECO"));
    QHash<double, int> rowOfKey;
    rowOfKey.reserve(MemPlanilha->recordCount());
    for (int r = 0; r < MemPlanilha->recordCount(); ++r) rowOfKey.insert(MemPlanilha->asDouble(r, keyField), r);
    const MemTableSuspension suspension(*MemPlanilha);
    const std::vector<std::int32_t> records = grdPlanilha->visibleRecords();
    const GridModel *model = grdPlanilha->gridModel();
    for (std::int32_t source : records) {
        const QVariant key = model->sourceModel()->data(model->sourceModel()->index(source, model->columns()[keyColumn].field), Qt::EditRole);
        const auto it = rowOfKey.constFind(key.toDouble());
        if (it == rowOfKey.constEnd()) continue;
        MemPlanilha->setCurrentRow(it.value());
        f(source);
    }
}

void TF_PrecificacaoProdutos::MarcarTodos(int Valor)
{
    const int field = MemPlanilha->fieldIndexOrThrow(QStringLiteral("SELECIONA"));
    const int column = grdPlanilha->columnIndex(QStringLiteral("viewPlanilhaSELECIONA"));
    const QString wanted = QString::number(Valor);
    forEachFilteredRecord([&](int source) {
        if (grdPlanilha->gridModel()->displayText(source, column) == wanted) return; // already there: not posted
        MemPlanilha->edit();
        MemPlanilha->setFieldValue(field, double(Valor));
        MemPlanilha->post();
    });
}

void TF_PrecificacaoProdutos::InverterSelecao()
{
    const int field = MemPlanilha->fieldIndexOrThrow(QStringLiteral("SELECIONA"));
    forEachFilteredRecord([&](int) {
        MemPlanilha->edit();
        const bool selected = MemPlanilha->fieldValue(field).toInt() == 1;
        MemPlanilha->setFieldValue(field, selected ? 0.0 : 1.0);
        MemPlanilha->post();
    });
}

void TF_PrecificacaoProdutos::b_ExpandirClick()
{
    if (pcPrincipal->currentWidget() == tbsPlanilha) grdPlanilha->expandAll();
    else grdHistorico->expandAll();
}

void TF_PrecificacaoProdutos::b_RetrairClick()
{
    if (pcPrincipal->currentWidget() == tbsPlanilha) grdPlanilha->collapseAll();
    else grdHistorico->collapseAll();
}

void TF_PrecificacaoProdutos::btnExportaExcelClick()
{
    ExportGridToXls(this, *grdPlanilha);
}

void TF_PrecificacaoProdutos::pcPrincipalChange()
{
    const bool worksheet = pcPrincipal->currentWidget() == tbsPlanilha;
    b_SelecionarTodos->setVisible(worksheet);
    b_DesmarcarTodos->setVisible(worksheet);
    b_InverterSelecao->setVisible(worksheet);
}

void TF_PrecificacaoProdutos::listarHistorico()
{
    if (!Data->date().isValid() || !DataFinal->date().isValid()) {
        warn(QStringLiteral("Data Inicial e Data Final não podem ser nulas!"));
        Data->setFocus();
        throw SilentAbort();
    }
    if (DataFinal->date() < Data->date()) {
        warn(QStringLiteral("Data inicial não pode ser maior que a final!"));
        Data->setFocus();
        throw SilentAbort();
    }
    auto load = [&](MemTable *&table, const QString &statement) {
        SqlStatement st = SqlStatement::fromCatalogue(m_connection, statement);
        st.setParam(QStringLiteral("dataini"), Data->date());
        st.setParam(QStringLiteral("datafim"), DataFinal->date());
        st.open();
        auto *fresh = new MemTable(this);
        fresh->defineFieldsFrom(st);
        fresh->appendFrom(st);
        std::swap(table, fresh);
        return fresh; // the previous table, freed once the model no longer shows it
    };
    MemTable *oldMaster = load(m_historico, QStringLiteral("historico"));
    MemTable *oldDetail = load(m_historicoProduto, QStringLiteral("historico_produto"));
    auto col = [](MemTable *t, const char *field, const QString &caption, int decimals = -1, bool checkBox = false) {
        GridColumn c;
        c.name = QString::fromLatin1(field);
        c.caption = caption;
        c.field = t->fieldIndex(QString::fromLatin1(field));
        c.decimals = decimals;
        c.checkBox = checkBox;
        c.readOnly = !checkBox;
        if (decimals >= 0) c.alignment = Qt::AlignRight | Qt::AlignVCenter;
        return c;
    };
    GridColumn seleciona = col(m_historico, "SELECIONA", QStringLiteral("Seleciona"), -1, true);
    seleciona.headerStyle.background = QColor(254, 231, 137);
    historicoModel->setMaster(m_historico, m_historico->fieldIndex(QStringLiteral("ID_HISTORICO_PRECIFICACAO")),
                              {seleciona, col(m_historico, "NUMERO_TABELA", QStringLiteral("Tabela Base")),
                               col(m_historico, "TABELA_PRECO_DESCRICAO", QStringLiteral("Descrição")),
                               col(m_historico, "USUARIO", QStringLiteral("Usuário")), col(m_historico, "DATA", QStringLiteral("Data")),
                               col(m_historico, "ATUALIZOU_TABELA_FILHA_STR", QStringLiteral("Atualizou Tabelas Filhas"))});
    // The product rows have their own widths: the description 350, "Tipo Base" 132, prices at least 100.
    auto sized = [](GridColumn c, int width, int minWidth) {
        c.width = width;
        c.minWidth = minWidth;
        return c;
    };
    historicoModel->setDetail(m_historicoProduto, m_historicoProduto->fieldIndex(QStringLiteral("ID_HISTORICO_PRECIFICACAO")),
                              {sized(col(m_historicoProduto, "CODIGO_PRODUTO", QStringLiteral("Produto")), 80, 0),
                               sized(col(m_historicoProduto, "DESCRICAO_PRODUTO", QStringLiteral("Descrição")), 350, 0),
                               sized(col(m_historicoProduto, "PRECO_ANTERIOR", QStringLiteral("Preço Anterior"), 4), 0, 100),
                               sized(col(m_historicoProduto, "TIPO_BASE", QStringLiteral("Tipo Base")), 132, 0),
                               sized(col(m_historicoProduto, "BASE_CALCULO", QStringLiteral("Base Cálculo"), 4), 0, 100),
                               sized(col(m_historicoProduto, "MARGEM", QStringLiteral("Margem"), 4), 0, 100),
                               sized(col(m_historicoProduto, "PRECO_CALCULADO", QStringLiteral("Preço Calculado"), 4), 0, 100),
                               sized(col(m_historicoProduto, "PRECO_AJUSTADO", QStringLiteral("Preço Ajustado"), 4), 0, 100)});
    delete oldMaster;
    delete oldDetail;
    const QList<int> widths{41, 81, 352, 111, 141, 157};
    for (int i = 0; i < widths.size(); ++i) grdHistorico->setColumnWidth(i, widths[i]);
    // A caption wider than its column ("Seleciona" in 41 pixels) widens it.
    const QFontMetrics fm(grdHistorico->header()->font());
    for (int i = 0; i < widths.size(); ++i) {
        const int needed = fm.horizontalAdvance(historicoModel->masterColumns()[i].caption) + 16 + (i == 0 ? grdHistorico->indentation() : 0);
        if (grdHistorico->columnWidth(i) < needed) grdHistorico->setColumnWidth(i, needed);
    }
}
