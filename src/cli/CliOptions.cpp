/*
 * Parses and checks the tool's command line, turning Qt's English parse errors into Portuguese
 * messages. parse must succeed before any accessor is called. Each accessor reads one option,
 * checks it, and throws UsageError quoting the option and at most the first 40 characters of the
 * value given. An option that has a default, such as --meses or --base, counts as present even
 * when it is absent.
 */
#include "CliOptions.h"

#include <QRegularExpression>

#include <cmath>

namespace {
// The order matters: an index into baseNames is the screen's combo index, and baseCaptions follows
// the same order, so index 1, "ultima-entrada", has the caption "Última Entrada".
const QStringList baseNames{QStringLiteral("referencia"), QStringLiteral("ultima-entrada"), QStringLiteral("cmp"), QStringLiteral("ultima-compra")};
const QStringList baseCaptions{QStringLiteral("Preço Tabela Referencia"), QStringLiteral("Última Entrada"), QStringLiteral("CMP"),
                               QStringLiteral("Última Compra")};

QString dashed(const QCommandLineOption &option)
{
    // The option's first name is used, always shown with two dashes.
    return QStringLiteral("--") + option.names().first();
}
} // namespace

QString baseCaption(int index)
{
    // QStringList::value returns an empty string for an index out of range instead of failing.
    return baseCaptions.value(index);
}

bool Options::parse(const QStringList &arguments, QString *error)
{
    // A word after a single dash is read as a long option, so "-server x" is the same as "--server
    // x".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (parser.parse(arguments)) {
        // An option given twice would silently take its last value: which one did the job mean?
        const QStringList names = parser.optionNames();
        // optionNames lists the option once for each time it was given, so finding the same name
        // again later in the list means a repeat. One-letter names are shown with a single dash.
        for (qsizetype i = 0; i < names.size(); ++i)
            if (names.indexOf(names[i], i + 1) > i) {
                *error = QStringLiteral("a opção %1 foi dada mais de uma vez").arg((names[i].size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + names[i]);
                return false;
            }
        return true;
    }
    // The parser's own messages are in English: say the same in Portuguese.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        *error = QStringLiteral("opção desconhecida: %1").arg((unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + unknown.first());
        return false;
    }
    // Qt's texts: "Unexpected value after '--confirmar'." (a switch given a value) or "Missing value after '--x'.".
    static const QRegularExpression unexpected(QStringLiteral("^Unexpected value after '([^']+)'"));
    if (const auto u = unexpected.match(parser.errorText()); u.hasMatch()) {
        *error = QStringLiteral("%1 não leva valor (use só %1)").arg(u.captured(1));
        return false;
    }
    // Any other parser error is expected to quote the option, as in "Missing value after '--x'".
    // The first quoted name is used, and without one a generic message is given.
    static const QRegularExpression missing(QStringLiteral("'([^']+)'"));
    const auto m = missing.match(parser.errorText());
    *error = m.hasMatch() ? QStringLiteral("falta o valor depois de %1").arg(m.captured(1))
                          : QStringLiteral("argumentos inválidos");
    return false;
}

QString Options::value(const QCommandLineOption &option) const
{
    // An option that has a default value never throws here, because parser.value returns the
    // default.
    if (!parser.isSet(option) && option.defaultValues().isEmpty()) throw UsageError{QStringLiteral("falta a opção ") + dashed(option)};
    return parser.value(option);
}

double Options::wholeNumber(const QCommandLineOption &option) const
{
    const QString text = value(option).trimmed();
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v != std::trunc(v) || text.contains(u'e', Qt::CaseInsensitive))
        throw UsageError{QStringLiteral("%1 deve ser um número inteiro (\"%2\")").arg(dashed(option), text.left(40))};
    // The database column's range: a code beyond it names nothing.
    const auto range = limits.find(option.names().first());
    // The range is found by the option's first name. For example, --company 10000 is refused as
    // outside -9999..9999, and an option with no entry in limits has no range.
    if (range != limits.end() && (v < range->second.first || v > range->second.second))
        throw UsageError{QStringLiteral("%1 deve estar entre %2 e %3 (\"%4\")")
                             .arg(dashed(option))
                             .arg(range->second.first, 0, 'f', 0)
                             .arg(range->second.second, 0, 'f', 0)
                             .arg(text.left(40))};
    return v;
}

void Options::checkCompany() const
{
    // The result is discarded: the call is made only so that it throws, which makes a bad
    // --company a usage error before anything connects.
    if (parser.isSet(company)) wholeNumber(company);
}

QDate Options::date(const QCommandLineOption &option) const
{
    const QString text = value(option).trimmed();
    // The format is fixed, and text that does not match it, or names an impossible day, gives an
    // invalid date and is refused.
    const QDate d = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid()) throw UsageError{QStringLiteral("%1 deve ser uma data DD/MM/AAAA (\"%2\")").arg(dashed(option), text.left(40))};
    return d;
}

QString Options::outputFile() const
{
    const QString file = value(saida);
    // The comparison ignores case, so "SAIDA.CSV" is accepted, and any other ending is refused
    // before any file is written.
    if (!file.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive) && !file.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        throw UsageError{QStringLiteral("--saida deve terminar em .xls ou .csv (\"%1\")").arg(file.left(80))};
    return file;
}

int Options::baseIndex() const
{
    // The value is read straight from the parser, so when --base is absent the default
    // "ultima-entrada" gives index 1. An unknown name gives -1 and is refused.
    const int i = int(baseNames.indexOf(parser.value(base)));
    if (i < 0) throw UsageError{QStringLiteral("--base deve ser ultima-entrada, cmp, ultima-compra ou referencia")};
    return i;
}

double Options::months() const
{
    bool ok = false;
    // Unlike wholeNumber, this accepts fractions: "1.5" passes, while zero, negatives, text and
    // infinities are refused.
    const double v = parser.value(meses).toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0) throw UsageError{QStringLiteral("--meses deve ser um número maior que zero")};
    return v;
}
