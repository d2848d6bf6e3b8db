/*
 * Turns formula text into a Formula. A Lexer splits the text into tokens, each with its 0-based
 * position. A recursive-descent Parser holds one token of lookahead and consumes tokens through
 * precedence levels, from comparison (loosest) through concatenation, addition, multiplication,
 * power, prefix sign and postfix percent, down to primary. Each level appends its node after its
 * operands' nodes, so children come before parents and the root is last. Calls copy their argument
 * indexes into Formula::args, and sheet prefixes are deduplicated into sheetNames. Every error
 * throws FormulaParseError with a 1-based position, and nesting depth is bounded by one counter
 * shared across the recursion.
 */
#include "FormulaParser.h"

#include "FormulaFunctions.h"

#include <QRegularExpression>

#include <cmath>

namespace {

struct Token
{
    enum class Type { Number, Text, Word, SheetRef, Error, Op, LParen, RParen, Comma, Colon, End } type = Type::End;
    QString text;
    double number = 0;
    // Token positions feed the 1-based positions in every error message.
    int pos = 0; // 0-based
};

class Lexer
{
public:
    // Only a reference to the text is kept, so the text must outlive the lexer; in parse() it is
    // the caller's argument.
    explicit Lexer(const QString &s) : m_s(s) {}

    Token next()
    {
        skipBlanks();
        Token t;
        t.pos = int(m_i);
        if (m_i >= m_s.size()) return t;
        const QChar c = m_s[m_i];
        // A dot followed by a digit also starts a number, so .5 lexes as 0.5.
        if (c.isDigit() || (c == u'.' && m_i + 1 < m_s.size() && m_s[m_i + 1].isDigit())) return number(t);
        if (c == u'"') return text(t);
        if (c == u'#') return errorLiteral(t);
        if (c == u'\'') return quotedSheet(t);
        // '$' may start a word, so absolute references such as $A$1 lex as one word.
        if (c.isLetter() || c == u'_' || c == u'\\' || c == u'$') return word(t);
        ++m_i;
        switch (c.unicode()) {
        case '(': t.type = Token::Type::LParen; return t;
        case ')': t.type = Token::Type::RParen; return t;
        case ',': t.type = Token::Type::Comma; return t;
        case ':': t.type = Token::Type::Colon; return t;
        case '+': case '-': case '*': case '/': case '^': case '&': case '%': case '=':
            t.type = Token::Type::Op; t.text = QString(c); return t;
        case '<':
            t.type = Token::Type::Op;
            // '<' combines with a following '=' or '>' into "<=" or "<>".
            if (m_i < m_s.size() && (m_s[m_i] == u'=' || m_s[m_i] == u'>')) t.text = QString(c) + m_s[m_i++];
            else t.text = QStringLiteral("<");
            return t;
        case '>':
            t.type = Token::Type::Op;
            if (m_i < m_s.size() && m_s[m_i] == u'=') { t.text = QStringLiteral(">="); ++m_i; }
            else t.text = QStringLiteral(">");
            return t;
        default: break;
        }
        throw FormulaParseError(QStringLiteral("Caractere inesperado \"%1\" na posição %2.").arg(c).arg(t.pos + 1), t.pos + 1);
    }

private:
    void skipBlanks()
    {
        while (m_i < m_s.size() && (m_s[m_i].isSpace() || m_s[m_i] == u'\r' || m_s[m_i] == u'\n')) ++m_i;
    }
    Token number(Token t)
    {
        const qsizetype start = m_i;
        while (m_i < m_s.size() && m_s[m_i].isDigit()) ++m_i;
        if (m_i < m_s.size() && m_s[m_i] == u'.') { ++m_i; while (m_i < m_s.size() && m_s[m_i].isDigit()) ++m_i; }
        // The exponent is consumed only when digits follow it, so in 2E the number is 2 and E is
        // lexed next as a word.
        if (m_i < m_s.size() && (m_s[m_i] == u'e' || m_s[m_i] == u'E')) {
            qsizetype j = m_i + 1;
            if (j < m_s.size() && (m_s[j] == u'+' || m_s[j] == u'-')) ++j;
            if (j < m_s.size() && m_s[j].isDigit()) {
                m_i = j;
                while (m_i < m_s.size() && m_s[m_i].isDigit()) ++m_i;
            }
        }
        bool ok = false;
        t.number = m_s.mid(start, m_i - start).toDouble(&ok);
        // Digits that do not convert, or that convert to a non-finite value, are rejected at the
        // number's start position.
        if (!ok || !std::isfinite(t.number))
            throw FormulaParseError(QStringLiteral("Número inválido \"%1\" na posição %2.").arg(m_s.mid(start, m_i - start)).arg(start + 1),
                                    int(start) + 1);
        t.type = Token::Type::Number;
        return t;
    }
    Token text(Token t)
    {
        ++m_i;
        QString out;
        for (;;) {
            if (m_i >= m_s.size())
                throw FormulaParseError(QStringLiteral("Texto sem aspas de fechamento iniciado na posição %1.").arg(t.pos + 1), t.pos + 1);
            if (m_s[m_i] == u'"') {
                // A doubled quote inside text stands for one literal quote: "say ""hi""" is say
                // "hi".
                if (m_i + 1 < m_s.size() && m_s[m_i + 1] == u'"') { out += u'"'; m_i += 2; continue; }
                ++m_i;
                break;
            }
            out += m_s[m_i++];
        }
        t.type = Token::Type::Text;
        t.text = out;
        return t;
    }
    Token errorLiteral(Token t)
    {
        static const QStringList errors{QStringLiteral("#NULL!"), QStringLiteral("#DIV/0!"), QStringLiteral("#VALUE!"),
                                        QStringLiteral("#REF!"), QStringLiteral("#NAME?"), QStringLiteral("#NUM!"),
                                        QStringLiteral("#N/A")};
        for (const QString &e : errors) {
            // Matched case-insensitively as a prefix, and the token keeps the upper-case spelling
            // from the list, so #n/a becomes #N/A.
            if (QStringView(m_s).mid(m_i).startsWith(e, Qt::CaseInsensitive)) {
                m_i += e.size();
                t.type = Token::Type::Error;
                t.text = e;
                return t;
            }
        }
        throw FormulaParseError(QStringLiteral("Valor de erro desconhecido na posição %1.").arg(t.pos + 1), t.pos + 1);
    }
    Token quotedSheet(Token t)
    {
        ++m_i;
        QString name;
        for (;;) {
            if (m_i >= m_s.size())
                throw FormulaParseError(QStringLiteral("Nome de planilha sem aspas de fechamento na posição %1.").arg(t.pos + 1), t.pos + 1);
            if (m_s[m_i] == u'\'') {
                // As in text, '' stands for one quote inside a sheet name; the closing quote must
                // be followed at once by '!'.
                if (m_i + 1 < m_s.size() && m_s[m_i + 1] == u'\'') { name += u'\''; m_i += 2; continue; }
                ++m_i;
                break;
            }
            name += m_s[m_i++];
        }
        if (m_i >= m_s.size() || m_s[m_i] != u'!')
            throw FormulaParseError(QStringLiteral("Esperado \"!\" após o nome de planilha na posição %1.").arg(m_i + 1), int(m_i) + 1);
        ++m_i;
        t.type = Token::Type::SheetRef;
        t.text = name;
        return t;
    }
    Token word(Token t)
    {
        const qsizetype start = m_i;
        // Words may contain digits, dots, underscores, backslashes and '$', so Sheet1 and $A$1 are
        // each one word.
        while (m_i < m_s.size() && (m_s[m_i].isLetterOrNumber() || m_s[m_i] == u'_' || m_s[m_i] == u'.' || m_s[m_i] == u'\\'
                                    || m_s[m_i] == u'$'))
            ++m_i;
        t.text = m_s.mid(start, m_i - start);
        // A word immediately followed by '!' is an unquoted sheet prefix, as in Sheet1!A1.
        if (m_i < m_s.size() && m_s[m_i] == u'!') {
            ++m_i;
            t.type = Token::Type::SheetRef;
            return t;
        }
        t.type = Token::Type::Word;
        return t;
    }

