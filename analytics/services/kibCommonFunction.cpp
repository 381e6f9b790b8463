// Common helpers of the analytics library.
#include "services/kibCommonFunction.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iomanip>
#include <limits>
#include <mutex>
#include <sstream>
#include <system_error>

#include <Basis/Timer.h>
#include <Execution/JobExecutor.h>
#include <KoltCommonObjects/InternalTable.h>
#include <ZFN/ZFNProgressIndicator.h>
#include <qtk/string.h>
#include <qtk/allocator.h>

#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

// Turns text into numbers and back, cuts text into blocks at UTF-8 character borders, and holds
// the checks that refuse a call by raising an error record. Number parsing strips blanks first and
// reports failures through one raising helper. The memory checks estimate a size, compare it with
// what the allocator has left and, when it is too large, end in one raise that polls the cancel
// before it builds its message. The NULL checks come in two kinds, one naming the column and the
// table, the other the table alone. Apart from the output lock, no state is shared between calls.
std::string_view trimmed(std::string_view t) {
  const char* ws = " \t\r\n\f\v";
  const auto b = t.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  const auto e = t.find_last_not_of(ws);
  return t.substr(b, e - b + 1);
}

// `text` is quoted in the message as the caller passed it, so parseNumber hands over its untrimmed
// argument.
[[noreturn]] void notANumber(std::string_view text, const char* what) {
  KIB_RAISE(ERR_KIB_INVALID_VALUE, "VAL", text, "MSG", what);
}

template <class N>
N parseNumber(std::string_view text) {
  const std::string_view t = trimmed(text);
  N value{};
  const char* first = t.data();
  const char* last = t.data() + t.size();
  // from_chars accepts no leading plus, so one is skipped here: "+7" reads as 7. In "+-7" the plus
  // stays and the text is refused; without that test it would read as -7. The empty test must come
  // first, as *first is read after it.
  if (!t.empty() && *first == '+' && t.size() > 1 && first[1] != '-') ++first;
  std::from_chars_result r;
  if constexpr (std::is_floating_point_v<N>)
    r = std::from_chars(first, last, value, std::chars_format::general);
  else
    r = std::from_chars(first, last, value, 10);
  // r.ptr != last refuses trailing characters: "2.5" read as an int stops at the point and is not
  // a number. This test precedes the range test, so "99999999999x" is reported as not a number,
  // and "99999999999" as an int out of range.
  if (t.empty() || r.ec == std::errc::invalid_argument || r.ptr != last) notANumber(text, "not a number");
  if (r.ec == std::errc::result_out_of_range) notANumber(text, "number out of range");
  return value;
}

template <class N>
std::string formatNumber(N v) {
  // 64 characters are ample: an int takes at most 11, the shortest form of a double at most 24.
  // to_chars writes no terminator, so the string's end comes from r.ptr.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof(buf), v);
  return std::string(buf, r.ptr);
}

// The view borrows the characters of `s` and must not outlive it.
template <class S>
std::string_view viewOf(const S& s) {
  return std::string_view(s.data(), s.size());
}

}  // namespace

// ---- convert -------------------------------------------------------------

void convert(const qtk::basic_string<char>& from, int& to) { to = parseNumber<int>(viewOf(from)); }
// parseNumber returns or raises before the assignment, so `to` keeps its old value when the text
// is refused.
void convert(const qtk::basic_string<char>& from, double& to) { to = parseNumber<double>(viewOf(from)); }
void convert(const qtk::basic_string<char>& from, unsigned& to) {
  const std::string_view t = trimmed(viewOf(from));
  // from_chars takes no minus sign for an unsigned type, so "-3" would be refused in any case; the
  // test here gives it the more exact message.
  if (!t.empty() && t.front() == '-') notANumber(viewOf(from), "negative value");
  to = parseNumber<unsigned>(t);
}
void convert(const int& from, qtk::basic_string<char>& to) { to = formatNumber(from); }
void convert(const double& from, qtk::basic_string<char>& to) { to = formatNumber(from); }
void convert(const std::string& from, int& to) { to = parseNumber<int>(from); }
void convert(const std::string& from, double& to) { to = parseNumber<double>(from); }
void convert(const int& from, std::string& to) { to = formatNumber(from); }
void convert(const double& from, std::string& to) { to = formatNumber(from); }

