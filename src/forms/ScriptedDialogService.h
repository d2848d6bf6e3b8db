#pragma once

#include "DialogService.h"

#include <QList>
#include <QStringList>

// A dialog service for tests: records every box and answers from a prepared script. Installs itself on
// construction and restores the real service when destroyed.
class ScriptedDialogService : public DialogService
{
public:
    struct Shown
    {
        QString kind; // "message", "confirm" or "save"
        QString title;
        QString text;
        Icon icon = Icon::Information;
        Answer defaultAnswer = Answer::Ok; // of a confirmation: the button Enter presses
    };

    ScriptedDialogService();
    ~ScriptedDialogService() override;

    void message(QWidget *parent, const QString &title, const QString &text, Icon icon) override;
    Answer confirm(QWidget *parent, const QString &title, const QString &text, Answer defaultAnswer = Answer::Yes) override;
    // Takes the next answer (Yes = the other button); with none left, OK.
    Answer messageWithChoice(QWidget *parent, const QString &title, const QString &text, Icon icon, const QString &other) override;
    QString saveFileName(QWidget *parent, const QString &title, const QString &filter, const QString &defaultSuffix) override;

    // Answers given in order; a confirmation with no answer left is answered No, a save dialog with no
    // name left is cancelled.
    QList<Answer> answers;
    QStringList fileNames;

    QList<Shown> shown;
    QString lastFilter;
    QString lastSuffix;

    QStringList texts() const;
};
