#pragma once

#include "SqlParams.h"
#include "SqlStatement.h"

#include <QObject>

#include <memory>

class DbConnection;

// The main query of an entry-grid screen: a parameterised statement on the module's connection whose
// opening is announced (after-open), so the screen can update its toolbar. The derived screen supplies the
// statement; rows are read once, forward, by whoever consumes the result.
class TMainTable : public QObject
{
    Q_OBJECT
public:
    explicit TMainTable(DbConnection &connection, QObject *parent = nullptr);

    void setSQL(const QString &text);
    QString SQL() const { return m_sql; }
    void setParam(const QString &name, const QVariant &value) { m_params.set(name, value); }

    void Open();   // throws DatabaseError; emits afterOpen
    void Close();
    bool Active() const { return m_statement && m_statement->isActive(); }
    bool IsEmpty() const { return m_empty; }
    // The open result, positioned before its first row.
    SqlStatement &statement();

Q_SIGNALS:
    void afterOpen();
    void afterPost();
    void afterDelete();

private:
    DbConnection &m_connection;
    QString m_sql;
    SqlParams m_params;
    std::unique_ptr<SqlStatement> m_statement;
    bool m_empty = true;
};
