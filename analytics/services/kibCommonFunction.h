// Small helpers shared by the algorithm areas: text/number conversions, the
// UTF-8-safe cutter of model texts into row blocks, the progress indicator of
// a call, the release of library arrays, the NULL check of a table, a time
// limit and the worker-thread count.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include <qtk/exception.h>
#include <qtk/string.h>

namespace KoltCommonObjects {
class ColumnBase;
class InternalTable;
class InternalTableBase;
}  // namespace KoltCommonObjects
namespace qtk {
class allocator;
}
namespace tulm {
struct ZFNProgressIndicator;
}

namespace ZFN_KIB {

// Conversions through the text form. Number to text: integers in decimal,
// doubles in the shortest form that reads back to the same value ("0.5",
// "7", "0.10000000000000001" is never needed). Text to number: the whole text
// (surrounding blanks allowed) must be a number of the target type; anything
// else raises ERR_KIB_INVALID_VALUE (VAL = the text).
void convert(const qtk::basic_string<char>& from, int& to);
void convert(const qtk::basic_string<char>& from, double& to);
void convert(const qtk::basic_string<char>& from, unsigned& to);
void convert(const int& from, qtk::basic_string<char>& to);
void convert(const double& from, qtk::basic_string<char>& to);
void convert(const std::string& from, int& to);
void convert(const std::string& from, double& to);
void convert(const int& from, std::string& to);
void convert(const double& from, std::string& to);

// Cuts the next block of at most `length` bytes of `text` from byte `start`
// without splitting a UTF-8 character; returns the bytes consumed (the block
// size, or `length` when the block runs to the text's end). A block whose
// cut would leave nothing (a truncated character at the end of the text) is
// taken whole, so callers' loops always advance.
unsigned splitStringBlock(std::string_view text, qtk::basic_string<char>& block, unsigned start, unsigned length);

// One line to the host process's standard output, whole: jobs of several
// threads may write theirs at once.
void standardOutputLine(std::string_view line);

// The progress indicator of a call whose parameter table has a row
// "PROGRESS_INDICATOR_ID" (its string value is the id); empty otherwise.
std::unique_ptr<tulm::ZFNProgressIndicator> genPrgIndicator(std::string_view functionName,
                                                            const KoltCommonObjects::InternalTableBase* paramTable);

// Frees every non-null array of the library layout (16-byte header with the
// owning allocator) in [first, last) and nulls the element.
template <class It>
void freeArrayMemory(It first, It last);
void freeLibraryArray(double*& array);

// Ceiling division for unsigned counts.
inline std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) { return b == 0 ? 0 : (a + b - 1) / b; }

// Worker threads to use: the executor's concurrency hint minus one (the hint
// itself below 2, so 0 for a hint of 0; callers raise their counts to 1).
int getSysNumsCore();

// Raises ERR_KIB_MEMORY_ERROR (VAL: what, the bytes needed and available)
// when `bytes` exceed what the allocator may still hand out (its limit or a
// parent's, at most the machine's memory): a call refuses a size it cannot
// hold before it starts on it. A call already cancelled gets the cancel
// error instead.
void kibRequireMemory(const qtk::allocator& allocator, long double bytes, std::string_view what);
// The bytes a copy of the table's cells takes (the host's columns: an integer
// 4, a double, big integer or date 8, a 16-byte decimal 16, a text or a
// geometry 32, its characters held inside when short, and a NULL bit each),
// times `copies`, beside `perRow` more bytes for each of its rows.
long double kibTableCopyBytes(const KoltCommonObjects::InternalTableBase& table, long double copies = 1.0L,
                              long double perRow = 0.0L);
// Asks for that before a working copy of the table is made: refused with the
// memory error naming `what` and the table's rows and columns.
void kibRequireTableCopy(const qtk::allocator& allocator, const KoltCommonObjects::InternalTableBase& table,
                         std::string_view what, long double copies = 1.0L, long double perRow = 0.0L);
