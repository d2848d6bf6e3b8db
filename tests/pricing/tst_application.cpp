// Applying prices with history, and the recomputation of the child price tables from their formulas.

#include "ChildTablePropagation.h"
#include "BandedGrid.h"
#include "GridModel.h"
#include "PrecificacaoPrevia.h"
#include "DbConnection.h"
#include "EventGuard.h"
#include "FormulaWorkbook.h"
#include "MasterDetailView.h"
#include "MemTable.h"
#include "NumEdit.h"
#include "ScriptedDialogService.h"
#include "SqlStatement.h"
#include "U_PrecificacaoProdutos.h"
#include "LoadedWorksheet.h"

#include <QAbstractItemModel>
#include <QTabWidget>
#include <QToolButton>
#include <QLabel>
#include <QApplication>
#include <QFrame>
#include <QScrollBar>
#include <QTableWidget>
#include <QPlainTextEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QHeaderView>
#include <QSqlQuery>
#include <QSet>
#include <QAbstractButton>
#include <QTest>
#include <QTimer>

namespace {
// The fixture's reference table (key 1: 1001 → 10, 1002 → 20, 1003 → 30, 1004 → 40) gets two children:
// table 11 (key 4) with a formula and items for 1001 (11) and 1005 (only there, 50), table 12 (key 6)
// without a formula and an item for 1002 (5); table 13 (key 5) is a grandchild under table 11.
struct Applying : LoadedWorksheet
{
    explicit Applying(const QString &formula = QStringLiteral("preco_base*(1+percentual_margem/100)"))
        : LoadedWorksheet([&](WorksheetFixture &db) {
              db.exec(QStringLiteral(
                  "INSERT INTO DALVO_MAT.MATERIAL VALUES (505, 'Milho', 10, 'P', 'A');"
                  "INSERT INTO DALVO_VEN.PRODUTO VALUES (5, 1005, 'Milho', 'UN', 505, 1, 101, 1);"
                  "INSERT INTO DALVO_VEN.TABELA_PRECO (SEQUENCIAL_TABELA_PRECO, CODIGO_EMPRESA, NUMERO_TABELA, DESCRICAO, ID_TIPO_TABELA,"
                  "  TIPO_PRECO, SEQUENCIAL_TABELA_BASE, ATUALIZA_CONFORME_TABELA_BASE, FORMULA, FORMULA_VALIDA, PERCENTUAL_MARGEM) VALUES"
                  "  (4, 1, 11, 'Filha', 1, 'UN', 1, 1, :formula, 'S', 20), (6, 1, 12, 'Filha sem fórmula', 1, 'UN', 1, 1, NULL, 'S', 0),"
                  "  (5, 1, 13, 'Neta', 1, 'UN', 4, 1, 'preco_base*2', 'S', 0);"
                  "INSERT INTO DALVO_VEN.ITEM_PRECO (SEQUENCIAL_ITEM_PRECO, SEQUENCIAL_TABELA_PRECO, SEQUENCIAL_PRODUTO, PRECO) VALUES"
                  "  (21, 4, 1, 11), (25, 4, 5, 50), (32, 6, 2, 5), (41, 5, 1, 77);"
                  "UPDATE DALVO_VEN.SEQUENCIAS SET ULTIMO_VALOR = 100 WHERE NOME_SEQUENCIA = 'SQ_ITEM_PRECO'"),
                      {{"formula", formula}});
          })
    {
    }
    QVariant scalar(const QString &sql, const SqlParams &params = {})
    {
        SqlStatement st(*db.connection, sql);
        st.setParams(params);
        st.open();
        return st.next() ? st.value(0) : QVariant();
    }
    double price(double item) { return scalar(QStringLiteral("SELECT PRECO FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_ITEM_PRECO = :i"), {{"i", item}}).toDouble(); }
    bool apply()
    {
        dialogs.answers = {DialogService::Answer::Yes};
        return runGuarded(form.get(), [&] { form->btnAplicarPrecosClick(); });
    }
    // Product 1001 (loaded at 10) applied at 12.345678, then at 13; the history tab listed with both entries.
    // Null when a step failed.
    QAbstractItemModel *twoEntriesListed()
    {
        set(1001, "SELECIONA", 1);
        set(1001, "AJUSTADO", 12.345678);
        if (!apply()) return nullptr;
        set(1001, "AJUSTADO", 13);
        if (!apply()) return nullptr;
        form->pcPrincipal->setCurrentWidget(form->tbsHistorico);
        if (!runGuarded(form.get(), [&] { form->btnLocalizaClick(); })) return nullptr;
        return form->grdHistorico->model();
    }
};
} // namespace

class TestApplication : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void appliesWithHistoryAndChildren();
    void previewPanesShareTheWindow_data();
    void previewPanesShareTheWindow();
    void refusals_data();
    void refusals();
    void answerNoChangesNothing();
    void companyFlagsInsertAndDelete();
    void brokenFormulaReportedPerProduct();
    void brokenFormulaIgnoreTheRest();
    void finalMessageSaysWhatWasWritten_data();
    void finalMessageSaysWhatWasWritten();
    void previewWindowThenApply();
    void historyProductRowsAlternate();
    void tiesAreNotAnotherUsersChange_data();
    void tiesAreNotAnotherUsersChange();
    void pricesChangedByAnotherUser_data();
    void pricesChangedByAnotherUser();
    void ownUndoIsNotAnotherUsersChange();
    void namesAndCellsGiveTheSamePrice();
    void undoRestoresPricesAndChildren();
    void applicationShowsProgressAndKeepsInputOut();
    void tableSwitchedAfterLoad_data();
    void tableSwitchedAfterLoad();
    void localizaRunsTheFieldsCheck_data();
    void localizaRunsTheFieldsCheck();
    void oneWriteAtATime_data();
    void oneWriteAtATime();
};

