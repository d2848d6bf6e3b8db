// The global search dialog against the stand-in database, and (built with SEARCH_ON_SERVER) the same cases on
// the server stand-in: every case must find the same rows on both.

#include "C_PesquisaGlobal7.h"
#include "DatabaseError.h"
#include "ResultSetModel.h"
#include "ScriptedDialogService.h"
#include "SqlStatement.h"
#include "TestDatabase.h"
#ifdef SEARCH_ON_SERVER
#include "ServerDatabase.h"
#endif

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {
#ifdef SEARCH_ON_SERVER
using SearchDatabase = ServerDatabase;
// The server has no ROWID pseudo-column: its row address stands in for it.
const QString rowidColumn = QStringLiteral("ctid AS ROWID");
#else
using SearchDatabase = TestDatabase;
// ROWID is selected as an ordinary first column; the dialog hides it but counts it in the field
// numbers.
const QString rowidColumn = QStringLiteral("ROWID");
#endif
// Only active warehouses: five of the six rows inserted in initTestCase, ordered by code. Field
// numbers count from 1: 1 Código, 2 Descrição, 3 Empresa.
const QString warehouses = QStringLiteral(
    "SELECT CODIGO_ALMOXARIFADO AS \"Código\", NOME AS \"Descrição\", CODIGO_EMPRESA AS \"Empresa\" "
    "FROM DALVO_MAT.ALMOXARIFADO WHERE ATIVO = 1 ORDER BY 1");
} // namespace

class TestSearch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void oneRowClosesWithItsValue();
    void dialogFitsItsTexts_data();
    void dialogFitsItsTexts();
    void severalRowsKeepDialogOpenOnFirstRow();
    void noRowShowsEmptyListAndOkGivesNull();
    void emptyWordWithContendoListsAll();
    void rowidIsHiddenButCounted();
    void sortThenSearchKeepsOrder();
    void searchThenSortKeepsCondition();
    void reopeningListsAllAndKeepsWord();
    void caseModes_data();
    void caseModes();
    void singleStyleHasNoSearch();
    void hostileWordsAreBound_data();
    void hostileWordsAreBound();
    void errorDuringSearchShowsBoxAndStaysOpen();
    void predicado_data();
    void predicado();
    void wordsOfEveryKind_data();
    void wordsOfEveryKind();
    void priceTableStatementOpens();

private:
    QVariant run(const std::function<void()> &actions, const QString &sql = warehouses, int resultField = 1,
                 pgStyle style = pgStyle::pgWordSearch, const QString &order = {});
    void typeAndEnter(const QString &word);

    // One database for the whole run, filled once in initTestCase. Any test that adds rows deletes
    // them again, so the other tests see the same six warehouses.
    std::unique_ptr<SearchDatabase> m_db;
#ifdef SEARCH_ON_SERVER
    TestServer m_server;
#endif
    // A new dialog per test, made in init and deleted in cleanup.
    TF_PesquisaGlobal7 *m_dialog = nullptr;
};

void TestSearch::initTestCase()
{
#ifdef SEARCH_ON_SERVER
    QString why;
    if (!TestServer::load(&m_server, &why)) QFAIL(qPrintable(why));
    m_db = std::make_unique<ServerDatabase>(m_server);
#else
    m_db = std::make_unique<TestDatabase>();
#endif
    // Six warehouses. Code 3 is inactive, so queries on active rows see five. Company 1 owns 1, 2
    // and 3; company 2 owns 20, 21 and 22. "Loja 50% off_x" holds the LIKE wildcard characters
    // used by hostileWordsAreBound.
    m_db->exec(QStringLiteral(
        "INSERT INTO DALVO_MAT.ALMOXARIFADO VALUES (1, 'Depósito Central', 1, 1), (2, 'Depósito Filial Sul', 1, 1), "
        "(3, 'Almoxarifado Antigo', 1, 0), (20, 'CENTRO DE DISTRIBUIÇÃO', 2, 1), (21, 'Câmara Fria', 2, 1), "
        "(22, 'Loja 50% off_x', 2, 1)"));
}

