#pragma once

#include "GridExportData.h"

#include <QString>

// Writes a grid's view description to an Excel 97–2003 file: band captions above the column captions with
// their header colours, group rows with their captions and outline levels (above their records), every
// record with its numeric value and display format, column widths, the two header rows frozen.
class GridXlsExporter
{
public:
    // What to do with more rows than a sheet holds: refuse the export, or go on in further sheets of the same
    // workbook ("Planilha2", …), each with the header rows again.
    enum class Overflow { Refuse, FurtherSheets };
    // False with `error` set when the view does not fit or the file cannot be written; nothing is left
    // behind then.
    static bool write(const GridExportData &data, const QString &fileName, QString *error, Overflow overflow = Overflow::Refuse);
    static QString excelFormat(int decimals);
};