void TestApplication::appliesWithHistoryAndChildren()
{
    Applying f;
    f.set(1001, "SELECIONA", 1);
    f.set(1001, "AJUSTADO", 12.345678);
    QVERIFY(f.apply());
    QCOMPARE(f.dialogs.shown.first().text,
             QStringLiteral("Confirma a atualização do Preço Ajustado dos Produtos selecionados na Tabela \"10 - Tabela Teste\" e tabelas filhas?"));
    QCOMPARE(f.dialogs.texts().last(), QStringLiteral("Atualização concluída com sucesso!"));
    QCOMPARE(f.price(11), 12.3457);           // rounded by the database
    QCOMPARE(f.price(12), 20.0);              // not selected
    QCOMPARE(f.scalar(QStringLiteral("SELECT PRECO_AJUSTADO FROM DALVO_VEN.HIST_PRECIFICACAO_PROD")).toDouble(), 12.345678);
    QCOMPARE(f.scalar(QStringLiteral("SELECT PRECO_ANTERIOR FROM DALVO_VEN.HIST_PRECIFICACAO_PROD")).toDouble(), 10.0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT TIPO_BASE FROM DALVO_VEN.HIST_PRECIFICACAO_PROD")).toString(), QStringLiteral("Última Entrada"));
    QCOMPARE(f.scalar(QStringLiteral("SELECT BASE_CALCULO FROM DALVO_VEN.HIST_PRECIFICACAO_PROD")).toDouble(), 8.0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT USUARIO || '|' || ATUALIZOU_TABELA_FILHA FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toString(),
             QStringLiteral("TESTE|1"));
    // Child 11: formula with the table margin 20 on the new base price.
    QCOMPARE(f.price(21), 14.8148);
    QCOMPARE(f.scalar(QStringLiteral("SELECT PRECO_ANTERIOR || '|' || PRECO_BASE || '|' || PRECO_CALCULADO || '|' || SITUACAO "
                                     "FROM DALVO_VEN.AJUSTE_PRECO_ITEM WHERE SEQUENCIAL_PRODUTO = 1 AND ID_AJUSTE_PRECO = "
                                     "(SELECT ID_AJUSTE_PRECO FROM DALVO_VEN.AJUSTE_PRECO WHERE ID_TABELA_PRECO = 4)")).toString(),
             QStringLiteral("11|12.3457|14.8148|0"));
    // Only in the child: situation 1, kept (company flag off). Only in the base: situation 0, not inserted.
    QCOMPARE(f.scalar(QStringLiteral("SELECT SITUACAO || '|' || PRECO_CALCULADO FROM DALVO_VEN.AJUSTE_PRECO_ITEM WHERE SEQUENCIAL_PRODUTO = 5")).toString(),
             QStringLiteral("1|0"));
    QCOMPARE(f.price(25), 50.0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_TABELA_PRECO = 4")).toInt(), 2);
    // Child 12 without a formula takes the base price; two children, two headers; the grandchild is not touched.
    QCOMPARE(f.price(32), 20.0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO")).toInt(), 2);
    QCOMPARE(f.price(41), 77.0);
    // The names stay for the life of the form; the labels are written when a name is first defined.
    QVERIFY(f.form->XLS->findName(QStringLiteral("quilometragem")) >= 0);
    FormulaWorkbook fresh;
    ChildTablePropagation propagation(*f.db.connection, fresh);
    propagation.PrepararPlanilhaFormula();
    QCOMPARE(fresh.value(0, 7, 0).toDisplayText(), QStringLiteral("preco_base:"));
    QCOMPARE(fresh.fontColor(0, 7, 0), 0x0000FFu);
    QCOMPARE(fresh.findName(QStringLiteral("PRECO_BASE")), fresh.findName(QStringLiteral("preco_base")));
    QVERIFY(!f.form->Alteracao);
    // The worksheet is not reloaded: a second application records as previous price the one it replaced (the
    // first application's), not the one loaded, so that undoing it gives the first application's price back.
    QVERIFY(f.apply());
    QCOMPARE(f.scalar(QStringLiteral("SELECT group_concat(PRECO_ANTERIOR, '|') FROM (SELECT PRECO_ANTERIOR FROM DALVO_VEN.HIST_PRECIFICACAO_PROD "
                                     "ORDER BY HIST_PRECIFICACAO_PROD)")).toString(),
             QStringLiteral("10|12.3457"));
}

void TestApplication::refusals_data()
{
    QTest::addColumn<double>("ajustado");
    QTest::addColumn<bool>("select");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing selected") << 10.0 << false << "Não há registros selecionados para aplicar preços!";
    QTest::newRow("zero adjusted price")
        << 0.0 << true << "Para aplicar preços, todos os registros selecionados devem estar com a coluna \"Ajustado\" maior que zero!";
    QTest::newRow("negative adjusted price")
        << -1.0 << true << "Para aplicar preços, todos os registros selecionados devem estar com a coluna \"Ajustado\" maior que zero!";
}

void TestApplication::refusals()
{
    QFETCH(double, ajustado);
    QFETCH(bool, select);
    QFETCH(QString, message);
    Applying f;
    if (select) {
        f.set(1001, "SELECIONA", 1);
        f.set(1002, "SELECIONA", 1);
    }
    f.set(1002, "AJUSTADO", ajustado);
    QVERIFY(!f.apply());
    QCOMPARE(f.dialogs.texts().size(), 1);
    QVERIFY2(f.dialogs.texts().first().startsWith(message), qPrintable(f.dialogs.texts().first()));
    if (message.contains(QStringLiteral("Ajustado"))) {
        // How many, on a second line, and the first such row in focus on its "Ajustado".
        QCOMPARE(f.dialogs.texts().first().section(u'\r', 1),
                 QStringLiteral("1 registro(s) selecionado(s) sem \"Ajustado\" maior que zero; o primeiro está em foco na planilha."));
        const int source = f.form->grdPlanilha->focusedSourceRow();
        QVERIFY(source >= 0);
        QCOMPARE(f.form->MemPlanilha->value(source, f.form->MemPlanilha->fieldIndex(QStringLiteral("CODIGO_PRODUTO"))).toDouble(), 1002.0);
        QCOMPARE(f.form->grdPlanilha->focusedColumn(), f.form->grdPlanilha->columnIndex(QStringLiteral("viewPlanilhaAJUSTADO")));
    }
    QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
    QCOMPARE(f.price(11), 10.0);
}

void TestApplication::answerNoChangesNothing()
{
    Applying f;
    f.set(1001, "SELECIONA", 1);
    f.dialogs.answers = {DialogService::Answer::No};
    QVERIFY(!runGuarded(f.form.get(), [&] { f.form->btnAplicarPrecosClick(); }));
    QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
}

void TestApplication::companyFlagsInsertAndDelete()
{
    Applying f;
    f.db.exec(QStringLiteral("UPDATE DALVO_VEN.PARAMETROS SET INSERE_PRODUTO_BASE = 1, EXCLUI_PRODUTO_BASE = 1 WHERE CODIGO_EMPRESA = 1"));
    f.set(1001, "SELECIONA", 1);
    QVERIFY(f.apply());
    // 1002 (base price 20) inserted into child 11 with the unrounded formula value 24, situation 2.
    QCOMPARE(f.scalar(QStringLiteral("SELECT PRECO FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_TABELA_PRECO = 4 AND SEQUENCIAL_PRODUTO = 2")).toDouble(),
             24.0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT SITUACAO || '|' || PRECO_ANTERIOR FROM DALVO_VEN.AJUSTE_PRECO_ITEM WHERE SEQUENCIAL_PRODUTO = 2 "
                                     "AND ID_AJUSTE_PRECO = (SELECT ID_AJUSTE_PRECO FROM DALVO_VEN.AJUSTE_PRECO WHERE ID_TABELA_PRECO = 4)")).toString(),
             QStringLiteral("2|0"));
    QVERIFY(f.scalar(QStringLiteral("SELECT SEQUENCIAL_CONDICAO_PAGAMENTO FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_TABELA_PRECO = 4 "
                                    "AND SEQUENCIAL_PRODUTO = 2")).isNull());
    // 1005, only in the child: deleted after its line.
    QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.ITEM_PRECO WHERE SEQUENCIAL_ITEM_PRECO = 25")).toInt(), 0);
}

void TestApplication::brokenFormulaReportedPerProduct()
{
    Applying f(QStringLiteral("preco_base*(1+"));
    f.set(1001, "SELECIONA", 1);
    QVERIFY(f.apply());
    QStringList errors;
    for (const auto &s : f.dialogs.shown)
        if (s.icon == DialogService::Icon::Error) errors << s.text;
    QVERIFY(!errors.isEmpty());
    QVERIFY2(errors.first().startsWith(QStringLiteral("Falha no preço do produto de código 1001 da tabela 11 -> ")), qPrintable(errors.first()));
    QCOMPARE(f.price(21), 11.0); // no price written
    QCOMPARE(f.scalar(QStringLiteral("SELECT PRECO_CALCULADO FROM DALVO_VEN.AJUSTE_PRECO_ITEM WHERE SEQUENCIAL_PRODUTO = 1 AND ID_AJUSTE_PRECO = "
                                     "(SELECT ID_AJUSTE_PRECO FROM DALVO_VEN.AJUSTE_PRECO WHERE ID_TABELA_PRECO = 4)")).toDouble(), 0.0);
    QCOMPARE(f.price(32), 20.0); // the other child table is still processed: the base price of 1002
    QVERIFY2(f.dialogs.texts().last().startsWith(QStringLiteral("A tabela de referência foi atualizada, mas nem tudo foi gravado")),
             qPrintable(f.dialogs.texts().last()));
}

void TestApplication::finalMessageSaysWhatWasWritten_data()
{
    // The child formula, a trigger refusing child 12's writes (or none), and what the last box says: the
    // success text only when everything was written, otherwise each table that was not.
    QTest::addColumn<QString>("formula");
    QTest::addColumn<bool>("refuseChild12");
    QTest::addColumn<QString>("last");
    QTest::newRow("everything written") << "preco_base*(1+percentual_margem/100)" << false << "Atualização concluída com sucesso!";
    QTest::newRow("formula that does not parse") << "preco_base*(1+" << false
                                                 << "Tabela 11: 5 produto(s) sem preço gravado porque a fórmula não pôde ser usada";
    QTest::newRow("formula giving an error value") << "preco_base/0" << false
                                                   << "Tabela 11: 5 produto(s) sem preço gravado porque a fórmula deu valor de erro";
    QTest::newRow("a child table's writes refused") << "preco_base*(1+percentual_margem/100)" << true
                                                    << "Tabela 12: não foi atualizada por completo (0 produto(s) gravados antes da falha): recusado";
}

void TestApplication::finalMessageSaysWhatWasWritten()
{
    QFETCH(QString, formula);
    QFETCH(bool, refuseChild12);
    QFETCH(QString, last);
    Applying f(formula);
    if (refuseChild12) {
        QSqlQuery q(f.db.connection->database());
        QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER DALVO_VEN.FALHA BEFORE INSERT ON AJUSTE_PRECO WHEN NEW.ID_TABELA_PRECO = 6 "
                                      "BEGIN SELECT RAISE(ABORT, 'recusado'); END")));
    }
    f.set(1001, "SELECIONA", 1);
    // The confirmation, then "Ignorar os demais desta tabela" whenever a formula box offers it.
    f.dialogs.answers = {DialogService::Answer::Yes, DialogService::Answer::Yes, DialogService::Answer::Yes};
    QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnAplicarPrecosClick(); }));
    const QString shown = f.dialogs.texts().last();
    QVERIFY2(shown == last || shown.endsWith(u'\r' + last) || shown.contains(u'\r' + last + u'\r'), qPrintable(shown));
    if (last.startsWith(QStringLiteral("Atualização concluída"))) return;
    QVERIFY(!shown.contains(QStringLiteral("sucesso")));
    QCOMPARE(f.dialogs.shown.last().icon, DialogService::Icon::Warning);
    if (formula == u"preco_base/0") {
        QCOMPARE(f.price(21), 11.0); // no price written
        // Each product's box names the error value.
        QVERIFY(f.dialogs.texts().join(u'\n').contains(QStringLiteral("a fórmula deu o valor de erro #DIV/0!: preço não gravado")));
    }
}