void TestSearch::init()
{
    m_dialog = new TF_PesquisaGlobal7(*m_db->connection);
}

void TestSearch::cleanup()
{
    delete m_dialog;
    m_dialog = nullptr;
}

// Open blocks in the dialog's own event loop, so the actions are queued with a zero timer and run
// inside that loop once the dialog is visible and active. Open's result comes back: the chosen
// field's value, or null when the dialog was rejected.
QVariant TestSearch::run(const std::function<void()> &actions, const QString &sql, int resultField, pgStyle style,
                         const QString &order)
{
    QTimer::singleShot(0, m_dialog, [this, actions] {
        QVERIFY(QTest::qWaitFor([this] { return m_dialog->isVisible(); }));
        m_dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_dialog));
        actions();
        if (m_dialog->isVisible()) m_dialog->reject(); // never leave the test hanging
    });
    // The 2 after the result field makes field 2 the column offered first for the search:
    // Descrição here, Código when ROWID comes first.
    return m_dialog->Open(sql, resultField, 2, 3, style, order);
}

void TestSearch::typeAndEnter(const QString &word)
{
    // The text is set directly instead of typed; Enter then starts the search.
    m_dialog->Word_Search->setFocus();
    m_dialog->Word_Search->setText(word);
    QTest::keyClick(m_dialog->Word_Search, Qt::Key_Return);
}

void TestSearch::oneRowClosesWithItsValue()
{
    // Only "Depósito Central" contains "central" in the default column and case mode, so the
    // dialog closes at once with that row's code.
    const QVariant v = run([this] { typeAndEnter(QStringLiteral("central")); });
    QCOMPARE(v.toInt(), 1);
}

void TestSearch::dialogFitsItsTexts_data()
{
    QTest::addColumn<int>("pointSize");
    QTest::newRow("9 points") << 9;
    QTest::newRow("12 points") << 12;
}