// ---- splitStringBlock --------------------------------------------------------

unsigned splitStringBlock(std::string_view text, qtk::basic_string<char>& block, unsigned start, unsigned length) {
  // Returning `length` for an empty block still moves the caller's position forward.
  if (start >= text.size()) {
    block.clear();
    return length;
  }
  const std::string_view piece = text.substr(start, length);
  const std::size_t n = piece.size();
  const auto* b = reinterpret_cast<const unsigned char*>(piece.data());
  std::size_t p = 0;
  // Searches backwards for the last byte that is not a continuation byte (10xxxxxx), the start of
  // the block's last character. If there is none after position 0, p stays 0. `length` must be at
  // least 1, so that n - 1 does not wrap.
  for (std::size_t i = n - 1; i >= 1; --i) {
    if ((b[i] & 0xC0) != 0x80) {
      p = i;
      break;
    }
  }
  // The lead byte tells how many bytes the last character needs, and the block is whole when
  // exactly that many remain. With the bytes 61 C3 A9 and a length of 2, the piece is 61 C3: p is
  // 1, C3 needs two bytes and one is there, so the block is 61 alone and 1 is returned. The next
  // call then starts at C3.
  bool whole;
  if (b[p] < 0x80)
    whole = true;
  else if ((b[p] & 0xE0) == 0xC0)
    whole = p + 2 == n;
  else if ((b[p] & 0xF0) == 0xE0)
    whole = p + 3 == n;
  else if ((b[p] & 0xF8) == 0xF0)
    whole = p + 4 == n;
  else
    whole = false;
  // A cut at position 0 would consume nothing (a truncated character at the
  // end of the text, or bytes that are no UTF-8): take the rest whole.
  if (whole || p == 0) {
    block.assign(piece.data(), n);
    return length;
  }
  block.assign(piece.data(), p);
  return static_cast<unsigned>(p);
}

// ---- genPrgIndicator -----------------------------------------------------------

std::unique_ptr<tulm::ZFNProgressIndicator> genPrgIndicator(std::string_view functionName,
                                                            const KoltCommonObjects::InternalTableBase* paramTable) {
  // Column 0 holds the parameter names and column 3 the string values. The first matching row
  // decides; with fewer than four columns an indicator is still returned, its id empty.
  if (paramTable == nullptr || paramTable->getColumnCount() == 0) return nullptr;
  const KoltCommonObjects::ColumnBase* nameCol = paramTable->getColumn(0);
  const std::uint64_t rows = paramTable->size64();
  std::string name;
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (!nameCol->get(r, name) || name != "PROGRESS_INDICATOR_ID") continue;
    std::string id;
    if (paramTable->getColumnCount() >= 4) paramTable->getColumn(3)->get(r, id);
    auto indicator = std::make_unique<tulm::ZFNProgressIndicator>();
    // put writes only the text and its terminator, so the zeros set here fill the rest of each
    // field.
    std::memset(indicator.get(), 0, sizeof(tulm::ZFNProgressIndicator));
    // A text that does not fit with its terminator leaves the field empty instead of cut: a
    // shortened id would be a different id.
    auto put = [](char* field, std::size_t capacity, std::string_view text) {
      if (text.size() < capacity) std::memcpy(field, text.data(), text.size());
      field[text.size() < capacity ? text.size() : 0] = '\0';
    };
    put(indicator->component, sizeof(indicator->component), "ZFNKIB");
    put(indicator->functionName, sizeof(indicator->functionName), functionName);
    put(indicator->indicatorId, sizeof(indicator->indicatorId), id);
    indicator->callback = nullptr;
    indicator->context = nullptr;
    indicator->active = true;
    return indicator;
  }
  return nullptr;
}

// ---- arrays, cores, time limit, NULL check ------------------------------------

void freeLibraryArray(double*& array) {
  if (array != nullptr) {
    qtk::destroy_array(array);
    array = nullptr;
  }
}

