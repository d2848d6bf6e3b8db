/*
 * Holds name/value pairs in the order each name was first set. Every lookup goes through indexOf,
 * so contains, value and set all match names the same case-insensitive way.
 */
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// Named parameter values; names are matched without regard to letter case.
class SqlParams
{
public:
    SqlParams() = default;
    SqlParams(std::initializer_list<std::pair<QString, QVariant>> values)
    {
        // A name repeated in the list, in any case, overwrites the earlier value.
        for (const auto &v : values) set(v.first, v.second);
    }

    void set(const QString &name, const QVariant &value);
    bool contains(const QString &name) const { return indexOf(name) >= 0; }
    QVariant value(const QString &name) const;
    qsizetype size() const { return m_items.size(); }
    const QString &nameAt(qsizetype i) const { return m_items[i].first; }
    void clear() { m_items.clear(); }

private:
    qsizetype indexOf(const QString &name) const;
    QList<std::pair<QString, QVariant>> m_items;
};
