#pragma once

#include <QDateTime>
#include <QString>

// Texts and checks of the pricing screen that the command-line tool shares.
namespace PricingTexts {

// The warning for a reference table whose formulas are marked invalid.
inline QString avisoFormula(const QString &numero, const QString &descricao)
{
    return QStringLiteral("A tabela selecionada contém erros nas fórmulas.\rVerifique as fórmulas da Tabela \"") + numero
           + QStringLiteral(" - ") + descricao + QStringLiteral("\".");
}

// The server clock is accepted when it is at most 0.125 day (three hours) from the local clock.
inline bool clockAccepted(const QDateTime &server, const QDateTime &local)
{
    constexpr qint64 limit = 3LL * 3600 * 1000;
    return qAbs(server.msecsTo(local)) <= limit;
}

inline QString avisoRelogio()
{
    return QStringLiteral("Data/hora do servidor é muito diferente do computador local.");
}

} // namespace PricingTexts
