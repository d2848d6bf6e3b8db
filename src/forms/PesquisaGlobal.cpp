/*
 * Builds a modal lookup dialog that wraps a caller's query as an inline view, lists its rows and
 * returns one field of the row the user accepts. The query is kept as a list of lines holding a
 * WHERE marker and an ORDER BY marker; search replaces the lines between the markers with a new
 * condition, sort replaces everything from the last ORDER BY marker on, and openResult joins the
 * lines again and reloads the model. Open must run first, because it sets up the lines; search
 * throws when the markers are absent. Keys are caught by an event filter installed on the dialog
 * and on each child existing when it is installed, so Enter, Escape and F3 reach the menu actions
 * before the focused control.
 */
#include "PesquisaGlobal.h"

#include "C_PesquisaGlobal7.h"
#include "C_PesquisaGlobalXE.h"
#include "DatabaseError.h"
#include "DbConnection.h"
#include "EventGuard.h"
#include "ResultSetModel.h"
#include "SilentAbort.h"
#include "SqlDialect.h"
#include "SqlStatement.h"
#include "ToolbarButton.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <optional>

// Both start null; nothing here assigns them.
TF_PesquisaGlobal7 *F_PesquisaGlobal7 = nullptr;
TF_PesquisaGlobalXE *F_PesquisaGlobalXE = nullptr;