// Asks for a map of distinct values (a category's codes, a level's rows)
// before it grows, in steps: room for as many values again as it holds, at
// least 1,024, at most `most` (the rows), each of the bytes the caller gives
// for the value it adds; refused naming "<what> (N distinct values)". Each
// step asks for the whole map, as the other growing maps do: the host's
// limit is held against the process's resident set, which does not grow
// where the map takes pages freed before.
class KibDistinctValuesRequest {
public:
  KibDistinctValuesRequest(const qtk::allocator& allocator, std::string what, std::uint64_t most)
      : m_allocator(allocator), m_what(std::move(what)), m_most(most) {}
  // Before the value of number `found` (from 0) is added.
  void adding(std::uint64_t found, long double bytes) {
    if (found >= m_asked) ask(found, bytes);
  }

private:
  void ask(std::uint64_t found, long double bytes);

  const qtk::allocator& m_allocator;
  std::string m_what;
  std::uint64_t m_most;
  std::uint64_t m_asked = 0;
  long double m_bytes = 0;
};

// The same refusal where an allocation of `bytes` failed with `available`
// bytes left.
[[noreturn]] void kibRaiseMemoryNeed(std::uint64_t available, long double bytes, std::string_view what);
// Its text: "<what> needs about N MiB, M MiB are available".
std::string kibMemoryNeedText(std::uint64_t available, long double bytes, std::string_view what);

// Runs make() and hands back what it returns; when an allocation in it fails
// (qtk::bad_alloc or std::bad_alloc), raise() raises the caller's own record
// for the object it was building instead.
template <class Make, class Raise>
decltype(auto) kibAllocating(Make&& make, Raise&& raise) {
  try {
    return std::forward<Make>(make)();
  } catch (const qtk::bad_alloc&) {
  } catch (const std::bad_alloc&) {
  }
  std::forward<Raise>(raise)();
  throw std::bad_alloc();  // raise() does not return
}

// ERR_KIB_MEMORY_ERROR with the one argument `name` (VAL or TYPE) = `text`.
[[noreturn]] void kibRaiseMemoryError(const char* name, const char* text);
// kibAllocating with that record.
template <class Make>
decltype(auto) kibAllocating(const char* name, const char* text, Make&& make) {
  return kibAllocating(std::forward<Make>(make), [&] { kibRaiseMemoryError(name, text); });
}

// Raises when the time limit has run out.
class TimeOutWatcher {
public:
  explicit TimeOutWatcher(std::uint64_t limitSeconds);
  void assertTimeOut() const;
  std::uint64_t start() const { return m_start; }
  std::uint64_t limit() const { return m_limit; }

private:
  std::uint64_t m_start;
  std::uint64_t m_limit;
};

namespace impl_kib {
// A column's value-type code as ID columns of two tables are compared: the
// fixed-point codes 240, 241 and 242 count as the decimal code 66.
int idTypeCode(const KoltCommonObjects::ColumnBase* column);
// Raises ERR_KIB_COMM_NULL_VALUES_IN_TABLE (COL, TAB) for the first column
// that is shorter than the table or holds a NULL.
void checkNulls(const KoltCommonObjects::InternalTable* table);
// The same, the table named `tableName` in the message (the caller's label).
void checkNulls(const KoltCommonObjects::InternalTable* table, std::string_view tableName);
// For a table found to hold a NULL: raises ERR_KIB_COMM_NULL_VALUES_IN_TABLE
// naming its first such column (the first column when none is found).
[[noreturn]] void raiseNulls(const KoltCommonObjects::InternalTable* table, std::string_view tableName);
// Whether a column of the table is shorter than the table or holds a NULL.
bool holdsNulls(const KoltCommonObjects::InternalTable* table);
// For the functions whose NULL refusal names the table alone: raises
// ERR_KIB_COMM_NULL_VALUES_IN_TABLE with TAB only (the record's $COL$ stays as
// written; zfncall's line below the message names the column and row).
void checkNullsOfTable(const KoltCommonObjects::InternalTable* table);
void checkNullsOfTable(const KoltCommonObjects::InternalTable* table, std::string_view tableName);
[[noreturn]] void raiseNullsOfTable(std::string_view tableName);
// ERR_KIB_COMM_NULL_VALUES_IN_TABLE for the given column of the table.
[[noreturn]] void raiseNullColumn(const KoltCommonObjects::InternalTable* table, std::size_t column,
                                  std::string_view tableName);
}  // namespace impl_kib

template <class It>
void freeArrayMemory(It first, It last) {
  for (; first != last; ++first) freeLibraryArray(*first);
}

}  // namespace ZFN_KIB
