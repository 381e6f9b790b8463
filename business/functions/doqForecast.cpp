// FORECAST: completes a planning year from actuals, budgets and a method.
#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "functions/doqPlanning.h"
#include "qtk/exception.h"

namespace businessFunctions {

namespace {

// Fills a planning year row by row, keeping actuals where a row is flagged 0 and computing a value
// by the chosen method where it is flagged 1. The entry point checks the columns, copies their
// cells into one plain data struct and hands it to a single function that switches on the method.
// That function appends labels and values in step, with subtotals on total rows. The entry point
// guards both vectors, so rows finished before a failure are kept, and writes them out at the end.
struct ForecastData {
  // Its size sets the number of output rows. The other vectors may be shorter, so test a row index
  // against them unless execute has already compared the sizes.
  DOQVector<std::string> period;
  DOQVector<double> budget, actual, override_, days;
  // flag holds 0 for actual and 1 for forecast rows. periodEnd holds 1 where a planning period
  // ends and is filled for methods 6 and 7 only.
  DOQVector<int> flag, periodsNum, periodEnd;
  std::string periodName, budgetName, actualName, flagName, overrideName, periodsNumName;
};

bool isTotal(const std::string& s) { return s == "TOTAL" || s == "YEAR"; }

[[noreturn]] void sizeLess(const std::string& a, const std::string& b) {
  DOQ_RAISE(ERR_DOQ_FCST_COL_SIZE_LESS, {ErrArg("COL1", a), ErrArg("COL2", b)});
}

[[noreturn]] void badFlag(const ForecastData& d) {
  DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE, {ErrArg("COL", d.flagName), ErrArg("APPEND", "AFflag should be in (0,1)")});
}

// The value is tested only when a row is looked at, so in some methods earlier rows are already
// out when a bad flag raises.
int flagOf(const ForecastData& d, size_t i) {
  const int f = i < d.flag.size() ? d.flag[i] : 0;  // rows beyond AFFLAG count as actual rows
  if (f != 0 && f != 1) badFlag(d);
  return f;
}

double actualOf(const ForecastData& d, size_t i) {
  if (i >= d.actual.size()) sizeLess(d.actualName, d.periodName);
  return d.actual[i];
}

// Counts of zero or less pass through: method 4 refuses them itself, and method 5 falls back to
// the last actual row.
int periodsNumOf(const ForecastData& d, size_t i) {
  if (i >= d.periodsNum.size()) sizeLess(d.periodsNumName, d.periodName);
  const int m = d.periodsNum[i];
  if (m > static_cast<int>(d.actual.size())) DOQ_RAISE(ERR_DOQ_FCST_INVALID_PRD_NUM);
  return m;
}

// The last m actual-flagged data rows of the ACTUAL range, oldest first: the
// rows methods 4 and 5 average or fit, whatever the cells of forecast rows
// among them hold.
DOQVector<long> lastActualRows(const ForecastData& d, int m) {
  DOQVector<long> rows;
  const long want = std::max(m, 0);
  // Walks back from the end of the range. Flags 0, 0, 1, 0 on data rows with m = 2 find rows 3 and
  // 1, which are turned round to 1 and 3 below. An m of zero or less gives an empty list.
  for (long i = static_cast<long>(std::min(d.actual.size(), d.period.size())); i-- > 0 && long(rows.size()) < want;)
    if (!isTotal(d.period[i]) && flagOf(d, i) == 0) rows.push_back(i);
  if (long(rows.size()) < want)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", d.periodsNumName),
               ErrArg("APPEND", "Period number should not be greater than the number of actual rows")});
  std::reverse(rows.begin(), rows.end());
  return rows;
}

// A row without a DAYS cell counts as 0 days.
double dayOf(const ForecastData& d, long i) { return i >= 0 && i < static_cast<long>(d.days.size()) ? d.days[i] : 0; }

