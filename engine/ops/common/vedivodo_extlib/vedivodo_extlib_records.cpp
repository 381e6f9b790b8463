/*
 * Allocates and releases the arrays inside the callback records, so that deleting a record also
 * frees what it holds. Counts of zero or less become 0 with a null array, which the loops and
 * destructors accept. Count and array belong together: the destructor of FunctionDataTable walks
 * rowSize entries to free the rows, so neither may be changed alone.
 */
#include "vedivodo_extlib/vedivodo_extlib_records.h"

#include <cstring>

namespace RM_EXT {

FunctionMetadata::FunctionMetadata(std::int32_t nImport, std::int32_t nExport, std::int32_t nTables)
    : importSignature(nImport > 0 ? new FunctionMetadataEntry[nImport]() : nullptr),
      importEntries(nImport > 0 ? nImport : 0),
      exportSignature(nExport > 0 ? new FunctionMetadataEntry[nExport]() : nullptr),
      exportEntries(nExport > 0 ? nExport : 0),
      tableSignature(nTables > 0 ? new FunctionMetadataEntry[nTables]() : nullptr),
      tableEntries(nTables > 0 ? nTables : 0) {}

FunctionMetadata::~FunctionMetadata() {
  delete[] importSignature;
  delete[] exportSignature;
  delete[] tableSignature;
  importSignature = exportSignature = tableSignature = nullptr;
  importEntries = exportEntries = tableEntries = 0;
}

FunctionDataTable::~FunctionDataTable() {
  if (rows) {
    for (std::int32_t i = 0; i < rowSize; ++i) {
      delete[] rows[i];
      rows[i] = nullptr;
    }
  }
  delete[] rows;
  rows = nullptr;
}

void FunctionDataTable::initTable(std::int32_t length, std::int32_t count) {
  rowLength = length;
  rowSize = count > 0 ? count : 0;
  // The row pointers start as null, so the destructor can cope with rows not yet allocated. The
  // table must have no rows before this call, because the old pointer is overwritten.
  rows = rowSize > 0 ? new unsigned char*[rowSize]() : nullptr;
  for (std::int32_t i = 0; i < rowSize; ++i) rows[i] = new unsigned char[length > 0 ? length : 0];
}

FunctionData::FunctionData(std::int32_t n)
    : tableSize(n > 0 ? n : 0), tables(n > 0 ? new FunctionDataTable[n] : nullptr) {
  // tableName has no initializer of its own, so its bytes are undefined until zeroed here.
  for (std::int32_t i = 0; i < tableSize; ++i) std::memset(tables[i].tableName, 0, sizeof tables[i].tableName);
}

FunctionData::~FunctionData() {
  delete[] tables;
  tables = nullptr;
}

OptionTable::OptionTable(std::int32_t n) : optionSize(n > 0 ? n : 0), options(n > 0 ? new Option[n]() : nullptr) {
  std::memset(sect, 0, sizeof sect);
  std::memset(pad0, 0, sizeof pad0);
}

OptionTable::~OptionTable() {
  delete[] options;
  options = nullptr;
}

}  // namespace RM_EXT