void TestApplication::brokenFormulaIgnoreTheRest()
{
    Applying f(QStringLiteral("preco_base*(1+"));
    f.set(1001, "SELECIONA", 1);
    // The confirmation, then "Ignorar os demais desta tabela" on the first formula box.
    f.dialogs.answers = {DialogService::Answer::Yes, DialogService::Answer::Yes};
    QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnAplicarPrecosClick(); }));
    QStringList errors;
    for (const auto &b : f.dialogs.shown)
        if (b.icon == DialogService::Icon::Error) errors << b.text;
    const int rows = f.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO_ITEM WHERE ID_AJUSTE_PRECO = "
                                             "(SELECT ID_AJUSTE_PRECO FROM DALVO_VEN.AJUSTE_PRECO WHERE ID_TABELA_PRECO = 4)")).toInt();
    QVERIFY(rows >= 2);
    QCOMPARE(errors.size(), 2); // one box with the choice, one with the count
    QVERIFY(errors[0].startsWith(QStringLiteral("Falha no preço do produto de código ")));
    QCOMPARE(errors[1], QStringLiteral("Mais %1 produto(s) da tabela 11 ficaram sem o preço gravado pela mesma falha na fórmula.").arg(rows - 1));
    QVERIFY(f.dialogs.texts().last().contains(QStringLiteral("Tabela 11: %1 produto(s) sem preço gravado porque a fórmula não pôde ser usada").arg(rows)));
    QCOMPARE(f.price(21), 11.0); // no price written
    QCOMPARE(f.price(32), 20.0); // the other child table as always
}

