#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// A price list to apply: lines "product code;price" (UTF-8, ';' separators, prices as Brazilian spreadsheets
// write them; an optional first line of captions), or a worksheet file written by `planilha` (CSV, captions or
// field names), read by its header: the product code's column and the "Ajustado" one (or another named).
// Checked whole, in time and memory linear in its size: the first problems are named (line, product, reason,
// text cut to 80 characters), the rest counted by kind; a list with any problem is refused whole.
class PriceListCsv
{
public:
    struct Entry
    {
        int line = 0;
        qint64 codigo = 0;
        double preco = 0;
        qsizetype offset = 0; // the line's text in Result::content
        int length = 0;
    };
    struct Problem
    {
        int line = 0;
        QString message; // "linha N (produto C): motivo — texto"
    };
    // The problems a report names one by one; the rest are counted by kind.
    static constexpr qsizetype maxListed = 1000;
    struct Result
    {
        QByteArray content; // the list as UTF-8 (the entries' texts are in it)
        QList<Entry> entries;
        QList<Problem> problems; // the first maxListed
        qint64 problemCount = 0;
        QList<std::pair<QString, qint64>> notListed; // kind → problems beyond the listed ones, in order of first sight
        // A worksheet file: its columns, and the rows left out for an "Ajustado" empty or zero (not selected).
        bool worksheet = false;
        QString priceColumn;
        qint64 notSelected = 0;
        void add(int line, const QString &product, const QString &text, const QString &why, const QString &kind);
        bool refused() const { return problemCount > 0; }
        QString textOf(const Entry &e) const;
        // The listed problems by line, then "e mais N linha(s) com <kind>" for the rest.
        QStringList report() const;
    };

    // UTF-8 (a UTF-16 file with its byte-order mark is read too); lines end at LF, CRLF or CR; fields may be
    // quoted as spreadsheets quote them. Only a first line naming the columns in words ("codigo;preco",
    // "Código do Produto;Preço") is taken as captions: any other line is a product or a numbered problem.
    // `priceColumn`: the column of a worksheet file to take the prices from (empty: "Ajustado").
    static Result parse(const QByteArray &content, const QString &priceColumn = {});

    // The largest list read: far above any real one (a line of a product is some twenty bytes).
    static constexpr qint64 maxBytes = 64 * 1024 * 1024;

    // The largest price a NUMBER(14,4) column holds.
    static constexpr double maxPrice = 9999999999.9999;

    // A number as the product reads typed numbers (DecimalNumber::read): "1234", "1234,5", "1.234,00",
    // "12.5"; "1.234" alone is ambiguous (a thousands "." or a decimal point?) and is refused.
    enum class NumberForm { Ok, Ambiguous, Unreadable };
    static NumberForm number(const QString &text, double *value);
};
