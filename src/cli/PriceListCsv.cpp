#include "PriceListCsv.h"

#include "DecimalNumber.h"

#include "TextCut.h"

#include <QByteArrayView>
#include <QLocale>

#include <algorithm>
#include <cmath>

void PriceListCsv::Result::add(int line, const QString &product, const QString &text, const QString &why, const QString &kind)
{
    ++problemCount;
    if (problems.size() >= maxListed) {
        // Counted, not written out: a list of a million bad lines costs a counter, not a million messages.
        for (auto &[k, n] : notListed)
            if (k == kind) {
                ++n;
                return;
            }
        notListed.append({kind, 1});
        return;
    }
    const QStringView trimmed = QStringView(text).trimmed();
    QString m;
    m.reserve(40 + why.size() + std::min<qsizetype>(trimmed.size(), 81) + std::min<qsizetype>(product.size(), 20));
    if (line > 0) {
        m += QLatin1String("linha ");
        m += QString::number(line);
    } else {
        m += QLatin1String("arquivo"); // the file as a whole (its encoding)
    }
    if (!product.isEmpty()) {
        m += QLatin1String(" (produto ");
        m += controlsEscaped(cutText(product, 20));
        m += u')';
    }
    m += QLatin1String(": ");
    m += why;
    m += QStringLiteral(" — ");
    if (trimmed.size() > 80) {
        m += controlsEscaped(cutText(trimmed.toString(), 80));
        m += QStringLiteral("…");
    } else {
        m += controlsEscaped(trimmed.toString());
    }
    problems.append({line, std::move(m)});
}

QString PriceListCsv::Result::textOf(const Entry &e) const
{
    return QString::fromUtf8(QByteArrayView(content).sliced(e.offset, e.length));
}

QStringList PriceListCsv::Result::report() const
{
    QList<Problem> sorted = problems;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Problem &a, const Problem &b) { return a.line < b.line; });
    QStringList out;
    out.reserve(sorted.size() + notListed.size());
    for (const Problem &p : sorted) out << p.message;
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    for (const auto &[kind, n] : notListed) out << QStringLiteral("... e mais %1 linha(s) com %2").arg(br.toString(n), kind);
    return out;
}

namespace {
bool allDigits(QStringView s)
{
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}
} // namespace

PriceListCsv::NumberForm PriceListCsv::number(const QString &text, double *value)
{
    // The product's one reading of typed numbers (the grid's cells and the margin box read the same way).
    const DecimalNumber::Reading r = DecimalNumber::read(text);
    switch (r.form) {
    case DecimalNumber::Form::Ok: *value = r.value; return NumberForm::Ok;
    case DecimalNumber::Form::Ambiguous: return NumberForm::Ambiguous;
    case DecimalNumber::Form::Unreadable: break;
    }
    return NumberForm::Unreadable;
}

namespace {
// A field as a spreadsheet writes it: spaces around, and double quotes around with "" for a quote inside.
QString field(QStringView text)
{
    QStringView t = text.trimmed();
    if (t.size() >= 2 && t.startsWith(u'"') && t.endsWith(u'"')) return t.mid(1, t.size() - 2).toString().replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return t.toString();
}

// A caption's word without case, accents, "_" or "." ("Código_Produto" -> "codigo produto").
QString plainWords(const QString &text)
{
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.category() == QChar::Mark_NonSpacing) continue;
        out += c == u'_' || c == u'.' ? QChar(u' ') : c.toLower();
    }
    return out.simplified();
}

// The one caption line a list may start with: the code's column and the price's named in words.
bool isCaption(const QString &code, const QString &price)
{
    static const QStringList codes{QStringLiteral("codigo"), QStringLiteral("cod"), QStringLiteral("codigo produto"),
                                   QStringLiteral("codigo do produto"), QStringLiteral("cod produto"), QStringLiteral("produto")};
    static const QStringList prices{QStringLiteral("preco"), QStringLiteral("valor"), QStringLiteral("preco novo"), QStringLiteral("novo preco"),
                                    QStringLiteral("preco de venda"), QStringLiteral("preco venda")};
    return codes.contains(plainWords(code)) && prices.contains(plainWords(price));
}

