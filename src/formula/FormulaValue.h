/*
 * Holds a spreadsheet value as a type tag plus fields, of which only the ones for that type are
 * meaningful. Numbers and logicals share number, text uses text and errors use error. The static
 * makers each set the tag and its matching field, leaving the rest at their defaults.
 */
#pragma once

#include <QString>

// A spreadsheet value: blank, number, text, logical or error.
struct FormulaValue
{
    enum class Type : unsigned char { Blank, Number, Text, Logical, Error };
    // The order matters: FormulaValue.cpp uses each enumerator's numeric value as the index into
    // its list of error literals, with None at 0.
    enum class Error : unsigned char { None, Null, Div0, Value, Ref, Name, Num, NA };

    Type type = Type::Blank;
    Error error = Error::None;
    double number = 0;   // numbers, and logicals as 0/1
    QString text;

    static FormulaValue blank() { return {}; }
    static FormulaValue fromNumber(double v) { FormulaValue r; r.type = Type::Number; r.number = v; return r; }
    static FormulaValue fromText(const QString &t) { FormulaValue r; r.type = Type::Text; r.text = t; return r; }
    static FormulaValue fromBool(bool b) { FormulaValue r; r.type = Type::Logical; r.number = b ? 1 : 0; return r; }
    static FormulaValue fromError(Error e) { FormulaValue r; r.type = Type::Error; r.error = e; return r; }

    bool isError() const { return type == Type::Error; }
    bool isNumber() const { return type == Type::Number; }

    static QString errorText(Error e);
    static Error errorFromText(const QString &text); // Error::None when not an error literal
    QString toDisplayText() const;
};
