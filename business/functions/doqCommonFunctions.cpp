// Column utilities: CYCLES, TRANSFORM, ROUNDING, REPEAT, DAYS, LAST,
// PROPORTION, FUNDS, MAX_MIN_VALUE and CUMULATE_DECUMULATE.
#include <algorithm>
#include <cmath>
#include <string>

#include "Diagnose/Profiler.h"
#include "qtk/string.h"
#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "functions/doqFunctions.h"
#include "kernels/doqCyclesKernel.h"
#include "kernels/doqRoundingKernel.h"

namespace businessFunctions {

namespace {

void requireType(const Col* c, int code) {
  if (host::typeCode(c) != code) DOQ_RAISE(ERR_DOQ_COMM_UNSUPPORTED_COL_TYPE, {ErrArg("COL", host::name(c))});
}

const int kDaysBefore[2][12] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

}  // namespace

long long dayNumber(int y, int m, int d) {
  const long long p = y - 1;
  return 365 * p + p / 4 - p / 100 + p / 400 + kDaysBefore[isLeapYear(y) ? 1 : 0][m - 1] + d;
}

void CaculateWorkingDays(int year, int month, int day, double* daysToDate, double* daysFromDate, double* monthDays) {
  *daysToDate = *daysFromDate = *monthDays = 0;
  const int len = daysInMonth(year, month);
  int y = year, M = month;
  if (month == 1 || month == 2) {
    y = year - 1;
    M = month + 12;
  }
  const int K = y % 100, J = y / 100;
  int h = day + K + y / 400 + K / 4 + 26 * (M + 1) / 10 - 2 * J - 1;
  h %= 7;
  if (h < 0) h += 7;
  auto working = [&](int k) {
    int w = (h + ((k - day) % 7 + 7) % 7) % 7;  // weekday of day k, 0 = Sunday
    return w >= 1 && w <= 5;
  };
  for (int k = 1; k <= std::min(day, len); ++k)
    if (working(k)) *daysToDate += 1;
  for (int k = std::max(day, 1); k <= len; ++k)
    if (working(k)) *daysFromDate += 1;
  for (int k = 1; k <= len; ++k)
    if (working(k)) *monthDays += 1;
}

void DOQCommonFunctions::Cycles(const Col* amplitude, const Col* length, const Col* start, const Col* function,
                                const Col* time, Tab* outTab) {
  static FunctionArea area(Topic::TRACE_DOQCYCLES, "Cycles::execute() begin", "CyclesAllocator");
  const CallMemory memory =
      openFunction(area, {{amplitude, "d"}, {length, "d"}, {start, "d"}, {function, "I"}, {time, "d"}, {outTab, "d"}});
  const uint32_t m = host::size(amplitude);
  if (host::size(length) != m || host::size(start) != m || host::size(function) != m)
    DOQ_RAISE(ERR_DOQ_COMM_COL_SIZE_NOT_EQUAL_4,
              {ErrArg("COL1", host::name(amplitude)), ErrArg("COL2", host::name(length)),
               ErrArg("COL3", host::name(start)), ErrArg("COL4", host::name(function))});
  Col* out = writableColumn(outTab, 0);
  const uint32_t n = host::size(time);
  host::resize(out, n);
  Diagnose::ProfilerSection profile("executeCycles");
  if (n == 0) {
    DOQ_TRACE(TRACE_DOQCYCLES, 3, "Cycles::execute() ends.");
    return;
  }
  requireType(amplitude, KoltTypes::TYPE_DOUBLE);
  requireType(length, KoltTypes::TYPE_DOUBLE);
  requireType(start, KoltTypes::TYPE_DOUBLE);
  requireType(function, KoltTypes::TYPE_INT);
  requireType(time, KoltTypes::TYPE_DOUBLE);
  const Topic tp = Topic::TRACE_DOQCYCLES;
  // The cycles are read and prepared once for all rows.
  const DOQVector<double> amp = readRange(amplitude, 0, m, tp, "amplitudecol->getNative failed.");
  const DOQVector<double> len = readRange(length, 0, m, tp, "lengthcol->getNative failed.");
  const DOQVector<double> st = readRange(start, 0, m, tp, "start_datacol->getNative failed.");
  const DOQVector<double> fn = readRange(function, 0, m, tp, "functioncol->getNative failed.");
  const CycleSum cycles(amp.data(), len.data(), st.data(), fn.data(), m);
  if (cycles.badFunction() >= 0)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", host::name(function)), ErrArg("APPEND", "Function should be in (0,1)")});
  const CycleSum* sum = &cycles;
  runRowJobs(n, [=](uint32_t from, uint32_t to) {
    checkChunkStart(from, Topic::TRACE_DOQCYCLES);
    const DOQVector<double> t = readRange(time, from, to, tp, "timecol->getNative failed.");
    DOQVector<double> r(to - from);
    for (uint32_t i = 0; i < to - from; ++i) {
      pollCancel();  // every row sums every cycle
      r[i] = sum->at(t[i]);
    }
    writeRange(out, from, r);
  });
  DOQ_TRACE(TRACE_DOQCYCLES, 3, "Cycles::execute() ends.");
}

static double transformValue(int code, double x) {
  const double E = 2.7182818;
  switch (code) {
    case -7:
      return (std::pow(E, x) + std::pow(E, -x)) / (std::pow(E, x) - std::pow(E, -x));
    case -6:
      return 2 / (std::pow(E, x) - std::pow(E, -x));
    case -5:
      return 2 / (std::pow(E, x) + std::pow(E, -x));
    case -4:
      return std::sqrt(x * x - 1);
    case -3:
      return std::atan(x);
    case -2:
      return std::acos(x);
    case -1:
      return std::asin(x);
    case 0:
      return x;
    case 1:
      return std::sin(x);
    case 2:
      return std::cos(x);
    case 3:
      return std::tan(x);
    case 4:
      return std::sqrt(x * x + 1);
    case 5:
      return std::sinh(x);
    case 6:
      return std::cosh(x);
    case 7:
      return std::tanh(x);
    case 8:
      return x * 3.1415926 / 180;
    case 9:
      return x * 180 / 3.1415926;
    default:
      return 0.0;
  }
}

void DOQCommonFunctions::Transform(const Col* input, const Col* method, Tab* outTab) {
  static FunctionArea area(Topic::TRACE_DOQTRANSFORM, "Information: Transform::execute() begin", "TransformAllocator");
  const CallMemory memory = openFunction(area, {{input, "d"}, {method, "d"}, {outTab, "d"}});
  Col* out = writableColumn(outTab, 0);
  int code = 0;
  if (host::size(method) == 0 || !host::getInt(method, 0, code)) {
    DOQ_TRACE(TRACE_DOQTRANSFORM, 3, "Getting method failed");
    DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
  }
  if (code < -7 || code > 9)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", host::name(method)), ErrArg("APPEND", "Method should be between -7 and 9")});
  const uint32_t n = host::size(input);
  host::resize(out, n);
  Diagnose::ProfilerSection profile("executeLag");
  runRowJobs(n, [=](uint32_t from, uint32_t to) {
    checkChunkStart(from, Topic::TRACE_DOQTRANSFORM);
    requireType(input, KoltTypes::TYPE_DOUBLE);
    requireType(method, KoltTypes::TYPE_DOUBLE);
    double* x = chunkBuffer(0, to - from);
    readInto(input, from, to, x, Topic::TRACE_DOQTRANSFORM, "inputcol->getNative failed.");
    for (size_t i = 0; i < to - from; ++i) x[i] = transformValue(code, x[i]);
    writeFrom(out, from, to, x);
  });
}

void DOQCommonFunctions::Rounding(const Col* value, const Col* precision, const Col* method, Tab* outTab) {
  static FunctionArea area(Topic::TRACE_DOQROUDING, "Information:Rounding::execute() begin", "RoudingAllocator");
  const CallMemory memory = openFunction(area, {{value, "d"}, {precision, "d"}, {method, "d"}, {outTab, "d"}});
  Col* out = writableColumn(outTab, 0);
  if (!host::isFixedSize(out)) DOQ_RAISE(ERR_DOQ_COMM_COL_NOT_FIXED_SIZE_TYPE, {ErrArg("COL", host::name(out))});
  for (const Col* c : {value, precision, method})
    if (host::size(c) == 0)
      DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE,
                {ErrArg("SIZE", 0), ErrArg("COL", host::name(c)), ErrArg("APPEND", "It should be greater than zero")});
  const uint32_t n = host::size(value);
  if (host::size(precision) != n || host::size(method) != n)
    DOQ_RAISE(
        ERR_DOQ_COMM_COL_SIZE_NOT_EQUAL_3,
        {ErrArg("COL1", host::name(value)), ErrArg("COL2", host::name(precision)), ErrArg("COL3", host::name(method))});
  DOQ_TRACE(TRACE_DOQROUDING, 3, "Rouding starts to calculate");
  host::resize(out, n);
  Diagnose::ProfilerSection profile("executeRouding");
  runRowJobs(n, [=](uint32_t from, uint32_t to) {
    checkChunkStart(from, Topic::TRACE_DOQROUDING);
    requireType(value, KoltTypes::TYPE_DOUBLE);
    requireType(precision, KoltTypes::TYPE_DOUBLE);
    requireType(method, KoltTypes::TYPE_DOUBLE);
    const Topic tp = Topic::TRACE_DOQROUDING;
    // Blocks small enough for the buffers to stay in the core's cache: every
    // row crosses main memory once on the way in and once on the way out.
    constexpr uint32_t kBlock = 8192;
    double* x = chunkBuffer(0, kBlock);
    double* p = chunkBuffer(1, kBlock);
    double* w = chunkBuffer(2, kBlock);
    StepScale scale;
    for (uint32_t b = from; b < to; b += kBlock) {
      const uint32_t e = std::min(to, b + kBlock);
      readInto(value, b, e, x, tp, "datacol->getNative failed.");
      readInto(precision, b, e, p, tp, "precisioncol->getNative failed.");
      readInto(method, b, e, w, tp, "methodcol->getNative failed.");
      roundBlock(x, p, w, x, e - b, scale);
      writeFrom(out, b, e, x);
    }
  });
}

