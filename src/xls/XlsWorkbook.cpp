/*
 * Collects sheets, cells, styles and shared strings in memory, then writes them as an Excel
 * 97-2003 (BIFF8) workbook inside a compound file. The set* calls record cells on the current
 * sheet, which is the one added last. addStyle deduplicates styles and allocates fonts, number
 * formats and palette colours as it goes, and all text goes into one shared string table. write
 * checks the row limits, lays out the stream as a globals section followed by each sheet's
 * records, wraps it through CompoundFile and saves it, leaving a message in m_error on failure.
 */
#include "XlsWorkbook.h"

#include "SavedFile.h"

#include "TextCut.h"

#include "CompoundFile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <array>
#include <cmath>

namespace {
// The largest data size of one record; a longer string table goes on in CONTINUE records.
constexpr int maxRecordData = 8224;
// The first 15 XFs are style XFs, so cell style s is written as XF 15 + s.
constexpr int firstCellXf = 15;

const quint32 defaultPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000, 0x000080,
    0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080,
    0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF, 0x00CCFF,
    0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99, 0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00,
    0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399,
    0x333333};

// Little-endian record data.
struct Data
{
    QByteArray b;
    Data &u8(quint8 v) { b.append(char(v)); return *this; }
    Data &u16(quint16 v) { char x[2]; qToLittleEndian(v, x); b.append(x, 2); return *this; }
    Data &u32(quint32 v) { char x[4]; qToLittleEndian(v, x); b.append(x, 4); return *this; }
    Data &f64(double v) { char x[8]; qToLittleEndian(v, x); b.append(x, 8); return *this; }
    Data &bytes(const QByteArray &x) { b.append(x); return *this; }
};

// True when every character fits in one byte, so the string can be stored in the compressed 8-bit
// form.
bool compressible(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() > 0xFF) return false;
    return true;
}

QByteArray characters(const QString &s, bool compressed)
{
    if (compressed) return s.toLatin1();
    QByteArray out(int(s.size() * 2), '\0');
    for (int i = 0; i < s.size(); ++i) qToLittleEndian<quint16>(s[i].unicode(), out.data() + i * 2);
    return out;
}

// XLUnicodeString (2-byte count) or ShortXLUnicodeString (1-byte count).
QByteArray unicodeString(const QString &text, bool shortCount)
{
    const QString s = validUtf16(text);
    // The flag byte after the count is 0 for 8-bit characters and 1 for UTF-16LE; the count is in
    // characters, not bytes.
    const bool compressed = compressible(s);
    Data d;
    if (shortCount) d.u8(quint8(s.size()));
    else d.u16(quint16(s.size()));
    d.u8(compressed ? 0 : 1);
    d.bytes(characters(s, compressed));
    return d.b;
}

// Each record is a 2-byte type and a 2-byte data length followed by the data, so the length field
// holds at most 65,535 bytes.
void record(QByteArray &out, quint16 type, const QByteArray &data)
{
    char h[4];
    qToLittleEndian<quint16>(type, h);
    qToLittleEndian<quint16>(quint16(data.size()), h + 2);
    out.append(h, 4);
    out.append(data);
}

// Palette colours are compared without alpha. Entry 0 is colour index 8, so the last of the 56
// entries is index 63.
int colorIndexOf(const std::vector<QRgb> &palette, const QColor &c)
{
    for (size_t i = 0; i < palette.size(); ++i)
        if ((palette[i] & 0xFFFFFF) == (c.rgb() & 0xFFFFFF)) return int(i) + 8;
    return -1;
}
} // namespace

XlsWorkbook::XlsWorkbook(const QString &sheetName)
{
    // The first sheet is added before anything else, so set* calls have a current sheet at once.
    // Style 0 is the default cell format and so maps to XF 15.
    addSheet(sheetName);
    for (quint32 c : defaultPalette) m_palette.push_back(0xFF000000 | c);
    addStyle(Style{}); // style 0: the default cell format
}

