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

// Integer rows (values taken as 32-bit integers), then double rows.
inline KoltCommonObjects::InternalTable* benchParams(const std::vector<std::pair<std::string, double>>& ints,
                                                     const std::vector<std::pair<std::string, double>>& doubles) {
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

}  // namespace bench