void TestApplication::previewPanesShareTheWindow_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

void TestApplication::previewPanesShareTheWindow()
{
    QFETCH(QSize, screen);
    // Four tables; prices unchanged, lower, higher and in the thousands.
    PricePreview preview;
    const QStringList tables{QStringLiteral("100 - Referência"), QStringLiteral("101 - Atacado"), QStringLiteral("102 - Varejo"),
                             QStringLiteral("103 - Atacado Regional")};
    for (const QString &t : tables) {
        PricePreview::Table table;
        table.tabela = t;
        table.changed = 3;
        table.unchanged = 1;
        table.average = -2.0412;
        table.largestIncrease = 0.5917;
        table.largestDecrease = -7.2123;
        preview.tables << table;
        const double pairs[][2] = {{10, 10}, {10, 9.2788}, {10, 10.0592}, {1200, 1234.5}};
        int code = 1001;
        for (const auto &p : pairs) {
            PricePreview::Line l;
            l.tabela = t;
            l.codigo = QString::number(code++);
            l.descricao = QStringLiteral("Produto");
            l.hasAtual = l.hasNovo = true;
            l.atual = p[0];
            l.novo = p[1];
            l.resultado = QStringLiteral("calculado");
            preview.lines.push_back(l);
        }
    }
    TF_PreVisualizacao dialog(std::move(preview));
    dialog.resize(screen.width(), screen.height() - 60); // maximised, under a title bar and a panel
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCoreApplication::processEvents();
    // Every table of the summary in view, no scrolling.
    QTableWidget *summary = dialog.tblResumo;
    const int last = int(tables.size()) - 1;
    QVERIFY2(summary->rowViewportPosition(last) + summary->rowHeight(last) <= summary->viewport()->height(),
             qPrintable(QStringLiteral("última linha até %1, visível %2").arg(summary->rowViewportPosition(last) + summary->rowHeight(last))
                            .arg(summary->viewport()->height())));
    QCOMPARE(summary->verticalScrollBar()->maximum(), 0);
    // The detail has most of the height, the explanation a useful one.
    const int detail = dialog.grdPrevia->height(), explanation = dialog.txtExplicacao->height();
    QVERIFY2(detail > dialog.height() / 2, qPrintable(QStringLiteral("detalhe %1 de %2").arg(detail).arg(dialog.height())));
    QVERIFY2(explanation >= 6 * dialog.txtExplicacao->fontMetrics().lineSpacing(), qPrintable(QString::number(explanation)));
    QVERIFY(detail > 2 * explanation);
    // Numbers in the worksheet's format: "0,00", "-7,21", "0,59", "1.234,5000".
    GridModel *model = dialog.grdPrevia->gridModel();
    const int variacao = dialog.grdPrevia->columnIndex(QStringLiteral("viewPreviaVARIACAO"));
    const int novo = dialog.grdPrevia->columnIndex(QStringLiteral("viewPreviaPRECO_NOVO"));
    QStringList variations, prices;
    for (int r = 0; r < 4; ++r) {
        variations << model->displayText(r, variacao);
        prices << model->displayText(r, novo);
    }
    QCOMPARE(variations, (QStringList{QStringLiteral("0,00"), QStringLiteral("-7,21"), QStringLiteral("0,59"), QStringLiteral("2,88")}));
    QCOMPARE(prices.last(), QStringLiteral("1.234,5000"));
    // Alt keys unique in the window, and Alt+A (the form's "Aplicar Margem") applies nothing here.
    QStringList keys;
    for (QAbstractButton *b : dialog.findChildren<QAbstractButton *>()) {
        const qsizetype amp = b->text().indexOf(u'&');
        if (amp >= 0) keys << b->text().mid(amp + 1, 1).toLower();
    }
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    QVERIFY(!keys.contains(QStringLiteral("a")));
    QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("btnAplicar"))->text(), QStringLiteral("Aplicar &Preços"));
    QCOMPARE(summary->item(0, 8)->text(), QStringLiteral("-2,04%"));
    QCOMPARE(summary->item(0, 10)->text(), QStringLiteral("-7,21%"));
    // Every column of the summary in view, "Maior baixa" included, without scrolling sideways.
    QVERIFY(summary->horizontalHeader()->sectionViewportPosition(10) + summary->columnWidth(10) <= summary->viewport()->width());
    const QString pictures = qEnvironmentVariable("PRECIFICACAO_FIGURAS");
    if (!pictures.isEmpty()) dialog.grab().save(QStringLiteral("%1/previa-%2x%3.png").arg(pictures).arg(screen.width()).arg(screen.height()));
}

