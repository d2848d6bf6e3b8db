// precificacao: the pricing worksheet, the application of prices, the undo of a history entry and the
// recomputation of child tables from the command line, over the same core as the screen.
// Exit codes: 0 done, 1 refused by a rule (its message on standard error), 2 bad usage, 3 database error.

#include "ChildTablePropagation.h"
#include "DatabaseError.h"
#include "DbConnection.h"
#include "FormulaWorkbook.h"
#include "GridXlsExporter.h"
#include "HistoryUndo.h"
#include "MemTable.h"
#include "PriceApplication.h"
#include "PriceListCsv.h"
#include "PricingRefusal.h"
#include "PricingReport.h"
#include "PricingTexts.h"
#include "SecretEnvironment.h"
#include "SharedRoutines.h"
#include "Simulation.h"
#include "SqlStatement.h"
#include "U_Global_Library.h"
#include "WorksheetRecord.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <unistd.h>

namespace {

enum Exit { Ok = 0, Refused = 1, Usage = 2, Database = 3 };

// A refusal by one of the screen's rules: its message, exit code 1.
struct Refusal
{
    QString message;
};

void err(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

void out(const QString &text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
}

// Progress on standard error: a bar on a terminal, plain lines otherwise.
class CliReport : public PricingReport
{
public:
    // A child formula that cannot be set fails the same way for every product of its table: the first
    // failure is printed whole, the repeats are counted.
    void error(const QString &message) override
    {
        const qsizetype tableAt = message.indexOf(QStringLiteral(" da tabela "));
        const QString key = tableAt >= 0 ? message.mid(tableAt) : message;
        if (key == m_lastKey) {
            ++m_repeats;
            return;
        }
        flushRepeats();
        endBar();
        err(QStringLiteral("erro: ") + QString(message).replace(u'\r', u'\n'));
        m_lastKey = key;
    }
    void flushRepeats()
    {
        if (m_repeats > 0) err(QStringLiteral("erro: o mesmo para mais %1 produto(s)").arg(m_repeats));
        m_repeats = 0;
        m_lastKey.clear();
    }
    ~CliReport() override { flushRepeats(); }
    void progress(const QString &unit, qint64 done, qint64 total) override
    {
        flushRepeats();
        if (m_terminal) {
            const int width = 30;
            const int filled = total > 0 ? int(done * width / total) : 0;
            std::fprintf(stderr, "\r%-28s [%s%s] %lld/%lld", unit.toLocal8Bit().constData(), QByteArray(filled, '#').constData(),
                         QByteArray(width - filled, '.').constData(), qlonglong(done), qlonglong(total));
            std::fflush(stderr);
            m_open = true;
            if (done >= total) endBar();
        } else if (unit != m_unit || done >= total) {
            err(QStringLiteral("%1: %2/%3").arg(unit).arg(done).arg(total));
        }
        m_unit = unit;
    }
    void endBar()
    {
        if (m_open) std::fprintf(stderr, "\n");
        m_open = false;
    }

private:
    bool m_terminal = ::isatty(2) != 0;
    QString m_lastKey;
    int m_repeats = 0;
    bool m_open = false;
    QString m_unit;
};

struct Options
{
    QCommandLineParser parser;
    QCommandLineOption server{QStringLiteral("server"), QStringLiteral("SERVER NAME (sqlite:<diretório> para o banco substituto)."),
                              QStringLiteral("nome")};
    QCommandLineOption user{QStringLiteral("user"), QStringLiteral("USER NAME."), QStringLiteral("usuário")};
    QCommandLineOption passwordFile{QStringLiteral("password-file"),
                                    QStringLiteral("Arquivo cuja primeira linha é a senha (ou PRECIFICACAO_DB_PASSWORD)."),
                                    QStringLiteral("arquivo")};
    QCommandLineOption company{QStringLiteral("company"), QStringLiteral("DEFAULT COMPANY."), QStringLiteral("código")};
    QCommandLineOption almoxarifado{QStringLiteral("almoxarifado"), QStringLiteral("Código do almoxarifado."), QStringLiteral("código")};
    QCommandLineOption tabela{QStringLiteral("tabela"), QStringLiteral("Número da tabela de preços."), QStringLiteral("número")};
    QCommandLineOption meses{QStringLiteral("meses"), QStringLiteral("Meses da média de vendas (padrão 3)."), QStringLiteral("n"),
                             QStringLiteral("3")};
    QCommandLineOption base{QStringLiteral("base"), QStringLiteral("Base de cálculo: ultima-entrada (padrão), cmp, ultima-compra ou referencia."),
                            QStringLiteral("base"), QStringLiteral("ultima-entrada")};
    QCommandLineOption saida{QStringLiteral("saida"), QStringLiteral("Arquivo de saída (.xls ou .csv)."), QStringLiteral("arquivo")};
    QCommandLineOption precos{QStringLiteral("precos"), QStringLiteral("CSV com código do produto;preço."), QStringLiteral("arquivo")};
    QCommandLineOption historico{QStringLiteral("historico"), QStringLiteral("Identificador da entrada do histórico."), QStringLiteral("id")};
    QCommandLineOption de{QStringLiteral("de"), QStringLiteral("Data inicial (DD/MM/AAAA)."), QStringLiteral("data")};
    QCommandLineOption ate{QStringLiteral("ate"), QStringLiteral("Data final (DD/MM/AAAA)."), QStringLiteral("data")};
    QCommandLineOption confirmar{QStringLiteral("confirmar"), QStringLiteral("Grava de fato; sem ela o comando só mostra o que faria.")};
    QCommandLineOption forcar{QStringLiteral("forcar"),
                              QStringLiteral("Desfaz mesmo os produtos cujo preço foi alterado depois da atualização.")};
};

const QStringList baseNames{QStringLiteral("referencia"), QStringLiteral("ultima-entrada"), QStringLiteral("cmp"), QStringLiteral("ultima-compra")};
const QStringList baseCaptions{QStringLiteral("Preço Tabela Referencia"), QStringLiteral("Última Entrada"), QStringLiteral("CMP"),
                               QStringLiteral("Última Compra")};

QString requireValue(Options &o, const QCommandLineOption &option)
{
    if (!o.parser.isSet(option)) throw std::invalid_argument(QString(QStringLiteral("falta a opção --") + option.names().first()).toStdString());
    return o.parser.value(option);
}

double requireNumber(Options &o, const QCommandLineOption &option)
{
    bool ok = false;
    const double v = requireValue(o, option).toDouble(&ok);
    if (!ok) throw std::invalid_argument(QString(QStringLiteral("--") + option.names().first() + QStringLiteral(" não é um número")).toStdString());
    return v;
}

// The connection as the plug-in opens it from the host's parameter block, with the same session set-up.
void connect(Options &o, TGlobal_Library &library)
{
    DbConnection &c = library.DBXConnection;
    c.setServerName(requireValue(o, o.server));
    c.setUserName(o.parser.value(o.user));
    QByteArray password = takeSecretFromEnvironment("PRECIFICACAO_DB_PASSWORD");
    if (o.parser.isSet(o.passwordFile)) {
        QFile f(o.parser.value(o.passwordFile));
        if (!f.open(QIODevice::ReadOnly)) throw std::invalid_argument("o arquivo de senha não pode ser lido");
        password = f.readLine();
        while (password.endsWith('\n') || password.endsWith('\r')) password.chop(1);
    }
    c.setPassword(QString::fromLocal8Bit(password));
    password.fill('\0');
    c.setParameter(QStringLiteral("DEFAULT COMPANY"), o.parser.value(o.company));
    c.afterConnect = [&library](DbConnection &s) { library.DBXConnectionAfterConnect(s); };
    c.open();
}

// The warehouse's company and the reference table, checked as the screen checks them.
struct Reference
{
    double almoxarifado = 0, empresa = 0, sequencial = 0;
    QString numero, descricao, tipoPreco;
};

double warehouseCompany(DbConnection &c, double almoxarifado)
{
    const QVariant name = LookupField(c, QStringLiteral("DALVO_MAT.ALMOXARIFADO"), QStringLiteral("nome"), QStringLiteral("codigo_almoxarifado"),
                                      QString(), almoxarifado);
    if (name.isNull()) throw Refusal{QStringLiteral("O almoxarifado informado não foi encontrado!")};
    return LookupField(c, QStringLiteral("DALVO_MAT.ALMOXARIFADO"), QStringLiteral("codigo_empresa"), QStringLiteral("codigo_almoxarifado"),
                       QString(), almoxarifado)
        .toDouble();
}

Reference reference(Options &o, DbConnection &c)
{
    Reference r;
    r.almoxarifado = requireNumber(o, o.almoxarifado);
    r.empresa = warehouseCompany(c, r.almoxarifado);
    r.numero = QString::number(requireNumber(o, o.tabela), 'g', 15);
    SqlStatement st(c, QStringLiteral("SELECT SEQUENCIAL_TABELA_PRECO, DESCRICAO, FORMULA_VALIDA FROM DALVO_VEN.TABELA_PRECO "
                                      "WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA AND NUMERO_TABELA = :NUMERO_TABELA"));
    st.setParam(QStringLiteral("CODIGO_EMPRESA"), r.empresa);
    st.setParam(QStringLiteral("NUMERO_TABELA"), r.numero.toDouble());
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

int baseIndex(Options &o)
{
    const int i = int(baseNames.indexOf(o.parser.value(o.base)));
    if (i < 0) throw std::invalid_argument("--base deve ser ultima-entrada, cmp, ultima-compra ou referencia");
    return i;
}

// The worksheet as "&Localiza" loads it: the same statement, parameters and record.
void loadWorksheet(Options &o, DbConnection &c, const Reference &r, MemTable &m)
{
    bool ok = false;
    const double meses = o.parser.value(o.meses).toDouble(&ok);
    if (!ok || meses <= 0) throw std::invalid_argument("--meses deve ser um número maior que zero");
    WorksheetRecord::defineFields(m);
    SqlStatement st = SqlStatement::fromCatalogue(c, QStringLiteral("worksheet"));
    st.setParam(QStringLiteral("codigo_almoxarifado"), r.almoxarifado);
    st.setParam(QStringLiteral("codigo_empresa"), r.empresa);
    st.setParam(QStringLiteral("sequencial_tabela_preco"), r.sequencial);
    st.setParam(QStringLiteral("meses"), meses);
    st.setParam(QStringLiteral("base"), baseIndex(o));
    st.open();
    m.appendFrom(st);
}

QString csvCell(const QVariant &v, MemTable::FieldKind kind)
{
    if (v.isNull()) return {};
    if (kind == MemTable::FieldKind::Text) {
        QString t = v.toString();
        if (t.contains(u';') || t.contains(u'"') || t.contains(u'\n') || t.contains(u'\r'))
            t = u'"' + t.replace(u'"', QStringLiteral("\"\"")) + u'"';
        return t;
    }
    if (kind == MemTable::FieldKind::DateTime) return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    return QString::number(v.toDouble(), 'g', 15).replace(u'.', u',');
}

bool writeWorksheet(const MemTable &m, const QString &file, QString *error)
{
    if (file.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
        QSaveFile f(file);
        if (!f.open(QIODevice::WriteOnly)) {
            *error = f.errorString();
            return false;
        }
        QStringList header;
        for (int c = 0; c < m.fieldCount(); ++c) header << m.field(c).name;
        QByteArray data("\xEF\xBB\xBF"); // so that spreadsheets take it as UTF-8
        data += header.join(u';').toUtf8() + "\r\n";
        for (int r = 0; r < m.recordCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m.fieldCount(); ++c) cells << csvCell(m.value(r, c), m.field(c).kind);
            data += cells.join(u';').toUtf8() + "\r\n";
        }
        f.write(data);
        if (!f.commit()) {
            *error = f.errorString();
            return false;
        }
        return true;
    }
    if (!file.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive)) {
        *error = QStringLiteral("a saída deve terminar em .xls ou .csv");
        return false;
    }
    GridExportData d;
    for (int c = 0; c < m.fieldCount(); ++c) {
        GridExportData::Column col;
        col.caption = m.field(c).name;
        col.numeric = m.field(c).kind != MemTable::FieldKind::Text;
        col.decimals = col.numeric ? 4 : -1;
        col.widthPixels = col.numeric ? 90 : 160;
        d.columns.push_back(col);
    }
    for (int r = 0; r < m.recordCount(); ++r) {
        GridExportData::Row row;
        for (int c = 0; c < m.fieldCount(); ++c) {
            const QVariant v = m.value(r, c);
            row.values.push_back(v.isNull() ? QVariant() : m.field(c).kind == MemTable::FieldKind::Text ? QVariant(v.toString())
                                                                                                       : QVariant(v.toDouble()));
        }
        d.rows.push_back(std::move(row));
    }
    return GridXlsExporter::write(d, file, error);
}

void requireClock(DbConnection &c)
{
    if (!PricingTexts::clockAccepted(ServerDateTime(c), QDateTime::currentDateTime())) throw Refusal{PricingTexts::avisoRelogio()};
}

// How the child tables of a run ended: exit 3 when one ended on a database error, 1 when a formula could not
// be set for some product, naming the tables; 0 only when everything was written.
int childTablesOutcome(const QStringList &comErro, const QStringList &comFalhaFormula)
{
    if (!comErro.isEmpty()) {
        err(QStringLiteral("A(s) tabela(s) filha(s) %1 não foram atualizadas por completo: erro do banco de dados.").arg(comErro.join(QStringLiteral(", "))));
        return Database;
    }
    if (!comFalhaFormula.isEmpty()) {
        err(QStringLiteral("A(s) tabela(s) filha(s) %1 ficaram com produtos sem preço gravado: a fórmula não pôde ser usada.")
                .arg(comFalhaFormula.join(QStringLiteral(", "))));
        return Refused;
    }
    return Ok;
}

void printSimulation(const QList<Simulation::Table> &tables)
{
    out(QStringLiteral("Simulação (nada foi gravado; use --confirmar para gravar):"));
    for (const Simulation::Table &t : tables) {
        out(QStringLiteral("  Tabela %1 - %2: %3 alterado(s), %4 inserido(s), %5 excluído(s), %6 sem alteração")
                .arg(t.numero, t.descricao)
                .arg(t.changed)
                .arg(t.inserted)
                .arg(t.deleted)
                .arg(t.unchanged));
        auto line = [](const Simulation::Change &c) {
            return QStringLiteral("      produto %1: %2 -> %3 (%4%)")
                .arg(c.codigo, QString::number(c.before, 'f', 4).replace(u'.', u','), QString::number(c.after, 'f', 4).replace(u'.', u','))
                .arg(QString::number(c.percent(), 'f', 2).replace(u'.', u','));
        };
        const size_t n = std::min<size_t>(3, t.changes.size());
        if (n && t.changes.front().percent() > 0) out(QStringLiteral("    maiores altas:"));
        for (size_t i = 0; i < n; ++i)
            if (t.changes[i].percent() > 0) out(line(t.changes[i]));
        if (n && t.changes.back().percent() < 0) out(QStringLiteral("    maiores baixas:"));
        for (size_t i = 0; i < n; ++i)
            if (t.changes[t.changes.size() - 1 - i].percent() < 0) out(line(t.changes[t.changes.size() - 1 - i]));
    }
}

// ---- subcommands ----------------------------------------------------------------------------------------

int planilha(Options &o, TGlobal_Library &lib)
{
    const QString saida = requireValue(o, o.saida);
    connect(o, lib);
    DbConnection &c = lib.DBXConnection;
    const Reference r = reference(o, c);
    MemTable m;
    loadWorksheet(o, c, r, m);
    QString error;
    if (!writeWorksheet(m, saida, &error)) throw Refusal{QStringLiteral("Não foi possível gravar %1: %2").arg(saida, error)};
    err(QStringLiteral("%1 produto(s) gravados em %2.").arg(m.recordCount()).arg(saida));
    return Ok;
}

int aplicar(Options &o, TGlobal_Library &lib)
{
    QFile csv(requireValue(o, o.precos));
    if (!csv.open(QIODevice::ReadOnly)) throw Refusal{QStringLiteral("O arquivo %1 não pode ser lido.").arg(csv.fileName())};
    PriceListCsv::Result list = PriceListCsv::parse(csv.readAll());
    connect(o, lib);
    DbConnection &c = lib.DBXConnection;
    const Reference r = reference(o, c);
    MemTable m;
    loadWorksheet(o, c, r, m);
    // Unknown products are refused too: every line is checked before anything is written.
    QHash<double, int> worksheetRows;
    for (int row = 0; row < m.recordCount(); ++row) worksheetRows.insert(m.value(row, QStringLiteral("CODIGO_PRODUTO")).toDouble(), row);
    for (const PriceListCsv::Entry &e : list.entries)
        if (!worksheetRows.contains(e.codigo))
            list.add(e.line, e.text, QStringLiteral("produto não está na planilha da tabela %1").arg(r.numero));
    if (!list.problems.isEmpty())
        throw Refusal{QStringLiteral("O arquivo de preços foi recusado; nada foi gravado:\n") + list.sortedMessages().join(u'\n')};
    if (m.isEmpty()) throw Refusal{QStringLiteral("A planilha da tabela %1 está vazia.").arg(r.numero)};
    QHash<double, double> prices;
    for (const PriceListCsv::Entry &e : list.entries) prices.insert(e.codigo, e.preco);
    QList<PriceToApply> rows;
    for (int row = 0; row < m.recordCount(); ++row) {
        const auto p = prices.constFind(m.value(row, QStringLiteral("CODIGO_PRODUTO")).toDouble());
        if (p == prices.cend()) continue;
        rows.append({m.value(row, QStringLiteral("SEQUENCIAL_ITEM_PRECO")).toDouble(), *p, m.value(row, QStringLiteral("PRECO_ANTERIOR")),
                     m.value(row, QStringLiteral("BASE_CALCULO")), m.value(row, QStringLiteral("MARGEM")),
                     m.value(row, QStringLiteral("CALCULADO"))});
    }
    if (rows.isEmpty()) throw Refusal{QStringLiteral("Não há registros selecionados para aplicar preços!")};
    requireClock(c);
    CliReport report;
    FormulaWorkbook wb;
    PriceApplication a(c, wb, &report);
    a.sequencialTabelaPreco = r.sequencial;
    a.vEmpresaAlmoxarifado = r.empresa;
    a.tipoPrecoReferencia = r.tipoPreco;
    a.tipoBase = baseCaptions.value(baseIndex(o));
    if (!o.parser.isSet(o.confirmar)) {
        printSimulation(Simulation::run(c, Simulation::tableAndChildren(c, r.sequencial), [&] { a.run(rows); }));
        return Ok;
    }
    const auto result = a.run(rows);
    const int exit = childTablesOutcome(result.tabelasComErro, result.tabelasComFalhaFormula);
    if (exit != Ok) {
        out(QStringLiteral("Tabela de referência atualizada: histórico %1, %2 produto(s); as tabelas filhas não foram todas atualizadas.")
                .arg(QString::number(result.historico, 'g', 15))
                .arg(rows.size()));
        return exit;
    }
    out(QStringLiteral("Atualização concluída com sucesso! Histórico %1, %2 produto(s).")
            .arg(QString::number(result.historico, 'g', 15))
            .arg(rows.size()));
    return Ok;
}

int desfazer(Options &o, TGlobal_Library &lib)
{
    const double id = requireNumber(o, o.historico);
    connect(o, lib);
    DbConnection &c = lib.DBXConnection;
    const double empresa = warehouseCompany(c, requireNumber(o, o.almoxarifado));
    SqlStatement st(c, QStringLiteral("SELECT SEQUENCIAL_TABELA_PRECO FROM DALVO_VEN.HISTORICO_PRECIFICACAO WHERE ID_HISTORICO_PRECIFICACAO = :id"));
    st.setParam(QStringLiteral("id"), id);
    st.open();
    if (!st.next()) throw Refusal{QStringLiteral("A entrada %1 do histórico não existe.").arg(QString::number(id, 'g', 15))};
    const double tabela = st.value(0).toDouble();
    st.close();
    requireClock(c);
    CliReport report;
    FormulaWorkbook wb;
    HistoryUndo undo(c, wb, &report);
    undo.vEmpresaAlmoxarifado = empresa;
    // Prices changed after the entry are not overwritten unless asked: refused whole, naming them.
    const QSet<qint64> nenhum;
    const QSet<qint64> *aceitos = o.parser.isSet(o.forcar) ? nullptr : &nenhum;
    if (aceitos) {
        const QList<HistoryUndo::LaterChange> later = undo.laterChanges(id);
        if (!later.isEmpty())
            throw Refusal{HistoryUndo::laterChangesText(later, u'\n') + QStringLiteral("\nNada foi desfeito; use --forcar para desfazer mesmo assim.")};
    }
    if (!o.parser.isSet(o.confirmar)) {
        printSimulation(Simulation::run(c, Simulation::tableAndChildren(c, tabela), [&] { undo.undo(id, tabela, aceitos); }));
        return Ok;
    }
    const HistoryUndo::Result result = undo.undo(id, tabela, aceitos);
    const int exit = childTablesOutcome(result.tabelasComErro, result.tabelasComFalhaFormula);
    out(QStringLiteral("Histórico %1 desfeito%2.").arg(QString::number(id, 'g', 15),
                                                       exit == Ok ? QString() : QStringLiteral("; as tabelas filhas não foram todas atualizadas")));
    return exit;
}

int recalcularFilhas(Options &o, TGlobal_Library &lib)
{
    connect(o, lib);
    DbConnection &c = lib.DBXConnection;
    const Reference r = reference(o, c);
    requireClock(c);
    CliReport report;
    FormulaWorkbook wb;
    ChildTablePropagation p(c, wb, &report);
    p.vEmpresaAlmoxarifado = r.empresa;
    p.tipoPrecoReferencia = r.tipoPreco;
    if (!o.parser.isSet(o.confirmar)) {
        QList<double> tables = Simulation::tableAndChildren(c, r.sequencial);
        tables.removeFirst();
        printSimulation(Simulation::run(c, tables, [&] { p.AtualizarTabelasFilhas(r.sequencial); }));
        return Ok;
    }
    const bool any = p.AtualizarTabelasFilhas(r.sequencial);
    const int exit = childTablesOutcome(p.tabelasComErro, p.tabelasComFalhaFormula);
    if (exit != Ok) return exit;
    out(any ? QStringLiteral("Tabelas filhas recalculadas.") : QStringLiteral("A tabela %1 não tem tabelas filhas com produtos.").arg(r.numero));
    return Ok;
}

int historico(Options &o, TGlobal_Library &lib)
{
    const QDate de = QDate::fromString(requireValue(o, o.de), QStringLiteral("dd/MM/yyyy"));
    const QDate ate = QDate::fromString(requireValue(o, o.ate), QStringLiteral("dd/MM/yyyy"));
    if (!de.isValid() || !ate.isValid()) throw std::invalid_argument("as datas devem estar no formato DD/MM/AAAA");
    if (ate < de) throw Refusal{QStringLiteral("Data inicial não pode ser maior que a final!")};
    const double numero = requireNumber(o, o.tabela);
    connect(o, lib);
    DbConnection &c = lib.DBXConnection;
    SqlStatement st = SqlStatement::fromCatalogue(c, QStringLiteral("historico"));
    st.setParam(QStringLiteral("dataini"), de);
    st.setParam(QStringLiteral("datafim"), ate);
    st.open();
    int n = 0;
    while (st.next()) {
        if (st.value(QStringLiteral("NUMERO_TABELA")).toDouble() != numero) continue;
        ++n;
        out(QStringLiteral("%1;%2;%3;%4 - %5;%6")
                .arg(QString::number(st.value(QStringLiteral("ID_HISTORICO_PRECIFICACAO")).toDouble(), 'g', 15),
                     st.value(QStringLiteral("DATA")).toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                     st.value(QStringLiteral("USUARIO")).toString(), QString::number(numero, 'g', 15),
                     st.value(QStringLiteral("TABELA_PRECO_DESCRICAO")).toString(),
                     st.value(QStringLiteral("ATUALIZOU_TABELA_FILHA_STR")).toString()));
    }
    if (n == 0) err(QStringLiteral("Nenhuma entrada no período."));
    return Ok;
}

struct Command
{
    const char *name;
    const char *description;
    int (*run)(Options &, TGlobal_Library &);
    QList<QCommandLineOption Options::*> options;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("precificacao"));
    const QList<QCommandLineOption Options::*> connection{&Options::server, &Options::user, &Options::passwordFile, &Options::company};
    const std::vector<Command> commands{
        {"planilha", "Carrega a planilha de uma tabela de referência e a grava em .xls ou .csv.", planilha,
         connection + QList<QCommandLineOption Options::*>{&Options::almoxarifado, &Options::tabela, &Options::meses, &Options::base,
                                                           &Options::saida}},
        {"aplicar", "Aplica os preços de um CSV (código;preço) à tabela de referência e recalcula as filhas.", aplicar,
         connection + QList<QCommandLineOption Options::*>{&Options::almoxarifado, &Options::tabela, &Options::meses, &Options::base,
                                                           &Options::precos, &Options::confirmar}},
        {"desfazer", "Desfaz uma entrada do histórico de precificação.", desfazer,
         connection + QList<QCommandLineOption Options::*>{&Options::almoxarifado, &Options::historico, &Options::confirmar, &Options::forcar}},
        {"recalcular-filhas", "Recalcula as tabelas filhas de uma tabela pelas suas fórmulas.", recalcularFilhas,
         connection + QList<QCommandLineOption Options::*>{&Options::almoxarifado, &Options::tabela, &Options::confirmar}},
        {"historico", "Lista as entradas do histórico de uma tabela num período.", historico,
         connection + QList<QCommandLineOption Options::*>{&Options::tabela, &Options::de, &Options::ate}},
    };
    const QStringList args = QCoreApplication::arguments();
    auto usage = [&] {
        err(QStringLiteral("uso: precificacao <comando> [opções]   (precificacao <comando> --help)\ncomandos:"));
        for (const Command &c : commands)
            err(QStringLiteral("  %1  %2").arg(QString::fromLatin1(c.name), -18).arg(QString::fromUtf8(c.description)));
    };
    if (args.size() < 2 || args[1] == u"--help" || args[1] == u"-h") {
        usage();
        return args.size() < 2 ? Usage : Ok;
    }
    const auto command = std::find_if(commands.begin(), commands.end(), [&](const Command &c) { return args[1] == QLatin1String(c.name); });
    if (command == commands.end()) {
        err(QStringLiteral("comando desconhecido: %1").arg(args[1]));
        usage();
        return Usage;
    }
    Options o;
    o.parser.setApplicationDescription(QString::fromUtf8(command->description));
    o.parser.addPositionalArgument(QString::fromLatin1(command->name), QString());
    for (auto member : command->options) o.parser.addOption(o.*member);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Mostra esta ajuda."));
    o.parser.addOption(help);
    if (!o.parser.parse(args)) {
        err(o.parser.errorText());
        return Usage;
    }
    if (o.parser.isSet(help)) {
        out(QStringLiteral("uso: precificacao %1 [opções]\n%2\nopções:").arg(QString::fromLatin1(command->name), QString::fromUtf8(command->description)));
        for (auto member : command->options) {
            const QCommandLineOption &opt = o.*member;
            const QString name = QStringLiteral("--") + opt.names().first() + (opt.valueName().isEmpty() ? QString() : u' ' + opt.valueName());
            out(QStringLiteral("  %1  %2").arg(name, -28).arg(opt.description()));
        }
        out(QStringLiteral("Saída: 0 concluído, 1 recusado por uma regra, 2 uso incorreto, 3 erro do banco de dados."));
        return Ok;
    }
    if (o.parser.positionalArguments().size() != 1) {
        err(QStringLiteral("argumentos a mais: %1").arg(o.parser.positionalArguments().mid(1).join(u' ')));
        return Usage;
    }
    TGlobal_Library library;
    try {
        return command->run(o, library);
    } catch (const Refusal &r) {
        err(r.message);
        return Refused;
    } catch (const PricingRefusal &r) {
        err(r.message());
        return Refused;
    } catch (const std::invalid_argument &e) {
        err(QStringLiteral("uso: ") + QString::fromUtf8(e.what()));
        return Usage;
    } catch (const DatabaseError &e) {
        err(QStringLiteral("erro do banco de dados: ") + e.message());
        return Database;
    } catch (const std::exception &e) {
        err(QString::fromUtf8(e.what()));
        return Database;
    }
}