void TestSearch::dialogFitsItsTexts()
{
    // A larger desktop font than the one the dialog was drawn for, and a description longer than the list's
    // first width: no caption, radio or header is cut, and the description column shows its longest text.
    QFETCH(int, pointSize);
    // The previous font is kept so it can be restored after the check.
    const QFont previous = QApplication::font();
    QFont f = previous;
    f.setPointSize(pointSize);
    QApplication::setFont(f);
    // The dialog is recreated so that it is built under the new application font.
    delete m_dialog;
    m_dialog = new TF_PesquisaGlobal7(*m_db->connection);
    const QString longest = QStringLiteral("Atacado Regional Sudeste, Descontos Progressivos por Volume");
    m_db->exec(QStringLiteral("INSERT INTO DALVO_VEN.TABELA_PRECO (SEQUENCIAL_TABELA_PRECO, CODIGO_EMPRESA, NUMERO_TABELA, DESCRICAO) "
                              "VALUES (101, 1, 101, :d), (103, 1, 103, 'Atacado Regional Norte')"),
               {{"d", longest}});
    // Every overflow is collected as text instead of failing at once. This lets the font and the
    // inserted rows be restored before the comparison, and lets all cut widgets show up in one
    // message.
    QStringList cut;
    bool resizable = false;
    run(
        [&] {
            auto whole = [&](QWidget *w) {
                // A widget counts as cut when it is narrower than its size hint or lower than its
                // minimum size hint.
                if (w->width() < w->sizeHint().width() || w->height() < w->minimumSizeHint().height())
                    cut << w->objectName() + QStringLiteral(" %1x%2 < %3x%4").arg(w->width()).arg(w->height())
                                                 .arg(w->sizeHint().width()).arg(w->minimumSizeHint().height());
            };
            for (QWidget *w : std::initializer_list<QWidget *>{m_dialog->ComboBox1, m_dialog->ComboBox2, m_dialog->RadioMaiuscula,
                                                               m_dialog->RadioMinuscula, m_dialog->RadioIdentico})
                whole(w);
            // The toolbar's captions whole, and the radios in the desktop's font size, not a fixed small one.
            for (QToolButton *b : {m_dialog->B_OK, m_dialog->B_Cancela, m_dialog->B_Localiza})
                if (b->width() < b->fontMetrics().horizontalAdvance(b->text().remove(u'&')) + 8
                    || b->height() < b->fontMetrics().height() + 4 || b->parentWidget()->height() < b->height())
                    cut << b->objectName() + QStringLiteral(" %1x%2").arg(b->width()).arg(b->height());
            for (QRadioButton *r : {m_dialog->RadioMaiuscula, m_dialog->RadioMinuscula, m_dialog->RadioIdentico})
                if (r->font().pointSize() < pointSize) cut << r->objectName() + QStringLiteral(" %1 pt").arg(r->font().pointSize());
            QHeaderView *header = m_dialog->DBGrid1->horizontalHeader();
            for (int c = 0; c < header->count(); ++c)
                if (header->sectionSize(c) < header->sectionSizeHint(c))
                    cut << QStringLiteral("cabeçalho %1").arg(c);
            // Column 1 of the list is the description.
            const int description = 1;
            const int needed = m_dialog->DBGrid1->fontMetrics().horizontalAdvance(longest);
            if (m_dialog->DBGrid1->columnWidth(description) < needed) cut << QStringLiteral("descrição");
            // The whole list is in view: the dialog grew to show the columns.
            const int columns = m_dialog->DBGrid1->columnWidth(0) + m_dialog->DBGrid1->columnWidth(1);
            if (m_dialog->DBGrid1->viewport()->width() < columns) cut << QStringLiteral("lista mais estreita que as colunas");
            // Resizable here means the width is not fixed to one value and a size grip is shown.
            resizable = m_dialog->minimumWidth() < m_dialog->maximumWidth() && m_dialog->isSizeGripEnabled();
        },
        QStringLiteral("SELECT TP.NUMERO_TABELA AS \"Número Tabela\", TP.DESCRICAO AS \"Descrição\" FROM DALVO_VEN.TABELA_PRECO TP "
                       "WHERE TP.CODIGO_EMPRESA = 1 ORDER BY 1"));
    // Removes the two inserted price tables before any check can fail.
    m_db->exec(QStringLiteral("DELETE FROM DALVO_VEN.TABELA_PRECO WHERE SEQUENCIAL_TABELA_PRECO IN (101, 103)"));
    QApplication::setFont(previous);
    QCOMPARE(cut, QStringList());
    QVERIFY(resizable);
}

void TestSearch::severalRowsKeepDialogOpenOnFirstRow()
{
    bool stillOpen = false;
    int rows = -1, current = -1;
    bool focusInWord = false;
    const QVariant v = run([&] {
        // "dep" matches the two "Depósito" rows, so the dialog stays open.
        typeAndEnter(QStringLiteral("dep"));
        stillOpen = m_dialog->isVisible();
        rows = m_dialog->cdsMain->rowCount();
        current = m_dialog->DBGrid1->currentIndex().row();
        focusInWord = m_dialog->Word_Search->hasFocus();
        // Esc in the word field rejects the dialog.
        QTest::keyClick(m_dialog->Word_Search, Qt::Key_Escape);
    });
    QVERIFY(stillOpen);
    QCOMPARE(rows, 2);
    QCOMPARE(current, 0);
    QVERIFY(focusInWord);
    QVERIFY(v.isNull()); // Esc cancels
}

