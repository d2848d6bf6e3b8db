/*
 * Declares the DialogService that shows real Qt dialogs; each override blocks in a modal exec
 * until the user answers, then returns that answer.
 */
#pragma once

#include "DialogService.h"

// The real dialogs: QMessageBox with Portuguese button captions and QFileDialog.
class QtDialogService : public DialogService
{
public:
    void message(QWidget *parent, const QString &title, const QString &text, Icon icon) override;
    Answer confirm(QWidget *parent, const QString &title, const QString &text, Answer defaultAnswer = Answer::Yes) override;
    Answer messageWithChoice(QWidget *parent, const QString &title, const QString &text, Icon icon, const QString &other) override;
    QString saveFileName(QWidget *parent, const QString &title, const QString &filter, const QString &defaultSuffix) override;
};
