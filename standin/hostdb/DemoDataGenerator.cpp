/*
 * Builds a complete demo database in a directory, filled with seeded random data: companies,
 * warehouses, product families, price tables with base/child links, a product catalogue with
 * prices, stock balances, costs, purchases, reservations and then 181 days of invoices. Every row
 * goes through the Inserter helper, which prepares one positional INSERT per table and reuses it
 * for each row. All inserts run inside one transaction on a single connection, and every random
 * value comes from one generator seeded from the options. Products are created first and
 * remembered in a catalogue, which the later sales pass walks day by day.
 */
#include "DemoDataGenerator.h"

#include "DatabaseError.h"
#include "DbConnection.h"
#include "StandInDatabase.h"

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <array>
#include <random>
#include <vector>

namespace {

// One prepared INSERT, reused for every row.
class Inserter
{
public:
    // Builds one "?" placeholder per column and prepares the statement once; a prepare failure
    // throws DatabaseError prefixed with the table name, so a bad table or column name fails
    // before any row is written.
    Inserter(QSqlDatabase db, const QString &table, const QStringList &columns) : m_query(db), m_table(table)
    {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
        if (!m_query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(table, columns.join(u','), marks.join(u','))))
            throw DatabaseError(table + QStringLiteral(": ") + m_query.lastError().databaseText());
    }
    // Binds values by position, so the list must follow the constructor's column order; the same
    // prepared query is executed again for each row.
    void operator()(const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i) m_query.bindValue(i, values[i]);
        if (!m_query.exec()) throw DatabaseError(m_table + QStringLiteral(": ") + m_query.lastError().databaseText());
    }

private:
    QSqlQuery m_query;
    QString m_table;
};

// Static description of one product family: byWeight makes most of its products sold by the kilo,
// groups become its four GRUPO rows and items are the base names products are drawn from.
struct FamilyDef
{
    const char *name;
    bool byWeight;
    std::array<const char *, 4> groups;
    std::array<const char *, 6> items;
};

// Family index f gets code (f + 1) * 10 and groups (f + 1) * 100 + 1..4; for example index 2 gives
// family 30 with groups 301 to 304.
const std::array<FamilyDef, 12> families{{
    {"Laticínios", false, {"Queijos", "Iogurtes", "Manteigas", "Leites"},
     {"Queijo Mussarela", "Queijo Prato", "Iogurte Natural", "Manteiga com Sal", "Leite Integral", "Requeijão Cremoso"}},
    {"Frios e Embutidos", true, {"Presuntos", "Salames", "Linguiças", "Mortadelas"},
     {"Presunto Cozido", "Salame Italiano", "Linguiça Calabresa", "Mortadela Defumada", "Peito de Peru", "Apresuntado"}},
    {"Carnes Bovinas", true, {"Cortes Nobres", "Cortes Dianteiro", "Miúdos", "Moídas"},
     {"Picanha Bovina", "Contrafilé", "Acém", "Patinho", "Fígado Bovino", "Carne Moída"}},
    {"Carnes Suínas", true, {"Cortes Suínos", "Costelas", "Defumados", "Miúdos Suínos"},
     {"Lombo Suíno", "Pernil Suíno", "Costela Suína", "Bacon Defumado", "Panceta", "Bisteca Suína"}},
    {"Aves", true, {"Frango Inteiro", "Cortes de Frango", "Peru", "Temperados"},
     {"Frango Resfriado", "Coxa e Sobrecoxa", "Peito de Frango", "Asa de Frango", "Filé de Peito", "Coração de Frango"}},
    {"Massas", false, {"Massas Secas", "Massas Frescas", "Recheadas", "Instantâneas"},
     {"Espaguete", "Penne", "Talharim", "Lasanha", "Nhoque", "Ravioli"}},
    {"Grãos e Cereais", false, {"Arroz", "Feijão", "Milho", "Aveia"},
     {"Arroz Agulhinha", "Feijão Carioca", "Feijão Preto", "Milho de Pipoca", "Aveia em Flocos", "Lentilha"}},
    {"Bebidas", false, {"Refrigerantes", "Sucos", "Águas", "Cervejas"},
     {"Refrigerante Cola", "Suco de Laranja", "Água Mineral", "Cerveja Pilsen", "Chá Gelado", "Energético"}},
    {"Congelados", false, {"Pratos Prontos", "Vegetais", "Sorvetes", "Salgados"},
     {"Pizza Calabresa", "Lasanha Bolonhesa", "Brócolis Congelado", "Sorvete de Creme", "Pão de Queijo", "Coxinha"}},
    {"Higiene e Limpeza", false, {"Detergentes", "Sabões", "Papel", "Desinfetantes"},
     {"Detergente Neutro", "Sabão em Pó", "Papel Higiênico", "Desinfetante Lavanda", "Água Sanitária", "Esponja Dupla Face"}},
    {"Padaria", false, {"Pães", "Bolos", "Biscoitos", "Torradas"},
     {"Pão de Forma", "Bolo de Chocolate", "Biscoito Cream Cracker", "Torrada Integral", "Pão Francês", "Rosca Doce"}},
    {"Hortifruti", true, {"Frutas", "Verduras", "Legumes", "Temperos"},
     {"Banana Prata", "Maçã Fuji", "Alface Crespa", "Tomate Italiano", "Batata Inglesa", "Cebola Roxa"}},
}};

