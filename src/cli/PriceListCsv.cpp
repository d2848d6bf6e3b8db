#include "PriceListCsv.h"

#include "DecimalNumber.h"

#include "TextCut.h"

#include <QByteArrayView>

#include <algorithm>
#include <cmath>

void PriceListCsv::Result::add(int line, const QString &product, const QString &text, const QString &why)
{
    // Built by appending: a list of 100,000 bad lines gets 100,000 of these.
    const QStringView trimmed = QStringView(text).trimmed();
    QString m;
    m.reserve(40 + why.size() + std::min<qsizetype>(trimmed.size(), 81) + std::min<qsizetype>(product.size(), 20));
    m += QLatin1String("linha ");
    m += QString::number(line);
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

QStringList PriceListCsv::Result::sortedMessages() const
{
    QList<Problem> sorted = problems;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Problem &a, const Problem &b) { return a.line < b.line; });
    QStringList out;
    out.reserve(sorted.size());
    for (const Problem &p : sorted) out << p.message;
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

// Text files saved as UTF-16 (Excel's "Unicode text") carry a byte-order mark: read as such.
QByteArray asUtf8(const QByteArray &content)
{
    if (content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF")) {
        const bool little = content.startsWith("\xFF\xFE");
        QString text;
        text.reserve((content.size() - 2) / 2);
        for (qsizetype i = 2; i + 1 < content.size(); i += 2) {
            const auto lo = uchar(content[little ? i : i + 1]), hi = uchar(content[little ? i + 1 : i]);
            text += QChar(char16_t(hi << 8 | lo));
        }
        return text.toUtf8();
    }
    return content;
}
} // namespace

PriceListCsv::Result PriceListCsv::parse(const QByteArray &original)
{
    Result r;
    const QByteArray content = asUtf8(original);
    QByteArrayView bytes(content);
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
    QHash<qint64, int> firstLine; // product -> the line that named it first
    int lineNo = 0;
    qsizetype at = 0;
    bool firstText = true; // no line with text read yet: a caption may stand here
    while (at <= bytes.size()) {
        // Lines end at LF, CRLF or a lone CR (old Mac files).
        qsizetype end = at;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
        QByteArrayView raw = bytes.sliced(at, end - at);
        at = end + 1;
        if (end < bytes.size() && bytes[end] == '\r' && at < bytes.size() && bytes[at] == '\n') ++at;
        ++lineNo;
        if (!raw.isValidUtf8()) {
            const QString latin = QString::fromLatin1(raw);
            r.add(lineNo, latin.section(u';', 0, 0).trimmed(), latin, QStringLiteral("o arquivo não está em UTF-8 (salve-o como CSV UTF-8)"));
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
        const qsizetype semicolon = line.indexOf(u';');
        const QString code = field(semicolon < 0 ? QStringView(line) : QStringView(line).left(semicolon));
        if (semicolon < 0 || line.indexOf(u';', semicolon + 1) >= 0) {
            r.add(lineNo, code, line, QStringLiteral("esperados código e preço separados por \";\""));
            continue;
        }
        const QString priceText = field(QStringView(line).mid(semicolon + 1));
        if (!allDigits(code) || code.size() > 15) {
            // Only a first line that names the columns in words is a caption; anything else is a product
            // that cannot be read, and is said so.
            if (mayBeCaption && isCaption(code, priceText)) continue;
            r.add(lineNo, code, line, QStringLiteral("código de produto ilegível"));
            continue;
        }
        const qint64 codigo = code.toLongLong();
        if (codigo <= 0) {
            r.add(lineNo, code, line, QStringLiteral("código de produto ilegível"));
            continue;
        }
        double preco = 0;
        switch (number(priceText, &preco)) {
        case NumberForm::Ambiguous:
            r.add(lineNo, code, line, QStringLiteral("preço ambíguo \"%1\": use 1234 ou 1.234,00").arg(controlsEscaped(cutText(priceText, 20))));
            continue;
        case NumberForm::Unreadable: {
            // Digits beyond what a double holds are a price too large, not an unreadable one.
            QString digits = priceText;
            digits.remove(u'.').remove(u',');
            if (digits.startsWith(u'-') || digits.startsWith(u'+')) digits.remove(0, 1);
            r.add(lineNo, code, line, allDigits(digits) && digits.size() > 15
                                          ? QStringLiteral("o preço passa do maior que a tabela guarda (9.999.999.999,9999)")
                                          : QStringLiteral("preço ilegível"));
            continue;
        }
        case NumberForm::Ok: break;
        }
        const double stored = DecimalNumber::round(preco, 4);
        if (preco <= 0) {
            r.add(lineNo, code, line, QStringLiteral("o preço deve ser maior que zero"));
            continue;
        }
        if (stored == 0) {
            r.add(lineNo, code, line, QStringLiteral("o preço arredondado a 4 casas é zero"));
            continue;
        }
        if (stored > maxPrice) {
            r.add(lineNo, code, line, QStringLiteral("o preço passa do maior que a tabela guarda (9.999.999.999,9999)"));
            continue;
        }
        const auto seen = firstLine.constFind(codigo);
        if (seen != firstLine.cend()) {
            r.add(lineNo, code, line, QStringLiteral("produto repetido (já na linha %1)").arg(*seen));
            continue;
        }
        firstLine.insert(codigo, lineNo);
        r.entries.append({lineNo, line.trimmed(), codigo, preco});
    }
    return r;
}
