#include "PriceListCsv.h"

#include <QRegularExpression>
#include <QByteArrayView>

#include <algorithm>

#include <cmath>

void PriceListCsv::Result::add(int line, const QString &text, const QString &why)
{
    problems.append({line, QStringLiteral("linha %1: %2 — %3").arg(line).arg(text.trimmed(), why)});
}

QStringList PriceListCsv::Result::sortedMessages() const
{
    QList<Problem> sorted = problems;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Problem &a, const Problem &b) { return a.line < b.line; });
    QStringList out;
    for (const Problem &p : sorted) out << p.message;
    return out;
}

bool PriceListCsv::number(const QString &text, double *value)
{
    QString t = text.trimmed();
    if (t.isEmpty()) return false;
    static const QRegularExpression withComma(QStringLiteral("^-?\\d{1,3}(\\.\\d{3})*(,\\d+)?$|^-?\\d+(,\\d+)?$"));
    static const QRegularExpression withPoint(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
    if (withComma.match(t).hasMatch() && (t.contains(u',') || !t.contains(u'.'))) {
        t.remove(u'.');
        t.replace(u',', u'.');
    } else if (!withPoint.match(t).hasMatch()) {
        return false;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

PriceListCsv::Result PriceListCsv::parse(const QByteArray &content)
{
    Result r;
    QByteArray bytes = content;
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    if (!QByteArrayView(bytes).isValidUtf8()) {
        // Say where: the first line that is not UTF-8.
        const QList<QByteArray> lines = bytes.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!QByteArrayView(lines[i]).isValidUtf8()) {
                r.add(int(i) + 1, QString::fromLatin1(lines[i]), QStringLiteral("o arquivo não está em UTF-8 (salve-o como CSV UTF-8)"));
                break;
            }
        }
        return r;
    }
    const QString text = QString::fromUtf8(bytes);
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i];
        if (line.trimmed().isEmpty()) continue;
        const int n = int(i) + 1;
        const QStringList fields = line.split(u';');
        auto problem = [&](const QString &why) { r.add(n, line, why); };
        if (fields.size() != 2) {
            problem(QStringLiteral("esperados código e preço separados por \";\""));
            continue;
        }
        double codigo = 0, preco = 0;
        const bool codeOk = number(fields[0], &codigo) && codigo == std::trunc(codigo) && codigo > 0;
        if (!codeOk && r.entries.isEmpty() && r.problems.isEmpty() && !fields[0].trimmed().isEmpty()
            && !fields[0].trimmed().at(0).isDigit())
            continue; // a first line of captions
        if (!codeOk) {
            problem(QStringLiteral("código de produto ilegível"));
            continue;
        }
        if (!number(fields[1], &preco)) {
            problem(QStringLiteral("preço ilegível"));
            continue;
        }
        if (preco <= 0) {
            problem(QStringLiteral("o preço deve ser maior que zero"));
            continue;
        }
        r.entries.append({n, line.trimmed(), codigo, preco});
    }
    // The same product twice: both lines are named.
    for (qsizetype i = 0; i < r.entries.size(); ++i)
        for (qsizetype j = i + 1; j < r.entries.size(); ++j)
            if (r.entries[i].codigo == r.entries[j].codigo)
                r.add(r.entries[j].line, r.entries[j].text,
                      QStringLiteral("produto repetido (já na linha %1)").arg(r.entries[i].line));
    return r;
}
