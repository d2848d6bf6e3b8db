#include "GridXlsExporter.h"

#include "XlsWorkbook.h"

QString GridXlsExporter::excelFormat(int decimals)
{
    if (decimals < 0) return {};
    const QString positive = decimals > 0 ? QStringLiteral("#,##0.") + QString(decimals, u'0') : QStringLiteral("#,##0");
    return positive + QStringLiteral(";-") + positive;
}

bool GridXlsExporter::write(const GridExportData &data, const QString &fileName, QString *error)
{
    // The band captions above the column captions; without bands, the captions on the first row.
    const int headerRows = data.bands.empty() ? 1 : 2;
    const qint64 rows = qint64(data.rows.size()) + headerRows;
    if (rows > XlsWorkbook::maxRows || data.columns.size() > size_t(XlsWorkbook::maxColumns)) {
        if (error)
            *error = QStringLiteral("O grid tem %1 linhas e %2 colunas; o formato Excel 97-2003 comporta no máximo %3 linhas e %4 colunas.")
                         .arg(rows).arg(data.columns.size()).arg(XlsWorkbook::maxRows).arg(XlsWorkbook::maxColumns);
        return false;
    }
    XlsWorkbook book;
    for (const GridExportData::Band &band : data.bands) {
        XlsWorkbook::Style s;
        s.bold = true;
        s.fill = band.headerColor;
        s.horizontalAlign = 2;
        const int style = book.addStyle(s);
        book.setText(0, band.firstColumn, band.caption, style);
        for (int c = 1; c < band.columnCount; ++c) book.setBlank(0, band.firstColumn + c, style);
        if (band.columnCount > 1) book.mergeCells(0, band.firstColumn, 0, band.firstColumn + band.columnCount - 1);
    }
    std::vector<int> dataStyle;
    for (size_t c = 0; c < data.columns.size(); ++c) {
        const GridExportData::Column &col = data.columns[c];
        XlsWorkbook::Style h;
        h.bold = col.headerBold;
        h.fill = col.headerColor;
        h.fontColor = col.headerTextColor;
        h.horizontalAlign = 2;
        book.setText(headerRows - 1, int(c), col.caption, book.addStyle(h));
        XlsWorkbook::Style d;
        d.numberFormat = col.numberFormat.isEmpty() ? excelFormat(col.decimals) : col.numberFormat;
        d.horizontalAlign = col.numeric ? 3 : 0;
        dataStyle.push_back(book.addStyle(d));
        book.setColumnWidthPixels(int(c), col.widthPixels);
    }
    XlsWorkbook::Style groupStyle;
    groupStyle.bold = true;
    const int group = book.addStyle(groupStyle);
    int r = headerRows;
    for (const GridExportData::Row &row : data.rows) {
        book.setRowOutlineLevel(r, row.outlineLevel);
        if (row.isGroup) {
            book.setText(r, 0, row.groupCaption, group);
        } else {
            for (size_t c = 0; c < row.values.size(); ++c) {
                const QVariant &v = row.values[c];
                if (v.isNull()) continue;
                if (v.metaType().id() == QMetaType::Double) book.setNumber(r, int(c), v.toDouble(), dataStyle[c]);
                else if (v.metaType().id() == QMetaType::QDateTime) book.setDate(r, int(c), v.toDateTime(), dataStyle[c]);
                else book.setText(r, int(c), v.toString(), dataStyle[c]);
            }
        }
        ++r;
    }
    book.freezeRows(headerRows);
    if (!book.write(fileName)) {
        if (error) *error = book.errorString();
        return false;
    }
    return true;
}