namespace {
// lastLineWith finds these SQL comment lines, which bound the replaceable WHERE and ORDER BY
// sections without changing what the query does.
const QString whereMarker = QStringLiteral("/* Clausula WHERE */");
const QString orderMarker = QStringLiteral("/* Clausula ORDER BY */");
// Bound only when the statement declares this parameter name, compared without regard to case.
const QString searchParameter = QStringLiteral("PESQUISA");

// Double-quotes a name as an SQL identifier, doubling any quote inside it: a"b becomes "a""b".
QString quoted(const QString &name)
{
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// The SQL-wait cursor for the length of a command, restored on every path.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// The operator captions in the order ComboBox2 lists them, so DefaultOperator 1 picks Iniciado.
const QStringList &TPesquisaGlobal::operatorNames()
{
    static const QStringList names{QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
                                   QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"),
                                   QStringLiteral(">="), QStringLiteral("<>")};
    return names;
}

// Maps an operator caption and the typed word to an SQL operator and the value to bind: Contendo
// with " ab " gives LIKE and "%ab%"; comparison captions pass through with the trimmed word. An
// unknown caption throws a DatabaseError.
TPesquisaGlobal::Comparison TPesquisaGlobal::Predicado(const QString &operador, const QString &valor)
{
    const QString w = valor.trimmed();
    if (operador == u"Contendo") return {QStringLiteral("LIKE"), u'%' + w + u'%'};
    if (operador == u"Iniciado") return {QStringLiteral("LIKE"), w + u'%'};
    if (operador == u"Finalizado") return {QStringLiteral("LIKE"), u'%' + w};
    if (operatorNames().contains(operador)) return {operador, w};
    throw DatabaseError(QStringLiteral("Operador de pesquisa desconhecido: %1").arg(operador));
}

// The whole widget tree is built in code, and each named member gets an objectName equal to its
// member name.
TPesquisaGlobal::TPesquisaGlobal(DbConnection &connection, const QString &formName, QWidget *parent)
    : QDialog(parent), m_connection(connection)
{
    setObjectName(formName);
    // A fixed Brazilian Portuguese locale, whatever the system locale is, inherited by the child
    // widgets.
    setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    setWindowTitle(QStringLiteral("Pesquisa "));
    resize(506, 360);
    setSizeGripEnabled(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Toolbar strip.
    auto *strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("Panel_ToolBar"));
    strip->setFixedHeight(37);
    strip->setAutoFillBackground(true);
    QPalette white = strip->palette();
    white.setColor(QPalette::Window, Qt::white);
    strip->setPalette(white);
    auto *bar = new QHBoxLayout(strip);
    bar->setContentsMargins(0, 5, 0, 3);
    bar->setSpacing(0);
    B_OK = makeToolbarButton(strip, "B_OK", QStringLiteral("&OK"));
    B_Cancela = makeToolbarButton(strip, "B_Cancela", QStringLiteral("&Cancela"));
    B_Localiza = makeToolbarButton(strip, "B_Localiza", QStringLiteral("&Localizar"), QStringLiteral("Localiza um registro"));
    // Enabled only while Word_Search holds text, through the textChanged connection further down.
    B_Localiza->setEnabled(false);
    bar->addWidget(B_OK);
    bar->addWidget(B_Cancela);
    auto *divider = new QFrame(strip);
    divider->setFrameShape(QFrame::VLine);
    bar->addWidget(divider);
    bar->addWidget(B_Localiza);
    bar->addStretch(1);
    // Replaces the first fixed height once the OK button exists: its height plus the layout's 8
    // pixels of margin and 3 more.
    strip->setFixedHeight(B_OK->height() + 11);
    outer->addWidget(strip);

    // Search panel, laid out from the font's metrics so that no caption is cut whatever the desktop font.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ComboBox2->addItems(operatorNames());
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    // Room for about 14 wide characters in the current font.
    Word_Search->setMinimumWidth(Word_Search->fontMetrics().horizontalAdvance(u'M') * 14);
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
    RadioMaiuscula->setObjectName(QStringLiteral("RadioMaiuscula"));
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
    RadioMinuscula->setObjectName(QStringLiteral("RadioMinuscula"));
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
    RadioIdentico->setObjectName(QStringLiteral("RadioIdentico"));
    // Bold in the dialog's own font: they grow with the desktop's font like everything else.
    QFont small = font();
    small.setBold(true);
    auto *searchRow = new QHBoxLayout(Panel1);
    searchRow->setContentsMargins(2, 2, 4, 2);
    searchRow->setSpacing(4);
    searchRow->addWidget(ComboBox1, 0, Qt::AlignVCenter);
    searchRow->addWidget(ComboBox2, 0, Qt::AlignVCenter);
    searchRow->addWidget(Word_Search, 1, Qt::AlignVCenter);
    auto *radios = new QVBoxLayout;
    radios->setSpacing(0);
    for (QRadioButton *r : {RadioMaiuscula, RadioMinuscula, RadioIdentico}) {
        r->setFont(small);
        radios->addWidget(r);
    }
    searchRow->addLayout(radios);
    // Upper-case matching is the default search mode.
    RadioMaiuscula->setChecked(true);
    outer->addWidget(Panel1);

    // The list.
    cdsMain = new ResultSetModel(this);
    cdsMain->setObjectName(QStringLiteral("cdsMain"));
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(cdsMain);
    // Read-only and single-row selection: the current row is the one Open reads its result from.
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setTabKeyNavigation(true);
    QFont bold = DBGrid1->horizontalHeader()->font();
    bold.setBold(true);
    DBGrid1->horizontalHeader()->setFont(bold);
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    DBGrid1->verticalHeader()->setDefaultSectionSize(18);
    outer->addWidget(DBGrid1, 1);
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, Word_Search);
    setTabOrder(Word_Search, RadioMaiuscula);
    setTabOrder(RadioMaiuscula, DBGrid1);

    // Menus.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pesquisar1 = PopupMenu1->addAction(QStringLiteral("&Localizar"));
    Pesquisar1->setObjectName(QStringLiteral("Pesquisar1"));
    Pesquisar1->setShortcut(QKeySequence(Qt::Key_F3));
    PopupMenu1->addSeparator();
    OK1 = PopupMenu1->addAction(QStringLiteral("OK"));
    OK1->setObjectName(QStringLiteral("OK1"));
    OK1->setShortcut(QKeySequence(Qt::Key_Return));
    Cancela1 = PopupMenu1->addAction(QStringLiteral("Cancela"));
    Cancela1->setObjectName(QStringLiteral("Cancela1"));
    Cancela1->setShortcut(QKeySequence(Qt::Key_Escape));
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Localizar1 = PopupMenu2->addAction(QStringLiteral("Localizar"));
    Localizar1->setObjectName(QStringLiteral("Localizar1"));
    Localizar1->setShortcut(QKeySequence(Qt::Key_Return));
    // The shortcuts are shown in the menus and resolved by the key filter below, focused control first.
    for (QAction *a : {Pesquisar1, OK1, Cancela1, Localizar1}) a->setShortcutContext(Qt::WidgetShortcut);
    // Context menus: PopupMenu2 with Localizar on the search box, PopupMenu1 everywhere else.
    setContextMenuPolicy(Qt::CustomContextMenu);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    Word_Search->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) { PopupMenu1->exec(mapToGlobal(p)); });
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->exec(DBGrid1->viewport()->mapToGlobal(p)); });
    connect(Word_Search, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu2->exec(Word_Search->mapToGlobal(p)); });

    connect(B_OK, &QToolButton::clicked, this, &TPesquisaGlobal::B_OKClick);
    connect(B_Cancela, &QToolButton::clicked, this, &TPesquisaGlobal::B_CancelaClick);
    // Guarded, so a failed search shows its error in a box and does not leave the slot as an
    // exception.
    connect(B_Localiza, &QToolButton::clicked, this, [this] { runGuarded(this, [this] { B_LocalizaClick(); }); });
    connect(Pesquisar1, &QAction::triggered, this, &TPesquisaGlobal::Pesquisar1Click);
    connect(OK1, &QAction::triggered, this, &TPesquisaGlobal::OK1Click);
    connect(Cancela1, &QAction::triggered, this, &TPesquisaGlobal::Cancela1Click);
    connect(Localizar1, &QAction::triggered, this, &TPesquisaGlobal::Localizar1Click);
    connect(Word_Search, &QLineEdit::textChanged, this, [this](const QString &t) { B_Localiza->setEnabled(!t.isEmpty()); });
    // A double-click accepts through the OK button, just as Enter does.
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { B_OK->click(); });
    // A header click re-sorts by that column; a database error is shown in a box.
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { runGuarded(this, [&] { DBGrid1TitleClick(column); }); });
    // Must come after every child exists, since installKeyFilter only reaches the children present
    // when it is called.
    installKeyFilter(this);
}

