#include "kernels/doqDepreciationKernel.h"

#include <algorithm>
#include <cmath>

#include "access/doqCommon.h"
#include "frame/doqDefines.h"
#include "kernels/doqKernelCommon.h"

namespace businessFunctions {

void depreciation(int method, const DepreciationInputs& in, DOQVector<double>& index, DOQVector<double>& amount) {
  const size_t n = in.asset.size();
  ScheduleRows rows(in.alloc, 2);
  auto emit = [&](double idx, double v) {
    index.push_back(idx);
    amount.push_back(v);
  };
  if (method == 0) {
    DOQ_TRACE(TRACE_DOQDEPRECIATION, 3, "Information: DOQDepreciationPop::execute_SLDepreciation starts.");
    if (n == 0) return;
    const int L = in.lifeOrRate.empty() ? 0 : wholeOf(in.lifeOrRate[0]);
    if (L < 1) badValue("LIFE", "Life should be positive");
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
    for (size_t r = 0; r < n; ++r) {
      const double A = in.asset[r];
      const double L = in.lifeOrRate[r];
      if (!(L >= 0)) badValue("LIFE", "Life should be positive");
      if (L > kMaxScheduleRows) badValue("LIFE", "Life is too large");
      const long long N = static_cast<long long>(std::ceil(L));
      const double D = static_cast<double>(N * (N + 1) / 2) + (L - static_cast<double>(N)) * static_cast<double>(N);
      rows.add(static_cast<long double>(N), "LIFE", L, r);
      for (long long k = 0; k < N; ++k) {
        pollCancelEvery(static_cast<uint64_t>(k));
        emit(static_cast<double>(r), (L - static_cast<double>(k)) / D * A);
      }
    }
  } else if (method == 2) {
    DOQ_TRACE(TRACE_DOQDEPRECIATION, 3, "Information: DOQDBDepreciationPop::execute_DBDepreciation starts.");
    for (size_t r = 0; r < n; ++r) {
      const double A = in.asset[r];
      if (A < 0) badValue(in.assetName, "Value should be positive");
      if (A == 0) continue;  // a NaN value writes its schedule of NaN amounts
      const int ind = wholeOf(in.indicator[r]);
      if (ind != 0 && ind != 1) badValue("INDICATOR", "Indicator should be in (0,1)");
      const int type = wholeOf(in.assetType[r]);
      if (type != 0 && type != 1) badValue("VALUETYPE", "Value type should be in (0,1)");
      const double rate = in.lifeOrRate[r];
      if (!(rate > 0)) badValue("RATE", "Rate should be positive");
      const int P = wholeOf(in.periods[r]);
      if (P > kMaxScheduleRows) badValue("PERIODS", "Number of periods is too large");
      double S = 0;
      if (type == 1 && ind == 0) badValue("INDICATOR", "Indicator can't be period when year method is year");
      // Monthly periods of a yearly rate: P / 12 + 1 whole years (none when
      // P / 12 is below zero), each written as 12 rows of a twelfth.
      const int years = P / 12 < 0 ? 0 : P / 12 + 1;
      const bool monthsOfYears = ind == 1 && type == 0;
      rows.add(monthsOfYears ? 12.0L * years : std::max(P, 0), "PERIODS", in.periods[r], r);
      if (!monthsOfYears) {
        for (int k = 0; k < P; ++k) {
          pollCancelEvery(static_cast<uint64_t>(k));
          const double amt = (A - S) * rate;
          emit(static_cast<double>(r), amt);
          S += amt;
        }
      } else {
        for (int y = 0; y < years; ++y) {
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
