// Helpers over the session's table store: copying rows and tables, clearing,
// counting, filling cells from text, default values, deleting with memory
// given back, memory estimates, statistics and table traces, and the
// remapping of byte-string values to enumerated numbers for debugging.
#pragma once

#include <map>
#include <vector>

#include "core_common/CoreMsgLevel.h"
#include "vedivodo/rm_vedivodo.h"

namespace RMHelper {

using CORE::CoreChar;
using CORE::CoreInt;
using CORE::CoreSizeType;
using CORE::CoreString;

void copyRow(const RM::Row& source, RM::Row& target, CoreSizeType count);
void copyTable(const CoreString& targetName, const CoreString& sourceName);
CoreSizeType clearTable(const CoreString& name);
void setDefaultFieldValue(RM::Row& row, CoreSizeType p);
void setFieldValueFromString(const CoreString& text, RM::Row& row, CoreSizeType p);
CoreInt getNbOfRows(const CoreString& tableName);
CoreInt getNbOfRowsWith(const CoreString& tableName, const CoreString& columnName, CoreInt value);
CoreInt getNbOfRowsWith(const CoreString& tableName, const CoreString& columnName, CORE::CoreDouble value);
CoreInt getNbOfRowsWith(const CoreString& tableName, const CoreString& columnName, const CoreChar* value);
CoreInt getNbOfRowsWith(const CoreString& tableName, const CoreString& columnName, CoreChar value);
CoreInt getNbOfRowsWithRaw(const CoreString& tableName, const CoreString& columnName, const CoreChar* guidText);
void deleteTableWithGarbageCollection(const CoreString& tableName, bool freePages);

// Memory estimates in bytes.
struct MemoryConsumption {
  static CoreSizeType memory_consumption(const RM::Field& field, RM::FIELD_TYPE type);
  static CoreSizeType memory_consumption(const RM::Row& row);
  static CoreSizeType memory_consumption(const RM::Column& column);
  static CoreSizeType memory_consumption(const RM::RowStructure& structure);
  static CoreSizeType memory_consumption(const RM::Table& table);
};

void printStatistics();
void traceTable(const CoreChar* tableName, CORE::MSGMGR_LEVEL nMsglevel);
void traceRuntimeTable(CORE::MSGMGR_LEVEL nMsgLevel, const CoreChar* tableName, bool deleteTable);

// Replaces every byte string of the store by the number of its first
// occurrence (tables by name, columns left to right, rows in order), written
// as packed decimal digits of the same length. Numbers that do not fit a
// value's length are refused: the value stays and an error message says so.
// Tables whose cells changed send a change notice, so registered views follow.
class Raw2RawMapper {
public:
  using Raw2RawPtrMap = std::map<const CORE::CoreRefCountedRaw*, CORE::CoreRefCountedRaw*, CORE::CompareRawPtr>;
  Raw2RawMapper() = default;
  ~Raw2RawMapper();
  Raw2RawMapper(const Raw2RawMapper&) = delete;
  Raw2RawMapper& operator=(const Raw2RawMapper&) = delete;
  void getCompleteMapping();
  void replaceRawValues();
  void replaceTargetValue(const RM::Field& rSourceFieldValue, const unsigned char* pNewTargetData,
                          unsigned int newTargetSize);

private:
  template <class Visit>
  void walk(Visit visit);
  Raw2RawPtrMap m_raw2RawPtr;
};

void replaceRawValuesWithEnumeratedIdsForDebugging();

}  // namespace RMHelper
