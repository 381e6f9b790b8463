// TIME: the fifteen periods of a monthly planning year.
#include <cmath>
#include <cstdio>
#include <string>

#include "Basis/Timer.h"
#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "functions/doqPlanning.h"

namespace businessFunctions {

namespace {

// Refuses text that is not exactly eight characters long before splitting it, so the split into
// year, month and day always gets a full YYYYMMDD value.
YMD readDate(const Col* c) {
  const std::string t = cellString(c, 0);
  if (t.size() != 8)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_DATE_FORMAT, {ErrArg("COL", host::name(c)), ErrArg("FORMAT", "YYYYMMDD")});
  YMD d = splitDateText(t, host::name(c), 8);
  IsLegal(d.year, d.month, d.day);
  return d;
}

// Keeps the last two digits of a number, zero-padded: 2024 gives 24 and 5 gives 05. Adding 100
// before the second remainder keeps a negative input in 0 to 99, so the text fits the buffer.
std::string two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", ((v % 100) + 100) % 100);
  return b;
}

std::string label(int day, int month, int year) { return two(day) + "/" + two(month) + "/" + two(year); }

}  // namespace

// Fills fifteen rows: 0 to 5 and 7 to 12 hold the months, 6 and 13 the two half-years, 14 the
// whole year. The code in timeInformation picks what is written. Both dates and the code are
// checked before the time scale, so bad input is refused even when a nonzero scale then returns
// with the output unwritten.
void DOQTime::execute() {
  static FunctionArea area(Topic::TRACE_DOQTIME, "Information: TRACE_DOQTIME::execute() begin", "TimeAllocator");
  const CallMemory memory = openFunction(
      area, {{timeScale, "d"}, {startDate, "d"}, {switchOver, "d"}, {timeInformation, "d"}, {output, "S"}});
  DOQ_TRACE(TRACE_DOQTIME, 3, "Information: DOQTimePop::execute_Time starts");
  const YMD start = readDate(startDate);
  const YMD sw = readDate(switchOver);
  const int code = cellInt(timeInformation, 0);
  if (code < 0 || code > 16)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE, {ErrArg("COL", host::name(timeInformation)),
                                               ErrArg("APPEND", "timeInformation is not in (0,1,2,...,16)!")});
  if (cellInt(timeScale, 0) != 0) {
    DOQ_TRACE(TRACE_DOQTIME, 3, "Information: DOQTime::execute_Time ends");
    return;
  }
  Col* out = writableColumn(output, 0);
  // The month walk: month and four-digit year of the twelve monthly rows.
  int month[12], year[12], row[12];
  for (int j = 0; j < 12; ++j) {
    // Counts months from January of the start year. A start in October gives k = 14 for j = 5,
    // which is March of the next year.
    const int k = start.month - 1 + j;
    month[j] = k % 12 + 1;
    year[j] = start.year + k / 12;
    row[j] = j < 6 ? j : j + 1;
  }
  auto len = [&](int j) { return daysInMonth(year[j], month[j]); };  // leap years included
  const Basis::Date today = Basis::Date::today();
  int todayIdx = -1, swIdx = -1;
  for (int j = 0; j < 12; ++j) {
    // Year and month must both match, so todayIdx stays -1 when today lies outside the planning
    // year.
    if (month[j] == static_cast<int>(today.month()) && year[j] == today.year()) todayIdx = j;
    // Only the month is compared: twelve consecutive months hold each month number once, whatever
    // year the switch-over date carries.
    if (month[j] == sw.month) swIdx = j;
  }
  host::resize(out, 15);
  auto S = [&](int r, const std::string& s) { host::setString(out, r, s); };
  auto I = [&](int r, int x) { host::setInt(out, r, x); };
  switch (code) {
    case 0:
    case 1: {
      const std::string t = std::to_string(today.day()) + "/" + std::to_string(today.month()) + "/" + two(today.year());
      for (int r = 0; r < 15; ++r) S(r, t);
      break;
    }
    case 2:
      for (int j = 0; j < 12; ++j) S(row[j], label(1, month[j], year[j]));
      S(6, label(1, month[0], year[0]));
      S(14, label(1, month[0], year[0]));
      S(13, label(1, month[6], year[6]));
      break;
    case 3:
      // The middle day is 16 for months of 30 or 31 days and 15 for February. The half-year and
      // year rows take the first day of their fourth or seventh month instead.
      for (int j = 0; j < 12; ++j) S(row[j], label(len(j) / 2 + 1, month[j], year[j]));
      S(6, label(1, month[3], year[3]));
      S(13, label(1, month[9], year[9]));
      S(14, label(1, month[6], year[6]));
      break;
    case 4:
    case 15: {
      for (int j = 0; j < 12; ++j) {
        if (code == 15) {
          S(row[j], label(len(j), month[j], year[j]));
        } else {
          // The period ends on the first day of the following month, so December moves to January
          // of the next year; code 15 gives the month's own last day.
          const int nm = month[j] % 12 + 1, ny = month[j] == 12 ? year[j] + 1 : year[j];
          S(row[j], label(1, nm, ny));
        }
      }
      std::string s5, s12;
      // The half-years and the year end with their last month, so rows 5 and 12 are read back and
      // must already be written.
      host::getString(out, 5, s5);
      host::getString(out, 12, s12);
      S(6, s5);
      S(13, s12);
      S(14, s12);
      break;
    }
    case 5: {
      int a = 0, b = 0;
      for (int j = 0; j < 12; ++j) {
        I(row[j], len(j));
        (j < 6 ? a : b) += len(j);
      }
      I(6, a);
      I(13, b);
      I(14, a + b);
      break;
    }
    case 6:
      for (int j = 0; j < 12; ++j) I(row[j], month[j]);
      break;
    case 7:
      for (int j = 0; j < 12; ++j) I(row[j], j == todayIdx ? 1 : 0);
      I(6, todayIdx >= 0 && todayIdx < 6 ? 1 : 0);
      I(13, todayIdx >= 6 ? 1 : 0);
      I(14, todayIdx >= 0 ? 1 : 0);
      break;
    case 8:
      for (int j = 0; j < 12; ++j) I(row[j], j == swIdx ? 1 : 0);
      I(6, swIdx < 6 ? 1 : 0);
      I(13, swIdx < 6 ? 0 : 1);
      I(14, 1);
      break;
    case 9:
    case 14: {
      // Counts the months before the current or the switch-over month, which itself gets 0. With
      // index 8 the first half gives 6, the second 2 and the year 8.
      const int upto = code == 9 ? todayIdx : swIdx;  // -1: none before
      int a = 0, b = 0;
      for (int j = 0; j < 12; ++j) {
        const int x = (upto >= 0 && j < upto) ? 1 : 0;
        I(row[j], x);
        (j < 6 ? a : b) += x;
      }
      I(6, a);
      I(13, b);
      I(14, a + b);
      break;
    }
    case 10:
      for (int r = 0; r < 15; ++r) I(r, 12);
      break;
    case 11:
      for (int j = 0; j < 12; ++j) I(row[j], j + 1);
      break;
    case 12:
    case 13:
      // Code 12 marks the first month of each half-year, code 13 the last; each total therefore
      // holds exactly one marked month or is itself marked.
      for (int j = 0; j < 12; ++j) I(row[j], (code == 12 ? (j == 0 || j == 6) : (j == 5 || j == 11)) ? 1 : 0);
      I(6, 1);
      I(13, 1);
      I(14, 1);
      break;
    case 16:
      for (int j = 0; j < 12; ++j)
        host::setDouble(out, row[j], std::floor(((month[j] - 0.5) / 12 + year[j]) * 100 + 0.5) / 100);
      break;
  }
  DOQ_TRACE(TRACE_DOQTIME, 3, "Information: DOQTime::execute_Time ends");
}

}  // namespace businessFunctions
