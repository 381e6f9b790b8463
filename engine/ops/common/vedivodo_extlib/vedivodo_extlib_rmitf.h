// The object interface of a session's table store for callers that link
// against the engine: abstract classes with narrow names and plain values
// (RM_EXT::VedivodO, Table, RowStructure, Row), implemented by wrappers over
// the store's own classes that keep themselves in step with the store (row
// wrappers are dropped whenever their table notifies a change; a table
// wrapper whose store table went away holds no table any more).
//
// CreateTestVedivodO makes a session of its own (with the caller's trace and
// memory callbacks) and an interface object on its store; DeleteTestVedivodO
// ends both. Inside the engine createVedivodOInstance and
// deleteVedivodOInstance do the same for the current session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <vector>

#include "core_common/CoreObserver.h"
#include "core_extlib/CoreRuntimeExports.h"
#include "vedivodo/rm_vedivodo.h"

namespace RM_EXT {

// The fixed 32-bit base gives the enum the same size for the engine and for callers built apart
// from it. INITIAL lies outside the range 0 to 4 of the real column types.
enum Type : std::int32_t { INITIAL = -1, BOOL = 0, INT = 1, REAL = 2, STRING = 3, RAW = 4 };
using int64type = std::int64_t;

// The name is a bare pointer without ownership. In a column handed out by RowStructureImpl it
// depends on a string kept in that structure, so copy the text if it must outlive the structure.
struct Column {
  const char* name;
  Type type;
};

class RowStructure {
public:
  virtual std::size_t addColumn(const char* name, Type type) = 0;
  virtual std::size_t addColumn(const Column& column) = 0;
  virtual std::size_t getNbOfColumns() const = 0;
  virtual Column getColumn(std::size_t index) const = 0;
  virtual ~RowStructure() = default;
};

class Row {
public:
  // The argument's type selects the overload: 5 goes to int, 5.0 to double and "x" to const char*.
  // Without the const char* form a string literal would silently convert to bool. An unsigned
  // argument such as 5u fits several overloads equally well and does not compile without a cast.
  virtual void set(std::size_t index, bool value) = 0;
  virtual void set(std::size_t index, int value) = 0;
  virtual void set(std::size_t index, int64type value) = 0;
  virtual void set(std::size_t index, double value) = 0;
  virtual void set(std::size_t index, const char* value) = 0;
  virtual void set(std::size_t index, const unsigned char* bytes, std::size_t count) = 0;
  virtual const RowStructure* getRowStructure() const = 0;
  virtual std::size_t getNbOfColumns() const = 0;
  virtual bool getBool(std::size_t index) const = 0;
  virtual int64type getInt(std::size_t index) const = 0;
  virtual int getInt32(std::size_t index) const = 0;
  virtual double getReal(std::size_t index) const = 0;
  virtual std::size_t getStringSize(std::size_t index) const = 0;
  // The caller supplies the buffer, so no memory has to change owner between the library and its
  // caller.
  virtual char* getString(std::size_t index, char* pcResultBuffer, std::size_t bufferSize) const = 0;
  virtual std::size_t getRawSize(std::size_t index) const = 0;
  virtual const unsigned char* getRaw(std::size_t index) const = 0;
  virtual ~Row() = default;
};

class Table {
public:
  virtual const char* getName() const = 0;
  virtual const RowStructure* getRowStructure() const = 0;
  virtual std::size_t getNbOfRows() const = 0;
  // The row belongs to the table object; the interface has no call for giving it back. Fetch it
  // again after a change of the table instead of keeping the pointer.
  virtual Row* getRow(std::size_t index) = 0;
  virtual Row* addRow() = 0;
  virtual void clear() = 0;
  virtual ~Table() = default;
};

class VedivodO {
public:
  virtual Table* createTable(const char* tableName, const RowStructure* tableStructure) = 0;
  virtual void deleteTable(const char* tableName, bool bWithGarbageCollection) = 0;
  virtual Table* getTable(const char* tableName) = 0;
  virtual bool hasTable(const char* tableName) const = 0;
  virtual std::size_t getNbOfTables() const = 0;
  // A literal 0 converts equally well to an index and to a null name, so getTable(0) is ambiguous;
  // pass a std::size_t instead. getTable(1) has no such problem.
  virtual Table* getTable(std::size_t index) = 0;
  virtual RowStructure* createRowStructure() = 0;
  // Counterpart of createRowStructure. Hand the structure back here rather than deleting it,
  // because the implementation has a set of the structures (m_sRowStructures).
  virtual void deleteRowStructure(RowStructure* p) = 0;
  virtual ~VedivodO() = default;
};

using NarrowName = CORE::CoreAsciiString;

class RowStructureImpl : public RowStructure {
public:
  CORE_MEMMGR_OPERATORS
  RowStructureImpl() = default;
  // Written by hand because m_columns points into m_names: a memberwise copy would leave the new
  // columns pointing at the names of the other structure. Assignment is deleted, and
  // setRowStructure takes over a store structure instead.
  RowStructureImpl(const RowStructureImpl& other);
  ~RowStructureImpl() override = default;
  RowStructureImpl& operator=(const RowStructureImpl&) = delete;
  std::size_t addColumn(const char* name, Type type) override;
  std::size_t addColumn(const Column& column) override;
  // The count comes from the store's structure and not from m_columns, so a change to the columns
  // has to reach both.
  std::size_t getNbOfColumns() const override { return m_rmRowStructure.getNbOfColumns(); }
  Column getColumn(std::size_t index) const override;
  const RM::RowStructure& getRMRowStructure() const { return m_rmRowStructure; }
  void setRowStructure(const RM::RowStructure& s);

private:
  void clearColumns();
  RM::RowStructure m_rmRowStructure;
  // The name pointers in here refer to strings in m_names; clear the two together or the pointers
  // dangle.
  std::vector<Column> m_columns;
  // A list leaves its elements in place while it grows, so pointers to earlier names stay good. A
  // vector could move the strings when it reallocates.
  std::list<NarrowName, CORE::CoreAllocator<NarrowName>> m_names;  // owners of the column names
};

// Holds two references and owns neither the structure nor the store row. It must therefore be gone
// before the store row is, which is why the table wrapper drops its rows on a change.
class RowImpl : public Row {
public:
  CORE_MEMMGR_OPERATORS
  RowImpl(const RowStructureImpl& structure, RM::Row& row) : m_rRowStructure(structure), m_rRow(row) {}
  void set(std::size_t index, bool value) override { m_rRow.set(index, value); }
  // Both integer widths are cast to CoreInt, so the store row sees a single integer type.
  void set(std::size_t index, int value) override { m_rRow.set(index, static_cast<CORE::CoreInt>(value)); }
  void set(std::size_t index, int64type value) override { m_rRow.set(index, static_cast<CORE::CoreInt>(value)); }
  void set(std::size_t index, double value) override { m_rRow.set(index, value); }
  void set(std::size_t index, const char* value) override;
  void set(std::size_t index, const unsigned char* bytes, std::size_t count) override;
  const RowStructure* getRowStructure() const override { return &m_rRowStructure; }
  std::size_t getNbOfColumns() const override { return m_rRow.getNbOfColumns(); }
  bool getBool(std::size_t index) const override { return m_rRow.getBool(index); }
  int64type getInt(std::size_t index) const override { return m_rRow.getInt(index); }
  int getInt32(std::size_t index) const override;
  double getReal(std::size_t index) const override { return m_rRow.getReal(index); }
  std::size_t getStringSize(std::size_t index) const override;
  char* getString(std::size_t index, char* pcResultBuffer, std::size_t bufferSize) const override;
  std::size_t getRawSize(std::size_t index) const override { return m_rRow.getRawSizePair(index).second; }
  const unsigned char* getRaw(std::size_t index) const override { return m_rRow.getRaw(index); }

private:
  const RowStructureImpl& m_rRowStructure;
  RM::Row& m_rRow;
};

class TableImpl : public Table {
public:
  CORE_MEMMGR_OPERATORS
  class TableNotify : public CORE::ObserverWithPointers {
  public:
    CORE_MEMMGR_OPERATORS
    TableNotify(TableImpl& tableImpl, RM::Table& table);
    ~TableNotify() override;
    using CORE::ObserverWithPointers::update;
    // The using line above keeps further update overloads of the base class visible, which this
    // override would otherwise hide.
    void update(const CORE::Observable* subject) override;

