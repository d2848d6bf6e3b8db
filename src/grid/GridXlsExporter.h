#pragma once

#include "GridExportData.h"

#include <QString>

// Writes a grid's view description to an Excel 97–2003 file: band captions above the column captions with
// their header colours, group rows with their captions and outline levels (above their records), every
// record with its numeric value and display format, column widths, the two header rows frozen.
class GridXlsExporter
{
public:
    // False with `error` set when the view does not fit a sheet or the file cannot be written; nothing is
    // left behind then.
    static bool write(const GridExportData &data, const QString &fileName, QString *error);
    static QString excelFormat(int decimals);
};
