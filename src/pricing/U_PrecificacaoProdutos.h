#pragma once

#include "C_EntryGridXE.h"
#include "GridDelegate.h"
#include "PriceApplication.h"
#include "PricingReport.h"

#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QHash>

class BandedGrid;
class ExclusiveWrite;
class BusyProgress;
class FormulaWorkbook;
class SqlStatement;
class DbConnection;
class MasterDetailModel;
class MasterDetailView;
class MemTable;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QPushButton;
class TWholeSpinBox;
class QTabWidget;
class TNumEdit;

// The product pricing worksheet ("Precificação Produtos"): pick a warehouse and a reference price table,
// load every product of the table with stock, purchases, sales and prices into MemPlanilha, and present it
// in the banded worksheet grid. Split by concern over several files: the form and its controls (this
// file), the selection of warehouse and table, the load, and the presentation.
class TF_PrecificacaoProdutos : public TCF_EntryGridXE
{
    Q_OBJECT
public:
    explicit TF_PrecificacaoProdutos(DbConnection &connection, QWidget *parent = nullptr);
    ~TF_PrecificacaoProdutos() override;

    // Form state.
    double vEmpresaAlmoxarifado = 0;
    double vSequencialTabelaPreco = 0;
    bool Alteracao = false;
    bool vFormulaValida = false;
    bool vAtualizouFilha = false;
    double tabela_preco = 0;
    double vid_ajuste_preco = 0;

    // What the worksheet in MemPlanilha was loaded for ("&Localiza"): the application, the preview and their
    // questions use it, never the fields' current text. A table or warehouse changed in the fields after the
    // load leaves the worksheet as it is and is refused by them until the worksheet is loaded again.
    struct CargaPlanilha
    {
        bool carregada = false;
        double almoxarifado = 0, empresa = 0, sequencialTabela = 0;
        QString numeroTabela, descricaoTabela, tipoPrecoReferencia;
    };
    CargaPlanilha vCarga;

    // Controls (object names as the form defines them).
    QTabWidget *pcPrincipal = nullptr;
    QWidget *tbsPlanilha = nullptr;
    QWidget *tbsHistorico = nullptr;
    QFrame *pnlTop = nullptr;
    QLabel *lblAlmoxarifado = nullptr;
    TNumEdit *edtAlmoxarifado = nullptr;
    QToolButton *btnAlmoxarifado = nullptr;
    QLabel *lblDescAlmoxarifado = nullptr;
    QLabel *Label1 = nullptr;
    TNumEdit *edtNumeroTabela = nullptr;
    QToolButton *btnPesquisaNumeroTabela = nullptr;
    QLabel *lblTabelaPreco = nullptr;
    QFrame *pnParametros = nullptr;
    QComboBox *cbAgrupamento = nullptr;
    TWholeSpinBox *edtMedia = nullptr;
    QComboBox *cbBaseCalculo = nullptr;
    TWholeSpinBox *edtMargem = nullptr;
    QPushButton *btnAplicarMargem = nullptr;
    QPushButton *btnRecalcularMargem = nullptr;
    QPushButton *btnAplicarPrecos = nullptr;
    QPushButton *btnPreVisualizar = nullptr;
    BandedGrid *grdPlanilha = nullptr;
    MemTable *MemPlanilha = nullptr;
    QFrame *pnlSelecaoRomaneios = nullptr;
    QToolButton *b_SelecionarTodos = nullptr;
    QToolButton *b_DesmarcarTodos = nullptr;
    QToolButton *b_InverterSelecao = nullptr;
    QToolButton *b_Expandir = nullptr;
    QToolButton *b_Retrair = nullptr;
    QToolButton *btnExportaExcel = nullptr;
    QDateEdit *Data = nullptr;
    QDateEdit *DataFinal = nullptr;
    QPushButton *btnDesfazerAtualizacao = nullptr;
    MasterDetailView *grdHistorico = nullptr;
    MasterDetailModel *historicoModel = nullptr;

    // Selection (top panel).
    void FormShow();
    void edtAlmoxarifadoExit();
    void btnAlmoxarifadoClick();
    void edtNumeroTabelaExit();
    void btnPesquisaNumeroTabelaClick();
    void cbAgrupamentoPropertiesCloseUp();

