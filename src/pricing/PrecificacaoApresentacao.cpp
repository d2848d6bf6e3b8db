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
#include "WorksheetLayout.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QHash>
#include <QTabWidget>
#include <QToolButton>

namespace {
// Builds a header style that sets only the background colour and leaves font and text colour at
// their defaults. It is used for layout columns that have a header colour but no header font.
GridHeaderStyle headerStyle(const QColor &background)
{
    GridHeaderStyle s;
    s.background = background;
    return s;
}

// Header style with a Tahoma 8-point font, bold only when asked, and the given text colour on the
// given background.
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

// Builds the bands from WorksheetLayout in their order. The first band is pinned to the left, the
// fifth to the right, and the ones between scroll.
void TF_PrecificacaoProdutos::configureWorksheetGrid()
{
    const GridBand::Fixed fixed[] = {GridBand::Fixed::Left, GridBand::Fixed::None, GridBand::Fixed::None, GridBand::Fixed::None,
                                     GridBand::Fixed::Right};
    QVector<GridBand> bands;
    for (size_t b = 0; b < WorksheetLayout::bands().size(); ++b)
        bands.push_back({WorksheetLayout::bands()[b].caption, WorksheetLayout::bands()[b].color, fixed[b]});
    grdPlanilha->setBands(bands);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;

    QVector<GridColumn> cols;
    using Kind = WorksheetLayout::Column::Kind;
    for (const WorksheetLayout::Column &l : WorksheetLayout::columns()) {
        const QString field = QString::fromLatin1(l.field);
        GridColumn c;
        // Every worksheet column is named "viewPlanilha" plus its field. The rest of the form
        // finds columns by that name through columnIndex, as with "viewPlanilhaSELECIONA" or
        // "viewPlanilhaAJUSTADO".
        c.name = QStringLiteral("viewPlanilha") + field;
        c.caption = l.caption;
        c.field = MemPlanilha->fieldIndex(field);
        c.band = l.band;
        c.decimals = l.decimals;
        c.width = l.width;
        // Numeric columns (decimals 0 or more) keep at least 70 pixels; the others may shrink to
        // 20.
        c.minWidth = l.decimals >= 0 ? 70 : 20;
        c.visible = l.visible;
        // Hidden-kind columns never appear in the column chooser. SITUACAO is offered even when it
        // starts invisible; any other invisible column is not.
        c.offered = l.kind != Kind::Hidden && (l.visible || field == u"SITUACAO");
        // With no header text colour in the layout, the header uses the palette's window text
        // colour.
        if (l.headerFont) c.headerStyle = styleWithFont(l.header, l.headerBold, l.headerText.isValid() ? l.headerText
                                                                                                       : palette().color(QPalette::WindowText));
        else if (l.header.isValid()) c.headerStyle = headerStyle(l.header);
        if (l.decimals >= 0 || l.kind == Kind::Code || l.kind == Kind::Percent) c.alignment = right;
        cols << c;
    }
    // Finds a column by its field through the composed name. A field that matches no column yields
    // the first column.
    auto column = [&](const char *field) -> GridColumn & {
        for (GridColumn &c : cols)
            if (c.name == QStringLiteral("viewPlanilha") + QString::fromLatin1(field)) return c;
        return cols.first();
    };
    // SELECIONA is the one checkbox column. Together with SITUACAO, MARGEM and AJUSTADO, these are
    // the only columns made editable here. MARGEM and AJUSTADO are edited with 4 decimals.
    GridColumn &sel = column("SELECIONA");
    sel.checkBox = true;
    sel.chooserCaption = QStringLiteral("Seleciona");
    sel.readOnly = false;
    sel.minWidth = 23;
    sel.alignment = Qt::AlignCenter;
    column("DESCRICAO_PRODUTO").minWidth = 250;
    column("CODIGO_UNIDADE_MEDIDA").minWidth = 35;
    column("SITUACAO").readOnly = false;
    GridColumn &atual = column("MARGEM_ATUAL");
    // The rename happens after the lookup. From here on, neither column("MARGEM_ATUAL") nor
    // columnIndex with "viewPlanilhaMARGEM_ATUAL" finds this column.
    atual.name = QStringLiteral("viewPlanilhaColumn1");
    atual.minWidth = 64;
    GridColumn &margem = column("MARGEM");
    margem.readOnly = false;
    margem.editDecimals = 4;
    GridColumn &ajustado = column("AJUSTADO");
    ajustado.readOnly = false;
    ajustado.editDecimals = 4;
    grdPlanilha->setColumns(cols);
    grdPlanilha->setSourceModel(MemPlanilha);
    grdPlanilha->setOddRowColor(QColor(244, 244, 244));
    grdPlanilha->setEmptyText(QStringLiteral("< Não há dados >"));
    // Looked up once, after setColumns, so the per-cell draw callback reads a stored index.
    m_colSituacao = grdPlanilha->columnIndex(QStringLiteral("viewPlanilhaSITUACAO"));
    grdPlanilha->customDrawCell = [this](GridCellDraw &cell) { viewPlanilhaCustomDrawCell(cell); };
}

// The focused row and cells without a source row keep their normal look. Rows whose SITUACAO shows
// "Bloqueado" get red text. Columns with a header style get a lighter shade of their header
// colour, lightened by 85 on odd rows (detected by the background equal to oddRowColor) and by 90
// on the others.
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
    // The key-to-row map is rebuilt on each call. With duplicate keys, QHash::insert keeps the
    // last row holding that key.
    QHash<double, int> rowOfKey;
    rowOfKey.reserve(MemPlanilha->recordCount());
    for (int r = 0; r < MemPlanilha->recordCount(); ++r) rowOfKey.insert(MemPlanilha->asDouble(r, keyField), r);
    const MemTableSuspension suspension(*MemPlanilha);
    const std::vector<std::int32_t> records = grdPlanilha->visibleRecords();
    const GridModel *model = grdPlanilha->gridModel();
    for (std::int32_t source : records) {
        // The key is read from the source model's EditRole, not the displayed text, so cell
        // formatting cannot change the match against the double keys in rowOfKey.
        const QVariant key = model->sourceModel()->data(model->sourceModel()->index(source, model->columns()[keyColumn].field), Qt::EditRole);
        const auto it = rowOfKey.constFind(key.toDouble());
        // A visible record whose key is not in MemPlanilha is skipped and f is not called for it.
        if (it == rowOfKey.constEnd()) continue;
        // Making the record current lets f work through MemPlanilha's current-record calls, such
        // as fieldValue and edit/post.
        MemPlanilha->setCurrentRow(it.value());
        f(source);
    }
}

