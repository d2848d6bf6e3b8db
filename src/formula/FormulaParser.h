#pragma once

#include "Formula.h"

#include <stdexcept>

// A formula that cannot be parsed: the message says what was found and where.
class FormulaParseError : public std::runtime_error
{
public:
    FormulaParseError(const QString &message, int position)
        : std::runtime_error(message.toStdString()), m_message(message), m_position(position) {}
    const QString &message() const { return m_message; }
    int position() const { return m_position; } // 1-based character position in the formula
private:
    QString m_message;
    int m_position;
};

// Parses the spreadsheet formula syntax of Office Open XML workbooks (an optional leading "=").
class FormulaParser
{
public:
    static Formula parse(const QString &text);
    static constexpr int maxNesting = 128;
};