    // Load.
    void btnLocalizaClick();
    // A command pressed by its shortcut leaves the focus in a code field: its check runs first, as leaving the
    // field would. Stops silently when the check refused the code (its message was shown).
    void ConferirCampos();
    // Refuses (message, silent abort) when the fields no longer name the table and warehouse loaded.
    void ConferirPlanilhaCarregada();
    // Refuses when another form of the module is writing on the connection (one write at a time).
    void ExigirBancoLivre();

    // Margins and prices.
    void RecalcularLinha(bool copiarAjustado);
    int ContarSelecionados();
    void btnAplicarMargemClick();
    void btnRecalcularMargemClick();
    void MemPlanilhaBeforePost();
    void viewPlanilhaEditValueChanged(int column);
    void viewPlanilhaFocusedItemChanged(int previous, int current);

    // Applying prices and the child tables.
    void btnAplicarPrecosClick();
    void btnPreVisualizarClick();
    QList<PriceToApply> LinhasParaAplicar(QStringList *codes);
    // The same settings drive the preview and the application, so both see one outcome.
    void ConfigurarAplicacao(PriceApplication &application) const;
    bool ExisteAjustadoInvalido();
    // Set by ExisteAjustadoInvalido: how many selected rows lack an "Ajustado" above zero, and the first.
    int m_ajustadosInvalidos = 0;
    int m_primeiroAjustadoInvalido = -1;
    void VerificarPrecosAlterados(const QList<PriceToApply> &rows, const QStringList &codes);
    bool AtualizarTabelasFilhas(double tabelaBase);
    std::unique_ptr<FormulaWorkbook> XLS; // the formula workbook, for the life of the form

    // History undo.
    int ContarHistoricoSelecionado();
    void btnDesfazerAtualizacaoClick();

    // Presentation.
    void MarcarTodos(int Valor);
    void InverterSelecao();
    void b_ExpandirClick();
    void b_RetrairClick();
    void btnExportaExcelClick();
    void pcPrincipalChange();

    static QString tituloAvisoFormula(const QString &numero, const QString &descricao);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTopPanel(QWidget *page);
    void buildParameters(QWidget *page);
    void buildSelectionBar();
    void buildHistoryPage();
    void configureWorksheetGrid();
    void viewPlanilhaCustomDrawCell(GridCellDraw &cell) const;
    void carregarPlanilha();
    void listarHistorico();
    // Marks the connection as written by this form for the life of `w`; refused with a message otherwise.
    void TomarGravacao(std::optional<ExclusiveWrite> &w, const QString &what);
    void setGroupingByChoice(int choice);
    // Runs a handler as the user interface loop does (silent abort, error box).
    void guard(const std::function<void()> &handler);
    void command(const std::function<void()> &handler);
    void warn(const QString &text, const QString &title = {});
    void forEachFilteredRecord(const std::function<void(int)> &f);
    // The selected-row walk: filtered records in view order whose selection box reads "1".
    void forEachSelectedRow(const std::function<void()> &act);
    void forEachHistoryEntry(const std::function<void(bool selected)> &f);

    DbConnection &m_connection;
    // Q_TabelaPreco: the reference table's own base-table row, read when a table is accepted.
    std::unique_ptr<SqlStatement> m_tabelaPreco;
    QString m_tipoPrecoReferencia;
    MemTable *m_historico = nullptr;        // Q_Historico: the entries of the period (local copy)
    MemTable *m_historicoProduto = nullptr; // Q_HistoricoProduto: their product rows
    int m_colSituacao = -1;
    QHash<qint64, QVariant> m_precosGravados; // prices this form wrote since the load (applied or undone), by item
};

extern TF_PrecificacaoProdutos *F_PrecificacaoProdutos;

// How the write side reports on the form: the error box, and the progress over the form.
class FormPricingReport : public PricingReport
{
public:
    FormPricingReport(QWidget *form, BusyProgress *busy);
    void error(const QString &message) override;
    // The box of a formula that cannot be set offers "Ignorar os demais desta tabela": the table's other
    // failures are then counted, and one box with the count closes the table.
    void formulaError(const QString &tableNumber, const QString &message) override;
    void childTableDone(const QString &tableNumber) override;
    void progress(const QString &unit, qint64 done, qint64 total) override;

private:
    QWidget *m_form;
    BusyProgress *m_busy;
    QString m_ignoredTable;
    int m_ignored = 0;
};
