/*
 * Puts a narrow-character interface over the session's wide-character table store. The store holds
 * the data; the classes here hold wrappers for its tables, rows and row structures, and
 * VedivodOImpl owns the table wrappers and the structures it creates. Each table wrapper attaches
 * an observer to its store table, so a change notice discards the row wrappers and a later access
 * rebuilds them. Lookups by name or index also rebind a wrapper when the store has a different
 * table under its name. The functions at the end create and delete an instance, either in the
 * current session or in a test session of its own.
 */
#include "vedivodo_extlib/vedivodo_extlib_rmitf.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>

#include "core_common/CoreAssert.h"
#include "core_common/CoreSession.h"
#include "core_supervisor/CoreMsgMgr.h"
#include "vedivodo/rm_helper.h"
#include "vedivodo/rm_messages.h"

namespace RM_EXT {

using CORE::CoreString;

namespace {
// A null name is treated as the empty name, so callers may pass null on to the store's lookups.
CoreString rmitfWiden(const char* name) { return CORE::coreCharWiden(name ? name : ""); }
NarrowName rmitfNarrow(const CoreString& name) { return CORE::coreCharNarrow(name.c_str()); }
}  // namespace

// ---------------------------------------------------------------- row structures

RowStructureImpl::RowStructureImpl(const RowStructureImpl& other) : RowStructure() {
  // The columns are rebuilt rather than copied, because each Column holds a pointer into the
  // m_names of its own object; copied pointers would refer to the other object's names.
  setRowStructure(other.m_rmRowStructure);
}

void RowStructureImpl::clearColumns() {
  m_columns.clear();
  m_names.clear();
}

std::size_t RowStructureImpl::addColumn(const char* name, Type type) { return addColumn(Column{name, type}); }

// Records the column twice, narrow for getColumn and wide for the store structure. A type outside
// BOOL to RAW becomes INITIAL. The result is the index of the column the store structure finds
// under this name, which for a repeated name need not be the last one.
std::size_t RowStructureImpl::addColumn(const Column& column) {
  m_names.emplace_back(column.name ? column.name : "");
  const Type t = column.type >= BOOL && column.type <= RAW ? column.type : INITIAL;
  // The name must point to the stored copy, since the caller's buffer may not outlive this call.
  m_columns.push_back(Column{m_names.back().c_str(), t});
  const CoreString wide = rmitfWiden(column.name);
  m_rmRowStructure.addColumn(RM::Column(wide, static_cast<RM::FIELD_TYPE>(t)));
  const RM::Column* first = m_rmRowStructure.getColumn(wide);
  return first ? m_rmRowStructure.getIndexOf(*first) : m_rmRowStructure.getNbOfColumns() - 1;
}

Column RowStructureImpl::getColumn(std::size_t index) const {
  if (index >= getNbOfColumns() || index >= m_columns.size()) return Column{nullptr, INITIAL};
  return m_columns[index];
}

void RowStructureImpl::setRowStructure(const RM::RowStructure& s) {
  m_rmRowStructure = s;
  clearColumns();
  for (CORE::CoreSizeType i = 0; i < s.getNbOfColumns(); ++i) {
    const RM::Column& c = s.getColumnAt(i);
    m_names.push_back(rmitfNarrow(c.getName()));
    Type t = static_cast<Type>(c.getType());
    // A type outside the known range is reported by the assertion; if that returns, the column is
    // kept as INITIAL so that positions still match the store structure.
    if (c.getType() < RM::INITIAL || c.getType() > RM::RAW) {
      CORE::_corerelassert(L"0 && \"unsupported type\"", L"vedivodo_extlib/vedivodo_extlib_rmitf", __LINE__, true);
      t = INITIAL;
    }
    m_columns.push_back(Column{m_names.back().c_str(), t});
  }
}

// ---------------------------------------------------------------- rows

void RowImpl::set(std::size_t index, const char* value) { m_rRow.set(index, rmitfWiden(value)); }

void RowImpl::set(std::size_t index, const unsigned char* bytes, std::size_t count) {
  m_rRow.set(index, bytes, static_cast<CORE::CoreUInt32>(count));
}

// Values outside the int range are clamped instead of wrapped: 3000000000 gives 2147483647.
int RowImpl::getInt32(std::size_t index) const {
  const CORE::CoreInt v = m_rRow.getInt(index);
  return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
}

// The length counts wide characters without the terminator, whereas the bufferSize of getString
// counts narrow ones including it.
std::size_t RowImpl::getStringSize(std::size_t index) const {
  const CORE::CoreChar* s = m_rRow.getString(index);
  return s ? std::wcslen(s) : 0;
}

char* RowImpl::getString(std::size_t index, char* pcResultBuffer, std::size_t bufferSize) const {
  if (!pcResultBuffer || bufferSize == 0) return pcResultBuffer;
  const NarrowName n = CORE::coreCharNarrow(m_rRow.getString(index));
  // One place is reserved for the terminator: with bufferSize 4, "HELLO" is cut to "HEL".
  const std::size_t k = std::min(n.size(), bufferSize - 1);
  std::memcpy(pcResultBuffer, n.data(), k);
  pcResultBuffer[k] = 0;
  return pcResultBuffer;
}

// ---------------------------------------------------------------- tables

TableImpl::TableNotify::TableNotify(TableImpl& tableImpl, RM::Table& table)
    : m_pTableImpl(&tableImpl), m_pRMTable(&table) {
  table.Attach(this);
  table.setNotifyActive(true);
}

TableImpl::TableNotify::~TableNotify() {
  if (m_pRMTable) m_pRMTable->Detach(this);
}

// Runs on each notice from the store table. Row wrappers refer to store rows that may have moved
// or gone, so they are dropped whatever the change was, and getRow builds them again when needed.
void TableImpl::TableNotify::update(const CORE::Observable* subject) {
  const auto* table = dynamic_cast<const RM::Table*>(subject);
  if (!table || table != m_pRMTable) return;
  m_pTableImpl->clearRows();
  if (!table->isValid()) {
    // The store table is going away: the wrapper lets go of it at once.
    table->Detach(this);
    // Null stops the destructor from detaching from a table that no longer exists.
    m_pRMTable = nullptr;
    m_pTableImpl->tableGone();
  }
}

TableImpl::TableImpl(const char* name, const RowStructureImpl& structure, RM::Table& table)
    : m_pName(name ? name : ""), m_rowStructure(structure), m_pTable(&table) {
  updateRowsFromRM();
  m_pNotifier = new TableNotify(*this, table);
}

TableImpl::~TableImpl() {
  clearRows();
  delete m_pNotifier;
}

// Ends the life of the Row pointers handed out by getRow and addRow, so callers must not keep them
// across a change to the table.
void TableImpl::clearRows() {
  for (RowImpl* r : m_Rows) delete r;
  m_Rows.clear();
}

void TableImpl::updateRowsFromRM() {
  clearRows();
  if (!m_pTable) return;
  m_Rows.reserve(m_pTable->getNbOfRows());
  for (CORE::CoreSizeType i = 0; i < m_pTable->getNbOfRows(); ++i)
    m_Rows.push_back(new RowImpl(m_rowStructure, m_pTable->getRow(i)));
}

// Binds this wrapper to another store table, or to the same one with a new structure, while Table
// pointers held by callers stay valid. The structure is taken over before the rows, which are
// built on it.
void TableImpl::updateTableFromRMTable(RM::Table& table) {
  clearRows();
  m_pTable = &table;
  m_rowStructure.setRowStructure(table.getTableStructure());
  updateRowsFromRM();
  // The old observer goes first, so that rebinding to the same table does not leave two attached.
  delete m_pNotifier;
  m_pNotifier = new TableNotify(*this, table);
}

Row* TableImpl::getRow(std::size_t index) {
  if (!m_pTable || index >= m_pTable->getNbOfRows()) return nullptr;
  // A differing count means the wrappers are out of date: after a notice on a table of 5 rows
  // there are 0 wrappers, and all 5 are rebuilt.
  if (m_Rows.size() != m_pTable->getNbOfRows()) updateRowsFromRM();
  return m_Rows[index];
}

Row* TableImpl::addRow() {
  if (!m_pTable) return nullptr;
  RM::Row& row = m_pTable->addRow();  // its notice drops the row wrappers
  // The new wrapper is short-lived. On a table that had 5 rows, m_Rows now holds 1 entry against 6
  // rows, so the next getRow rebuilds all six and deletes this one.
  m_Rows.push_back(new RowImpl(m_rowStructure, row));
  return m_Rows.back();
}

void TableImpl::clear() {
  clearRows();
  if (m_pTable) m_pTable->clear();
}

// ---------------------------------------------------------------- the store

VedivodOImpl::~VedivodOImpl() {
  // Table wrappers go before the store tables, so that their observers detach while those tables
  // still exist.
  for (TableImpl* t : m_vTables) delete t;
  m_vTables.clear();
  m_mNameToTables.clear();
  for (RowStructureImpl* s : m_sRowStructures) delete s;
  m_sRowStructures.clear();
  // An exception must not leave a destructor, so running out of memory is only reported.
  try {
    m_vedivodo.deleteViewsAndTables();
  } catch (const std::bad_alloc&) {
    RM::RMMessage(CORE::MSGMGR_ERROR_LEVEL) << L"~VedivodOImpl: caught std::bad_alloc";
  }
}

RowStructure* VedivodOImpl::createRowStructure() {
  auto* s = new RowStructureImpl();
  m_sRowStructures.insert(s);
  return s;
}

void VedivodOImpl::deleteRowStructure(RowStructure* p) {
  auto* s = static_cast<RowStructureImpl*>(p);
  // Only pointers still in the set are deleted, so null or an already deleted structure is
  // ignored. Structures not deleted here are released by the destructor.
  auto it = m_sRowStructures.find(s);
  if (it == m_sRowStructures.end()) return;
  m_sRowStructures.erase(it);
  delete s;
}

TableImpl* VedivodOImpl::createTableFromRMTable(RM::Table& t) {
  RowStructureImpl s;
  s.setRowStructure(t.getTableStructure());
  const NarrowName name = rmitfNarrow(t.getName());
  auto* impl = new TableImpl(name.c_str(), s, t);
  m_mNameToTables.emplace(name, impl);
  m_vTables.push_back(impl);
  return impl;
}

// Returns null when the structure is missing or the store already has a table of this name; an
// existing table is never replaced.
Table* VedivodOImpl::createTable(const char* tableName, const RowStructure* tableStructure) {
  if (!tableStructure) return nullptr;
  const CoreString wide = rmitfWiden(tableName);
  if (m_vedivodo.hasTable(wide)) return nullptr;
  const auto* s = static_cast<const RowStructureImpl*>(tableStructure);
  RM::Table& t = m_vedivodo.createTable(wide, s->getRMRowStructure(), 50);
  auto* impl = new TableImpl(tableName ? tableName : "", *s, t);
  m_mNameToTables.emplace(NarrowName(tableName ? tableName : ""), impl);
  m_vTables.push_back(impl);
  return impl;
}

Table* VedivodOImpl::getTable(const char* tableName) {
  const CoreString wide = rmitfWiden(tableName);
  RM::Table* t = m_vedivodo.getTable(wide);
  if (!t) return nullptr;
  auto it = m_mNameToTables.find(NarrowName(tableName ? tableName : ""));
  if (it == m_mNameToTables.end() || !it->second) return createTableFromRMTable(*t);
  TableImpl* impl = it->second;
  // The store can drop a table and create another under the same name without passing through this
  // class. The existing wrapper is then rebound, so a Table pointer obtained earlier shows the new
  // table.
  if (impl->getRMTable() != t || impl->getStructure().getRMRowStructure() != t->getTableStructure())
    impl->updateTableFromRMTable(*t);
  return impl;
}

bool VedivodOImpl::hasTable(const char* tableName) const { return m_vedivodo.hasTable(rmitfWiden(tableName)); }

// Brings the wrappers in line with the store when the counts differ. With wrappers A, B and store
// tables A, C, D, the first loop adds C and D; 4 wrappers against 3 tables then starts the second
// step, which deletes B.
void VedivodOImpl::updateTableInfos() {
  const std::size_t n = m_vedivodo.getNbOfTables();
  if (n == m_vTables.size()) return;
  std::vector<CoreString> names;
  m_vedivodo.getTableNames(names);
  for (const CoreString& name : names) {
    RM::Table* t = m_vedivodo.getTable(name);
    if (t && !m_mNameToTables.count(rmitfNarrow(name))) createTableFromRMTable(*t);
  }
  if (m_vTables.size() != n) {
    std::vector<TableImpl*> kept;
    for (TableImpl* impl : m_vTables) {
      if (m_vedivodo.hasTable(rmitfWiden(impl->getName())))
        kept.push_back(impl);
      else
        delete impl;
    }
    m_vTables.swap(kept);
  }
  // The map may still point to wrappers deleted above, so it is rebuilt from the list.
  m_mNameToTables.clear();
  for (TableImpl* impl : m_vTables) m_mNameToTables.emplace(NarrowName(impl->getName()), impl);
}

// The index follows the order in which wrappers were made, not the store's order: a table first
// fetched by name comes before those added later by updateTableInfos.
Table* VedivodOImpl::getTable(std::size_t index) {
  if (index >= m_vedivodo.getNbOfTables()) return nullptr;
  updateTableInfos();
  if (index >= m_vTables.size()) return nullptr;  // names that narrow alike share one wrapper
  TableImpl* impl = m_vTables[index];
  RM::Table* t = m_vedivodo.getTable(rmitfWiden(impl->getName()));
  if (t && t != impl->getRMTable()) impl->updateTableFromRMTable(*t);
  return impl;
}

// Takes the wrapper out of the list only; the caller has to remove its map entry, as deleteTable
// does.
void VedivodOImpl::deleteTableImpl(TableImpl* t) {
  auto it = std::find(m_vTables.begin(), m_vTables.end(), t);
  if (it != m_vTables.end()) m_vTables.erase(it);
  delete t;
}

void VedivodOImpl::deleteTable(const char* tableName, bool bWithGarbageCollection) {
  const CoreString wide = rmitfWiden(tableName);
  if (!m_vedivodo.hasTable(wide)) return;
  auto it = m_mNameToTables.find(NarrowName(tableName ? tableName : ""));
  if (it == m_mNameToTables.end() || !it->second) return;
  TableImpl* impl = it->second;
  // The store table is deleted while its wrapper is still alive, because the notice of its end is
  // delivered to the wrapper's observer.
  if (bWithGarbageCollection)
    RMHelper::deleteTableWithGarbageCollection(wide, true);
  else
    m_vedivodo.deleteTable(m_vedivodo.getTable(wide));
  m_mNameToTables.erase(it);
  deleteTableImpl(impl);
}

// ---------------------------------------------------------------- life

VedivodO* createVedivodOInstance() {
  // The store belongs to the session, so instances created in one session share it, and deleting
  // one of them calls deleteViewsAndTables on the store of the others.
  RM::VedivodO& store = CORE::CoreSession::getSession().getSessionSingleton<RM::VedivodO>();
  return new VedivodOImpl(store);
}

void deleteVedivodOInstance(VedivodO* pVedivodo) { delete pVedivodo; }

}  // namespace RM_EXT