TPesquisaGlobal::~TPesquisaGlobal() = default;

// Covers the root and every descendant existing now; the filter sees each key first at the focused
// widget it is sent to.
void TPesquisaGlobal::installKeyFilter(QWidget *root)
{
    root->installEventFilter(this);
    for (QWidget *w : root->findChildren<QWidget *>()) w->installEventFilter(this);
}

bool TPesquisaGlobal::eventFilter(QObject *watched, QEvent *event)
{
    // Ignored while hidden, so keys pass through before exec shows the dialog and after it closes.
    if (event->type() != QEvent::KeyPress || !isVisible()) return false;
    // The first widget to receive the key is the focused one; handled keys stop there.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget) return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Enter in the search box runs the search; anywhere else it accepts the dialog. Either way the
    // key is consumed.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (widget == Word_Search) Localizar1->trigger();
        else OK1->trigger();
        return true;
    }
    if (key == Qt::Key_Escape) {
        Cancela1->trigger();
        return true;
    }
    // F3 passes on to the control when the search is disabled in list-only style.
    if (key == Qt::Key_F3 && Pesquisar1->isEnabled()) {
        Pesquisar1->trigger();
        return true;
    }
    return false;
}

// Index of the last line containing the marker, or -1. Searching from the end finds the ORDER BY
// marker that sort appended most recently.
int TPesquisaGlobal::lastLineWith(const QString &marker) const
{
    for (qsizetype i = m_lines.size() - 1; i >= 0; --i)
        if (m_lines[i].contains(marker)) return int(i);
    return -1;
}

void TPesquisaGlobal::openResult()
{
    const QString text = m_lines.join(u'\n');
    SqlStatement st(m_connection, text);
    // The search value is bound only when the joined text names the PESQUISA parameter, which the
    // WHERE line written by search does.
    if (st.parameterNames().contains(searchParameter, Qt::CaseInsensitive)) st.setParam(searchParameter, m_searchValue);
    try {
        st.open();
        cdsMain->load(st);
    } catch (...) {
        cdsMain->clear();
        throw;
    }
    cdsMainAfterOpen();
}

void TPesquisaGlobal::cdsMainAfterOpen()
{
    const QStringList &fields = cdsMain->fieldNames();
    // Columns named ROWID in any letter case are hidden; all others are shown again, since a new
    // result may have different columns.
    for (int c = 0; c < fields.size(); ++c) DBGrid1->setColumnHidden(c, fields[c].toUpper() == u"ROWID");
    fitColumns();
    if (cdsMain->rowCount() > 0) {
        int firstVisible = 0;
        while (firstVisible < fields.size() && DBGrid1->isColumnHidden(firstVisible)) ++firstVisible;
        // The first visible column of row 0 becomes current; when every column is hidden, the last
        // column is used.
        DBGrid1->setCurrentIndex(cdsMain->index(0, std::min(firstVisible, int(fields.size()) - 1)));
    }
}

