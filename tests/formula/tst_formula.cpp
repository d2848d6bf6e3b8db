// The formula engine: syntax, spreadsheet semantics, functions, workbook operations.

#include "FormulaParser.h"
#include "FormulaWorkbook.h"

#include <QRandomGenerator>
#include <QThread>
#include <QTest>

namespace {
// A workbook with the pricing variables in column B of Plan1 and a few cells for ranges.
FormulaWorkbook makeWorkbook()
{
    // Sheet index 0 is "Plan1" and index 1 is a name with a space, so formulas reach it only in
    // quotes, as 'Outra Planilha'!A1.
    FormulaWorkbook wb({QStringLiteral("Plan1"), QStringLiteral("Outra Planilha")});
    // The names are bound in this order to Plan1!$B$2 through $B$12. So percentual_margem lands on
    // $B$3, preco_base on $B$8 and valor on $B$12, cells that other tests read directly.
    const char *names[] = {"percentual_comissao", "percentual_margem", "percentual_investimento", "percentual_taxa_contratual",
                           "percentual_prazo_pagto", "percentual_imposto", "preco_base", "frete_kg", "frete_tonelada",
                           "quilometragem", "valor"};
    // The count of 11 must match the length of the array above; i + 2 makes the first name start
    // at row 2.
    for (int i = 0; i < 11; ++i)
        wb.addName(QString::fromLatin1(names[i]), QStringLiteral("Plan1!$B$%1").arg(i + 2));
    // preco_base = 10 and percentual_margem = 20 give the pricing example 10 * (1 + 20/100) = 12.
    wb.setNameNumber(QStringLiteral("preco_base"), 10);
    wb.setNameNumber(QStringLiteral("percentual_margem"), 20);
    // D1:D5 = 1, "2" (text), TRUE, blank, 4
    wb.setNumber(0, 0, 3, 1);
    // The arguments read as (sheet, row, column, value) with zero-based row and column, so (0, 1,
    // 3) is D2. It holds the text "2", which a range aggregate skips but a direct SUM argument
    // converts.
    wb.setText(0, 1, 3, QStringLiteral("2"));
    // Set through a formula, so D3 holds the logical TRUE rather than text.
    wb.setFormula(0, 2, 3, QStringLiteral("TRUE"));
    // D4 stays blank, so the numbers in D1:D5 are only 1 and 4: SUM 5, COUNT 2, AVERAGE 2.5,
    // PRODUCT with 2 gives 8.
    wb.setNumber(0, 4, 3, 4);
    // E1 = "Arroz" is the input for the text-function rows.
    wb.setText(0, 0, 4, QStringLiteral("Arroz"));
    // Sheet 1, A1 = 42, so 'Outra Planilha'!A1+1 evaluates to 43.
    wb.setNumber(1, 0, 0, 42); // 'Outra Planilha'!A1
    return wb;
}

// Writes the formula into Plan1!A31 (row 30, column 0), recalculates, and reads back the display
// text. Each call overwrites the same cell, so two calls in one test never see each other's
// formula.
QString evalText(FormulaWorkbook &wb, const QString &formula)
{
    wb.setFormula(0, 30, 0, formula);
    wb.recalculate();
    return wb.value(0, 30, 0).toDisplayText();
}
} // namespace

class TestFormula : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void evaluates_data();
    void evaluates();
    void parseErrors_data();
    void parseErrors();
    void circularReferenceGivesError();
    void namesAndCellsAgree();
    void workbookOperations();
    void randomInputNeverCrashes();
    void longChainsRunOnASmallStack_data();
    void longChainsRunOnASmallStack();
};

