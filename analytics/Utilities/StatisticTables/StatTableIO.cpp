#include "Utilities/StatisticTables/StatTableIO.h"

#include <cmath>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "services/kibDefines.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {
namespace statio {

std::string tableLabel(const InternalTable* t) {
  const std::string name(t->getName().data(), t->getName().size());
  return name.empty() ? std::string("DataTab") : name;
}

std::string columnName(const InternalTable* t, std::size_t col) {
  const auto& n = t->getColumn(col)->getName();
  return std::string(n.data(), n.size());
}

bool columnHasNull(const InternalTable* t, std::size_t col) {
  const ColumnBase* c = t->getColumn(col);
  return c->size64() < t->size64() || c->hasNulls();
}

bool tableHasNull(const InternalTable* t) {
  const std::uint64_t rows = t->size64();  // a pass over the columns: taken once
  for (std::size_t c = 0; c < t->getColumnCount(); ++c) {
    const ColumnBase* column = t->getColumn(c);
    if (column->size64() < rows || column->hasNulls()) return true;
  }
  return false;
}

namespace {

// The cells of column col into out (sized to the table's rows, zeros).
template <class Vector>
void fillColumn(const InternalTable* t, std::size_t col, Vector& out) {
  const ColumnBase* c = t->getColumn(col);
  const std::uint64_t have = std::min<std::uint64_t>(out.size(), c->size64());
  KoltUtils::BitVector nulls;
  if (have > 0 && c->getNative(0, have, out.data(), sizeof(double), nulls)) {
    for (std::uint64_t r = 0; r < have; ++r)
      if (c->isNull(r)) out[r] = 0.0;
    return;
  }
  for (std::uint64_t r = 0; r < have; ++r) {
    double v = 0;
    if (c->get(r, v)) out[r] = v;
  }
}

}  // namespace

std::vector<double> readColumn(const InternalTable* t, std::size_t col) {
  std::vector<double> out(t->size64(), 0.0);
  fillColumn(t, col, out);
  return out;
}

std::vector<double, qtk::stl_allocator<double>> readColumn(const InternalTable* t, std::size_t col,
                                                           qtk::allocator& allocator) {
  std::vector<double, qtk::stl_allocator<double>> out(t->size64(), 0.0, qtk::stl_allocator<double>(allocator));
  fillColumn(t, col, out);
  return out;
}

std::vector<double> readNonNull(const InternalTable* t, std::size_t col) {
  const ColumnBase* c = t->getColumn(col);
  const std::uint64_t have = std::min<std::uint64_t>(t->size64(), c->size64());
  std::vector<double> out;
  out.reserve(have);
  for (std::uint64_t r = 0; r < have; ++r) {
    double v = 0;
    if (!c->isNull(r) && c->get(r, v)) out.push_back(v);
  }
  return out;
}

void writeRows(InternalTable* t, const std::vector<Row>& rows) {
  ColumnBase* names = t->getColumn(0);
  ColumnBase* values = t->getColumn(1);
  names->resize(0);
  values->resize(0);
  names->resize(rows.size());
  values->resize(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    names->set(r, std::string_view(rows[r].name));
    if (rows[r].value)
      values->set(r, *rows[r].value);
    else
      values->setNull(r);
  }
}

std::optional<double> finiteOrNull(double v) {
  if (std::isfinite(v)) return v;
  return std::nullopt;
}

void setFinite(KoltCommonObjects::ColumnBase* c, std::size_t row, double v) {
  if (std::isfinite(v)) c->set(row, v);
}

void sizeColumns(KoltCommonObjects::InternalTable* t, std::size_t rows) {
  for (std::size_t c = 0; c < t->getColumnCount(); ++c) {
    t->getColumn(c)->resize(0);
    t->getColumn(c)->resize(rows);
  }
}

}  // namespace statio
}  // namespace ZFN_KIB
