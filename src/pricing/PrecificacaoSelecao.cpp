// The top panel of the pricing form: warehouse and reference table, grouping choice, form show.

#include "U_PrecificacaoProdutos.h"

#include "PricingTexts.h"

#include "BandedGrid.h"
#include "C_PesquisaGlobal7.h"
#include "DbConnection.h"
#include "DialogService.h"
#include "MainTable.h"
#include "NumEdit.h"
#include "SharedRoutines.h"
#include "SilentAbort.h"
#include "SqlStatement.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLocale>
#include <QTabWidget>

namespace {
// Label text shown when no warehouse or price table is set.
const QString nenhum = QStringLiteral("<Nenhum>");

// The trimmed text as a number; 0 when it does not convert.
double numberOf(const QString &text)
{
    bool ok = false;
    const QString t = text.trimmed();
    // Brazilian format is tried first ("1.234" gives 1234), then the C locale ("1234.5"); text
    // that neither accepts gives 0.
    double v = QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(t, &ok); // the codes as the screen shows them
    if (!ok) v = QLocale::c().toDouble(t, &ok);
    return ok ? v : 0;
}

bool isWholeNonZero(const QString &text)
{
    bool ok = false;
    // Only plain integer text passes: "12" is true, while "0", "" and "1,5" are false.
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok && v != 0;
}

QString avisoAlmoxarifado()
{
    return QStringLiteral("É necessário informar um \"Almoxarifado\".");
}
} // namespace

QString TF_PrecificacaoProdutos::tituloAvisoFormula(const QString &numero, const QString &descricao)
{
    return PricingTexts::avisoFormula(numero, descricao);
}

// Order matters here. The worksheet page comes first, then server dates and reset flags, then the
// default grouping. After that the company's default warehouse is loaded and edtAlmoxarifadoExit
// fills its label and company. Focus is set last.
void TF_PrecificacaoProdutos::FormShow()
{
    pcPrincipal->setCurrentWidget(tbsPlanilha);
    const QDate today = ServerDateTime(m_connection).date();
    Data->setDate(today);
    DataFinal->setDate(today);
    Alteracao = false;
    vFormulaValida = false;
    cbAgrupamento->setCurrentIndex(0);
    setGroupingByChoice(0);
    {
        SqlStatement st(m_connection, QStringLiteral("SELECT ALMOXARIFADO_PADRAO FROM DALVO_VEN.PARAMETROS WHERE CODIGO_EMPRESA = :codigo_empresa"));
        st.setParam(QStringLiteral("codigo_empresa"), double(GetEmpresa(m_connection)));
        st.open();
        // With no parameter row or a null value, the warehouse field keeps its text.
        if (st.next() && !st.value(0).isNull()) edtAlmoxarifado->setText(QString::number(st.value(0).toLongLong()));
    }
    edtAlmoxarifadoExit();
    // Focus goes to the table number once a nonzero warehouse is set, otherwise to the warehouse,
    // and only when that widget can take it.
    QWidget *target = isWholeNonZero(edtAlmoxarifado->text()) ? static_cast<QWidget *>(edtNumeroTabela) : edtAlmoxarifado;
    if (target->isEnabled() && target->isVisible()) target->setFocus();
}

void TF_PrecificacaoProdutos::edtAlmoxarifadoExit()
{
    // A zero code shows "<Nenhum>" and leaves vEmpresaAlmoxarifado as it was.
    const double code = double(edtAlmoxarifado->Value());
    if (code == 0) {
        lblDescAlmoxarifado->setText(nenhum);
        return;
    }
    const QVariant name = LookupField(m_connection, QStringLiteral("DALVO_MAT.ALMOXARIFADO"), QStringLiteral("nome"),
                                      QStringLiteral("codigo_almoxarifado"), QString(), code);
    if (!name.isNull()) {
        lblDescAlmoxarifado->setText(name.toString());
        const QVariant company = LookupField(m_connection, QStringLiteral("DALVO_MAT.ALMOXARIFADO"), QStringLiteral("codigo_empresa"),
                                             QStringLiteral("codigo_almoxarifado"), QString(), code);
        // The company code goes through numberOf, so a value that does not convert gives 0.
        vEmpresaAlmoxarifado = numberOf(company.toString());
        return;
    }
    // An unknown code clears the label, zeroes the company and returns focus to the field.
    DialogService::instance().information(this, QStringLiteral("O almoxarifado informado não foi encontrado!"), windowTitle());
    lblDescAlmoxarifado->clear();
    vEmpresaAlmoxarifado = 0;
    edtAlmoxarifado->setFocus();
}

void TF_PrecificacaoProdutos::btnAlmoxarifadoClick()
{
    const QVariant v = F_PesquisaGlobal7->Open(
        QStringLiteral("SELECT CODIGO_ALMOXARIFADO AS \"Código\", NOME AS \"Descrição\", CODIGO_EMPRESA AS \"Empresa\" "
                       "FROM DALVO_MAT.ALMOXARIFADO WHERE ATIVO = 1 ORDER BY CODIGO_ALMOXARIFADO"),
        1, 2, 3, pgStyle::pgWordSearch, QString());
    // A null result leaves the warehouse unchanged; otherwise the same exit handling as typing
    // runs.
    if (v.isNull()) return;
    edtAlmoxarifado->setValue(v.toDouble());
    edtAlmoxarifadoExit();
}