void TestApplication::historyProductRowsAlternate()
{
    // An entry with two products, expanded: its product rows alternate between the ordinary colour and
    // RGB 244 as the entries do, and each row has room above and below its text.
    Applying f;
    for (double code : {1001.0, 1002.0}) {
        f.set(code, "SELECIONA", 1);
        f.set(code, "AJUSTADO", 12.5);
    }
    QVERIFY(f.apply());
    f.form->pcPrincipal->setCurrentWidget(f.form->tbsHistorico);
    QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnLocalizaClick(); }));
    MasterDetailView *view = f.form->grdHistorico;
    view->expandAll();
    QTest::qWait(20);
    const QModelIndex master = view->model()->index(0, 0);
    QVERIFY(view->model()->rowCount(master) >= 3); // the captions, then two products
    const QImage image = view->viewport()->grab().toImage();
    auto colourOf = [&](int row) {
        const QRect r = view->visualRect(view->model()->index(row, 0, master));
        return image.pixelColor(r.left() + view->indentation() + 2, r.top() + 1);
    };
    QCOMPARE(colourOf(1), view->palette().color(QPalette::Base));
    QCOMPARE(colourOf(2), QColor(244, 244, 244));
    QVERIFY(view->visualRect(view->model()->index(1, 0, master)).height() >= view->fontMetrics().height() + 8);
}

void TestApplication::previewWindowThenApply()
{
    Applying f;
    f.set(1001, "SELECIONA", 1);
    f.set(1001, "AJUSTADO", 12.345678);
    int tables = 0, rows = 0;
    QString explanation, resultOfChild;
    // The preview window opens once the preview is computed: act on it as soon as it shows.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TF_PreVisualizacao *dialog = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TF_PreVisualizacao *>(w); d && d->isVisible()) dialog = d;
        if (!dialog) return;
        poll.stop();
        tables = dialog->tblResumo->rowCount();
        const QAbstractItemModel *m = dialog->grdPrevia->gridModel()->sourceModel();
        rows = m->rowCount();
        // The first product of child table 11: its explanation.
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toString().startsWith(QStringLiteral("11 ")) && m->index(r, 1).data().toString() == u"1001") {
                dialog->mostrarExplicacao(r);
                resultOfChild = m->index(r, 6).data().toString();
            }
        explanation = dialog->txtExplicacao->toPlainText();
        dialog->findChild<QPushButton *>(QStringLiteral("btnAplicar"))->click();
    });
    poll.start();
    f.dialogs.answers = {DialogService::Answer::Yes};
    QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnPreVisualizarClick(); }));
    QCOMPARE(tables, 3); // the reference table and its two children
    QVERIFY(rows >= 3);
    QCOMPARE(resultOfChild, QStringLiteral("calculado"));
    QVERIFY2(explanation.contains(QStringLiteral("preco_base (B8) = 12,345700")), qPrintable(explanation));
    QVERIFY2(explanation.contains(QStringLiteral("arredondado a 4 casas: 14,8148)")), qPrintable(explanation));
    // "Aplicar" ran the normal application, with its confirmation.
    QVERIFY(f.dialogs.shown.first().text.startsWith(QStringLiteral("Confirma a atualização")));
    QCOMPARE(f.dialogs.texts().last(), QStringLiteral("Atualização concluída com sucesso!"));
    QCOMPARE(f.price(11), 12.3457);
    QCOMPARE(f.price(21), 14.8148);
}

void TestApplication::tiesAreNotAnotherUsersChange_data()
{
    // Adjusted prices whose binary form lies just below or above a half at the fifth place.
    QTest::addColumn<double>("ajustado");
    QTest::newRow("96.15375") << 96.15375;
    QTest::newRow("19.99995") << 19.99995;
    QTest::newRow("52.07225") << 52.07225;
    QTest::newRow("18.27265") << 18.27265;
}

void TestApplication::tiesAreNotAnotherUsersChange()
{
    // Applied, then previewed and applied again without reloading: the price this form wrote is never
    // reported as changed by another user.
    QFETCH(double, ajustado);
    Applying f;
    f.set(1001, "SELECIONA", 1);
    f.set(1001, "AJUSTADO", ajustado);
    QVERIFY(f.apply());
    for (const bool preview : {true, false}) {
        f.dialogs.shown.clear();
        f.dialogs.answers = {DialogService::Answer::Yes};
        if (preview) {
            // The preview is closed as soon as it shows (it opens once its run is done).
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *d = qobject_cast<TF_PreVisualizacao *>(w); d && d->isVisible()) d->reject();
            });
            poll.start(20);
            QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnPreVisualizarClick(); }));
        } else {
            QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnAplicarPrecosClick(); }));
        }
        for (const QString &text : f.dialogs.texts()) QVERIFY2(!text.contains(QStringLiteral("outro usuário")), qPrintable(text));
    }
}

void TestApplication::pricesChangedByAnotherUser_data()
{
    QTest::addColumn<bool>("goOn");
    QTest::newRow("stop") << false;
    QTest::newRow("go on") << true;
}

