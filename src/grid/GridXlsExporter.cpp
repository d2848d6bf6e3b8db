/*
 * Writes a GridExportData description into an XlsWorkbook. Styles are created first: one per band,
 * two per column (header and data), and one bold style for group rows. The header rows are then
 * written and frozen, and the rows follow with their outline levels. When the rows exceed
 * XlsWorkbook::maxRows and overflow is FurtherSheets, new sheets repeat the headers. A failure
 * returns false and sets the message when `error` is given.
 */
#include "GridXlsExporter.h"

#include "XlsWorkbook.h"

// Decimals 2 give "#,##0.00;-#,##0.00" and decimals 0 give "#,##0;-#,##0". A negative count
// returns an empty format.
QString GridXlsExporter::excelFormat(int decimals)
{
    if (decimals < 0) return {};
    const QString positive = decimals > 0 ? QStringLiteral("#,##0.") + QString(decimals, u'0') : QStringLiteral("#,##0");
    return positive + QStringLiteral(";-") + positive;
}

bool GridXlsExporter::write(const GridExportData &data, const QString &fileName, QString *error, Overflow overflow)
{
    // The band captions above the column captions; without bands, the captions on the first row.
    const int headerRows = data.bands.empty() ? 1 : 2;
    const qint64 rows = qint64(data.rows.size()) + headerRows;
    // Too many columns are always refused. Too many rows are refused only in Refuse mode.
    if ((overflow == Overflow::Refuse && rows > XlsWorkbook::maxRows) || data.columns.size() > size_t(XlsWorkbook::maxColumns)) {
        if (error)
            *error = QStringLiteral("O grid tem %1 linhas e %2 colunas; o formato Excel 97-2003 comporta no máximo %3 linhas e %4 colunas.")
                         .arg(rows).arg(data.columns.size()).arg(XlsWorkbook::maxRows).arg(XlsWorkbook::maxColumns);
        return false;
    }
    XlsWorkbook book;
    // These hold style ids indexed in parallel with data.bands and data.columns.
    std::vector<int> bandStyle, headerStyle, dataStyle;
    for (const GridExportData::Band &band : data.bands) {
        XlsWorkbook::Style s;
        s.bold = true;
        s.fill = band.headerColor;
        s.horizontalAlign = 2;
        bandStyle.push_back(book.addStyle(s));
    }
    for (const GridExportData::Column &col : data.columns) {
        XlsWorkbook::Style h;
        h.bold = col.headerBold;
        h.fill = col.headerColor;
        h.fontColor = col.headerTextColor;
        h.horizontalAlign = 2;
        headerStyle.push_back(book.addStyle(h));
        XlsWorkbook::Style d;
        d.numberFormat = col.numberFormat.isEmpty() ? excelFormat(col.decimals) : col.numberFormat;
        d.horizontalAlign = col.numeric ? 3 : 0;
        dataStyle.push_back(book.addStyle(d));
    }
    XlsWorkbook::Style groupStyle;
    groupStyle.bold = true;
    const int group = book.addStyle(groupStyle);
    // The header writer is reused for every sheet. A band with firstColumn 2 and columnCount 3
    // puts its text at (0,2), blanks in the same style at (0,3) and (0,4), and a merge over
    // columns 2 to 4.
    auto headers = [&] {
        for (size_t b = 0; b < data.bands.size(); ++b) {
            const GridExportData::Band &band = data.bands[b];
            book.setText(0, band.firstColumn, band.caption, bandStyle[b]);
            for (int c = 1; c < band.columnCount; ++c) book.setBlank(0, band.firstColumn + c, bandStyle[b]);
            if (band.columnCount > 1) book.mergeCells(0, band.firstColumn, 0, band.firstColumn + band.columnCount - 1);
        }
        for (size_t c = 0; c < data.columns.size(); ++c) {
            // Captions go on row headerRows - 1: row 0 without bands, row 1 with them.
            book.setText(headerRows - 1, int(c), data.columns[c].caption, headerStyle[c]);
            book.setColumnWidthPixels(int(c), data.columns[c].widthPixels);
        }
        book.freezeRows(headerRows);
    };
    headers();
    int r = headerRows;
    for (const GridExportData::Row &row : data.rows) {
        // Once r reaches the sheet limit, a new sheet is added, named from the current count plus
        // one ("Planilha2" after the first). Writing restarts below its headers.
        if (r == XlsWorkbook::maxRows) {
            // This sheet is full: the rest goes on in the next one, under the same headers.
            book.addSheet(QStringLiteral("Planilha%1").arg(book.sheetCount() + 1));
            headers();
            r = headerRows;
        }
        book.setRowOutlineLevel(r, row.outlineLevel);
        if (row.isGroup) {
            book.setText(r, 0, row.groupCaption, group);
        } else {
            for (size_t c = 0; c < row.values.size(); ++c) {
                const QVariant &v = row.values[c];
                // Null values leave the cell empty. Only Double values become numbers and
                // QDateTime values become dates; every other type, integers included, is written
                // as text through toString.
                if (v.isNull()) continue;
                if (v.metaType().id() == QMetaType::Double) book.setNumber(r, int(c), v.toDouble(), dataStyle[c]);
                else if (v.metaType().id() == QMetaType::QDateTime) book.setDate(r, int(c), v.toDateTime(), dataStyle[c]);
                else book.setText(r, int(c), v.toString(), dataStyle[c]);
            }
        }
        ++r;
    }
    // A write failure passes on the workbook's own error text.
    if (!book.write(fileName)) {
        if (error) *error = book.errorString();
        return false;
    }
    return true;
}
