#pragma once

#include "MemTable.h"

// For the length of a bulk operation on a MemTable: its display updates are suspended and its current
// record remembered; on every way out, a pending edit is cancelled, the record is restored and the display
// updates resume.
class MemTableSuspension
{
public:
    explicit MemTableSuspension(MemTable &table) : m_table(table), m_recNo(table.recNo()) { m_table.disableControls(); }
    ~MemTableSuspension()
    {
        if (m_table.state() == MemTable::State::Edit) m_table.cancel();
        m_table.setRecNo(m_recNo);
        m_table.enableControls();
    }
    MemTableSuspension(const MemTableSuspension &) = delete;
    MemTableSuspension &operator=(const MemTableSuspension &) = delete;

private:
    MemTable &m_table;
    int m_recNo;
};
