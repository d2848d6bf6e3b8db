#include "HistoryUndo.h"

#include "ChildTablePropagation.h"
#include "DbConnection.h"
#include "PricingReport.h"

HistoryUndo::HistoryUndo(DbConnection &connection, FormulaWorkbook &workbook, PricingReport *report)
    : m_connection(connection), m_workbook(workbook), m_report(report)
{
}

bool HistoryUndo::undo(double idHistorico, double sequencialTabelaPreco)
{
    const QString unitName = QStringLiteral("Tabela de referência");
    if (m_report) m_report->progress(unitName, 0, 1);
    m_connection.executeCatalogueBlock(QStringLiteral("desfazer_historico"), {{"ID_HISTORICO_PRECIFICACAO", idHistorico}});
    if (m_report) m_report->progress(unitName, 1, 1);
    ChildTablePropagation propagation(m_connection, m_workbook, m_report);
    propagation.vEmpresaAlmoxarifado = vEmpresaAlmoxarifado;
    propagation.tipoPrecoReferencia = tipoPrecoReferencia;
    propagation.mode = grouped ? ChildTablePropagation::Mode::Grouped : ChildTablePropagation::Mode::RowByRow;
    return propagation.AtualizarTabelasFilhas(sequencialTabelaPreco);
}
