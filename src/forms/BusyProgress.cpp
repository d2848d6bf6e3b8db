/*
 * Lays a centred panel with a label, a unit line and a progress bar over a form for the life of
 * one object. The constructor shows the panel, sets the wait cursor and installs an
 * application-wide event filter, and the destructor undoes all three. setProgress updates the unit
 * text and the bar, then lets pending events run through pump at most every 40 ms.
 */
#include "BusyProgress.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

BusyProgress::BusyProgress(QWidget *form, const QString &text) : m_form(form)
{
    m_panel = new QFrame(form);
    m_panel->setObjectName(QStringLiteral("BusyProgress"));
    m_panel->setFrameShape(QFrame::Box);
    m_panel->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(m_panel);
    m_text = new QLabel(text, m_panel);
    m_text->setAlignment(Qt::AlignCenter);
    QFont f = m_text->font();
    f.setPointSize(12);
    f.setBold(true);
    m_text->setFont(f);
    m_unit = new QLabel(m_panel);
    m_unit->setObjectName(QStringLiteral("BusyProgressUnit"));
    m_unit->setAlignment(Qt::AlignCenter);
    m_bar = new QProgressBar(m_panel);
    m_bar->setObjectName(QStringLiteral("BusyProgressBar"));
    // A 0..0 range shows a busy bar with no known amount; setProgress returns to it whenever total
    // is zero or negative.
    m_bar->setRange(0, 0);
    m_bar->setMinimumWidth(360);
    layout->addWidget(m_text);
    layout->addWidget(m_unit);
    layout->addWidget(m_bar);
    place();
    m_panel->show();
    m_panel->raise();
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Forced so that the panel is painted before the long operation takes the thread.
    pump(true);
}

BusyProgress::~BusyProgress()
{
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(this);
    // The panel is a child of the form, which outlives the operation, so it is removed here.
    delete m_panel;
}

void BusyProgress::place()
{
    if (!m_form) return;
    m_panel->adjustSize();
    // Centred in the form. This is run again after the unit text changes, because adjustSize can
    // widen the panel.
    m_panel->move((m_form->width() - m_panel->width()) / 2, (m_form->height() - m_panel->height()) / 2);
}

void BusyProgress::setProgress(const QString &unit, qint64 done, qint64 total)
{
    if (m_unit->text() != unit) {
        m_unit->setText(unit);
        place();
    }
    if (total <= 0) {
        m_bar->setRange(0, 0);
    } else {
        // QProgressBar takes ints: show per mille of large totals.
        m_bar->setRange(0, 1000);
        // For example, 2500 of 10000 rows gives 250, a quarter of the bar; done * 1000 is computed
        // in 64 bits.
        m_bar->setValue(int(done * 1000 / total));
        m_bar->setFormat(QStringLiteral("%1 / %2").arg(done).arg(total));
    }
    pump(false);
}

void BusyProgress::pump(bool force)
{
    // Repaint and answer the window system now and then, not on every row.
    if (!force && m_sincePump.isValid() && m_sincePump.elapsed() < 40) return;
    m_sincePump.restart();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool BusyProgress::eventFilter(QObject *watched, QEvent *event)
{
    // Only the form's own window waits; a message box shown meanwhile takes its answer as usual.
    auto *widget = qobject_cast<QWidget *>(watched);
    // Events for widgets outside the form's window pass untouched, and so does every event once
    // the form is gone, since m_form is a QPointer.
    if (!widget || !m_form || widget->window() != m_form->window()) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Close:
        return true; // the operation is running: the user waits for it
    default:
        return QObject::eventFilter(watched, event);
    }
}
