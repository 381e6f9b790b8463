#include "vedivodo/rm_table.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "core_common/CoreMemoryManager.h"
#include "vedivodo/rm_vedivodo.h"

namespace RM {

Field* Table::TableMemHandler::nextRowCells() {
  const CoreSizeType n = m_nbOfColumns;
  if (n == 0) return nullptr;
  if (!m_pMemBegin || m_pMemBegin + n > m_pMemEnd) {
    const CoreSizeType cells = ROWS_PER_BLOCK * n;
    auto* block = static_cast<Field*>(CORE::CoreMemoryManager::getMemMgr()->occupy(cells * sizeof(Field)));
    m_memoryBlocks.push_back(block);
    m_pMemBegin = block;
    m_pMemEnd = block + cells;
  }
  Field* cells = m_pMemBegin;
  m_pMemBegin += n;
  std::memset(static_cast<void*>(cells), 0, n * sizeof(Field));
  return cells;
}

void Table::TableMemHandler::freeAll() {
  for (Field* block : m_memoryBlocks)
    CORE::CoreMemoryManager::getMemMgr()->freeMem(block, ROWS_PER_BLOCK * m_nbOfColumns * sizeof(Field));
  m_memoryBlocks.clear();
  m_pMemBegin = m_pMemEnd = nullptr;
}

Table::Table(const CoreString& name, const RowStructure& structure, CoreSizeType reservedRows)
    : CORE::ObservableWithChangeManagerAndPointers(VedivodO::current()),
      m_pTableStructure(new RowStructure(structure)),
      m_Name(name),
      m_pMemHandler(nullptr) {
  try {
    m_pMemHandler = new TableMemHandler(structure.getNbOfColumns());
    m_Rows.reserve(reservedRows);
  } catch (...) {
    delete m_pMemHandler;
    delete m_pTableStructure;
    throw;
  }
  m_bValid = true;
}

Table::~Table() {
  m_bValid = false;
  clear();
  delete m_pTableStructure;
  delete m_pMemHandler;
}

CoreSizeType Table::getIndexOf(const CoreString& name) const {
  const Column* c = getColumn(name);
  return c ? m_pTableStructure->getIndexOf(*c) : CORE::CORESIZETYPE_UNDEFINED;
}

Row& Table::addRow() {
  Field* cells = m_pMemHandler->nextRowCells();
  m_Rows.emplace_back(m_pTableStructure, cells);
  Notify();
  return m_Rows.back();
}

void Table::deleteRow(CoreSizeType i) {
  m_Rows[i].releaseValues();
  if (i + 1 != m_Rows.size()) m_Rows[i] = m_Rows.back();
  m_Rows.pop_back();
  Notify();
}

void Table::deleteRows(const std::vector<CoreSizeType>& positions) {
  if (positions.empty()) return;
  std::vector<CoreSizeType> sorted(positions);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  sorted.push_back(CORE::CORESIZETYPE_MAX);
  std::size_t cursor = 0;
  CoreSizeType w = sorted.front();
  for (CoreSizeType r = sorted.front(); r < m_Rows.size(); ++r) {
    if (r == sorted[cursor]) {
      m_Rows[r].releaseValues();
      ++cursor;
    } else {
      m_Rows[w++] = m_Rows[r];
    }
  }
  if (w < m_Rows.size()) m_Rows.erase(m_Rows.begin() + static_cast<std::ptrdiff_t>(w), m_Rows.end());
  Notify();
}

void Table::clear() {
  for (TableManagedRow& row : m_Rows) row.releaseValues();
  m_Rows.clear();
  m_pMemHandler->freeAll();
  Notify();
}

void Table::changeTableStructure(const RowStructure& structure, const Row& defaultRow) {
  if (*m_pTableStructure == structure) return;
  const RowStructure* newStructure = new RowStructure(structure);
  const CoreSizeType n = newStructure->getNbOfColumns();
  // For each new column the old column carried over (same name and type), or null.
  std::vector<const Column*> carried(n, nullptr);
  for (CoreSizeType p = 0; p < n; ++p) {
    const Column& c = newStructure->getColumnAt(p);
    const Column* old = m_pTableStructure->getColumn(c.getName());
    if (old && old->getType() == c.getType()) carried[p] = old;
  }
  auto* newMem = new TableMemHandler(n);
  for (TableManagedRow& row : m_Rows) {
    Field* cells = newMem->nextRowCells();
    for (CoreSizeType p = 0; p < n; ++p) {
      const FIELD_TYPE t = newStructure->getColumnAt(p).getType();
      if (carried[p])
        cells[p].setValue(row.cells()[m_pTableStructure->getIndexOf(*carried[p])], t);
      else
        cells[p].setValue(defaultRow.fieldAt(p), t);
    }
    row.releaseValues();
    row.point(newStructure, cells);
  }
  delete m_pTableStructure;
  delete m_pMemHandler;
  m_pTableStructure = newStructure;
  m_pMemHandler = newMem;
  Notify();
}

std::wostream& operator<<(std::wostream& os, const Table& table) {
  os << L"// " << table.getName() << std::endl;
  os << table.getTableStructure() << L'\n';
  for (CoreSizeType i = 0; i < table.getNbOfRows(); ++i) os << L"   " << table.getRow(i) << L'\n';
  return os;
}

}  // namespace RM
