/*
 * Wraps a BIFF workbook stream in a version-3 compound file laid out in a fixed order: the header,
 * then the stream's sectors from sector 0, one directory sector, the FAT sectors and any DIFAT
 * sectors. build first works out how many FAT and DIFAT sectors are needed. It then fills the FAT
 * in memory with the chains of that layout and appends each part in turn to one byte array.
 */
#include "CompoundFile.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr int sectorSize = 512;
constexpr quint32 freeSect = 0xFFFFFFFF;
constexpr quint32 endOfChain = 0xFFFFFFFE;
constexpr quint32 fatSect = 0xFFFFFFFD;
constexpr quint32 difatSect = 0xFFFFFFFC;
constexpr int headerDifatSlots = 109;
// A 512-byte FAT sector holds 128 four-byte sector numbers.
constexpr int entriesPerSector = sectorSize / 4;

void put16(QByteArray &b, int offset, quint16 v) { qToLittleEndian<quint16>(v, b.data() + offset); }
void put32(QByteArray &b, int offset, quint32 v) { qToLittleEndian<quint32>(v, b.data() + offset); }

// Builds one 128-byte directory entry with no siblings. The name is UTF-16LE, and its recorded
// length counts the terminating zero in bytes, so "Workbook" gives 18.
QByteArray directoryEntry(const QString &name, quint8 type, quint32 child, quint32 start, quint32 size)
{
    QByteArray e(128, '\0');
    if (!name.isEmpty()) {
        for (int i = 0; i < name.size(); ++i) put16(e, i * 2, name[i].unicode());
        put16(e, 64, quint16((name.size() + 1) * 2));
    }
    e[66] = char(type);
    e[67] = 1; // black
    put32(e, 68, 0xFFFFFFFF); // left sibling
    put32(e, 72, 0xFFFFFFFF); // right sibling
    put32(e, 76, child);
    put32(e, 116, start);
    put32(e, 120, size);
    return e;
}
} // namespace

QByteArray CompoundFile::build(const QByteArray &workbookStream)
{
    const QByteArray &stream = workbookStream;
    // With the 4,096-byte minimum, even a 100-byte stream takes 8 sectors.
    const qsizetype streamSize = std::max<qsizetype>(stream.size(), 4096);
    const qint64 streamSectors = (streamSize + sectorSize - 1) / sectorSize;
    const qint64 dirSectors = 1;
    // FAT sectors must map every sector, themselves and the DIFAT sectors included.
    qint64 fatSectors = 1, difatSectors = 0;
    // Iterates to a fixed point, because adding FAT or DIFAT sectors adds sectors that also need
    // mapping. For a 100,000-byte stream, 196 stream sectors plus the directory and one FAT make
    // 198, which need 2 FAT sectors; 199 sectors still need 2, so the loop stops. A DIFAT sector
    // holds 127 FAT numbers, its last slot being the link to the next.
    for (;;) {
        const qint64 total = streamSectors + dirSectors + fatSectors + difatSectors;
        const qint64 neededFat = (total + entriesPerSector - 1) / entriesPerSector;
        const qint64 neededDifat = neededFat > headerDifatSlots ? (neededFat - headerDifatSlots + 126) / 127 : 0;
        if (neededFat == fatSectors && neededDifat == difatSectors) break;
        fatSectors = neededFat;
        difatSectors = neededDifat;
    }
    const quint32 firstDir = quint32(streamSectors);
    const quint32 firstFat = firstDir + quint32(dirSectors);
    const quint32 firstDifat = firstFat + quint32(fatSectors);
    const qint64 totalSectors = streamSectors + dirSectors + fatSectors + difatSectors;

    std::vector<quint32> fat(size_t(fatSectors * entriesPerSector), freeSect);
    // The stream is one chain through consecutive sectors and the directory is a one-sector chain;
    // FAT and DIFAT sectors get their special marks instead of chains.
    for (qint64 i = 0; i < streamSectors; ++i) fat[size_t(i)] = i + 1 < streamSectors ? quint32(i + 1) : endOfChain;
    fat[firstDir] = endOfChain;
    for (qint64 i = 0; i < fatSectors; ++i) fat[size_t(firstFat + i)] = fatSect;
    for (qint64 i = 0; i < difatSectors; ++i) fat[size_t(firstDifat + i)] = difatSect;

    QByteArray out;
    // One extra sector for the 512-byte header, which is not one of the numbered sectors.
    out.reserve(int(sectorSize * (1 + totalSectors)));
    QByteArray header(sectorSize, '\0');
    static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(header.data(), signature, 8);
    put16(header, 24, 0x003E);          // minor version
    put16(header, 26, 0x0003);          // major version
    put16(header, 28, 0xFFFE);          // byte order
    put16(header, 30, 9);               // sector shift
    put16(header, 32, 6);               // mini sector shift
    put32(header, 40, 0);               // directory sectors (0 in version 3)
    put32(header, 44, quint32(fatSectors));
    put32(header, 48, firstDir);
    put32(header, 52, 0);               // transaction signature
    put32(header, 56, 4096);            // mini stream cutoff
    put32(header, 60, endOfChain);      // first mini FAT sector
    put32(header, 64, 0);               // mini FAT sectors
    put32(header, 68, difatSectors ? firstDifat : endOfChain);
    put32(header, 72, quint32(difatSectors));
    // The header lists the first 109 FAT sectors; unused slots are marked free.
    for (int i = 0; i < headerDifatSlots; ++i)
        put32(header, 76 + i * 4, i < fatSectors ? firstFat + quint32(i) : freeSect);
    out += header;

    out += stream;
    // Zero padding after the last record: at least 4,096 bytes of stream, whole sectors.
    out.append(QByteArray(streamSectors * sectorSize - stream.size(), '\0'));

    QByteArray dir;
    dir += directoryEntry(QStringLiteral("Root Entry"), 5, 1, endOfChain, 0);
    // The root's child is entry 1, the Workbook stream, starting at sector 0; for a stream under
    // 4,096 bytes, the recorded size includes the zero padding.
    dir += directoryEntry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 0, quint32(streamSize));
    QByteArray unused = directoryEntry(QString(), 0, 0xFFFFFFFF, 0, 0);
    // Two empty entries fill the directory sector: 4 × 128 = 512 bytes.
    dir += unused;
    dir += unused;
    out += dir;

    QByteArray fatBytes(int(fat.size() * 4), '\0');
    for (size_t i = 0; i < fat.size(); ++i) put32(fatBytes, int(i * 4), fat[i]);
    out += fatBytes;

    // Each DIFAT sector continues the list after the header's 109 slots, 127 at a time, and ends
    // with the next DIFAT sector or the end-of-chain mark.
    for (qint64 d = 0; d < difatSectors; ++d) {
        QByteArray s(sectorSize, '\0');
        for (int i = 0; i < 127; ++i) {
            const qint64 fatIndex = headerDifatSlots + d * 127 + i;
            put32(s, i * 4, fatIndex < fatSectors ? firstFat + quint32(fatIndex) : freeSect);
        }
        put32(s, 127 * 4, d + 1 < difatSectors ? firstDifat + quint32(d + 1) : endOfChain);
        out += s;
    }
    return out;
}
