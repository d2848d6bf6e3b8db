#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// A price list to apply: lines "product code;price" (UTF-8, ';' separators, prices as Brazilian spreadsheets
// write them; an optional first line of captions). Checked whole, in time linear in its size: every line that
// cannot be taken is named once, with its number, product, reason and its text cut to 80 characters; a list
// with any such line is refused whole.
class PriceListCsv
{
public:
    struct Entry
    {
        int line = 0;
        QString text;
        qint64 codigo = 0;
        double preco = 0;
    };
    struct Problem
    {
        int line = 0;
        QString message; // "linha N (produto C): motivo — texto"
    };
    struct Result
    {
        QList<Entry> entries;
        QList<Problem> problems;
        void add(int line, const QString &product, const QString &text, const QString &why);
        QStringList sortedMessages() const; // by line
    };

    // UTF-8 (a UTF-16 file with its byte-order mark is read too); lines end at LF, CRLF or CR; fields may be
    // quoted as spreadsheets quote them. Only a first line naming the columns in words ("codigo;preco",
    // "Código do Produto;Preço") is taken as captions: any other line is a product or a numbered problem.
    static Result parse(const QByteArray &content);

    // The largest list read: far above any real one (a line of a product is some twenty bytes).
    static constexpr qint64 maxBytes = 64 * 1024 * 1024;

    // The largest price a NUMBER(14,4) column holds.
    static constexpr double maxPrice = 9999999999.9999;

    // A number as the product reads typed numbers (DecimalNumber::read): "1234", "1234,5", "1.234,00",
    // "12.5"; "1.234" alone is ambiguous (a thousands "." or a decimal point?) and is refused.
    enum class NumberForm { Ok, Ambiguous, Unreadable };
    static NumberForm number(const QString &text, double *value);
};
