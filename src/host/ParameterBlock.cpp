/*
 * Splits a connection parameter block into lines and answers NAME=VALUE lookups by scanning them
 * in order. fromAnsi decodes the host's 8-bit text first, and contains and value use the same
 * test: the first line whose name matches, ignoring letter case, wins.
 */
#include "ParameterBlock.h"

#include <QRegularExpression>
#include <QStringDecoder>

ParameterBlock::ParameterBlock(const QString &text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    m_lines = text.split(lineBreak);
}

ParameterBlock ParameterBlock::fromAnsi(const char *text)
{
    if (!text) return ParameterBlock(QString());
    const QByteArray bytes(text);
    QStringDecoder decoder("windows-1252");
    // When this Qt build has no Windows-1252 decoder, the bytes are read as Latin-1 instead.
    if (decoder.isValid()) return ParameterBlock(decoder.decode(bytes));
    return ParameterBlock(QString::fromLatin1(bytes));
}

bool ParameterBlock::contains(const QString &key) const
{
    for (const QString &line : m_lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

QString ParameterBlock::value(const QString &key) const
{
    for (const QString &line : m_lines) {
        const qsizetype eq = line.indexOf(u'=');
        // The value is everything after the first '=', with further '=' signs and spaces kept:
        // "A=b=c" gives "b=c".
        if (eq >= 0 && QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
    }
    return {};
}
