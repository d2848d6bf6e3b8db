/*
 * Scans text left to right, copying quoted runs whole, keeping or blanking comments, and turning
 * each :name into ? while recording the name. splitSqlScript uses the same quote and comment
 * skipping to find statement-ending semicolons. Both helpers return the index past what they skip,
 * or the same index when nothing of theirs starts there.
 */
#include "SqlText.h"

namespace {

bool isNameStart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }
bool isNamePart(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; }

// Advances i past a quoted run that starts at text[i] with quote q; doubled quotes stay inside.
qsizetype skipQuoted(const QString &text, qsizetype i, QChar q)
{
    const qsizetype n = text.size();
    ++i;
    while (i < n) {
        if (text[i] == q) {
            // In 'it''s' the doubled quote is content: the scan jumps both and the run ends at the
            // last quote.
            if (i + 1 < n && text[i + 1] == q) { i += 2; continue; }
            return i + 1;
        }
        ++i;
    }
    // An unclosed quote runs to the end of the text.
    return n;
}

// If a comment starts at i, returns the index after it; otherwise returns i.
qsizetype skipComment(const QString &text, qsizetype i)
{
    const qsizetype n = text.size();
    if (i + 1 < n && text[i] == u'-' && text[i + 1] == u'-') {
        while (i < n && text[i] != u'\n') ++i;
        // A line comment ends before its newline, which the caller then handles as ordinary text.
        return i;
    }
    if (i + 1 < n && text[i] == u'/' && text[i + 1] == u'*') {
        const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
        // An unclosed block comment swallows the rest of the text.
        return end < 0 ? n : end + 2;
    }
    return i;
}

} // namespace

SqlText SqlText::parse(const QString &text, bool dropComments)
{
    SqlText out;
    out.positional.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype end = skipQuoted(text, i, c);
            out.positional += QStringView(text).mid(i, end - i);
            i = end;
            continue;
        }
        const qsizetype afterComment = skipComment(text, i);
        if (afterComment != i) {
            const bool hint = text.mid(i, 3) == QLatin1String("/*+");
            if (dropComments && !hint) out.positional += u' ';
            else out.positional += QStringView(text).mid(i, afterComment - i);
            i = afterComment;
            continue;
        }
        // ":name", but not "::" casts, ":=" assignments or a colon glued to a preceding name.
        if (c == u':' && i + 1 < n && isNameStart(text[i + 1])
            && !(i > 0 && (text[i - 1] == u':' || isNamePart(text[i - 1])))) {
            // Since isNameStart accepts digits, ":1" is a parameter named "1"; the name then runs
            // while isNamePart holds, so ":a$b" names a$b.
            qsizetype j = i + 1;
            while (j < n && isNamePart(text[j])) ++j;
            out.occurrences << text.mid(i + 1, j - i - 1);
            out.positional += u'?';
            i = j;
            continue;
        }
        out.positional += c;
        ++i;
    }
    return out;
}

QStringList splitSqlScript(const QString &script)
{
    QStringList parts;
    const qsizetype n = script.size();
    qsizetype start = 0;
    qsizetype i = 0;
    auto flush = [&](qsizetype end) {
        const QString piece = script.mid(start, end - start).trimmed();
        if (!piece.isEmpty()) parts << piece;
    };
    while (i < n) {
        const QChar c = script[i];
        if (c == u'\'' || c == u'"') { i = skipQuoted(script, i, c); continue; }
        const qsizetype afterComment = skipComment(script, i);
        if (afterComment != i) { i = afterComment; continue; }
        // The semicolon itself is left out of both neighbouring pieces.
        if (c == u';') { flush(i); start = i + 1; }
        ++i;
    }
    // Text after the last semicolon forms the final piece.
    flush(n);
    // A piece made only of comments carries no statement.
    parts.removeIf([](const QString &p) {
        // Comments are cut out of the piece for this test only; a kept piece still contains them.
        QString stripped;
        qsizetype k = 0;
        while (k < p.size()) {
            const qsizetype after = skipComment(p, k);
            if (after != k) { k = after; continue; }
            stripped += p[k++];
        }
        return stripped.trimmed().isEmpty();
    });
    return parts;
}
