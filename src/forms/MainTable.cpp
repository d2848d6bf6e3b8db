/*
 * Keeps the main query text and parameters, opens them as a statement owned here, and records
 * whether the result had no rows.
 */
#include "MainTable.h"

#include "DatabaseError.h"

TMainTable::TMainTable(DbConnection &connection, QObject *parent) : QObject(parent), m_connection(connection) {}

void TMainTable::setSQL(const QString &text)
{
    Close();
    m_sql = text;
    m_params.clear();
}

void TMainTable::Open()
{
    Close();
    auto st = std::make_unique<SqlStatement>(m_connection, m_sql);
    st->setParams(m_params);
    st->open();
    // The statement is stored only after opening succeeds, so a throw leaves the table closed and
    // empty.
    m_empty = !st->peek();
    m_statement = std::move(st);
    Q_EMIT afterOpen();
}

void TMainTable::Close()
{
    m_statement.reset();
    m_empty = true;
}

SqlStatement &TMainTable::statement()
{
    if (!m_statement) throw DatabaseError(QStringLiteral("A consulta principal não está aberta."));
    return *m_statement;
}
