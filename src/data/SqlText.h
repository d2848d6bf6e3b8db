#pragma once

#include <QString>
#include <QStringList>

// A statement text with its named parameters (":name") found and replaced by positional markers.
// Parameter names are kept as written; matching them is the caller's business (case-insensitive).
// Quoted strings, quoted identifiers, comments and PL/SQL's ":=" are left alone.
struct SqlText
{
    QString positional;      // the text with every ":name" replaced by "?"
    QStringList occurrences; // the name of each marker, in text order (repeats included)

    static SqlText parse(const QString &text);
};

// Splits a script into its statements at top-level semicolons (outside strings, identifiers and
// comments). Empty pieces are dropped; pieces are trimmed.
QStringList splitSqlScript(const QString &script);
