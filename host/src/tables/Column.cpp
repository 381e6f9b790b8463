// Typed column storage, cell conversions and bulk access.
#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "ColumnStorage.h"
#include "qtk/exception.h"
#include "zfnhost/TestHooks.h"

namespace {
// Bulk writes still to refuse (zfnhost::test::failBulkWrites).
std::atomic<std::uint64_t> g_failingBulkWrites{0};

// Claims one of the armed refusals, returning true when it took one. It tests and decrements in
// one atomic step, so concurrent callers together never take more refusals than were armed.
bool takeFailingBulkWrite() {
  std::uint64_t left = g_failingBulkWrites.load(std::memory_order_relaxed);
  // A failed exchange reloads `left` with the current count, so each retry works on a fresh value.
  // The loop ends either after a successful decrement, with `left` still above zero, or when the
  // count has reached zero.
  while (left > 0 && !g_failingBulkWrites.compare_exchange_weak(left, left - 1)) {
  }
  return left > 0;
}
}  // namespace

namespace zfnhost::test {
// Replaces the count rather than adding to it: calling with 3 and then 1 leaves one refusal, and 0
// switches the refusals off.
void failBulkWrites(std::uint64_t count) { g_failingBulkWrites.store(count); }
}  // namespace zfnhost::test

namespace KoltCommonObjects {

namespace {

// Powers 0 to 38 come from the table as the nearest double to each power; a negative or larger
// exponent falls through to std::pow.
double pow10d(int s) {
  static const double table[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12,
                                 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25,
                                 1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32, 1e33, 1e34, 1e35, 1e36, 1e37, 1e38};
  if (s >= 0 && s <= 38) return table[s];
  return std::pow(10.0, s);
}

// Stops multiplying at 10^38, the largest power of ten a signed 128-bit integer holds, so a larger
// `s` yields 10^38 instead of overflowing. Zero or a negative `s` gives 1, meaning no scaling.
__int128 pow10i(int s) {
  __int128 v = 1;
  for (int i = 0; i < s && i < 38; ++i) v *= 10;
  return v;
}

// Shortest text that reads back exactly.
std::string doubleText(double v) {
  char buf[64];
  // Without a format or precision argument to_chars emits the shortest round-trip form, so 0.1
  // gives "0.1". That never needs anywhere near 64 characters, so the error code is not examined.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Written by hand because the standard library has no to_string for __int128. Digits are produced
// from the last to the first into the end of the buffer; the longest result is 39 digits and a
// sign.
std::string int128Text(__int128 v) {
  if (v == 0) return "0";
  const bool neg = v < 0;
  // Negating the smallest 128-bit value directly would overflow. Adding 1 before the negation and
  // again afterwards, in unsigned arithmetic, gives the right magnitude for it too.
  unsigned __int128 u = neg ? static_cast<unsigned __int128>(-(v + 1)) + 1 : static_cast<unsigned __int128>(v);
  char buf[64];
  int i = 64;
  while (u) {
    buf[--i] = static_cast<char>('0' + static_cast<int>(u % 10));
    u /= 10;
  }
  if (neg) buf[--i] = '-';
  return std::string(buf + i, buf + 64);
}

// Decimal text of an integer scaled by 10^scale ("123.45", "-0.05").
std::string scaledText(__int128 v, int scale) {
  if (scale <= 0) return int128Text(v);
  const bool neg = v < 0;
  std::string digits = int128Text(neg ? -v : v);
  // Pads with zeros so that at least one digit stands before the point. For v = -5 and scale 2 the
  // digits "5" get 2 + 1 - 1 = 2 zeros and become "005"; the point then goes in at 3 - 2 = 1,
  // giving "0.05" and finally "-0.05".
  if (digits.size() <= static_cast<std::size_t>(scale))
    digits.insert(0, static_cast<std::size_t>(scale) + 1 - digits.size(), '0');
  digits.insert(digits.size() - static_cast<std::size_t>(scale), 1, '.');
  return neg ? "-" + digits : digits;
}

// Days since 1970-01-01 of a civil date, and back.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so that a leap day is the last day of its year and January and
  // February belong to the year before. 1970-01-01 is thus in year 1969.
  y -= m <= 2;
  // Rounds down for negative years as well, which keeps `yoe`, the year within its 400-year block,
  // between 0 and 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, from 0. The factor 153 / 5 reproduces the run of 31- and 30-day
  // months: January counts as month 10, so January 1st gives (153 * 10 + 2) / 5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year block has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
  // 1970-01-01 this is 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil, over the same March-based years and 400-year blocks; the results come
// back through the three references.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out of `doe` before dividing by 365, so that the last day of a leap year
  // does not spill into the next one. Day 0 gives doe = 135080 and (135080 - 92 + 3 - 0) / 365 =
  // 369.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // Turns the March-based month back into a calendar month: 0 to 9 become March to December, 10
  // and 11 become January and February, for which the next line then adds the year back.
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// Long dates count seconds from 0001-01-01 00:00:00.
constexpr std::int64_t kDaysTo1970 = 719162;

std::string longdateText(std::int64_t seconds) {
  // Divides rounding down, so that the time of day left in `rest` is never negative. For -1 the
  // day is -1 and the rest is 86399, printed as 23:59:59 of the day before; plain division would
  // give day 0 and a rest of -1.
  std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  std::int64_t rest = seconds - days * 86400;
  std::int64_t y;
  unsigned m, d;
  civilFromDays(days - kDaysTo1970, y, m, d);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld", static_cast<long long>(y), m, d,
                static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                static_cast<long long>(rest % 60));
  return buf;
}

// Reads "Y-M-D" or "Y-M-D h:m:s" into seconds since 0001-01-01, the inverse of longdateText. `out`
// is written only on success.
bool parseLongdate(std::string_view t, std::int64_t& out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // sscanf needs a terminating zero, which a string_view does not promise, hence the copy.
  std::string str(t);
  char tail = 0;
  int n = std::sscanf(str.c_str(), "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &tail);
  // Three converted fields are a date alone, whose time stays at 00:00:00, and six are a date with
  // its time. Seven means that `tail` caught a character after the seconds, and that text is
  // refused.
  if (n != 3 && n != 6) return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60) return false;
  // daysFromCivil counts from 1970, so the offset moves the result to the 0001-01-01 origin:
  // 0001-01-01 is day -719162 there and 0 here.
  const std::int64_t days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) + kDaysTo1970;
  out = days * 86400 + h * 3600 + mi * 60 + s;
  return true;
}

// Returns a narrower view of the same characters without copying, so the result lives only as long
// as the caller's text. Text of white space alone comes back empty.
std::string_view trim(std::string_view t) {
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  return t;
}

// Whole-text number parsing (white space around allowed).
bool parseInt64(std::string_view t, std::int64_t& out) {
  t = trim(t);
  if (t.empty()) return false;
  // from_chars accepts a minus sign but no plus sign, so a leading plus is dropped first.
  if (t.front() == '+') t.remove_prefix(1);
  auto r = std::from_chars(t.data(), t.data() + t.size(), out);
  // Both tests are needed: the error code catches overflow and text that starts with no digit, the
  // end pointer catches text that goes on after the number, such as "12.5" or "12abc".
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

bool parseDouble(std::string_view t, double& out) {
  t = trim(t);
  if (t.empty()) return false;
  // strtod also needs a terminating zero. Its syntax decides what is accepted here, so "1e3",
  // "inf" and "nan" all count as numbers.
  std::string s(t);
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
}

bool doubleToInt32(double v, std::int32_t& out) {
  // The lower bound is open and one below the smallest value, because the cast truncates toward
  // zero: -2147483648.5 still becomes -2147483648. Testing before the cast matters, as casting a
  // double that is out of range is undefined.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return false;  // also NaN
  out = static_cast<std::int32_t>(v);
  return true;
}

bool doubleToInt64(double v, std::int64_t& out) {
  // The upper bound is exclusive, since 2^63 is exactly a double but one more than the largest
  // 64-bit integer. Writing the test as a negated range makes NaN fail it.
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return false;
  out = static_cast<std::int64_t>(v);
  return true;
}

bool doubleToInt128(double v, __int128& out) {
  // The limit lies a little under 2^127, about 1.7014e38, so every value that passes fits the
  // cast. NaN fails the comparison and is refused.
  if (!(std::fabs(v) < 1.7e38)) return false;
  out = static_cast<__int128>(v);
  return true;
}

// Scaled integer of a double: truncated at scale 0, rounded otherwise.
double scaleDouble(double v, int scale) {
  if (scale <= 0) return v;
  // nearbyint follows the current rounding mode, by default ties to even: 1.25 at scale 1 becomes
  // 12.5 and then 12. Rounding also absorbs the small error of the multiplication, which
  // truncation would turn into a value one too low.
  return std::nearbyint(v * pow10d(scale));
}

}  // namespace

// Maps a type code to the one cell vector that will hold its values. Decimals share the double
// cells, 12-byte and 16-byte fixed numbers both use 128-bit cells, and long dates share the 64-bit
// cells with 8-byte fixed numbers. An unknown code throws, which the constructor relies on.
Kind kindOfCode(int code) {
  using namespace KoltTypes;
  if (isIntegerCode(code)) return Kind::Int32;
  if (isDoubleCode(code) || code == TYPE_DECIMAL) return Kind::Double;
  if (code == TYPE_FIXED8 || code == TYPE_LONGDATE) return Kind::Int64;
  if (code == TYPE_FIXED12 || code == TYPE_FIXED16) return Kind::Int128;
  if (isTextCode(code)) return Kind::Text;
  if (code == TYPE_GEOMETRY) return Kind::Geometry;
  qtk::tThrow(qtk::invalid_argument(__FILE__, __LINE__, "unknown value type code " + std::to_string(code)));
}

namespace {
// A cell vector to n cells; one cell more, the append of a row, takes
// vector's inline path instead of its general insert. New number cells are
// 0: written here, unless the vector moved into a block that its allocator
// gave zeroed (whose pages the first writer of each row range then takes).
template <class V>
void resizeCells(V& cells, std::uint64_t n) {
  // Taken before the vector changes: the old size marks where new cells begin, and a capacity that
  // differs afterwards shows that the vector moved to another block.
  const std::size_t old = cells.size(), room = cells.capacity();
  if (n == old + 1)
    cells.emplace_back();
  else
    cells.resize(n);
  using T = typename V::value_type;
  using A = typename V::allocator_type;
  // Applies just to cell types with a trivial default constructor held by CellAllocator; other
  // cells are set up by their own constructors.
  if constexpr (std::is_same_v<A, CellAllocator<T>> && std::is_trivially_default_constructible_v<T>) {
    const bool fresh = cells.capacity() != room && V::allocator_type::zeroed(cells.capacity());
    // When shrinking there is nothing to clear, and n - old would wrap around, hence the test on n
    // > old.
    if (n > old && !fresh) std::memset(static_cast<void*>(cells.data() + old), 0, (n - old) * sizeof(T));
  }
}
}  // namespace

// Brings the cell vector of this kind and the NULL bitmap to n rows together. `oldSize` comes from
// the caller and decides which rows count as new; ColumnBase::resize uses that to undo a growth
// that failed halfway by passing the two sizes the other way round.
void ColumnBase::Storage::resize(std::uint64_t oldSize, std::uint64_t n) {
  switch (kind) {
    case Kind::Int32:
      resizeCells(i32, n);
      break;
    case Kind::Double:
      resizeCells(f64, n);
      break;
    case Kind::Int64:
      resizeCells(i64, n);
      break;
    case Kind::Int128:
      resizeCells(i128, n);
      break;
    case Kind::Text:
      resizeCells(text, n);
      break;
    case Kind::Geometry:
      resizeCells(geo, n);
      break;
  }
  nulls.resize((n + 63) / 64, 0);
  if (n > oldSize) {
    // New rows NULL: whole words at once.
    std::uint64_t r = oldSize;
    // Bits are set one at a time up to a word boundary, then by words, then singly again. Growing
    // from 70 to 200 rows sets bits 70 to 127, word 2 for rows 128 to 191, and bits 192 to 199.
    for (; r < n && (r & 63); ++r) nulls[r >> 6] |= std::uint64_t(1) << (r & 63);
    for (; r + 64 <= n; r += 64) nulls[r >> 6] = ~std::uint64_t(0);
    for (; r < n; ++r) nulls[r >> 6] |= std::uint64_t(1) << (r & 63);
  } else if (n & 63) {
    // Clears the marks of dropped rows in the last word that is kept. With n a multiple of 64 no
    // word is shared and nothing needs masking.
    nulls[n >> 6] &= (std::uint64_t(1) << (n & 63)) - 1;
  }
}

// Changes capacity alone. The row count, the cells and the NULL marks stay as they are, so this
// can be called at any time before a fill.
void ColumnBase::Storage::reserve(std::uint64_t n) {
  switch (kind) {
    case Kind::Int32:
      i32.reserve(n);
      break;
    case Kind::Double:
      f64.reserve(n);
      break;
    case Kind::Int64:
      i64.reserve(n);
      break;
    case Kind::Int128:
      i128.reserve(n);
      break;
    case Kind::Text:
      text.reserve(n);
      break;
    case Kind::Geometry:
      geo.reserve(n);
      break;
  }
  nulls.reserve((n + 63) / 64);
}

// Copies one row's value and NULL mark. `src` must be of the same kind, because this storage's own
// kind picks the vector on both sides, and `dst` must already exist. Neither scale is looked at,
// so the callers make sure the types agree.
void ColumnBase::Storage::copyCell(const Storage& src, std::uint64_t r, std::uint64_t dst) {
  switch (kind) {
    case Kind::Int32:
      i32[dst] = src.i32[r];
      break;
    case Kind::Double:
      f64[dst] = src.f64[r];
      break;
    case Kind::Int64:
      i64[dst] = src.i64[r];
      break;
    case Kind::Int128:
      i128[dst] = src.i128[r];
      break;
    case Kind::Text:
      text[dst] = src.text[r];
      break;
    case Kind::Geometry:
      geo[dst] = src.geo[r];
      break;
  }
  if (src.nullBit(r))
    setNullBit(dst);
  else
    clearNullBit(dst);
}

// ---- allocator, attribute definition, construction ----

qtk::allocator& getItabAllocator() {
  // Built on the first call, which the language makes thread-safe, and deliberately held through a
  // pointer: no destructor runs at program exit, so columns destroyed late can still use the
  // allocator.
  static qtk::refcounted_handle<qtk::allocator>* h = [] {
    int options = 0;
    return new qtk::refcounted_handle<qtk::allocator>(
        qtk::allocator::global_allocator().create_child("ItabAllocator", options, 3));
  }();
  return **h;
}

AttributeDefinitionBase::AttributeDefinitionBase(std::string_view name, const KoltTypes::TypeDefinition& type)
    : m_name(name), m_type(type) {}

ColumnBase::ColumnBase(std::string_view name, const KoltTypes::TypeDefinition& type, qtk::allocator& alloc)
    : m_def(name, type), m_alloc(&alloc), m_store(nullptr) {
  const Kind kind = kindOfCode(type.code);  // raises before anything is allocated
  auto* s = new Storage();
  s->kind = kind;
  s->scale = type.scale;
  // Long dates and 8-byte fixed numbers have the same Kind, and this flag is what tells them apart
  // later: a long date cell is a count of seconds to which the scale is never applied.
  s->longdate = type.code == KoltTypes::TYPE_LONGDATE;
  m_store = s;
}

ColumnBase::~ColumnBase() { delete m_store; }

ColumnBase* ColumnBase::create(std::string_view name, const KoltTypes::TypeDefinition& type, bool flag,
                               qtk::allocator& alloc) {
  (void)flag;
  auto* c = new ColumnBase(name, type, alloc);
  // The caller owns this one reference and gives it back with release(). clone and
  // NumericColumn::create hand out their columns in the same way.
  c->addReference();
  return c;
}

void ColumnBase::setName(std::string_view name) { m_def.m_name = qtk::string(name); }

bool ColumnBase::resize(std::uint64_t rows) {
  // Row numbers are 32-bit throughout the table code.
  if (m_readOnly || rows > std::numeric_limits<std::uint32_t>::max()) return false;
  try {
    m_store->resize(m_size, rows);
  } catch (const std::exception&) {  // out of memory: keep the old rows
    // The cell vector may have grown before the bitmap failed, so both are taken back to m_size
    // with the two sizes exchanged. m_size itself has not changed yet at this point.
    m_store->resize(rows, m_size);
    return false;
  }
  m_size = rows;
  touch();
  return true;
}

bool ColumnBase::clear() { return resize(0); }

void ColumnBase::reserve(std::uint64_t rows) { m_store->reserve(rows); }

// ---- NULLs ----

bool ColumnBase::hasNulls() const noexcept {
  // Looks at whole words for the complete groups of 64 rows, then at the remaining rows through a
  // mask, so bits beyond the last row cannot count. For 70 rows that is word 0 and the low 6 bits
  // of word 1.
  const auto& n = m_store->nulls;
  const std::uint64_t words = m_size / 64;
  for (std::uint64_t w = 0; w < words; ++w)
    if (n[w]) return true;
  if (m_size & 63) return (n[words] & ((std::uint64_t(1) << (m_size & 63)) - 1)) != 0;
  return false;
}

// A row past the end counts as not valid, so the readers built on this need no range check of
// their own. The order of the two tests keeps the bitmap from being read out of bounds.
bool ColumnBase::isValid(std::uint64_t row) const noexcept { return row < m_size && !m_store->nullBit(row); }

bool ColumnBase::setNull(std::uint64_t row) {
  if (m_readOnly) return false;
  // Growing is enough here, because resize marks all new rows NULL, this one included.
  if (row >= m_size) return resize(row + 1);
  // Just the mark changes and the old value stays in the cell. Code that reads cells directly
  // therefore has to look at the mark as well.
  m_store->setNullBit(row);
  touch();
  return true;
}

// ---- reads ----

namespace {
// The numeric value of a valid cell as double; false for text/geometry.
bool cellDouble(const ColumnBase::Storage& s, std::uint64_t r, double& out) {
  switch (s.kind) {
    case Kind::Int32:
      out = s.i32[r];
      return true;
    case Kind::Double:
      out = s.f64[r];
      return true;
    case Kind::Int64:
      // Fixed numbers are stored multiplied by 10^scale and divided back here: 12345 at scale 2
      // reads as 123.45. A long date is given as its plain number of seconds.
      out =
          s.longdate || s.scale <= 0 ? static_cast<double>(s.i64[r]) : static_cast<double>(s.i64[r]) / pow10d(s.scale);
      return true;
    case Kind::Int128:
      out = s.scale <= 0 ? static_cast<double>(s.i128[r]) : static_cast<double>(s.i128[r]) / pow10d(s.scale);
      return true;
    default:
      return false;
  }
}

// The integer value (truncated toward zero) of a valid cell.
bool cellInt64(const ColumnBase::Storage& s, std::uint64_t r, std::int64_t& out) {
  switch (s.kind) {
    case Kind::Int32:
      out = s.i32[r];
      return true;
    case Kind::Double:
      return doubleToInt64(s.f64[r], out);
    case Kind::Int64:
      // Integer division drops the fraction toward zero: -199 at scale 2 gives -1, not -2.
      out = s.longdate || s.scale <= 0 ? s.i64[r] : s.i64[r] / static_cast<std::int64_t>(pow10i(s.scale));
      return true;
    case Kind::Int128: {
      const __int128 v = s.scale <= 0 ? s.i128[r] : s.i128[r] / pow10i(s.scale);
      // A 128-bit cell can hold more than the result type even after the scale is removed, so the
      // range is tested before the cast narrows it.
      if (v < std::numeric_limits<std::int64_t>::min() || v > std::numeric_limits<std::int64_t>::max()) return false;
      out = static_cast<std::int64_t>(v);
      return true;
    }
    default:
      return false;
  }
}

// Text form of a valid cell of any kind, used for string reads, for copies between unlike columns
// and for matching geometries. Fixed numbers keep all their decimals, so 12300 at scale 2 gives
// "123.00".
std::string cellText(const ColumnBase::Storage& s, std::uint64_t r) {
  switch (s.kind) {
    case Kind::Int32:
      return std::to_string(s.i32[r]);
    case Kind::Double:
      return doubleText(s.f64[r]);
    case Kind::Int64:
      return s.longdate ? longdateText(s.i64[r]) : scaledText(s.i64[r], s.scale);
    case Kind::Int128:
      return scaledText(s.i128[r], s.scale);
    case Kind::Text:
      return s.text[r];
    case Kind::Geometry: {
      const auto& g = s.geo[r];
      if (g.empty) return "POINT EMPTY";
      return "POINT (" + doubleText(g.x) + " " + doubleText(g.y) + ")";
    }
  }
  return std::string();
}
}  // namespace

// Integer cells are read directly; other kinds go through cellInt64 and a range check. A double
// cell of 3.9 reads as 3, while 3e9, text and geometry return false and leave `out` alone.
bool ColumnBase::get(std::uint64_t row, std::int32_t& out) const {
  if (!isValid(row)) return false;
  if (m_store->kind == Kind::Int32) {
    out = m_store->i32[row];
    return true;
  }
  std::int64_t v;
  if (!cellInt64(*m_store, row, v) || v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max())
    return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

bool ColumnBase::get(std::uint64_t row, std::int64_t& out) const {
  if (!isValid(row)) return false;
  return cellInt64(*m_store, row, out);
}

bool ColumnBase::get(std::uint64_t row, double& out) const {
  if (!isValid(row)) return false;
  if (m_store->kind == Kind::Double) {
    out = m_store->f64[row];
    return true;
  }
  return cellDouble(*m_store, row, out);
}

// Text is copied straight from the cell; every other kind is first formatted by cellText. This
// makes string the one read that works for all kinds, failing just for rows that are NULL or past
// the end.
bool ColumnBase::get(std::uint64_t row, qtk::string& out) const {
  if (!isValid(row)) return false;
  if (m_store->kind == Kind::Text) {
    out.assign(m_store->text[row].data(), m_store->text[row].size());
    return true;
  }
  const std::string t = cellText(*m_store, row);
  out.assign(t.data(), t.size());
  return true;
}

bool ColumnBase::get(std::uint64_t row, std::string& out) const {
  if (!isValid(row)) return false;
  out = cellText(*m_store, row);
  return true;
}

// Hands over the cell's raw bytes with no scale applied: 123.45 held at scale 2 arrives as the
// integer 12345, and a double as its bit pattern. The caller has to know the column's type to
// interpret them. Integer cells are widened to 64 bits first, so that all eight bytes are defined.
bool ColumnBase::get(std::uint64_t row, KoltTypes::FixedAttributeValue8& out) const {
  if (!isValid(row)) return false;
  switch (m_store->kind) {
    case Kind::Int64:
      std::memcpy(out.bytes, &m_store->i64[row], 8);
      return true;
    case Kind::Double:
      std::memcpy(out.bytes, &m_store->f64[row], 8);
      return true;
    case Kind::Int32: {
      const std::int64_t v = m_store->i32[row];
      std::memcpy(out.bytes, &v, 8);
      return true;
    }
    default:
      return false;
  }
}

// Raw bytes again, unscaled, and for 128-bit cells alone; no other kind is widened to this form.
bool ColumnBase::get(std::uint64_t row, KoltTypes::FixedAttributeValue16& out) const {
  if (!isValid(row) || m_store->kind != Kind::Int128) return false;
  std::memcpy(out.bytes, &m_store->i128[row], 16);
  return true;
}

bool ColumnBase::get(std::uint64_t row, KoltTypes::LongdateAttributeValue& out) const {
  if (!isValid(row)) return false;
  if (m_store->kind == Kind::Int64 && m_store->longdate) {
    out.seconds = m_store->i64[row];
    return true;
  }
  // Text cells are parsed on each read, so a text that is no date makes the read fail just as a
  // NULL does.
  if (m_store->kind == Kind::Text) return parseLongdate(m_store->text[row], out.seconds);
  return false;
}

bool ColumnBase::get(std::uint64_t row, UnifiedTable::Geometry& out) const {
  if (!isValid(row) || m_store->kind != Kind::Geometry) return false;
  out = m_store->geo[row];
  return true;
}

// ---- writes ----

namespace {
// Makes room for `row` (growing with NULLs) and clears its NULL bit.
inline bool prepareRow(ColumnBase& c, ColumnBase::Storage& s, std::uint64_t row) {
  // Growing marks every new row NULL, so rows between the old end and `row` stay NULL while this
  // one becomes valid. The caller must write the cell next, and must have checked the value
  // before, since from here on the row counts as holding one.
  if (row >= c.size64() && !c.resize(row + 1)) return false;
  s.clearNullBit(row);
  return true;
}
}  // namespace

// Stores an integer in whatever form the column uses, applying the scale where there is one. Each
// range check comes before prepareRow, so a refused value neither grows the column nor turns a
// NULL row valid.
bool ColumnBase::set(std::uint64_t row, std::int64_t v) {
  if (m_readOnly) return false;
  Storage& s = *m_store;
  switch (s.kind) {
    case Kind::Int32:
      if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
      if (!prepareRow(*this, s, row)) return false;
      s.i32[row] = static_cast<std::int32_t>(v);
      break;
    case Kind::Double:
      if (!prepareRow(*this, s, row)) return false;
      s.f64[row] = static_cast<double>(v);
      break;
    case Kind::Int64: {
      // The product is formed in 128 bits so that it can be compared with the 64-bit limits. The
      // value 5 at scale 2 is stored as 500; a long date takes the number as seconds, unscaled.
      __int128 w = static_cast<__int128>(v) * (s.longdate ? 1 : pow10i(s.scale));
      if (w < std::numeric_limits<std::int64_t>::min() || w > std::numeric_limits<std::int64_t>::max()) return false;
      if (!prepareRow(*this, s, row)) return false;
      s.i64[row] = static_cast<std::int64_t>(w);
      break;
    }
    case Kind::Int128:
      if (!prepareRow(*this, s, row)) return false;
      s.i128[row] = static_cast<__int128>(v) * pow10i(s.scale);
      break;
    case Kind::Text:
      if (!prepareRow(*this, s, row)) return false;
      s.text[row] = std::to_string(v);
      break;
    case Kind::Geometry:
      return false;
  }
  touch();
  return true;
}

bool ColumnBase::set(std::uint64_t row, std::int32_t v) {
  if (m_readOnly) return false;
  if (m_store->kind == Kind::Int32) {
    if (!prepareRow(*this, *m_store, row)) return false;
    m_store->i32[row] = v;
    touch();
    return true;
  }
  // Other kinds share the conversions of the 64-bit overload; the widening loses nothing.
  return set(row, static_cast<std::int64_t>(v));
}

// Integer cells truncate, so 3.9 is stored as 3, while scaled cells round: 1.239 at scale 2
// becomes 123.9 and is stored as 124. NaN and infinities are refused by the integer kinds but kept
// by double cells, and text cells take their textual form.
bool ColumnBase::set(std::uint64_t row, double v) {
  if (m_readOnly) return false;
  Storage& s = *m_store;
  switch (s.kind) {
    case Kind::Double:
      if (!prepareRow(*this, s, row)) return false;
      s.f64[row] = v;
      break;
    case Kind::Int32: {
      std::int32_t i;
      if (!doubleToInt32(v, i)) return false;
      if (!prepareRow(*this, s, row)) return false;
      s.i32[row] = i;
      break;
    }
    case Kind::Int64: {
      std::int64_t i;
      if (!doubleToInt64(s.longdate ? v : scaleDouble(v, s.scale), i)) return false;
      if (!prepareRow(*this, s, row)) return false;
      s.i64[row] = i;
      break;
    }
    case Kind::Int128: {
      __int128 i;
      if (!doubleToInt128(scaleDouble(v, s.scale), i)) return false;
      if (!prepareRow(*this, s, row)) return false;
      s.i128[row] = i;
      break;
    }
    case Kind::Text:
      if (!prepareRow(*this, s, row)) return false;
      s.text[row] = doubleText(v);
      break;
    case Kind::Geometry:
      return false;
  }
  touch();
  return true;
}

bool ColumnBase::set(std::uint64_t row, std::string_view v) {
  if (m_readOnly) return false;
  Storage& s = *m_store;
  switch (s.kind) {
    case Kind::Text:
      if (!prepareRow(*this, s, row)) return false;
      // Text goes in exactly as given, white space included; trimming happens just where text is
      // turned into a number.
      s.text[row].assign(v.data(), v.size());
      touch();
      return true;
    case Kind::Int32:
    case Kind::Int64:
    case Kind::Int128: {
      if (s.kind == Kind::Int64 && s.longdate) {
        std::int64_t secs;
        // The date form is tried first, then a bare integer taken as seconds: "86400" is no date
        // and is stored as 86400, which reads back as 0001-01-02 00:00:00.
        if (parseLongdate(v, secs) || parseInt64(v, secs)) {
          if (!prepareRow(*this, s, row)) return false;
          s.i64[row] = secs;
          touch();
          return true;
        }
        return false;
      }
      std::int64_t i;
      // Integers are parsed as such first, because a detour through double would lose digits
      // beyond 2^53. Text that parses here but does not fit the column is refused at once, without
      // a second try as a double.
      if (parseInt64(v, i)) return set(row, i);
      double d;
      // Takes what is left, such as "1.5" or "1e3". The double overload then decides: "1.5" gives
      // 1 in an integer column and 150 at scale 2.
      if (parseDouble(v, d)) return set(row, d);
      return false;
    }
    case Kind::Double: {
      double d;
      if (!parseDouble(v, d)) return false;
      return set(row, d);
    }
    case Kind::Geometry: {
      UnifiedTable::Geometry g;
      // The text is parsed completely before the column is touched, so malformed text leaves the
      // row as it was.
      return UnifiedTable::parseGeometryText(v, g) && set(row, g);
    }
  }
  return false;
}

// Counterpart of the raw read: the bytes are taken as an already scaled 64-bit integer or as a
// double's bit pattern, with no conversion or check. Integer columns refuse this form although
// they can be read through it.
bool ColumnBase::set(std::uint64_t row, const KoltTypes::FixedAttributeValue8& v) {
  if (m_readOnly) return false;
  Storage& s = *m_store;
  switch (s.kind) {
    case Kind::Int64:
      if (!prepareRow(*this, s, row)) return false;
      std::memcpy(&s.i64[row], v.bytes, 8);
      break;
    case Kind::Double:
      if (!prepareRow(*this, s, row)) return false;
      std::memcpy(&s.f64[row], v.bytes, 8);
      break;
    default:
      return false;
  }
  touch();
  return true;
}

bool ColumnBase::set(std::uint64_t row, const KoltTypes::FixedAttributeValue16& v) {
  if (m_readOnly || m_store->kind != Kind::Int128) return false;
  if (!prepareRow(*this, *m_store, row)) return false;
  std::memcpy(&m_store->i128[row], v.bytes, 16);
  touch();
  return true;
}

bool ColumnBase::set(std::uint64_t row, const KoltTypes::LongdateAttributeValue& v) {
  if (m_readOnly) return false;
  if (m_store->kind == Kind::Int64 && m_store->longdate) {
    if (!prepareRow(*this, *m_store, row)) return false;
    m_store->i64[row] = v.seconds;
    touch();
    return true;
  }
  // The temporary string lives until the whole return expression is done, so the view into it
  // stays valid during the call.
  if (m_store->kind == Kind::Text) return set(row, std::string_view(longdateText(v.seconds)));
  return false;
}

bool ColumnBase::set(std::uint64_t row, const UnifiedTable::Geometry& v) {
  if (m_readOnly || m_store->kind != Kind::Geometry) return false;
  if (!prepareRow(*this, *m_store, row)) return false;
  m_store->geo[row] = v;
  touch();
  return true;
}

// ---- append ----

namespace {
// resize + set: the general append.
template <class V>
ColumnBase::AppendResult appendBySet(ColumnBase& c, const V& v) {
  // The new row is NULL after the resize and becomes valid when set accepts the value. If set
  // refuses, the result is SetFailed and the added row stays in the column as NULL.
  if (!c.resize(c.size64() + 1)) return ColumnBase::AppendResult::ResizeFailed;
  return c.set(c.size64() - 1, v) ? ColumnBase::AppendResult::Appended : ColumnBase::AppendResult::SetFailed;
}

// The capacity a full cell vector grows to when one more value is appended:
// doubling, except that a vector reaching 256 KiB goes straight to the
// smallest block the cell allocator takes from huge pages, so that a column
// filled row by row is not copied and faulted in through every smaller power
// of two on its way there.
template <class Cells>
std::size_t appendCapacity(const Cells& cells) {
  using T = typename Cells::value_type;
  constexpr std::size_t kHugeCells = 2 * CellAllocator<T>::kHugePage / sizeof(T);
  // For 4-byte cells this is 262144 / 4 = 65536. A full vector of 16384 cells still doubles to
  // 32768; the step after that would be 65536 and is replaced by kHugeCells when that is larger.
  constexpr std::size_t kJumpCells = (std::size_t(256) << 10) / sizeof(T);
  // An empty vector starts at 64 cells, as many as one bitmap word covers.
  const std::size_t next = std::max<std::size_t>(2 * cells.capacity(), 64);
  return next >= kJumpCells && next < kHugeCells ? kHugeCells : next;
}

// Puts a value cell after the last of `cells` (holding n rows) and marks row n
// valid, starting a NULL-bitmap word when n begins one. False, the storage
// unchanged, when memory runs out.
template <class Cells, class V>
bool pushValueCell(ColumnBase::Storage& s, Cells& cells, std::uint64_t n, V&& value) {
  // Row 128 opens bitmap word 2, whereas row 130 lies in a word that is already there.
  const bool newWord = (n & 63) == 0;
  try {
    if (cells.size() == cells.capacity()) cells.reserve(appendCapacity(cells));
    if (newWord) s.nulls.push_back(0);
    cells.emplace_back(std::forward<V>(value));
  } catch (const std::exception&) {
    if (newWord) s.nulls.pop_back();
    return false;
  }
  // A word that was just pushed is zero and already says valid; just an existing word needs its
  // bit cleared.
  if (!newWord) s.nulls[n >> 6] &= ~(std::uint64_t(1) << (n & 63));
  return true;
}

// Whether a value cell can be pushed after the last of `cells`: the cell
// vector holds exactly the column's rows and the bitmap its words, and the
// column is writable and below the row limit.
template <class Cells>
inline bool appendsInPlace(const ColumnBase& c, const Cells& cells) {
  // The bitmap must have exactly (n + 63) / 64 words, since pushValueCell appends a word at n = 0,
  // 64, 128 and so on and otherwise writes into the last one. The row limit equals the one in
  // resize, so both append paths stop at the same size.
  const std::uint64_t n = c.size64();
  return !c.isReadOnly() && cells.size() == n && c.storage().nulls.size() == (n + 63) / 64 &&
         n < std::numeric_limits<std::uint32_t>::max();
}

// The append of a value cell where appendsInPlace; nothing otherwise (the
// caller takes resize + set).
template <class Cells, class V>
std::optional<ColumnBase::AppendResult> appendCell(ColumnBase& c, Cells& cells, V&& value) {
  // An empty result means that nothing was tried, which is different from a failure: running out
  // of memory below is reported as ResizeFailed, and the caller does not retry with appendBySet.
  if (!appendsInPlace(c, cells)) return std::nullopt;
  ColumnBase::Storage& s = c.storage();
  const std::uint64_t n = c.size64();
  if (!pushValueCell(s, cells, n, std::forward<V>(value))) return ColumnBase::AppendResult::ResizeFailed;
  // The size moves only after the cell and its mark are in place. setSizeInternal changes the
  // count without calling resize, which would treat the row as new and mark it NULL.
  c.setSizeInternal(n + 1);
  c.touchGrown();
  return ColumnBase::AppendResult::Appended;
}

// The usual append of a number cell, kept short as a kernel appends row by
// row: room left in the cell vector (no reallocation, so nothing throws) and
// a row inside a bitmap word that is already there. False, nothing done,
// otherwise (appendCell or appendBySet then take it).
template <class Cells, class V>
inline bool appendInRoom(ColumnBase& c, Cells& cells, const V& value) {
  // Copying a trivially copyable cell cannot throw, which together with the spare capacity lets
  // this path do without error handling.
  static_assert(std::is_trivially_copyable_v<typename Cells::value_type>);
  const std::uint64_t n = c.size64();
  // Row numbers divisible by 64 are left to appendCell, because they need a new bitmap word and
  // pushing one may allocate.
  if ((n & 63) == 0 || n >= cells.capacity() || !appendsInPlace(c, cells)) return false;
  ColumnBase::Storage& s = c.storage();
  // Checked above; said again in the form push_back tests, so that the
  // compiler leaves its reallocation out of this path.
  if (cells.data() + n == cells.data() + cells.capacity()) __builtin_unreachable();
  cells.push_back(value);
  s.nulls[n >> 6] &= ~(std::uint64_t(1) << (n & 63));
  c.setSizeInternal(n + 1);
  c.touchGrown();
  return true;
}

// The appends past appendInRoom: the cell pushed where the storage allows
// it, otherwise resize + set.
[[gnu::noinline]] ColumnBase::AppendResult appendInt32(ColumnBase& c, std::int32_t v) {
  // Only integer cells can take the value as it is. For the other kinds set has to convert, scale
  // or range-check it, so they go through appendBySet.
  if (c.storage().kind == Kind::Int32)
    if (auto r = appendCell(c, c.storage().i32, v)) return *r;
  return appendBySet(c, v);
}

[[gnu::noinline]] ColumnBase::AppendResult appendFixed8(ColumnBase& c, const KoltTypes::FixedAttributeValue8& v) {
  ColumnBase::Storage& s = c.storage();
  if (s.kind == Kind::Int64) {
    std::int64_t cell;
    // Copies through memcpy because the source is a byte array, which may not be accessed as an
    // integer or double directly. The bytes are the finished cell, already scaled.
    std::memcpy(&cell, v.bytes, 8);
    if (auto r = appendCell(c, s.i64, cell)) return *r;
  } else if (s.kind == Kind::Double) {
    double cell;
    std::memcpy(&cell, v.bytes, 8);
    if (auto r = appendCell(c, s.f64, cell)) return *r;
  }
  return appendBySet(c, v);
}

[[gnu::noinline]] ColumnBase::AppendResult appendFixed16(ColumnBase& c, const KoltTypes::FixedAttributeValue16& v) {
  if (c.storage().kind == Kind::Int128) {
    __int128 cell;
    std::memcpy(&cell, v.bytes, 16);
    if (auto r = appendCell(c, c.storage().i128, cell)) return *r;
  }
  return appendBySet(c, v);
}
}  // namespace

ColumnBase::AppendResult ColumnBase::append(std::int32_t v) {
  // appendInRoom written out for the integer cells on plain pointers: a
  // kernel filling an integer column takes this path for 63 of 64 rows.
  Storage& s = *m_store;
  const std::uint64_t n = m_size;
  std::int32_t* const end = s.i32.data() + s.i32.size();
  // With n & 63 nonzero the expected word count (n + 63) / 64 equals (n >> 6) + 1; for n = 70 both
  // are 2. Comparing `end` with data + n shows that the vector holds exactly the column's rows,
  // and comparing it with data + capacity that one more fits without reallocation. Leaving out any
  // of these tests would let the push or the bitmap write go wrong.
  if (s.kind == Kind::Int32 && (n & 63) != 0 && !m_readOnly && end == s.i32.data() + n &&
      end != s.i32.data() + s.i32.capacity() && s.nulls.size() == (n >> 6) + 1 &&
      n < std::numeric_limits<std::uint32_t>::max()) [[likely]] {
    s.i32.push_back(v);
    s.nulls[n >> 6] &= ~(std::uint64_t(1) << (n & 63));
    m_size = n + 1;
    touchGrown();
    return AppendResult::Appended;
  }
  return appendInt32(*this, v);
}

ColumnBase::AppendResult ColumnBase::append(const KoltTypes::FixedAttributeValue8& v) {
  std::int64_t bits;
  std::memcpy(&bits, v.bytes, 8);
  if (m_store->kind == Kind::Int64 && appendInRoom(*this, m_store->i64, bits)) return AppendResult::Appended;
  // The same eight bytes are now read as a double; bit_cast keeps the pattern unchanged where an
  // ordinary cast would convert the number.
  if (m_store->kind == Kind::Double && appendInRoom(*this, m_store->f64, std::bit_cast<double>(bits)))
    return AppendResult::Appended;
  return appendFixed8(*this, v);
}

ColumnBase::AppendResult ColumnBase::append(const KoltTypes::FixedAttributeValue16& v) {
  __int128 cell;
  std::memcpy(&cell, v.bytes, 16);
  if (m_store->kind == Kind::Int128 && appendInRoom(*this, m_store->i128, cell)) return AppendResult::Appended;
  return appendFixed16(*this, v);
}

ColumnBase::AppendResult ColumnBase::append(const char* v) {
  // The cell is constructed from a C string, so a null pointer must not get this far.
  if (v != nullptr && m_store->kind == Kind::Text)
    if (auto r = appendCell(*this, m_store->text, v)) return *r;
  return appendBySet(*this, v);
}

// ---- bulk access ----

namespace {
// Copies NULL bits of rows [first, end) into bit 0.. of `out` (sized already).
void copyNullBits(const decltype(ColumnBase::Storage::nulls)& src, std::uint64_t size, std::uint64_t first,
                  std::uint64_t end, KoltUtils::BitVector& out) {
  const std::uint64_t n = end - first;
  // Rows at or past the column's end have no stored marks. The copying branches handle rows up to
  // here, and the last loop marks the remainder.
  const std::uint64_t stored = std::min(end, size);
  // A start on a word boundary lets the source words be used as they are; the mask then removes
  // marks of rows after `stored`.
  if ((first & 63) == 0 && stored > first) {
    const std::uint64_t words = (stored - first + 63) / 64;
    std::memcpy(out.data(), src.data() + first / 64, words * 8);
    if ((stored - first) & 63) out.data()[words - 1] &= (std::uint64_t(1) << ((stored - first) & 63)) - 1;
  } else if (stored > first) {
    // A start inside a word: each word of `out` from two neighbouring words.
    const std::uint64_t words = (stored - first + 63) / 64, from = first >> 6;
    const unsigned shift = static_cast<unsigned>(first & 63);
    std::uint64_t* to = out.data();
    for (std::uint64_t k = 0; k < words; ++k) {
      // For first = 70 the shift is 6: bits 6 to 63 of word 1 form the low 58 bits and the low 6
      // bits of word 2 the rest. The range test keeps the last step from reading beyond the
      // bitmap.
      const std::uint64_t high = from + k + 1 < src.size() ? src[from + k + 1] << (64 - shift) : 0;
      to[k] = (src[from + k] >> shift) | high;
    }
    if ((stored - first) & 63) to[words - 1] &= (std::uint64_t(1) << ((stored - first) & 63)) - 1;
  }
  for (std::uint64_t r = std::max(stored, first); r < end; ++r) out.set(r - first);  // past the end: NULL
  (void)n;
}
}  // namespace

// Reads rows [first, end) into a plain array of 32-bit integers or doubles, chosen by the element
// size, with NULL marks beside it. Rows past the column's end are allowed and come back as 0 and
// NULL. After a false return neither buffer nor marks should be relied on, since a 64-bit value
// too large for 32 bits is found midway.
bool ColumnBase::getNative(std::uint64_t first, std::uint64_t end, void* buffer, std::size_t elementBytes,
                           KoltUtils::BitVector& nulls) const {
  if (first > end || (elementBytes != 4 && elementBytes != 8)) return false;
  const Storage& s = *m_store;
  if (s.kind == Kind::Text || s.kind == Kind::Geometry) return false;
  // Four-byte output is limited to kinds whose cells are whole numbers, so no fraction is lost and
  // no date is passed off as a number.
  if (elementBytes == 4 && !(s.kind == Kind::Int32 || (s.kind == Kind::Int64 && !s.longdate && s.scale == 0)))
    return false;
  const std::uint64_t n = end - first;
  // Going through size 0 drops the marks the caller's vector brought along; copyNullBits relies on
  // starting from zeros.
  nulls.resize(0);
  nulls.resize(n);
  if (n == 0) return true;
  if (!buffer) return false;
  const std::uint64_t stored = std::min(end, m_size);
  // How many of the requested rows exist. The comparison avoids an unsigned wrap when `first` lies
  // past the end.
  const std::uint64_t have = stored > first ? stored - first : 0;
  if (elementBytes == 4) {
    auto* out = static_cast<std::int32_t*>(buffer);
    if (s.kind == Kind::Int32) {
      if (have) std::memcpy(out, s.i32.data() + first, have * 4);
    } else {
      for (std::uint64_t i = 0; i < have; ++i) {
        const std::int64_t v = s.i64[first + i];
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
        out[i] = static_cast<std::int32_t>(v);
      }
    }
    std::memset(out + have, 0, (n - have) * 4);
  } else {
    auto* out = static_cast<double*>(buffer);
    if (s.kind == Kind::Double) {
      if (have) std::memcpy(out, s.f64.data() + first, have * 8);
    } else {
      // The result of cellDouble can be ignored, because text and geometry, the kinds it refuses,
      // were turned away above.
      for (std::uint64_t i = 0; i < have; ++i) cellDouble(s, first + i, out[i]);
    }
    std::fill(out + have, out + n, 0.0);
  }
  copyNullBits(s.nulls, m_size, first, end, nulls);
  // NULL cells read as 0 (those past the stored rows are 0 already): only
  // the marked rows visited, a word of marks at a time.
  const std::uint64_t* marks = nulls.data();
  for (std::size_t w = 0; w < nulls.wordCount() && w * 64 < have; ++w)
    for (std::uint64_t bits = marks[w]; bits != 0; bits &= bits - 1) {
      const std::uint64_t i = w * 64 + static_cast<std::uint64_t>(__builtin_ctzll(bits));
      // Marks from here on belong to rows past the stored ones, which were already filled with
      // zeros.
      if (i >= have) break;
      if (elementBytes == 4)
        static_cast<std::int32_t*>(buffer)[i] = 0;
      else
        static_cast<double*>(buffer)[i] = 0.0;
    }
  return true;
}

bool ColumnBase::setNative(std::uint64_t first, std::uint64_t end, const void* buffer, std::size_t elementBytes) {
  if (m_readOnly || first > end || (elementBytes != 4 && elementBytes != 8)) return false;
  Storage& s = *m_store;
  if (s.kind == Kind::Text || s.kind == Kind::Geometry) return false;
  if (first == end) return true;
  // The refusal counter is asked last, so calls that fail on their arguments or have no rows do
  // not use one up.
  if (!buffer || takeFailingBulkWrite()) return false;
  // Rows between the old end and `first` are created as NULL and stay so, as only the marks of
  // [first, end) are cleared at the end.
  if (end > m_size && !resize(end)) return false;
  const std::uint64_t n = end - first;
  if (elementBytes == 8) {
    const auto* in = static_cast<const double*>(buffer);
    if (s.kind == Kind::Double) {
      std::memcpy(s.f64.data() + first, in, n * 8);
    } else {
      // Convert every value first so that a failure leaves the column unchanged.
      for (std::uint64_t i = 0; i < n; ++i) {
        // Seconds of a long date are taken unscaled; for the other kinds the value is multiplied
        // by 10^scale and rounded, as in the set overload for doubles.
        const double v = s.kind == Kind::Int64 && s.longdate ? in[i] : scaleDouble(in[i], s.scale);
        std::int64_t i64;
        __int128 i128;
        std::int32_t i32;
        if (s.kind == Kind::Int32   ? !doubleToInt32(v, i32)
            : s.kind == Kind::Int64 ? !doubleToInt64(v, i64)
                                    : !doubleToInt128(v, i128))
          return false;
      }
      for (std::uint64_t i = 0; i < n; ++i) {
        // Recomputes the same value as the checking pass, so the plain casts below are known to be
        // in range and no temporary array is needed.
        const double v = s.kind == Kind::Int64 && s.longdate ? in[i] : scaleDouble(in[i], s.scale);
        switch (s.kind) {
          case Kind::Int32:
            s.i32[first + i] = static_cast<std::int32_t>(v);
            break;
          case Kind::Int64:
            s.i64[first + i] = static_cast<std::int64_t>(v);
            break;
          case Kind::Int128:
            s.i128[first + i] = static_cast<__int128>(v);
            break;
          default:
            break;
        }
      }
    }
  } else {
    const auto* in = static_cast<const std::int32_t*>(buffer);
    switch (s.kind) {
      case Kind::Int32:
        std::memcpy(s.i32.data() + first, in, n * 4);
        break;
      case Kind::Double:
        for (std::uint64_t i = 0; i < n; ++i) s.f64[first + i] = in[i];
        break;
      case Kind::Int64:
        for (std::uint64_t i = 0; i < n; ++i)
          s.i64[first + i] = s.longdate ? in[i] : static_cast<std::int64_t>(in[i] * pow10i(s.scale));
        break;
      case Kind::Int128:
        for (std::uint64_t i = 0; i < n; ++i) s.i128[first + i] = in[i] * pow10i(s.scale);
        break;
      default:
        return false;
    }
  }
  // Clear the NULL bits of [first, end): whole words where possible.
  std::uint64_t r = first;
  // The marks are cleared after the values are written, so a row that was NULL is still NULL if
  // one of the returns above refuses the data. For rows 70 to 199 this clears 70 to 127 singly,
  // word 2 at once, then 192 to 199.
  for (; r < end && (r & 63); ++r) s.clearNullBit(r);
  for (; r + 64 <= end; r += 64) s.nulls[r >> 6] = 0;
  for (; r < end; ++r) s.clearNullBit(r);
  touch();
  return true;
}

bool ColumnBase::setTexts(std::uint64_t first, std::uint64_t count, const std::uint32_t* codes,
                          const std::string_view* dictionary, std::size_t dictionarySize) {
  Storage& s = *m_store;
  // The sum of `first` and `count` is tested for wrapping around, since a wrapped end would look
  // like a small range that needs no growth.
  if (m_readOnly || s.kind != Kind::Text || first + count < first) return false;
  if (count == 0) return true;
  if (!codes) return false;
  // All codes are checked before the first cell or the size changes. kNullCode is tested apart,
  // because it stands for NULL and is not an index into the dictionary.
  for (std::uint64_t i = 0; i < count; ++i)
    if (codes[i] != kNullCode && codes[i] >= dictionarySize) return false;
  const std::uint64_t end = first + count;
  if (end > m_size && !resize(end)) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t row = first + i;
    if (codes[i] == kNullCode) {
      // Emptying the cell keeps a NULL row from holding on to its former text.
      s.text[row].clear();
      s.setNullBit(row);
    } else {
      s.text[row].assign(dictionary[codes[i]].data(), dictionary[codes[i]].size());
      s.clearNullBit(row);
    }
  }
  touch();
  return true;
}

// ---- copies ----

namespace {

// The NULL marks of rows [firstRow, firstRow + count) of s into rows
// [targetRow, ..) of t: the target's words inside the range whole (each
// made of at most two source words), the words it shares with the rows
// around it bit by bit (atomically).
void copyNullMarks(const ColumnBase::Storage& s, std::uint64_t firstRow, ColumnBase::Storage& t,
                   std::uint64_t targetRow, std::uint64_t count) {
  auto copyBit = [&](std::uint64_t i) {
    if (s.nullBit(firstRow + i))
      t.setNullBit(targetRow + i);
    else
      t.clearNullBit(targetRow + i);
  };
  std::uint64_t i = 0;
  // Singly until the target reaches a word boundary. With firstRow 10, targetRow 60 and count 100
  // this copies i = 0 to 3, the loop below writes target word 1 for i = 4 to 67, and the last loop
  // does 68 to 99.
  for (; i < count && (targetRow + i) % 64 != 0; ++i) copyBit(i);
  for (; i + 64 <= count; i += 64) {
    const std::uint64_t b = firstRow + i, shift = b % 64;
    std::uint64_t word = s.nulls[b / 64];
    // Shifting a 64-bit word by 64 is undefined, so shift 0 is kept out. With any other shift the
    // 64 source rows reach into the following word, which therefore exists.
    if (shift != 0) word = (word >> shift) | (s.nulls[b / 64 + 1] << (64 - shift));
    t.nulls[(targetRow + i) / 64] = word;
  }
  for (; i < count; ++i) copyBit(i);
}

}  // namespace

// Only the target's rows [targetRow, targetRow + count) change: whole NULL-mark
// words are stored only when they lie inside the range, the words it shares
// with the rows around it are changed bit by bit (atomically), so copies into
// side-by-side existing ranges of one column may run in parallel (as may
// setTexts).
bool ColumnBase::writeTo(std::uint64_t firstRow, std::uint64_t count, ColumnBase& target,
                         std::uint64_t targetRow) const {
  if (target.m_readOnly) return false;
  // Written as a subtraction so that a huge `count` cannot wrap around, as firstRow + count could;
  // the first test guarantees that the subtraction does not go below zero.
  if (firstRow > m_size || count > m_size - firstRow) return false;
  if (count == 0) return true;
  // Copying within one column goes through a clone. Overlapping ranges would otherwise read rows
  // already overwritten, and growing the target would move the cells being read.
  if (&target == this) {
    ColumnBase* copy = clone();
    const bool ok = copy->writeTo(firstRow, count, target, targetRow);
    copy->release();
    return ok;
  }
  const Storage& s = *m_store;
  Storage& t = *target.m_store;
  if (targetRow + count > target.m_size && !target.resize(targetRow + count)) return false;
  // Equal kinds are not enough: the same 64-bit cell means different numbers at different scales,
  // and a long date is no scaled number. Just when all three agree may cells be copied without
  // conversion.
  const bool same = s.kind == t.kind && s.scale == t.scale && s.longdate == t.longdate;
  if (same && (s.kind == Kind::Int32 || s.kind == Kind::Double || s.kind == Kind::Int64)) {
    // Cells of one fixed-size kind: the values in one copy, then the NULL
    // marks (whole words when both ranges start on a word).
    if (s.kind == Kind::Int32)
      std::copy_n(s.i32.begin() + firstRow, count, t.i32.begin() + targetRow);
    else if (s.kind == Kind::Double)
      std::copy_n(s.f64.begin() + firstRow, count, t.f64.begin() + targetRow);
    else
      std::copy_n(s.i64.begin() + firstRow, count, t.i64.begin() + targetRow);
    copyNullMarks(s, firstRow, t, targetRow, count);
    target.touch();
    return true;
  }
  if (same) {
    // the NULL marks at once, then the cells that hold a value
    copyNullMarks(s, firstRow, t, targetRow, count);
    // Serves 128-bit, text and geometry cells. Skipping the NULL rows saves copying strings nobody
    // can read; the target keeps its old cell beneath the mark.
    for (std::uint64_t i = 0; i < count; ++i)
      if (!s.nullBit(firstRow + i)) t.copyCell(s, firstRow + i, targetRow + i);
    target.touch();
    return true;
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t r = firstRow + i, d = targetRow + i;
    if (s.nullBit(r)) {
      t.setNullBit(d);
      continue;
    }
    bool ok;
    // Picks the form in which the value travels. Text, geometry and long dates go as text,
    // anything with a double or a fraction on the source side as a double, the rest as an exact
    // integer. So 12345 at scale 2 reaches an integer column as 123.45 and is stored as 123, while
    // integer 7 reaches a scale 2 column as 7 and is stored as 700.
    if (t.kind == Kind::Text || s.kind == Kind::Text || s.kind == Kind::Geometry || t.kind == Kind::Geometry ||
        s.longdate || t.longdate) {
      ok = target.set(d, std::string_view(cellText(s, r)));
    } else if (s.kind == Kind::Double || t.kind == Kind::Double || s.scale > 0) {
      double v;
      ok = cellDouble(s, r, v) && target.set(d, v);
    } else {
      std::int64_t v;
      ok = cellInt64(s, r, v) && target.set(d, v);
    }
    if (!ok) return false;
  }
  target.touch();
  return true;
}

ColumnBase* ColumnBase::clone() const {
  // The constructor derives kind, scale and the long date flag from the type again, so the cells
  // and marks are all that needs copying. Vectors of the other kinds are empty and cost nothing.
  auto* c = new ColumnBase(std::string_view(m_def.m_name), m_def.m_type, *m_alloc);
  c->addReference();
  const Storage& s = *m_store;
  Storage& t = *c->m_store;
  t.i32 = s.i32;
  t.f64 = s.f64;
  t.i64 = s.i64;
  t.i128 = s.i128;
  t.text = s.text;
  t.geo = s.geo;
  t.nulls = s.nulls;
  c->m_size = m_size;
  return c;
}

// Builds a new column with the rows in the order of `positions`, this one staying unchanged.
// Positions are checked up front because gatherColumn would turn a bad one into a NULL row; here
// it gives a null pointer instead. The caller owns the result's one reference.
ColumnBase* ColumnBase::sort(const SortedVector<unsigned>& positions) const {
  for (std::size_t i = 0; i < positions.size(); ++i)
    if (positions[i] >= m_size) return nullptr;
  return gatherColumn(*this, positions.data(), positions.size());
}

ColumnBase* gatherColumn(const ColumnBase& src, const std::uint32_t* rows, std::size_t n) {
  ColumnBase* c =
      ColumnBase::create(std::string_view(src.getName()), src.getTypeDefinition(), false, getItabAllocator());
  c->resize(n);
  const auto& s = src.storage();
  auto& t = c->storage();
  const std::uint64_t size = src.size64();
  // The resize has marked every row NULL, so a row number outside the source simply stays NULL.
  // Numbers may repeat: {2, 2, 9} from a 5-row column gives row 2 twice and then a NULL.
  for (std::size_t i = 0; i < n; ++i)
    if (rows[i] < size) t.copyCell(s, rows[i], i);
  c->touch();
  return c;
}

void gatherInPlace(ColumnBase& col, const std::uint32_t* rows, std::size_t n) {
  // Gathers into a second column first, since `rows` may name any row in any order and writing in
  // place would overwrite cells still to be read.
  ColumnBase* g = gatherColumn(col, rows, n);
  auto& s = col.storage();
  auto& t = g->storage();
  // Swapping exchanges the buffers without copying cells. Kind and scale need no exchange because
  // both columns were made from the same type definition. The old cells end up in `g` and go when
  // it is released.
  s.i32.swap(t.i32);
  s.f64.swap(t.f64);
  s.i64.swap(t.i64);
  s.i128.swap(t.i128);
  s.text.swap(t.text);
  s.geo.swap(t.geo);
  s.nulls.swap(t.nulls);
  // The storage already holds n rows, so just the count is set; a resize here would start from the
  // old size and change the NULL marks.
  col.setSizeInternal(n);
  col.touch();
  g->release();
}

// ---- comparisons and search ----

int ColumnBase::compareRows(std::uint64_t a, std::uint64_t b) const noexcept {
  const bool na = !isValid(a), nb = !isValid(b);
  // NULL sorts after every value and equal to another NULL. Rows past the end count as NULL too.
  if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
  const Storage& s = *m_store;
  switch (s.kind) {
    case Kind::Int32:
      // The difference of two comparisons gives -1, 0 or 1 and cannot overflow, as subtracting the
      // values could.
      return (s.i32[a] > s.i32[b]) - (s.i32[a] < s.i32[b]);
    case Kind::Double: {
      const double x = s.f64[a], y = s.f64[b];
      const bool xn = std::isnan(x), yn = std::isnan(y);
      // NaN comes after all other numbers, before NULL, and equals another NaN. Without this rule
      // NaN would compare equal to everything, and the sort would lose the consistent order it
      // needs.
      if (xn || yn) return xn == yn ? 0 : (xn ? 1 : -1);
      return (x > y) - (x < y);
    }
    case Kind::Int64:
      return (s.i64[a] > s.i64[b]) - (s.i64[a] < s.i64[b]);
    case Kind::Int128:
      return (s.i128[a] > s.i128[b]) - (s.i128[a] < s.i128[b]);
    case Kind::Text: {
      const int c = s.text[a].compare(s.text[b]);
      return (c > 0) - (c < 0);
    }
    case Kind::Geometry: {
      const auto& x = s.geo[a];
      const auto& y = s.geo[b];
      // Empty points sort before all others; the rest go by x and then by y.
      if (x.empty || y.empty) return x.empty == y.empty ? 0 : (x.empty ? -1 : 1);
      if (x.x != y.x) return x.x < y.x ? -1 : 1;
      return (x.y > y.y) - (x.y < y.y);
    }
  }
  return 0;
}

namespace {
// Does valid cell r hold the value that `text` denotes?
bool cellEqualsText(const ColumnBase::Storage& s, std::uint64_t r, std::string_view text) {
  if (s.kind == Kind::Text) return s.text[r] == text;
  if (s.kind == Kind::Geometry) return cellText(s, r) == text;
  if (s.kind == Kind::Int64 && s.longdate) {
    std::int64_t secs;
    // Accepts the same two spellings as set does, a date or a bare number of seconds, so a value
    // can be found by the text it was stored with.
    return (parseLongdate(text, secs) || parseInt64(text, secs)) && secs == s.i64[r];
  }
  double v, c;
  // Compares numbers and not spelling: "1.50" and "1.5" both match a cell of 150 at scale 2. NaN
  // differs from itself under ==, hence the extra test that lets "nan" find NaN cells.
  return parseDouble(text, v) && cellDouble(s, r, c) && (v == c || (std::isnan(v) && std::isnan(c)));
}
}  // namespace

std::vector<std::uint32_t> ColumnBase::find(std::int32_t value) const {
  std::vector<std::uint32_t> rows;
  const Storage& s = *m_store;
  if (s.kind == Kind::Int32) {
    // The NULL test is needed even when the value matches: cells of NULL rows are often 0, so a
    // search for 0 would otherwise report them.
    for (std::uint64_t r = 0; r < m_size; ++r)
      if (s.i32[r] == value && !s.nullBit(r)) rows.push_back(static_cast<std::uint32_t>(r));
    return rows;
  }
  // In a text column the match is then on exact characters: 42 finds "42" but not "042".
  return find(std::string_view(std::to_string(value)));
}

std::vector<std::uint32_t> ColumnBase::find(double value) const {
  std::vector<std::uint32_t> rows;
  const Storage& s = *m_store;
  // Text cells are not parsed here, so 1.5 finds the cell "1.5" but not "1.50".
  if (s.kind == Kind::Text) return find(std::string_view(doubleText(value)));
  for (std::uint64_t r = 0; r < m_size; ++r) {
    double c;
    if (!s.nullBit(r) && cellDouble(s, r, c) && (c == value || (std::isnan(c) && std::isnan(value))))
      rows.push_back(static_cast<std::uint32_t>(r));
  }
  return rows;
}

std::vector<std::uint32_t> ColumnBase::find(std::string_view text) const {
  std::vector<std::uint32_t> rows;
  // The cast to 32 bits loses nothing, because resize keeps the row count within that range. Rows
  // are reported in ascending order.
  for (std::uint64_t r = 0; r < m_size; ++r)
    if (!m_store->nullBit(r) && cellEqualsText(*m_store, r, text)) rows.push_back(static_cast<std::uint32_t>(r));
  return rows;
}

// Returns the first match at or after `start`, or -1. Calling again with the result plus 1 walks
// through all matches; a `start` past the end simply gives -1.
std::int64_t ColumnBase::findNext(std::string_view text, std::uint64_t start) const {
  for (std::uint64_t r = start; r < m_size; ++r)
    if (!m_store->nullBit(r) && cellEqualsText(*m_store, r, text)) return static_cast<std::int64_t>(r);
  return -1;
}

// ---- numeric column template ----

template <class V>
NumericColumn<V>::NumericColumn(std::string_view name, qtk::allocator& alloc)
    : ColumnBase(name,
                 KoltTypes::TypeDefinition(std::is_same_v<V, KoltTypes::IntAttributeValue> ? KoltTypes::TYPE_INT
                                                                                           : KoltTypes::TYPE_DOUBLE),
                 alloc) {}

template <class V>
NumericColumn<V>::~NumericColumn() = default;

template <class V>
NumericColumn<V>* NumericColumn<V>::create(std::string_view name, qtk::allocator& alloc) {
  // ColumnBase::create would build the base class, so the template constructs its own type and
  // adds the caller's reference itself.
  auto* c = new NumericColumn<V>(name, alloc);
  c->addReference();
  return c;
}

// The template's members are defined in this source file, so other translation units can link just
// against these two instantiations.
template class NumericColumn<KoltTypes::IntAttributeValue>;
template class NumericColumn<KoltTypes::DoubleAttributeValue>;

SortedVector<unsigned> sortColumn(const ColumnBase& column) {
  std::vector<unsigned> rows(column.size64());
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<unsigned>(i);
  // Stability keeps equal rows in their original order, so the result is the same on each run.
  // Cells {3, NULL, 1} give the positions {2, 0, 1}, which ColumnBase::sort can take to build the
  // ordered column.
  std::stable_sort(rows.begin(), rows.end(), [&](unsigned a, unsigned b) { return column.compareRows(a, b) < 0; });
  return SortedVector<unsigned>(std::move(rows));
}

}  // namespace KoltCommonObjects