// Each row pairs a formula with the display text expected from evalText on a fresh makeWorkbook.
void TestFormula::evaluates_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("expected");
    // Converts from UTF-8 so that accented expectations compare equal to QString display text.
    auto row = [](const char *name, const char *f, const char *e) { QTest::newRow(name) << QString::fromUtf8(f) << QString::fromUtf8(e); };
    // precedence and associativity
    row("unary minus above power", "-2^2", "4");
    // (2^3)^2 = 64; right-to-left grouping would give 2^9 = 512.
    row("power left to right", "2^3^2", "64");
    row("mul before add", "2+3*4", "14");
    row("percent", "10%", "0.1");
    // The 50% becomes 0.5 before the power is taken: 2^0.5 * 2 = 2.8284271247461903, shown to 15
    // significant digits.
    row("percent of power operand", "2^50%*2", "2.82842712474619");
    // The addition runs first, giving 3, and then "3" & "3" joins to "33".
    row("concat below add", "1+2&3", "33");
    row("comparison lowest", "1+1=2", "TRUE");
    // A leading '=' and any spaces, LF or CRLF between tokens are skipped.
    row("leading equals and line breaks", "=\n 1 +\r\n 2 ", "3");
    row("pricing example", "preco_base*(1+percentual_margem/100)", "12");
    row("names ignore case", "PRECO_BASE*2", "20");
    // values and conversions
    row("blank reads zero", "B20+1", "1");
    row("numeric text converts", "\"3\"*2", "6");
    row("other text is #VALUE!", "\"abc\"*2", "#VALUE!");
    row("text compare ignores case", "\"abc\"=\"ABC\"", "TRUE");
    row("numbers below text", "1<\"a\"", "TRUE");
    // In binary 0.1+0.2 is 0.30000000000000004. Comparing at 15 significant digits makes it equal
    // to 0.3 for =, <>, > and <=, while the next row keeps a difference in the 15th digit.
    row("equal at 15 digits", "(0.1+0.2)=0.3", "TRUE");
    row("not different at 15 digits", "(0.1+0.2)<>0.3", "FALSE");
    row("not greater at 15 digits", "(0.1+0.2)>0.3", "FALSE");
    row("less or equal at 15 digits", "(0.1+0.2)<=0.3", "TRUE");
    row("still different beyond 15 digits", "1.00000000000001<1.00000000000002", "TRUE");
    // The ordering checked here is numbers below text below logicals, whatever the values are.
    row("text below logicals", "\"z\"<FALSE", "TRUE");
    row("blank equals empty text", "B20=\"\"", "TRUE");
    row("division by zero", "1/0", "#DIV/0!");
    row("error propagates", "1+#N/A", "#N/A");
    row("unknown name", "nao_existe+1", "#NAME?");
    row("unknown function", "FOO(1)", "#NAME?");
    row("sheet-qualified reference", "'Outra Planilha'!A1+1", "43");
    row("absolute reference", "$B$8*2", "20");
    row("string with quotes", "\"a\"\"b\"", "a\"b");
    // rounding
    row("round binary trap", "ROUND(21.9/0.2,0)", "110");
    row("round half away negative", "ROUND(-1.15,1)", "-1.2");
    row("round 2.5", "ROUND(2.5,0)", "3");
    // 1.005 is stored just below 1.005 in binary, yet 1.01 is expected.
    row("round 1.005", "ROUND(1.005,2)", "1.01");
    row("round negative digits", "ROUND(1250,-2)", "1300");
    row("round -7.5", "ROUND(-7.5,0)", "-8");
    // ROUNDUP goes away from zero (-8), ROUNDDOWN and TRUNC go toward zero (-7), and INT floors
    // (-8).
    row("roundup -7.5", "ROUNDUP(-7.5,0)", "-8");
    row("rounddown -7.5", "ROUNDDOWN(-7.5,0)", "-7");
    row("int -7.5", "INT(-7.5)", "-8");
    row("trunc -7.5", "TRUNC(-7.5)", "-7");
    // In binary 4.35*100 is 434.99999999999994; INT is still expected to give 435, and -435 for
    // the negative.
    row("int at 15 digits", "INT(4.35*100)", "435");
    row("int at 15 digits negative", "INT(-4.35*100)", "-435");
    row("roundup 3.14159", "ROUNDUP(3.14159,3)", "3.142");
    // The result takes the sign of the divisor: MOD(-3,2) = 1 and MOD(3,-2) = -1.
    row("mod negative dividend", "MOD(-3,2)", "1");
    row("mod negative divisor", "MOD(3,-2)", "-1");
    row("mod by zero", "MOD(1,0)", "#DIV/0!");
    // The multiples of 3 around 10 are 9 and 12, and 9 is nearer. For -7.5 with step -5, -5 and
    // -10 tie and the tie goes away from zero.
    row("mround", "MROUND(10,3)", "9");
    row("mround half away", "MROUND(-7.5,-5)", "-10");
    row("mround signs differ", "MROUND(5,-2)", "#NUM!");
    // The multiples of 0.4 around -3.5 are -3.2 and -3.6: CEILING picks the upper one and FLOOR
    // the lower one.
    row("ceiling negative", "CEILING(-3.5,0.4)", "-3.2");
    row("floor negative", "FLOOR(-3.5,0.4)", "-3.6");
    row("ceiling positive", "CEILING(2.5,1)", "3");
    row("floor sign mismatch", "FLOOR(2.5,-1)", "#NUM!");
    // math
    row("abs sign", "ABS(-2)*SIGN(-3)", "-2");
    row("power", "POWER(2,10)", "1024");
    row("sqrt negative", "SQRT(-1)", "#NUM!");
    row("ln exp", "LN(EXP(2))", "2");
    row("log base", "LOG(8,2)", "3");
    row("log10", "LOG10(1000)", "3");
    row("pi", "ROUND(PI(),4)", "3.1416");
    // logic
    row("if missing else", "IF(1>2,5)", "FALSE");
    row("if true branch", "IF(preco_base>5,\"caro\",\"barato\")", "caro");
    row("and or not xor", "AND(TRUE,1)&OR(FALSE,0)&NOT(FALSE)&XOR(TRUE,TRUE)", "TRUEFALSETRUEFALSE");
    row("iferror", "IFERROR(1/0,7)", "7");
    // ISNUMBER does not convert numeric text, unlike arithmetic, so "1" gives FALSE.
    row("iserror isnumber isblank", "ISERROR(#REF!)&ISNUMBER(\"1\")&ISBLANK(B20)", "TRUEFALSETRUE");
    row("choose", "CHOOSE(2,\"a\",\"b\",\"c\")", "b");
    // An index beyond the 3 choices is #VALUE!.
    row("choose out of range", "CHOOSE(4,1,2,3)", "#VALUE!");
    // aggregates: ranges count numbers only; arguments count numbers, logicals, numeric text
    row("sum range ignores text and logicals", "SUM(D1:D5)", "5");
    row("sum arguments count text and logicals", "SUM(1,\"2\",TRUE)", "4");
    row("sum bad text argument", "SUM(1,\"x\")", "#VALUE!");
    // The empty argument counts as a zero value: (10+20+30+0)/4 = 15, not 60/3 = 20.
    row("average with empty argument", "AVERAGE(10,20,30,)", "15");
    row("average range", "AVERAGE(D1:D5)", "2.5");
    row("count range", "COUNT(D1:D5)", "2");
    row("count arguments", "COUNT(1,\"2\",\"x\",TRUE)", "3");
    // The range contributes 1 and 4, so MIN with 0.5 gives 0.5 and MAX with -1 gives 4.
    row("min max", "MIN(D1:D5,0.5)&\"/\"&MAX(D1:D5,-1)", "0.5/4");
    row("product", "PRODUCT(D1:D5,2)", "8");
    // A multi-cell range used as a single arithmetic operand gives #VALUE!.
    row("range in arithmetic", "D1:D5+1", "#VALUE!");
    // A whole-sheet range is refused with #NUM! by COUNT, SUM and AND alike.
    row("huge range refused by COUNT", "COUNT(A1:XFD1048576)", "#NUM!");
    row("huge range refused by SUM", "SUM(A1:XFD1048576)", "#NUM!");
    row("huge range refused by AND", "AND(A1:XFD1048576)", "#NUM!");
    // text
    row("concatenate", "CONCATENATE(\"a\",1,TRUE)", "a1TRUE");
    // LEFT gives "Ar", RIGHT gives "oz" and MID(E1,2,3) gives "rro".
    row("left right mid", "LEFT(E1,2)&RIGHT(E1,2)&MID(E1,2,3)", "Arozrro");
    row("len upper lower", "LEN(E1)&UPPER(E1)&LOWER(E1)", "5ARROZarroz");
    row("trim", "TRIM(\"  a   b \")", "a b");
    row("value", "VALUE(\"1.5\")*2", "3");
}

