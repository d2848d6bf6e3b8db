#pragma once

#include <QString>

// Text cut to a length in UTF-16 units without splitting a character: a surrogate pair (an emoji, say)
// that would be cut in half is left out whole.
inline QString cutText(const QString &text, qsizetype maxUnits)
{
    if (text.size() <= maxUnits) return text;
    qsizetype n = maxUnits;
    if (n > 0 && text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate()) --n;
    return text.left(n);
}

// The text with every unpaired surrogate replaced by U+FFFD, so that it is valid UTF-16 for any reader.
inline QString validUtf16(const QString &text)
{
    QString out;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            if (!out.isNull()) out += c, out += text.at(i + 1);
            ++i;
            continue;
        }
        if (c.isSurrogate()) {
            if (out.isNull()) out = text.left(i);
            out += QChar(QChar::ReplacementCharacter);
            continue;
        }
        if (!out.isNull()) out += c;
    }
    return out.isNull() ? text : out;
}

// The text with each control character (a NUL, a tab, a lone CR) shown as \xNN, so that a message quoting
// what someone wrote is printed whole and moves no terminal's cursor; line feeds kept when asked.
inline QString controlsEscaped(const QString &text, bool keepLineFeeds = false)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if ((u >= 0x20 && u != 0x7F) || (keepLineFeeds && u == u'\n')) {
            if (!out.isNull()) out += text.at(i);
            continue;
        }
        if (out.isNull()) out = text.left(i);
        out += QLatin1String("\\x") + QString::number(u, 16).rightJustified(2, u'0').toUpper();
    }
    return out.isNull() ? text : out;
}
