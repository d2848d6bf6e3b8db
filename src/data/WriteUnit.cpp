#include "WriteUnit.h"

#include "DbConnection.h"

WriteUnit::WriteUnit(DbConnection &connection) : m_connection(connection)
{
    m_connection.beginUnit();
    m_open = true;
}

WriteUnit::WriteUnit(DbConnection &connection, Simulating) : m_connection(connection)
{
    m_connection.beginUnit(true);
    m_open = true;
}

WriteUnit::~WriteUnit()
{
    if (!m_open) return;
    try {
        m_connection.endUnit();
    } catch (...) {
        // Nothing may leave a destructor; a commit that fails here leaves the unit rolled back.
    }
}

void WriteUnit::commit()
{
    if (!m_open) return;
    m_open = false;
    m_connection.endUnit();
}

void WriteUnit::rollback()
{
    if (!m_open) return;
    m_open = false;
    m_connection.abandonUnit();
}
