// The records a calling application exchanges with the engine through its
// four callbacks: function-module signatures (FunctionMetadataEntry,
// FunctionMetadata), table data as fixed-length binary rows
// (FunctionDataTable, FunctionData) and named option values (Option,
// OptionTable). Both sides use these declarations; every size and offset is
// part of the interface (64-bit Linux layout, checked below). Texts are
// UTF-16 code units followed by a zero unit.
//
// Who releases what: the engine releases a FunctionMetadata and a
// FunctionData returned by the application (destructor, then delete), and an
// OptionTable returned for GET_PARAMETER (array delete of the options, then
// delete); the application allocates them with new and array new.
#pragma once

#include <cstddef>
#include <cstdint>

namespace RM_EXT {

struct FunctionMetadataEntry {
  char tableName[62];  // UTF-16, at most 30 units and a zero unit
  char pad0[2];
  std::int32_t fieldIndex;
  char fieldName[62];  // UTF-16, at most 30 units and a zero unit
  char16_t fieldType;  // one type letter, no terminator
  std::int32_t fieldOffset;
  std::int32_t fieldLength;
  std::int32_t fieldDecimal;
};

struct FunctionMetadata {
  FunctionMetadataEntry* importSignature = nullptr;
  std::int32_t importEntries = 0;
  FunctionMetadataEntry* exportSignature = nullptr;
  std::int32_t exportEntries = 0;
  FunctionMetadataEntry* tableSignature = nullptr;
  std::int32_t tableEntries = 0;

  FunctionMetadata(std::int32_t nImport, std::int32_t nExport, std::int32_t nTables);
  ~FunctionMetadata();
  FunctionMetadata(const FunctionMetadata&) = delete;
  FunctionMetadata& operator=(const FunctionMetadata&) = delete;
};

struct FunctionDataTable {
  char tableName[62];  // UTF-16, at most 30 units and a zero unit
  char pad0[2];
  std::int32_t rowLength = 0;
  std::int32_t rowSize = 0;
  unsigned char** rows = nullptr;

  FunctionDataTable() = default;
  ~FunctionDataTable();
  FunctionDataTable(const FunctionDataTable&) = delete;
  FunctionDataTable& operator=(const FunctionDataTable&) = delete;
  // rowSize buffers of rowLength bytes each (not cleared).
  void initTable(std::int32_t rowLength, std::int32_t rowSize);
};

struct FunctionData {
  std::int32_t tableSize = 0;
  FunctionDataTable* tables = nullptr;

  explicit FunctionData(std::int32_t n);
  ~FunctionData();
  FunctionData(const FunctionData&) = delete;
  FunctionData& operator=(const FunctionData&) = delete;
};

struct Option {
  char name[66];    // UTF-16, at most 32 units and a zero unit
  char s_val[512];  // UTF-16, at most 255 units and a zero unit; "X" or " " for a boolean
  char pad0[2];
  std::int32_t i_val;
  double f_val;
  char16_t swtch;  // "S" text, "I" integer, "F" floating, "B" boolean, "X" other
  char pad1[6];
};

struct OptionTable {
  char sect[66];  // UTF-16, at most 33 units
  char pad0[2];   // the zero unit of a 33-unit section name
  std::int32_t optionSize = 0;
  Option* options = nullptr;

  explicit OptionTable(std::int32_t n);
  ~OptionTable();
  OptionTable(const OptionTable&) = delete;
  OptionTable& operator=(const OptionTable&) = delete;
};

enum OptionType : std::int32_t {
  GET_PARAMETER = 0,
  SET_PARAMETER = 1,
  MESSAGE = 2,
  PERF_INFO = 3,
  SYS_INFO = 4,
  PROGRESS = 5,
  RESULT = 6
};

using functionMetadataCallback = FunctionMetadata* (*)(const char* fuMoName, void* userData, bool& last);
using functionDataCallback = FunctionData* (*)(const char* fuMoName, const FunctionData* input, void* userData,
                                               bool& last);
using optionCallback = OptionTable* (*)(OptionType operation, const char* section, const OptionTable* request,
                                        void* userData);
using isConnectedCallback = bool (*)(void* userData);

static_assert(sizeof(FunctionMetadataEntry) == 144 && offsetof(FunctionMetadataEntry, fieldIndex) == 64 &&
                  offsetof(FunctionMetadataEntry, fieldName) == 68 &&
                  offsetof(FunctionMetadataEntry, fieldType) == 130 &&
                  offsetof(FunctionMetadataEntry, fieldOffset) == 132 &&
                  offsetof(FunctionMetadataEntry, fieldLength) == 136 &&
                  offsetof(FunctionMetadataEntry, fieldDecimal) == 140,
              "FunctionMetadataEntry layout");
static_assert(sizeof(FunctionMetadata) == 48 && offsetof(FunctionMetadata, exportSignature) == 16 &&
                  offsetof(FunctionMetadata, tableSignature) == 32 && offsetof(FunctionMetadata, tableEntries) == 40,
              "FunctionMetadata layout");
static_assert(sizeof(FunctionDataTable) == 80 && offsetof(FunctionDataTable, rowLength) == 64 &&
                  offsetof(FunctionDataTable, rowSize) == 68 && offsetof(FunctionDataTable, rows) == 72,
              "FunctionDataTable layout");
static_assert(sizeof(FunctionData) == 16 && offsetof(FunctionData, tables) == 8, "FunctionData layout");
static_assert(sizeof(Option) == 600 && offsetof(Option, s_val) == 66 && offsetof(Option, i_val) == 580 &&
                  offsetof(Option, f_val) == 584 && offsetof(Option, swtch) == 592,
              "Option layout");
static_assert(sizeof(OptionTable) == 80 && offsetof(OptionTable, optionSize) == 68 &&
                  offsetof(OptionTable, options) == 72,
              "OptionTable layout");

}  // namespace RM_EXT