// A variant and a package are appended to the base item name; weight-sold products draw from
// packagesWeight, the rest from packagesUnit.
const std::array<const char *, 8> variants{"Tradicional", "Premium", "Light", "Orgânico", "Seleção", "Especial",
                                           "Caseiro", "Extra"};
const std::array<const char *, 6> packagesUnit{"200 g", "500 g", "1 kg", "1 L", "2 L", "Pacote 12 un"};
const std::array<const char *, 4> packagesWeight{"Peça", "Fatiado", "Bandeja", "Granel"};

struct LineDef { const char *code; const char *name; };
// Each line's SEQUENCIAL_LINHA is its index plus one, so products pick a line between 1 and 8.
const std::array<LineDef, 8> lines{{{"PRE", "Linha Premium"}, {"TRA", "Linha Tradicional"}, {"ECO", "Linha Econômica"},
                                    {"FS", "Food Service"}, {"VAR", "Varejo"}, {"ATA", "Atacado"},
                                    {"EXP", "Exportação"}, {"INS", "Institucional"}}};

// Text formats used for every timestamp and date column written below.
QString ts(const QDateTime &dt) { return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
QString day(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace

// Returns a Summary holding the product count, the number of invoice items and the reference table
// number; any database failure throws DatabaseError before the commit, so nothing from the run is
// committed.
DemoDataGenerator::Summary DemoDataGenerator::generate(const QString &directory, const Options &options)
{
    // The database is created for directory before connecting, and serverName resolves the same
    // directory to the name the connection opens.
    StandInDatabase::create(directory);
    DbConnection conn(QStringLiteral("demo-generator"));
    conn.setServerName(StandInDatabase::serverName(directory));
    conn.setUserName(QStringLiteral("GERADOR"));
    conn.open();
    QSqlDatabase db = conn.database();
    {
        // Turns off synchronous writes on each schema to speed up the bulk load; the results of
        // these statements are not checked.
        QSqlQuery pragma(db);
        for (const QString &schema : DbConnection::standInSchemas())
            pragma.exec(QStringLiteral("PRAGMA %1.synchronous = OFF").arg(schema));
    }
    // One transaction covers every insert up to the commit below.
    if (!db.transaction()) throw DatabaseError(db.lastError().text());

    // All random values come from this one generator, so a given seed reproduces the same data on
    // the same standard library; adding or reordering any draw shifts every value drawn after it.
    std::mt19937_64 rng(options.seed);
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto chance = [&](double p) { return uniform(0, 1) < p; };
    // Returns 0..n-1 uniformly, so n must be at least 1.
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    // Rounds to cents, e.g. 3.14159 becomes 314.159, rounds to 314 and returns 3.14.
    auto money = [](double v) { return std::round(v * 100) / 100; };

    // Taken once, so all generated dates are relative to the same moment.
    const QDate today = QDate::currentDate();
    const QDateTime now = QDateTime::currentDateTime();
    Summary summary;

    // Companies, allowed companies, parameters (one company per commercial-stock mode).
    Inserter empresa(db, QStringLiteral("DALVO.EMPRESA"), {QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("NOME")});
    // Companies 1 to 4; only 1, 2 and 4 are then added to the allowed companies, so rows given
    // company 3 belong to a company that is not allowed.
    empresa({1, QStringLiteral("Dalvo Alimentos Ltda")});
    empresa({2, QStringLiteral("Dalvo Distribuidora S.A.")});
    empresa({3, QStringLiteral("Dalvo Exportação Ltda")});
    empresa({4, QStringLiteral("Dalvo Food Service Ltda")});
    Inserter permitida(db, QStringLiteral("DALVO.EMPRESAS_PERMITIDAS"), {QStringLiteral("CODIGO_EMPRESA")});
    for (int e : {1, 2, 4}) permitida({e});
    Inserter parametros(db, QStringLiteral("DALVO_VEN.PARAMETROS"),
                        {QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("ALMOXARIFADO_PADRAO"),
                         QStringLiteral("FORMA_ESTOQUE_COMERCIAL"), QStringLiteral("INSERE_PRODUTO_BASE"),
                         QStringLiteral("EXCLUI_PRODUTO_BASE"), QStringLiteral("PERMITE_DESCONTO"),
                         QStringLiteral("VENDA_LIBERADA"), QStringLiteral("PERMITE_ALTERAR_PRECO_VENDA"),
                         QStringLiteral("SOBCONSULTA"), QStringLiteral("FORMA_APURACAO_VOLUME_VENDIDO")});
    // One row per company, each with a different FORMA_ESTOQUE_COMERCIAL value and its default
    // warehouse.
    parametros({1, 1, QStringLiteral("S"), 1, 0, 1, 1, 0, 0, 0});
    parametros({2, 20, QStringLiteral("F"), 0, 1, 0, 1, 1, 1, 1});
    parametros({3, 30, QStringLiteral("C"), 0, 0, 0, 0, 0, 0, 0});
    parametros({4, 40, QStringLiteral("N"), 0, 0, 0, 0, 0, 0, 0});

    // Warehouses, one of them inactive.
    Inserter almox(db, QStringLiteral("DALVO_MAT.ALMOXARIFADO"),
                   {QStringLiteral("CODIGO_ALMOXARIFADO"), QStringLiteral("NOME"), QStringLiteral("CODIGO_EMPRESA"),
                    QStringLiteral("ATIVO")});
    almox({1, QStringLiteral("Depósito Central"), 1, 1});
    almox({2, QStringLiteral("Depósito Filial Sul"), 1, 1});
    // Inactive warehouse 3 is left out of stockedWarehouses, so it never receives stock.
    almox({3, QStringLiteral("Almoxarifado Antigo (desativado)"), 1, 0});
    almox({20, QStringLiteral("Centro de Distribuição Norte"), 2, 1});
    almox({30, QStringLiteral("Armazém Porto de Santos"), 3, 1});
    almox({40, QStringLiteral("Cozinha Industrial"), 4, 1});
    // Pairs of (warehouse, owning company) that receive stock rows for each product.
    const std::array<std::pair<int, int>, 5> stockedWarehouses{{{1, 1}, {2, 1}, {20, 2}, {30, 3}, {40, 4}}};

    Inserter familia(db, QStringLiteral("DALVO_MAT.FAMILIA"), {QStringLiteral("CODIGO_FAMILIA"), QStringLiteral("NOME")});
    Inserter grupo(db, QStringLiteral("DALVO_MAT.GRUPO"),
                   {QStringLiteral("CODIGO_GRUPO"), QStringLiteral("CODIGO_FAMILIA"), QStringLiteral("NOME")});
    // Writes each family and its four groups, with codes following the scheme described at the
    // families table.
    for (int f = 0; f < int(families.size()); ++f) {
        familia({(f + 1) * 10, QString::fromUtf8(families[size_t(f)].name)});
        for (int g = 0; g < 4; ++g)
            grupo({(f + 1) * 100 + g + 1, (f + 1) * 10, QString::fromUtf8(families[size_t(f)].groups[size_t(g)])});
    }
    Inserter linha(db, QStringLiteral("DALVO_VEN.LINHA"),
                   {QStringLiteral("SEQUENCIAL_LINHA"), QStringLiteral("CODIGO_LINHA"), QStringLiteral("DESCRICAO")});
    for (int l = 0; l < int(lines.size()); ++l)
        linha({l + 1, QString::fromLatin1(lines[size_t(l)].code), QString::fromUtf8(lines[size_t(l)].name)});

    // These ids are the ID_TIPO_TABELA values used by the price tables below.
    Inserter tipo(db, QStringLiteral("DALVO_VEN.TIPO_TABELA"), {QStringLiteral("ID_TIPO_TABELA"), QStringLiteral("DESCRICAO")});
    tipo({1, QStringLiteral("Venda")});
    tipo({2, QStringLiteral("Promocional")});
    tipo({3, QStringLiteral("Distribuição")});

    // Price tables of company 1: the reference, two children, a grandchild, one with invalid formulas;
    // company 2 has a reference table of its own.
    const QStringList tpCols{QStringLiteral("SEQUENCIAL_TABELA_PRECO"), QStringLiteral("CODIGO_EMPRESA"),
                             QStringLiteral("NUMERO_TABELA"), QStringLiteral("DESCRICAO"), QStringLiteral("ID_TIPO_TABELA"),
                             QStringLiteral("TIPO_PRECO"), QStringLiteral("CANCELADO"), QStringLiteral("SEQUENCIAL_TABELA_BASE"),
                             QStringLiteral("ATUALIZA_CONFORME_TABELA_BASE"), QStringLiteral("FORMULA"),
                             QStringLiteral("FORMULA_VALIDA"), QStringLiteral("PERCENTUAL_MARGEM"),
                             QStringLiteral("PERCENTUAL_COMISSAO"), QStringLiteral("PERCENTUAL_INVESTIMENTOS"),
                             QStringLiteral("PERCENTUAL_TAXA_CONTRATUAL"), QStringLiteral("PERCENTUAL_PRAZO_PAGAMENTO"),
                             QStringLiteral("PERCENTUAL_IMPOSTOS"), QStringLiteral("FRETE_KG"), QStringLiteral("FRETE_TONELADA"),
                             QStringLiteral("QUANTIDADE_KM")};
    Inserter tabela(db, QStringLiteral("DALVO_VEN.TABELA_PRECO"), tpCols);
    // A default QVariant binds as SQL NULL, used for the missing base table and formula.
    const QVariant none;
    // Sequence 1 (number 100) has no base table; sequences 2 and 3 use it as base, sequence 4 uses
    // sequence 2, making it a grandchild of the reference.
    tabela({1, 1, 100, QStringLiteral("Tabela Referência Varejo"), 1, QStringLiteral("UN"), 0, none, 0, none,
            QStringLiteral("S"), 0, 0, 0, 0, 0, 0, 0, 0, 0});
    tabela({2, 1, 101, QStringLiteral("Atacado Capital"), 3, QStringLiteral("UN"), 0, 1, 1,
            QStringLiteral("preco_base*(1+percentual_margem/100)"), QStringLiteral("S"), 12, 3, 0, 0, 0, 0, 0, 0, 0});
    tabela({3, 1, 102, QStringLiteral("Food Service"), 3, QStringLiteral("CO"), 0, 1, 1,
            QStringLiteral("ROUND(preco_base*(1-percentual_comissao/100)\n*(1+percentual_imposto/100)+frete_kg, 2)"),
            QStringLiteral("S"), 8, 2.5, 1, 0.5, 1.5, 7.6, 0.35, 0, 0});
    tabela({4, 1, 103, QStringLiteral("Atacado Interior"), 3, QStringLiteral("UN"), 0, 2, 1,
            QStringLiteral("IF(preco_base>0, preco_base+frete_tonelada*quilometragem/1000, 0)"), QStringLiteral("S"),
            10, 0, 0, 0, 0, 0, 0, 85, 320});
    // The table with a broken formula follows the old table 190, not the reference 100, so that applying
    // prices to 100 shows no error box (its message is seen when 190's children are recomputed).
    tabela({5, 1, 150, QStringLiteral("Promoção Natal"), 2, QStringLiteral("UN"), 0, 6, 1,
            QStringLiteral("preco_base*(1-percentual_margem/100"), QStringLiteral("N"), 5, 0, 0, 0, 0, 0, 0, 0, 0});
    // Sequence 6 (number 190) is cancelled and receives no price items.
    tabela({6, 1, 190, QStringLiteral("Tabela Antiga 2019"), 1, QStringLiteral("UN"), 1, none, 0, none,
            QStringLiteral("S"), 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Company 2's own reference table, sequence 7, number 200.
    tabela({7, 2, 200, QStringLiteral("Referência Distribuidora"), 1, QStringLiteral("UN"), 0, none, 0, none,
            QStringLiteral("S"), 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Matches NUMERO_TABELA of the row with sequence 1 written above.
    summary.referenceTableNumber = 100;

    Inserter material(db, QStringLiteral("DALVO_MAT.MATERIAL"),
                      {QStringLiteral("CODIGO_MATERIAL"), QStringLiteral("DESCRICAO"), QStringLiteral("CODIGO_FAMILIA"),
                       QStringLiteral("TIPO_MATERIAL"), QStringLiteral("SITUACAO")});
    Inserter produto(db, QStringLiteral("DALVO_VEN.PRODUTO"),
                     {QStringLiteral("SEQUENCIAL_PRODUTO"), QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("DESCRICAO"),
                      QStringLiteral("CODIGO_UNIDADE_MEDIDA"), QStringLiteral("CODIGO_MATERIAL"),
                      QStringLiteral("SEQUENCIAL_LINHA"), QStringLiteral("CODIGO_GRUPO"), QStringLiteral("PRINCIPAL")});
    const QStringList ipCols{QStringLiteral("SEQUENCIAL_ITEM_PRECO"), QStringLiteral("SEQUENCIAL_TABELA_PRECO"),
                             QStringLiteral("SEQUENCIAL_PRODUTO"), QStringLiteral("PRECO"),
                             QStringLiteral("SEQUENCIAL_CONDICAO_PAGAMENTO"), QStringLiteral("PERMITE_DESCONTO"),
                             QStringLiteral("CALCULO_AUTOMATICO"), QStringLiteral("COMISSAO"), QStringLiteral("DESCONTO"),
                             QStringLiteral("ALTERADO"), QStringLiteral("VENDA_LIBERADA"), QStringLiteral("PERMITE_ALTERAR_PRECO"),
                             QStringLiteral("ALTERADO2"), QStringLiteral("PRECO_CUSTO"), QStringLiteral("VENCIMENTO_CUSTO"),
                             QStringLiteral("PERCENTUAL_MARGEM"), QStringLiteral("SOB_CONSULTA"), QStringLiteral("FORMA_APURACAO"),
                             QStringLiteral("FATOR_APURACAO")};
    Inserter item(db, QStringLiteral("DALVO_VEN.ITEM_PRECO"), ipCols);
    Inserter saldoComercial(db, QStringLiteral("DALVO_MAT.SALDO_COMERCIAL_DISPONIVEL"),
                            {QStringLiteral("CODIGO_ALMOXARIFADO"), QStringLiteral("CODIGO_MATERIAL"),
                             QStringLiteral("SEQUENCIAL_PRODUTO"), QStringLiteral("CODIGO_EMPRESA"),
                             QStringLiteral("PESO_DISPONIVEL"), QStringLiteral("QUANTIDADE_DISPONIVEL"),
                             QStringLiteral("PESO_TRANSITO"), QStringLiteral("QUANTIDADE_TRANSITO")});
    Inserter contaCorrente(db, QStringLiteral("DALVO_MAT.CONTA_CORRENTE_ESTOQUE"),
                           {QStringLiteral("CODIGO_ALMOXARIFADO"), QStringLiteral("CODIGO_MATERIAL"), QStringLiteral("DATA"),
                            QStringLiteral("ENTRADAS"), QStringLiteral("SAIDAS"), QStringLiteral("SALDO")});
    Inserter saldo(db, QStringLiteral("DALVO_MAT.SALDO_ESTOQUE"),
                   {QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("CODIGO_ALMOXARIFADO"), QStringLiteral("CODIGO_MATERIAL"),
                    QStringLiteral("PESO"), QStringLiteral("QUANTIDADE")});
    Inserter custo(db, QStringLiteral("DALVO_MAT.CUSTO_MEDIO_MATERIAL"),
                   {QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("CODIGO_MATERIAL"), QStringLiteral("DATA"),
                    QStringLiteral("CUSTO_MEDIO")});
    Inserter entrada(db, QStringLiteral("DALVO_MAT.ENTRADA_MATERIAL"),
                     {QStringLiteral("SEQUENCIAL_ENTRADA"), QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("CODIGO_MATERIAL"),
                      QStringLiteral("DATA_ENTRADA"), QStringLiteral("QUANTIDADE"), QStringLiteral("VALOR_UNITARIO")});
    Inserter compra(db, QStringLiteral("DALVO_MAT.ITEM_COMPRA"),
                    {QStringLiteral("ANO_ORDEM_COMPRA"), QStringLiteral("NUMERO_ORDEM_COMPRA"), QStringLiteral("SEQUENCIA"),
                     QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("CODIGO_MATERIAL"), QStringLiteral("QUANTIDADE"),
                     QStringLiteral("QUANTIDADE_RECEBIDA"), QStringLiteral("VALOR_UNITARIO"), QStringLiteral("SITUACAO")});
    Inserter solicitacao(db, QStringLiteral("DALVO_MAT.SOLICITACAO_COMPRA"),
                         {QStringLiteral("NUMERO_SOLICITACAO"), QStringLiteral("CODIGO_EMPRESA"),
                          QStringLiteral("CODIGO_ALMOXARIFADO"), QStringLiteral("CODIGO_MATERIAL"),
                          QStringLiteral("DATA_SOLICITACAO"), QStringLiteral("QUANTIDADE"), QStringLiteral("SITUACAO")});
    Inserter lote(db, QStringLiteral("DALVO_PCP.LOTE_ENTRADA"),
                  {QStringLiteral("SEQUENCIAL_LOTE"), QStringLiteral("SEQUENCIAL_PRODUTO"), QStringLiteral("CODIGO_ALMOXARIFADO"),
                   QStringLiteral("DATA_ENTRADA"), QStringLiteral("PESO"), QStringLiteral("CANCELADO"), QStringLiteral("EXPEDIDO")});
    Inserter pedido(db, QStringLiteral("DALVO_VEN.PEDIDO"),
                    {QStringLiteral("SEQUENCIAL_PEDIDO"), QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("DATA_EMISSAO"),
                     QStringLiteral("DATA_ENTREGA")});
    Inserter reserva(db, QStringLiteral("DALVO_VEN.ESTOQUE_RESERVADO"),
                     {QStringLiteral("SEQUENCIAL_ESTOQUE_RESERVADO"), QStringLiteral("SEQUENCIAL_PEDIDO"),
                      QStringLiteral("SEQUENCIAL_PRODUTO_PRINCIPAL"), QStringLiteral("QUANTIDADE")});

    // Per-product facts kept for the sales pass: rate is the daily chance the product appears on
    // an invoice.
    struct Product { int seq; int material; bool kg; double price; double rate; };
    std::vector<Product> catalogue;
    catalogue.reserve(size_t(options.products));
    // Counters are pre-incremented before use, so each id sequence starts at 1.
    qint64 itemId = 0, entryId = 0, requestId = 0, lotId = 0, orderId = 0, reservationId = 0;
    // Purchase order numbers therefore start at 1001.
    int purchaseOrder = 1000;

    // Each pass writes one material and one product plus their prices, stock, costs, purchases and
    // reservations.
    for (int i = 0; i < options.products; ++i) {
        const int f = pick(int(families.size()));
        const FamilyDef &fam = families[size_t(f)];
        // Weight families sell by the kilo 90% of the time, other families 5% of the time.
        const bool kg = fam.byWeight ? !chance(0.1) : chance(0.05);
        const QString base = QString::fromUtf8(fam.items[size_t(pick(6))]);
        const QString variant = QString::fromUtf8(variants[size_t(pick(int(variants.size())))]);
        const QString pack = kg ? QString::fromUtf8(packagesWeight[size_t(pick(int(packagesWeight.size())))])
                                : QString::fromUtf8(packagesUnit[size_t(pick(int(packagesUnit.size())))]);
        // For example "Picanha Bovina" + "Premium" + "Bandeja" gives "Picanha Bovina Premium
        // Bandeja".
        const QString description = QStringLiteral("%1 %2 %3").arg(base, variant, pack);
        const int seq = i + 1;
        const int mat = 50000 + i;
        // The product code is spread out from the index: i = 200 gives 100000 + 1400 + 1 = 101401,
        // while i = 0 gives 100000.
        const int code = 100000 + i * 7 % 900000 + (i / 128);
        // About 1% of materials get type M and about 3% get status B; the rest get P and A.
        const char tipoMaterial = chance(0.01) ? 'M' : 'P';
        const char situacao = chance(0.03) ? 'B' : 'A';
        material({mat, description, (f + 1) * 10, QString(QChar(tipoMaterial)), QString(QChar(situacao))});
        // About 2% of products have no group; the rest get one of their own family's four group
        // codes.
        const QVariant group = chance(0.02) ? QVariant() : QVariant((f + 1) * 100 + pick(4) + 1);
        // About 1% get 0, and the rest split evenly between 1 and NULL.
        const QVariant principal = chance(0.01) ? QVariant(0) : (chance(0.5) ? QVariant(1) : QVariant());
        // Weight products use KG; others use UN about 70% of the time and CX otherwise.
        produto({seq, code, description, kg ? QStringLiteral("KG") : (chance(0.7) ? QStringLiteral("UN") : QStringLiteral("CX")),
                 mat, pick(int(lines.size())) + 1, group, principal});

        // Cost is in cents; price is cost times a 15% to 60% markup, kept to four decimals.
        const double cost = money(kg ? uniform(8, 90) : uniform(1.5, 60));
        const double price = std::round(cost * uniform(1.15, 1.6) * 10000) / 10000;
        const double rate = uniform(0.02, 0.35); // chance of a sale on a given day
        catalogue.push_back({seq, mat, kg, price, rate});

        // Reference table (all), children (most), company 2's reference (about half).
        auto addItem = [&](int table, double p) {
            item({++itemId, table, seq, p, chance(0.3) ? QVariant(pick(5) + 1) : QVariant(), pick(2), 1, money(uniform(0, 5)),
                  0, 0, 1, pick(2), 0, cost, chance(0.5) ? QVariant(ts(now.addDays(pick(90)))) : QVariant(),
                  chance(0.3) ? QVariant(money(uniform(5, 30))) : QVariant(), 0, pick(3), 1});
        };
        // About 1% of reference items get price 0; children get the price scaled, e.g. price 10.0
        // gives 11.2 in table sequence 2 and 10.5 in sequence 3.
        addItem(1, chance(0.01) ? 0.0 : price);
        if (!chance(0.04)) addItem(2, std::round(price * 1.12 * 10000) / 10000);
        if (!chance(0.04)) addItem(3, std::round(price * 1.05 * 10000) / 10000);
        if (chance(0.7)) addItem(4, std::round(price * 1.15 * 10000) / 10000);
        if (chance(0.2)) addItem(5, std::round(price * 0.95 * 10000) / 10000);
        if (chance(0.5)) addItem(7, std::round(price * 1.02 * 10000) / 10000);

        // Stock: commercial balance (with transit) per warehouse, some in a company not allowed.
        for (const auto &[wh, company] : stockedWarehouses) {
            // About 2% of warehouses are skipped for a product, leaving it with no commercial
            // balance, ledger or stock row there.
            if (chance(0.02)) continue;
            const double weight = kg ? money(uniform(0, 2500)) : money(uniform(0, 300));
            // Weight products derive a unit count from the weight, e.g. 500 kg over a draw of 20
            // gives 25 units.
            const double units = kg ? std::round(weight / uniform(5, 25)) : std::round(uniform(0, 800));
            saldoComercial({wh, mat, seq, company, weight, units, chance(0.3) ? money(uniform(0, 400)) : 0.0,
                            chance(0.3) ? std::round(uniform(0, 60)) : 0.0});
            // About 5% add a second commercial balance row assigned to company 3.
            if (chance(0.05)) saldoComercial({wh, mat, seq, 3, money(uniform(0, 100)), 5, 10, 1});
            // The ledger row for today closes with the same weight as the balance rows.
            contaCorrente({wh, mat, day(today), money(uniform(0, 200)), money(uniform(0, 200)), weight});
            saldo({company, wh, mat, weight, units});
        }
        // Companies 1 and 2 each get one to three average-cost entries.
        for (int company : {1, 2}) {
            int changes = 1 + pick(3);
            double avg = cost * uniform(0.9, 1.05);
            for (int c = 0; c < changes; ++c) {
                // Dates climb in steps of about 100 days: with two changes, the first lands 200
                // days back and the second 100 days back, each moved forward by up to 59 days; the
                // average drifts between -3% and +4% per step and keeps six decimals.
                custo({company, mat, day(today.addDays(-(changes - c) * 100 + pick(60))), std::round(avg * 1e6) / 1e6});
                avg *= uniform(0.97, 1.04);
            }
        }
        // Zero to three receipts, each up to 200 days and 10 hours in the past, at a unit value
        // within 8% of cost.
        const int entries = pick(4);
        for (int e = 0; e < entries; ++e)
            entrada({++entryId, 1, mat, ts(now.addDays(-pick(200)).addSecs(-pick(36000))), money(uniform(10, 500)),
                     money(cost * uniform(0.92, 1.08))});
        // About 60% of products get one to three purchase order items, in the current or previous
        // year; half are fully received and the rest up to 90%.
        if (chance(0.6)) {
            const int orders = 1 + pick(3);
            for (int o = 0; o < orders; ++o) {
                const double qty = std::round(uniform(10, 800));
                const double received = chance(0.5) ? qty : std::round(qty * uniform(0, 0.9));
                compra({today.year() - pick(2), ++purchaseOrder, 1, chance(0.8) ? 1 : 2, mat, qty, received,
                        money(cost * uniform(0.9, 1.1)), chance(0.05) ? QStringLiteral("C") : QStringLiteral("A")});
            }
        }
        // About 10% get one purchase request from the last 20 days.
        if (chance(0.1))
            solicitacao({++requestId, 1, chance(0.7) ? 1 : 2, mat, ts(now.addDays(-pick(20))), std::round(uniform(5, 300)),
                         chance(0.8) ? QStringLiteral("A") : QStringLiteral("F")});
        // Only weight products get zero to five lots, mostly in warehouse 20 and otherwise in 30.
        if (kg) {
            const int lots = pick(6);
            for (int l = 0; l < lots; ++l)
                lote({++lotId, seq, chance(0.8) ? 20 : 30, ts(now.addDays(-pick(60))), money(uniform(5, 40)),
                      chance(0.1) ? 1 : 0, chance(0.2) ? 1 : 0});
        }
        // Each reservation gets its own new order, linked by the orderId just incremented.
        if (chance(0.1)) {
            const int reservations = 1 + pick(2);
            for (int r = 0; r < reservations; ++r) {
                const QDateTime issued = now.addDays(-pick(20));
                // Delivery date is NULL about 20% of the time, otherwise between 10 days ago and 9
                // days ahead.
                const QVariant due = chance(0.2) ? QVariant() : QVariant(ts(now.addDays(pick(20) - 10)));
                pedido({++orderId, 1, ts(issued), due});
                reserva({++reservationId, orderId, seq, std::round(uniform(1, 50))});
            }
        }
    }
    summary.products = options.products;

    // Sales: 180 days up to today, invoices of about ten items for company 1 (and some for company 2).
    Inserter nota(db, QStringLiteral("DALVO_VEN.NOTA_FISCAL"),
                  {QStringLiteral("SEQUENCIAL_NOTA"), QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("NUMERO_NOTA"),
                   QStringLiteral("DATA_EMISSAO"), QStringLiteral("DATA_FATURAMENTO"), QStringLiteral("OPERACAO_CATEGORIA"),
                   QStringLiteral("SITUACAO_NOTA")});
    Inserter itemNota(db, QStringLiteral("DALVO_VEN.ITEM_NOTA_FISCAL"),
                      {QStringLiteral("SEQUENCIAL_ITEM_NOTA"), QStringLiteral("SEQUENCIAL_NOTA"),
                       QStringLiteral("SEQUENCIAL_PRODUTO"), QStringLiteral("QUANTIDADE_PESO"),
                       QStringLiteral("QUANTIDADE_UNITARIA"), QStringLiteral("VALOR_PRODUTO_ITEM")});
    // noteId and noteItemId carry across days, so invoice numbers keep rising over the whole
    // period.
    qint64 noteId = 0, noteItemId = 0;
    int itemsInNote = 10;
    int noteCompany = 1;
    // Walks 181 days, from 180 days ago up to and including today.
    for (int d = 180; d >= 0; --d) {
        const QDate billed = today.addDays(-d);
        // Resetting to 10 forces the first sale of each day to open a new invoice.
        itemsInNote = 10;
        for (const Product &p : catalogue) {
            // Each product sells on a day with its own rate; products are visited in catalogue
            // order, so one invoice groups neighbouring products.
            if (!chance(p.rate)) continue;
            // An invoice holds up to ten items; the eleventh sale opens a new one with a fresh
            // company, category and state.
            if (itemsInNote >= 10) {
                noteCompany = chance(0.9) ? 1 : 2;
                const double r = uniform(0, 1);
                // Category V about 85%, R about 8%, D the rest; about 4% of invoices get state C.
                const QString category = r < 0.85 ? QStringLiteral("V") : (r < 0.93 ? QStringLiteral("R") : QStringLiteral("D"));
                const QString state = chance(0.04) ? QStringLiteral("C") : QStringLiteral("N");
                // The invoice number is 100000 plus its id, issued between 08:00 and 17:59 on the
                // billed day.
                nota({++noteId, noteCompany, 100000 + noteId, ts(QDateTime(billed, QTime(8 + pick(10), pick(60)))), day(billed),
                      category, state});
                itemsInNote = 0;
            }
            const double units = std::round(uniform(1, 40));
            const double weight = p.kg ? money(units * uniform(0.8, 12)) : money(units * uniform(0.2, 2));
            // The value uses weight for kilo products and units otherwise, times price and a 0-10%
            // reduction: 5 units at 4.0 with factor 0.95 give 19.00.
            itemNota({++noteItemId, noteId, p.seq, weight, units, money((p.kg ? weight : units) * p.price * uniform(0.9, 1.0))});
            ++itemsInNote;
        }
    }
    // Ids start at 1 and never skip, so the last id equals the number of invoice items written.
    summary.invoiceItems = int(noteItemId);

    {
        QSqlQuery seq(db);
        // Stores itemId, the highest SEQUENCIAL_ITEM_PRECO written above, as the last value of the
        // SQ_ITEM_PRECO sequence row.
        seq.prepare(QStringLiteral("UPDATE DALVO_VEN.SEQUENCIAS SET ULTIMO_VALOR = ? WHERE NOME_SEQUENCIA = 'SQ_ITEM_PRECO'"));
        seq.addBindValue(itemId);
        if (!seq.exec()) throw DatabaseError(seq.lastError().databaseText());
    }
    // Only here do the rows become durable; a throw anywhere above skips this commit.
    if (!db.commit()) throw DatabaseError(db.lastError().text());
    {
        QSqlQuery analyze(db);
        // Refreshes statistics for each schema after the load; the results are not checked.
        for (const QString &schema : DbConnection::standInSchemas()) analyze.exec(QStringLiteral("ANALYZE %1").arg(schema));
    }
    return summary;
}
