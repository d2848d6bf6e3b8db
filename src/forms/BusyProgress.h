#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QFrame;
class QLabel;
class QProgressBar;
class QWidget;

// The busy text with a progress bar over a form while a long operation runs on the user-interface thread.
// While it is shown the window keeps repainting (events are processed every few dozen milliseconds), but
// the user's clicks and keys are swallowed: the form stays busy for the user, as a modal operation.
class BusyProgress : public QObject
{
public:
    BusyProgress(QWidget *form, const QString &text);
    ~BusyProgress() override;

    // `unit`: what is being done ("Tabela de referência"); `done` of `total` rows.
    void setProgress(const QString &unit, qint64 done, qint64 total);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void pump(bool force);

    QPointer<QWidget> m_form;
    QFrame *m_panel = nullptr;
    QLabel *m_text = nullptr;
    QLabel *m_unit = nullptr;
    QProgressBar *m_bar = nullptr;
    QElapsedTimer m_sincePump;
};
