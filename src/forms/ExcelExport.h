#pragma once

#include <QString>

class BandedGrid;
class QWidget;

// The file name for an export: the save dialog ("Exportar dados do grid", Excel files, default extension
// "xls"), then a Yes/No confirmation when the file exists. Empty when the user gave none.
QString AskExcelFileName(QWidget *parent);

// Exports the grid's active view to an Excel 97–2003 file after asking for its name. A name whose extension
// is not ".xls" (any letter case) is refused before anything is written; a write error reaches the caller;
// success ends with "Exportação do grid concluída.".
void ExportGridToXls(QWidget *parent, const BandedGrid &grid);
