#include "kernels/doqDepreciationKernel.h"

#include <algorithm>
#include <cmath>

#include "access/doqCommon.h"
#include "frame/doqDefines.h"
#include "kernels/doqKernelCommon.h"

namespace businessFunctions {

namespace {

// The rows declining balance writes for input row r (DBDEPRECIATION), after
// the row's checks in their order: false for a row that is refused, or with
// `raise` the row's error. A row with ASSET 0 writes none; a RATE above 1 is
// refused; PERIODS is read as a whole number cut toward zero.
bool decliningRows(const DepreciationInputs& in, size_t r, bool raise, long double& rows) {
  auto refuse = [raise](const std::string& col, const std::string& why) {
    if (raise) badValue(col, why);
    return false;
  };
  const double A = in.asset[r];
  if (A < 0) return refuse(in.assetName, "Value should be positive");
  rows = 0;
  if (A == 0) return true;  // a NaN value writes its schedule of NaN amounts
  const int ind = wholeOf(in.indicator[r]);
  if (ind != 0 && ind != 1) return refuse("INDICATOR", "Indicator should be in (0,1)");
  const int type = wholeOf(in.assetType[r]);
  if (type != 0 && type != 1) return refuse("VALUETYPE", "Value type should be in (0,1)");
  if (!(in.lifeOrRate[r] > 0)) return refuse("RATE", "Rate should be positive");
  // RATE is a fraction of what is left: above 1 a step would take more than
  // is left, and the schedule would swing between signs.
  if (in.lifeOrRate[r] > 1)
    return refuse("RATE", "The value " + numberText(in.lifeOrRate[r]) + " in input row " + std::to_string(r + 1) +
                              " is above 1 (RATE is a fraction: 0.2 is 20 %)");
  if (type == 1 && ind == 0) return refuse("INDICATOR", "Indicator can't be period when year method is year");
  const int P = wholeOf(in.periods[r]);
  // Monthly periods of a yearly rate: P / 12 + 1 whole years (none when
  // P / 12 is below zero), each written as 12 rows of a twelfth.
  rows = ind == 1 && type == 0 ? 12.0L * (P / 12 < 0 ? 0 : P / 12 + 1) : std::max(P, 0);
  return true;
}

// The rows sum of the years' digits writes for input row r: the life rounded
// up (none for a life of 0); false for a life below 0 or not a number, or
// with `raise` its error.
bool digitsRows(const DepreciationInputs& in, size_t r, bool raise, long double& rows) {
  const double L = in.lifeOrRate[r];
  if (!(L >= 0)) {
    if (raise) badValue("LIFE", "Life should be positive");
    return false;
  }
  rows = std::ceil(static_cast<long double>(L));
  return true;
}

}  // namespace

void depreciation(int method, const DepreciationInputs& in, DOQVector<double>& index, DOQVector<double>& amount) {
  const size_t n = in.asset.size();
  auto emit = [&](double idx, double v) {
    index.push_back(idx);
    amount.push_back(v);
  };
  // Sum of the years' digits and declining balance count their schedules
  // first, up to the first input row that is refused, and ask for their rows
  // before any is taken; then the rows of the input rows before a refused one
  // are written and the row's error is raised. The rows each input row writes:
  auto counted = [&](bool (*rowsOf)(const DepreciationInputs&, size_t, bool, long double&), const char* col,
                     const DOQVector<double>& asking, DOQVector<long double>& rowsOfRow) {
    ScheduleRows schedule(in.alloc, 2);
    rowsOfRow.reserve(n);
    for (long double k = 0; rowsOfRow.size() < n && rowsOf(in, rowsOfRow.size(), false, k);) {
      schedule.add(k, col, asking[rowsOfRow.size()], rowsOfRow.size());
      rowsOfRow.push_back(k);
    }
    schedule.ask();
    index.reserve(static_cast<size_t>(schedule.rows()));
    amount.reserve(static_cast<size_t>(schedule.rows()));
  };
  if (method == 0) {
    DOQ_TRACE(TRACE_DOQDEPRECIATION, 3, "Information: DOQDepreciationPop::execute_SLDepreciation starts.");
    if (n == 0) return;
    const int L = in.lifeOrRate.empty() ? 0 : wholeOf(in.lifeOrRate[0]);
    if (L < 1) badValue("LIFE", "Life should be positive");
    index.reserve(n);  // one row per input row
    amount.reserve(n);
    double A = 0, d = 0, T = 0;
    bool started = false;
    for (size_t i = 0; i < n; ++i) {
      if (in.asset[i] != 0) {
        A = in.asset[i];
        d = (1.0 / L) * A;
        const int ind = wholeOf(in.indicator[i]);
        if (ind == 1)
          d /= 12;
        else if (ind != 0)
          badValue("INDICATOR", "Indicator should be in (0,1)");
        T = 0;
        started = true;
      }
      if (!started) {
        emit(static_cast<double>(i), 0);
        continue;
      }
      T += d;
      double v;
      if (T <= A)
        v = d;
      else if (T - A < d)
        v = A - (T - d);
      else
        v = 0;
      emit(static_cast<double>(i), v);
    }
  } else if (method == 1) {
    DOQ_TRACE(TRACE_DOQDEPRECIATION, 3, "Information: DOQDepreciationPop::execute_SOYDepreciation starts.");
    DOQVector<long double> rowsOfRow;
    counted(digitsRows, "LIFE", in.lifeOrRate, rowsOfRow);
    for (size_t r = 0; r < n; ++r) {
      if (r == rowsOfRow.size()) {
        long double unused = 0;
        digitsRows(in, r, true, unused);  // raises the row's error
        DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
      }
      const double A = in.asset[r];
      const double L = in.lifeOrRate[r];
      const long long N = static_cast<long long>(rowsOfRow[r]);
      const double D = static_cast<double>(N * (N + 1) / 2) + (L - static_cast<double>(N)) * static_cast<double>(N);
      for (long long k = 0; k < N; ++k) {
        pollCancelEvery(static_cast<uint64_t>(k));
        emit(static_cast<double>(r), (L - static_cast<double>(k)) / D * A);
      }
    }
  } else if (method == 2) {
    DOQ_TRACE(TRACE_DOQDEPRECIATION, 3, "Information: DOQDBDepreciationPop::execute_DBDepreciation starts.");
    DOQVector<long double> rowsOfRow;
    counted(decliningRows, "PERIODS", in.periods, rowsOfRow);
    for (size_t r = 0; r < n; ++r) {
      if (r == rowsOfRow.size()) {
        long double unused = 0;
        decliningRows(in, r, true, unused);  // raises the row's error
        DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
      }
      const double A = in.asset[r];
      if (A == 0) continue;
      const double rate = in.lifeOrRate[r];
      const int P = wholeOf(in.periods[r]);
      double S = 0;
      if (!(wholeOf(in.indicator[r]) == 1 && wholeOf(in.assetType[r]) == 0)) {
        for (int k = 0; k < P; ++k) {
          pollCancelEvery(static_cast<uint64_t>(k));
          const double amt = (A - S) * rate;
          emit(static_cast<double>(r), amt);
          S += amt;
        }
      } else {
        for (long long y = 0; y < static_cast<long long>(rowsOfRow[r]) / 12; ++y) {
          pollCancelEvery(static_cast<uint64_t>(y), 512);
          const double yearly = (A - S) * rate;
          for (int m = 0; m < 12; ++m) emit(static_cast<double>(r), yearly / 12);
          S += yearly;
        }
      }
    }
  } else {
    badValue("METHOD", "Method should be in (0,1,2)");
  }
}

}  // namespace businessFunctions