void TF_PrecificacaoProdutos::edtNumeroTabelaExit()
{
    // A table number without a warehouse is refused: it is cleared and the handler aborts.
    if (numberOf(edtAlmoxarifado->text()) == 0 && edtNumeroTabela->Value() != 0) {
        DialogService::instance().information(this, avisoAlmoxarifado(), windowTitle());
        edtNumeroTabela->clear();
        edtAlmoxarifado->setFocus();
        throw SilentAbort();
    }
    // Reset first, so every failing path below leaves no table sequence selected.
    vSequencialTabelaPreco = 0;
    if (edtNumeroTabela->Value() == 0) {
        // A zero or empty number is normalised to the text "0".
        edtNumeroTabela->setText(QStringLiteral("0"));
        vFormulaValida = false;
        lblTabelaPreco->setText(nenhum);
        return;
    }
    QString descricao, formulaValida;
    double sequencial = 0;
    bool found = false;
    {
        SqlStatement st(m_connection,
                        QStringLiteral("SELECT SEQUENCIAL_TABELA_PRECO, NUMERO_TABELA, DESCRICAO, CODIGO_EMPRESA, FORMULA_VALIDA "
                                       "FROM DALVO_VEN.TABELA_PRECO WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA AND NUMERO_TABELA = :NUMERO_TABELA"));
        // The table is looked up by the warehouse's company and the number text as typed.
        st.setParam(QStringLiteral("CODIGO_EMPRESA"), vEmpresaAlmoxarifado);
        st.setParam(QStringLiteral("NUMERO_TABELA"), edtNumeroTabela->text());
        st.open();
        if (st.next()) {
            found = true;
            sequencial = st.value(QStringLiteral("SEQUENCIAL_TABELA_PRECO")).toDouble();
            descricao = st.value(QStringLiteral("DESCRICAO")).toString();
            formulaValida = st.value(QStringLiteral("FORMULA_VALIDA")).toString();
        }
    }
    if (!found) {
        DialogService::instance().warning(this, QStringLiteral("Número de Tabela não localizado!\rVerifique se o número foi digitado corretamente."),
                                          QStringLiteral(" Atenção "));
        edtNumeroTabela->setFocus();
        lblTabelaPreco->clear();
        vFormulaValida = false;
        return;
    }
    lblTabelaPreco->setText(descricao);
    vSequencialTabelaPreco = sequencial;
    // Only "N" marks the formula invalid; any other value, empty included, counts as valid. An
    // invalid table is warned about, cleared and aborted.
    vFormulaValida = formulaValida != u"N";
    if (formulaValida == u"N") {
        warn(tituloAvisoFormula(edtNumeroTabela->text(), descricao));
        edtNumeroTabela->setFocus();
        vSequencialTabelaPreco = 0;
        lblTabelaPreco->clear();
        vFormulaValida = false;
        throw SilentAbort();
    }
    // Only the first row's TIPO_PRECO is kept, empty when there is no row; the statement is closed
    // right after.
    m_tabelaPreco = std::make_unique<SqlStatement>(m_connection, m_connection.catalogue().text(QStringLiteral("tabela_preco_base")));
    m_tabelaPreco->setParam(QStringLiteral("CODIGO_EMPRESA"), vEmpresaAlmoxarifado);
    m_tabelaPreco->setParam(QStringLiteral("SEQUENCIAL_TABELA_PRECO"), vSequencialTabelaPreco);
    m_tabelaPreco->open();
    m_tipoPrecoReferencia = m_tabelaPreco->next() ? m_tabelaPreco->value(QStringLiteral("TIPO_PRECO")).toString() : QString();
    m_tabelaPreco->close();
}

void TF_PrecificacaoProdutos::btnPesquisaNumeroTabelaClick()
{
    if (!isWholeNonZero(edtAlmoxarifado->text())) {
        DialogService::instance().information(this, avisoAlmoxarifado(), windowTitle());
        edtNumeroTabela->clear();
        edtAlmoxarifado->setFocus();
        throw SilentAbort();
    }
    edtNumeroTabela->setFocus();
    // The company code is the only value written into a statement: as a number.
    const QString sql = QStringLiteral("SELECT TP.NUMERO_TABELA AS \"Número Tabela\", TP.DESCRICAO AS \"Descrição\" "
                                       "FROM DALVO_VEN.TABELA_PRECO TP WHERE TP.CODIGO_EMPRESA = %1 AND TP.CANCELADO = 0 ORDER BY 1")
                            .arg(qlonglong(vEmpresaAlmoxarifado));
    const QVariant v = F_PesquisaGlobal7->Open(sql, 1, 2, 3, pgStyle::pgWordSearch, QString());
    if (v.isNull()) return;
    // The chosen value becomes integer text and then goes through the same checks as a typed
    // number.
    edtNumeroTabela->setText(QString::number(v.toLongLong()));
    edtNumeroTabelaExit();
}

void TF_PrecificacaoProdutos::setGroupingByChoice(int choice)
{
    const int familia = grdPlanilha->columnIndex(QStringLiteral("viewPlanilhaDESCRICAO_FAMILIA"));
    const int grupo = grdPlanilha->columnIndex(QStringLiteral("viewPlanilhaGRUPO_PRODUTO"));
    const int linha = grdPlanilha->columnIndex(QStringLiteral("viewPlanilhaDESCRICAO_LINHA"));
    // Choice 1 groups by product line; any other value groups by family, then product group.
    if (choice == 1) grdPlanilha->setGrouping({linha});
    else grdPlanilha->setGrouping({familia, grupo});
}

void TF_PrecificacaoProdutos::cbAgrupamentoPropertiesCloseUp()
{
    setGroupingByChoice(cbAgrupamento->currentIndex());
    // Regrouping is followed by expanding every group, so no rows stay hidden.
    grdPlanilha->expandAll();
}
