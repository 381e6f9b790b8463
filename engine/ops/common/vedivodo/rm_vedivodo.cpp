/*
 * Keeps tables by name, and in two further maps the views and observers filed under the same
 * names. A table's name is thus the link between the three maps, and renaming or deleting has to
 * keep them in step. Views depend on the structure of their table, so operations that change
 * columns drop them first. Refused operations are reported through relAssert, and the code after
 * it settles the result in case that call returns. m_lockViews is taken around access to the view
 * map only.
 */
#include "vedivodo/rm_vedivodo.h"

#include <algorithm>

#include "core_common/CoreAssert.h"
#include "core_common/CoreException.h"
#include "core_common/CoreSession.h"
#include "vedivodo/rm_messages.h"

namespace RM {

namespace {
void debug1(const std::wstring& text) { RMMessage(CORE::MSGMGR_DEBUG1_LEVEL) << text; }
std::wstring w(const CoreString& s) { return std::wstring(s.begin(), s.end()); }
// The caller passes its own line, so the report points at the check that refused and not at this
// helper.
void relAssert(const wchar_t* expression, int line) {
  CORE::_corerelassert(expression, L"vedivodo/rm_vedivodo", static_cast<unsigned long>(line), true);
}
}  // namespace

VedivodO& VedivodO::current() { return CORE::CoreSession::getSession().getSessionSingleton<VedivodO>(); }

VedivodO::VedivodO()
    : m_lockViews(L"RMViews"),
      m_stringRefCounterMap(CORE::getSharedStringPool()),
      m_rawRefCounterMap(new CORE::CoreSharedRawMgr()),
      m_pAccessColumnRegistry(nullptr) {
  RMMessage(CORE::MSGMGR_DEBUG_LEVEL) << L"<RM> Session instance of VedivodO created";
  m_pAccessColumnRegistry = new ColumnRegistry();
}

VedivodO::~VedivodO() {
  RMMessage(CORE::MSGMGR_DEBUG_LEVEL) << L"<RM> ~VedivodO called, deleting tables and views";
  // Views refer to their table, so they go before the tables do.
  m_Observers.clear();
  m_Views.clear();
  m_Tables.clear();
  delete m_rawRefCounterMap;
  if (m_pAccessColumnRegistry->pColumns) m_pAccessColumnRegistry->release();
  delete m_pAccessColumnRegistry;
}

// Turns a missing table into an exception, so callers can use the reference without a check;
// operation only goes into the message.
Table& VedivodO::existingTable(const CoreString& tableName, const wchar_t* operation) {
  Table* t = getTable(tableName);
  if (t) return *t;
  relAssert(L"pTable", __LINE__);
  throw CORE::CoreException((std::wstring(L"<RM> ") + operation + L": no table " + w(tableName)).c_str());
}

// Reports existing views but leaves them in place. Callers drop them in a second step, once they
// know that the structure really changes, so a call without effect costs no views.
bool VedivodO::viewsBeforeRestructuring(const CoreString& tableName) {
  CORE::CoreMutex::Locker lock(m_lockViews);
  if (m_Views.find(tableName) == m_Views.end()) return false;
  relAssert(L"m_Views.find(tableName)==m_Views.end()", __LINE__);
  return true;
}

void VedivodO::dropViewsBeforeRestructuring(const CoreString& tableName) {
  CORE::CoreMutex::Locker lock(m_lockViews);
  auto it = m_Views.find(tableName);
  if (it == m_Views.end()) return;
  RMMessage(CORE::MSGMGR_WARN_LEVEL) << L"<RM> dropping " << it->second.size() << L" view(s) of table " << w(tableName)
                                     << L" before its structure changes";
  // The store's ownership ends here, so references that createView returned for this table must
  // not be used afterwards.
  m_Views.erase(it);
}

Table& VedivodO::createTable(const CoreString& tableName, const RowStructure& tableStructure, CoreSizeType size) {
  debug1(L"<RM> creating table " + w(tableName));
  if (Table* existing = getTable(tableName)) {
    relAssert(L"!hasTable(tableName)", __LINE__);  // refused: the table stays as it is
    // The caller gets the existing table, whose columns may differ from tableStructure.
    return *existing;
  }
  std::shared_ptr<Table> table(new Table(tableName, tableStructure, size));
  m_Tables.emplace(tableName, table);
  return *table;
}

Table& VedivodO::changeTableStructure(const CoreString& tableName, const RowStructure& newTableStructure,
                                      const Row& defaultRow) {
  debug1(L"<RM> changing table structure for table " + w(tableName));
  Table* t = getTable(tableName);
  if (!t) {
    RMMessage(CORE::MSGMGR_INFO_LEVEL) << L"<RM> changeTableStructure() table " << w(tableName)
                                       << L" does not exist - creating it";
    // On this path defaultRow is not used.
    return createTable(tableName, newTableStructure, 50);
  }
  // The view check stands first, so existing views are reported even when the new structure equals
  // the old one; they are dropped only when it differs.
  if (viewsBeforeRestructuring(tableName) && t->getTableStructure() != newTableStructure)
    dropViewsBeforeRestructuring(tableName);
  t->changeTableStructure(newTableStructure, defaultRow);
  return *t;
}

Table& VedivodO::changeTableName(const CoreString& oldTableName, const CoreString& newTableName) {
  debug1(L"<RM> renaming table " + w(oldTableName) + L" to " + w(newTableName));
  auto it = m_Tables.find(oldTableName);
  if (it == m_Tables.end()) {
    relAssert(L"hasTable(oldTableName)", __LINE__);
    if (hasTable(newTableName)) relAssert(L"!hasTable(newTableName)", __LINE__);
    throw CORE::CoreException((L"<RM> changeTableName: no table " + w(oldTableName)).c_str());
  }
  if (hasTable(newTableName)) {
    // Refused, a rename onto the table's own name included: the tables stay as they are.
    relAssert(L"!hasTable(newTableName)", __LINE__);
    return *it->second;
  }
  // This second owner keeps the table alive while its map entry is erased; without it the erase
  // could destroy the table. The entry has to be replaced because a map key cannot be changed in
  // place.
  std::shared_ptr<Table> table = it->second;
  table->changeTableName(newTableName);
  m_Tables.erase(it);
  m_Tables.emplace(newTableName, table);
  {
    CORE::CoreMutex::Locker lock(m_lockViews);
    auto v = m_Views.find(oldTableName);
    if (v != m_Views.end()) {
      // The views still refer to the same table object; only their key changes. deleteView
      // searches under the table's present name and would miss a list left under the old one.
      SPViewList moved = v->second;
      m_Views.erase(v);
      m_Views.emplace(newTableName, moved);
    }
  }
  // Notify also searches by the present name, so the observers have to move as well or they would
  // get no more updates.
  auto o = m_Observers.find(oldTableName);
  if (o != m_Observers.end()) {
    PObserverList moved = o->second;
    m_Observers.erase(o);
    m_Observers.emplace(newTableName, moved);
  }
  return *table;
}

Table& VedivodO::addColumns(const CoreString& tableName, const RowStructure& newColumns) {
  std::wstring text = L"<RM> adding columns";
  for (CoreSizeType p = 0; p < newColumns.getNbOfColumns(); ++p)
    text += L" " + w(newColumns.getColumnAt(p).getName()) + L" [" + newColumns.getColumnAt(p).getTypeAsString() + L"]";
  debug1(text + L" to table " + w(tableName));
  Table& t = existingTable(tableName, L"addColumns");
  const bool views = viewsBeforeRestructuring(tableName);
  // With no columns to add, the views stay, though they have been reported above.
  if (newColumns.getNbOfColumns() == 0) return t;
  if (views) dropViewsBeforeRestructuring(tableName);
  // Works on a copy, so the table keeps its old structure until the single change at the end.
  RowStructure structure(t.getTableStructure());
  for (CoreSizeType p = 0; p < newColumns.getNbOfColumns(); ++p) structure.addColumn(newColumns.getColumnAt(p));
  // Laid out for the merged structure, but only the new columns are given values.
  Row defaults(structure);
  static const CoreByte zeroDigit = 0x30;
  for (CoreSizeType p = 0; p < newColumns.getNbOfColumns(); ++p) {
    const Column& c = newColumns.getColumnAt(p);
    // p counts within newColumns while the row follows the merged structure, so the position is
    // looked up by name.
    const CoreSizeType at = structure.getIndexOf(*structure.getColumn(c.getName()));
    switch (c.getType()) {
      case BOOL:
        defaults.set(at, false);
        break;
      case INT:
        defaults.set(at, CoreInt(0));
        break;
      case REAL:
        defaults.set(at, 0.0);
        break;
      case STRING:
        defaults.set(at, L"");
        break;
      case RAW:
        // A new RAW cell starts as one byte, the character 0, and not as an empty value.
        defaults.set(at, &zeroDigit, 1);
        break;
      default:
        break;
    }
  }
  t.changeTableStructure(structure, defaults);
  return t;
}

Table& VedivodO::deleteColumns(const CoreString& tableName, const std::vector<CoreString>& colNames) {
  std::wstring text = L"<RM> deleting columns";
  for (const CoreString& n : colNames) text += L" " + w(n);
  debug1(text + L" in table " + w(tableName));
  Table& t = existingTable(tableName, L"deleteColumns");
  const bool views = viewsBeforeRestructuring(tableName);
  if (colNames.empty()) return t;
  RowStructure structure;
  const RowStructure& old = t.getTableStructure();
  // Keeps the columns that are not named, in their old order. Unknown names are ignored: removing
  // B and X from A, B, C leaves A, C.
  for (CoreSizeType p = 0; p < old.getNbOfColumns(); ++p)
    if (std::find(colNames.begin(), colNames.end(), old.getColumnAt(p).getName()) == colNames.end())
      structure.addColumn(old.getColumnAt(p));
  // None of the names matched a column, so the table and its views stay untouched.
  if (structure == old) return t;
  if (views) dropViewsBeforeRestructuring(tableName);
  // No column is new, so the default row needs no values.
  Row defaults(structure);
  t.changeTableStructure(structure, defaults);
  return t;
}

Table* VedivodO::getTable(const CoreString& tableName) const {
  auto it = m_Tables.find(tableName);
  return it == m_Tables.end() ? nullptr : it->second.get();
}

void VedivodO::getTableNames(std::vector<CoreString>& nameVector) const {
  nameVector.resize(m_Tables.size());
  std::size_t i = 0;
  for (const auto& kv : m_Tables) nameVector[i++] = kv.first;
}

// Returns false both for an unknown table and for one that still has views; deleteViewsAndTable
// removes the latter.
bool VedivodO::deleteTable(const CoreString& tableName) {
  debug1(L"<RM> deleting table " + w(tableName));
  auto it = m_Tables.find(tableName);
  if (it == m_Tables.end()) return false;
  CORE::CoreMutex::Locker lock(m_lockViews);
  if (m_Views.count(tableName)) return false;
  m_Tables.erase(it);
  return true;
}

bool VedivodO::deleteViewsAndTable(const CoreString& tableName) {
  debug1(L"<RM> deleting table " + w(tableName) + L" and views");
  auto it = m_Tables.find(tableName);
  if (it == m_Tables.end()) return false;
  {
    CORE::CoreMutex::Locker lock(m_lockViews);
    // Views go before the table they refer to.
    m_Views.erase(tableName);
  }
  m_Tables.erase(it);
  // Observers are filed by name, so a list left here would be notified by a later table of the
  // same name.
  m_Observers.erase(tableName);
  return true;
}

// Empties the table and its views but keeps them all registered, so references to them stay
// usable.
bool VedivodO::clearViewsAndTable(const CoreString& tableName) {
  debug1(L"<RM> clearing table " + w(tableName) + L" and views");
  Table* t = getTable(tableName);
  if (!t) return false;
  CORE::CoreMutex::Locker lock(m_lockViews);
  auto v = m_Views.find(tableName);
  if (v != m_Views.end())
    for (auto& view : v->second) view->clear();
  t->clear();
  return true;
}

void VedivodO::deleteViewsAndTables() {
  // The names are copied first because each deletion erases from m_Tables, which must not happen
  // while iterating over it.
  std::vector<CoreString> names;
  getTableNames(names);
  for (const CoreString& n : names) deleteViewsAndTable(n);
}

// The store owns the new view; the reference lasts until the view is deleted, its table is deleted
// with its views, or a structure change drops it. A filter cannot be combined with doRegister.
View& VedivodO::createView(const Table& rTable, const Key& rKey, ViewSorter::ENTRY_ORDER eo, bool doRegister,
                           const CORE::CorePredicate<Row>* filter) {
  debug1(L"<RM> creating view on table " + w(rTable.getName()));
  if (filter && doRegister) rmFatal(L"Filter and Register together not supported");
  std::shared_ptr<View> view(new View(rTable, rKey, eo, doRegister, filter));
  CORE::CoreMutex::Locker lock(m_lockViews);
  m_Views[rTable.getName()].push_back(view);
  return *view;
}

// pView is dereferenced to find its table, so it must still be alive.
bool VedivodO::deleteView(const View* pView) {
  if (!pView) return false;
  debug1(L"<RM> deleting view on table " + w(pView->getTable()->getName()));
  CORE::CoreMutex::Locker lock(m_lockViews);
  auto it = m_Views.find(pView->getTable()->getName());
  if (it == m_Views.end()) return false;
  SPViewList& list = it->second;
  auto found = std::find_if(list.begin(), list.end(), [&](const std::shared_ptr<View>& v) { return v.get() == pView; });
  if (found != list.end()) list.erase(found);
  // An empty list must not stay: deleteTable and the restructuring check take the mere presence of
  // the key as a sign of views.
  if (list.empty()) m_Views.erase(it);
  return true;
}

CoreSizeType VedivodO::getNbOfViews(const CoreString& tableName) const {
  CORE::CoreMutex::Locker lock(m_lockViews);
  auto it = m_Views.find(tableName);
  return it == m_Views.end() ? 0 : it->second.size();
}

// Subjects that are not tables are ignored. Only the pointer is kept, so an observer has to
// unregister before it is destroyed; one registered twice is notified twice, and each Unregister
// removes one entry.
void VedivodO::Register(const CORE::Observable* pSubject, const CORE::Observer* pObserver) {
  const auto* table = dynamic_cast<const Table*>(pSubject);
  if (!table) return;
  m_Observers[table->getName()].push_back(pObserver);
}

void VedivodO::Unregister(const CORE::Observable* pSubject, const CORE::Observer* pObserver) {
  const auto* table = dynamic_cast<const Table*>(pSubject);
  if (!table) return;
  auto it = m_Observers.find(table->getName());
  if (it == m_Observers.end()) return;
  auto found = std::find(it->second.begin(), it->second.end(), pObserver);
  if (found != it->second.end()) it->second.erase(found);
  if (it->second.empty()) m_Observers.erase(it);
}

// An update may unregister observers, so no iterator is kept across the call: the list is looked
// up afresh by name each time and passed counts the entries already done.
void VedivodO::Notify(const CORE::Observable* pSubject) const {
  const auto* table = dynamic_cast<const Table*>(pSubject);
  if (!table) return;
  // A copy, so the search key stays the same whatever an update does to the table.
  const CoreString name = table->getName();
  CoreSizeType passed = 0;
  for (;;) {
    auto it = m_Observers.find(name);
    if (it == m_Observers.end() || passed >= it->second.size()) return;
    const CoreSizeType before = it->second.size();
    const CORE::Observer* observer = *std::next(it->second.begin(), static_cast<std::ptrdiff_t>(passed));
    const_cast<CORE::Observer*>(observer)->update(*pSubject);
    // With a single observer the round is over, whatever its update did to the list.
    if (before == 1) return;
    it = m_Observers.find(name);
    if (it == m_Observers.end()) return;
    // A changed size means the list has shifted. With A, B, C, if A unregisters itself the size
    // falls from 3 to 2, passed stays 0 and B, now first, is next; if A stays, passed becomes 1
    // and B is again next.
    if (it->second.size() == before) ++passed;
  }
}

}  // namespace RM
