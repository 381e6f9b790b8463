// DRIVER and VOLUMEDRIVER.
#include <cmath>
#include <new>

#include "Diagnose/Profiler.h"
#include "KoltCommonObjects/InternalTable.h"
#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "functions/doqPlanning.h"
#include "qtk/exception.h"

namespace businessFunctions {

// Projects history rows by driver changes and charges bracketed rates on salaries, in two calls
// that share no state. The first takes a switch-over month and day, then walks the TIME rows from
// the second on and adds one output row per HISTORY row, adjusted by the drivers' change against
// their first row once the date is past the switch-over. Effect columns follow last. The second
// works in row ranges, splitting each salary over the bandwidths and adding up the overhead.
void DOQDriver::execute() {
  static FunctionArea area(Topic::TRACE_DOQDRIVER, "DOQDriver::execute() begin.", "DriverAllocator",
                           AllocatorMade::AtLoad, 1);
  const CallMemory alloc =
      openFunction(area, {{history, "[Id]"}, {time, "S"}, {switchOver, "[Id]"}, {drivers, "[Id]+"}, {result, "[dS]+"}});
  if (switchOverDate == nullptr) {
    DOQ_TRACE(TRACE_DOQDRIVER, 3, "switchoverDateTab is NULL");
    DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
  }
  Col* forecast = host::column(result, 0);
  if (forecast == nullptr) {
    DOQ_TRACE(TRACE_DOQDRIVER, 3, "forecastcol is NULL");
    DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
  }
  const int code = host::typeCode(forecast);
  using namespace KoltTypes;
  if (!(code == TYPE_DECIMAL || code == TYPE_FLOAT || code == TYPE_INT || code == TYPE_NUMERIC_76 ||
        code == TYPE_DOUBLE_77 || code == TYPE_DOUBLE || isFixedCode(code)))
    DOQ_RAISE(ERR_DOQ_COMM_UNSUPPORTED_COL_TYPE, {ErrArg("COL", host::name(forecast))});
  if (host::readOnly(forecast)) DOQ_RAISE(ERR_DOQ_COMM_COL_READ_ONLY, {ErrArg("COL", host::name(forecast))});
  int year = 0, M = 0, D = 0;
  // M and D come from here. An M of 0 makes no date count as affected, so HISTORY values are
  // copied unchanged.
  Common_SwitchOver(host::columnCount(switchOver) > 0 ? host::column(switchOver, 0) : nullptr,
                    host::columnCount(switchOverDate) > 0 ? host::column(switchOverDate, 0) : nullptr, 0, true, false,
                    year, M, D);
  const size_t n = host::columnCount(drivers);
  if (n == 0)
    DOQ_RAISE(ERR_DOQ_COMM_TABLE_COL_SIZE,
              {ErrArg("COL_NUM", 0), ErrArg("TAB", "Drivers"), ErrArg("EXP_COL_SIZE", ">0")});
  // The list of the driver columns; where it cannot be had, the call ends
  // with the internal error after the trace line.
  DOQVector<const Col*> driverCols;
  try {
    driverCols.resize(n);
  } catch (const std::bad_alloc&) {
    // n is at least 1 here, so an empty list fails the size test below and both kinds of
    // allocation failure end in the same internal error.
    driverCols = DOQVector<const Col*>();
  } catch (const qtk::bad_alloc&) {
    driverCols = DOQVector<const Col*>();
  }
  if (driverCols.size() != n) {
    DOQ_TRACE(TRACE_DOQDRIVER, 3, "driversCol is NULL");
    DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
  }
  for (size_t j = 0; j < n; ++j) driverCols[j] = host::column(drivers, j);
  const Col* hist = host::column(history, 0);
  const Col* timeCol = host::column(time, 0);
  const Col* first = driverCols[0];
  const uint32_t H = host::size(hist), T = host::size(first);
  if (M == 0 && H != T)
    DOQ_RAISE(ERR_DOQ_COMM_COL_SIZE_NOT_EQUAL_2, {ErrArg("COL1", host::name(hist)), ErrArg("COL2", host::name(first))});
  if (host::size(timeCol) != T)
    DOQ_RAISE(ERR_DOQ_COMM_COL_SIZE_NOT_EQUAL_2,
              {ErrArg("COL1", host::name(timeCol)), ErrArg("COL2", host::name(first))});
  const Topic tp = Topic::TRACE_DOQDRIVER;
  DOQVector<DOQVector<double>> d(n);
  DOQVector<double> o(n);
  for (size_t j = 0; j < n; ++j) {
    const Col* c = driverCols[j];
    // Every driver must cover the time rows of the first.
    d[j] = readColumn(c, T, tp, "drivercol->getNative failed.");
    // Row 0 holds each driver's base value. It is the divisor of the ratios below, so a zero is
    // refused before any output row exists.
    o[j] = T > 0 ? d[j][0] : 0.0;
    if (T > 0 && o[j] == 0) DOQ_RAISE(ERR_DOQ_DRIVER_INVALID_ORG_DRIVER);
  }
  const DOQVector<double> hv = readColumn(hist, H, tp, "historycol->getNative failed.");
  Col* timeOut = result->findColumn("TIME", true);
  // Row 0 of TIME is the base and gets no output: T = 4 and H = 3 give 9 rows. The test on T keeps
  // the unsigned T - 1 from wrapping.
  const size_t rows = T > 0 ? static_cast<size_t>(T - 1) * H : 0;
  // One row per later TIME row and HISTORY row: four work values, a label
  // and the host's output cells each.
  requireMemory(alloc, static_cast<long double>(rows) * (8 * sizeof(double) + sizeof(std::string)),
                "HISTORY " + std::to_string(H) + " rows x TIME " + std::to_string(T - 1) +
                    " later rows: an output of " + std::to_string(rows) + " rows");
  // Zero is the effect of every row that is not past the switch-over, as the loop leaves those
  // entries alone.
  DOQVector<double> E1(rows, 0.0), E2(rows, 0.0), EI(rows, 0.0);
  // The rows of a TIME row are written once it is reached: a bad date in a
  // later TIME row leaves the projected values and dates of the earlier ones
  // in the output (the effect columns come only after the last TIME row).
  DOQVector<double> value;
  DOQVector<std::string> label;
  value.reserve(rows);
  if (timeOut != nullptr) label.reserve(rows);
  const RowsKeptOnFailure keepValues(forecast, value);
  const RowsKeptOnFailure keepDates(timeOut, label);
  for (uint32_t t = 1; t < T; ++t) {
    pollCancel();  // every HISTORY row for each TIME row
    const std::string s = cellString(timeCol, t);
    if (s.size() < 8) {
      DOQ_TRACE(TRACE_DOQDRIVER, 1, "Error: Driver:the format of date should be YYYYMMDD.");
      DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
    }
    // The date is split before this TIME row's first push, so a failure here leaves whole blocks
    // of H rows, not part of one.
    const YMD date = splitDateText(s, host::name(timeCol), 8);
    // With M = 6 and D = 10, June 10 is left alone, June 11 is prorated and July 1 takes the full
    // driver change.
    const bool affected = M != 0 && (date.month > M || (date.month == M && date.day > D));
    for (uint32_t h = 0; h < H; ++h) {
      const double vv = hv[h];
      // Equals the index of the element pushed just below, so value[r] relies on exactly one push
      // per pass.
      const size_t r = static_cast<size_t>(t - 1) * H + h;
      if (timeOut != nullptr) label.push_back(s);
      value.push_back(vv);
      if (!affected) continue;
      DOQVector<double> q(n);
      for (size_t j = 0; j < n; ++j) q[j] = d[j][t] / o[j];
      if (date.month > M) {
        if (n == 2) {
          // Drivers 10 and 5 rising to 12 and 6 with a HISTORY value of 50 give effects of 10 and
          // 10, an interaction of 72 - 50 - 10 - 10 = 2 and a value of 72.
          E1[r] = (q[0] - 1) * vv;
          E2[r] = (q[1] - 1) * vv;
          EI[r] = d[0][t] * d[1][t] - o[0] * o[1] - E1[r] - E2[r];
          value[r] = E1[r] + vv + E2[r] + EI[r];
        } else {
          double x = vv;
          for (size_t j = 0; j < n; ++j) x *= q[j];
          value[r] = x;
          if (n == 1) E1[r] = x - vv;
        }
      } else {
        // The switch-over month counts as 30 days; f is the share of the first D days, which keep
        // the HISTORY value.
        const double f = D * vv / 30;
        if (n == 2) {
          E1[r] = (q[0] - 1) * vv * (30 - D) / 30 + f;
          E2[r] = (q[1] - 1) * vv * (30 - D) / 30 + f;
          EI[r] = d[0][t] * d[1][t] - o[0] * o[1] - E1[r] - E2[r];
          value[r] = E1[r] + vv + E2[r] + EI[r];
        } else if (n == 1) {
          // For D = 10, a value of 90 and a ratio of 1.2, f is 30 and the other 20 days give 72,
          // so the row is 102 and its effect 12.
          value[r] = f + q[0] * ((30 - D) * vv) / 30;
          E1[r] = value[r] - vv;
        } else {
          double x = (30 - D) * vv;
          for (size_t j = 0; j < n; ++j) x *= q[j];
          value[r] = f + x / 30;
        }
      }
    }
  }
  writeColumn(forecast, value);
  if (timeOut != nullptr) writeTexts(timeOut, label);
  // Rounds a copy, and skips without an error a column that the result table lacks.
  auto effect = [&](const char* name, const DOQVector<double>& e, bool round) {
    Col* c = result->findColumn(name, true);
    if (c == nullptr) return;
    DOQVector<double> x(e);
    if (round)
      for (double& y : x) y = roundDouble(y);
    writeColumn(c, x);
  };
  if (n == 1) effect("EFFECT", E1, false);
  if (n == 2) {
    effect("EFFECT1", E1, true);
    effect("EFFECT2", E2, true);
    effect("INTERACTION", EI, true);
  }
  DOQ_TRACE(TRACE_DOQDRIVER, 1, "DOQDriver::execute() ends.");
}

// Charges each bandwidth's part of a salary at its own percentage and the rest at the last one.
// Percentages 10, 5 and 2 with bandwidths 100 and 100 turn 250 into 10 + 5 + 1 = 16.
void DOQVolumeDriver::execute() {
  static FunctionArea area(Topic::TRACE_DOQVOLUMEDRIVER, "DOQVolumeDriver::execute() begins", "VolumeDriverAllocator");
  const CallMemory memory = openFunction(area, {{salary, "d"}, {percent, "d"}, {bandwidth, "d"}, {output, "d"}});
  Col* out = writableColumn(output, 0);
  if (!host::isFixedSize(out)) DOQ_RAISE(ERR_DOQ_COMM_COL_NOT_FIXED_SIZE_TYPE, {ErrArg("COL", host::name(out))});
  const uint32_t P = host::size(percent);
  // The extra percentage is for the part above the last bandwidth. Equality also means P is at
  // least 1, so P - 1 is a valid row.
  if (P != host::size(bandwidth) + 1)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE, {ErrArg("SIZE", static_cast<int>(P)), ErrArg("COL", host::name(percent)),
                                              ErrArg("APPEND", "percentCol->size() != bandwidthCol->size() + 1")});
  const uint32_t n = host::size(salary);
  host::resize(out, n);
  DOQ_TRACE(TRACE_DOQVOLUMEDRIVER, 3, "DOQVolumeDriver starts to calculate");
  Diagnose::ProfilerSection profile("executeVolumeDriver");
  double top = 0;
  if (!host::getDouble(percent, P - 1, top)) {
    DOQ_TRACE(TRACE_DOQVOLUMEDRIVER, 3, "percentcol call get failed");
    DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
  }
  const Col *s = salary, *p = percent, *b = bandwidth;
  runRowJobs(n, [=](uint32_t from, uint32_t to) {
    checkChunkStart(from, Topic::TRACE_DOQVOLUMEDRIVER);
    for (const Col* c : {s, p, b})
      if (host::typeCode(c) != KoltTypes::TYPE_DOUBLE)
        DOQ_RAISE(ERR_DOQ_COMM_UNSUPPORTED_COL_TYPE, {ErrArg("COL", host::name(c))});
    const Topic tp = Topic::TRACE_DOQVOLUMEDRIVER;
    const DOQVector<double> sal = readRange(s, from, to, tp, "valuecol call getNative failed");
    const DOQVector<double> pct = readRange(p, 0, P, tp, "percentcol call getNative failed");
    const DOQVector<double> bw = readRange(b, 0, P - 1, tp, "bandwidthcol call getNative failed");
    // A percentage of 1 or more is divided by 100 and a smaller one is taken as a fraction: 10
    // becomes 0.1, 0.1 stays, 1 becomes 0.01. A negative one raises only when a salary reaches its
    // bracket.
    auto rate = [](double g) {
      if (g < 0)
        DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
                  {ErrArg("COL", "percent"), ErrArg("APPEND", "A percentage must not be negative")});
      return g >= 1 ? g / 100 : g;
    };
    DOQVector<double> res(to - from);
    for (uint32_t i = 0; i < to - from; ++i) {
      double e = sal[i], overhead = 0;
      bool done = false;
      for (uint32_t k = 0; k + 1 < P; ++k) {
        const double g = rate(pct[k]);
        // A salary equal to the bandwidth ends here and leaves nothing for the next percentage.
        if (e <= bw[k]) {
          overhead += g * e;
          e -= bw[k];
          done = true;
          break;
        }
        overhead += bw[k] * g;
        e -= bw[k];
      }
      // Without bandwidths the loop above does not run: the whole salary takes the last
      // percentage, and one of zero or less gives 0.
      if (!done && e > 0) overhead += e * rate(top);
      res[i] = overhead;
    }
    writeRange(out, from, res);
  });
  DOQ_TRACE(TRACE_DOQVOLUMEDRIVER, 3, "DOQVolumeDriver calculation ends.");
}

}  // namespace businessFunctions