    const QString &m_s;
    qsizetype m_i = 0;
};

bool parseCell(const QString &word, int *row, int *col)
{
    // One to three letters, then one to seven digits, each optionally preceded by '$'.
    static const QRegularExpression re(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?([0-9]{1,7})$"));
    const auto m = re.match(word);
    if (!m.hasMatch()) return false;
    int c = 0;
    // The letters form a base-26 number with A=1: AB is 1*26+2 = 28, stored as column 27.
    for (const QChar ch : m.captured(1).toUpper()) c = c * 26 + (ch.unicode() - 'A' + 1);
    const int r = m.captured(2).toInt();
    // Limits are 16384 columns and 1048576 rows, so XFE1 and A0 are not cells.
    if (c < 1 || c > 16384 || r < 1 || r > 1048576) return false;
    *row = r - 1;
    *col = c - 1;
    return true;
}

class Parser
{
public:
    // Reading the first token here means m_tok always holds the lookahead.
    explicit Parser(const QString &text) : m_lexer(text) { m_f.source = text; advance(); }

    Formula run()
    {
        // The leading '=' is optional; "=" alone then reports an empty formula.
        if (m_tok.type == Token::Type::Op && m_tok.text == u"=") advance();
        if (m_tok.type == Token::Type::End) throw FormulaParseError(QStringLiteral("Fórmula vazia."), 1);
        comparison();
        // Any leftover token, as in "1 2", is an error at that token.
        if (m_tok.type != Token::Type::End) unexpected();
        return std::move(m_f);
    }

private:
    void advance() { m_tok = m_lexer.next(); }

    [[noreturn]] void unexpected()
    {
        const int pos = m_tok.pos + 1;
        if (m_tok.type == Token::Type::End)
            throw FormulaParseError(QStringLiteral("Fim inesperado da fórmula (posição %1).").arg(pos), pos);
        QString what = m_tok.text;
        switch (m_tok.type) {
        case Token::Type::LParen: what = QStringLiteral("("); break;
        case Token::Type::RParen: what = QStringLiteral(")"); break;
        case Token::Type::Comma: what = QStringLiteral(","); break;
        case Token::Type::Colon: what = QStringLiteral(":"); break;
        case Token::Type::Number: what = QString::number(m_tok.number); break;
        case Token::Type::Text: what = u'"' + m_tok.text + u'"'; break;
        default: break;
        }
        throw FormulaParseError(QStringLiteral("Símbolo inesperado \"%1\" na posição %2.").arg(what).arg(pos), pos);
    }

    // Returns the new node's index. Operands are always added before their parent, so a child's
    // index is always lower.
    std::int32_t add(FormulaNode n)
    {
        m_f.nodes.push_back(std::move(n));
        return std::int32_t(m_f.nodes.size()) - 1;
    }
    std::int32_t binary(FormulaNode::Kind k, std::int32_t a, std::int32_t b)
    {
        FormulaNode n;
        n.kind = k;
        n.a = a;
        n.b = b;
        return add(n);
    }

    // A scoped counter around each recursion that can nest without bound: prefix signs,
    // parentheses and calls. The destructor decrements even while an exception unwinds.
    // Left-associative binary chains are built by loops, not recursion, and need no guard.
    struct Depth
    {
        explicit Depth(Parser &p) : p(p)
        {
            if (++p.m_depth > FormulaParser::maxNesting)
                throw FormulaParseError(QStringLiteral("Fórmula aninhada demais (mais de %1 níveis) na posição %2.")
                                            .arg(FormulaParser::maxNesting).arg(p.m_tok.pos + 1),
                                        p.m_tok.pos + 1);
        }
        ~Depth() { --p.m_depth; }
        Parser &p;
    };

    // Comparisons are the loosest level and chain to the left: 1<2=TRUE is (1<2)=TRUE. Any other
    // operator ends this level's loop.
    std::int32_t comparison()
    {
        std::int32_t l = concat();
        for (;;) {
            if (m_tok.type != Token::Type::Op) return l;
            FormulaNode::Kind k;
            if (m_tok.text == u"=") k = FormulaNode::Kind::Eq;
            else if (m_tok.text == u"<>") k = FormulaNode::Kind::Ne;
            else if (m_tok.text == u"<") k = FormulaNode::Kind::Lt;
            else if (m_tok.text == u"<=") k = FormulaNode::Kind::Le;
            else if (m_tok.text == u">") k = FormulaNode::Kind::Gt;
            else if (m_tok.text == u">=") k = FormulaNode::Kind::Ge;
            else return l;
            advance();
            l = binary(k, l, concat());
        }
    }
    std::int32_t concat()
    {
        std::int32_t l = additive();
        while (m_tok.type == Token::Type::Op && m_tok.text == u"&") { advance(); l = binary(FormulaNode::Kind::Concat, l, additive()); }
        return l;
    }
    std::int32_t additive()
    {
        std::int32_t l = multiplicative();
        while (m_tok.type == Token::Type::Op && (m_tok.text == u"+" || m_tok.text == u"-")) {
            const auto k = m_tok.text == u"+" ? FormulaNode::Kind::Add : FormulaNode::Kind::Sub;
            advance();
            l = binary(k, l, multiplicative());
        }
        return l;
    }
    std::int32_t multiplicative()
    {
        std::int32_t l = power();
        while (m_tok.type == Token::Type::Op && (m_tok.text == u"*" || m_tok.text == u"/")) {
            const auto k = m_tok.text == u"*" ? FormulaNode::Kind::Mul : FormulaNode::Kind::Div;
            advance();
            l = binary(k, l, power());
        }
        return l;
    }
    std::int32_t power()
    {
        std::int32_t l = unary();
        // Exponents chain to the left and a sign binds tighter: 2^3^2 is (2^3)^2 = 64, and -2^2 is
        // (-2)^2 = 4.
        while (m_tok.type == Token::Type::Op && m_tok.text == u"^") { advance(); l = binary(FormulaNode::Kind::Pow, l, unary()); }
        return l;
    }
    std::int32_t unary()
    {
        // Prefix signs recurse, each level counted by Depth: --1 is Negate(Negate(1)).
        if (m_tok.type == Token::Type::Op && (m_tok.text == u"-" || m_tok.text == u"+")) {
            Depth d(*this);
            const auto k = m_tok.text == u"-" ? FormulaNode::Kind::Negate : FormulaNode::Kind::Plus;
            advance();
            FormulaNode n;
            n.kind = k;
            n.a = unary();
            return add(n);
        }
        std::int32_t v = primary();
        // Percent is postfix and may repeat: 50%% is Percent(Percent(50)).
        while (m_tok.type == Token::Type::Op && m_tok.text == u"%") {
            advance();
            FormulaNode n;
            n.kind = FormulaNode::Kind::Percent;
            n.a = v;
            v = add(n);
        }
        return v;
    }

    // Sheet names are deduplicated case-insensitively, keeping the first spelling seen; nodes
    // store the index.
    std::int32_t sheetIndex(const QString &name)
    {
        for (int i = 0; i < m_f.sheetNames.size(); ++i)
            if (m_f.sheetNames[i].compare(name, Qt::CaseInsensitive) == 0) return i;
        m_f.sheetNames << name;
        return std::int32_t(m_f.sheetNames.size()) - 1;
    }

    // A cell, or a range when a colon follows; the first cell's word is already read (`first`) and the
    // current token is the one after it.
    std::int32_t reference(std::int32_t sheet, const QString &first)
    {
        FormulaNode n;
        n.sheet = sheet;
        // `first` was already validated by the caller, so the result is not checked here.
        parseCell(first, &n.row, &n.col);
        n.kind = FormulaNode::Kind::Cell;
        if (m_tok.type == Token::Type::Colon) {
            advance();
            if (m_tok.type != Token::Type::Word || !parseCell(m_tok.text, &n.row2, &n.col2)) unexpected();
            advance();
            // The corners are normalised so that row <= row2 and col <= col2: B5:A1 covers rows
            // 0–4 and columns 0–1. One sheet prefix applies to both corners.
            if (n.row2 < n.row) std::swap(n.row, n.row2);
            if (n.col2 < n.col) std::swap(n.col, n.col2);
            n.kind = FormulaNode::Kind::Range;
        }
        return add(n);
    }

    std::int32_t primary()
    {
        FormulaNode n;
        switch (m_tok.type) {
        case Token::Type::Number:
            n.kind = FormulaNode::Kind::Number;
            n.number = m_tok.number;
            advance();
            return add(n);
        case Token::Type::Text:
            n.kind = FormulaNode::Kind::Text;
            n.text = m_tok.text;
            advance();
            return add(n);
        case Token::Type::Error:
            n.kind = FormulaNode::Kind::ErrorLiteral;
            n.error = FormulaValue::errorFromText(m_tok.text);
            advance();
            return add(n);
        case Token::Type::LParen: {
            Depth d(*this);
            advance();
            // Parentheses add no node; the inner expression's index is returned directly.
            const std::int32_t inner = comparison();
            if (m_tok.type != Token::Type::RParen) unexpected();
            advance();
            return inner;
        }
        case Token::Type::SheetRef: {
            const std::int32_t sheet = sheetIndex(m_tok.text);
            advance();
            int r = 0, c = 0;
            // A sheet prefix must be followed by a valid cell word.
            if (m_tok.type != Token::Type::Word || !parseCell(m_tok.text, &r, &c)) unexpected();
            const QString first = m_tok.text;
            advance();
            return reference(sheet, first);
        }
        case Token::Type::Word: {
            const QString word = m_tok.text;
            int r = 0, c = 0;
            Token saved = m_tok;
            advance();
            // A word followed by '(' is always a call, even when it reads as a cell.
            if (m_tok.type == Token::Type::LParen) return call(word, saved.pos);
            if (parseCell(word, &r, &c)) return reference(-1, word);
            const QString upper = word.toUpper();
            if (upper == u"TRUE" || upper == u"FALSE") {
                n.kind = FormulaNode::Kind::Logical;
                n.number = upper == u"TRUE" ? 1 : 0;
                return add(n);
            }
            // A '$' in a word that is neither a cell nor a logical can only be a malformed
            // reference.
            if (word.contains(u'$'))
                throw FormulaParseError(QStringLiteral("Referência inválida \"%1\" na posição %2.").arg(word).arg(saved.pos + 1),
                                        saved.pos + 1);
            n.kind = FormulaNode::Kind::Name;
            n.text = upper;
            return add(n);
        }
        default:
            unexpected();
        }
    }

    std::int32_t call(const QString &name, int pos)
    {
        Depth d(*this);
        advance(); // past "("
        std::vector<std::int32_t> argNodes;
        if (m_tok.type == Token::Type::RParen) {
            advance();
        } else {
            for (;;) {
                // A comma or closing parenthesis where an argument should start produces a Missing
                // node: IF(A1,,2) has three arguments, the second one Missing, while SUM() has
                // none.
                if (m_tok.type == Token::Type::Comma || m_tok.type == Token::Type::RParen) {
                    FormulaNode missing;
                    missing.kind = FormulaNode::Kind::Missing;
                    argNodes.push_back(add(missing));
                } else {
                    argNodes.push_back(comparison());
                }
                if (m_tok.type == Token::Type::Comma) { advance(); continue; }
                if (m_tok.type == Token::Type::RParen) { advance(); break; }
                unexpected();
            }
        }
        // Unknown functions need 0 arguments here and are accepted; they resolve to #NAME? at
        // evaluation.
        const int needed = FormulaFunctions::minArgs(FormulaFunctions::idOf(name.toUpper()));
        if (int(argNodes.size()) < needed)
            throw FormulaParseError(QStringLiteral("A função %1 exige pelo menos %2 argumento(s) (posição %3).")
                                        .arg(name.toUpper()).arg(needed).arg(pos + 1),
                                    pos + 1);
        if (argNodes.size() > 255)
            throw FormulaParseError(QStringLiteral("Argumentos demais na função %1 (posição %2).").arg(name).arg(pos + 1), pos + 1);
        FormulaNode n;
        n.kind = FormulaNode::Kind::Call;
        n.text = name.toUpper();
        n.function = FormulaFunctions::idOf(n.text);
        // This call's indexes go into args only after all its arguments are parsed. Nested calls
        // among them have already appended their own lists, so this call's indexes land together
        // at the current end.
        n.a = std::int32_t(m_f.args.size());
        n.argc = std::int32_t(argNodes.size());
        m_f.args.insert(m_f.args.end(), argNodes.begin(), argNodes.end());
        return add(n);
    }

    Lexer m_lexer;
    Token m_tok;
    Formula m_f;
    int m_depth = 0;
};

} // namespace

Formula FormulaParser::parse(const QString &text)
{
    return Parser(text).run();
}
