/*
 * Stands in for the dialogs in tests: each call appends a Shown record and takes the next scripted
 * answer or file name, with a fixed fallback once the script is empty. Construction installs this
 * object as the active service, and destruction passes nullptr to DialogService::install.
 */
#include "ScriptedDialogService.h"

#include <QFileInfo>

ScriptedDialogService::ScriptedDialogService()
{
    DialogService::install(this);
}

ScriptedDialogService::~ScriptedDialogService()
{
    DialogService::install(nullptr);
}

void ScriptedDialogService::message(QWidget *, const QString &title, const QString &text, Icon icon)
{
    shown.append({QStringLiteral("message"), title, text, icon});
}

DialogService::Answer ScriptedDialogService::confirm(QWidget *, const QString &title, const QString &text, Answer defaultAnswer)
{
    shown.append({QStringLiteral("confirm"), title, text, Icon::Question, defaultAnswer});
    // With the script empty the answer is No, whatever defaultAnswer is.
    return answers.isEmpty() ? Answer::No : answers.takeFirst();
}

DialogService::Answer ScriptedDialogService::messageWithChoice(QWidget *, const QString &title, const QString &text, Icon icon,
                                                               const QString &)
{
    // Recorded with kind "message", so it looks the same as a plain message; the other button's
    // caption is not kept.
    shown.append({QStringLiteral("message"), title, text, icon});
    return answers.isEmpty() ? Answer::Ok : answers.takeFirst();
}

QString ScriptedDialogService::saveFileName(QWidget *, const QString &title, const QString &filter,
                                            const QString &defaultSuffix)
{
    shown.append({QStringLiteral("save"), title, QString(), Icon::Question});
    lastFilter = filter;
    lastSuffix = defaultSuffix;
    if (fileNames.isEmpty()) return {};
    // Like the real dialog: a name typed without an extension gets the default one.
    QString name = fileNames.takeFirst();
    // "precos" with suffix "csv" gives "precos.csv"; "precos.txt" and an empty name are returned
    // as scripted.
    if (!name.isEmpty() && !defaultSuffix.isEmpty() && QFileInfo(name).suffix().isEmpty()) name += u'.' + defaultSuffix;
    return name;
}

QStringList ScriptedDialogService::texts() const
{
    QStringList out;
    // Save dialogs add an empty string, keeping one entry per recorded call.
    for (const Shown &s : shown) out << s.text;
    return out;
}
