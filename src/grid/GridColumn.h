#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

// Header look of a column: background colour and, for some, a font and its colour.
struct GridHeaderStyle
{
    QColor background;
    std::optional<QFont> font;
    QColor textColor;
    bool isSet() const { return background.isValid(); }
};

// One column of a banded view: which source field it shows, where and how.
struct GridColumn
{
    QString name;            // component name, e.g. "viewPlanilhaMARGEM"
    QString caption;
    int field = -1;          // source model column
    int band = 0;
    bool visible = true;
    QString chooserCaption;  // the column chooser's text for a column whose header has no caption
    bool offered = true;     // listed in the column chooser
    bool readOnly = true;
    int width = 70;
    int minWidth = 20;
    GridHeaderStyle headerStyle;
    int decimals = -1;       // display format ",0.000": thousands separators and this many decimals; -1 none
    int editDecimals = -1;   // numeric editor with this many decimals; -1 for the display decimals
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool checkBox = false;   // check box with checked "1" and unchecked "0"
};

// A band: a caption over a run of columns, optionally fixed at the left or right edge.
struct GridBand
{
    enum class Fixed { None, Left, Right };
    QString caption;
    QColor headerColor;      // invalid: default header colour
    Fixed fixed = Fixed::None;
    bool showCaption = true;
};
