#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDate>
#include <QString>

#include <map>
#include <utility>

// Every option of the tool; each command takes its own subset. Usage errors are checked before anything
// connects: a missing or malformed value, an output name that is not .xls or .csv, a date that is not one.
struct UsageError
{
    QString message;
};

struct Options
{
    QCommandLineParser parser;
    QCommandLineOption server{QStringLiteral("server"), QStringLiteral("SERVER NAME (sqlite:<diretório> para o banco substituto, postgresql://SERVIDOR[:PORTA]/BANCO para o substituto em servidor)."),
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
    QCommandLineOption campos{QStringLiteral("campos"), QStringLiteral("Cabeçalho com os nomes dos campos em vez dos títulos da tela.")};
    QCommandLineOption precos{QStringLiteral("precos"),
                              QStringLiteral("CSV com código do produto;preço, ou o CSV da planilha (os produtos cujo Ajustado difere do preço atual)."),
                              QStringLiteral("arquivo")};
    QCommandLineOption coluna{QStringLiteral("coluna"),
                              QStringLiteral("Num arquivo da planilha (planilha --saida F.csv), a coluna dos preços (padrão: Ajustado)."),
                              QStringLiteral("nome")};
    QCommandLineOption historico{QStringLiteral("historico"), QStringLiteral("Identificador da entrada do histórico."), QStringLiteral("id")};
    QCommandLineOption de{QStringLiteral("de"), QStringLiteral("Data inicial (DD/MM/AAAA)."), QStringLiteral("data")};
    QCommandLineOption ate{QStringLiteral("ate"), QStringLiteral("Data final (DD/MM/AAAA)."), QStringLiteral("data")};
    QCommandLineOption produtos{QStringLiteral("produtos"), QStringLiteral("Uma linha por produto de cada entrada.")};
    QCommandLineOption confirmar{QStringLiteral("confirmar"), QStringLiteral("Grava de fato; sem ela o comando só mostra o que faria.")};
    QCommandLineOption forcar{QStringLiteral("forcar"),
                              QStringLiteral("Desfaz mesmo os produtos cujo preço foi alterado depois da atualização.")};

    // The range of the database column each code option names.
    std::map<QString, std::pair<double, double>> limits{{QStringLiteral("company"), {-9999, 9999}},
                                                       {QStringLiteral("almoxarifado"), {0, 999999}},
                                                       {QStringLiteral("tabela"), {0, 999999}},
                                                       {QStringLiteral("historico"), {1, 999999999999}}};

    // Parses the arguments; false with the reason in Portuguese.
    bool parse(const QStringList &arguments, QString *error);

    QString value(const QCommandLineOption &option) const;       // throws UsageError when absent
    double wholeNumber(const QCommandLineOption &option) const;  // a whole number in its column's range; throws UsageError
    void checkCompany() const;                                   // --company, when given, is a company code
    QDate date(const QCommandLineOption &option) const;          // DD/MM/AAAA; throws UsageError
    QString outputFile() const;                                  // --saida ending in .xls or .csv
    int baseIndex() const;                                       // --base as the screen's combo index
    double months() const;                                       // --meses above zero
    bool isSet(const QCommandLineOption &option) const { return parser.isSet(option); }
};

// The screen's captions of the calculation bases, by index.
QString baseCaption(int index);