RM_EXT::VedivodO* CreateTestVedivodO(TestVedivodOTraceCallback traceCallback, void* traceCallbackUserData,
                                     TestVedivodOAllocateCallback allocateCallback, void* allocateCallbackUserData,
                                     TestVedivodODeallocateCallback deallocateCallback,
                                     void* deallocateCallbackUserData) {
  CORE::CoreSession* session = nullptr;
  try {
    session = new CORE::CoreSession(L"TestVedivodo");
    CORE::CoreSession::setSession(session);
  } catch (...) {
    // The thread has a session of its own already: this one never was bound.
    delete session;
    return nullptr;
  }
  try {
    // The allocator callbacks are taken only as a pair, since memory from one allocator must go
    // back to its counterpart, and they are set before the instance is created.
    if (allocateCallback && deallocateCallback)
      session->getSessionSingleton<CORE::SessionAllocator>().setAllocDeallocCallbacks(
          allocateCallback, allocateCallbackUserData, deallocateCallback, deallocateCallbackUserData);
    if (traceCallback)
      session->getSessionSingleton<CORE::CoreMessageManager>().setTraceCallbackUTF8(traceCallback,
                                                                                    traceCallbackUserData);
    return RM_EXT::createVedivodOInstance();
  } catch (...) {
    return nullptr;
  }
}

void DeleteTestVedivodO(RM_EXT::VedivodO* pRM) {
  try {
    // The instance goes first, because its destructor still works on the session's store.
    delete pRM;
    CORE::CoreSession& session = CORE::CoreSession::getSession();
    CORE::CoreSession* s = &session;
    s->clear(true, true);
    const bool global = s == CORE::CoreSession::getGlobalSession();
    // The global session is cleared but neither unbound nor deleted.
    if (global) return;
    // Unbinding comes before the delete, so that the thread is not left with a pointer to a
    // destroyed session.
    CORE::CoreSession::setSession(nullptr);
    delete s;
  } catch (...) {
  }
}