int XlsWorkbook::addSheet(const QString &name)
{
    Sheet sheet;
    // Sheet names are cut to 31 characters; the new sheet becomes the current one.
    sheet.name = validUtf16(cutText(name, 31));
    m_sheets.push_back(std::move(sheet));
    m_current = m_sheets.size() - 1;
    return int(m_current);
}

double XlsWorkbook::toSerialDate(const QDateTime &dt)
{
    // Gives days since the epoch below, counted in the value's own time spec, with the time of day
    // as a fraction: 36 hours after the epoch gives 1.5.
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), dt.timeSpec());
    return double(epoch.msecsTo(dt)) / 86400000.0;
}

int XlsWorkbook::paletteIndex(const QColor &color)
{
    const int existing = colorIndexOf(m_palette, color);
    if (existing >= 0) return existing;
    // Custom colours replace palette entries from the end.
    const int index = m_nextCustomColor > 8 ? m_nextCustomColor-- : 63;
    m_palette[size_t(index - 8)] = color.rgb();
    return index;
}

int XlsWorkbook::addStyle(const Style &style)
{
    // An equal style already added returns its index, so each distinct style yields one XF.
    for (int i = 0; i < m_styles.size(); ++i)
        if (m_styles[i] == style) return i;
    int font = 0;
    // A font is added only for bold or coloured text. An uncoloured bold font uses colour 0x7FFF,
    // as the default fonts do.
    if (style.bold || style.fontColor.isValid()) {
        const int color = style.fontColor.isValid() ? paletteIndex(style.fontColor) : 0x7FFF;
        int found = -1;
        for (int i = 0; i < m_fonts.size(); ++i)
            if (m_fonts[i].bold == style.bold && m_fonts[i].colorIndex == color) found = i;
        if (found < 0) {
            m_fonts.append({style.bold, color});
            found = int(m_fonts.size()) - 1;
        }
        font = 6 + found; // five default fonts are 0–3 and 5; index 4 does not exist
    }
    int format = 0;
    if (!style.numberFormat.isEmpty()) {
        int i = int(m_formats.indexOf(style.numberFormat));
        if (i < 0) {
            m_formats << style.numberFormat;
            i = int(m_formats.size()) - 1;
        }
        // Custom number formats are numbered from 164 in order of first use: the second distinct
        // format gets 165.
        format = 164 + i;
    }
    m_styles << style;
    m_styleFont.push_back(font);
    m_styleFormat.push_back(format);
    // A fill of -1 means the XF gets no fill pattern.
    m_styleFill.push_back(style.fill.isValid() ? paletteIndex(style.fill) : -1);
    return int(m_styles.size()) - 1;
}

XlsWorkbook::Row &XlsWorkbook::row(int r)
{
    Sheet &s = sheet();
    // Rows are kept by index, so touching row 1000 creates every empty row before it; worksheet
    // writes a ROW record for each stored row.
    if (r >= int(s.rows.size())) s.rows.resize(size_t(r) + 1);
    s.lastRow = std::max(s.lastRow, r);
    return s.rows[size_t(r)];
}

int XlsWorkbook::sstIndex(const QString &text)
{
    ++m_stringUses;
    const auto it = m_stringIndex.constFind(text);
    if (it != m_stringIndex.constEnd()) return it.value();
    const int i = int(m_strings.size());
    m_strings << text;
    m_stringIndex.insert(text, i);
    return i;
}

void XlsWorkbook::setText(int r, int col, const QString &text, int style)
{
    // Cells beyond the format's limits are dropped and only flagged, so write later refuses the
    // whole workbook.
    if (r >= maxRows || col >= maxColumns) { sheet().tooMany = true; return; }
    Cell c;
    c.col = col;
    c.style = style;
    c.kind = Cell::Kind::Text;
    // Readers refuse broken UTF-16: never cut a character in half, never write a lone surrogate.
    c.sst = sstIndex(validUtf16(cutText(text, maxTextLength)));
    // Each call appends a cell; setting the same cell twice writes two records.
    row(r).cells.push_back(c);
    sheet().lastCol = std::max(sheet().lastCol, col);
}

