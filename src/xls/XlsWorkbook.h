#pragma once

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>

#include <array>
#include <cstdint>
#include <vector>

// An Excel 97–2003 (BIFF8) workbook of one or more worksheets: text, number and date cells, fonts, custom number
// formats, solid fills from a custom palette, column widths, row outline levels (summary rows above their
// details), merged ranges and frozen header rows. write() reports failure through its result and
// errorString(); it never leaves a partial file behind (it writes a temporary file and renames it).
class XlsWorkbook
{
public:
    static constexpr int maxRows = 65536;
    static constexpr int maxColumns = 256;
    static constexpr int maxTextLength = 32767;

    struct Style
    {
        bool bold = false;
        QColor fontColor;      // invalid: automatic
        QColor fill;           // invalid: no fill
        QString numberFormat;  // empty: General
        int horizontalAlign = 0; // 0 general, 1 left, 2 centre, 3 right
        bool operator==(const Style &o) const
        {
            return bold == o.bold && fontColor == o.fontColor && fill == o.fill && numberFormat == o.numberFormat
                   && horizontalAlign == o.horizontalAlign;
        }
    };

    explicit XlsWorkbook(const QString &sheetName = QStringLiteral("Planilha1"));

    // A further worksheet, which the cell calls then fill (a sheet holds at most maxRows rows); its index.
    int addSheet(const QString &name);
    void setCurrentSheet(int index) { m_current = size_t(index); }
    int sheetCount() const { return int(m_sheets.size()); }

    // A style id for cells (the same style gives the same id).
    int addStyle(const Style &style);

    void setText(int row, int col, const QString &text, int style = 0);
    void setNumber(int row, int col, double value, int style = 0);
    void setDate(int row, int col, const QDateTime &value, int style = 0);
    void setBlank(int row, int col, int style);
    void setColumnWidthPixels(int col, int pixels);
    void setRowOutlineLevel(int row, int level);
    void mergeCells(int firstRow, int firstCol, int lastRow, int lastCol);
    void freezeRows(int rows) { sheet().frozenRows = rows; }
    int rowCount() const { return m_sheets[m_current].lastRow + 1; }

    bool write(const QString &fileName);
    QString errorString() const { return m_error; }

    // The whole BIFF8 stream (for tests of the record layout).
    QByteArray workbookStream() const;

    static double toSerialDate(const QDateTime &dt);

private:
    struct Cell
    {
        int col = 0;
        int style = 0;
        enum class Kind : std::uint8_t { Number, Text, Blank } kind = Kind::Number;
        double number = 0;
        int sst = 0;
    };
    struct Row
    {
        std::vector<Cell> cells;
        int outline = 0;
    };
    struct Font { bool bold; int colorIndex; };
    struct Sheet
    {
        QString name;
        std::vector<Row> rows;
        int lastRow = -1;
        int lastCol = -1;
        int frozenRows = 0;
        QHash<int, int> columnWidths; // col -> pixels
        std::vector<std::array<int, 4>> merges;
        bool tooMany = false;
    };
    Sheet &sheet() { return m_sheets[m_current]; }

    Row &row(int r);
    int sstIndex(const QString &text);
    int paletteIndex(const QColor &color);
    QByteArray globals(const std::vector<quint32> &sheetOffsets) const;
    QByteArray worksheet(const Sheet &sheet) const;
    QByteArray sstRecords(quint32 streamOffset) const;
    bool checkLimits();

    std::vector<Sheet> m_sheets;
    size_t m_current = 0;
    QVector<Style> m_styles;
    QVector<Font> m_fonts;           // written after the five default fonts
    QStringList m_formats;           // custom formats, numbered from 164
    std::vector<int> m_styleFont, m_styleFormat, m_styleFill;
    QStringList m_strings;
    QHash<QString, int> m_stringIndex;
    int m_stringUses = 0;
    std::vector<QRgb> m_palette;     // 56 entries for indices 8..63
    int m_nextCustomColor = 63;
    QString m_error;
};
