// A key: some columns of one table's structure, each with a sort direction
// and a role (sort and find, or sort only).
#pragma once

#include <iosfwd>
#include <map>
#include <vector>

#include "vedivodo/rm_table.h"

namespace RM {

// Columns are told apart by their address, so an equal copy of a column is not found. The table's
// structure is held by pointer and must outlive the key.
class Key {
public:
  enum SORT_ORDER : int { ASCENDING = -1, DESCENDING = 1 };
  enum KEY_TYPE : int { FIND_AND_SORT = 0, SORT_ONLY = 1 };
  struct Index {
    CoreSizeType index;
    SORT_ORDER direction;
    KEY_TYPE type;
    FieldCompareFunction compFct;
  };
  using PColumnSizetMap = std::map<const Column*, CoreSizeType>;

  explicit Key(const Table& table) : m_pKeyStructure(&table.getTableStructure()) {}
  Key(const Key&) = default;
  Key& operator=(const Key&) = delete;

  void addColumn(const Column& column, SORT_ORDER direction = ASCENDING, KEY_TYPE type = FIND_AND_SORT);
  bool setKeyType(const Column& column, KEY_TYPE type);
  bool hasColumn(const Column& column) const { return m_Keys.count(&column) != 0; }
  CoreSizeType getKeyIndex(const Column& column) const;
  // Goes from key position to table position to column: if m_Index[0].index is 4, getColumn(0)
  // gives the structure's column 4. k is not range-checked and must be below getNbOfKeyColumns().
  const Column& getColumn(CoreSizeType k) const { return m_pKeyStructure->getColumnAt(m_Index[k].index); }
  const RowStructure* getKeyStructure() const { return m_pKeyStructure; }
  CoreSizeType getNbOfKeyColumns() const { return m_Keys.size(); }
  CoreSizeType getTableIndex(CoreSizeType k) const { return m_Index[k].index; }
  SORT_ORDER getSortOrder(CoreSizeType k) const { return m_Index[k].direction; }
  FieldCompareFunction getCompareFct(CoreSizeType k) const { return m_Index[k].compFct; }
  KEY_TYPE getKeyType(CoreSizeType k) const { return m_Index[k].type; }
  // Both containers describe the same columns and the count comes from m_Keys, so they have to be
  // emptied together. The structure pointer stays, and the key can be filled again for the same
  // table.
  void clear() {
    m_Keys.clear();
    m_Index.clear();
  }

private:
  const RowStructure* m_pKeyStructure;
  PColumnSizetMap m_Keys;
  std::vector<Index> m_Index;
};

std::wostream& operator<<(std::wostream& os, const Key& key);

}  // namespace RM
