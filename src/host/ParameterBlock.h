#pragma once

#include <QString>
#include <QStringList>

// The host's connection parameter block: lines ending at CR, LF or CRLF; NAME=VALUE split at the first
// "="; names compared without regard to letter case and without trimming; the first occurrence counts;
// a missing key reads as an empty value.
class ParameterBlock
{
public:
    explicit ParameterBlock(const QString &text);
    // Decodes the host's 8-bit text (the system's ANSI code page, Windows-1252 on the host's machines).
    static ParameterBlock fromAnsi(const char *text);

    QString value(const QString &key) const;
    bool contains(const QString &key) const;

private:
    QStringList m_lines;
};