// Sets SELECIONA to Valor on every filtered record; InverterSelecao treats 1 as selected. The
// check compares the displayed text with the number's text, for example "1" for Valor 1.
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

// Flips every filtered record. A value of 1 becomes 0, and any other value, including an empty
// one, becomes 1.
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

// The history grid is the target whenever the worksheet tab is not current.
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

// Only the three selection buttons follow the tab. Expand, collapse and export stay visible on
// both tabs.
void TF_PrecificacaoProdutos::pcPrincipalChange()
{
    const bool worksheet = pcPrincipal->currentWidget() == tbsPlanilha;
    b_SelecionarTodos->setVisible(worksheet);
    b_DesmarcarTodos->setVisible(worksheet);
    b_InverterSelecao->setVisible(worksheet);
}

// Checks the date range, then loads the history and its product rows for that range into new
// tables and shows them as master and detail, linked by ID_HISTORICO_PRECIFICACAO.
void TF_PrecificacaoProdutos::listarHistorico()
{
    // Both dates must be valid before the order check, which compares them.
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
    // Opens the catalogue statement with the two dates and copies its fields and rows into a new
    // MemTable. The swap puts the new table in the member and returns the old one.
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
    // Checkbox columns are editable and all other columns read-only. Columns with decimals are
    // right-aligned.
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
    // In the master rows only SELECIONA can be edited. Its header gets its own colour.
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
    // The old tables are freed only after setMaster and setDetail have replaced them in the model.
    delete oldMaster;
    delete oldDetail;
    // Starting widths of the six master columns, in the order given to setMaster.
    const QList<int> widths{41, 81, 352, 111, 141, 157};
    for (int i = 0; i < widths.size(); ++i) grdHistorico->setColumnWidth(i, widths[i]);
    // A caption wider than its column ("Seleciona" in 41 pixels) widens it.
    const QFontMetrics fm(grdHistorico->header()->font());
    for (int i = 0; i < widths.size(); ++i) {
        // Caption width plus 16 pixels, and on the first column the tree indentation as well,
        // since the expand marker shares it. For example, a 60-pixel "Seleciona" with a 20-pixel
        // indentation needs 96, so the 41-pixel column is widened to 96.
        const int needed = fm.horizontalAdvance(historicoModel->masterColumns()[i].caption) + 16 + (i == 0 ? grdHistorico->indentation() : 0);
        if (grdHistorico->columnWidth(i) < needed) grdHistorico->setColumnWidth(i, needed);
    }
}
