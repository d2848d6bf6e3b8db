#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// Reads an .xls file back with an independent reader (python3-xlrd, Debian's package) and returns what it
// found; an empty object with "error" set when the reader refused the file.
inline QJsonObject readXls(const QString &path, const QStringList &onlyCells = {})
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(READ_XLS_SCRIPT), path} + onlyCells);
    p.waitForFinished(600000);
    if (p.exitCode() != 0)
        return QJsonObject{{QStringLiteral("error"), QString::fromUtf8(p.readAllStandardError())}};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}
