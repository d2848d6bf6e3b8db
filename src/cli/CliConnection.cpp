/*
 * Opens the database connection from the command-line options and works out what a pricing command
 * acts on: the warehouse's company, the reference price table and its base price type, and then
 * the worksheet statement. connectDatabase must run first, because the other functions use the
 * connection it opened on the library. reference calls warehouseCompany before requireCompany, so
 * a warehouse that does not exist is refused before --company is compared with it. Bad options or
 * an unreadable password file throw UsageError, and data that the rules reject throws Refusal.
 */
#include "CliConnection.h"

#include "CliOptions.h"
#include "CliOutput.h"
#include "DbConnection.h"
#include "Platform.h"
#include "PricingTexts.h"
#include "SecretEnvironment.h"
#include "SharedRoutines.h"
#include "SqlStatement.h"
#include "U_Global_Library.h"

#include <QFile>

namespace {
// Upper bound in bytes for the password file: a larger file is refused by the size check before
// anything is read, and the read itself is bounded by it too.
constexpr qint64 maxPasswordFile = 4096;
} // namespace

void connectDatabase(const Options &o, TGlobal_Library &library)
{
    o.checkCompany(); // a usage error, before anything connects
    DbConnection &c = library.DBXConnection;
    c.setServerName(o.value(o.server));
    c.setUserName(o.parser.value(o.user));
    // The environment variable supplies the default password, and a --password-file replaces
    // whatever it held.
    QByteArray password = takeSecretFromEnvironment("PRECIFICACAO_DB_PASSWORD");
    if (o.isSet(o.passwordFile)) {
        // An ordinary file of a few bytes: opened without waiting (a FIFO nobody writes to would hold the
        // open), judged by what was opened, and read within its limit (/dev/zero never ends).
        const QString path = o.parser.value(o.passwordFile);
        const int descriptor = Platform::openForReadingNoWait(path.toStdWString());
        if (descriptor < 0) throw UsageError{QStringLiteral("o arquivo de senha %1 não pode ser lido").arg(path)};
        QFile f;
        if (!Platform::isRegularFile(descriptor) || !f.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            Platform::closeDescriptor(descriptor);
            throw UsageError{QStringLiteral("o arquivo de senha %1 não é um arquivo comum").arg(path)};
        }
        // The size is checked before reading, so an oversized regular file is refused rather than
        // silently cut short.
        if (f.size() > maxPasswordFile)
            throw UsageError{QStringLiteral("o arquivo de senha %1 passa de %2 bytes; deve conter só a senha").arg(path).arg(maxPasswordFile)};
        // Only the first line is kept, and the loop strips every trailing CR and LF, so
        // "segredo\r\n" becomes "segredo".
        password = f.readLine(maxPasswordFile + 1);
        while (password.endsWith('\n') || password.endsWith('\r')) password.chop(1);
    }
    c.setPassword(QString::fromLocal8Bit(password));
    // The local byte buffer is zeroed once its text has been handed to the connection.
    password.fill('\0');
    c.setParameter(QStringLiteral("DEFAULT COMPANY"), o.parser.value(o.company));
    // The callback holds library by reference, so the library must outlive the connection. It is
    // installed before open() so that it is in place when the connection opens.
    c.afterConnect = [&library](DbConnection &s) { library.DBXConnectionAfterConnect(s); };
    c.open();
}

// Two lookups on the same warehouse row: a null name means the warehouse does not exist and is
// refused, and the second lookup returns its company code as a double.
double warehouseCompany(DbConnection &c, double almoxarifado)
{
    const QVariant name = LookupField(c, QStringLiteral("DALVO_MAT.ALMOXARIFADO"), QStringLiteral("nome"), QStringLiteral("codigo_almoxarifado"),
                                      QString(), almoxarifado);
    if (name.isNull()) throw Refusal{QStringLiteral("O almoxarifado informado não foi encontrado!")};
    return LookupField(c, QStringLiteral("DALVO_MAT.ALMOXARIFADO"), QStringLiteral("codigo_empresa"), QStringLiteral("codigo_almoxarifado"),
                       QString(), almoxarifado)
        .toDouble();
}