void TestFormula::evaluates()
{
    QFETCH(QString, formula);
    QFETCH(QString, expected);
    // A fresh workbook per row keeps one row's formula from affecting the next.
    FormulaWorkbook wb = makeWorkbook();
    QCOMPARE(evalText(wb, formula), expected);
}

void TestFormula::parseErrors_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("mentions");
    // The messages are in Portuguese; only a substring is checked. Positions are 1-based character
    // offsets: in "1+2)" the ")" is the 4th character.
    QTest::newRow("empty") << "" << "vazia";
    QTest::newRow("only equals") << "=" << "vazia";
    QTest::newRow("unbalanced open") << "(1+2" << "Fim inesperado";
    QTest::newRow("unbalanced close") << "1+2)" << "\")\" na posição 4";
    QTest::newRow("dangling operator") << "1+*2" << "\"*\" na posição 3";
    QTest::newRow("unterminated string") << "\"abc" << "aspas";
    QTest::newRow("bad character") << "1 ? 2" << "\"?\" na posição 3";
    // 10000 nested parentheses must end in a nesting error, not exhaust the stack.
    QTest::newRow("deep nesting") << QString(10000, u'(') + u'1' + QString(10000, u')') << "aninhada";
    QTest::newRow("deep unary chain") << QString(10000, u'-') + u'1' << "aninhada";
    QTest::newRow("range missing end") << "SUM(A1:)" << "\")\"";
    // The position given is where the function name starts: MAX begins at the 3rd character of
    // "1+MAX()".
    QTest::newRow("MAX without arguments") << "1+MAX()" << "MAX exige pelo menos 1 argumento(s) (posição 3)";
    QTest::newRow("SUM without arguments") << "SUM()" << "SUM exige pelo menos 1";
    QTest::newRow("ROUND with one argument") << "ROUND(1)" << "ROUND exige pelo menos 2";
    QTest::newRow("MID with two arguments") << "MID(\"abc\",1)" << "MID exige pelo menos 3";
}

