/*
 * Implements the ordered column list of a row and the row of cells laid out to match it.
 * RowStructure maps each column's address to its position; Row looks a column up there and then
 * works on the cell at that position. A row keeps only a pointer to its structure and takes the
 * cell count and types from it, even when it is destroyed. The structure must therefore outlive
 * its rows and keep its columns unchanged while they exist.
 */
#include "vedivodo/rm_row.h"

#include <cstring>
#include <cwchar>
#include <ostream>

#include "core_common/CoreMemoryManager.h"
#include "vedivodo/rm_table.h"

namespace RM {

// ---- row structure -------------------------------------------------------------

RowStructure::RowStructure(const RowStructure& other) {
  // Reserving first keeps the loop from moving columns: copying 3 columns reserves 5 places. The
  // index is built anew by addColumn, because the copied columns have addresses of their own.
  m_RowStructure.reserve(std::max<CoreSizeType>(5, other.m_RowStructure.size()));
  for (const Column& c : other.m_RowStructure) addColumn(c);
}

RowStructure& RowStructure::operator=(const RowStructure& other) {
  // Without this test, clear would empty the very columns that are about to be copied.
  if (this == &other) return *this;
  clear();
  m_RowStructure.reserve(other.m_RowStructure.size());
  for (const Column& c : other.m_RowStructure) addColumn(c);
  return *this;
}

// The index is keyed by column address. When push_back has to grow the vector, all columns move
// and the stored addresses go stale; the changed capacity reveals this, and the index is rebuilt.
// Otherwise one new entry is enough. Column pointers obtained earlier go stale in the same way.
void RowStructure::addColumn(const Column& column) {
  const CoreSizeType capacity = m_RowStructure.capacity();
  m_RowStructure.push_back(column);
  if (m_RowStructure.capacity() != capacity)
    rebuildIndex();
  else
    m_Index[&m_RowStructure.back()] = m_RowStructure.size() - 1;
}

void RowStructure::rebuildIndex() {
  m_Index.clear();
  for (CoreSizeType p = 0; p < m_RowStructure.size(); ++p) m_Index[&m_RowStructure[p]] = p;
}

const Column* RowStructure::getColumn(const CoreString& name) const {
  for (const Column& c : m_RowStructure)
    if (c.getName() == name) return &c;
  return nullptr;
}

// Finds the column object itself, by address. An equal copy gives CORESIZETYPE_UNDEFINED here,
// although hasColumn, which compares values, accepts it.
CoreSizeType RowStructure::getIndexOf(const Column& column) const {
  auto it = m_Index.find(&column);
  return it == m_Index.end() ? CORE::CORESIZETYPE_UNDEFINED : it->second;
}

bool RowStructure::hasColumn(const Column& column) const {
  for (const Column& c : m_RowStructure)
    if (c == column) return true;
  return false;
}

// Column order does not matter, and an empty structure is a subset of any other. The count test
// comes first, so a structure listing A twice is no subset of one listing A once.
bool RowStructure::isSubsetOf(const RowStructure& other) const {
  if (other.getNbOfColumns() < getNbOfColumns()) return false;
  for (const Column& c : m_RowStructure)
    if (!other.hasColumn(c)) return false;
  return true;
}

std::wostream& operator<<(std::wostream& os, const RowStructure& structure) {
  os << L"// ";
  for (CoreSizeType p = 0; p < structure.getNbOfColumns(); ++p) os << structure.getColumnAt(p).getName() << L'\t';
  os << std::endl << L"// ";
  for (CoreSizeType p = 0; p < structure.getNbOfColumns(); ++p)
    os << structure.getColumnAt(p).getTypeAsString() << L'\t';
  return os;
}

// ---- row -------------------------------------------------------------------------

namespace {
// No Field constructor runs on this memory; the zero bytes are the starting state on which later
// setValue and destruct calls work.
Field* allocateCells(CoreSizeType n) {
  if (n == 0) return nullptr;
  auto* cells = static_cast<Field*>(CORE::CoreMemoryManager::getMemMgr()->occupy(n * sizeof(Field)));
  std::memset(static_cast<void*>(cells), 0, n * sizeof(Field));
  return cells;
}
}  // namespace

Row::Row(const RowStructure& structure)
    : m_pRowStructure(&structure), m_pFields(allocateCells(structure.getNbOfColumns())) {}

Row::Row(const Table& table) : Row(table.getTableStructure()) {}

Row::Row(const Row& other) : m_pRowStructure(other.m_pRowStructure), m_pFields(allocateCells(other.getNbOfColumns())) {
  for (CoreSizeType p = 0; p < getNbOfColumns(); ++p) m_pFields[p].setValue(other.m_pFields[p], getFieldType(p));
}

Row::~Row() {
  if (!m_pFields) return;
  // The cells must be destructed while their memory still exists.
  destructFields();
  deallocateFieldsOnHeap();
}

void Row::destructFields() {
  for (CoreSizeType p = 0; p < getNbOfColumns(); ++p) m_pFields[p].destruct(getFieldType(p));
}

// The size is computed again from the structure and has to match the one allocated: a row made
// with 4 columns must still see 4 here.
void Row::deallocateFieldsOnHeap() {
  if (m_pFields) CORE::CoreMemoryManager::getMemMgr()->freeMem(m_pFields, getNbOfColumns() * sizeof(Field));
  m_pFields = nullptr;
}

Field* Row::getField(const Column& column) {
  if (!m_pRowStructure) return nullptr;
  const CoreSizeType p = m_pRowStructure->getIndexOf(column);
  return p == CORE::CORESIZETYPE_UNDEFINED ? nullptr : &m_pFields[p];
}

// Leaves the target unchanged if either column is not found. The value is set under the target
// column's type, so the source column must hold that same type.
void Row::set(const Column& column, const Row& source, const Column& sourceColumn) {
  Field* target = getField(column);
  if (!target || !source.m_pRowStructure) return;
  const CoreSizeType q = source.m_pRowStructure->getIndexOf(sourceColumn);
  if (q == CORE::CORESIZETYPE_UNDEFINED) return;
  target->setValue(source.m_pFields[q], column.getType());
}

// The result says whether the column belongs to this row's structure.
bool Row::set(const Column& column, const Field& field, FIELD_TYPE type) {
  Field* f = getField(column);
  if (f) f->setValue(field, type);
  return f != nullptr;
}

bool Row::set(const Column& column, bool v) { return set(column, Field(v), BOOL); }
bool Row::set(const Column& column, CoreInt v) { return set(column, Field(v), INT); }
bool Row::set(const Column& column, CoreDouble v) { return set(column, Field(v), REAL); }

bool Row::set(const Column& column, const CoreChar* text) {
  Field* f = getField(column);
  if (f) f->setValue(text);
  return f != nullptr;
}

bool Row::set(const Column& column, const CoreByte* bytes, CoreUInt32 length) {
  Field* f = getField(column);
  if (f) f->setValue(bytes, length);
  return f != nullptr;
}

namespace {
// A missing column gives the fallback, so callers cannot tell it from a cell holding that value:
// getInt returns 0 for both.
template <class T, class Read>
T readByColumn(const Row& row, const Column& c, T fallback, Read read) {
  if (!row.getRowStructure()) return fallback;
  const CoreSizeType p = row.getRowStructure()->getIndexOf(c);
  return p == CORE::CORESIZETYPE_UNDEFINED ? fallback : read(p);
}
}  // namespace

bool Row::getBool(const Column& c) const {
  return readByColumn(*this, c, false, [&](CoreSizeType p) { return getBool(p); });
}
CoreInt Row::getInt(const Column& c) const {
  return readByColumn(*this, c, CoreInt(0), [&](CoreSizeType p) { return getInt(p); });
}
CoreDouble Row::getReal(const Column& c) const {
  return readByColumn(*this, c, 0.0, [&](CoreSizeType p) { return getReal(p); });
}
const CoreChar* Row::getString(const Column& c) const {
  return readByColumn(*this, c, static_cast<const CoreChar*>(nullptr), [&](CoreSizeType p) { return getString(p); });
}
const CoreByte* Row::getRaw(const Column& c) const {
  return readByColumn(*this, c, static_cast<const CoreByte*>(nullptr), [&](CoreSizeType p) { return getRaw(p); });
}
CoreSizeType Row::getFieldByteSize(const Column& c) const {
  return readByColumn(*this, c, CoreSizeType(0), [&](CoreSizeType p) { return getFieldByteSize(p); });
}

bool Row::isEqual(CoreSizeType p, const CoreChar* text) const {
  const CoreChar* mine = m_pFields[p].getString();
  // A cell with no text equals no text, and nothing else.
  if (!mine || !text) return mine == text;
  return std::wcscmp(mine, text) == 0;
}

// Length decides before content: the single byte FF sorts before the two bytes 00 00. Two empty
// values are equal whatever their pointers, and memcmp is not reached for them.
bool CompareRawSizePair::operator()(const RawSizePair& a, const RawSizePair& b) const {
  if (a.second != b.second) return a.second < b.second;
  if (a.second == 0) return false;
  return std::memcmp(a.first, b.first, a.second) < 0;
}

bool Row::isEqual(CoreSizeType p, const RawSizePair& raw) const {
  const RawSizePair mine = m_pFields[p].getRawSizePair();
  const CompareRawSizePair less;
  return !less(mine, raw) && !less(raw, mine);
}

// Rows match only if they share the same structure object, and their cells are compared as raw
// bytes, not as typed values.
bool Row::operator==(const Row& other) const {
  if (m_pRowStructure != other.m_pRowStructure) return false;
  const CoreSizeType n = getNbOfColumns();
  return n == 0 || std::memcmp(m_pFields, other.m_pFields, n * sizeof(Field)) == 0;
}

// The first differing column decides. With two INT columns, (3, 9) against (3, 5) is undecided at
// the first; at the second 5 is less than 9, so the result is false. The count comes from the
// other row and the types from this one, so both need the same layout.
bool Row::operator<(const Row& other) const {
  const CoreSizeType n = other.getNbOfColumns();
  for (CoreSizeType p = 0; p < n; ++p) {
    const FIELD_TYPE t = getFieldType(p);
    const FieldCompareFunction less = getLessFunction(t);
    if (!less) return true;
    if ((m_pFields[p].*less)(other.m_pFields[p])) return true;
    if ((other.m_pFields[p].*less)(m_pFields[p])) return false;
  }
  return false;
}

std::wostream& operator<<(std::wostream& os, const Row& row) {
  for (CoreSizeType p = 0; p < row.getNbOfColumns(); ++p) {
    row.output(os, p);
    os << L'\t';
  }
  return os;
}

}  // namespace RM
