#pragma once

#include "FormulaValue.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// A parsed formula: a compact tree kept in one vector, children before their parent, the root last.
struct FormulaNode
{
    enum class Kind : unsigned char {
        Number, Text, Logical, ErrorLiteral, Missing, // literals; Missing = an empty function argument
        Cell, Range, Name,                             // references
        Negate, Plus, Percent,                         // unary
        Add, Sub, Mul, Div, Pow, Concat, Eq, Ne, Lt, Le, Gt, Ge, // binary
        Call                                           // function call
    };
    Kind kind = Kind::Number;
    std::int32_t a = -1, b = -1;     // children (unary: a; binary: a, b); Call: first argument index list start
    std::int32_t argc = 0;           // Call: number of arguments
    std::int32_t function = -1;      // Call: function id (-1 = unknown → #NAME?)
    std::int32_t row = 0, col = 0, row2 = 0, col2 = 0; // Cell / Range (0-based)
    std::int32_t sheet = -1;         // index into Formula::sheetNames, -1 = the formula's own sheet
    double number = 0;
    FormulaValue::Error error = FormulaValue::Error::None;
    QString text;                    // Text literal, Name (upper case), function name
};

struct Formula
{
    std::vector<FormulaNode> nodes;
    std::vector<std::int32_t> args;  // argument node indexes of calls, referenced by FormulaNode::a
    QStringList sheetNames;          // sheets named by references
    QString source;
    std::int32_t root() const { return std::int32_t(nodes.size()) - 1; }
};