void TestFormula::parseErrors()
{
    QFETCH(QString, formula);
    QFETCH(QString, mentions);
    try {
        // parse is static and reports failure only by throwing FormulaParseError; a normal return
        // fails the row.
        FormulaParser::parse(formula);
        QFAIL("parsed a broken formula");
    } catch (const FormulaParseError &e) {
        QVERIFY2(e.message().contains(mentions), qPrintable(e.message()));
    }
}

void TestFormula::circularReferenceGivesError()
{
    // A default workbook has the single sheet "Plan1" and no names.
    FormulaWorkbook wb;
    wb.addName(QStringLiteral("a"), QStringLiteral("Plan1!$B$2"));
    wb.addName(QStringLiteral("b"), QStringLiteral("Plan1!$B$3"));
    // a = b+1 and b = a+1 form a cycle; recalculation must stop and give a the Ref error.
    wb.setNameFormula(QStringLiteral("a"), QStringLiteral("b+1"));
    wb.setNameFormula(QStringLiteral("b"), QStringLiteral("a+1"));
    wb.recalculate();
    QVERIFY(!wb.nameNumber(QStringLiteral("a")).ok());
    QCOMPARE(int(wb.nameNumber(QStringLiteral("a")).error), int(FormulaValue::Error::Ref));
    // A name that refers to itself is also reported as an error.
    wb.setNameFormula(QStringLiteral("a"), QStringLiteral("a"));
    wb.recalculate();
    QVERIFY(!wb.nameNumber(QStringLiteral("a")).ok());
}

