// Exporting 20,000 rows x 26 columns of a grouped grid to .xls: time and peak additional memory.

#include "BandedGrid.h"
#include "GridXlsExporter.h"
#include "MemTable.h"

#include "BenchUtil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <random>


int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The table gets 28 fields: four text fields, then 24 real ones named V4 to V27. They are
    // filled below from a generator with the fixed seed 3, so every run exports the same data.
    constexpr int rows = 20000;
    MemTable table;
    table.addField(QStringLiteral("FAMILIA"), MemTable::FieldKind::Text, 40);
    table.addField(QStringLiteral("GRUPO"), MemTable::FieldKind::Text, 40);
    table.addField(QStringLiteral("DESCRICAO"), MemTable::FieldKind::Text, 80);
    table.addField(QStringLiteral("UNIDADE"), MemTable::FieldKind::Text, 3);
    for (int c = 4; c < 28; ++c) table.addField(QStringLiteral("V%1").arg(c), MemTable::FieldKind::Real);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> value(0, 10000);
    QVariantList row;
    table.disableControls();
    // Each row picks one of 12 families and one of 4 groups inside it, numbered family*10 to
    // family*10+3. Every third row (r % 3 == 0) gets unit KG and the rest get UN.
    for (int r = 0; r < rows; ++r) {
        row.clear();
        const int family = int(rng() % 12);
        row << QStringLiteral("Família %1").arg(family) << QStringLiteral("Grupo %1").arg(family * 10 + int(rng() % 4))
            << QStringLiteral("Produto de demonstração %1").arg(r) << (r % 3 ? QStringLiteral("UN") : QStringLiteral("KG"));
        for (int c = 4; c < 28; ++c) row << value(rng);
        table.appendRecord(row);
    }
    table.enableControls();
    BandedGrid grid;
    grid.setBands({{QStringLiteral("Produto"), {}, GridBand::Fixed::Left}, {QStringLiteral("Estoque"), QColor(159, 207, 255)},
                   {QStringLiteral("Preços"), {}, GridBand::Fixed::Right}});
    QVector<GridColumn> cols;
    // Fields 0-3 go to band 0, 4-21 to band 1 and 22-27 to band 2. Numeric columns alternate 4 and
    // 3 decimals by parity and text columns get -1. Every fifth column's header is coloured; the
    // rest keep a default QColor.
    for (int c = 0; c < 28; ++c) {
        GridColumn col;
        col.name = QStringLiteral("c%1").arg(c);
        col.caption = table.field(c).name;
        col.field = c;
        col.band = c < 4 ? 0 : (c < 22 ? 1 : 2);
        col.visible = c >= 2; // 26 visible columns; the two group columns hidden
        col.decimals = c >= 4 ? (c % 2 ? 3 : 4) : -1;
        col.headerStyle.background = c % 5 == 0 ? QColor(255, 187, 119) : QColor();
        cols << col;
    }
    grid.setColumns(cols);
    grid.setSourceModel(&table);
    grid.setGrouping({0, 1});

    // The resident size is read once before the loop. The high-water mark read after the loop,
    // minus this baseline, is printed as peak additional memory.
    QTemporaryDir dir;
    const long rssBefore = statusKb("VmRSS:");
    double best = 1e9;
    // Every run exports to the same path and only the fastest of the five timings is kept. A
    // failed write prints the error and ends with exit code 1.
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        QString error;
        if (!GridXlsExporter::write(grid.exportData(), dir.filePath(QStringLiteral("bench.xls")), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    const long peak = statusKb("VmHWM:");
    std::printf("export %d rows x 26 columns (grouped by two columns): best %.0f ms, file %.1f MB\n", rows, best,
                QFileInfo(dir.filePath(QStringLiteral("bench.xls"))).size() / 1048576.0);
    std::printf("peak additional memory: %.1f MB\n", (peak - rssBefore) / 1024.0);
    return 0;
}
