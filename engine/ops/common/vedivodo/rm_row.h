// A row: one cell per column of its structure. A free-standing row owns its
// cells and their references; a table's row points into the table's blocks.
#pragma once

#include <iosfwd>
#include <utility>

#include "vedivodo/rm_rowstructure.h"

namespace RM {

class Table;

class Row {
public:
  CORE_MEMMGR_OPERATORS
  explicit Row(const RowStructure& structure);
  explicit Row(const Table& table);
  Row(const Row& other);
  Row& operator=(const Row&) = delete;
  virtual ~Row();

  const RowStructure* getRowStructure() const { return m_pRowStructure; }
  CoreSizeType getNbOfColumns() const { return m_pRowStructure ? m_pRowStructure->getNbOfColumns() : 0; }
  const Column* getColumn(const CoreString& name) const { return m_pRowStructure->getColumn(name); }
  FIELD_TYPE getFieldType(CoreSizeType p) const { return m_pRowStructure->getColumnAt(p).getType(); }

  void set(CoreSizeType p, bool v) { m_pFields[p].setValue(v); }
  void set(CoreSizeType p, CoreInt v) { m_pFields[p].setValue(v); }
  void set(CoreSizeType p, CoreDouble v) { m_pFields[p].setValue(v); }
  void set(CoreSizeType p, const CoreChar* text) { m_pFields[p].setValue(text); }
  void set(CoreSizeType p, const CoreString& text) { m_pFields[p].setValue(text); }
  void set(CoreSizeType p, const CoreByte* bytes, CoreUInt32 length) { m_pFields[p].setValue(bytes, length); }
  void setStringByBool(CoreSizeType p, bool v) { m_pFields[p].setStringByBool(v); }
  void setStringByChar(CoreSizeType p, CoreChar c) { m_pFields[p].setStringByChar(c); }
  void set(CoreSizeType p, const Field& field, FIELD_TYPE type) { m_pFields[p].setValue(field, type); }
  void set(CoreSizeType p, const Row& source, CoreSizeType q) {
    m_pFields[p].setValue(source.m_pFields[q], source.getFieldType(q));
  }
  void set(const Column& column, const Row& source, const Column& sourceColumn);

  bool set(const Column& column, const Field& field, FIELD_TYPE type);
  bool set(const Column& column, bool v);
  bool set(const Column& column, CoreInt v);
  bool set(const Column& column, CoreDouble v);
  bool set(const Column& column, const CoreChar* text);
  bool set(const Column& column, const CoreString& text) { return set(column, text.c_str()); }
  bool set(const Column& column, const CoreByte* bytes, CoreUInt32 length);

  bool getBool(CoreSizeType p) const { return m_pFields[p].getBool(); }
  CoreInt getInt(CoreSizeType p) const { return m_pFields[p].getInt(); }
  CoreDouble getReal(CoreSizeType p) const { return m_pFields[p].getReal(); }
  const CoreChar* getString(CoreSizeType p) const { return m_pFields[p].getString(); }
  const CoreByte* getRaw(CoreSizeType p) const { return m_pFields[p].getRaw(); }
  RawSizePair getRawSizePair(CoreSizeType p) const { return m_pFields[p].getRawSizePair(); }
  bool getStringAsBool(CoreSizeType p) const { return m_pFields[p].getStringAsBool(); }
  CoreChar getStringAsChar(CoreSizeType p) const { return m_pFields[p].getStringAsChar(); }
  CORE::CoreIdentifier getStringAsIdentifier(CoreSizeType p) const { return m_pFields[p].getStringAsIdentifier(); }
  void getRawAsHexString(CoreSizeType p, CoreChar* buffer, CoreSizeType capacity) const {
    m_pFields[p].getRawAsHexString(buffer, capacity);
  }
  CoreSizeType getFieldByteSize(CoreSizeType p) const { return m_pFields[p].getByteSize(getFieldType(p)); }
  void output(std::wostream& os, CoreSizeType p) const { m_pFields[p].output(os, getFieldType(p)); }

  bool getBool(const Column& c) const;
  CoreInt getInt(const Column& c) const;
  CoreDouble getReal(const Column& c) const;
  const CoreChar* getString(const Column& c) const;
  const CoreByte* getRaw(const Column& c) const;
  CoreSizeType getFieldByteSize(const Column& c) const;

  bool isEqual(CoreSizeType p, bool v) const { return m_pFields[p].b == v; }
  bool isEqual(CoreSizeType p, CoreInt v) const { return m_pFields[p].i == v; }
  bool isEqual(CoreSizeType p, CORE::CoreUInt v) const { return static_cast<CORE::CoreUInt>(m_pFields[p].i) == v; }
  bool isEqual(CoreSizeType p, CoreDouble v) const { return m_pFields[p].d == v; }
  bool isEqual(CoreSizeType p, const CoreChar* text) const;
  bool isEqual(CoreSizeType p, const CoreString& text) const { return isEqual(p, text.c_str()); }
  bool isEqual(CoreSizeType p, const RawSizePair& raw) const;

  bool operator==(const Row& other) const;
  bool operator!=(const Row& other) const { return !(*this == other); }
  bool operator<(const Row& other) const;

  // The cell of a position (for the store's own records).
  const Field& fieldAt(CoreSizeType p) const { return m_pFields[p]; }

protected:
  Row(const RowStructure* structure, Field* cells) : m_pRowStructure(structure), m_pFields(cells) {}
  Field& getField(CoreSizeType p) { return m_pFields[p]; }
  Field* getField(const Column& column);
  void destructFields();
  void deallocateFieldsOnHeap();

  const RowStructure* m_pRowStructure;
  Field* m_pFields;
};

// A row and its position in its table (the entries of views).
using PRowWithIndex = std::pair<const Row*, CoreSizeType>;

// Orders (bytes, length) pairs as byte strings are ordered: shorter first, then bytewise.
struct CompareRawSizePair {
  bool operator()(const RawSizePair& a, const RawSizePair& b) const;
};

// Each cell followed by a tab.
std::wostream& operator<<(std::wostream& os, const Row& row);

}  // namespace RM