void XlsWorkbook::setNumber(int r, int col, double value, int style)
{
    if (r >= maxRows || col >= maxColumns) { sheet().tooMany = true; return; }
    Cell c;
    c.col = col;
    c.style = style;
    // Infinities and NaN are written as 0.
    c.number = std::isfinite(value) ? value : 0;
    row(r).cells.push_back(c);
    sheet().lastCol = std::max(sheet().lastCol, col);
}

void XlsWorkbook::setDate(int r, int col, const QDateTime &value, int style)
{
    setNumber(r, col, toSerialDate(value), style);
}

void XlsWorkbook::setBlank(int r, int col, int style)
{
    if (r >= maxRows || col >= maxColumns) { sheet().tooMany = true; return; }
    Cell c;
    c.col = col;
    c.style = style;
    c.kind = Cell::Kind::Blank;
    row(r).cells.push_back(c);
    sheet().lastCol = std::max(sheet().lastCol, col);
}

void XlsWorkbook::setColumnWidthPixels(int col, int pixels)
{
    // The width is kept in pixels and converted when the sheet is written.
    sheet().columnWidths.insert(col, pixels);
}

void XlsWorkbook::setRowOutlineLevel(int r, int level)
{
    if (r >= maxRows) { sheet().tooMany = true; return; }
    // The level is clamped to 0–7.
    row(r).outline = std::clamp(level, 0, 7);
}

void XlsWorkbook::mergeCells(int firstRow, int firstCol, int lastRow, int lastCol)
{
    // Kept as first row, first column, last row, last column; worksheet reorders the values for
    // the record.
    sheet().merges.push_back({firstRow, firstCol, lastRow, lastCol});
}

QByteArray XlsWorkbook::sstRecords(quint32 streamOffset) const
{
    // SST with CONTINUE records; EXTSST points at every bucket's first string.
    const int n = int(m_strings.size());
    // Every bucket-th string gets an EXTSST entry. The bucket is at least 8 and grows so there are
    // about 128 entries at most: 2,000 strings give buckets of 16.
    const int bucket = std::max(8, (n + 127) / 128);
    QByteArray out;
    QByteArray current;
    quint16 currentType = 0x00FC;
    std::vector<std::pair<quint32, quint16>> ext;
    Data head;
    // The SST starts with the total number of string uses and the number of distinct strings.
    head.u32(quint32(m_stringUses)).u32(quint32(n));
    current = head.b;
    auto flush = [&](quint16 nextType) {
        record(out, currentType, current);
        current.clear();
        currentType = nextType;
    };
    for (int i = 0; i < n; ++i) {
        const QString &s = m_strings[i];
        const bool compressed = compressible(s);
        const int charSize = compressed ? 1 : 2;
        // The header and at least the first character stay together.
        if (current.size() + 3 + (s.isEmpty() ? 0 : charSize) > maxRecordData) flush(0x003C);
        // The entry holds the string's absolute position in the stream and its offset within the
        // record. The position counts the SST's own offset, earlier records, this record's 4-byte
        // header and the data before the string; the offset counts the header too.
        if (i % bucket == 0)
            ext.push_back({streamOffset + quint32(out.size()) + 4 + quint32(current.size()), quint16(4 + current.size())});
        Data h;
        h.u16(quint16(s.size())).u8(compressed ? 0 : 1);
        current += h.b;
        const QByteArray chars = characters(s, compressed);
        qsizetype written = 0;
        while (written < chars.size()) {
            // Room is rounded down to whole characters, so a UTF-16 character is never split
            // across records.
            qsizetype room = (maxRecordData - current.size()) / charSize * charSize;
            if (room <= 0) {
                flush(0x003C);
                current.append(char(compressed ? 0 : 1)); // a continued string starts with its flags again
                room = (maxRecordData - current.size()) / charSize * charSize;
            }
            qsizetype take = std::min(room, chars.size() - written);
            // A surrogate pair stays in one record: readers decode each record's characters on their own.
            if (!compressed && take < chars.size() - written && take >= 2
                && QChar(qFromLittleEndian<quint16>(chars.constData() + written + take - 2)).isHighSurrogate())
                take -= 2;
            // When the only room left would split a surrogate pair, the record is closed and the
            // pair moves to the next one.
            if (take == 0) {
                flush(0x003C);
                current.append(char(compressed ? 0 : 1));
                continue;
            }
            current.append(chars.constData() + written, take);
            written += take;
        }
    }
    // The last open record is written with its pending type; then EXTSST follows.
    flush(0x00FF);
    Data extsst;
    extsst.u16(quint16(bucket));
    for (const auto &[ib, cb] : ext) extsst.u32(ib).u16(cb).u16(0);
    record(out, 0x00FF, extsst.b);
    return out;
}