void DOQCommonFunctions::Repeat(const Col* number, const Col* input, Tab* outTab) {
  static FunctionArea area(Topic::TRACE_DOQREPEAT, "Information: Repeat::execute() begin", "RepeatAllocator");
  const CallMemory memory = openFunction(area, {{number, "d"}, {input, "d"}, {outTab, "d"}});
  Col* out = writableColumn(outTab, 0);
  const int N = cellInt(number, 0);
  if (N < 0)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", host::name(number)), ErrArg("APPEND", "Number should not be negative")});
  if (static_cast<uint32_t>(N) > host::size(input)) DOQ_RAISE(ERR_DOQ_REPEAT_NOT_ENOUGH_FLAG);
  host::resize(out, static_cast<uint32_t>(N));
  Diagnose::ProfilerSection profile("executeRepeat");
  runRowJobs(static_cast<uint32_t>(N), [=](uint32_t from, uint32_t to) {
    for (uint32_t r = from; r < to; ++r) host::setDouble(out, r, cellDouble(input, r));
  });
}

namespace {
// DAYS and PROPORTION read a "YYYYMMDD" text piecewise: each piece is read as
// a decimal prefix (no digits give 0, which the date checks then refuse). A
// text shorter than six characters leaves no room for the day and raises the
// host string's out-of-range error.
YMD dateOf(const Col* c, uint32_t row) {
  const std::string cell = cellString(c, row);
  const qtk::string text{std::string_view(cell)};
  YMD r;
  r.year = static_cast<int>(parseIntPrefix(text.substr(0, 4)));
  r.month = static_cast<int>(parseIntPrefix(text.substr(4, 2)));
  r.day = static_cast<int>(parseIntPrefix(text.substr(6, 2)));
  return r;
}
}  // namespace