void TestSearch::noRowShowsEmptyListAndOkGivesNull()
{
    // Any message box would be recorded here; none may appear.
    ScriptedDialogService dialogs;
    bool gridFocused = false;
    const QVariant v = run([&] {
        typeAndEnter(QStringLiteral("nada disso"));
        // With no match, the focus goes to the empty list.
        gridFocused = m_dialog->DBGrid1->hasFocus();
        QCOMPARE(m_dialog->cdsMain->rowCount(), 0);
        QTest::keyClick(m_dialog->DBGrid1, Qt::Key_Return); // OK on the empty list
    });
    QVERIFY(gridFocused);
    QVERIFY(v.isNull());
    QVERIFY(dialogs.shown.isEmpty());
}

void TestSearch::emptyWordWithContendoListsAll()
{
    int rows = -1;
    run([&] {
        m_dialog->Word_Search->clear();
        // With an empty word the search button is disabled, but F3 still searches.
        QVERIFY(!m_dialog->B_Localiza->isEnabled());
        QTest::keyClick(m_dialog->Word_Search, Qt::Key_F3);
        rows = m_dialog->cdsMain->rowCount();
    });
    // The default "Contendo" with an empty word lists all five active warehouses.
    QCOMPARE(rows, 5);
}

void TestSearch::rowidIsHiddenButCounted()
{
    QStringList columns;
    bool rowidHidden = false;
    const QVariant v = run(
        [&] {
            for (int i = 0; i < m_dialog->ComboBox1->count(); ++i) columns << m_dialog->ComboBox1->itemText(i);
            rowidHidden = m_dialog->DBGrid1->isColumnHidden(0);
            QCOMPARE(m_dialog->ComboBox1->currentText(), QStringLiteral("Código")); // DefaultField 2 counts ROWID
            typeAndEnter(QStringLiteral("20"));
        },
        QStringLiteral("SELECT %1, CODIGO_ALMOXARIFADO AS \"Código\", NOME FROM DALVO_MAT.ALMOXARIFADO ORDER BY 2").arg(rowidColumn), 3);
    // ROWID is left out of the column list.
    QCOMPARE(columns, (QStringList{QStringLiteral("Código"), QStringLiteral("NOME")}));
    QVERIFY(rowidHidden);
    // Result field 3 counts ROWID as field 1, so it is NOME: the name of code 20.
    QCOMPARE(v.toString(), QStringLiteral("CENTRO DE DISTRIBUIÇÃO"));
}

void TestSearch::sortThenSearchKeepsOrder()
{
    QStringList names;
    run([&] {
        m_dialog->DBGrid1->horizontalHeader()->sectionClicked(1); // "Descrição"
        typeAndEnter(QStringLiteral("sito")); // Depósito Central, Depósito Filial Sul
        for (int r = 0; r < m_dialog->cdsMain->rowCount(); ++r) names << m_dialog->cdsMain->value(r, 1).toString();
        // A sort chosen before the search stays as the last line of the statement.
        QVERIFY(m_dialog->statementLines().last().startsWith(QStringLiteral("ORDER BY \"Descrição\"")));
    });
    QCOMPARE(names, (QStringList{QStringLiteral("Depósito Central"), QStringLiteral("Depósito Filial Sul")}));
}

void TestSearch::searchThenSortKeepsCondition()
{
    QStringList codes;
    run([&] {
        m_dialog->ComboBox1->setCurrentIndex(2); // Empresa
        m_dialog->ComboBox2->setCurrentIndex(3); // "="
        typeAndEnter(QStringLiteral("2"));
        m_dialog->DBGrid1->horizontalHeader()->sectionClicked(1);
        for (int r = 0; r < m_dialog->cdsMain->rowCount(); ++r) codes << m_dialog->cdsMain->value(r, 0).toString();
    });
    // Company 2's three warehouses, by name: "CENTRO…", "Câmara Fria", "Loja…" (binary order of the names)
    QCOMPARE(codes, (QStringList{QStringLiteral("20"), QStringLiteral("21"), QStringLiteral("22")}));
}