QByteArray XlsWorkbook::globals(const std::vector<quint32> &sheetOffsets) const
{
    QByteArray out;
    // The globals section opens with a BOF record and closes with EOF; fonts, formats, XFs, the
    // Normal style, the palette, BOUNDSHEETs and the SST come in between, in that order.
    record(out, 0x0809, Data().u16(0x0600).u16(0x0005).u16(0x0DBB).u16(0x07CC).u32(0x00000041).u32(0x00000006).b);
    record(out, 0x0042, Data().u16(1200).b); // CODEPAGE: UTF-16
    record(out, 0x003D, Data().u16(0).u16(0).u16(0x4000).u16(0x2000).u16(0x0038).u16(0).u16(0).u16(1).u16(0x0258).b);
    auto font = [&](bool bold, int color) {
        Data d;
        d.u16(200).u16(bold ? 0x0001 : 0).u16(quint16(color)).u16(bold ? 0x02BC : 0x0190).u16(0).u8(0).u8(0).u8(0).u8(0);
        d.bytes(unicodeString(QStringLiteral("Arial"), true));
        record(out, 0x0031, d.b);
    };
    // Five default fonts are written first; custom fonts follow in the order addStyle created
    // them.
    for (int i = 0; i < 5; ++i) font(false, 0x7FFF);
    for (const Font &f : m_fonts) font(f.bold, f.colorIndex);
    for (int i = 0; i < m_formats.size(); ++i)
        record(out, 0x041E, Data().u16(quint16(164 + i)).bytes(unicodeString(m_formats[i], false)).b);
    auto xf = [&](int fontIndex, int format, bool style, int fill, int align) {
        Data d;
        d.u16(quint16(fontIndex)).u16(quint16(format));
        d.u16(style ? 0xFFF5 : 0x0001);                  // locked; style XFs have the parent 0xFFF
        d.u8(quint8((align & 7) | (2 << 4)));           // horizontal alignment, bottom
        d.u8(0).u8(0);
        d.u8(style ? 0xF4 : 0xFC);                      // attributes in use
        d.u32(0);                                       // no borders
        const quint32 pattern = fill >= 0 ? 1u : 0u;
        d.u32(pattern << 26);
        const quint16 fore = quint16(fill >= 0 ? fill : 0x40);
        const quint16 back = quint16(fill >= 0 ? 0x40 : 0x41);
        d.u16(quint16(fore | (back << 7)));
        record(out, 0x00E0, d.b);
    };
    // Fifteen style XFs come before the cell XFs, matching firstCellXf. Cell XF 15 + s is built
    // from style s's font, format, fill and alignment.
    xf(0, 0, true, -1, 0);
    for (int i = 1; i < 15; ++i) xf(i <= 2 ? 1 : (i <= 4 ? 2 : 0), 0, true, -1, 0);
    for (int s = 0; s < m_styles.size(); ++s)
        xf(m_styleFont[size_t(s)], m_styleFormat[size_t(s)], false, m_styleFill[size_t(s)], m_styles[s].horizontalAlign);
    record(out, 0x0293, Data().u16(0x8000).u8(0).u8(0xFF).b); // the Normal style
    Data palette;
    palette.u16(56);
    // All 56 entries are written, including those paletteIndex replaced.
    for (QRgb c : m_palette) palette.u8(quint8(qRed(c))).u8(quint8(qGreen(c))).u8(quint8(qBlue(c))).u8(0);
    record(out, 0x0092, palette.b);
    // Each BOUNDSHEET carries the stream offset of its sheet's BOF, taken from sheetOffsets.
    for (size_t i = 0; i < m_sheets.size(); ++i)
        record(out, 0x0085, Data().u32(sheetOffsets[i]).u8(0).u8(0).bytes(unicodeString(m_sheets[i].name, true)).b);
    // The SST is given its own offset within the globals, which is also its stream offset because
    // the globals come first.
    out += sstRecords(quint32(out.size()));
    record(out, 0x000A, QByteArray());
    return out;
}

