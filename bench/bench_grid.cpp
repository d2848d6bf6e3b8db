// Grid figures with 100,000 rows and 30 columns: grouping, expand all, value filter, walk, painting a
// screen, best fit, and the grid's own memory per row.

#include "BandedGrid.h"
#include "GridModel.h"
#include "GridView.h"
#include "MemTable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {
// Runs f the given number of times and returns the middle of the sorted timings in milliseconds.
// With an even count it takes the upper of the two middle values; with one run it returns that
// single timing.
template<typename F>
double medianMs(int runs, F &&f)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        t.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    constexpr int rows = 100000;
    MemTable table;
    table.addField(QStringLiteral("FAMILIA"), MemTable::FieldKind::Text, 40);
    table.addField(QStringLiteral("GRUPO"), MemTable::FieldKind::Text, 40);
    table.addField(QStringLiteral("DESCRICAO"), MemTable::FieldKind::Text, 80);
    table.addField(QStringLiteral("SELECIONA"), MemTable::FieldKind::Real);
    // Four leading fields (two grouping texts, a description, and SELECIONA starting at 0.0) are
    // followed by 26 reals, V4 to V29, for 30 fields in all.
    for (int c = 4; c < 30; ++c) table.addField(QStringLiteral("V%1").arg(c), MemTable::FieldKind::Real);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(0, 100000);
    table.disableControls();
    QVariantList row;
    // Seed 7 fixes the data. Each row gets one of 12 families and one of 5 groups within its
    // family.
    for (int r = 0; r < rows; ++r) {
        row.clear();
        const int family = int(rng() % 12);
        row << QStringLiteral("Família %1").arg(family) << QStringLiteral("Grupo %1").arg(family * 10 + int(rng() % 5))
            << QStringLiteral("Produto de teste número %1").arg(r) << 0.0;
        for (int c = 4; c < 30; ++c) row << value(rng);
        table.appendRecord(row);
    }
    table.enableControls();

    BandedGrid grid;
    grid.setBands({{QStringLiteral("Produto"), {}, GridBand::Fixed::Left}, {QStringLiteral("Valores"), QColor(159, 207, 255)},
                   {QStringLiteral("Preços"), {}, GridBand::Fixed::Right}});
    QVector<GridColumn> cols;
    for (int c = 0; c < 30; ++c) {
        GridColumn col;
        col.name = QStringLiteral("col%1").arg(c);
        col.caption = table.field(c).name;
        col.field = c;
        // Fields 0-3 go to band 0, 4-25 to band 1 and 26-29 to band 2. The first two fields are
        // hidden, field 3 shows as a check box, and the description column is 200 wide.
        col.band = c < 4 ? 0 : (c < 26 ? 1 : 2);
        col.visible = c >= 2;
        col.decimals = c >= 4 ? (c % 2 ? 3 : 4) : -1;
        col.checkBox = c == 3;
        col.width = c == 2 ? 200 : 80;
        cols << col;
    }
    grid.setColumns(cols);
    grid.setSourceModel(&table);
    // The grid is shown and events are processed before any timing, so layout and the first paint
    // fall outside the measurements.
    grid.resize(1600, 900);
    grid.show();
    QApplication::processEvents();

    const double group = medianMs(5, [&] { grid.setGrouping({0, 1}); });
    const double collapse = medianMs(1, [&] { grid.collapseAll(); });
    // Each expand-all timing includes the event processing that follows it.
    const double expand = medianMs(5, [&] { grid.expandAll(); QApplication::processEvents(); });
    // Filters are cleared first in each run, so every run applies the same two-family filter to
    // the whole table.
    const double filter = medianMs(5, [&] {
        grid.gridModel()->clearFilters();
        grid.gridModel()->setValueFilter(0, {QStringLiteral("Família 3"), QStringLiteral("Família 7")});
    });
    std::size_t walked = 0;
    // Both branches count, so walked ends equal to the number of visible records, and the column 3
    // text of each of them is read.
    const double walk = medianMs(5, [&] {
        walked = 0;
        for (int r : grid.visibleRecords())
            if (grid.gridModel()->displayText(r, 3) == u"1") ++walked;
            else ++walked;
    });
    QApplication::processEvents();
    GridView *middle = grid.view(BandedGrid::MiddlePart);
    const double paint = medianMs(7, [&] {
        // The three parts of the grid are repainted synchronously in each run.
        for (int p = 0; p < 3; ++p) grid.view(p)->viewport()->repaint();
    });
    const double fit = medianMs(5, [&] { grid.bestFit(); });
    const double perRow = double(grid.gridModel()->memoryUsage()) / rows;
    std::printf("grid %d rows x 30 columns\n", rows);
    std::printf("group by two columns: %.1f ms\n", group);
    std::printf("collapse all: %.1f ms, expand all: %.1f ms\n", collapse, expand);
    std::printf("value filter: %.1f ms (%zu rows pass)\n", filter, grid.visibleRecords().size());
    std::printf("walk of the filtered records reading a column's text: %.1f ms (%zu rows)\n", walk, walked);
    // The visible row count is the middle part's viewport height divided by the height of row 0.
    std::printf("paint one full screen (%d visible rows): %.1f ms\n", middle->viewport()->height() / middle->rowHeight(0), paint);
    std::printf("best fit: %.1f ms\n", fit);
    std::printf("grid memory beyond the source: %.1f bytes per row\n", perRow);
    return 0;
}
