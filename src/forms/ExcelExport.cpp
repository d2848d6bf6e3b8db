/*
 * Asks for an export file name through the dialog service, writes the grid's export data there and
 * reports success; a refused extension and a failed write reach the caller as exceptions.
 */
#include "ExcelExport.h"

#include "BandedGrid.h"
#include "DialogService.h"
#include "GridXlsExporter.h"

#include <QFileInfo>

#include <stdexcept>

QString AskExcelFileName(QWidget *parent)
{
    DialogService &dialogs = DialogService::instance();
    const QString name = dialogs.saveFileName(parent, QStringLiteral("Exportar dados do grid"), QStringLiteral("Excel (*.xls)"),
                                              QStringLiteral("xls"));
    if (name.isEmpty()) return {};
    // An existing file is kept unless the answer is Yes; closing the box counts as No, so it
    // cancels too.
    if (QFileInfo::exists(name)
        && dialogs.confirm(parent, QString(), QStringLiteral("Arquivo já existe. Deseja substituí-lo?")) != DialogService::Answer::Yes)
        return {};
    return name;
}

void ExportGridToXls(QWidget *parent, const BandedGrid &grid)
{
    const QString name = AskExcelFileName(parent);
    if (name.isEmpty()) return;
    // Checked after the overwrite question, so a wrong extension is refused even when the user
    // agreed to replace.
    if (!name.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive))
        throw std::runtime_error("Extensão de arquivo não suportada!");
    QString error;
    if (!GridXlsExporter::write(grid.exportData(), name, &error)) throw std::runtime_error(error.toStdString());
    DialogService::instance().information(parent, QStringLiteral("Exportação do grid concluída."));
}
