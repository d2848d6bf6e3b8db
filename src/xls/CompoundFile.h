#pragma once

#include <QByteArray>

// The Compound File Binary container (version 3, 512-byte sectors) holding one stream named "Workbook".
// The stream is padded to at least 4,096 bytes so it never lives in the mini stream; FAT sectors beyond the
// 109 listed in the header are chained through DIFAT sectors.
class CompoundFile
{
public:
    static QByteArray build(const QByteArray &workbookStream);
};