// Runs the caller's query unfiltered, shows the dialog modally and returns field ResultField
// (1-based) of the current row when accepted; a null QVariant on cancel or when there is no row.
// DefaultField and DefaultOperator are 1-based too.
QVariant TPesquisaGlobal::Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                               const QString &OrderField)
{
    cdsMain->clear();
    // The inline view is named: some databases refuse one without a name.
    m_lines = {QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(") PESQUISA"), whereMarker, orderMarker};
    // Without OrderField the ORDER BY marker is the last line, and the rows come in the order the
    // inline view gives them.
    if (!OrderField.trimmed().isEmpty()) m_lines << QStringLiteral("ORDER BY ") + quoted(OrderField.trimmed());
    // Clears the value of any earlier search so the first open binds nothing left over.
    m_searchValue = QVariant();
    openResult();

    if (Style == pgStyle::pgWordSearch) {
        B_Localiza->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        ComboBox1->clear();
        ComboBox1->addItems(cdsMain->fieldNames());
        // The field is chosen by its 1-based position before ROWID is removed, then found again by
        // text, because the removal shifts the indexes after it.
        ComboBox1->setCurrentIndex(DefaultField - 1);
        const QString chosen = ComboBox1->currentText();
        // Only the last ROWID entry is removed.
        for (int i = ComboBox1->count() - 1; i >= 0; --i) {
            if (ComboBox1->itemText(i).toUpper() == u"ROWID") {
                ComboBox1->removeItem(i);
                break;
            }
        }
        // When the chosen field was ROWID, findText returns -1 and no field is selected.
        ComboBox1->setCurrentIndex(ComboBox1->findText(chosen));
        ComboBox2->setCurrentIndex(DefaultOperator - 1);
        // A value of 1 marks the word-search style: FormShow focuses the search box and fitWindow
        // counts the panel's width.
        m_tag = 1;
    } else {
        B_Localiza->hide();
        Panel1->hide();
        Pesquisar1->setEnabled(false);
        m_tag = 0;
    }

    fitWindow();
    QVariant result;
    if (exec() == QDialog::Accepted) {
        const int row = DBGrid1->currentIndex().row();
        // ResultField 1 reads model column 0.
        if (row >= 0 && cdsMain->rowCount() > 0) result = cdsMain->value(row, ResultField - 1);
    }
    // The rows are dropped on every way out, so the dialog keeps no data between calls.
    cdsMain->clear();
    return result;
}

void TPesquisaGlobal::fitColumns()
{
    // Each column as wide as its caption and its longest text, none wider than the screen allows.
    const QScreen *screen = this->screen();
    // A width of 1920 is assumed when the dialog has no screen.
    const int screenWidth = screen ? screen->availableGeometry().width() : 1920;
    QHeaderView *header = DBGrid1->horizontalHeader();
    for (int c = 0; c < cdsMain->columnCount(); ++c) {
        if (DBGrid1->isColumnHidden(c)) continue;
        DBGrid1->resizeColumnToContents(c);
        const int caption = header->sectionSizeHint(c);
        // Example: a 2000-pixel column on a 1920-pixel screen is cut to 1440.
        DBGrid1->setColumnWidth(c, std::min(std::max(DBGrid1->columnWidth(c), caption), screenWidth * 3 / 4));
    }
}

void TPesquisaGlobal::fitWindow()
{
    // Wide enough for the search panel and for every column, within the screen; the user may resize it.
    const QScreen *screen = this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    int columns = DBGrid1->verticalHeader()->isVisible() ? DBGrid1->verticalHeader()->width() : 0;
    for (int c = 0; c < cdsMain->columnCount(); ++c)
        if (!DBGrid1->isColumnHidden(c)) columns += DBGrid1->columnWidth(c);
    // Adds both frame edges, the vertical scroll bar and 4 pixels of slack.
    columns += 2 * DBGrid1->frameWidth() + DBGrid1->verticalScrollBar()->sizeHint().width() + 4;
    // Before exec the panel is not visible yet, so m_tag decides whether its width counts.
    const int panel = Panel1->isVisible() || m_tag == 1 ? Panel1->sizeHint().width() : 0;
    // Example: 1500 pixels of columns on a 1600-pixel screen gives max(506, 1500) = 1500, cut to
    // 1440, which is 90% of the screen.
    const int width = std::min(std::max({506, columns, panel, layout()->minimumSize().width()}), available.width() * 9 / 10);
    const int height = std::min(std::max(360, layout()->minimumSize().height()), available.height() * 9 / 10);
    resize(width, height);
}

void TPesquisaGlobal::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs after each show, so focus is placed again every time Open calls exec.
    FormShow();
}

void TPesquisaGlobal::FormShow()
{
    // Word-search style focuses the search box with its text selected, so typing replaces the last
    // word; list style focuses the grid.
    if (m_tag == 1) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus();
    }
}

// accept ends exec in Open with Accepted; reject ends it without a result.
void TPesquisaGlobal::B_OKClick() { accept(); }
void TPesquisaGlobal::B_CancelaClick() { reject(); }
// The menu OK and Cancela go through the buttons' click, so they share the buttons' slots.
void TPesquisaGlobal::OK1Click() { B_OK->click(); }
void TPesquisaGlobal::Cancela1Click() { B_Cancela->click(); }

