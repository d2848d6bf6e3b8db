#include "U_Global_Library.h"

#include <cmath>
#include <cstring>
#include <cstdint>

#include "DatabaseError.h"
#include "RolePassword.h"
#include "SqlDialect.h"
#include "SqlStatement.h"
#include "TextCut.h"

#include <QLocale>

TGlobal_Library *Global_Library = nullptr;

TGlobal_Library::TGlobal_Library(QObject *owner)
    : QObject(owner), DBXConnection(QStringLiteral("OracleConnection"))
{
    setObjectName(QStringLiteral("Global_Library"));
    DBXConnection.afterConnect = [this](DbConnection &c) { DBXConnectionAfterConnect(c); };
}

TGlobal_Library::~TGlobal_Library()
{
    DBXConnection.close();
}

void TGlobal_Library::setEmpresa(DbConnection &connection, double codigoEmpresa)
{
    SqlStatement st = SqlStatement::fromCatalogue(connection, QStringLiteral("set_empresa"));
    st.setParam(QStringLiteral("empresa"), codigoEmpresa);
    st.execute();
}

void TGlobal_Library::DBXConnectionAfterConnect(DbConnection &Sender)
{
    const StatementCatalogue &catalogue = Sender.catalogue();

    // 1. Application role. The stand-in has no roles: its statement text is empty and nothing runs.
    QString role = catalogue.text(QStringLiteral("set_role"));
    const QString marker = QStringLiteral("{{role_password}}");
    if (role.contains(marker)) role.replace(marker, Sender.dialect().quoteIdentifier(RolePassword::read()));
    for (const QString &statement : Sender.dialect().blockStatements(role)) {
        SqlStatement st(Sender, statement);
        st.execute();
    }

    // 2. The host's language and format settings.
    {
        SqlStatement st = SqlStatement::fromCatalogue(Sender, QStringLiteral("set_nls_parameters"));
        st.execute();
    }

    // 3. The default company: absent means company 0; anything but a company code is refused, as
    // SetEmpresa refuses it.
    const QString text = Sender.parameter(QStringLiteral("DEFAULT COMPANY"));
    double company = 0;
    if (!text.trimmed().isEmpty()) {
        bool ok = false;
        company = QLocale::c().toDouble(text.trimmed(), &ok);
        if (!ok) company = QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(text.trimmed(), &ok);
        if (!ok || !isCompanyCode(company)) throw DatabaseError(invalidCompany(cutText(text, 40)));
    }
    setEmpresa(Sender, company);
}

bool TGlobal_Library::isCompanyCode(double value)
{
    // Told apart by its bits first: comparing a signalling NaN would raise an exception in a host's mask.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    if (((bits >> 52) & 0x7FF) == 0x7FF) return false;
    return value == std::trunc(value) && value >= -9999 && value <= 9999;
}

QString TGlobal_Library::invalidCompany(const QString &given)
{
    return QStringLiteral("código de empresa inválido (%1): a empresa é um número inteiro de -9999 a 9999; a empresa da "
                          "sessão não foi alterada.").arg(given);
}
