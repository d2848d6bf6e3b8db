/*
 * Turns a tool's table into a file. add converts each cell to the type its column's kind needs,
 * and csvCell and csv rely on those types when they format. write chooses CSV by the file's
 * extension and uses any other name for the spreadsheet exporter. For the spreadsheet it copies
 * the columns and their bands into GridExportData and moves the rows there, so the table has no
 * rows left afterwards.
 */
#include "TableFile.h"

#include "DecimalNumber.h"
#include "SavedFile.h"

#include "GridExportData.h"
#include "GridXlsExporter.h"

#include <QDateTime>

#include <cmath>

QString TableFile::csvCell(const QVariant &v, const Column &c)
{
    if (v.isNull()) return {};
    switch (c.kind) {
    // A whole value below 1e15 is written as an integer (123.0 gives "123"); anything else keeps
    // 15 significant digits.
    case Kind::Code: {
        const double d = v.toDouble();
        return d == std::trunc(d) && std::fabs(d) < 1e15 ? QString::number(qint64(d)) : QString::number(d, 'g', 15);
    }
    case Kind::Number: {
        // Rounded as the screen and the spreadsheet show it: no "-3,5527136788005e-15", no "-0,00".
        return DecimalNumber::format(v.toDouble(), c.decimals >= 0 ? c.decimals : 4, false);
    }
    case Kind::DateTime: return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case Kind::Text: break;
    }
    QString t = v.toString();
    // Text holding ';', '"' or a line break is quoted with its quotes doubled: a"b becomes "a""b".
    if (t.contains(u';') || t.contains(u'"') || t.contains(u'\n') || t.contains(u'\r'))
        t = u'"' + t.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return t;
}

QByteArray TableFile::csv(bool fieldNames) const
{
    QByteArray data("\xEF\xBB\xBF"); // so that spreadsheets take it as UTF-8
    QStringList header;
    // A default Column is of kind Text, so captions and field names are quoted by the same rule as
    // text cells.
    for (const Column &c : columns) header << csvCell(fieldNames ? c.field : c.caption, Column{});
    data += header.join(u';').toUtf8() + "\r\n";
    QStringList cells;
    for (const auto &row : rows) {
        cells.clear();
        for (size_t c = 0; c < columns.size(); ++c) cells << csvCell(row[c], columns[c]);
        data += cells.join(u';').toUtf8() + "\r\n";
    }
    return data;
}

void TableFile::add(std::vector<QVariant> row)
{
    // Cells beyond the last column are kept unconverted.
    for (size_t c = 0; c < columns.size() && c < row.size(); ++c) {
        QVariant &v = row[c];
        if (v.isNull()) {
            // A null of any type becomes an invalid QVariant, which csvCell writes as an empty
            // cell.
            v = QVariant();
            continue;
        }
        switch (columns[c].kind) {
        case Kind::Code:
        case Kind::Number:
            if (v.metaType().id() != QMetaType::Double) v = QVariant(v.toDouble());
            break;
        case Kind::DateTime:
            if (v.metaType().id() != QMetaType::QDateTime) v = QVariant(v.toDateTime());
            break;
        case Kind::Text:
            if (v.metaType().id() != QMetaType::QString) v = QVariant(v.toString());
            break;
        }
    }
    rows.push_back(std::move(row));
}

bool TableFile::write(const QString &file, bool fieldNames, QString *error)
{
    // Only the ".csv" ending, in any case, picks CSV.
    if (file.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
        // Whole or not at all: a failed write leaves nothing under the target's name.
        QString reason;
        if (SavedFile::write(file, csv(fieldNames), &reason)) return true;
        *error = QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(file, reason);
        return false;
    }
    GridExportData d;
    for (size_t i = 0; i < columns.size(); ++i) {
        const Column &c = columns[i];
        GridExportData::Column col;
        col.caption = fieldNames ? c.field : c.caption;
        col.headerColor = c.header;
        col.headerTextColor = c.headerText;
        col.headerBold = c.headerBold;
        col.numeric = c.kind == Kind::Code || c.kind == Kind::Number;
        col.decimals = c.kind == Kind::Number ? c.decimals : -1;
        if (c.kind == Kind::Code) col.numberFormat = QStringLiteral("0");
        if (c.kind == Kind::DateTime) col.numberFormat = QStringLiteral("dd/mm/yyyy hh:mm:ss");
        col.widthPixels = c.widthPixels;
        d.columns.push_back(col);
        // Field names are for scripts: one header row, without the bands.
        if (bands.empty() || fieldNames) continue;
        const Band &band = bands[size_t(c.band)];
        // Neighbouring columns with the same band caption share one band: captions A, A, B give A
        // from column 0 over 2 columns, then B from column 2 over 1.
        if (d.bands.empty() || d.bands.back().caption != band.caption) d.bands.push_back({band.caption, band.color, int(i), 0});
        ++d.bands.back().columnCount;
    }
    d.rows.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) d.rows[i].values = std::move(rows[i]);
    // The rows were moved out, so a second write finds no rows to write.
    rows.clear();
    // A worksheet beyond the rows of one sheet goes on in further sheets of the same workbook.
    return GridXlsExporter::write(d, file, error, GridXlsExporter::Overflow::FurtherSheets);
}
