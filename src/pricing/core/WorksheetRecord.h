#pragma once

class MemTable;

// The worksheet record MemPlanilha: one row per product of the reference price table, with its stock,
// purchases, sales, reference price and computed prices. Fields in this order, with these types.
namespace WorksheetRecord {
void defineFields(MemTable &memPlanilha);
}