void TestSearch::reopeningListsAllAndKeepsWord()
{
    // Both runs use the same dialog, because init runs only once per test.
    run([&] { typeAndEnter(QStringLiteral("dep")); });
    int rows = -1;
    QString selected;
    run([&] {
        rows = m_dialog->cdsMain->rowCount();
        selected = m_dialog->Word_Search->selectedText();
    });
    // Reopening lists all five rows again and keeps the previous word, selected.
    QCOMPARE(rows, 5);
    QCOMPARE(selected, QStringLiteral("dep"));
}

void TestSearch::caseModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("rows");
    // Maiuscula compares both sides in upper case, accented letters included. An accented letter
    // still differs from its plain letter, so "DISTRIBUICAO" finds nothing.
    QTest::newRow("upper: ascii letters match") << "RadioMaiuscula" << "centro" << 1;
    QTest::newRow("upper: accented letters of the word match") << "RadioMaiuscula" << "distribuição" << 1;
    QTest::newRow("upper: accented letters of the column match") << "RadioMaiuscula" << "CÂMARA" << 1;
    QTest::newRow("upper: an accent is not another letter") << "RadioMaiuscula" << "DISTRIBUICAO" << 0;
    // Minuscula does the same in lower case.
    QTest::newRow("lower: accented capitals of the word match") << "RadioMinuscula" << "CÂMARA" << 1;
    QTest::newRow("lower: accented capitals of the column match") << "RadioMinuscula" << "distribuição" << 1;
    QTest::newRow("lower ascii") << "RadioMinuscula" << "FRIA" << 1;
    // Identico compares the text exactly as typed.
    QTest::newRow("identical matches case") << "RadioIdentico" << "Fria" << 1;
    QTest::newRow("identical misses other case") << "RadioIdentico" << "fria" << 0;
}

void TestSearch::caseModes()
{
    QFETCH(QString, mode);
    QFETCH(QString, word);
    QFETCH(int, rows);
    int found = -1;
    const QVariant v = run([&] {
        m_dialog->findChild<QRadioButton *>(mode)->setChecked(true);
        typeAndEnter(word);
        // A single match closes the dialog, so a closed dialog counts as one row.
        found = m_dialog->isVisible() ? m_dialog->cdsMain->rowCount() : 1;
    });
    QCOMPARE(found, rows);
    // A value comes back only when exactly one row matched.
    QCOMPARE(v.isNull(), rows != 1);
}

void TestSearch::singleStyleHasNoSearch()
{
    bool panelHidden = false, gridFocused = false;
    int rows = -1;
    const QVariant v = run(
        [&] {
            // The single style shows no search panel or search button and puts the focus on the
            // list.
            panelHidden = m_dialog->Panel1->isHidden() && m_dialog->B_Localiza->isHidden();
            gridFocused = m_dialog->DBGrid1->hasFocus();
            // F3 does not filter in this style: all five rows stay.
            QTest::keyClick(m_dialog->DBGrid1, Qt::Key_F3);
            rows = m_dialog->cdsMain->rowCount();
            m_dialog->DBGrid1->setCurrentIndex(m_dialog->cdsMain->index(2, 0));
            QTest::keyClick(m_dialog->DBGrid1, Qt::Key_Return);
        },
        warehouses, 2, pgStyle::pgSingle, QStringLiteral(" Descrição "));
    QVERIFY(panelHidden);
    QVERIFY(gridFocused);
    QCOMPARE(rows, 5);
    QCOMPARE(v.toString(), QStringLiteral("Depósito Central")); // third by name: CENTRO…, Câmara…, Depósito Central
}

void TestSearch::hostileWordsAreBound_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("rows");
    // The word is bound as a parameter, so quotes and SQL text are only characters to match.
    QTest::newRow("quote and drop") << "x'; DROP TABLE DALVO_MAT.ALMOXARIFADO; --" << 0;
    QTest::newRow("double quote") << "\"NOME\"" << 0;
    // % and _ are not escaped: "50%" and "off_" both match "Loja 50% off_x".
    QTest::newRow("percent keeps its meaning") << "50%" << 1;
    QTest::newRow("underscore keeps its meaning") << "off_" << 1;
    // A 5000-character word matches nothing and raises no error.
    QTest::newRow("long text") << QString(5000, u'a') << 0;
}

