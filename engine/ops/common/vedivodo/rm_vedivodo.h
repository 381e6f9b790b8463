// The relational table store of an engine session (session singleton 4): it
// owns the session's named tables and their views, is the change manager
// through which tables notify their observers, owns the raw pool of RAW cells
// and refers to the session's shared string pool.
//
// Requests the store refuses (an unknown table, a name already taken by
// another table) are reported through the release assertion and change
// nothing; restructuring a table that has views drops those views, whose keys
// name columns of the old structure.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <vector>

#include "core_common/CoreIdentifier.h"
#include "core_common/CoreMutex.h"
#include "core_common/CoreSharedRawMgr.h"
#include "core_common/CoreSingleton.h"
#include "vedivodo/rm_view.h"

namespace RM {

class BasicColumn;

// Where the checked table access being built collects its columns.
struct ColumnRegistry {
  CORE_MEMMGR_OPERATORS
  ColumnRegistry() : mutex(L"RMTableAccesscolumnRegistry") {}
  void connect(std::vector<BasicColumn*>* columns) {
    mutex.lock();
    pColumns = columns;
  }
  void registerCol(BasicColumn* column) {
    if (pColumns) pColumns->push_back(column);
  }
  void release() {
    pColumns = nullptr;
    mutex.unlock();
  }
  std::vector<BasicColumn*>* pColumns = nullptr;
  CORE::CoreMutex mutex;
};

class VedivodO : public CORE::ChangeManager, public CORE::SessionSingleton<4> {
  friend class CORE::SessionSingletonBase;

public:
  using RefCounterMap = CORE::CoreSharedStringMgrWithMutexSessionSingleton;
  using StringSPTableMap = std::map<CoreString, std::shared_ptr<Table>>;
  using SPViewList = std::list<std::shared_ptr<View>>;
  using StringSPViewListMap = std::map<CoreString, SPViewList>;
  using PObserverList = std::list<const CORE::Observer*>;
  using StringPObserverListMap = std::map<CoreString, PObserverList>;

  CORE_MEMMGR_OPERATORS
  // The store of the calling thread's session (made on first request).
  static VedivodO& current();

  ~VedivodO() override;
  VedivodO(const VedivodO&) = delete;
  VedivodO& operator=(const VedivodO&) = delete;

  Table& createTable(const CoreString& tableName, const RowStructure& tableStructure, CoreSizeType size);
  Table& changeTableStructure(const CoreString& tableName, const RowStructure& newTableStructure,
                              const Row& defaultRow);
  Table& changeTableName(const CoreString& oldTableName, const CoreString& newTableName);
  Table& addColumns(const CoreString& tableName, const RowStructure& newColumns);
  Table& deleteColumns(const CoreString& tableName, const std::vector<CoreString>& colNames);
  Table& deleteColumn(const CoreString& tableName, const CoreString& colName) {
    return deleteColumns(tableName, std::vector<CoreString>{colName});
  }
  Table* getTable(const CoreString& tableName) const;
  bool hasTable(const CoreString& tableName) const { return m_Tables.count(tableName) != 0; }
  CoreSizeType getNbOfTables() const { return m_Tables.size(); }
  void getTableNames(std::vector<CoreString>& nameVector) const;
  bool deleteTable(const CoreString& tableName);
  bool deleteTable(const Table* pTable) { return pTable && deleteTable(pTable->getName()); }
  bool deleteViewsAndTable(const CoreString& tableName);
  bool clearViewsAndTable(const CoreString& tableName);
  void deleteViewsAndTables();
  View& createView(const Table& rTable, const Key& rKey, ViewSorter::ENTRY_ORDER eo, bool doRegister,
                   const CORE::CorePredicate<Row>* filter);
  bool deleteView(const View* pView);
  CoreSizeType getNbOfViews(const CoreString& tableName) const;

  RefCounterMap& getStringRefCounterMap() { return m_stringRefCounterMap; }
  CORE::CoreSharedRawMgr& getRawRefCounterMap() { return *m_rawRefCounterMap; }
  ColumnRegistry& getAccessColumnRegistry() { return *m_pAccessColumnRegistry; }

protected:
  void Register(const CORE::Observable* pSubject, const CORE::Observer* pObserver) override;
  void Unregister(const CORE::Observable* pSubject, const CORE::Observer* pObserver) override;
  void Notify(const CORE::Observable* pSubject) const override;

private:
  VedivodO();
  // The table under a name; a failed request (the release assertion has
  // been written) throws, since there is no table to hand out.
  Table& existingTable(const CoreString& tableName, const wchar_t* operation);
  // The no-views check of a structure change, made first, also when the
  // change then turns out to change nothing: true (the release assertion
  // written) when views are filed under the name.
  bool viewsBeforeRestructuring(const CoreString& tableName);
  // Drops the views of a table that is about to change its structure.
  void dropViewsBeforeRestructuring(const CoreString& tableName);

  StringSPTableMap m_Tables;
  StringSPViewListMap m_Views;
  StringPObserverListMap m_Observers;
  mutable CORE::CoreMutex m_lockViews;
  RefCounterMap& m_stringRefCounterMap;
  CORE::CoreSharedRawMgr* m_rawRefCounterMap;
  ColumnRegistry* m_pAccessColumnRegistry;
};

}  // namespace RM
