/*
 * Small stateless helpers for the business functions: cancel and memory checks, calendar rules,
 * number texts and the row-alignment test for partitions. Date text passes through splitDateText,
 * which cuts it into fields with parseIntPrefix but does not judge them. IsLegal is the separate
 * step that checks month and day, using daysInMonth and isLeapYear. Refusals leave as raised
 * errors, so code after a check may rely on it.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "Execution/CancelPoll.h"
#include "Execution/Context.h"
#include "access/doqCommon.h"

namespace businessFunctions {

void pollCancel() {
  if (Execution::pollCancelFlag()) DOQ_RAISE(ERR_DOQ_FUNCTION_ERROR, {ErrArg("MSG", "User canceled")});
}

// Answers without raising, unlike pollCancel. A thread with no context, or a context with no
// transaction, counts as not canceled.
bool cancelRequested() {
  const Execution::Context* c = Execution::Context::self();
  const norq::Transaction* t = c != nullptr ? c->getTransaction() : nullptr;
  return t != nullptr && t->get_cancel_flag();
}

void requireMemory(const qtk::allocator& alloc, long double bytes, const std::string& what) {
  const uint64_t available = alloc.memory_available();
  if (bytes <= static_cast<long double>(available)) return;
  DOQ_RAISE(ERR_DOQ_MEMORY_ERROR,
            {ErrArg("VAL", what + " needs about " +
                               std::to_string(static_cast<unsigned long long>(std::min(bytes / 1048576.0L, 1e18L))) +
                               " MiB, " + std::to_string(available / 1048576) + " MiB are available")});
}

void convert2Enum(int value, SWITCHOVER& kind) {
  // The range test has to come before the cast, so that kind never holds a value outside 0 to 3.
  if (value < 0 || value > 3) DOQ_RAISE(ERR_DOQ_COMM_SWTOVDT_OUT_OF_RANGE);
  kind = static_cast<SWITCHOVER>(value);
}

bool isLeapYear(int y) { return (y % 400 == 0) || (y % 4 == 0 && y % 100 != 0); }

int daysInMonth(int year, int month) {
  static const int len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // 1900 divides by 100 but not by 400, so February has 28 days; 2000 divides by 400 and gets 29.
  return month == 2 && isLeapYear(year) ? 29 : len[month - 1];
}

void IsLegal(int year, int month, int day) {
  if (month < 1 || month > 12) DOQ_RAISE(ERR_DOQ_COMM_MONTH_OUT_OF_RANGE);
  if (day < 1 || day > daysInMonth(year, month)) DOQ_RAISE(ERR_DOQ_COMM_DAY_OUT_OF_RANGE);
}

std::string countText(double v) {
  // Whole numbers print without an exponent: 1000000 gives "1000000", where numberText would give
  // the shorter "1e+06". The 1e15 bound keeps the cast in range and sends infinities to
  // numberText; NaN fails the first comparison and goes there too.
  if (v == std::trunc(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  return numberText(v);
}

std::string numberText(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminating NUL, so the end must come from r.ptr. The shortest round-trip
  // form of a double is at most 24 characters and fits buf.
  return std::string(buf, r.ptr);
}

long parseIntPrefix(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f' || s[i] == '\v'))
    ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    neg = s[i] == '-';
    ++i;
  }
  long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // Once v reaches 100000000000, further digits are consumed but not added, which bounds v at
    // 999999999999. Text without leading digits yields 0.
    if (v < 100000000000L) v = v * 10 + (s[i] - '0');
    ++i;
  }
  return neg ? -v : v;
}

// minLength must be at least 4, since substr(4, 2) throws std::out_of_range on a shorter text.
// "20240315" gives 2024, 3, 15, and "202403" gives day 0 when minLength admits it.
YMD splitDateText(const std::string& text, const std::string& column, size_t minLength) {
  if (text.size() < minLength)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", column), ErrArg("APPEND", "Date should be in the format YYYYMMDD")});
  YMD r;
  r.year = static_cast<int>(parseIntPrefix(std::string_view(text).substr(0, 4)));
  r.month = static_cast<int>(parseIntPrefix(std::string_view(text).substr(4, 2)));
  r.day = text.size() > 6 ? static_cast<int>(parseIntPrefix(std::string_view(text).substr(6, 2))) : 0;
  return r;
}

namespace {
constexpr const char* kChunkStartExpression = "(from & (sizeof(KoltUtils::BitVector::ElemType) * 8 - 1)) == 0";
}  // namespace

void checkChunkStart(uint32_t from, Topic topic) {
  // The low six bits are zero just for multiples of 64: 128 passes, while 100 leaves 36 and
  // raises.
  if ((from & 63u) != 0) {
    if (traceEnabled(topic, 3))
      traceWrite(topic, 3, __FILE__, __LINE__, "partitions have to start at a multiple of 64");
    raiseAssert(__FILE__, __LINE__, Err::ERR_DOQ_COMM_INTERNAL_ERR, kChunkStartExpression);
  }
}

void checkChunkStart(uint32_t from, Err e, std::initializer_list<ErrArg> args) {
  if ((from & 63u) != 0) raiseAssert(__FILE__, __LINE__, e, kChunkStartExpression, args);
}

}  // namespace businessFunctions
