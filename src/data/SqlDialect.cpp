#include "SqlDialect.h"

#include <QRegularExpression>

QString SqlDialect::quoteIdentifier(const QString &identifier) const
{
    QString quoted = identifier;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

bool SqlDialect::isPlainIdentifier(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$#]{0,127}$"));
    return re.match(text).hasMatch();
}
