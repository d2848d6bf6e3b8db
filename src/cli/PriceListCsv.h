#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A price list to apply: lines "product code;price" (UTF-8, ';' separators, comma decimals as Brazilian
// spreadsheets write them; an optional first line of captions). Every line that cannot be taken is listed
// with its number, text and reason; a list with any such line is refused whole.
class PriceListCsv
{
public:
    struct Entry
    {
        int line = 0;
        QString text;
        double codigo = 0;
        double preco = 0;
    };
    struct Problem
    {
        int line = 0;
        QString message; // "linha N: texto — motivo"
    };
    struct Result
    {
        QList<Entry> entries;
        QList<Problem> problems;
        void add(int line, const QString &text, const QString &why);
        QStringList sortedMessages() const; // by line
    };

    static Result parse(const QByteArray &content);
    // A number as a Brazilian spreadsheet writes it ("1.234,56", "12,5", "12.5"); false when unreadable.
    static bool number(const QString &text, double *value);
};
