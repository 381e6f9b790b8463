/*
 * Creates the typed columns of a step table from a signature string and moves values in and out of
 * its cells. Single reads go through one lookup that turns a missing table, column, row or value
 * into false, while writes to a column the table lacks are dropped silently. StepColumns copies
 * number columns into its own buffers in bulk, and its getters fall back to the single reads for
 * columns it could not copy.
 */
#include "KWIPO/gbdt/GBDTRecords.h"

#include <algorithm>
#include <limits>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

namespace ZFN_KIB {
namespace kwipo {
namespace gbdt {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

void buildTab(const char* signature, InternalTable* table) {
  for (std::size_t i = 0; signature != nullptr && signature[i] != '\0'; ++i) {
    int code = 0;
    switch (signature[i]) {
      case 'I':
        code = KoltTypes::TYPE_INT;
        break;
      case 'D':
        code = KoltTypes::TYPE_DOUBLE;
        break;
      case 'S':
        code = KoltTypes::TYPE_STRING;
        break;
      default:
        // Continues the for loop, not the switch. Names follow the letter's position and indexes
        // the columns added: "IXD" on an empty table gives COL_0 at index 0 and COL_2 at index 1.
        continue;
    }
    table->addColumnNoAddRef(ColumnBase::create("COL_" + std::to_string(i), KoltTypes::TypeDefinition(code, 0)));
  }
}

namespace {

const ColumnBase* cell(const InternalTable* t, std::size_t col, std::uint64_t row) {
  if (t == nullptr || col >= t->getColumnCount()) return nullptr;
  const ColumnBase* c = t->getColumn(col);
  // The row is checked against this column's own size, since resizeColumn can leave columns of one
  // table with different lengths.
  return row < c->size64() && c->isValid(row) ? c : nullptr;
}

}  // namespace

bool getInt(const InternalTable* t, std::size_t col, std::uint64_t row, std::int64_t& v) {
  const ColumnBase* c = cell(t, col, row);
  std::int32_t i = 0;
  if (c == nullptr || !c->get(row, i)) return false;
  // Widened from the 32-bit cell; v keeps its old value when the read fails.
  v = i;
  return true;
}

bool getDouble(const InternalTable* t, std::size_t col, std::uint64_t row, double& v) {
  const ColumnBase* c = cell(t, col, row);
  return c != nullptr && c->get(row, v);
}

bool getText(const InternalTable* t, std::size_t col, std::uint64_t row, std::string& v) {
  const ColumnBase* c = cell(t, col, row);
  return c != nullptr && c->get(row, v);
}

void StepColumns::read(const InternalTable* t, std::size_t read) {
  m_table = t;
  m_rows = 0;
  // Done before the null return, so that ints() and doubles() stop handing out buffers of the
  // table read before.
  for (Column& out : m_cols) out.kind = None;
  if (t == nullptr) return;
  m_rows = t->size64();
  m_cols.resize(read == 0 ? t->getColumnCount() : std::min(read, t->getColumnCount()));
  for (std::size_t c = 0; c < m_cols.size(); ++c) {
    const ColumnBase* col = t->getColumn(c);
    Column& out = m_cols[c];
    out.kind = None;
    if (col->getValueType() == KoltTypes::TYPE_INT) {
      // Buffers only grow: after 100 rows, a read of 60 reuses the memory and one of 150 replaces
      // it.
      if (out.intRoom < m_rows) {
        out.ints.reset(new std::int32_t[m_rows]);
        out.intRoom = m_rows;
      }
      // If the bulk read fails, kind stays None and getInt goes to the table's cells.
      if (col->getNative(0, m_rows, out.ints.get(), sizeof(std::int32_t), out.nulls)) out.kind = Ints;
    } else if (col->getValueType() == KoltTypes::TYPE_DOUBLE) {
      if (out.doubleRoom < m_rows) {
        out.doubles.reset(new double[m_rows]);
        out.doubleRoom = m_rows;
      }
      if (col->getNative(0, m_rows, out.doubles.get(), sizeof(double), out.nulls)) out.kind = Doubles;
    }
  }
}

std::uint64_t appendRow(InternalTable* t) {
  const std::uint64_t r = t->size64();
  t->resize(r + 1);
  return r;
}

void setInt(InternalTable* t, std::size_t col, std::uint64_t row, std::int64_t v) {
  // Only the low 32 bits are kept, so callers must pass values in that range.
  if (col < t->getColumnCount()) t->getColumn(col)->set(row, static_cast<std::int32_t>(v));
}

void setDouble(InternalTable* t, std::size_t col, std::uint64_t row, double v) {
  if (col < t->getColumnCount()) t->getColumn(col)->set(row, v);
}

void setText(InternalTable* t, std::size_t col, std::uint64_t row, const std::string& v) {
  if (col < t->getColumnCount()) t->getColumn(col)->set(row, std::string_view(v));
}

void setNull(InternalTable* t, std::size_t col, std::uint64_t row) {
  if (col < t->getColumnCount()) t->getColumn(col)->setNull(row);
}

void resizeColumn(InternalTable* t, std::size_t col, std::uint64_t rows) {
  if (col < t->getColumnCount()) t->getColumn(col)->resize(rows);
}

void setInts(InternalTable* t, std::size_t col, std::uint64_t first, std::span<const std::int32_t> v) {
  if (col >= t->getColumnCount()) return;
  ColumnBase* c = t->getColumn(col);
  // The end is exclusive: first 10 with 3 values covers rows 10 to 12. If the bulk write is
  // refused, the same rows are set one by one.
  if (c->setNative(first, first + v.size(), v.data(), sizeof(std::int32_t))) return;
  for (std::size_t i = 0; i < v.size(); ++i) c->set(first + i, v[i]);
}

void setDoubles(InternalTable* t, std::size_t col, std::uint64_t first, std::span<const double> v) {
  if (col >= t->getColumnCount()) return;
  ColumnBase* c = t->getColumn(col);
  if (c->setNative(first, first + v.size(), v.data(), sizeof(double))) return;
  for (std::size_t i = 0; i < v.size(); ++i) c->set(first + i, v[i]);
}

}  // namespace gbdt
}  // namespace kwipo
}  // namespace ZFN_KIB