QByteArray XlsWorkbook::worksheet(const Sheet &sheet) const
{
    const std::vector<Row> &sheetRows = sheet.rows;
    QByteArray out;
    qsizetype cells = 0;
    for (const Row &r : sheetRows) cells += qsizetype(r.cells.size());
    // Reserves 18 bytes per cell, the largest cell record, plus room for the row records.
    out.reserve(cells * 18 + qsizetype(sheetRows.size()) * 20 + 4096);
    record(out, 0x0809, Data().u16(0x0600).u16(0x0010).u16(0x0DBB).u16(0x07CC).u32(0x00000041).u32(0x00000006).b);
    // The deepest outline level sets the outline header; with no outlined row both values are 0.
    int levels = 0;
    for (const Row &r : sheetRows) levels = std::max(levels, r.outline);
    record(out, 0x0080, Data().u16(quint16(levels ? 12 * (levels + 1) : 0)).u16(0).u16(quint16(levels ? levels + 1 : 0)).u16(0).b);
    record(out, 0x0225, Data().u16(0).u16(255).b);
    record(out, 0x0081, Data().u16(0x0481).b); // outline symbols shown, summary rows above their details
    record(out, 0x0055, Data().u16(8).b);
    QList<int> cols = sheet.columnWidths.keys();
    std::sort(cols.begin(), cols.end());
    for (int c : cols) {
        // Pixels become 1/256 character units at 7 pixels per character: 70 pixels give 2,560,
        // capped at 65,535.
        const int width = std::min(65535, int(sheet.columnWidths.value(c) * 256 / 7));
        record(out, 0x007D, Data().u16(quint16(c)).u16(quint16(c)).u16(quint16(width)).u16(firstCellXf).u16(0).u16(0).b);
    }
    // The dimensions record gives rows from 0 to lastRow + 1 and columns up to lastCol + 1, both
    // end values exclusive.
    record(out, 0x0200,
           Data().u32(0).u32(quint32(sheet.lastRow + 1)).u16(0).u16(quint16(std::max(sheet.lastCol + 1, 0))).u16(0).b);
    const int rows = int(sheetRows.size());
    // Rows go in blocks of 32: the block's ROW records first, then its cell records.
    for (int block = 0; block < rows; block += 32) {
        const int end = std::min(rows, block + 32);
        for (int r = block; r < end; ++r) {
            const Row &row = sheetRows[size_t(r)];
            int lastCol = 0;
            // A row's last column is one past its rightmost cell, or 0 for a row with no cells.
            for (const Cell &c : row.cells) lastCol = std::max(lastCol, c.col + 1);
            record(out, 0x0208,
                   Data().u16(quint16(r)).u16(0).u16(quint16(lastCol)).u16(255).u16(0).u16(0)
                       .u16(quint16(0x0100 | (row.outline & 7))).u16(firstCellXf).b);
        }
        // Cell records are most of the file: written in place into room made once per block.
        qsizetype room = 0;
        // A number cell takes 4 + 14 bytes, a text cell 4 + 10 and a blank 4 + 6. Room is made for
        // 18 bytes each and cut back afterwards, so 10 number cells and 5 text cells reserve 270
        // bytes and keep 250.
        for (int r = block; r < end; ++r) room += qsizetype(sheetRows[size_t(r)].cells.size()) * 18;
        const qsizetype start = out.size();
        out.resize(start + room);
        char *at = out.data() + start;
        for (int r = block; r < end; ++r) {
            for (const Cell &c : sheetRows[size_t(r)].cells) {
                const quint16 xf = quint16(firstCellXf + c.style);
                quint16 type = 0x0203, size = 14;
                if (c.kind == Cell::Kind::Text) { type = 0x00FD; size = 10; }
                else if (c.kind == Cell::Kind::Blank) { type = 0x0201; size = 6; }
                qToLittleEndian<quint16>(type, at);
                qToLittleEndian<quint16>(size, at + 2);
                qToLittleEndian<quint16>(quint16(r), at + 4);
                qToLittleEndian<quint16>(quint16(c.col), at + 6);
                qToLittleEndian<quint16>(xf, at + 8);
                // Text cells store their shared-string index; blank cells end after the XF.
                if (c.kind == Cell::Kind::Number) qToLittleEndian<double>(c.number, at + 10);
                else if (c.kind == Cell::Kind::Text) qToLittleEndian<quint32>(quint32(c.sst), at + 10);
                at += 4 + size;
            }
        }
        out.resize(at - out.constData());
    }
    quint16 window = 0x06B6;
    // Frozen rows set the window's frozen-pane flags and add a pane record that splits the sheet
    // after that many rows.
    if (sheet.frozenRows > 0) window |= 0x0008 | 0x0100;
    record(out, 0x023E, Data().u16(window).u16(0).u16(0).u32(64).u16(0).u16(0).u32(0).b);
    if (sheet.frozenRows > 0)
        record(out, 0x0041, Data().u16(0).u16(quint16(sheet.frozenRows)).u16(quint16(sheet.frozenRows)).u16(0).u8(2).u8(0).b);
    // At most 1,024 ranges go in one merged-cells record; each range is written as first row, last
    // row, first column, last column.
    for (size_t i = 0; i < sheet.merges.size(); i += 1024) {
        Data d;
        const size_t count = std::min<size_t>(1024, sheet.merges.size() - i);
        d.u16(quint16(count));
        for (size_t k = i; k < i + count; ++k)
            d.u16(quint16(sheet.merges[k][0])).u16(quint16(sheet.merges[k][2])).u16(quint16(sheet.merges[k][1])).u16(quint16(sheet.merges[k][3]));
        record(out, 0x00E5, d.b);
    }
    record(out, 0x000A, QByteArray());
    return out;
}

