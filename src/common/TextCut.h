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
