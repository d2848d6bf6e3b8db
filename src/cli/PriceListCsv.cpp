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
        m += cutText(product, 20);
        m += u')';
    }
    m += QLatin1String(": ");
    m += why;
    m += QStringLiteral(" — ");
    if (trimmed.size() > 80) {
        m += cutText(trimmed.toString(), 80);
        m += QStringLiteral("…");
    } else {
        m += trimmed;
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

PriceListCsv::Result PriceListCsv::parse(const QByteArray &content)
{
    Result r;
    QByteArrayView bytes(content);
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
    QHash<qint64, int> firstLine; // product -> the line that named it first
    int lineNo = 0;
    qsizetype at = 0;
    while (at <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', at);
        if (end < 0) end = bytes.size();
        QByteArrayView raw = bytes.sliced(at, end - at);
        at = end + 1;
        ++lineNo;
        if (raw.endsWith('\r')) raw.chop(1);
        if (!raw.isValidUtf8()) {
            const QString latin = QString::fromLatin1(raw);
            r.add(lineNo, latin.section(u';', 0, 0).trimmed(), latin, QStringLiteral("o arquivo não está em UTF-8 (salve-o como CSV UTF-8)"));
            continue;
        }
        const QString line = QString::fromUtf8(raw);
        if (line.trimmed().isEmpty()) {
            if (end == bytes.size()) break;
            continue;
        }
        const qsizetype semicolon = line.indexOf(u';');
        const QString code = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
        if (semicolon < 0 || line.indexOf(u';', semicolon + 1) >= 0) {
            r.add(lineNo, code, line, QStringLiteral("esperados código e preço separados por \";\""));
            continue;
        }
        const QString priceText = line.mid(semicolon + 1).trimmed();
        if (!allDigits(code) || code.size() > 15) {
            // A first line of captions ("codigo;preco") is not a product.
            if (r.entries.isEmpty() && r.problems.isEmpty() && !code.isEmpty() && !code.at(0).isDigit() && !code.startsWith(u'-'))
                continue;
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
            r.add(lineNo, code, line, QStringLiteral("preço ambíguo \"%1\": use 1234 ou 1.234,00").arg(cutText(priceText, 20)));
            continue;
        case NumberForm::Unreadable:
            r.add(lineNo, code, line, QStringLiteral("preço ilegível"));
            continue;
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