void TestApplication::pricesChangedByAnotherUser()
{
    QFETCH(bool, goOn);
    Applying f;
    f.set(1001, "SELECIONA", 1);
    f.set(1002, "SELECIONA", 1);
    f.set(1001, "AJUSTADO", 15);
    f.set(1002, "AJUSTADO", 22);
    // Another clerk changes the price of 1002 through a connection of their own after the load.
    DbConnection other(QStringLiteral("outro-usuario"));
    other.setServerName(f.db.serverName());
    other.open();
    other.executeBlock(QStringLiteral("UPDATE DALVO_VEN.ITEM_PRECO SET PRECO = 21.5 WHERE SEQUENCIAL_ITEM_PRECO = 12"), {});
    f.dialogs.answers = {goOn ? DialogService::Answer::Yes : DialogService::Answer::No, DialogService::Answer::Yes};
    runGuarded(f.form.get(), [&] { f.form->btnAplicarPrecosClick(); });
    const QString warning = f.dialogs.shown.value(0).text;
    QVERIFY2(warning.startsWith(QStringLiteral("1 produto(s) tiveram o preço alterado por outro usuário desde a carga da planilha.")),
             qPrintable(warning));
    QVERIFY2(warning.contains(QStringLiteral("1002: 20,0000 → 21,5000")), qPrintable(warning));
    QCOMPARE(f.dialogs.shown.value(0).defaultAnswer, DialogService::Answer::No); // Enter never writes over it
    if (!goOn) {
        QCOMPARE(f.dialogs.shown.size(), 1); // stopped: nothing asked or written
        QCOMPARE(f.price(11), 10.0);
        QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
        return;
    }
    QCOMPARE(f.price(11), 15.0);
    QCOMPARE(f.dialogs.texts().last(), QStringLiteral("Atualização concluída com sucesso!"));
    // The history records the price the application replaced (the other user's), so an undo gives it back.
    QCOMPARE(f.scalar(QStringLiteral("SELECT PRECO_ANTERIOR FROM DALVO_VEN.HIST_PRECIFICACAO_PROD WHERE SEQUENCIAL_ITEM_PRECO = 12")).toDouble(), 21.5);
    // A second application without reloading: what this form wrote is not taken for another user's change.
    f.dialogs.shown.clear();
    f.dialogs.answers = {DialogService::Answer::Yes};
    QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnAplicarPrecosClick(); }));
    QVERIFY(f.dialogs.shown.first().text.startsWith(QStringLiteral("Confirma a atualização")));
}

void TestApplication::ownUndoIsNotAnotherUsersChange()
{
    // Loaded at 10; applied 12.3457, then 13; the later entry undone from this form (back to 12.3457): the
    // next application tells of no other user's change.
    Applying f;
    QAbstractItemModel *model = f.twoEntriesListed();
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 2);
    QVERIFY(model->setData(model->index(1, 0), Qt::Checked, Qt::CheckStateRole));
    f.dialogs.answers = {DialogService::Answer::Yes};
    QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnDesfazerAtualizacaoClick(); }));
    QCOMPARE(f.price(11), 12.3457);
    f.form->pcPrincipal->setCurrentWidget(f.form->tbsPlanilha);
    f.set(1001, "AJUSTADO", 14);
    f.dialogs.shown.clear();
    QVERIFY(f.apply());
    QVERIFY2(f.dialogs.shown.first().text.startsWith(QStringLiteral("Confirma a atualização")), qPrintable(f.dialogs.shown.first().text));
    QCOMPARE(f.price(11), 14.0);
}

void TestApplication::namesAndCellsGiveTheSamePrice()
{
    Applying byCell(QStringLiteral("B8*(1+B3/100)"));
    byCell.set(1001, "SELECIONA", 1);
    QVERIFY(byCell.apply());
    QCOMPARE(byCell.price(21), 12.0); // 10 + 20 %
}

