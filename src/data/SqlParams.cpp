/*
 * Entries sit in an ordered list searched linearly, comparing names without regard to case.
 */
#include "SqlParams.h"

qsizetype SqlParams::indexOf(const QString &name) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items[i].first.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void SqlParams::set(const QString &name, const QVariant &value)
{
    const qsizetype i = indexOf(name);
    // Setting "ID" after "id" replaces the value and keeps the first spelling.
    if (i >= 0) m_items[i].second = value;
    else m_items.append({name, value});
}

QVariant SqlParams::value(const QString &name) const
{
    const qsizetype i = indexOf(name);
    return i >= 0 ? m_items[i].second : QVariant();
}