void TestSearch::hostileWordsAreBound()
{
    QFETCH(QString, word);
    QFETCH(int, rows);
    ScriptedDialogService dialogs;
    int found = -1;
    const QVariant v = run([&] {
        // Searches the description column, with case compared as typed.
        m_dialog->ComboBox1->setCurrentIndex(1);
        m_dialog->RadioIdentico->setChecked(true);
        typeAndEnter(word);
        found = m_dialog->isVisible() ? m_dialog->cdsMain->rowCount() : 1;
    });
    QCOMPARE(found, rows);
    QVERIFY(dialogs.shown.isEmpty());
    SqlStatement check(*m_db->connection, QStringLiteral("SELECT count(*) FROM DALVO_MAT.ALMOXARIFADO"));
    check.open();
    QVERIFY(check.next());
    // The drop attempt left all six rows in place.
    QCOMPARE(check.value(0).toInt(), 6);
    m_dialog->RadioMaiuscula->setChecked(true);
}

void TestSearch::errorDuringSearchShowsBoxAndStaysOpen()
{
    ScriptedDialogService dialogs;
    bool open = false;
    int rows = -1;
    QStringList lines;
    run([&] {
        // With the column list emptied, there is no column to search.
        m_dialog->ComboBox1->clear(); // no column to search
        typeAndEnter(QStringLiteral("x"));
        open = m_dialog->isVisible();
        rows = m_dialog->cdsMain->rowCount();
        lines = m_dialog->statementLines();
    });
    QVERIFY(open);
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Nenhuma coluna selecionada para a pesquisa.")});
    // As after any failed search: the list is empty and the failed condition stays in the statement.
    QCOMPARE(rows, 0);
    const QString condition = lines.join(u'\n');
    // The statement still carries the failed condition, with an empty quoted column name inside
    // UPPER( and ).
    QVERIFY2(condition.contains(QStringLiteral("WHERE UPPER(")) && condition.contains(QStringLiteral("\"\"")) && condition.contains(QStringLiteral(") LIKE UPPER(:PESQUISA)")),
             qPrintable(condition));
    // A faulty statement from the caller fails before the dialog shows.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, m_dialog->Open(QStringLiteral("SELECT NADA FROM NENHUMA"), 1, 1, 1,
                                                           pgStyle::pgWordSearch, QString()));
    // A faulty statement from the caller throws before the dialog is shown.
    QVERIFY(!m_dialog->isVisible());
}

void TestSearch::predicado_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("cmp");
    QTest::addColumn<QString>("value");
    QTest::newRow("Contendo") << "Contendo" << "LIKE" << "%ab%";
    QTest::newRow("Iniciado") << "Iniciado" << "LIKE" << "ab%";
    QTest::newRow("Finalizado") << "Finalizado" << "LIKE" << "%ab";
    QTest::newRow("=") << "=" << "=" << "ab";
    QTest::newRow("<>") << "<>" << "<>" << "ab";
    QTest::newRow(">=") << ">=" << ">=" << "ab";
}

void TestSearch::predicado()
{
    QFETCH(QString, op);
    QFETCH(QString, cmp);
    QFETCH(QString, value);
    // The word "  ab " is trimmed. The LIKE operators wrap it in % on the matching side or sides;
    // the comparisons keep it bare.
    const auto c = TPesquisaGlobal::Predicado(op, QStringLiteral("  ab "));
    QCOMPARE(c.op, cmp);
    QCOMPARE(c.value, value);
}

