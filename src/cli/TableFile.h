#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

#include <vector>

// A table the tool writes: to .csv (";" separated, UTF-8, numbers as shown) or to .xls (the captions under
// their bands, formats and header colours as the screen's export writes them).
struct TableFile
{
    enum class Kind { Text, Code, Number, DateTime };
    struct Column
    {
        QString caption, field;
        Kind kind = Kind::Text;
        int decimals = -1; // numbers: shown with this many decimals
        int band = 0;
        int widthPixels = 90;
        QColor header, headerText;
        bool headerBold = false;
    };
    static Column column(const QString &caption, const QString &field, Kind kind, int decimals = -1, int widthPixels = 90)
    {
        Column c;
        c.caption = caption;
        c.field = field;
        c.kind = kind;
        c.decimals = decimals;
        c.widthPixels = widthPixels;
        return c;
    }
    struct Band
    {
        QString caption;
        QColor color;
    };
    std::vector<Band> bands; // none: no band row
    std::vector<Column> columns;
    std::vector<std::vector<QVariant>> rows; // as add() stores them

    // A row: numbers and codes kept as doubles, texts as strings, date-times as such (the writers' forms).
    void add(std::vector<QVariant> row);
    // The header holds the captions, or the field names for scripts. The rows go to the writer (the table
    // is left without them).
    bool write(const QString &file, bool fieldNames, QString *error);
    QByteArray csv(bool fieldNames) const;
    static QString csvCell(const QVariant &v, const Column &c);
};
