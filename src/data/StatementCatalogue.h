#pragma once

#include <QString>
#include <QStringList>

// The module's statements by name, one text per dialect, compiled in from sql/<dialect>/<name>.sql.
class StatementCatalogue
{
public:
    explicit StatementCatalogue(QString dialectName) : m_dialect(std::move(dialectName)) {}

    bool contains(const QString &name) const;
    // The statement text; throws DatabaseError naming the statement when the catalogue lacks it.
    QString text(const QString &name) const;
    QString dialectName() const { return m_dialect; }
    // Every statement name of the dialect, sorted.
    QStringList names() const;

private:
    QString path(const QString &name) const;
    QString m_dialect;
};
