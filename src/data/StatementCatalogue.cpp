/*
 * Reads statement texts compiled into the Qt resource tree under :/sql/<dialect>/, one .sql file
 * per name. Each public method first makes sure the resource is registered, then builds the path
 * from the dialect and the name.
 */
#include "StatementCatalogue.h"

#include "DatabaseError.h"
#include "SqlDialect.h"

#include <QDir>
#include <QFile>

#include <algorithm>

static void initSqlResources()
{
    // The function-local static runs Q_INIT_RESOURCE once per process, however many catalogue
    // calls are made.
    static const bool done = [] { Q_INIT_RESOURCE(sql); return true; }();
    Q_UNUSED(done);
}

QString StatementCatalogue::path(const QString &name) const
{
    return QStringLiteral(":/sql/%1/%2.sql").arg(m_dialect, name);
}

bool StatementCatalogue::contains(const QString &name) const
{
    initSqlResources();
    return QFile::exists(path(name));
}

QString StatementCatalogue::text(const QString &name) const
{
    initSqlResources();
    QFile f(path(name));
    if (!f.open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("Comando \"%1\" não existe no catálogo %2.").arg(name, m_dialect));
    QString text = QString::fromUtf8(f.readAll());
    // A lock wait cannot be bound: the whole seconds of the busy time-out are written in as a number.
    if (text.contains(QLatin1String("{{espera}}")))
        text.replace(QLatin1String("{{espera}}"), QString::number(std::max(1, SqlDialect::busyTimeoutMs() / 1000)));
    return text;
}

QStringList StatementCatalogue::names() const
{
    initSqlResources();
    QStringList out;
    for (const QString &file : QDir(QStringLiteral(":/sql/") + m_dialect).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
        out << file.chopped(4);
    return out;
}
