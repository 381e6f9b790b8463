// The ordered columns of a table. Columns are found by the address of the
// column object inside the structure (the index), or by name.
#pragma once

#include <iosfwd>
#include <map>
#include <vector>

#include "vedivodo/rm_column.h"

namespace RM {

class RowStructure {
public:
  using ColumnVector = std::vector<Column>;
  using PColumnIntMap = std::map<const Column*, CoreSizeType>;

  RowStructure() { m_RowStructure.reserve(5); }
  RowStructure(const RowStructure& other);
  RowStructure& operator=(const RowStructure& other);
  ~RowStructure() = default;
  void clear() {
    m_RowStructure.clear();
    m_Index.clear();
  }
  void addColumn(const Column& column);
  CoreSizeType getNbOfColumns() const { return m_RowStructure.size(); }
  const Column& getColumnAt(CoreSizeType p) const { return m_RowStructure[p]; }
  const Column* getColumn(const CoreString& name) const;
  // Position of this column object; all-ones when it is not one of ours.
  CoreSizeType getIndexOf(const Column& column) const;
  bool hasColumn(const Column& column) const;
  bool operator==(const RowStructure& other) const { return m_RowStructure == other.m_RowStructure; }
  bool operator!=(const RowStructure& other) const { return !(*this == other); }
  bool isSubsetOf(const RowStructure& other) const;
  // The reserved column places and the index entries (for memory estimates).
  CoreSizeType getCapacity() const { return m_RowStructure.capacity(); }
  CoreSizeType getIndexSize() const { return m_Index.size(); }

protected:
  void rebuildIndex();

private:
  ColumnVector m_RowStructure;
  PColumnIntMap m_Index;
};

std::wostream& operator<<(std::wostream& os, const RowStructure& structure);

}  // namespace RM