// The fields of a line as a spreadsheet (and `planilha`) writes them: ";" between them, a field in double quotes
// may hold ";" and "" for a quote.
QStringList fieldsOf(QStringView line)
{
    QStringList out;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                current += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == u'"' && current.trimmed().isEmpty()) {
            current.clear();
            quoted = true;
        } else if (c == u';') {
            out << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    out << current.trimmed();
    return out;
}

// The kinds of problem a report counts once the listed ones are written out.
const QString kindSeparator = QStringLiteral("código e preço não separados por \";\"");
const QString kindCode = QStringLiteral("código de produto ilegível");
const QString kindAmbiguous = QStringLiteral("preço ambíguo");
const QString kindPrice = QStringLiteral("preço ilegível");
const QString kindTooLarge = QStringLiteral("preço grande demais");
const QString kindNotPositive = QStringLiteral("preço não maior que zero");
const QString kindRoundsToZero = QStringLiteral("preço que arredonda a zero");
const QString kindRepeated = QStringLiteral("produto repetido");
const QString kindEncoding = QStringLiteral("texto fora de UTF-8");
} // namespace

PriceListCsv::Result PriceListCsv::parse(const QByteArray &original, const QString &priceColumnName)
{
    Result r;
    // Text files saved as UTF-16 (Excel's "Unicode text") carry a byte-order mark: read as such. Without one,
    // the zero bytes of every other position give them away: said once, not line by line.
    if (original.startsWith("\xFF\xFE") || original.startsWith("\xFE\xFF")) {
        const bool little = original.startsWith("\xFF\xFE");
        if ((original.size() - 2) % 2 != 0) {
            r.add(0, QString(), QString(), QStringLiteral("o arquivo UTF-16 termina no meio de um caractere (%1 bytes depois da marca); "
                                                         "salve-o de novo ou como CSV UTF-8").arg(original.size() - 2),
                  kindEncoding);
            return r;
        }
        QString text;
        text.reserve((original.size() - 2) / 2);
        for (qsizetype i = 2; i + 1 < original.size(); i += 2) {
            const auto lo = uchar(original[little ? i : i + 1]), hi = uchar(original[little ? i + 1 : i]);
            text += QChar(char16_t(hi << 8 | lo));
        }
        r.content = text.toUtf8();
    } else {
        const qsizetype probe = std::min<qsizetype>(original.size(), 4096);
        qsizetype zeros = 0;
        for (qsizetype i = 0; i < probe; ++i) zeros += original[i] == '\0' ? 1 : 0;
        if (probe >= 4 && zeros * 4 >= probe) {
            r.add(0, QString(), QString(), QStringLiteral("o arquivo parece estar em UTF-16 sem a marca de ordem de bytes; salve-o como "
                                                         "CSV UTF-8 ou como \"Texto Unicode\" com a marca"),
                  kindEncoding);
            return r;
        }
        r.content = original;
    }
    QByteArrayView bytes(r.content);
    qsizetype base = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) base = 3;
    QHash<qint64, int> firstLine; // product -> the line that named it first
    int lineNo = 0;
    qsizetype at = base;
    bool firstText = true; // no line with text read yet: a caption (or a worksheet file's header) may stand here
    int codeColumn = -1, priceColumn = -1, columns = 0;
    while (at <= bytes.size()) {
        // Lines end at LF, CRLF or a lone CR (old Mac files).
        qsizetype end = at;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
        const qsizetype lineStart = at;
        QByteArrayView raw = bytes.sliced(at, end - at);
        at = end + 1;
        if (end < bytes.size() && bytes[end] == '\r' && at < bytes.size() && bytes[at] == '\n') ++at;
        ++lineNo;
        if (!raw.isValidUtf8()) {
            const QString latin = QString::fromLatin1(raw);
            r.add(lineNo, latin.section(u';', 0, 0).trimmed(), latin, QStringLiteral("o arquivo não está em UTF-8 (salve-o como CSV UTF-8)"),
                  kindEncoding);
            firstText = false;
            continue;
        }
        const QString line = QString::fromUtf8(raw);
        if (line.trimmed().isEmpty()) {
            if (end >= bytes.size()) break;
            continue;
        }
        const bool mayBeCaption = firstText;
        firstText = false;
        QString code, priceText;
        if (mayBeCaption) {
            // A worksheet file: a header of many columns naming the code's and the price's.
            const QStringList header = fieldsOf(line);
            if (header.size() >= 3) {
                const QString wanted = plainWords(priceColumnName.isEmpty() ? QStringLiteral("Ajustado") : priceColumnName);
                for (int i = 0; i < header.size(); ++i) {
                    const QString w = plainWords(header[i]);
                    if (codeColumn < 0 && (w == u"codigo" || w == u"codigo produto")) codeColumn = i;
                    if (priceColumn < 0 && w == wanted) priceColumn = i;
                }
                if (codeColumn >= 0 && priceColumn >= 0) {
                    r.worksheet = true;
                    r.priceColumn = header[priceColumn];
                    columns = int(header.size());
                    continue;
                }
                codeColumn = priceColumn = -1;
            }
        }
        if (r.worksheet) {
            const QStringList fields = fieldsOf(line);
            if (fields.size() != columns) {
                r.add(lineNo, fields.value(codeColumn), line,
                      QStringLiteral("a linha tem %1 coluna(s), o cabeçalho %2").arg(fields.size()).arg(columns), kindSeparator);
                continue;
            }
            code = fields[codeColumn];
            priceText = fields[priceColumn];
            // An "Ajustado" left empty or zero is a product not chosen, as an unselected row on the screen.
            double zero = 0;
            if (priceText.isEmpty() || (number(priceText, &zero) == NumberForm::Ok && zero == 0)) {
                ++r.notSelected;
                continue;
            }
        } else {
            const qsizetype semicolon = line.indexOf(u';');
            code = field(semicolon < 0 ? QStringView(line) : QStringView(line).left(semicolon));
            if (semicolon < 0 || line.indexOf(u';', semicolon + 1) >= 0) {
                r.add(lineNo, code, line, QStringLiteral("esperados código e preço separados por \";\""), kindSeparator);
                continue;
            }
            priceText = field(QStringView(line).mid(semicolon + 1));
        }
        if (!allDigits(code) || code.size() > 15) {
            // Only a first line that names the columns in words is a caption; anything else is a product
            // that cannot be read, and is said so.
            if (mayBeCaption && isCaption(code, priceText)) continue;
            r.add(lineNo, code, line, QStringLiteral("código de produto ilegível"), kindCode);
            continue;
        }
        const qint64 codigo = code.toLongLong();
        if (codigo <= 0) {
            r.add(lineNo, code, line, QStringLiteral("código de produto ilegível"), kindCode);
            continue;
        }
        double preco = 0;
        switch (number(priceText, &preco)) {
        case NumberForm::Ambiguous:
            r.add(lineNo, code, line, QStringLiteral("preço ambíguo \"%1\": use 1234 ou 1.234,00").arg(controlsEscaped(cutText(priceText, 20))),
                  kindAmbiguous);
            continue;
        case NumberForm::Unreadable: {
            // Digits beyond what a double holds are a price too large, not an unreadable one.
            QString digits = priceText;
            digits.remove(u'.').remove(u',');
            if (digits.startsWith(u'-') || digits.startsWith(u'+')) digits.remove(0, 1);
            if (allDigits(digits) && digits.size() > 15)
                r.add(lineNo, code, line, QStringLiteral("o preço passa do maior que a tabela guarda (9.999.999.999,9999)"), kindTooLarge);
            else
                r.add(lineNo, code, line, QStringLiteral("preço ilegível"), kindPrice);
            continue;
        }
        case NumberForm::Ok: break;
        }
        const double stored = DecimalNumber::round(preco, 4);
        if (preco <= 0) {
            r.add(lineNo, code, line, QStringLiteral("o preço deve ser maior que zero"), kindNotPositive);
            continue;
        }
        if (stored == 0) {
            r.add(lineNo, code, line, QStringLiteral("o preço arredondado a 4 casas é zero"), kindRoundsToZero);
            continue;
        }
        if (stored > maxPrice) {
            r.add(lineNo, code, line, QStringLiteral("o preço passa do maior que a tabela guarda (9.999.999.999,9999)"), kindTooLarge);
            continue;
        }
        const auto seen = firstLine.constFind(codigo);
        if (seen != firstLine.cend()) {
            r.add(lineNo, code, line, QStringLiteral("produto repetido (já na linha %1)").arg(*seen), kindRepeated);
            continue;
        }
        firstLine.insert(codigo, lineNo);
        r.entries.append({lineNo, codigo, preco, lineStart, int(raw.size())});
    }
    return r;
}
