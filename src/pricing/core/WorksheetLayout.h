#pragma once

#include <QColor>
#include <QString>

#include <vector>

// How the worksheet is shown: its bands and its columns in order, with captions, formats and header colours.
// The screen's grid is built from it, and so is every file the worksheet is exported to.
namespace WorksheetLayout {

struct Band
{
    QString caption;
    QColor color; // invalid: the default header
};

struct Column
{
    const char *field;
    QString caption;
    int band = 0;
    int decimals = -1;    // shown with this many decimals; -1: as text
    int width = 70;       // pixels
    QColor header;        // invalid: the band's default
    bool headerFont = false; // the header in a font of its own (bold or not)
    bool headerBold = false;
    QColor headerText;    // invalid: the default
    bool visible = true;
    enum class Kind { Text, Code, Quantity, Price, Percent, Selection, Hidden } kind = Kind::Text;
};

const std::vector<Band> &bands();
const std::vector<Column> &columns();

} // namespace WorksheetLayout