  private:
    TableImpl* m_pTableImpl;
    const RM::Table* m_pRMTable;
  };

  TableImpl(const char* name, const RowStructureImpl& structure, RM::Table& table);
  ~TableImpl() override;
  // A copy would share the raw row and notifier pointers with the original, hence no copying.
  TableImpl(const TableImpl&) = delete;
  TableImpl& operator=(const TableImpl&) = delete;

  const char* getName() const override { return m_pName.c_str(); }
  const RowStructure* getRowStructure() const override { return &m_rowStructure; }
  // Answers 0 once the store table is gone, where m_pTable is null.
  std::size_t getNbOfRows() const override { return m_pTable ? m_pTable->getNbOfRows() : 0; }
  Row* getRow(std::size_t index) override;
  Row* addRow() override;
  void clear() override;

  // Null after tableGone, so test the result before use.
  RM::Table* getRMTable() const { return m_pTable; }
  // Rebinds the wrapper to a store table (its structure, rows and notifier).
  void updateTableFromRMTable(RM::Table& table);
  const RowStructureImpl& getStructure() const { return m_rowStructure; }

private:
  // Gives the notifier access to the private updateRowsFromRM, clearRows and tableGone.
  friend class TableNotify;
  void updateRowsFromRM();
  void clearRows();
  // The row wrappers hold references into the vanished table, so they go along with the pointer.
  // The wrapper itself stays usable: its name and structure are its own members.
  void tableGone() {
    clearRows();
    m_pTable = nullptr;
  }