// Fits y = a + b * x through the first count points. It returns false and leaves a and b alone
// when there are no points or all x are equal, since the slope would divide by zero. For x of 0,
// 1, 2 and y of 10, 20, 30, b is 20 / 2 = 10 and a is 20 - 10 = 10.
bool LeastSquare(int count, const DOQVector<double>& x, const DOQVector<double>& y, double& a, double& b) {
  if (count <= 0) return false;
  double sx = 0, sy = 0;
  for (int k = 0; k < count; ++k) {
    sx += x[k];
    sy += y[k];
  }
  const double mx = sx / count, my = sy / count;
  double sxy = 0, sxx = 0;
  for (int k = 0; k < count; ++k) {
    sxy += (y[k] - my) * (x[k] - mx);
    sxx += (x[k] - mx) * (x[k] - mx);
  }
  if (sxx == 0) return false;
  b = sxy / sxx;
  a = my - b * mx;
  return true;
}

}  // namespace

// The rows in order: RE_PERIOD and FORECAST of row i are appended once the
// row's value is known, so that a failing row leaves the rows before it. A
// division by a zero sum or count is not tested: its infinity or NaN is the
// row's value.
static void forecastValues(int method, int indicator, const void* dataPtr, DOQVector<std::string>& labels,
                           DOQVector<double>& out) {
  const ForecastData& d = *static_cast<const ForecastData*>(dataPtr);
  const size_t n = d.period.size();
  const size_t nB = d.budget.size(), nA = d.actual.size();
  // Runs from one total row to the next: 10, 20, TOTAL, 5, YEAR write 30 and then 5.
  double subtotal = 0;
  // Writes a data row's value or a total row's subtotal.
  auto emit = [&](size_t i, const std::function<double()>& value) {
    if (isTotal(d.period[i])) {
      labels.push_back(d.period[i]);
      out.push_back(subtotal);
      subtotal = 0;
      return;
    }
    // Computed before either push, so a raise leaves labels and out at the same length. Total rows
    // have returned by now and do not call value.
    const double v = value();
    labels.push_back(d.period[i]);
    out.push_back(v);
    subtotal += v;
  };
  auto budgetOf = [&](size_t i) {
    if (i >= nB) sizeLess(d.budgetName, d.periodName);
    return d.budget[i];
  };
  switch (method) {
    case 0:
      for (size_t i = 0; i < n; ++i) emit(i, [&] { return flagOf(d, i) == 1 ? budgetOf(i) : actualOf(d, i); });
      break;
    case 1: {
      // Overrides are taken in turn, one per forecast row, not by row number: flags 0, 1, 1 use
      // override cells 0 and 1.
      size_t k = 0;
      for (size_t i = 0; i < n; ++i)
        emit(i, [&] {
          if (flagOf(d, i) == 0) return actualOf(d, i);
          if (k >= d.override_.size()) sizeLess(d.overrideName, d.periodName);
          return d.override_[k++];
        });
      break;
    }
    case 2: {
      // Forecast budgets are scaled by the ratio of actuals to budget in the rows flagged actual:
      // 110 against 100 turns a budget of 50 into 55.
      double SB = 0, SA = 0;
      for (size_t i = 0; i < std::min(nA, n); ++i)
        if (flagOf(d, i) == 0) {
          SB += d.budget[i];
          SA += d.actual[i];
        }
      for (size_t i = 0; i < n; ++i)
        emit(i, [&] { return flagOf(d, i) == 1 ? SA * d.budget[i] / SB : actualOf(d, i); });
      break;
    }
    case 3:
    case 8: {
      // The whole budget TB is the goal, and what the actuals leave of it is spread over the
      // forecast rows by their budgets. Budgets 100, 100, 50 and 150 with actuals 120 and 90 leave
      // 400 - 210 = 190, so the last two rows get 190 x 50 / 200 = 47.5 and 142.5.
      double TB = 0, TBA = 0, TA = 0;
      long forecastRows = 0;
      for (size_t i = 0; i < n; ++i) {
        if (isTotal(d.period[i])) continue;
        TB += d.budget[i];
        if (flagOf(d, i) == 0) {
          TBA += d.budget[i];
          TA += actualOf(d, i);
        } else {
          ++forecastRows;
        }
      }
      for (size_t i = 0; i < n; ++i)
        emit(i, [&] {
          if (flagOf(d, i) == 0) return actualOf(d, i);
          // Without forecast budget the remaining goal is shared by the forecast rows.
          return TB != TBA ? (TB - TA) * d.budget[i] / (TB - TBA) : (TB - TA) / static_cast<double>(forecastRows);
        });
      break;
    }
    case 6:
    case 7: {
      // The goal is shared as in methods 3 and 8, but within each planning period. Slot p collects
      // one period's sums, and L the row that ends it; L stays -1 for rows after the last mark.
      DOQVector<double> B(1, 0), BA(1, 0), A(1, 0);
      DOQVector<long> L(1, -1), F(1, 0);
      size_t p = 0;
      for (size_t i = 0; i < n; ++i) {
        const int f = flagOf(d, i);
        // Both loops pass over total rows before looking at an end mark, so TOTAL followed
        // directly by YEAR opens no empty period.
        if (isTotal(d.period[i])) continue;
        B[p] += d.budget[i];
        if (f == 0) {
          BA[p] += d.budget[i];
          A[p] += actualOf(d, i);
        } else {
          ++F[p];
        }
        if (i < d.periodEnd.size() && d.periodEnd[i] == 1) {
          L[p] = static_cast<long>(i);
          ++p;
          B.push_back(0), BA.push_back(0), A.push_back(0), L.push_back(-1), F.push_back(0);
        }
      }
      p = 0;
      for (size_t i = 0; i < n; ++i) {
        if (isTotal(d.period[i])) {
          emit(i, [] { return 0.0; });
          continue;
        }
        const size_t q = p;
        emit(i, [&] {
          if (flagOf(d, i) == 0) return actualOf(d, i);
          // L is 0 only where row 0 is a whole period by itself; a forecast row there keeps its
          // budget.
          if (L[q] == 0) return d.budget[i];
          if (B[q] != BA[q]) return (B[q] - A[q]) * d.budget[i] / (B[q] - BA[q]);
          return (BA[q] - A[q]) / static_cast<double>(F[q]);
        });
        // Moves on only after the end row has its value, in step with how the first loop filled
        // the slots.
        if (L[p] == static_cast<long>(i)) ++p;
      }
      break;
    }
    case 4: {
      // The flags of the actual range are tested before any row is written.
      for (size_t i = 0; i < std::min(nA, n); ++i) flagOf(d, i);
      for (size_t i = 0; i < n; ++i)
        emit(i, [&] {
          if (flagOf(d, i) == 0) return actualOf(d, i);
          const int m = periodsNumOf(d, i);
          if (m < 1)
            DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
                      {ErrArg("COL", d.periodsNumName), ErrArg("APPEND", "Period number should be greater than 0")});
          // The average of the last m actual rows (per day with INDICATOR 1).
          double S = 0, D = 0;
          for (const long r : lastActualRows(d, m)) {
            S += d.actual[r];
            D += dayOf(d, r);
          }
          // lastActualRows returns exactly m rows, so S / m is their mean. With INDICATOR 1,
          // actuals of 310 over 31 days and 280 over 28 give 590 / 59 = 10 a day, or 300 for a row
          // of 30 days.
          return indicator == 0 ? S / m : (S / D) * dayOf(d, static_cast<long>(i));
        });
      break;
    }
    case 5: {
      for (size_t i = 0; i < n; ++i)
        emit(i, [&] {
          if (flagOf(d, i) == 0) return actualOf(d, i);
          const int m = periodsNumOf(d, i);
          // Only counts below 1 get here with an empty ACTUAL, as periodsNumOf refuses larger
          // ones.
          if (nA == 0) sizeLess(d.actualName, d.periodsNumName);
          // The trend through the last m actual rows; below two of them, the
          // last actual row's value (per day with INDICATOR 1).
          const DOQVector<long> rows = lastActualRows(d, std::max(m, 1));
          // At least one row was asked for, so front and back exist. Distances on the x axis are
          // measured from base.
          const long base = rows.front(), last = rows.back();
          const long fitted = m >= 2 ? m : 0;
          DOQVector<double> x(fitted), y(fitted);
          double run = 0;
          long next = base;
          for (long k = 0; k < fitted; ++k) {
            y[k] = d.actual[rows[k]];
            // next does not restart, so the days of rows between fitted ones count too: days 31,
            // 28, 31 with rows 0 and 2 fitted give x of 31 and 90.
            for (; next <= rows[k]; ++next) run += dayOf(d, next);
            x[k] = indicator == 0 ? static_cast<double>(rows[k] - base) : run;
          }
          double a = 0, b = 0;
          const bool fit = m >= 2 && LeastSquare(m, x, y, a, b);
          // Actuals 10, 20, 30 in rows 0 to 2 put row 3 at 10 + 10 x 3 = 40.
          if (indicator == 0) return fit ? a + b * (static_cast<double>(i) - base) : d.actual[last];
          if (fit) {
            double X = 0;
            if (static_cast<long>(i) >= base)
              for (long k = base; k <= static_cast<long>(i); ++k) X += dayOf(d, k);
            return a + b * X;
          }
          // Without a fitted line the last actual row's daily value is carried over: 310 in 31
          // days makes 300 for 30 days.
          return dayOf(d, static_cast<long>(i)) * d.actual[last] / dayOf(d, last);
        });
      break;
    }
  }
}

