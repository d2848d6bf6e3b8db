/*
 * Frames every form: a white toolbar strip sits above a client area, and the strip holds a top
 * margin, a button row ending in a stretch and a sunken bevel. An application-wide key filter
 * routes Enter to FormKeyPress. ShowModal runs a local event loop that ends when an accepted close
 * emits closed.
 */
#include "C_Global_FormXE.h"

#include <QAbstractButton>

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

TCF_Global_FormXE::TCF_Global_FormXE(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("CF_Global_FormXE"));
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    resize(615, 335);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel_ToolBar = new QFrame(this);
    Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    // 37 px at the size the toolbar was drawn for; taller as the desktop font's buttons need.
    QFont bold = font();
    bold.setBold(true);
    // A bold font 16 px high gives the 26 px floor, a strip of 37 px and a button row of 29 px. A
    // 20 px font gives 30, 41 and 33.
    const int buttonHeight = std::max(26, QFontMetrics(bold).height() + 10);
    Panel_ToolBar->setFixedHeight(buttonHeight + 11);
    Panel_ToolBar->setAutoFillBackground(true);
    QPalette white = Panel_ToolBar->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel_ToolBar->setPalette(white);
    auto *strip = new QVBoxLayout(Panel_ToolBar);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    Panel_TopToolBar = new QFrame(Panel_ToolBar);
    Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    Panel_TopToolBar->setFixedHeight(5);
    strip->addWidget(Panel_TopToolBar);
    ToolBar1 = new QWidget(Panel_ToolBar);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(buttonHeight + 3);
    m_toolBarLayout = new QHBoxLayout(ToolBar1);
    m_toolBarLayout->setContentsMargins(0, 0, 0, 0);
    m_toolBarLayout->setSpacing(0);
    Template_Separator1 = new QWidget(ToolBar1);
    Template_Separator1->setObjectName(QStringLiteral("Template_Separator1"));
    Template_Separator1->setFixedWidth(4);
    m_toolBarLayout->addWidget(Template_Separator1);
    Panel_Separator_1 = new QFrame(ToolBar1);
    Panel_Separator_1->setObjectName(QStringLiteral("Panel_Separator_1"));
    Panel_Separator_1->setFixedWidth(1);
    m_toolBarLayout->addWidget(Panel_Separator_1);
    // The trailing stretch keeps later buttons to the left; derived forms insert their buttons
    // before it, at count() - 1.
    m_toolBarLayout->addStretch(1);
    strip->addWidget(ToolBar1);
    Bevel_Panel = new QFrame(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFrameShape(QFrame::HLine);
    Bevel_Panel->setFrameShadow(QFrame::Sunken);
    Bevel_Panel->setFixedHeight(3);
    strip->addWidget(Bevel_Panel);
    outer->addWidget(Panel_ToolBar);

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("ClientArea"));
    outer->addWidget(m_client, 1);

    // Filtering at application level sees key presses before the focused child handles them. The
    // destructor removes the filter.
    qApp->installEventFilter(this);
}

TCF_Global_FormXE::~TCF_Global_FormXE()
{
    qApp->removeEventFilter(this);
}

void TCF_Global_FormXE::ShowModal()
{
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(this, &TCF_Global_FormXE::closed, &loop, &QEventLoop::quit);
    show();
    // Blocks until closeEvent emits closed; a close that is ignored keeps the loop running.
    loop.exec();
}

void TCF_Global_FormXE::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted()) Q_EMIT closed();
}

void TCF_Global_FormXE::FormKeyPress(QWidget *sender, QChar &key)
{
    // Only carriage return (13) is handled; eventFilter passes it for both the Return and Enter
    // keys.
    if (key != QChar(13)) return;
    // Inside a banded grid (its cells and their editors) Enter belongs to the grid: it moves to the next cell.
    for (QWidget *w = sender; w; w = w->parentWidget())
        if (w->property("bandedGrid").toBool()) return;
    // Enter on a focused button presses it, as the desktop does; elsewhere it moves on like Tab.
    if (auto *button = qobject_cast<QAbstractButton *>(sender)) {
        // A null key tells eventFilter to swallow the press.
        key = QChar();
        button->click();
        return;
    }
    if (auto *grid = qobject_cast<QTableView *>(sender); grid && grid->model()) {
        const QModelIndex current = grid->currentIndex();
        const int columns = grid->model()->columnCount(grid->rootIndex());
        // Wraps from the last column to the first of the same row. With no current cell, row -1
        // and column -1 both become 0.
        const int next = current.column() < columns - 1 ? current.column() + 1 : 0;
        grid->setCurrentIndex(grid->model()->index(std::max(current.row(), 0), next, grid->rootIndex()));
        return; // the grid still gets the key
    }
    key = QChar();
    focusNextChild();
}

bool TCF_Global_FormXE::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the focused widget of this form's window are examined; returning false
    // lets every other event through.
    if (event->type() != QEvent::KeyPress) return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget != QApplication::focusWidget() || widget->window() != this) return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    QChar ch(13);
    FormKeyPress(widget, ch);
    // The press is consumed only when FormKeyPress cleared the key. In the banded-grid and
    // table-view cases the widget still receives Enter.
    return ch.isNull();
}