void TestFormula::namesAndCellsAgree()
{
    FormulaWorkbook wb = makeWorkbook();
    // B8 is preco_base and B3 is percentual_margem by the binding order, so both formulas yield
    // 12.
    QCOMPARE(evalText(wb, QStringLiteral("B8*(1+B3/100)")), evalText(wb, QStringLiteral("preco_base*(1+percentual_margem/100)")));
    QCOMPARE(evalText(wb, QStringLiteral("Plan1!$B$8")), QStringLiteral("10"));
}

void TestFormula::workbookOperations()
{
    FormulaWorkbook wb;
    QCOMPARE(wb.sheetName(0), QStringLiteral("Plan1"));
    QCOMPARE(wb.findName(QStringLiteral("valor")), -1);
    wb.addName(QStringLiteral("preco_base"), wb.sheetName(0) + QStringLiteral("!$B$8"));
    wb.addName(QStringLiteral("valor"), wb.sheetName(0) + QStringLiteral("!$B$12"));
    // The lookup ignores case: "VALOR" finds "valor".
    QVERIFY(wb.findName(QStringLiteral("VALOR")) >= 0);
    // Cell A8 gets a plain text label; the font colour round-trips as an unsigned RGB value.
    wb.setText(0, 7, 0, QStringLiteral("preco_base:"));
    wb.setFontColor(0, 7, 0, 0x0000FF);
    QCOMPARE(wb.fontColor(0, 7, 0), 0x0000FFu);
    wb.setNameNumber(QStringLiteral("preco_base"), 5);
    // preco_base = 5, so valor = 5*2 = 10 after recalculation.
    wb.setNameFormula(QStringLiteral("valor"), QStringLiteral("preco_base*2"));
    wb.recalculate();
    QCOMPARE(wb.nameNumber(QStringLiteral("valor")).value, 10.0);
    // A formula that does not parse raises and leaves the cell as it was.
    QVERIFY_THROWS_EXCEPTION(FormulaParseError, wb.setNameFormula(QStringLiteral("valor"), QStringLiteral("preco_base*(")));
    wb.recalculate();
    QCOMPARE(wb.nameNumber(QStringLiteral("valor")).value, 10.0);
    // Clearing the sheet keeps the names; an empty cell reads 0.
    wb.clearSheet(0);
    QVERIFY(wb.findName(QStringLiteral("valor")) >= 0);
    wb.recalculate();
    const auto r = wb.nameNumber(QStringLiteral("valor"));
    QVERIFY(r.ok());
    QCOMPARE(r.value, 0.0);
    // Division by zero on a name yields the Div0 error code rather than a value.
    wb.setNameFormula(QStringLiteral("valor"), QStringLiteral("1/0"));
    wb.recalculate();
    QCOMPARE(int(wb.nameNumber(QStringLiteral("valor")).error), int(FormulaValue::Error::Div0));
    // A name bound to a multi-cell range is refused when it is added, with a parse error.
    QVERIFY_THROWS_EXCEPTION(FormulaParseError, wb.addName(QStringLiteral("x"), QStringLiteral("Plan1!$B$2:$B$3")));
}