void DOQCommonFunctions::Days(const Col* fromDate, const Col* toDate, const Col* config, Tab* outTab) {
  static FunctionArea area(Topic::TRACE_DOQDAYS, "Days::execute() begin", "DaysAllocator");
  const CallMemory memory = openFunction(area, {{fromDate, "S"}, {toDate, "S"}, {config, "d"}, {outTab, "d"}});
  const uint32_t n = host::size(fromDate);
  if (host::size(toDate) != n || host::size(config) != n)
    DOQ_RAISE(
        ERR_DOQ_COMM_COL_SIZE_NOT_EQUAL_3,
        {ErrArg("COL1", host::name(fromDate)), ErrArg("COL2", host::name(toDate)), ErrArg("COL3", host::name(config))});
  Col* out = writableColumn(outTab, 0);
  host::resize(out, n);
  Diagnose::ProfilerSection profile("executeDays");
  runRowJobs(n, [=](uint32_t from, uint32_t to) {
    checkChunkStart(from, Topic::TRACE_DOQDAYS);
    DOQVector<double> r(to - from);
    for (uint32_t i = from; i < to; ++i) {
      if (cellInt(config, i) == 1) {
        r[i - from] = 365.0 / 12.0;
        continue;
      }
      const YMD a = dateOf(fromDate, i);
      const YMD b = dateOf(toDate, i);
      if (a.year < 1) DOQ_RAISE(ERR_DOQ_DAYS_INVALID_YEAR, {ErrArg("YEAR", "FromYear")});
      if (b.year < 1) DOQ_RAISE(ERR_DOQ_DAYS_INVALID_YEAR, {ErrArg("YEAR", "ToYear")});
      IsLegal(a.year, a.month, a.day);
      IsLegal(b.year, b.month, b.day);
      const long long na = dayNumber(a.year, a.month, a.day), nb = dayNumber(b.year, b.month, b.day);
      if (nb <= na) DOQ_RAISE(ERR_DOQ_DAYS_INVALID_FROMTO_DATE);
      r[i - from] = static_cast<double>(nb - na);
    }
    writeRange(out, from, r);
  });
  DOQ_TRACE(TRACE_DOQDAYS, 3, "Days::execute() ends.");
}