void TPesquisaGlobal::Pesquisar1Click()
{
    // Does nothing in list-only style, where Open disabled Pesquisar1.
    if (!Pesquisar1->isEnabled()) return;
    runGuarded(this, [this] { B_LocalizaClick(); });
}

void TPesquisaGlobal::Localizar1Click()
{
    // The search, then the focus to the list; a search that found several rows ends the command there.
    runGuarded(this, [this] {
        B_LocalizaClick();
        // Reached after a search that found no rows or one; with several rows the SilentAbort from
        // search skips this line.
        DBGrid1->setFocus();
    });
}

void TPesquisaGlobal::B_LocalizaClick()
{
    search();
}

void TPesquisaGlobal::search()
{
    // Held in an optional so it can be reset before the result is acted on; the cursor is still
    // restored when a throw leaves earlier.
    std::optional<WaitCursor> wait(std::in_place);
    const int where = lastLineWith(whereMarker);
    const int order = lastLineWith(orderMarker);
    // Both markers must exist, with ORDER BY after WHERE; before Open there are none, so the
    // search throws.
    if (where < 0 || order < where) throw DatabaseError(QStringLiteral("A pesquisa não está aberta."));
    // Removes the old condition: everything from the WHERE marker up to the ORDER BY marker, not
    // including it; the WHERE marker is inserted again below.
    m_lines.erase(m_lines.begin() + where, m_lines.begin() + order);
    const QString column = ComboBox1->currentText();
    const Comparison cmp = Predicado(ComboBox2->currentText(), Word_Search->text());
    const SqlDialect &dialect = m_connection.dialect();
    const bool like = cmp.op == u"LIKE";
    QString expression = quoted(column);
    // The dialect's text form of the column is used for LIKE and for the case-changing modes, and
    // not for Idêntico with a plain comparison.
    if (like || RadioMaiuscula->isChecked() || RadioMinuscula->isChecked()) expression = dialect.searchedAsText(expression);
    QString parameter = QStringLiteral(":") + searchParameter;
    // The database changes the case of the column and of the word alike (accented letters too), so the
    // host and the stand-in find the same rows.
    if (RadioMaiuscula->isChecked()) {
        expression = QStringLiteral("UPPER(") + expression + u')';
        parameter = QStringLiteral("UPPER(") + parameter + u')';
    } else if (RadioMinuscula->isChecked()) {
        expression = QStringLiteral("LOWER(") + expression + u')';
        parameter = QStringLiteral("LOWER(") + parameter + u')';
    }
    m_lines.insert(where, whereMarker);
    // Example: column NOME, Contendo and Maiúsculas give WHERE UPPER(text form of "NOME") LIKE
    // UPPER(:PESQUISA), then the dialect's escape clause, with "%word%" bound.
    m_lines.insert(where + 1, QStringLiteral("WHERE ") + expression + u' ' + cmp.op + u' ' + parameter
                                  + (like ? dialect.likeEscapeClause() : QString()));
    m_searchValue = cmp.value;
    if (column.isEmpty()) {
        // As after any failed search: the condition stays in the statement and the list is emptied.
        cdsMain->clear();
        throw DatabaseError(QStringLiteral("Nenhuma coluna selecionada para a pesquisa."));
    }
    openResult();
    // The cursor is restored before OK can close the dialog or the command ends.
    wait.reset();

    const int rows = cdsMain->rowCount();
    // No rows: the empty list stays shown and the dialog stays open for another search.
    if (rows == 0) return;
    if (rows == 1) {
        // Exactly one row: the dialog is accepted at once, returning that row.
        B_OK->click();
        return;
    }
    throw SilentAbort(); // several rows: the first is current, and the command that searched ends here
}

void TPesquisaGlobal::DBGrid1TitleClick(int column)
{
    sort(column);
}

// Replaces everything from the last ORDER BY marker on with a new marker and an ORDER BY on the
// clicked column's name, so the caller's OrderField is dropped after the first header click.
void TPesquisaGlobal::sort(int column)
{
    WaitCursor wait;
    const int order = lastLineWith(orderMarker);
    if (order >= 0) m_lines.erase(m_lines.begin() + order, m_lines.end());
    // QStringList::value gives an empty name for a column outside the field list.
    m_lines << orderMarker << QStringLiteral("ORDER BY ") + quoted(cdsMain->fieldNames().value(column));
    openResult();
}