void TestFormula::randomInputNeverCrashes()
{
    // Random text built from formula characters: every input parses or raises a parse error, and what
    // parses evaluates to some value.
    QRandomGenerator rng(12345);
    // Characters are drawn one at a time, so the words in the alphabet only make their letters
    // more likely. Lengths run from 0 to 39, so the empty string and its parse error are included.
    const QString alphabet = QStringLiteral("0123456789.+-*/^&%=<>(),:\"'!$#ABZabz_ SUMROUNDIF preco_base\n");
    FormulaWorkbook wb = makeWorkbook();
    int parsed = 0;
    for (int i = 0; i < 20000; ++i) {
        QString s;
        const int len = int(rng.bounded(40));
        for (int k = 0; k < len; ++k) s += alphabet[int(rng.bounded(int(alphabet.size())))];
        try {
            const Formula f = FormulaParser::parse(s);
            wb.evaluate(f, 0);
            ++parsed;
        } catch (const FormulaParseError &) {
        }
    }
    // Checks that at least some inputs got through parsing, so evaluation was actually exercised.
    QVERIFY(parsed > 0);
}

void TestFormula::longChainsRunOnASmallStack_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("expected");
    // Returns first followed by n copies of link; reserve sizes the string once up front.
    auto chain = [](const QString &first, const QString &link, int n) {
        QString s = first;
        s.reserve(first.size() + link.size() * n);
        for (int i = 0; i < n; ++i) s += link;
        return s;
    };
    // 20000 ones added left to right give 20000.
    QTest::newRow("sum chain") << chain(QStringLiteral("1"), QStringLiteral("+1"), 19999) << "20000";
    QTest::newRow("product chain") << chain(QStringLiteral("1"), QStringLiteral("*1"), 19999) << "1";
    // Twenty thousand percent signs each divide by 100; the value underflows to 0.
    QTest::newRow("percent chain") << chain(QStringLiteral("5"), QStringLiteral("%"), 20000) << "0";
    // 20000 pieces of "ab" make 40000 characters.
    QTest::newRow("concatenation chain") << QStringLiteral("LEN(") + chain(QStringLiteral("\"ab\""), QStringLiteral("&\"ab\""), 19999)
                                                + u')'
                                          << "40000";
    // Each link adds 2*3 and subtracts 12/2, a net 0, so 5000 links stay at 0.
    QTest::newRow("mixed chain") << chain(QStringLiteral("0"), QStringLiteral("+2*3^1-12/2"), 5000) << "0";
    // Left to right: 1=1 is TRUE, then TRUE=1 is FALSE because a logical never equals a number,
    // and FALSE=1 stays FALSE to the end.
    QTest::newRow("comparison chain") << chain(QStringLiteral("1"), QStringLiteral("=1"), 20000) << "FALSE";
    // 10000 references to preco_base (10) sum to 100000.
    QTest::newRow("chain of names") << chain(QStringLiteral("preco_base"), QStringLiteral("+preco_base"), 9999) << "100000";
}

void TestFormula::longChainsRunOnASmallStack()
{
    QFETCH(QString, formula);
    QFETCH(QString, expected);
    // Parsed, set and evaluated on a thread with a 1 MB stack, as a host with a small stack would run it.
    QString result;
    // The lambda writes result by reference; the test reads it only after wait has returned, when
    // the thread has finished.
    QThread *worker = QThread::create([&] {
        FormulaWorkbook wb = makeWorkbook();
        // valor is bound to Plan1!$B$12, which is read back below as row 11, column 1.
        wb.setNameFormula(QStringLiteral("valor"), formula);
        wb.recalculate();
        result = wb.value(0, 11, 1).toDisplayText();
    });
    // The stack size has to be set before start to take effect.
    worker->setStackSize(1024 * 1024);
    worker->start();
    QVERIFY(worker->wait(60000));
    delete worker;
    QCOMPARE(result, expected);
}

// A guiless main suffices, since no widget is created here.
QTEST_GUILESS_MAIN(TestFormula)
#include "tst_formula.moc"
