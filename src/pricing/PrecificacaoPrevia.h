#pragma once

#include "PricePreview.h"

#include <QDialog>

class BandedGrid;
class MemTable;
class QDoubleSpinBox;
class QPlainTextEdit;
class QSplitter;
class QTableWidget;

// "Pré-visualização": what "Aplicar Preços" would write now, before anything is written: a summary per table,
// the detail grouped by table (changes beyond a limit in red, filterable, exported to .xls), and the
// explanation of the focused product's price. "Aplicar" closes it accepted: the form then applies, asking
// its confirmation as always.
class TF_PreVisualizacao : public QDialog
{
    Q_OBJECT
public:
    TF_PreVisualizacao(PricePreview preview, QWidget *parent = nullptr);

    QTableWidget *tblResumo = nullptr;
    BandedGrid *grdPrevia = nullptr;
    QPlainTextEdit *txtFalhas = nullptr;
    QPlainTextEdit *txtExplicacao = nullptr;
    QDoubleSpinBox *edtLimite = nullptr;

    void mostrarExplicacao(int sourceRow);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int summaryHeight() const;
    QSplitter *m_split = nullptr;
    bool m_splitPlaced = false, m_userMovedSplit = false;
    PricePreview m_preview;
    MemTable *m_rows = nullptr;
};
