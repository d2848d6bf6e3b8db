#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

#include <vector>

// "The active view exactly as shown", as plain data for a file writer: visible columns in order, the band
// captions above them, header styles, display formats, and every row with the group rows above their
// records (all groups expanded).
struct GridExportData
{
    struct Band
    {
        QString caption;
        QColor headerColor; // invalid: default
        int firstColumn = 0;
        int columnCount = 0;
    };
    struct Column
    {
        QString caption;
        QColor headerColor;  // invalid: default
        QColor headerTextColor;
        bool headerBold = false;
        int decimals = -1;   // -1: no fixed format
        QString numberFormat; // an Excel format of its own (codes "0", dates); empty: from decimals
        int widthPixels = 70;
        bool numeric = false;
    };
    struct Row
    {
        int outlineLevel = 0;   // group rows: their level; records: the number of group levels
        bool isGroup = false;
        QString groupCaption;
        std::vector<QVariant> values; // records: one per column (numbers as doubles, texts as strings)
    };

    std::vector<Band> bands;
    std::vector<Column> columns;
    std::vector<Row> rows;
    int groupLevels = 0;
};
