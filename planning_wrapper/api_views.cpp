/*
 * Gives the planning kernel cell-by-cell access to host tables. A read or append first counts a
 * cell towards the next cancel check, then resolves its column: from the last request, else the
 * map, else the table by name. Integer reads then try the block read last, the block in the column
 * number's slot, a fresh fetch, and finally the column's own read, while appends go straight to
 * the host's column. The last column, its saved name, the blocks and the text buffer belong to the
 * view and change without a lock, so one view serves one thread at a time.
 */
#include "api_views.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>

#include "Execution/CancelPoll.h"
#include "KoltTypes/KoltTypes.h"
#include "globals.h"
#include "trace.h"

namespace ZFNZAMOXIWrapper {

namespace {
// Whether the column is named `name` (not null).
bool isNamed(const KoltCommonObjects::ColumnBase& column, const char* name) {
  return std::strcmp(column.getName().c_str(), name) == 0;
}

// Copies through memcpy because p may have any alignment: a cast to W* and a read through it would
// be undefined behaviour.
template <class W>
[[gnu::always_inline]] inline W loadWord(const char* p) {
  W w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Whether the first n bytes (1 <= n <= 32) at a and b are equal; words that
// overlap in the middle cover every length without reading past n bytes.
[[gnu::always_inline]] inline bool equalBytes(const char* a, const char* b, unsigned n) {
  using W8 = uint64_t;
  using W4 = uint32_t;
  // Two words from the start and two up to the end: for n = 20 they cover bytes 0-15 and 4-19, for
  // n = 32 bytes 0-15 and 16-31. Beyond 32 a gap in the middle would go uncompared, which is why
  // kSavedNameBytes must not grow past 32 without a change here.
  if (n >= 16)
    return ((loadWord<W8>(a) ^ loadWord<W8>(b)) | (loadWord<W8>(a + 8) ^ loadWord<W8>(b + 8)) |
            (loadWord<W8>(a + n - 16) ^ loadWord<W8>(b + n - 16)) |
            (loadWord<W8>(a + n - 8) ^ loadWord<W8>(b + n - 8))) == 0;
  // For n = 11 the two words cover bytes 0-7 and 3-10.
  if (n >= 8) return ((loadWord<W8>(a) ^ loadWord<W8>(b)) | (loadWord<W8>(a + n - 8) ^ loadWord<W8>(b + n - 8))) == 0;
  if (n >= 4) return ((loadWord<W4>(a) ^ loadWord<W4>(b)) | (loadWord<W4>(a + n - 4) ^ loadWord<W4>(b + n - 4))) == 0;
  // Only lengths below 4 get here, too short for even one four-byte word.
  for (unsigned k = 0; k < n; ++k)
    if (a[k] != b[k]) return false;
  return true;
}
}  // namespace

// The address is the one whose bytes were found to be the name at the last
// request, so the kernel's text there held that many bytes; a kernel that
// has written another name into the same buffer since is told apart by the
// bytes (the end byte included).
template <class ITAB, class COL>
inline bool ColPtrCache<ITAB, COL>::sameNameAsLast(const char* colName) const {
  // The null test matters: itsLastNamePtr is null when no name was saved, so a null colName would
  // pass the address compare and could then be read through.
  return colName == itsLastNamePtr && colName != nullptr && equalBytes(colName, itsLastName, itsLastNameBytes);
}

// Null sends the caller to the full path. That happens before the first request, after a failed
// look-up, and at trace level four, where the short path would bypass the trace scopes.
template <class ITAB, class COL>
inline COL ColPtrCache<ITAB, COL>::lastColPtr(unsigned colNo, const char* colName) const {
  // A cached column serves only a request under its own name.
  if (itsLastCol != nullptr && colNo == itsLastColNo && sameNameAsLast(colName) && !traceAtLevelFour()) [[likely]]
    return itsLastCol;
  return nullptr;
}

template <class ITAB, class COL>
inline COL ColPtrCache<ITAB, COL>::findColPtr(unsigned colNo, const char* colName) {
  if (COL col = lastColPtr(colNo, colName)) [[likely]]
    return col;
  return findColPtrInCache(colNo, colName);
}

// The last column is kept apart from the map and goes into it only when a
// request for another number displaces it: a view whose kernel addresses one
// column allocates no map node.
template <class ITAB, class COL>
COL ColPtrCache<ITAB, COL>::findColPtrInCache(unsigned colNo, const char* colName) {
  ZAMOXI_TRACE_SCOPE(this);
  COL colPtr = nullptr;
  // Same number as last time: the name may still be right though it comes from another address or
  // was too long to save, so the column's own name is compared. If that differs too, colPtr stays
  // null and the table is searched.
  if (itsLastCol != nullptr && colNo == itsLastColNo) {
    if (sameNameAsLast(colName) || (colName != nullptr && isNamed(*itsLastCol, colName))) colPtr = itsLastCol;
  } else {
    // The displaced column is stored before the look-up below, overwriting an older entry under
    // its number, so a kernel alternating between two columns finds both in the map from then on.
    if (itsLastCol != nullptr) itsCache[itsLastColNo] = itsLastCol;
    auto it = itsCache.find(colNo);
    // A number reused for another name must not get the old column, so the entry counts only if
    // its name matches.
    if (it != itsCache.end() && it->second != nullptr && colName != nullptr && isNamed(*it->second, colName))
      colPtr = it->second;
  }
  if (colPtr == nullptr) colPtr = itsItab->findColumn(colName ? std::string_view(colName) : std::string_view(), true);
  // Stored before the check: a failed look-up leaves itsLastCol null, and lastColPtr then refuses
  // the next request instead of serving the previous column under this number.
  itsLastColNo = colNo;
  itsLastCol = colPtr;
  ZAMOXI_REQUIRE(colPtr != nullptr, "colPtr", [&] {
    std::ostringstream s;
    s << "ColPtrCache: name = " << itsName << ", findColPtr: colNo = " << colNo
      << ", colName = " << (colName ? colName : "");
    return s.str();
  }());
  // colPtr is named colName here: save the name for the next request.
  const size_t bytes = colName != nullptr ? std::strlen(colName) + 1 : kSavedNameBytes + 1;
  // A name of 31 characters needs 32 bytes and is saved; one of 32 characters needs 33 and is not.
  // Without a saved name the column is still found, but each request for it goes through
  // findColPtrInCache.
  itsLastNamePtr = bytes <= kSavedNameBytes ? colName : nullptr;
  if (itsLastNamePtr != nullptr) {
    std::memcpy(itsLastName, colName, bytes);
    itsLastNameBytes = static_cast<unsigned>(bytes);
  }
  return colPtr;
}

// Comparing neighbours is enough to show that all sizes are equal: sizes 5, 5, 4 fail at k = 2. A
// table with no column or one column passes.
template <class ITAB, class COL>
void ColPtrCache<ITAB, COL>::checkItab() const {
  const auto& cols = itsItab->getColumns();
  for (size_t k = 1; k < cols.size(); ++k)
    ZAMOXI_REQUIRE(cols[k]->size64() == cols[k - 1]->size64(), "colSize == itabSize",
                   std::string("ColPtrCache: name = ") + itsName + ", checkItab");
}

template <class ITAB, class COL>
void ColPtrCache<ITAB, COL>::pollCancel() {
  // Refilled before the check that may fail. Left at 0, the unsigned counter would wrap at the
  // next cell and put off the next poll by about four billion cells.
  itsCellsToPoll = kCellsBetweenPolls;
  ZAMOXI_REQUIRE(!Execution::pollCancelFlag(), "!Execution::pollCancelFlag()",
                 std::string("ColPtrCache: name = ") + itsName + ": User canceled");
}

// The member templates are defined in this .cpp, so another pair of table and column types needs
// its own instantiation here and an extern declaration in the header.
template class ColPtrCache<const KoltCommonObjects::InternalTable, const KoltCommonObjects::ColumnBase*>;
template class ColPtrCache<KoltCommonObjects::InternalTable, KoltCommonObjects::ColumnBase*>;

// The line comes from the caller, so the error points to the typed read that failed and not to
// this helper.
void InputItabWrapper::readFailed(const char* typeWord, unsigned rowIndex, unsigned colNo, const char* colName,
                                  int line) const {
  std::ostringstream s;
  s << "InputItabWrapper: name = " << itsName << ": readFromCol for " << typeWord << ": rowIndex = " << rowIndex
    << ", colNo = " << colNo << ", colName = " << (colName ? colName : "");
  raiseCheck(__FILE__, line, "success", s.str());
}

// The pointer handed out refers to itsBuffer: the next text read through this view, of whatever
// column, invalidates it or changes its text.
void InputItabWrapper::readFromCol(unsigned rowIndex, unsigned colNo, const char* colName, const char*& value) {
  countCell();
  ZAMOXI_RETURN_TRACED(this, readCell(rowIndex, colNo, colName, value));
}

inline void InputItabWrapper::readCell(unsigned rowIndex, unsigned colNo, const char* colName, const char*& value) {
  const KoltCommonObjects::ColumnBase* col = findColPtr(colNo, colName);
  itsBuffer.clear();
  if (!col->get(rowIndex, itsBuffer)) readFailed("ConstCharPtr", rowIndex, colNo, colName, __LINE__);
  value = itsBuffer.c_str();
}

// The usual integer read (the last column, from the last block, no trace) needs
// no registers kept across a call; everything else goes on in full.
void InputItabWrapper::readFromCol(unsigned rowIndex, unsigned colNo, const char* colName, int& value) {
  // Counted once here; readFromColInFull does not count again, so a read that leaves the short
  // path is still one cell.
  countCell();
  if (const auto* col = lastColPtr(colNo, colName); col != nullptr && itsIntegerBlocks.readLast(col, rowIndex, value))
      [[likely]]
    return;
  readFromColInFull(rowIndex, colNo, colName, value);
}

[[gnu::noinline]] void InputItabWrapper::readFromColInFull(unsigned rowIndex, unsigned colNo, const char* colName,
                                                           int& value) {
  ZAMOXI_RETURN_TRACED(this, readCell(rowIndex, colNo, colName, value));
}

// Column numbers equal modulo kSlots, such as 1 and 5, share a slot, so the block's column is
// checked before its rows are used.
[[gnu::noinline]] bool IntegerReadBlocks::readFromSlot(const KoltCommonObjects::ColumnBase* col, unsigned colNo,
                                                       unsigned row, int& value) const noexcept {
  const Block* b = itsBlocks[colNo % kSlots].get();
  if (b == nullptr || b->col != col) return false;
  // A row before the block wraps to a huge value: row 1000 with first = 1024 gives 2^64 - 24. The
  // single compare with count thus rejects rows on both sides.
  const uint64_t i = uint64_t(row) - b->first;
  if (i >= b->count || col->version() != b->version || (b->hasNulls && b->nulls.test(i))) [[unlikely]]
    return false;
  value = b->values[i];
  // Copies the header and points into the block's values and null bits, so fetch must reset
  // itsLast before it refills this block.
  itsLast = {col, b->version, b->first, b->count, b->values.data(), b->hasNulls ? &b->nulls : nullptr};
  return true;
}

// The block was built by placement new in allocator memory, so it is destroyed by hand and given
// back to the allocator that owns it; plain delete would be wrong.
void IntegerReadBlocks::BlockDelete::operator()(Block* b) const noexcept {
  b->~Block();
  qtk::allocator::owner_of(b)->deallocate(b);
}

// Returning false is no error: the caller then reads the single cell from the column. A row past
// the end also takes that way, so the column's own read decides the outcome.
bool IntegerReadBlocks::fetch(const KoltCommonObjects::ColumnBase* col, unsigned colNo, unsigned row) {
  // Integer columns only: their reads are the values getNative gives.
  if (!KoltTypes::isIntegerCode(col->getValueType()) || row >= col->size64()) return false;
  BlockPtr& b = itsBlocks[colNo % kSlots];
  // With rows 0-1023 in the block, row 1024 fetches the next ones, while a jump to row 5000 leaves
  // the block alone. Scattered reads thus do not copy up to 1024 rows for one cell, and another
  // column in the same slot cannot push this one out.
  if (b != nullptr && !(b->col == col && row == b->first + b->count)) return false;
  if (b == nullptr) {
    void* memory = getAllocator().allocate(sizeof(Block), alignof(Block));
    b.reset(new (memory) Block());
  }
  // The subtraction cannot wrap, since row < size64() was checked above. A column of 1500 rows
  // gives 1024 rows from row 0, then 476 from row 1024.
  const uint64_t count = std::min<uint64_t>(kRows, col->size64() - row);
  // Otherwise readLast would use the old header on new values: after fetching rows from 1024 on, a
  // read of row 0 would return the value of row 1024.
  if (itsLast.values == b->values.data()) itsLast = LastBlock{};
  // The column stays null until the values are in, so a block whose fill failed matches no read.
  // It also stops later fetches into this slot, whose columns are then read cell by cell.
  b->col = nullptr;
  // Taken before the values are copied: should the version move on during the copy, the block is
  // refused rather than taken as current.
  b->version = col->version();
  if (!col->getNative(row, row + count, b->values.data(), sizeof(int32_t), b->nulls)) return false;
  b->hasNulls = b->nulls.any();
  b->col = col;
  b->first = row;
  b->count = count;
  return true;
}

inline void InputItabWrapper::readCell(unsigned rowIndex, unsigned colNo, const char* colName, int& value) {
  const KoltCommonObjects::ColumnBase* col = findColPtr(colNo, colName);
  if (!itsIntegerBlocks.read(col, colNo, rowIndex, value)) [[unlikely]]
    readIntegerCell(col, rowIndex, colNo, colName, value);
}

[[gnu::noinline]] void InputItabWrapper::readIntegerCell(const KoltCommonObjects::ColumnBase* col, unsigned rowIndex,
                                                         unsigned colNo, const char* colName, int& value) {
  // The read after a successful fetch can still fail, because a NULL is never served from a block;
  // the column's own get then decides.
  if (itsIntegerBlocks.fetch(col, colNo, rowIndex) && itsIntegerBlocks.read(col, colNo, rowIndex, value)) return;
  int32_t v = 0;
  const bool success = col->get(rowIndex, v);
  value = v;
  if (!success) readFailed("Int4Type", rowIndex, colNo, colName, __LINE__);
}

void InputItabWrapper::readFromCol(unsigned rowIndex, unsigned colNo, const char* colName, long& value) {
  countCell();
  ZAMOXI_RETURN_TRACED(this, readCell(rowIndex, colNo, colName, value));
}

inline void InputItabWrapper::readCell(unsigned rowIndex, unsigned colNo, const char* colName, long& value) {
  const KoltCommonObjects::ColumnBase* col = findColPtr(colNo, colName);
  KoltTypes::FixedAttributeValue8 v;
  const bool success = col->get(rowIndex, v);
  // The eight bytes are copied unchanged, so a platform whose long has another size must fail to
  // compile here. The append of a long below relies on the same equality.
  static_assert(sizeof(long) == sizeof(v.bytes));
  std::memcpy(&value, v.bytes, sizeof(long));
  if (!success) readFailed("Int8Type", rowIndex, colNo, colName, __LINE__);
}

void InputItabWrapper::readFromCol(unsigned rowIndex, unsigned colNo, const char* colName,
                                   ZamoxiMorvane::Int16Type& value) {
  countCell();
  ZAMOXI_RETURN_TRACED(this, readCell(rowIndex, colNo, colName, value));
}

inline void InputItabWrapper::readCell(unsigned rowIndex, unsigned colNo, const char* colName,
                                       ZamoxiMorvane::Int16Type& value) {
  const KoltCommonObjects::ColumnBase* col = findColPtr(colNo, colName);
  KoltTypes::FixedAttributeValue16 v;
  const bool success = col->get(rowIndex, v);
  static_assert(sizeof(value) == sizeof(v.bytes));
  std::memcpy(&value, v.bytes, sizeof(value));
  if (!success) readFailed("Int16Type", rowIndex, colNo, colName, __LINE__);
}

// An empty table fails as well as one with several rows. The read methods do not call this check,
// so it is up to the view's user to run it before reading.
void SingleRowInputItabWrapper::checkItab() const {
  const unsigned rows = itsInputItabWrapper.size();
  ZAMOXI_REQUIRE(rows == 1, "itsInputItabWrapper.size()==1",
                 std::string("SingleRowInputItabWrapper: name = ") + itsInputItabWrapper.getName() +
                     ": table should have exactly one row, however it contains " + std::to_string(rows) + " rows");
  itsInputItabWrapper.checkItab();
}

// Called only for a failed append: any result other than ResizeFailed is reported as a failed set.
void OutputItabWrapper::appendFailed(unsigned colNo, const char* colName, const std::string& valueText,
                                     KoltCommonObjects::ColumnBase::AppendResult result) const {
  using Appended = KoltCommonObjects::ColumnBase::AppendResult;
  std::string context = std::string("OutputItabWrapper: name = ") + itsName +
                        ", appendToColDoWork: colNo = " + std::to_string(colNo) +
                        ", colName = " + (colName ? colName : "") + ", val = " + valueText;
  raiseCheck(__FILE__, __LINE__, result == Appended::ResizeFailed ? "resizeSuccess" : "setSuccess", context);
}

// Returns the column's size after the append, which is the new row's index plus one: the first
// append to an empty column returns 1. Passing print as a callable spares successful appends from
// building a text.
template <class V, class Print>
inline unsigned OutputItabWrapper::appendToColDoWork(unsigned colNo, const char* colName, const V& value, Print print) {
  KoltCommonObjects::ColumnBase* col = findColPtr(colNo, colName);
  // The host's append is the resize to one row more followed by the set of
  // that row, in one step; it tells which of the two failed.
  using Appended = KoltCommonObjects::ColumnBase::AppendResult;
  const Appended result = col->append(value);
  if (result != Appended::Appended) [[unlikely]]
    appendFailed(colNo, colName, print(), result);
  return static_cast<unsigned>(col->size64());
}

unsigned OutputItabWrapper::appendToCol(unsigned colNo, const char* colName, const char* const& value) {
  countCell();
  ZAMOXI_RETURN_TRACED(this, appendToColDoWork(colNo, colName, value, [&] {
                         // The quotes keep an empty text ('') apart from a null pointer ([null])
                         // in the error message.
                         return value ? std::string("'") + value + "'" : std::string("[null]");
                       }));
}

// The usual integer append (to the last column, no trace) on a short path;
// everything else goes on in full. Only `this` is kept across the host's
// append: the value is saved in the view, and a failure takes the column's
// number and name from the last request, which this one matched (same number,
// same name address).
unsigned OutputItabWrapper::appendToCol(unsigned colNo, const char* colName, const int& value) {
  countCell();
  if (KoltCommonObjects::ColumnBase* col = lastColPtr(colNo, colName)) [[likely]] {
    using Appended = KoltCommonObjects::ColumnBase::AppendResult;
    itsLastAppended = static_cast<int32_t>(value);
    const Appended result = col->append(itsLastAppended);
    if (result != Appended::Appended) [[unlikely]]
      lastAppendFailed(result);
    // Reads the column back from the view, where lastColPtr found it, so the local col need not
    // survive the append.
    return static_cast<unsigned>(itsLastCol->size64());
  }
  return appendToColInFull(colNo, colName, value);
}

void OutputItabWrapper::lastAppendFailed(KoltCommonObjects::ColumnBase::AppendResult result) const {
  // itsLastNamePtr is not null here, since the short path is taken only after the request matched
  // it.
  appendFailed(itsLastColNo, itsLastNamePtr, std::to_string(itsLastAppended), result);
}

[[gnu::noinline]] unsigned OutputItabWrapper::appendToColInFull(unsigned colNo, const char* colName, const int& value) {
  ZAMOXI_RETURN_TRACED(
      this, appendToColDoWork(colNo, colName, static_cast<int32_t>(value), [&] { return std::to_string(value); }));
}

unsigned OutputItabWrapper::appendToCol(unsigned colNo, const char* colName, const long& value) {
  countCell();
  KoltTypes::FixedAttributeValue8 v;
  std::memcpy(v.bytes, &value, sizeof(v.bytes));
  ZAMOXI_RETURN_TRACED(this, appendToColDoWork(colNo, colName, v, [&] { return std::to_string(value); }));
}

unsigned OutputItabWrapper::appendToCol(unsigned colNo, const char* colName, const ZamoxiMorvane::Int16Type& value) {
  countCell();
  KoltTypes::FixedAttributeValue16 v;
  std::memcpy(v.bytes, &value, sizeof(v.bytes));
  ZAMOXI_RETURN_TRACED(this, appendToColDoWork(colNo, colName, v, [&] {
                         char text[40];
                         // Puts word[1] in front as the upper half, each half padded to 16 digits:
                         // word[1] = 1 and word[0] = 2 give 0x00000000000000010000000000000002.
                         // With prefix and end byte that is 35 characters, within the 40 of text.
                         std::snprintf(text, sizeof text, "0x%016llx%016llx",
                                       static_cast<unsigned long long>(value.word[1]),
                                       static_cast<unsigned long long>(value.word[0]));
                         return std::string(text);
                       }));
}

}  // namespace ZFNZAMOXIWrapper