namespace {
// Company 1's price tables that are not cancelled. With SpecialTables in place these are exactly
// numbers 101 to 105, as the count of 5 for a lone "%" shows.
const QString priceTables = QStringLiteral(
    "SELECT TP.NUMERO_TABELA AS \"Número Tabela\", TP.DESCRICAO AS \"Descrição\" FROM DALVO_VEN.TABELA_PRECO TP "
    "WHERE TP.CODIGO_EMPRESA = 1 AND TP.CANCELADO = 0 ORDER BY 1");

// Price tables whose descriptions hold the characters a pattern or a string literal treats specially.
struct SpecialTables
{
    // Inserts five price tables, sequences 201 to 205 with numbers 101 to 105, binding the
    // descriptions as parameters.
    explicit SpecialTables(SearchDatabase &db) : m_db(db)
    {
        db.exec(QStringLiteral("INSERT INTO DALVO_VEN.TABELA_PRECO (SEQUENCIAL_TABELA_PRECO, CODIGO_EMPRESA, NUMERO_TABELA, DESCRICAO) "
                               "VALUES (201, 1, 101, :a), (202, 1, 102, :b), (203, 1, 103, :c), (204, 1, 104, :d), (205, 1, 105, :e)"),
                {{"a", QStringLiteral("Atacado 10% à vista")}, {"b", QStringLiteral("Varejo_Sul")},
                 {"c", QStringLiteral("Pasta C:\\Preços\\")}, {"d", QStringLiteral("Loja d'Ávila")},
                 {"e", QStringLiteral("Varejo Sul 100")}});
    }
    // Deletes the five rows when the object leaves scope, also when a check returns early, so
    // other tests keep the base data.
    ~SpecialTables() { m_db.exec(QStringLiteral("DELETE FROM DALVO_VEN.TABELA_PRECO WHERE SEQUENCIAL_TABELA_PRECO BETWEEN 201 AND 205")); }
    SearchDatabase &m_db;
};
} // namespace

void TestSearch::wordsOfEveryKind_data()
{
    // On the description: a backslash is a character like any other; % and _ keep their pattern meaning.
    // On the table number: LIKE and the case functions take the number as its text, the comparisons as it is.
    QTest::addColumn<int>("column"); // 0 "Número Tabela", 1 "Descrição"
    QTest::addColumn<QString>("operador");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("rows");
    QTest::addColumn<qlonglong>("chosen"); // the table the dialog closes with, 0 when it stays open
    QTest::newRow("backslash contained") << 1 << "Contendo" << "RadioIdentico" << "\\" << 1 << 103ll;
    QTest::newRow("backslash at the end") << 1 << "Finalizado" << "RadioIdentico" << "\\" << 1 << 103ll;
    QTest::newRow("backslash at the end, upper case") << 1 << "Finalizado" << "RadioMaiuscula" << "\\" << 1 << 103ll;
    QTest::newRow("backslash at the end, lower case") << 1 << "Finalizado" << "RadioMinuscula" << "preços\\" << 1 << 103ll;
    QTest::newRow("a path") << 1 << "Contendo" << "RadioIdentico" << "C:\\Preços\\" << 1 << 103ll;
    QTest::newRow("backslash before a letter") << 1 << "Contendo" << "RadioIdentico" << "\\P" << 1 << 103ll;
    // Two backslashes match only two in a row, which no description has.
    QTest::newRow("two backslashes are not one") << 1 << "Contendo" << "RadioIdentico" << "\\\\" << 0 << 0ll;
    QTest::newRow("percent alone matches all") << 1 << "Contendo" << "RadioIdentico" << "%" << 5 << 0ll;
    // "10%" matches both "Atacado 10% à vista" and "Varejo Sul 100".
    QTest::newRow("percent in a word") << 1 << "Contendo" << "RadioIdentico" << "10%" << 2 << 0ll;
    // The underscore stands for the blank too: "Varejo_Sul" and "Varejo Sul 100" both match.
    QTest::newRow("underscore matches one character") << 1 << "Iniciado" << "RadioIdentico" << "Varejo_" << 2 << 0ll;
    QTest::newRow("apostrophe") << 1 << "Contendo" << "RadioIdentico" << "d'Á" << 1 << 104ll;
    // No description starts with an apostrophe.
    QTest::newRow("apostrophe at the start") << 1 << "Iniciado" << "RadioIdentico" << "'" << 0 << 0ll;
    QTest::newRow("accent, upper case") << 1 << "Contendo" << "RadioMaiuscula" << "ávila" << 1 << 104ll;
    QTest::newRow("accent, lower case") << 1 << "Contendo" << "RadioMinuscula" << "À VISTA" << 1 << 101ll;
    QTest::newRow("accent is not its plain letter") << 1 << "Contendo" << "RadioMaiuscula" << "avila" << 0 << 0ll;
    // Taken as text, every number from 101 to 105 contains "10".
    QTest::newRow("number contained") << 0 << "Contendo" << "RadioIdentico" << "10" << 5 << 0ll;
    QTest::newRow("number starting, upper case") << 0 << "Iniciado" << "RadioMaiuscula" << "103" << 1 << 103ll;
    QTest::newRow("number ending, lower case") << 0 << "Finalizado" << "RadioMinuscula" << "5" << 1 << 105ll;
    QTest::newRow("number equal as typed") << 0 << "=" << "RadioIdentico" << "104" << 1 << 104ll;
    QTest::newRow("number equal, upper case") << 0 << "=" << "RadioMaiuscula" << "104" << 1 << 104ll;
    // Compared as numbers, 104 and 105 lie above 103.
    QTest::newRow("number greater as a number") << 0 << ">" << "RadioIdentico" << "103" << 2 << 0ll;
}