// Does nothing without --company. For example, warehouse 5 of company 2 asked for with --company 3
// is refused with "O almoxarifado 5 é da empresa 2, não da empresa 3".
void requireCompany(DbConnection &c, const Options &o, double empresaDoAlmoxarifado, double almoxarifado)
{
    if (!o.isSet(o.company)) return;
    const double pedida = o.wholeNumber(o.company);
    // The 'g' format with 15 digits prints a whole code without a decimal part, so 12.0 is shown
    // as "12".
    const QString nome = QString::number(pedida, 'g', 15);
    if (LookupField(c, QStringLiteral("DALVO.EMPRESA"), QStringLiteral("nome"), QStringLiteral("codigo_empresa"), QString(), pedida).isNull())
        throw Refusal{QStringLiteral("A empresa %1 não existe; nada foi feito.").arg(nome)};
    if (empresaDoAlmoxarifado != pedida)
        throw Refusal{QStringLiteral("O almoxarifado %1 é da empresa %2, não da empresa %3; nada foi feito.")
                          .arg(QString::number(almoxarifado, 'g', 15), QString::number(empresaDoAlmoxarifado, 'g', 15), nome)};
}

Reference reference(DbConnection &c, const Options &o, double almoxarifado, double numeroTabela)
{
    Reference r;
    r.almoxarifado = almoxarifado;
    r.empresa = warehouseCompany(c, almoxarifado);
    // The warehouse (and so the table, looked up in the warehouse's company) must be of the company asked for.
    requireCompany(c, o, r.empresa, almoxarifado);
    r.numero = QString::number(numeroTabela, 'g', 15);
    SqlStatement st(c, QStringLiteral("SELECT SEQUENCIAL_TABELA_PRECO, DESCRICAO, FORMULA_VALIDA FROM DALVO_VEN.TABELA_PRECO "
                                      "WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA AND NUMERO_TABELA = :NUMERO_TABELA"));
    st.setParam(QStringLiteral("CODIGO_EMPRESA"), r.empresa);
    st.setParam(QStringLiteral("NUMERO_TABELA"), numeroTabela);
    st.open();
    // No row for this company and table number is a refusal, and only the first row found is used.
    if (!st.next())
        throw Refusal{QStringLiteral("Número de Tabela não localizado!\nVerifique se o número foi digitado corretamente.")};
    r.sequencial = st.value(0).toDouble();
    r.descricao = st.value(1).toString();
    // A table whose FORMULA_VALIDA is 'N' is refused with the formula warning, and the warning's
    // CRs are turned into line breaks.
    if (st.value(2).toString() == u"N") throw Refusal{PricingTexts::avisoFormula(r.numero, r.descricao).replace(u'\r', u'\n')};
    st.close();
    SqlStatement base = SqlStatement::fromCatalogue(c, QStringLiteral("tabela_preco_base"));
    base.setParam(QStringLiteral("CODIGO_EMPRESA"), r.empresa);
    base.setParam(QStringLiteral("SEQUENCIAL_TABELA_PRECO"), r.sequencial);
    base.open();
    // When the catalogue statement returns no row, tipoPreco is left empty instead of causing a
    // refusal.
    r.tipoPreco = base.next() ? base.value(QStringLiteral("TIPO_PRECO")).toString() : QString();
    return r;
}

void requireClock(DbConnection &c)
{
    if (!PricingTexts::clockAccepted(ServerDateTime(c), QDateTime::currentDateTime())) throw Refusal{PricingTexts::avisoRelogio()};
}

SqlStatement worksheetStatement(DbConnection &c, const Reference &r, double meses, int base)
{
    // The parameters are bound by name into the catalogue's "worksheet" statement, and the
    // statement is returned already open, so the caller only has to call next(). base is the index
    // given by Options::baseIndex.
    SqlStatement st = SqlStatement::fromCatalogue(c, QStringLiteral("worksheet"));
    st.setParam(QStringLiteral("codigo_almoxarifado"), r.almoxarifado);
    st.setParam(QStringLiteral("codigo_empresa"), r.empresa);
    st.setParam(QStringLiteral("sequencial_tabela_preco"), r.sequencial);
    st.setParam(QStringLiteral("meses"), meses);
    st.setParam(QStringLiteral("base"), base);
    st.open();
    return st;
}