void DOQCommonFunctions::Last(const Col* prime, Tab* outTab) {
  static FunctionArea area(Topic::TRACE_DOQLAST, "Information: Last::execute() begin", "LastAllocator");
  const CallMemory memory = openFunction(area, {{prime, "d"}, {outTab, "d"}});
  const uint32_t n = host::size(prime);
  DOQVector<double> x = readRange(prime, 0, n, Topic::TRACE_DOQLAST, "inputcol->getNative failed.");
  double carried = 0.0;
  for (double& e : x) {
    if (e != 0.0)
      carried = e;
    else
      e = carried;
  }
  writeColumn(host::column(outTab, 0), x, Topic::TRACE_DOQLAST, "lastcol->setNative failed.");
}

void DOQCommonFunctions::Proportion(const Col* year, const Col* start, const Col* stop, Tab* outTab) {
  static FunctionArea area(Topic::TRACE_DOQPROPORTION, "Information: Proportion::execute() begin",
                           "ProportionAllocator");
  const CallMemory memory = openFunction(area, {{year, "S"}, {start, "S"}, {stop, "S"}, {outTab, "d"}});
  writableColumn(outTab, 0);
  const uint32_t n = host::size(year);
  if (host::size(start) != n || host::size(stop) != n)
    DOQ_RAISE(ERR_DOQ_COMM_COL_SIZE_NOT_EQUAL_3,
              {ErrArg("COL1", host::name(year)), ErrArg("COL2", host::name(start)), ErrArg("COL3", host::name(stop))});
  // The months of the rows before a failing row stay written.
  DOQVector<DOQVector<double>> rows(1);
  DOQVector<double>& r = rows[0];
  const RowsKeptOnFailure keep(outTab, rows);
  for (uint32_t i = 0; i < n; ++i) {
    pollCancelEvery(i);
    // A row adds at most 12 months; before the list grows, its new block and
    // the output column's copy of it, less the block the growth frees, are
    // asked for.
    if (r.size() + 12 > r.capacity()) {
      const size_t want = std::max<size_t>(2 * r.capacity(), 4096);
      requireMemory(memory,
                    static_cast<long double>(sizeof(double)) * static_cast<long double>(2 * want - r.capacity()),
                    "the months of " + std::to_string(n) + " rows (up to 12 a row)");
      r.reserve(want);
    }
    const int Y = static_cast<int>(parseIntPrefix(cellString(year, i)));
    // The weekday formula divides with truncation, which gives wrong weekdays
    // before year 1; such a year is refused instead of counted wrongly.
    if (Y < 1) DOQ_RAISE(ERR_DOQ_DAYS_INVALID_YEAR, {ErrArg("YEAR", "Year")});
    const YMD a = dateOf(start, i);
    IsLegal(a.year, a.month, a.day);
    const YMD b = dateOf(stop, i);
    IsLegal(b.year, b.month, b.day);
    const int s = a.month, e = b.month;
    if (s > e) DOQ_RAISE(ERR_DOQ_PRPTN_INVALID_FROMTO_MONTH);
    double A1, A2, W1, B1, B2, W2;
    CaculateWorkingDays(Y, s, a.day, &A1, &A2, &W1);
    if (traceEnabled(Topic::TRACE_DOQPROPORTION, 3))
      traceWrite(Topic::TRACE_DOQPROPORTION, 3, __FILE__, __LINE__,
                 std::to_string(Y) + ":" + std::to_string(s) + ":" + std::to_string(a.day) + ":" + std::to_string(A1) +
                     ":" + std::to_string(A2) + ":" + std::to_string(W1));
    CaculateWorkingDays(Y, e, b.day, &B1, &B2, &W2);
    if (traceEnabled(Topic::TRACE_DOQPROPORTION, 3))
      traceWrite(Topic::TRACE_DOQPROPORTION, 3, __FILE__, __LINE__,
                 std::to_string(Y) + ":" + std::to_string(e) + ":" + std::to_string(b.day) + ":" + std::to_string(B1) +
                     ":" + std::to_string(B2) + ":" + std::to_string(W2));
    for (int m = 1; m < s; ++m) r.push_back(0);
    if (s == e) {
      // Working days from the start day to the stop day, both included; a
      // start day on a weekend is not one of them.
      const double startIsWorking = A1 + A2 - W1;  // 1 when the start day is a working day
      r.push_back((B1 - A1 + startIsWorking) / W1);
    } else {
      r.push_back(A2 / W1);
      for (int m = s + 1; m < e; ++m) r.push_back(1);
      r.push_back(B1 / W2);
    }
  }
  writeTable(outTab, rows);
}

