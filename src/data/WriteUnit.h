#pragma once

class DbConnection;

// A unit of work: one transaction over many blocks (the reference part of a price application, one child
// table, an undo), begun with the write lock. Each block inside runs under a savepoint (SqlBlock); a failing
// block rolls back to it, and the unit then commits what came before, so the outcome is that of blocks
// committed one by one, at the cost of one commit. A unit left without commit() (an exception on its way
// out) still commits the blocks that succeeded; a process killed meanwhile leaves the unit absent.
class WriteUnit
{
public:
    explicit WriteUnit(DbConnection &connection);
    // A simulation: the work inside may run units of its own, which join this one; roll it back at the end.
    enum Simulating { Simulation };
    WriteUnit(DbConnection &connection, Simulating);
    ~WriteUnit();
    WriteUnit(const WriteUnit &) = delete;
    WriteUnit &operator=(const WriteUnit &) = delete;

    void commit();
    // Undoes the whole unit, with every unit that joined it (a simulation: do the work, look, undo).
    void rollback();

private:
    DbConnection &m_connection;
    bool m_open = false;
};
