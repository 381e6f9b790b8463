// Tables for the benchmark programs that call entries through the loaded
// plug-in: typed columns, empty output tables and the parameter table
// (NAME, INTARGS, DOUBLEARGS, STRINGARGS).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

namespace bench {

inline KoltCommonObjects::ColumnBase* benchColumn(const std::string& name, int code) {
  return KoltCommonObjects::ColumnBase::create(name, KoltTypes::TypeDefinition(code, 0));
}

// Integer rows (values taken as 32-bit integers), then double rows, then text rows.
inline KoltCommonObjects::InternalTable* benchParams(
    const std::vector<std::pair<std::string, double>>& ints, const std::vector<std::pair<std::string, double>>& doubles,
    const std::vector<std::pair<std::string, std::string>>& texts = {}) {
  KoltCommonObjects::InternalTable* t = KoltCommonObjects::InternalTable::create("PARAMETERS");
  KoltCommonObjects::ColumnBase* n = benchColumn("NAME", 83);
  KoltCommonObjects::ColumnBase* i = benchColumn("INTARGS", 73);
  KoltCommonObjects::ColumnBase* d = benchColumn("DOUBLEARGS", 100);
  KoltCommonObjects::ColumnBase* s = benchColumn("STRINGARGS", 83);
  std::uint64_t r = 0;
  for (const auto& [name, v] : ints) {
    n->set(r, name);
    i->set(r, static_cast<std::int32_t>(v));
    d->setNull(r);
    s->setNull(r);
    ++r;
  }
  for (const auto& [name, v] : doubles) {
    n->set(r, name);
    i->setNull(r);
    d->set(r, v);
    s->setNull(r);
    ++r;
  }
  for (const auto& [name, v] : texts) {
    n->set(r, name);
    i->setNull(r);
    d->setNull(r);
    s->set(r, v);
    ++r;
  }
  for (KoltCommonObjects::ColumnBase* c : {n, i, d, s}) t->addColumnNoAddRef(c);
  t->resize(r);
  return t;
}

// An empty table with the given column names and type codes.
inline KoltCommonObjects::InternalTable* benchTable(const char* name,
                                                    const std::vector<std::pair<std::string, int>>& cols) {
  KoltCommonObjects::InternalTable* t = KoltCommonObjects::InternalTable::create(name);
  for (const auto& [n, code] : cols) t->addColumnNoAddRef(benchColumn(n, code));
  return t;
}

// DATA of n rows: an INTEGER ID 0 .. n-1, then p DOUBLE columns X0 .. taken
// from the row-major n x p values.
inline KoltCommonObjects::InternalTable* benchRowsTable(const std::vector<double>& X, std::uint64_t n, int p) {
  KoltCommonObjects::InternalTable* data = KoltCommonObjects::InternalTable::create("DATA");
  KoltCommonObjects::ColumnBase* id = benchColumn("ID", 73);
  id->resize(n);
  for (std::uint64_t r = 0; r < n; ++r) id->set(r, static_cast<std::int32_t>(r));
  data->addColumnNoAddRef(id);
  std::vector<double> col(n);
  for (int j = 0; j < p; ++j) {
    for (std::uint64_t r = 0; r < n; ++r) col[r] = X[r * static_cast<std::uint64_t>(p) + static_cast<std::uint64_t>(j)];
    KoltCommonObjects::ColumnBase* c = benchColumn("X" + std::to_string(j), 100);
    c->resize(n);
    c->setNative(0, n, col.data(), sizeof(double));
    data->addColumnNoAddRef(c);
  }
  data->resize(n);
  return data;
}

}  // namespace bench
