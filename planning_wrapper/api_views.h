// Views of host tables for the planning kernel: input tables, single-row
// input tables and output tables that the kernel appends to column by column.
// A view finds a column by the name the kernel passes and remembers it under
// the kernel's column number; a remembered column is used again only while
// the kernel asks for it under the same name.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>

#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "KoltUtils/BitVector.h"
#include "ZamoxiMorvane/ItabWrapperInterfaces.h"
#include "qtk/allocator.h"
#include "qtk/string.h"

namespace ZFNZAMOXIWrapper {

template <class ITAB, class COL>
class ColPtrCache {
public:
  ColPtrCache(qtk::allocator& allocator, ITAB& table, const char* name)
      : itsItab(&table), itsCache(qtk::stl_allocator<std::pair<const unsigned, COL>>(allocator)), itsName(name) {}

  // The column named colName (never null: a missing column fails "colPtr").
  [[gnu::always_inline]] inline COL findColPtr(unsigned colNo, const char* colName);
  // The column of the last request when this one may take it without a
  // look-up (same number, same name, no trace); null otherwise.
  [[gnu::always_inline]] inline COL lastColPtr(unsigned colNo, const char* colName) const;
  // Fails "colSize == itabSize" unless every column holds as many values as
  // the one before it.
  void checkItab() const;
  const char* viewName() const { return itsName; }
  ITAB& itab() const { return *itsItab; }
  // One cell read or appended by the kernel: every kCellsBetweenPolls cells
  // the host's cancel is looked at, and a cancelled call fails there (a
  // kernel reading or filling millions of rows went on to its end after the
  // host had cancelled the call).
  [[gnu::always_inline]] inline void countCell() {
    if (--itsCellsToPoll == 0) [[unlikely]]
      pollCancel();
  }

protected:
  // Fails "!Execution::pollCancelFlag()" naming the view when the host has
  // cancelled the call; counts the next cells.
  [[gnu::noinline, gnu::cold]] void pollCancel();
  static constexpr unsigned kCellsBetweenPolls = 1u << 14;
  unsigned itsCellsToPoll = kCellsBetweenPolls;
  // findColPtr past the last column: the cache, or the table.
  COL findColPtrInCache(unsigned colNo, const char* colName);
  ITAB* itsItab;
  std::map<unsigned, COL, std::less<unsigned>, qtk::stl_allocator<std::pair<const unsigned, COL>>> itsCache;
  const char* itsName;
  // Whether colName, the pointer the last request passed, still holds the
  // name saved then (its bytes and the end byte).
  [[gnu::always_inline]] inline bool sameNameAsLast(const char* colName) const;
  // The column of the last request, served again without a map lookup while
  // the kernel asks for the same number under the same name (a kernel reads
  // or fills a table column by column, row by row).
  unsigned itsLastColNo = 0;
  COL itsLastCol = nullptr;
  // The name of the last request as the kernel passed it (its address, and a
  // copy of its bytes with the end byte when they fit): a request with the
  // same address is compared with the copy in a few word compares instead of
  // with the column's name; another address is compared in full.
  static constexpr unsigned kSavedNameBytes = 32;
  const char* itsLastNamePtr = nullptr;
  unsigned itsLastNameBytes = 0;
  char itsLastName[kSavedNameBytes] = {};
};

extern template class ColPtrCache<const KoltCommonObjects::InternalTable, const KoltCommonObjects::ColumnBase*>;
extern template class ColPtrCache<KoltCommonObjects::InternalTable, KoltCommonObjects::ColumnBase*>;

using InputColPtrCache = ColPtrCache<const KoltCommonObjects::InternalTable, const KoltCommonObjects::ColumnBase*>;
using OutputColPtrCache = ColPtrCache<KoltCommonObjects::InternalTable, KoltCommonObjects::ColumnBase*>;

// Integer reads of a kernel that reads a column row after row, served from a
// block of the column's rows fetched at once. A block serves a read only
// while its column is unchanged (the column's version), so a view sees every
// change made to the table meanwhile (through another view or the host); a
// read it does not hold is read from the column itself. One block per
// column number modulo kSlots: a kernel reading a few columns row by row
// keeps one block per column.
class IntegerReadBlocks {
public:
  // Row `row` of `col` (read under number colNo) from its block; false when
  // the block does not hold it unchanged and valid.
  bool read(const KoltCommonObjects::ColumnBase* col, unsigned colNo, unsigned row, int& value) const noexcept {
    return readLast(col, row, value) || readFromSlot(col, colNo, row, value);
  }
  // read from the block of the last read only (the usual read of a kernel
  // reading one column row by row).
  bool readLast(const KoltCommonObjects::ColumnBase* col, unsigned row, int& value) const noexcept {
    const uint64_t i = uint64_t(row) - itsLast.first;
    if (itsLast.col != col || i >= itsLast.count || col->version() != itsLast.version ||
        (itsLast.nulls != nullptr && itsLast.nulls->test(i))) [[unlikely]]
      return false;
    value = itsLast.values[i];
    return true;
  }
  // Fetches the block of col from `row` on where that pays: the slot is
  // free, or its block of the same column ends at `row` (the kernel reads
  // on). False when nothing was fetched.
  bool fetch(const KoltCommonObjects::ColumnBase* col, unsigned colNo, unsigned row);

private:
  static constexpr unsigned kSlots = 4;
  static constexpr unsigned kRows = 1024;
  struct Block {
    const KoltCommonObjects::ColumnBase* col = nullptr;
    uint64_t version = 0;
    uint64_t first = 0;
    uint64_t count = 0;
    bool hasNulls = false;
    KoltUtils::BitVector nulls;
    std::array<int32_t, kRows> values;
  };
  // Blocks live in the plug-in allocator.
  struct BlockDelete {
    void operator()(Block* b) const noexcept;
  };
  using BlockPtr = std::unique_ptr<Block, BlockDelete>;
  std::array<BlockPtr, kSlots> itsBlocks;
  // The block of the last read, its header kept here: a kernel reading one
  // column row by row finds it without going through its slot. It holds the
  // rows of its column at its version whatever number they were read under.
  struct LastBlock {
    const KoltCommonObjects::ColumnBase* col = nullptr;
    uint64_t version = 0;
    uint64_t first = 0;
    uint64_t count = 0;
    const int32_t* values = nullptr;
    const KoltUtils::BitVector* nulls = nullptr;  // null: the block has no NULL
  };
  mutable LastBlock itsLast;
  // read past the last block: the block in the slot of colNo, which becomes
  // the last block when it serves the read.
  bool readFromSlot(const KoltCommonObjects::ColumnBase* col, unsigned colNo, unsigned row, int& value) const noexcept;
};

class InputItabWrapper : public ZamoxiMorvane::InputItabWrapperInterface, public InputColPtrCache {
public:
  InputItabWrapper(qtk::allocator& allocator, const KoltCommonObjects::InternalTable& table, const char* name)
      : InputColPtrCache(allocator, table, name), itsBuffer(qtk::stl_allocator<char>(allocator)) {}
  const char* getName() const override { return itsName; }
  unsigned size() const override { return itsItab->size(); }
  void readFromCol(unsigned rowIndex, unsigned colNo, const char* colName, const char*& value) override;
  void readFromCol(unsigned rowIndex, unsigned colNo, const char* colName, int& value) override;
  void readFromCol(unsigned rowIndex, unsigned colNo, const char* colName, long& value) override;
  void readFromCol(unsigned rowIndex, unsigned colNo, const char* colName, ZamoxiMorvane::Int16Type& value) override;

private:
  // readFromCol past the usual path (a block read of the last column).
  void readFromColInFull(unsigned rowIndex, unsigned colNo, const char* colName, int& value);
  // The reads without their trace scope.
  void readCell(unsigned rowIndex, unsigned colNo, const char* colName, const char*& value);
  void readCell(unsigned rowIndex, unsigned colNo, const char* colName, int& value);
  void readCell(unsigned rowIndex, unsigned colNo, const char* colName, long& value);
  void readCell(unsigned rowIndex, unsigned colNo, const char* colName, ZamoxiMorvane::Int16Type& value);
  // The integer read past the blocks: a fetch, or the column's own read.
  void readIntegerCell(const KoltCommonObjects::ColumnBase* col, unsigned rowIndex, unsigned colNo, const char* colName,
                       int& value);
  [[noreturn]] void readFailed(const char* typeWord, unsigned rowIndex, unsigned colNo, const char* colName,
                               int line) const;
  qtk::string itsBuffer;  // the last text read, in the view's allocator
  IntegerReadBlocks itsIntegerBlocks;
};

class SingleRowInputItabWrapper : public ZamoxiMorvane::SingleRowInputItabWrapperInterface {
public:
  SingleRowInputItabWrapper(qtk::allocator& allocator, const KoltCommonObjects::InternalTable& table, const char* name)
      : itsInputItabWrapper(allocator, table, name) {}
  const char* getName() const override { return itsInputItabWrapper.getName(); }
  unsigned size() const override { return itsInputItabWrapper.size(); }
  void readFromCol(unsigned rowIndex, unsigned colNo, const char* colName, const char*& value) override {
    itsInputItabWrapper.readFromCol(rowIndex, colNo, colName, value);
  }
  void readFromCol(unsigned rowIndex, unsigned colNo, const char* colName, int& value) override {
    itsInputItabWrapper.readFromCol(rowIndex, colNo, colName, value);
  }
  void readFromCol(unsigned rowIndex, unsigned colNo, const char* colName, long& value) override {
    itsInputItabWrapper.readFromCol(rowIndex, colNo, colName, value);
  }
  void readFromCol(unsigned rowIndex, unsigned colNo, const char* colName, ZamoxiMorvane::Int16Type& value) override {
    itsInputItabWrapper.readFromCol(rowIndex, colNo, colName, value);
  }
  // Fails "itsInputItabWrapper.size()==1" unless the table holds one row,
  // then checks the columns.
  void checkItab() const;

private:
  InputItabWrapper itsInputItabWrapper;
};

class OutputItabWrapper : public ZamoxiMorvane::OutputItabWrapperInterface, public OutputColPtrCache {
public:
  OutputItabWrapper(qtk::allocator& allocator, KoltCommonObjects::InternalTable& table, const char* name)
      : OutputColPtrCache(allocator, table, name) {}
  const char* getName() const override { return itsName; }
  unsigned appendToCol(unsigned colNo, const char* colName, const char* const& value) override;
  unsigned appendToCol(unsigned colNo, const char* colName, const int& value) override;
  unsigned appendToCol(unsigned colNo, const char* colName, const long& value) override;
  unsigned appendToCol(unsigned colNo, const char* colName, const ZamoxiMorvane::Int16Type& value) override;

private:
  // appendToCol past the usual path (an append to the last column).
  unsigned appendToColInFull(unsigned colNo, const char* colName, const int& value);
  // `print` gives the value as the error messages show it (called only on
  // failure).
  template <class V, class Print>
  unsigned appendToColDoWork(unsigned colNo, const char* colName, const V& value, Print print);
  [[noreturn]] void appendFailed(unsigned colNo, const char* colName, const std::string& valueText,
                                 KoltCommonObjects::ColumnBase::AppendResult result) const;
  // appendFailed for the short integer append: the last request's column
  // and the value saved before the host's append.
  [[noreturn, gnu::noinline, gnu::cold]] void lastAppendFailed(
      KoltCommonObjects::ColumnBase::AppendResult result) const;
  int32_t itsLastAppended = 0;
};

}  // namespace ZFNZAMOXIWrapper
