#include "StatementCatalogue.h"

#include "DatabaseError.h"

#include <QDir>
#include <QFile>

static void initSqlResources()
{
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
    return QString::fromUtf8(f.readAll());
}

QStringList StatementCatalogue::names() const
{
    initSqlResources();
    QStringList out;
    for (const QString &file : QDir(QStringLiteral(":/sql/") + m_dialect).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
        out << file.chopped(4);
    return out;
}
