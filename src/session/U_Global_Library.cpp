#include "U_Global_Library.h"

#include <cmath>

#include "DatabaseError.h"
#include "RolePassword.h"
#include "SqlDialect.h"
#include "SqlStatement.h"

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

    // 3. The default company; not a number (or absent) means company 0.
    bool ok = false;
    const QString text = Sender.parameter(QStringLiteral("DEFAULT COMPANY"));
    double company = QLocale::c().toDouble(text, &ok);
    if (!ok) company = QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(text, &ok);
    // "nan" and "inf" read as numbers; like any other text that is not a company code they give 0.
    if (!ok || !std::isfinite(company)) company = 0;
    setEmpresa(Sender, company);
}
