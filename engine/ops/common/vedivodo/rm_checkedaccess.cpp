#include "vedivodo/rm_checkedaccess.h"

#include "vedivodo/rm_messages.h"

namespace RM {

namespace {
std::wstring w(const CoreString& s) { return std::wstring(s.begin(), s.end()); }
// The fatal messages of checked access come from this source, at the line of their report.
void fatal(unsigned long line, const std::wstring& text) { rmFatal(text, L"vedivodo/rm_checkedaccess", line); }
}  // namespace

BasicColumn::BasicColumn(const CoreString& name) : m_colName(name) {
  VedivodO::current().getAccessColumnRegistry().registerCol(this);
}

bool BasicColumn::init(Table& table) {
  m_pTable = &table;
  m_colIdx = table.getIndexOf(m_colName);
  return true;
}

FIELD_TYPE BasicColumn::getFieldType() const {
  if (!m_pTable || m_colIdx == CORE::CORESIZETYPE_UNDEFINED) return INITIAL;
  return m_pTable->getTableStructure().getColumnAt(m_colIdx).getType();
}

BasicTableAccess::BasicTableAccess(const CoreString& tableName) : m_tableName(tableName) {
  VedivodO::current().getAccessColumnRegistry().connect(&m_cols);
  m_registering = true;
}

BasicTableAccess::~BasicTableAccess() { releaseRegistry(); }

void BasicTableAccess::releaseRegistry() {
  if (!m_registering) return;
  m_registering = false;
  VedivodO::current().getAccessColumnRegistry().release();
}

void BasicTableAccess::init(bool createTableIfNotExisting) {
  releaseRegistry();
  VedivodO& store = VedivodO::current();
  m_pTable = store.getTable(m_tableName);
  if (!m_pTable && createTableIfNotExisting) {
    RowStructure structure;
    for (BasicColumn* c : m_cols)
      if (c->getFieldType() != INITIAL) structure.addColumn(Column(c->getColName(), c->getFieldType()));
    m_pTable = &store.createTable(m_tableName, structure, 50);
  }
  if (!m_pTable) return fatal(__LINE__, L"Table " + w(m_tableName) + L" not accessible.");
  for (BasicColumn* c : m_cols)
    if (!c->init(*m_pTable)) return fatal(__LINE__, L"Incorrect signature of Table " + w(m_tableName));
}

void BasicTableAccess::readRow(CoreSizeType i) {
  const Row& row = m_pTable->getRow(i);
  for (BasicColumn* c : m_cols) c->fillFromRow(row);
}

void BasicTableAccess::readRow(const View::iterator& it) {
  for (BasicColumn* c : m_cols) c->fillFromRow(*it);
}

CheckedColumn::~CheckedColumn() = default;

CheckedTable::CheckedTable(const CoreString& tableName) {
  m_pTable = VedivodO::current().getTable(tableName);
  if (!m_pTable) {
    fatal(__LINE__, L"Table " + w(tableName) + L" not accessible!");
    return;
  }
  m_columns.assign(m_pTable->getNbOfColumns(), nullptr);
}

CheckedTable::CheckedTable(Table& table) : m_pTable(&table), m_columns(table.getNbOfColumns(), nullptr) {}

CheckedTable::~CheckedTable() {
  for (CheckedColumn* c : m_columns) delete c;
}

CheckedRow CheckedTable::getRow(CoreSizeType i) const { return CheckedRow(*this, m_pTable->getRow(i)); }

void CheckedTable::checkColumnType(CoreSizeType p, FIELD_TYPE type) const {
  const Column& c = m_pTable->getTableStructure().getColumnAt(p);
  if (c.getType() != type)
    fatal(__LINE__, L"Column " + w(c.getName()) + L" has wrong type in table " + w(m_pTable->getName()));
}

CoreSizeType CheckedTable::addColumnWithCheckInternal(CheckedColumn* column, FIELD_TYPE type) {
  if (m_pTable->getIndexOf(column->getName()) == CORE::CORESIZETYPE_UNDEFINED) {
    const std::wstring text =
        L"Mandatory column " + w(column->getName()) + L" does not exist in table " + w(m_pTable->getName());
    delete column;
    fatal(__LINE__, text);
    return CORE::CORESIZETYPE_UNDEFINED;
  }
  return addOptionalColumnWithCheckInternal(column, type);
}

CoreSizeType CheckedTable::addOptionalColumnWithCheckInternal(CheckedColumn* column, FIELD_TYPE type) {
  const CoreSizeType p = m_pTable->getIndexOf(column->getName());
  if (p == CORE::CORESIZETYPE_UNDEFINED) {
    m_columns.push_back(column);
    return m_columns.size() - 1;
  }
  try {
    checkColumnType(p, type);
  } catch (...) {
    delete column;
    throw;
  }
  delete m_columns[p];
  m_columns[p] = column;
  return p;
}

RawSizePair CheckedRow::getRawSizePair(CoreSizeType p) const {
  const CheckedColumn* c = m_rCheckedTable.getColumn(p);
  if (p >= m_rRow.getNbOfColumns()) return c->getDefaultValue().getRawSizePair();
  const RawSizePair value = m_rRow.getRawSizePair(p);
  c->performCheck(value);
  return value;
}

}  // namespace RM
