// Reading store tables through a declared layout.
//
// A table access (BasicTableAccess) is a base whose derived class declares
// one BasicColumn per column it reads; constructing it registers those
// columns (the store's column registry stays locked until init), init binds
// them to the table of that name and readRow fills them from one row.
//
// A checked table wraps a table with checked columns, mandatory or optional,
// each type-checked when added; checked rows and views read cells through
// them. Missing tables, missing mandatory columns and wrong types are fatal
// messages (the message manager then throws).
#pragma once

#include <vector>

#include "vedivodo/rm_vedivodo.h"

namespace RM {

class BasicColumn {
public:
  explicit BasicColumn(const CoreString& name);
  virtual ~BasicColumn() = default;
  virtual bool init(Table& table);
  virtual void fillFromRow(const Row& row) = 0;
  virtual FIELD_TYPE getFieldType() const;
  const CoreString& getColName() const { return m_colName; }
  CoreSizeType getColIdx() const { return m_colIdx; }

protected:
  Table* m_pTable = nullptr;
  CoreString m_colName;
  CoreSizeType m_colIdx = CORE::CORESIZETYPE_UNDEFINED;
};

class BasicTableAccess {
public:
  explicit BasicTableAccess(const CoreString& tableName);
  // Releases the column registry when init never ran.
  virtual ~BasicTableAccess();
  BasicTableAccess(const BasicTableAccess&) = delete;
  BasicTableAccess& operator=(const BasicTableAccess&) = delete;
  void init(bool createTableIfNotExisting);
  Table* getTable() const { return m_pTable; }
  CoreSizeType getNbOfRows() const { return m_pTable ? m_pTable->getNbOfRows() : 0; }
  void readRow(CoreSizeType i);
  void readRow(const View::iterator& it);

private:
  void releaseRegistry();
  CoreString m_tableName;
  Table* m_pTable = nullptr;
  std::vector<BasicColumn*> m_cols;
  bool m_registering = false;
};

class CheckedColumn {
public:
  CORE_MEMMGR_OPERATORS
  CheckedColumn(const CoreString& name, const Table& table) : m_sColumnName(name), m_table(table) {}
  virtual ~CheckedColumn();
  virtual void performCheck(CoreInt&) const {}
  virtual void performCheck(const CoreChar*&) const {}
  virtual void performCheck(bool&) const {}
  virtual void performCheck(CoreDouble&) const {}
  virtual void performCheck(RawSizePair) const {}
  const CoreString& getName() const { return m_sColumnName; }
  const Field& getDefaultValue() const { return m_defaultValue; }

protected:
  CoreString m_sColumnName;
  Field m_defaultValue;
  const Table& m_table;
};

class CheckedRow;
class CheckedView;

class CheckedTable {
public:
  explicit CheckedTable(const CoreString& tableName);
  explicit CheckedTable(Table& table);
  ~CheckedTable();
  CheckedTable(const CheckedTable&) = delete;
  CheckedTable& operator=(const CheckedTable&) = delete;
  CoreSizeType getNbOfRows() const { return m_pTable ? m_pTable->getNbOfRows() : 0; }
  CheckedRow getRow(CoreSizeType i) const;
  const CheckedColumn* getColumn(CoreSizeType i) const { return m_columns[i]; }
  CoreString getTableName() const { return m_pTable ? m_pTable->getName() : CoreString(); }
  bool hasColumn(const CoreString& name) const { return m_pTable && m_pTable->getColumn(name); }
  const Table* getTable() const { return m_pTable; }
  // The position to read the column at; the checked table owns the column.
  CoreSizeType addColumnWithCheckInternal(CheckedColumn* column, FIELD_TYPE type);
  CoreSizeType addOptionalColumnWithCheckInternal(CheckedColumn* column, FIELD_TYPE type);

private:
  void checkColumnType(CoreSizeType p, FIELD_TYPE type) const;
  Table* m_pTable = nullptr;
  std::vector<CheckedColumn*> m_columns;
};

class CheckedRow {
public:
  CheckedRow(const CheckedTable& table, const Row& row) : m_rCheckedTable(table), m_rRow(row) {}
  CheckedRow(const CheckedTable& table, const View::iterator& it) : m_rCheckedTable(table), m_rRow(*it) {}
  bool getBool(CoreSizeType p) const { return read<bool>(p, &Field::getBool); }
  CoreInt getInt(CoreSizeType p) const { return read<CoreInt>(p, &Field::getInt); }
  CoreDouble getReal(CoreSizeType p) const { return read<CoreDouble>(p, &Field::getReal); }
  const CoreChar* getString(CoreSizeType p) const { return read<const CoreChar*>(p, &Field::getString); }
  RawSizePair getRawSizePair(CoreSizeType p) const;

private:
  template <class T>
  T read(CoreSizeType p, T (Field::*get)() const) const {
    const CheckedColumn* c = m_rCheckedTable.getColumn(p);
    if (p >= m_rRow.getNbOfColumns()) return (c->getDefaultValue().*get)();
    T value = (m_rRow.fieldAt(p).*get)();
    c->performCheck(value);
    return value;
  }
  const CheckedTable& m_rCheckedTable;
  const Row& m_rRow;
};

class CheckedView {
public:
  class iterator {
  public:
    iterator(const CheckedView& view, const View::iterator& it) : m_Iterator(it), m_rCheckedView(view) {}
    CheckedRow operator*() const { return CheckedRow(m_rCheckedView.m_rCheckedTable, m_Iterator); }
    iterator& operator++() {
      ++m_Iterator;
      return *this;
    }
    iterator& operator=(const iterator& other) {
      if (this != &other) m_Iterator = other.m_Iterator;
      return *this;
    }
    bool operator==(const iterator& o) const { return m_Iterator == o.m_Iterator; }
    bool operator!=(const iterator& o) const { return m_Iterator != o.m_Iterator; }

  private:
    View::iterator m_Iterator;
    const CheckedView& m_rCheckedView;
  };
  CheckedView(const CheckedTable& table, const View& view) : m_rCheckedTable(table), m_rView(view) {}
  iterator begin() const { return iterator(*this, m_rView.begin()); }
  iterator end() const { return iterator(*this, m_rView.end()); }
  iterator findRow(const Row& row, bool exact) const { return iterator(*this, m_rView.findRow(row, exact)); }

private:
  const CheckedTable& m_rCheckedTable;
  const View& m_rView;
};

}  // namespace RM
