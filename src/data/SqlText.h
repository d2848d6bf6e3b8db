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

    // With dropComments, comments become a blank (optimizer hints "/*+ … */" stay): for a driver that names
    // the "?" markers itself and reads a quote inside a comment as the start of a string.
    static SqlText parse(const QString &text, bool dropComments = false);
};

// Splits a script into its statements at top-level semicolons (outside strings, identifiers and
// comments). Empty pieces are dropped; pieces are trimmed.
QStringList splitSqlScript(const QString &script);