  // A string held by value, in spite of its prefix; the pointer from getName depends on this
  // member.
  NarrowName m_pName;
  RowStructureImpl m_rowStructure;
  RM::Table* m_pTable;
  std::vector<RowImpl*> m_Rows;
  TableNotify* m_pNotifier = nullptr;
};

class VedivodOImpl : public VedivodO {
public:
  CORE_MEMMGR_OPERATORS
  explicit VedivodOImpl(RM::VedivodO& store) : m_vedivodo(store) {}
  ~VedivodOImpl() override;
  VedivodOImpl(const VedivodOImpl&) = delete;
  VedivodOImpl& operator=(const VedivodOImpl&) = delete;

  Table* createTable(const char* tableName, const RowStructure* tableStructure) override;
  void deleteTable(const char* tableName, bool bWithGarbageCollection) override;
  Table* getTable(const char* tableName) override;
  bool hasTable(const char* tableName) const override;
  // Counted in the store, so the answer does not depend on m_vTables being up to date.
  std::size_t getNbOfTables() const override { return m_vedivodo.getNbOfTables(); }
  Table* getTable(std::size_t index) override;
  RowStructure* createRowStructure() override;
  void deleteRowStructure(RowStructure* p) override;

private:
  TableImpl* createTableFromRMTable(RM::Table& t);
  void updateTableInfos();
  void deleteTableImpl(TableImpl* t);

  // Not owned: the store has to outlive this object.
  RM::VedivodO& m_vedivodo;
  std::set<RowStructureImpl*> m_sRowStructures;
  // The wrappers by name, while m_vTables has them by position, to match the two getTable
  // overloads. A wrapper that is deleted must leave both, or a stale pointer remains.
  std::map<NarrowName, TableImpl*> m_mNameToTables;
  std::vector<TableImpl*> m_vTables;
};

VedivodO* createVedivodOInstance();
void deleteVedivodOInstance(VedivodO* pVedivodo);

}  // namespace RM_EXT

extern "C" {
using TestVedivodOTraceCallback = void (*)(int level, const char* text, const char* file, int line, void* userData);
using TestVedivodOAllocateCallback = void* (*)(std::size_t size, const void* caller, void* userData);
using TestVedivodODeallocateCallback = void (*)(void* block, std::size_t size, const void* caller, void* userData);
// Each callback comes with its own user data pointer, which the callback types take as their last
// argument. The two memory callbacks belong together, since a block obtained through one is
// released through the other.
Z3RK_EXPORT RM_EXT::VedivodO* CreateTestVedivodO(TestVedivodOTraceCallback traceCallback, void* traceCallbackUserData,
                                                 TestVedivodOAllocateCallback allocateCallback,
                                                 void* allocateCallbackUserData,
                                                 TestVedivodODeallocateCallback deallocateCallback,
                                                 void* deallocateCallbackUserData);
// Meant for a pointer from CreateTestVedivodO, because the session ends along with the object.
Z3RK_EXPORT void DeleteTestVedivodO(RM_EXT::VedivodO* pRM);
}