namespace {
// AFFLAG into the flag work array. Where the methods that work over the
// flags (2, 3, 4, 5 and 8) cannot get the array, the memory error names the
// columns to check.
void readFlags(ForecastData& d, const Col* afFlag, uint32_t nF, int method) {
  const bool workArray = method == 2 || method == 3 || method == 4 || method == 5 || method == 8;
  try {
    const DOQVector<double> flags = readRange(afFlag, 0, nF, Topic::TRACE_DOQFORECAST, "afFlag->getNative failed.");
    d.flag.assign(flags.begin(), flags.end());
  } catch (const qtk::bad_alloc&) {
    if (!workArray) throw;
    DOQ_RAISE(ERR_DOQ_MEMORY_ERROR, {ErrArg("VAL", "Check the actual/forecast column")});
  } catch (const std::bad_alloc&) {
    if (!workArray) throw;
    DOQ_RAISE(ERR_DOQ_MEMORY_ERROR, {ErrArg("VAL", "Check the actual/forecast column")});
  }
}
}  // namespace

void DOQForecast::execute() {
  static FunctionArea area(Topic::TRACE_DOQFORECAST, "Information: DOQForecast::execute() begin", "ForecastAllocator",
                           AllocatorMade::AtLoad);
  const CallMemory memory = openFunction(area, {});
  if (method < 0 || method > 8) DOQ_RAISE(ERR_DOQ_FCST_INVALID_METHOD);
  if (indicator != 0 && indicator != 1) DOQ_RAISE(ERR_DOQ_FCST_INVALID_INDICATOR);
  checkTypes({{period, "S"}, {budget, "d"}, {actual, "d"}, {afFlag, "I"}});
  if (method == 4 || method == 5 || method == 6) checkTypes({{periodsNum, "I"}});
  if (method == 1) checkTypes({{override_, "d"}});
  if (indicator == 1) checkTypes({{days, "I"}});
  checkTypes({{periodsFlag, "I"}, {result, "Sd"}});
  Col* rePeriod = writableColumn(result, 0);
  Col* forecast = writableColumn(result, 1);
  const Topic tp = Topic::TRACE_DOQFORECAST;
  ForecastData d;
  const uint32_t n = host::size(period), nB = host::size(budget), nA = host::size(actual), nF = host::size(afFlag);
  d.periodName = host::name(period);
  d.budgetName = host::name(budget);
  d.actualName = host::name(actual);
  d.flagName = host::name(afFlag);
  // Method 0 compares BUDGET with AFFLAG first.
  if (method == 0 && nB < nF)
    DOQ_RAISE(ERR_DOQ_FCST_COL_SIZE_LESS, {ErrArg("COL1", d.budgetName), ErrArg("COL2", d.flagName)});
  if (n < nF) DOQ_RAISE(ERR_DOQ_FCST_COL_SIZE_LESS, {ErrArg("COL1", d.periodName), ErrArg("COL2", d.flagName)});
  // forecastValues indexes the budget by row without a bounds test in these methods, so the sizes
  // must match before it runs.
  if (method == 2 || method == 3 || method == 6 || method == 7 || method == 8)
    if (n != nB)
      DOQ_RAISE(ERR_DOQ_COMM_COL_SIZE_NOT_EQUAL_2, {ErrArg("COL1", d.periodName), ErrArg("COL2", d.budgetName)});
  d.period.resize(n);
  for (uint32_t i = 0; i < n; ++i) d.period[i] = cellString(period, i);
  d.budget = readRange(budget, 0, nB, tp, "budget->getNative failed.");
  d.actual = readRange(actual, 0, nA, tp, "actual->getNative failed.");
  readFlags(d, afFlag, nF, method);
  if (method == 1) {
    d.overrideName = host::name(override_);
    d.override_ = readRange(override_, 0, host::size(override_), tp, "override->getNative failed.");
  }
  if (method == 4 || method == 5) {
    d.periodsNumName = host::name(periodsNum);
    const DOQVector<double> pn = readRange(periodsNum, 0, host::size(periodsNum), tp, "periodsNum->getNative failed.");
    d.periodsNum.assign(pn.begin(), pn.end());
    // Method 4 requires DAYS even with INDICATOR 0. Method 5 can go on with an empty list, where
    // dayOf gives 0 for each row.
    if (days == nullptr && method == 4) {
      DOQ_TRACE(TRACE_DOQFORECAST, 3, "dayscol is NULL");
      DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
    }
    if (days != nullptr) d.days = readRange(days, 0, std::min(host::size(days), n), tp, "dayscol->getNative failed.");
  }
  if (method == 6) {
    const DOQVector<double> pf =
        readRange(periodsFlag, 0, std::min(host::size(periodsFlag), n), tp, "periodsFlagCol->getNative failed.");
    d.periodEnd.assign(pf.begin(), pf.end());
  } else if (method == 7) {
    // The row before a total row ends a period: JAN, FEB, TOTAL give 0, 1, 0. A total in row 0 has
    // no row before it and marks nothing.
    d.periodEnd.assign(n, 0);
    for (uint32_t i = 1; i < n; ++i)
      if (isTotal(d.period[i])) d.periodEnd[i - 1] = 1;
  }
  // Methods 0 and 1 size both columns first; the others write their rows
  // without sizing. Either way a failing row leaves the rows before it.
  const KeptRows kept = method == 0 || method == 1 ? KeptRows::Into : KeptRows::Exactly;
  if (kept == KeptRows::Into) {
    host::resize(rePeriod, n);
    host::resize(forecast, n);
  }
  DOQVector<std::string> labels;
  DOQVector<double> values;
  labels.reserve(n);
  values.reserve(n);
  // Both guards are declared after the vectors, so they go out of scope while the rows still
  // exist.
  const RowsKeptOnFailure keepLabels(rePeriod, labels, kept);
  const RowsKeptOnFailure keepValues(forecast, values, kept);
  forecastValues(method, indicator, &d, labels, values);
  writeTexts(rePeriod, labels);
  writeColumn(forecast, values);
}

}  // namespace businessFunctions