// The hint less one core, or the hint itself below 2 (so 0 for a hint of 0:
// the callers raise their thread counts to at least 1).
int getSysNumsCore() {
  const unsigned h = Execution::JobExecutor::getInstance().concurrencyHint(0);
  const unsigned n = h >= 2 ? h - 1 : h;
  if (n > static_cast<unsigned>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(n);
}

// A need equal to what is available passes. Nothing is reserved, so a later allocation can still
// fail. The size is a long double because an estimate may exceed 64 bits, where an integer would
// wrap.
void kibRequireMemory(const qtk::allocator& allocator, long double bytes, std::string_view what) {
  const std::uint64_t available = allocator.memory_available();
  if (bytes <= static_cast<long double>(available)) return;
  kibRaiseMemoryNeed(available, bytes, what);
}

long double kibTableCopyBytes(const KoltCommonObjects::InternalTableBase& table, long double copies,
                              long double perRow) {
  long double cell = 0;
  for (const KoltCommonObjects::ColumnBase* c : table.getColumns()) {
    const int type = c->getValueType();
    // 0.125 is the NULL bit in bytes. For an integer and a double column the cells of a row take
    // 4.125 + 8.125 = 12.25 bytes; 1,000 rows with 2 copies and 8 bytes perRow give 1,000 * (24.5
    // + 8) = 32,500. perRow is not multiplied by the copies.
    cell += 0.125L + (KoltTypes::isIntegerCode(type)                                       ? 4.0L
                      : type == KoltTypes::TYPE_FIXED12 || type == KoltTypes::TYPE_FIXED16 ? 16.0L
                      : KoltTypes::isTextCode(type) || type == KoltTypes::TYPE_GEOMETRY    ? 32.0L
                                                                                           : 8.0L);
  }
  return static_cast<long double>(table.size64()) * (copies * cell + perRow);
}

void kibRequireTableCopy(const qtk::allocator& allocator, const KoltCommonObjects::InternalTableBase& table,
                         std::string_view what, long double copies, long double perRow) {
  const long double bytes = kibTableCopyBytes(table, copies, perRow);
  const std::uint64_t available = allocator.memory_available();
  if (bytes <= static_cast<long double>(available)) return;
  kibRaiseMemoryNeed(available, bytes,
                     std::string(what) + " (" + std::to_string(table.size64()) + " rows of " +
                         std::to_string(table.getColumnCount()) + " columns)");
}

void KibDistinctValuesRequest::ask(std::uint64_t found, long double bytes) {
  // With m_most 5,000 the steps end at 1,024, 2,048, 4,096 and 5,000, the last adding only the 904
  // left. The outer max keeps a step at 1 or more even once `found` has reached m_most.
  const std::uint64_t more = std::max<std::uint64_t>(
      1, std::min<std::uint64_t>(std::max<std::uint64_t>(found, 1024), m_most > found ? m_most - found : 0));
  // The bytes of the value that starts a step stand for all values of that step; the sum over the
  // steps is the whole map's size.
  m_bytes += bytes * static_cast<long double>(more);
  kibRequireMemory(m_allocator, m_bytes, m_what + " (" + std::to_string(found + more) + " distinct values)");
  // Set only after the request has passed; adding() stays quiet until `found` reaches it.
  m_asked = found + more;
}

void kibRaiseMemoryNeed(std::uint64_t available, long double bytes, std::string_view what) {
  // a call the host has cancelled reports the cancel, not a size it was
  // still measuring when the cancel came
  kibPollCancel();
  KIB_RAISE(ERR_KIB_MEMORY_ERROR, "VAL", kibMemoryNeedText(available, bytes, what));
}

std::string kibMemoryNeedText(std::uint64_t available, long double bytes, std::string_view what) {
  // the MiB as digits, or beyond 18 digits as their magnitude (2.1e+595)
  const long double mib = bytes / 1048576.0L;
  std::string need;
  // Below 1e18 the value fits an unsigned long long. The cast drops the fraction, so 3,000,000
  // bytes (2.86 MiB) show as 2 and less than one MiB as 0.
  if (mib < 1e18L) {
    need = std::to_string(static_cast<unsigned long long>(mib));
  } else {
    std::ostringstream os;
    os << std::setprecision(2) << mib;
    need = os.str();
  }
  return std::string(what) + " needs about " + need + " MiB, " + std::to_string(available / 1048576) +
         " MiB are available";
}

void kibRaiseMemoryError(const char* name, const char* text) {
  KIB_RAISE(ERR_KIB_MEMORY_ERROR, name, std::string(text));
  throw std::bad_alloc();  // not reached
}

TimeOutWatcher::TimeOutWatcher(std::uint64_t limitSeconds) : m_start(rte::timer::s()), m_limit(limitSeconds) {}

void TimeOutWatcher::assertTimeOut() const {
  // With a limit of 10 and a start at 100, a check at 109 passes and one at 110 raises. A limit of
  // 0 raises at the first check. Time is looked at only here, so long work must call this
  // repeatedly.
  if (rte::timer::s() - m_start >= m_limit) {
    const std::uint64_t elapsed = rte::timer::s() - m_start;
    KIB_RAISE(ERR_KIB_COMM_TIMEOUT, "VAL", static_cast<int>(elapsed));
  }
}

namespace impl_kib {

int idTypeCode(const KoltCommonObjects::ColumnBase* column) {
  const int t = column->getValueType();
  return KoltTypes::isFixedCode(t) ? KoltTypes::TYPE_DECIMAL : t;
}

void checkNulls(const KoltCommonObjects::InternalTable* table) {
  if (table == nullptr) return;
  checkNulls(table, std::string_view(table->getName().data(), table->getName().size()));
}

// Lengths of all columns are tested before any is asked for NULLs. If column 0 holds a NULL and
// column 2 is too short, column 2 is the one named.
void checkNulls(const KoltCommonObjects::InternalTable* table, std::string_view tableName) {
  if (table == nullptr || table->getColumnCount() == 0) return;
  const std::uint64_t rows = table->size64();
  for (std::size_t c = 0; c < table->getColumnCount(); ++c)
    if (table->getColumn(c)->size64() < rows) raiseNullColumn(table, c, tableName);
  for (std::size_t c = 0; c < table->getColumnCount(); ++c)
    if (table->getColumn(c)->hasNulls()) raiseNullColumn(table, c, tableName);
}

// checkNulls normally raises; the second call names column 0 when it returns, which keeps the
// promise never to return.
void raiseNulls(const KoltCommonObjects::InternalTable* table, std::string_view tableName) {
  checkNulls(table, tableName);
  raiseNullColumn(table, 0, tableName);
}

// The same two conditions as in checkNulls, but answered without raising and in one pass that
// stops at the first hit. A null table or one without columns holds none.
bool holdsNulls(const KoltCommonObjects::InternalTable* table) {
  if (table == nullptr) return false;
  const std::uint64_t rows = table->size64();
  for (std::size_t c = 0; c < table->getColumnCount(); ++c)
    if (table->getColumn(c)->size64() < rows || table->getColumn(c)->hasNulls()) return true;
  return false;
}

void checkNullsOfTable(const KoltCommonObjects::InternalTable* table) {
  // getName is reached only when holdsNulls is true, which rules out a null table.
  if (holdsNulls(table)) raiseNullsOfTable(std::string_view(table->getName().data(), table->getName().size()));
}

void checkNullsOfTable(const KoltCommonObjects::InternalTable* table, std::string_view tableName) {
  if (holdsNulls(table)) raiseNullsOfTable(tableName);
}

void raiseNullsOfTable(std::string_view tableName) { KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "TAB", tableName); }

void raiseNullColumn(const KoltCommonObjects::InternalTable* table, std::size_t column, std::string_view tableName) {
  // A null table or a column number past the end gives an empty COL, so the NULL error is still
  // raised.
  const bool has = table != nullptr && column < table->getColumnCount();
  const std::string name = has ? std::string(table->getColumn(column)->getAttributeDefinitionBaseRef().getName().data(),
                                             table->getColumn(column)->getAttributeDefinitionBaseRef().getName().size())
                               : std::string();
  KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "COL", name, "TAB", tableName);
}

}  // namespace impl_kib
void standardOutputLine(std::string_view line) {
  // One mutex serves all callers and is held through the flush, so text, line end and flush of two
  // threads do not mix. Output written to the stream by other ways is not covered.
  static std::mutex lines;
  std::lock_guard<std::mutex> lock(lines);
  qtk::getStandardOutput() << line << '\n' << std::flush;
}

}  // namespace ZFN_KIB
