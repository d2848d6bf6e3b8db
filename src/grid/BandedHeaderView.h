#pragma once

#include "GridColumn.h"

#include <QHeaderView>
#include <QVector>

// A two-row header: band captions above the column captions. A band spans its visible columns, so band
// widths follow the column widths. Column headers are centred and drawn with their header style.
class BandedHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit BandedHeaderView(QWidget *parent = nullptr);

    void setBands(const QVector<GridBand> &bands, const QVector<int> &bandOfColumn);
    int rowHeight() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    QVector<GridBand> m_bands;
    QVector<int> m_bandOfColumn;
};