void TestApplication::undoRestoresPricesAndChildren()
{
    Applying f;
    QAbstractItemModel *model = f.twoEntriesListed();
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 2);
    // Nothing ticked, then both ticked: refused.
    f.dialogs.shown.clear();
    QVERIFY(!runGuarded(f.form.get(), [&] { f.form->btnDesfazerAtualizacaoClick(); }));
    QVERIFY(model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(model->setData(model->index(1, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(!runGuarded(f.form.get(), [&] { f.form->btnDesfazerAtualizacaoClick(); }));
    QCOMPARE(f.dialogs.texts(), (QStringList{QStringLiteral("Não foi selecionado um registro."),
                                             QStringLiteral("É permitido selecionar apenas um registro para desfazer a atualização .")}));
    // The older entry alone; No keeps everything.
    QVERIFY(model->setData(model->index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    f.dialogs.answers = {DialogService::Answer::No};
    QVERIFY(!runGuarded(f.form.get(), [&] { f.form->btnDesfazerAtualizacaoClick(); }));
    QCOMPARE(model->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(f.price(11), 13.0);
    // The later entry changed the product again: told, with "Não" as the default; "Não" writes nothing.
    const QString later = QStringLiteral("1 produto(s) foram alterados depois desta atualização.\r1001: 12,3457 → 13,0000\rDeseja desfazer mesmo assim?");
    f.dialogs.shown.clear();
    f.dialogs.answers = {DialogService::Answer::Yes, DialogService::Answer::No};
    QVERIFY(!runGuarded(f.form.get(), [&] { f.form->btnDesfazerAtualizacaoClick(); }));
    QCOMPARE(f.dialogs.shown.size(), 2);
    QCOMPARE(f.dialogs.shown[1].text, later);
    QCOMPARE(f.dialogs.shown[1].defaultAnswer, DialogService::Answer::No);
    QCOMPARE(f.price(11), 13.0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HIST_PRECIFICACAO_PROD")).toInt(), 2);
    f.dialogs.answers = {DialogService::Answer::Yes, DialogService::Answer::Yes};
    QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnDesfazerAtualizacaoClick(); }));
    // The older entry's previous price goes back over the later one; the child follows; the list is refreshed.
    QCOMPARE(f.price(11), 10.0);
    QCOMPARE(f.price(21), 12.0);
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HIST_PRECIFICACAO_PROD")).toInt(), 1);
}

void TestApplication::applicationShowsProgressAndKeepsInputOut()
{
    Applying f;
    f.set(1001, "SELECIONA", 1);
    // While the application runs, the busy panel with its progress bar is over the form, and a click on the
    // form does not reach it (the operation is modal to the user).
    bool panelSeen = false, barSeen = false, clickSwallowed = false;
    QTimer::singleShot(0, f.form.get(), [&] {
        auto *panel = f.form->findChild<QFrame *>(QStringLiteral("BusyProgress"));
        panelSeen = panel && panel->isVisible();
        barSeen = panel && panel->findChild<QProgressBar *>(QStringLiteral("BusyProgressBar"));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), f.form->btnAplicarPrecos->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        clickSwallowed = QCoreApplication::sendEvent(f.form->btnAplicarPrecos, &press) && !f.form->btnAplicarPrecos->isDown();
    });
    QVERIFY(f.apply());
    QVERIFY(panelSeen);
    QVERIFY(barSeen);
    QVERIFY(clickSwallowed);
    QVERIFY(!f.form->findChild<QFrame *>(QStringLiteral("BusyProgress"))); // gone afterwards
    QCOMPARE(f.dialogs.texts().last(), QStringLiteral("Atualização concluída com sucesso!"));
}


namespace {
// A second table of company 1, 15 (key 7, item 71 of product 1001 at 70), with a child table 16 (key 8).
void addSecondTable(Applying &f)
{
    f.db.exec(QStringLiteral(
        "INSERT INTO DALVO_VEN.TABELA_PRECO (SEQUENCIAL_TABELA_PRECO, CODIGO_EMPRESA, NUMERO_TABELA, DESCRICAO, ID_TIPO_TABELA,"
        "  TIPO_PRECO, SEQUENCIAL_TABELA_BASE, ATUALIZA_CONFORME_TABELA_BASE, FORMULA, FORMULA_VALIDA, PERCENTUAL_MARGEM) VALUES"
        "  (7, 1, 15, 'Outra Tabela', 1, 'UN', NULL, 0, NULL, 'S', 0), (8, 1, 16, 'Filha da Outra', 1, 'UN', 7, 1, 'preco_base*3', 'S', 0);"
        "INSERT INTO DALVO_VEN.ITEM_PRECO (SEQUENCIAL_ITEM_PRECO, SEQUENCIAL_TABELA_PRECO, SEQUENCIAL_PRODUTO, PRECO) VALUES"
        "  (71, 7, 1, 70), (81, 8, 1, 1)"));
}

// Types `text` into a code field as the user does (focus, select, keys), and leaves the focus there.
void typeInto(TNumEdit *edit, const QString &text)
{
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    QTest::keyClicks(edit, text);
}
} // namespace

void TestApplication::tableSwitchedAfterLoad_data()
{
    // After the worksheet of table 10 (warehouse 1) was loaded, a field is changed, then a write is asked for.
    QTest::addColumn<QString>("field");     // the field changed
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("leaveField");   // the field is left before the command (its check runs then)
    QTest::addColumn<QString>("command");   // how the write is asked for
    QTest::newRow("table typed and left, Aplicar clicked") << "table" << "15" << true << "click";
    QTest::newRow("table typed, Alt+P from the field") << "table" << "15" << false << "altP";
    QTest::newRow("table typed and left, preview") << "table" << "15" << true << "preview";
    QTest::newRow("table cleared, Aplicar clicked") << "table" << "0" << true << "click";
    QTest::newRow("warehouse of the same company, Aplicar clicked") << "warehouse" << "9" << true << "click";
    QTest::newRow("warehouse typed, Alt+P from the field") << "warehouse" << "9" << false << "altP";
}

void TestApplication::tableSwitchedAfterLoad()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, leaveField);
    QFETCH(QString, command);
    Applying f;
    addSecondTable(f);
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    f.set(1001, "SELECIONA", 1);
    f.set(1001, "AJUSTADO", 12.5);
    TNumEdit *edit = field == u"table" ? f.form->edtNumeroTabela : f.form->edtAlmoxarifado;
    typeInto(edit, typed);
    if (leaveField) QTest::keyClick(edit, Qt::Key_Tab);
    f.dialogs.shown.clear();
    f.dialogs.answers = {DialogService::Answer::Yes, DialogService::Answer::Yes};
    auto ask = [&] {
        if (command == u"altP") {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
            QTest::qWait(300); // a button pressed by its mnemonic clicks once its press is drawn
        }
        else if (command == u"preview") runGuarded(f.form.get(), [&] { f.form->btnPreVisualizarClick(); });
        else f.form->btnAplicarPrecos->click();
    };
    ask();
    // Refused, naming the table loaded; nothing asked, nothing written anywhere.
    QVERIFY2(f.dialogs.shown.size() == 1, qPrintable(f.dialogs.texts().join(u'|') + u'/' + (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString())));
    const QString refusal = f.dialogs.shown.first().text;
    QVERIFY2(refusal.startsWith(QStringLiteral("A planilha foi carregada para a Tabela \"10 - Tabela Teste\" do almoxarifado 1")),
             qPrintable(refusal));
    QVERIFY2(refusal.contains(QStringLiteral("Nada foi gravado.")), qPrintable(refusal));
    QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), 0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.AJUSTE_PRECO")).toInt(), 0);
    QCOMPARE(f.price(11), 10.0);
    QCOMPARE(f.price(71), 70.0);
    QCOMPARE(f.price(81), 1.0);
    QCOMPARE(f.value(1001, "AJUSTADO"), 12.5); // the clerk's work is still there

    // The loaded table and warehouse typed back: the application writes table 10's rows under table 10.
    typeInto(edit, field == u"table" ? QStringLiteral("10") : QStringLiteral("1"));
    QTest::keyClick(edit, Qt::Key_Tab);
    f.dialogs.shown.clear();
    f.dialogs.answers = {DialogService::Answer::Yes};
    QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnAplicarPrecosClick(); }));
    QVERIFY2(f.dialogs.shown.first().text.contains(QStringLiteral("na Tabela \"10 - Tabela Teste\"")), qPrintable(f.dialogs.shown.first().text));
    QCOMPARE(f.scalar(QStringLiteral("SELECT group_concat(SEQUENCIAL_TABELA_PRECO) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toString(),
             QStringLiteral("1"));
    QCOMPARE(f.price(11), 12.5);
    QCOMPARE(f.price(21), 15.0); // table 11, the child of table 10, follows
    QCOMPARE(f.price(71), 70.0);
    QCOMPARE(f.price(81), 1.0);  // table 16, the child of table 15, does not
}

void TestApplication::localizaRunsTheFieldsCheck_data()
{
    // A new form (warehouse 1 by default, the focus in the table field): a code typed and "Localiza" pressed
    // without leaving the field.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("altL");       // Alt+L from the field, or a click on the toolbar button
    QTest::addColumn<int>("rows");        // rows loaded
    QTest::addColumn<QString>("message"); // the one box shown, if any
    QTest::newRow("table, Alt+L") << "table" << "10" << true << 2 << QString();
    QTest::newRow("table, click") << "table" << "10" << false << 2 << QString();
    QTest::newRow("unknown table, Alt+L") << "table" << "99" << true << 0
                                          << QStringLiteral("Número de Tabela não localizado!\rVerifique se o número foi digitado corretamente.");
    QTest::newRow("unknown warehouse, click") << "warehouse" << "77" << false << 0 << QStringLiteral("O almoxarifado informado não foi encontrado!");
}

void TestApplication::localizaRunsTheFieldsCheck()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, altL);
    QFETCH(int, rows);
    QFETCH(QString, message);
    WorksheetFixture db;
    ScriptedDialogService dialogs;
    TF_PrecificacaoProdutos form(*db.connection);
    form.resize(1400, 700);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    typeInto(form.edtAlmoxarifado, QStringLiteral("1"));
    QTest::keyClick(form.edtAlmoxarifado, Qt::Key_Tab);
    if (field == u"warehouse") {
        typeInto(form.edtNumeroTabela, QStringLiteral("10"));
        QTest::keyClick(form.edtNumeroTabela, Qt::Key_Tab);
    }
    typeInto(field == u"table" ? form.edtNumeroTabela : form.edtAlmoxarifado, typed);
    dialogs.shown.clear();
    if (altL) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier);
        QTest::qWait(300); // a button pressed by its mnemonic clicks once its press is drawn
    } else {
        form.btnLocaliza->click();
    }
    QVERIFY2(form.MemPlanilha->recordCount() == rows, qPrintable(dialogs.texts().join(u'|') + u'/' + form.edtAlmoxarifado->text() + u'/' + form.edtNumeroTabela->text() + u'/' + (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString())));
    QCOMPARE(dialogs.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (rows > 0) QCOMPARE(form.lblTabelaPreco->text(), QStringLiteral("Tabela Teste"));
}

