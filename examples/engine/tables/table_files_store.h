// The store of the table-file example (and of the tests that compare its
// files with what other tools read from them).
#pragma once

#include "vedivodo/rm_vedivodo.h"

namespace table_files_example {

// PLANTS: id, name, capacity, ok; MEASURES: plant, value, checksum bytes.
inline void fillStore(RM::VedivodO& rm) {
  RM::RowStructure plants;
  plants.addColumn(RM::Column(L"ID", RM::INT));
  plants.addColumn(RM::Column(L"NAME", RM::STRING));
  plants.addColumn(RM::Column(L"CAP", RM::REAL));
  plants.addColumn(RM::Column(L"OK", RM::BOOL));
  RM::Table& p = rm.createTable(L"PLANTS", plants, 4);
  const struct {
    long long id;
    const wchar_t* name;
    double cap;
    bool ok;
  } rows[] = {{1, L"north", 2.5, true},
              {12, L"", 0.0, false},
              {-7, L"say \"hi\", then go", 0.1, true},
              {40, L"back\\slash", 1e20, false}};
  for (const auto& r : rows) {
    RM::Row& row = p.addRow();
    row.set(0, static_cast<CORE::CoreInt>(r.id));
    row.set(1, r.name);
    row.set(2, r.cap);
    row.set(3, r.ok);
  }
  RM::RowStructure measures;
  measures.addColumn(RM::Column(L"PLANT", RM::INT));
  measures.addColumn(RM::Column(L"VALUE", RM::REAL));
  measures.addColumn(RM::Column(L"SUM", RM::RAW));
  RM::Table& m = rm.createTable(L"MEASURES", measures, 3);
  const unsigned char sum[3] = {0x0A, 0xB0, 0xFF};
  for (int i = 0; i < 3; ++i) {
    RM::Row& row = m.addRow();
    row.set(0, static_cast<CORE::CoreInt>(i + 1));
    row.set(1, -2.5 * (i + 1) + 1e-3);
    row.set(2, sum, static_cast<CORE::CoreUInt32>(i + 1));
  }
}

}  // namespace table_files_example
