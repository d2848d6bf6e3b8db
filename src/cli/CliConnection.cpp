#include "CliConnection.h"

#include "CliOptions.h"
#include "CliOutput.h"
#include "DbConnection.h"
#include "PricingTexts.h"
#include "SecretEnvironment.h"
#include "SharedRoutines.h"
#include "SqlStatement.h"
#include "U_Global_Library.h"

#include <QFile>

void connectDatabase(const Options &o, TGlobal_Library &library)
{
    o.checkCompany(); // a usage error, before anything connects
    DbConnection &c = library.DBXConnection;
    c.setServerName(o.value(o.server));
    c.setUserName(o.parser.value(o.user));
    QByteArray password = takeSecretFromEnvironment("PRECIFICACAO_DB_PASSWORD");
    if (o.isSet(o.passwordFile)) {
        QFile f(o.parser.value(o.passwordFile));
        if (!f.open(QIODevice::ReadOnly)) throw UsageError{QStringLiteral("o arquivo de senha não pode ser lido")};
        password = f.readLine();
        while (password.endsWith('\n') || password.endsWith('\r')) password.chop(1);
    }
    c.setPassword(QString::fromLocal8Bit(password));
    password.fill('\0');
    c.setParameter(QStringLiteral("DEFAULT COMPANY"), o.parser.value(o.company));
    c.afterConnect = [&library](DbConnection &s) { library.DBXConnectionAfterConnect(s); };
    c.open();
}

double warehouseCompany(DbConnection &c, double almoxarifado)
{
    const QVariant name = LookupField(c, QStringLiteral("DALVO_MAT.ALMOXARIFADO"), QStringLiteral("nome"), QStringLiteral("codigo_almoxarifado"),
                                      QString(), almoxarifado);
    if (name.isNull()) throw Refusal{QStringLiteral("O almoxarifado informado não foi encontrado!")};
    return LookupField(c, QStringLiteral("DALVO_MAT.ALMOXARIFADO"), QStringLiteral("codigo_empresa"), QStringLiteral("codigo_almoxarifado"),
                       QString(), almoxarifado)
        .toDouble();
}

Reference reference(DbConnection &c, double almoxarifado, double numeroTabela)
{
    Reference r;
    r.almoxarifado = almoxarifado;
    r.empresa = warehouseCompany(c, almoxarifado);
    r.numero = QString::number(numeroTabela, 'g', 15);
    SqlStatement st(c, QStringLiteral("SELECT SEQUENCIAL_TABELA_PRECO, DESCRICAO, FORMULA_VALIDA FROM DALVO_VEN.TABELA_PRECO "
                                      "WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA AND NUMERO_TABELA = :NUMERO_TABELA"));
    st.setParam(QStringLiteral("CODIGO_EMPRESA"), r.empresa);
    st.setParam(QStringLiteral("NUMERO_TABELA"), numeroTabela);
    st.open();
    if (!st.next())
        throw Refusal{QStringLiteral("Número de Tabela não localizado!\nVerifique se o número foi digitado corretamente.")};
    r.sequencial = st.value(0).toDouble();
    r.descricao = st.value(1).toString();
    if (st.value(2).toString() == u"N") throw Refusal{PricingTexts::avisoFormula(r.numero, r.descricao).replace(u'\r', u'\n')};
    st.close();
    SqlStatement base = SqlStatement::fromCatalogue(c, QStringLiteral("tabela_preco_base"));
    base.setParam(QStringLiteral("CODIGO_EMPRESA"), r.empresa);
    base.setParam(QStringLiteral("SEQUENCIAL_TABELA_PRECO"), r.sequencial);
    base.open();
    r.tipoPreco = base.next() ? base.value(QStringLiteral("TIPO_PRECO")).toString() : QString();
    return r;
}

void requireClock(DbConnection &c)
{
    if (!PricingTexts::clockAccepted(ServerDateTime(c), QDateTime::currentDateTime())) throw Refusal{PricingTexts::avisoRelogio()};
}

SqlStatement worksheetStatement(DbConnection &c, const Reference &r, double meses, int base)
{
    SqlStatement st = SqlStatement::fromCatalogue(c, QStringLiteral("worksheet"));
    st.setParam(QStringLiteral("codigo_almoxarifado"), r.almoxarifado);
    st.setParam(QStringLiteral("codigo_empresa"), r.empresa);
    st.setParam(QStringLiteral("sequencial_tabela_preco"), r.sequencial);
    st.setParam(QStringLiteral("meses"), meses);
    st.setParam(QStringLiteral("base"), base);
    st.open();
    return st;
}
