// A named table of the store: its own row structure, its rows in order and
// their cells in blocks of 100 rows. Every change of rows or structure sends
// one change notice through the session's table store (while notification is
// switched on). Only the store creates, renames and restructures tables.
#pragma once

#include <iosfwd>
#include <vector>

#include "core_common/CoreObserver.h"
#include "vedivodo/rm_row.h"

namespace RM {

class VedivodO;

class Table : public CORE::ObservableWithChangeManagerAndPointers {
  friend class VedivodO;

public:
  CORE_MEMMGR_OPERATORS
  static constexpr CoreSizeType ROWS_PER_BLOCK = 100;

  class TableManagedRow : public Row {
  public:
    TableManagedRow(const RowStructure* structure, Field* cells) : Row(structure, cells) {}
    TableManagedRow(const TableManagedRow& other) : Row(other.m_pRowStructure, other.m_pFields) {}
    TableManagedRow& operator=(const TableManagedRow& other) {
      m_pRowStructure = other.m_pRowStructure;
      m_pFields = other.m_pFields;
      return *this;
    }
    ~TableManagedRow() override { m_pFields = nullptr; }
    void releaseValues() { destructFields(); }
    Field* cells() const { return m_pFields; }
    void point(const RowStructure* structure, Field* cells) {
      m_pRowStructure = structure;
      m_pFields = cells;
    }
  };

  class TableMemHandler {
  public:
    CORE_MEMMGR_OPERATORS
    explicit TableMemHandler(CoreSizeType nbOfColumns) : m_nbOfColumns(nbOfColumns) {}
    ~TableMemHandler() { freeAll(); }
    TableMemHandler(const TableMemHandler&) = delete;
    TableMemHandler& operator=(const TableMemHandler&) = delete;
    // The zeroed cells of one more row.
    Field* nextRowCells();
    void freeAll();
    CoreSizeType getNbOfBlocks() const { return m_memoryBlocks.size(); }

  private:
    std::vector<Field*> m_memoryBlocks;
    Field* m_pMemBegin = nullptr;
    Field* m_pMemEnd = nullptr;
    const CoreSizeType m_nbOfColumns;
  };

  ~Table() override;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const CoreString& getName() const { return m_Name; }
  const RowStructure& getTableStructure() const { return *m_pTableStructure; }
  CoreSizeType getNbOfColumns() const { return m_pTableStructure->getNbOfColumns(); }
  const Column* getColumn(const CoreString& name) const { return m_pTableStructure->getColumn(name); }
  CoreSizeType getIndexOf(const CoreString& name) const;
  CoreSizeType getNbOfRows() const { return m_Rows.size(); }
  Row& getRow(CoreSizeType i) { return m_Rows[i]; }
  const Row& getRow(CoreSizeType i) const { return m_Rows[i]; }
  Row& addRow();
  void deleteRow(CoreSizeType i);
  // Deletes the rows at the listed positions (a set: repeats count once,
  // positions beyond the last row none); the others keep their order.
  void deleteRows(const std::vector<CoreSizeType>& positions);
  void clear();
  void reserve(CoreSizeType n) { m_Rows.reserve(n); }
  bool isValid() const { return m_bValid; }
  CoreSizeType getNbOfBlocks() const { return m_pMemHandler->getNbOfBlocks(); }

protected:
  Table(const CoreString& name, const RowStructure& structure, CoreSizeType reservedRows);
  void changeTableName(const CoreString& name) { m_Name = name; }
  void changeTableStructure(const RowStructure& structure, const Row& defaultRow);

private:
  const RowStructure* m_pTableStructure;
  CoreString m_Name;
  std::vector<TableManagedRow> m_Rows;
  bool m_bValid = false;
  TableMemHandler* m_pMemHandler;
};

std::wostream& operator<<(std::wostream& os, const Table& table);

}  // namespace RM