void TestSearch::wordsOfEveryKind()
{
    QFETCH(int, column);
    QFETCH(QString, operador);
    QFETCH(QString, mode);
    QFETCH(QString, word);
    QFETCH(int, rows);
    QFETCH(qlonglong, chosen);
    SpecialTables tables(*m_db);
    ScriptedDialogService dialogs;
    int found = -1;
    const QVariant chosenValue = run(
        [&] {
            m_dialog->ComboBox1->setCurrentIndex(column);
            m_dialog->ComboBox2->setCurrentText(operador);
            m_dialog->findChild<QRadioButton *>(mode)->setChecked(true);
            typeAndEnter(word);
            found = m_dialog->isVisible() ? m_dialog->cdsMain->rowCount() : 1;
        },
        priceTables);
    m_dialog->RadioMaiuscula->setChecked(true);
    // No row may raise a message box.
    QCOMPARE(dialogs.texts(), QStringList());
    QCOMPARE(found, rows);
    // A null value counts as 0, the code for a dialog left open.
    QCOMPARE(chosenValue.isNull() ? 0ll : chosenValue.toLongLong(), chosen);
}

void TestSearch::priceTableStatementOpens()
{
    // The price-table search of the pricing form: its own ORDER BY inside the view, a sort on a title after it.
    SpecialTables tables(*m_db);
    QStringList numbers;
    const QVariant v = run(
        [&] {
            m_dialog->DBGrid1->horizontalHeader()->sectionClicked(1); // by description
            // Read before the search, while the list still holds all five tables in description
            // order.
            for (int r = 0; r < m_dialog->cdsMain->rowCount(); ++r) numbers << m_dialog->cdsMain->value(r, 0).toString();
            typeAndEnter(QStringLiteral("pasta"));
        },
        priceTables);
    // Binary order of the descriptions: "Varejo Sul 100" before "Varejo_Sul".
    QCOMPARE(numbers, (QStringList{QStringLiteral("101"), QStringLiteral("104"), QStringLiteral("103"), QStringLiteral("105"),
                                   QStringLiteral("102")}));
    // Only "Pasta C:\Preços\" contains "pasta" in the default case mode, so the dialog closes with
    // its number.
    QCOMPARE(v.toLongLong(), 103);
}

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
