#pragma once

#include <QString>

class QWidget;

// Every message box and the file-save dialog of the module go through this service, so screens can be
// driven by tests with a scripted implementation. Texts are shown exactly as given.
class DialogService
{
public:
    enum class Icon { Information, Warning, Error, Question };
    enum class Answer { Yes, No, Cancel, Ok };

    virtual ~DialogService() = default;

    // A box with an OK button.
    virtual void message(QWidget *parent, const QString &title, const QString &text, Icon icon) = 0;
    // A confirmation with Yes and No; returns the answer (closing the box counts as No). `defaultAnswer` is
    // the button Enter presses: No for a box that guards against writing over someone's work.
    virtual Answer confirm(QWidget *parent, const QString &title, const QString &text, Answer defaultAnswer = Answer::Yes) = 0;
    // A box with OK and one more button captioned `other`: Answer::Yes when that button was chosen.
    virtual Answer messageWithChoice(QWidget *parent, const QString &title, const QString &text, Icon icon, const QString &other) = 0;
    // The file-save dialog; an empty result means the user cancelled. No overwrite warning of its own.
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &filter,
                                 const QString &defaultSuffix) = 0;

    void information(QWidget *parent, const QString &text, const QString &title = {}) { message(parent, title, text, Icon::Information); }
    void warning(QWidget *parent, const QString &text, const QString &title = {}) { message(parent, title, text, Icon::Warning); }
    void error(QWidget *parent, const QString &text, const QString &title = {}) { message(parent, title, text, Icon::Error); }

    // The service in use (the real Qt one unless a test installed another). Never null.
    static DialogService &instance();
    // Installs a service (not owned); nullptr restores the real one.
    static void install(DialogService *service);
};