void DOQCommonFunctions::Funds(const Col* assets, const Col* sign, Tab* outTab) {
  static FunctionArea area(Topic::TRACE_DOQFUNDS, "Information: Funds execute begin", "FundsAllocator");
  const CallMemory memory = openFunction(area, {{assets, "d"}, {sign, "I"}, {outTab, "d"}});
  Col* out = writableColumn(outTab, 0);
  const double sv = cellDouble(sign, 0);
  const bool negate = !(sv > 0);
  const uint32_t n = host::size(assets);
  host::resize(out, n);
  Diagnose::ProfilerSection profile("executeFunds");
  runRowJobs(n, [=](uint32_t from, uint32_t to) {
    double* x = chunkBuffer(0, to - from);
    double* r = chunkBuffer(1, to - from);
    readInto(assets, from, to, x, Topic::TRACE_DOQFUNDS, "assetsCol->getNative failed.");
    double p = from > 0 ? cellDouble(assets, from - 1) : x[0];
    for (uint32_t i = 0; i < to - from; ++i) {
      r[i] = negate ? p - x[i] : x[i] - p;
      p = x[i];
    }
    writeFrom(out, from, to, r);
  });
}

void DOQCommonFunctions::Max_Min_Value(const Col* value, Tab* outTab, int flag) {
  static FunctionArea area(Topic::TRACE_DOQMAX_MIX_VALUE, "Information: TRACE_DOQMAX_MIX_VALUE execute  begin",
                           "Max_Mix_ValueAllocator");
  const CallMemory memory = openFunction(area, {{value, "d"}, {outTab, "d"}}, BeginLine::AfterChecks);
  const uint32_t n = host::size(value);
  if (n == 0) {
    DOQ_TRACE(TRACE_DOQMAX_MIX_VALUE, 3, "The size of input data should larger than zero");
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE,
              {ErrArg("SIZE", 0), ErrArg("COL", host::name(value)), ErrArg("APPEND", "It needs at least one row")});
  }
  const DOQVector<double> x = readRange(value, 0, n, Topic::TRACE_DOQMAX_MIX_VALUE, "itemsCol->getNative failed.");
  DOQ_TRACE(TRACE_DOQMAX_MIX_VALUE, 3, "Information: TRACE_DOQMAX_MIX_VALUE: Start to calculate.");
  double a = x[0];
  for (uint32_t i = 1; i < n; ++i)
    if ((flag != 0 && x[i] > a) || (flag == 0 && x[i] < a)) a = x[i];
  writeTable(outTab, {{a}});
}

void DOQCommonFunctions::Cumulation_DeCumulate(const Col* value, Tab* outTab, int flag) {
  static FunctionArea area(Topic::TRACE_DOQCUMULATION_DECUMULATE,
                           "Information: DOQCUMULATION_DECUMULATE  execute begin", "CumulateDecumulateAllocator");
  const CallMemory memory = openFunction(area, {{value, "d"}, {outTab, "d"}}, BeginLine::AfterChecks);
  const uint32_t n = host::size(value);
  if (n == 0) {
    DOQ_TRACE(TRACE_DOQCUMULATION_DECUMULATE, 3, "The column size of original data should larger than zero");
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE,
              {ErrArg("SIZE", 0), ErrArg("COL", host::name(value)), ErrArg("APPEND", "It needs at least one row")});
  }
  const DOQVector<double> x =
      readRange(value, 0, n, Topic::TRACE_DOQCUMULATION_DECUMULATE, "originalCol->getNative failed.");
  DOQ_TRACE(TRACE_DOQCUMULATION_DECUMULATE, 3, "Information: DOQCUMULATION_DECUMULATE: Start to calculate.");
  DOQVector<double> r(n);
  r[0] = x[0];
  if (flag != 0)
    for (uint32_t i = 1; i < n; ++i) r[i] = r[i - 1] + x[i];
  else
    for (uint32_t i = n - 1; i >= 1; --i) r[i] = x[i] - x[i - 1];
  writeColumn(host::column(outTab, 0), r, Topic::TRACE_DOQCUMULATION_DECUMULATE, "cumulatedcol->setNative failed.");
}

}  // namespace businessFunctions