void TestApplication::oneWriteAtATime_data()
{
    // While form A writes (its progress keeps the event loop turning), form B of the same connection asks
    // for a write of its own.
    QTest::addColumn<QString>("first");  // what A runs
    QTest::addColumn<QString>("second"); // what B asks for meanwhile
    QTest::newRow("B applies during A's preview") << "preview" << "apply";
    QTest::newRow("B applies during A's application") << "apply" << "apply";
    QTest::newRow("B previews during A's application") << "apply" << "preview";
    QTest::newRow("B loads during A's application") << "apply" << "load";
}

void TestApplication::oneWriteAtATime()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    Applying f;
    f.set(1001, "SELECIONA", 1);
    f.set(1001, "AJUSTADO", 12.5);
    TF_PrecificacaoProdutos b(*f.db.connection);
    b.show();
    b.edtAlmoxarifado->setText(QStringLiteral("1"));
    QVERIFY(runGuarded(&b, [&] { b.edtAlmoxarifadoExit(); }));
    b.edtNumeroTabela->setText(QStringLiteral("10"));
    QVERIFY2(runGuarded(&b, [&] { b.edtNumeroTabelaExit(); }), qPrintable(f.dialogs.texts().join(u'|') + b.edtAlmoxarifado->text()));
    QVERIFY(runGuarded(&b, [&] { b.btnLocalizaClick(); }));
    MemTable *bm = b.MemPlanilha;
    for (int r = 0; r < bm->recordCount(); ++r) {
        if (bm->value(r, QStringLiteral("CODIGO_PRODUTO")).toDouble() != 1002) continue;
        bm->setCurrentRow(r);
        bm->setFieldValue(QStringLiteral("SELECIONA"), 1);
        bm->setFieldValue(QStringLiteral("AJUSTADO"), 33.0);
        bm->post();
    }
    // B's command runs from the event loop while A's write is under way; the preview window that A opens
    // afterwards is closed without applying.
    bool ranDuringA = false;
    QString told;
    QTimer::singleShot(0, [&] {
        ranDuringA = !f.db.connection->writeInProgress().isEmpty();
        const qsizetype before = f.dialogs.shown.size();
        f.dialogs.answers = {DialogService::Answer::Yes, DialogService::Answer::Yes, DialogService::Answer::Yes};
        if (second == u"apply") runGuarded(&b, [&] { b.btnAplicarPrecosClick(); });
        else if (second == u"preview") runGuarded(&b, [&] { b.btnPreVisualizarClick(); });
        else runGuarded(&b, [&] { b.btnLocalizaClick(); });
        if (f.dialogs.shown.size() > before) told = f.dialogs.shown[before].text;
        f.dialogs.answers = {DialogService::Answer::Yes};
    });
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TF_PreVisualizacao *>(w); d && d->isVisible()) d->reject();
    });
    poll.start();
    f.dialogs.answers = {DialogService::Answer::Yes};
    if (first == u"preview") QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnPreVisualizarClick(); }));
    else QVERIFY(runGuarded(f.form.get(), [&] { f.form->btnAplicarPrecosClick(); }));
    poll.stop();
    QVERIFY2(ranDuringA, "B's command did not run while A was writing");
    QVERIFY2(told.startsWith(QStringLiteral("Aguarde: ")) && told.contains(QStringLiteral("nada foi feito")), qPrintable(told));
    QCOMPARE(b.MemPlanilha->recordCount(), 2); // B's worksheet as it was
    // What the database holds: A's application only (or nothing after A's preview), never B's rows.
    const int entries = first == u"apply" ? 1 : 0;
    QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), entries);
    QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HIST_PRECIFICACAO_PROD")).toInt(), entries);
    QCOMPARE(f.price(11), first == u"apply" ? 12.5 : 10.0);
    QCOMPARE(f.price(12), 20.0);
    // Once A is done, B writes.
    f.dialogs.answers = {DialogService::Answer::Yes};
    QVERIFY(runGuarded(&b, [&] { b.btnAplicarPrecosClick(); }));
    QCOMPARE(f.price(12), 33.0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM DALVO_VEN.HISTORICO_PRECIFICACAO")).toInt(), entries + 1);
}

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
