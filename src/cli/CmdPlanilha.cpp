// planilha: the worksheet of a reference table, as the screen loads and shows it, to .xls or .csv.

#include "CliConnection.h"
#include "CliOptions.h"
#include "CliOutput.h"
#include "Commands.h"
#include "SqlStatement.h"
#include "TableFile.h"
#include "U_Global_Library.h"
#include "WorksheetLayout.h"

namespace {
// The columns the screen shows, with its captions, bands and header colours; codes as whole numbers,
// numbers with the screen's decimals (quantities 3, prices and margins 4). The rows are read straight from the
// worksheet statement (the screen's statement and parameters, its values through the same type mapping).
TableFile worksheetTable(SqlStatement &st)
{
    using K = WorksheetLayout::Column::Kind;
    TableFile t;
    for (const WorksheetLayout::Band &b : WorksheetLayout::bands()) t.bands.push_back({b.caption, b.color});
    std::vector<int> fields;
    for (const WorksheetLayout::Column &l : WorksheetLayout::columns()) {
        if (!l.visible || l.kind == K::Selection || l.kind == K::Hidden) continue;
        TableFile::Column c;
        c.field = QString::fromLatin1(l.field);
        c.caption = l.caption;
        c.band = l.band;
        c.widthPixels = l.width;
        c.header = l.header;
        c.headerText = l.headerText;
        c.headerBold = l.headerBold;
        switch (l.kind) {
        case K::Code: c.kind = TableFile::Kind::Code; break;
        // With the decimals the screen shows ("% Atual", which the screen shows as it comes: the statement's 4).
        case K::Quantity: c.kind = TableFile::Kind::Number; c.decimals = l.decimals >= 0 ? l.decimals : 3; break;
        case K::Price: c.kind = TableFile::Kind::Number; c.decimals = l.decimals >= 0 ? l.decimals : 4; break;
        case K::Percent: c.kind = TableFile::Kind::Number; c.decimals = l.decimals >= 0 ? l.decimals : 4; break;
        default: c.kind = TableFile::Kind::Text; break;
        }
        t.columns.push_back(c);
        fields.push_back(st.columnIndex(c.field));
    }
    while (st.next()) {
        std::vector<QVariant> row;
        row.reserve(fields.size());
        for (int f : fields) row.push_back(f >= 0 ? st.value(f) : QVariant());
        t.add(std::move(row));
    }
    return t;
}
} // namespace

int planilha(Options &o, TGlobal_Library &lib)
{
    const QString saida = o.outputFile();
    const double almoxarifado = o.wholeNumber(o.almoxarifado), tabela = o.wholeNumber(o.tabela), meses = o.months();
    const int base = o.baseIndex();
    connectDatabase(o, lib);
    DbConnection &c = lib.DBXConnection;
    const Reference r = reference(c, o, almoxarifado, tabela);
    SqlStatement st = worksheetStatement(c, r, meses, base);
    TableFile table = worksheetTable(st);
    const size_t products = table.rows.size();
    QString error;
    if (!table.write(saida, o.isSet(o.campos), &error)) throw OutputError{error};
    err(QStringLiteral("%1 produto(s) gravados em %2.").arg(products).arg(saida));
    return Ok;
}