QByteArray XlsWorkbook::workbookStream() const
{
    // Each sheet's BOF offset goes into its BOUNDSHEET, whose size does not depend on it: lay out twice.
    std::vector<quint32> offsets(m_sheets.size(), 0);
    // The first layout only measures the globals. The offsets are fixed-size fields, so the second
    // pass with the real offsets has the same size, and each sheet's BOF lands where its
    // BOUNDSHEET says.
    quint32 at = quint32(globals(offsets).size());
    QByteArray sheets;
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        offsets[i] = at + quint32(sheets.size());
        sheets += worksheet(m_sheets[i]);
    }
    return globals(offsets) + sheets;
}

bool XlsWorkbook::checkLimits()
{
    for (const Sheet &s : m_sheets) {
        // Overflowing cells were dropped when set, so the real row count is unknown and the
        // message says "more than" the limit.
        if (s.tooMany || s.lastRow >= maxRows) {
            m_error = QStringLiteral("A planilha tem mais linhas (%1) do que o formato Excel 97-2003 comporta (%2 linhas).")
                          .arg(s.tooMany ? QStringLiteral("mais de %1").arg(maxRows) : QString::number(s.lastRow + 1))
                          .arg(maxRows);
            return false;
        }
    }
    return true;
}

bool XlsWorkbook::write(const QString &fileName)
{
    // m_error is cleared first, so it is empty after a successful write.
    m_error.clear();
    if (!checkLimits()) return false;
    // The whole file is built in memory before anything is saved; a save failure leaves the file
    // name and reason in m_error.
    const QByteArray file = CompoundFile::build(workbookStream());
    QString reason;
    if (!SavedFile::write(fileName, file, &reason)) {
        m_error = QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(fileName, reason);
        return false;
    }
    return true;
}
