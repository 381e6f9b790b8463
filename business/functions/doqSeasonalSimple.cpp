// SEASONALSIMPLE and the decomposition routines.
#include <algorithm>
#include <cmath>
#include <functional>

#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "functions/doqSeasonal.h"

namespace businessFunctions {

namespace {

// Forecasts a seasonal series: execute() decodes a six-digit method code, derives one factor per
// phase of the period from the history, divides the history by these factors for most trend
// choices, fits a trend and multiplies its continuation by the factors again. MovingAverage and
// MedialAverage share ratioIndex, while AverageYear and TypicalYear work from cycle means and
// phase means. Position i belongs to phase i % p in every step, so history and forecast must be
// counted from the same start. A failed divisor test ends the call through zeroDivisor, which
// traces the reason before it raises.
[[noreturn]] void zeroDivisor(const char* text) {
  DOQ_TRACE(TRACE_DOQSEASONALSIMPLE, 3, text);
  DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
}

// Ratio to a centred window value (sum, or sum without the extremes) and the
// normalised index of the phases.
void ratioIndex(const DOQVector<double>& y, long n, long p, bool medial, DOQVector<double>& index) {
  // r stays 0 at positions near the ends where no full window fits, so these add nothing to the
  // phase sums below.
  DOQVector<double> r(n, 0.0), W(n + 1, 0.0);
  const long h = p / 2;
  for (long i = 0; i + p <= n; ++i) {
    pollCancel();
    double s = 0, lo = y[i], hi = y[i];
    for (long k = i; k < i + p; ++k) {
      s += y[k];
      lo = std::min(lo, y[k]);
      hi = std::max(hi, y[k]);
    }
    // The sum of y[i] .. y[i + p - 1] is kept at the window's middle position. The medial case
    // takes out one lowest and one highest value, even if they occur twice: 3, 9, 4, 5, 4 gives 25
    // - 3 - 9 = 13.
    W[h + i] = medial ? s - lo - hi : s;
  }
  if (p % 2 == 1) {
    for (long k = h; k <= n - 1 - h; ++k) {
      // The divisor is p in the medial case too, although two values are gone: a constant factor
      // on all ratios cancels when the index is divided by its mean.
      const double a = W[k] / p;
      if (a == 0) zeroDivisor("mv[index] is zero, can't divide by zero.");
      r[k] = y[k] / a;
    }
  } else {
    for (long k = h; k <= n - p; ++k) {
      // An even window has no middle value, so two neighbouring windows are averaged. For p = 4,
      // W[k] covers k-2 .. k+1 and W[k+1] covers k-1 .. k+2; in the plain case the weights are 1,
      // 2, 2, 2, 1 over 8, centred on k.
      const double a = (W[k] + W[k + 1]) / (2.0 * p);
      if (a == 0) zeroDivisor("mv[index] is zero, can't divide by zero.");
      r[k] = y[k] / a;
    }
  }
  index.assign(p, 0.0);
  for (long j = 0; j < n; ++j) index[j % p] += r[j];
  double mean = 0;
  for (double& x : index) {
    x /= static_cast<double>(n / p);
    mean += x;
  }
  mean /= p;
  // The mean is also 0 when no ratio was formed, as with n = p = 4, where the loop over k would
  // run from 2 to 0. Dividing by it makes the factors average 1.
  if (mean == 0) zeroDivisor("ratio is zero, can't divide by zero.");
  for (double& x : index) x /= mean;
}

// General least squares of a quadratic a + b x + c x^2 over x = 0 .. n-1.
void leastSquare2(const DOQVector<double>& y, long n, double& a, double& b, double& c) {
  double S[5] = {0, 0, 0, 0, 0}, R[3] = {0, 0, 0};
  for (long i = 0; i < n; ++i) {
    // x runs through the powers of i, so S[k] sums i^k and R[k] sums y[i] * i^k. For n = 3, S
    // becomes 3, 3, 5, 9, 17.
    double x = 1;
    for (int k = 0; k < 5; ++k) {
      S[k] += x;
      if (k < 3) R[k] += x * y[i];
      x *= static_cast<double>(i);
    }
  }
  // Normal equations [S0 S1 S2; S1 S2 S3; S2 S3 S4] (a b c) = R, by Cramer's rule.
  auto det = [](double m00, double m01, double m02, double m10, double m11, double m12, double m20, double m21,
                double m22) {
    return m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) + m02 * (m10 * m21 - m11 * m20);
  };
  const double D = det(S[0], S[1], S[2], S[1], S[2], S[3], S[2], S[3], S[4]);
  // Three points are the minimum: n = 3 gives D = 4, while one or two points give exactly 0 and
  // raise. Sums that overflow are caught by the finite test.
  if (D == 0 || !std::isfinite(D)) zeroDivisor("temp is zero, can't divide by zero.");
  a = det(R[0], S[1], S[2], R[1], S[2], S[3], R[2], S[3], S[4]) / D;
  b = det(S[0], R[0], S[2], S[1], R[1], S[3], S[2], R[2], S[4]) / D;
  c = det(S[0], S[1], R[0], S[1], S[2], R[1], S[2], S[3], R[2]) / D;
}

}  // namespace

void DOQSeasonalSimple::MovingAverage(const DOQVector<double>& y, long n, long p, DOQVector<double>& index) {
  ratioIndex(y, n, p, false, index);
}

void DOQSeasonalSimple::MedialAverage(const DOQVector<double>& y, long n, long p, DOQVector<double>& index) {
  ratioIndex(y, n, p, true, index);
}

void DOQSeasonalSimple::AverageYear(const DOQVector<double>& y, long n, long p, DOQVector<double>& index) {
  // a counts the cycles including a partial last one. With n = 10 and p = 4 there are c = 2 whole
  // cycles, rem = 2 and a = 3.
  const long c = n / p, rem = n % p, a = c + (rem > 0 ? 1 : 0);
  index.assign(p, 0.0);
  for (long cyc = 0; cyc < a; ++cyc) {
    const long from = cyc * p, to = std::min(n, from + p);
    double s = 0;
    for (long i = from; i < to; ++i) s += y[i];
    // Each value is related to the mean of its own cycle, which takes out the level of that cycle.
    // The partial cycle is averaged over its rem values only.
    const double mean = s / static_cast<double>(rem > 0 && cyc == a - 1 ? rem : p);
    for (long i = from; i < to; ++i) index[i % p] += y[i] / mean;
  }
  double sum = 0;
  for (long k = 0; k < p; ++k) {
    // Only the first rem phases occur in the partial cycle: for n = 10 and p = 4, phases 0 and 1
    // are averaged over 3 cycles, phases 2 and 3 over 2.
    index[k] /= static_cast<double>(rem == 0 || k < rem ? a : a - 1);
    sum += index[k];
  }
  for (double& x : index) x = x * p / sum;
}

void DOQSeasonalSimple::TypicalYear(const DOQVector<double>& y, long n, long p, bool multiplicative,
                                    DOQVector<double>& index) {
  const long c = n / p, rem = n % p;
  index.assign(p, 0.0);
  for (long i = 0; i < n; ++i) index[i % p] += y[i];
  double sum = 0;
  for (long k = 0; k < p; ++k) {
    index[k] /= static_cast<double>(k < rem ? c + 1 : c);
    sum += index[k];
  }
  // Multiplicative factors are scaled to average 1, additive ones shifted to sum to 0. Phase means
  // 2, 4, 6 become 0.5, 1, 1.5 or -2, 0, 2.
  for (double& x : index) x = multiplicative ? x * p / sum : x - sum / p;
}

void DOQSeasonalSimple::AdjustOriginal(DOQVector<double>& y, long n, const DOQVector<double>& index, long p,
                                       bool multiplicative) {
  // Works in place, so a zero factor met at position i raises with the values before i already
  // divided.
  for (long i = 0; i < n; ++i) {
    if (multiplicative) {
      if (index[i % p] == 0) zeroDivisor("seasonalFactor[index%periods] is zero, the divisor can't be zero.");
      y[i] /= index[i % p];
    } else {
      y[i] -= index[i % p];
    }
  }
}

// Picks a function T of the position (1 and 2 a straight line, 3 the mean, 4 a quadratic) and
// evaluates it from position n on, or from 0 with wholeHorizon.
void DOQSeasonalSimple::Trend(int method, const DOQVector<double>& y, long n, long f, DOQVector<double>& trend,
                              bool wholeHorizon) {
  std::function<double(double)> T;
  if (method == 1 || method == 2) {
    if (n < 1) zeroDivisor("denominator is zero, can't divide by zero.");
    double mx = 0, my = 0;
    for (long i = 0; i < n; ++i) {
      mx += static_cast<double>(i);
      my += y[i];
    }
    mx /= n;
    my /= n;
    double sxy = 0, sxx = 0;
    for (long i = 0; i < n; ++i) {
      sxy += (y[i] - my) * (i - mx);
      sxx += (i - mx) * (i - mx);
    }
    // A single value has no spread in x, so no slope can be fitted.
    if (sxx == 0) zeroDivisor("denominator is zero, can't divide by zero.");
    const double b = sxy / sxx, a = my - b * mx;
    T = [a, b](double x) { return a + b * x; };
  } else if (method == 3) {
    if (n == 0) zeroDivisor("size is zero, the divisor can't be zero.");
    double s = 0;
    for (long i = 0; i < n; ++i) s += y[i];
    const double mean = s / n;
    T = [mean](double) { return mean; };
  } else if (method == 4) {
    double a = 0, b = 0, c = 0;
    leastSquare2(y, n, a, b, c);
    T = [a, b, c](double x) { return a + b * x + c * x * x; };
  } else {
    DOQ_RAISE(ERR_DOQ_SS_INVALID_METHOD_6);
  }
  trend.clear();
  trend.reserve(static_cast<size_t>(std::max(n + f - (wholeHorizon ? 0 : n), 0L)));
  for (long j = wholeHorizon ? 0 : n; j < n + f; ++j) {
    pollCancelEvery(static_cast<uint64_t>(j));
    trend.push_back(T(static_cast<double>(j)));
  }
}

void DOQSeasonalSimple::AdjustTrend(DOQVector<double>& trend, long n, long f, const DOQVector<double>& index, long p,
                                    bool multiplicative, bool wholeHorizon) {
  if (!wholeHorizon) {
    for (long k = 0; k < f; ++k) {
      pollCancelEvery(static_cast<uint64_t>(k));
      // Entry k stands for position n + k. With n = 10 and p = 4 the first forecast row takes
      // phase 2, going on where the history stopped.
      trend[k] *= index[(n + k) % p];
    }
    return;
  }
  for (long j = 0; j < n + f; ++j) {
    pollCancelEvery(static_cast<uint64_t>(j));
    if (multiplicative)
      trend[j] *= index[j % p];
    else
      trend[j] += index[j % p];
  }
}

void DOQSeasonalSimple::execute() {
  static FunctionArea area(Topic::TRACE_DOQSEASONALSIMPLE, "DOQSeasonalSimple::execute() begin.",
                           "SeasonalSimpleAllocator", AllocatorMade::AtLoad);
  const CallMemory alloc = openFunction(
      area, {{method, "d"}, {flag, "d"}, {original, "d"}, {periodNumber, "d"}, {forecastPeriods, "d"}, {output, "d"}});
  Col* out = writableColumn(output, 0);
  const long p = cellInt(periodNumber, 0);
  const int m = cellInt(method, 0);
  if (m < 100000 || m > 300000) DOQ_RAISE(ERR_DOQ_SS_INVALID_METHOD_CMBNTN);
  if (m / 100000 != 1) DOQ_RAISE(ERR_DOQ_SS_INVALID_METHOD_1);
  // The digits after the leading 1 are split off one by one: 120113 gives d2 = 2, d3 = 0, d4 = 1,
  // d5 = 1, d6 = 3, a moving average index with a mean trend. d3 is checked for range but selects
  // nothing below.
  int c = m - 100000;
  const int d2 = c / 10000;
  c %= 10000;
  const int d3 = c / 1000;
  c %= 1000;
  const int d4 = c / 100, d5 = (c % 100) / 10, d6 = c % 10;
  if (d2 > 4) DOQ_RAISE(ERR_DOQ_SS_INVALID_METHOD_2);
  if (d3 > 4) DOQ_RAISE(ERR_DOQ_SS_INVALID_METHOD_3);
  if (d4 != 1) DOQ_RAISE(ERR_DOQ_SS_INVALID_METHOD_4);
  if (d5 != 1) DOQ_RAISE(ERR_DOQ_SS_INVALID_METHOD_5);
  if (d6 > 4) DOQ_RAISE(ERR_DOQ_SS_INVALID_METHOD_6);
  const long f = cellInt(forecastPeriods, 0);
  const long n = host::size(original);
  if (n == 0)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE,
              {ErrArg("SIZE", 0), ErrArg("COL", host::name(original)), ErrArg("APPEND", "It needs at least one row")});
  DOQVector<double> y = readRange(original, 0, static_cast<uint32_t>(n), Topic::TRACE_DOQSEASONALSIMPLE,
                                  "The third parameter: originals getNative failed.");
  DOQ_TRACE(TRACE_DOQSEASONALSIMPLE, 3, "DOQSeasonalSimple::Multiplicative() begins.");
  // Must come before the index routines, which divide by p and take positions modulo p.
  if (p < 1) DOQ_RAISE(ERR_DOQ_SC_INVALID_PERIOD_NUM);
  // The phase averages need at least one whole cycle of history.
  if (n < p)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_SIZE, {ErrArg("SIZE", static_cast<int>(n)), ErrArg("COL", host::name(original)),
                                              ErrArg("APPEND", "It should hold at least one whole cycle")});
  DOQVector<double> index;
  // d2 = 0 passes the range check above and is refused here, after the input was read.
  switch (d2) {
    case 1:
      MedialAverage(y, n, p, index);
      break;
    case 2:
      MovingAverage(y, n, p, index);
      break;
    case 3:
      AverageYear(y, n, p, index);
      break;
    case 4:
      TypicalYear(y, n, p, true, index);
      break;
    default:
      DOQ_RAISE(ERR_DOQ_SS_INVALID_METHOD_2);
  }
  // The index has one entry per phase (PERIODNUMBER is at least 1 here).
  if (index.empty())
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", "period_numberCol"), ErrArg("APPEND", "period_numberCol can not be 0.")});
  // Trend choice 2 fits its line to the history as read; the others fit the deseasonalised values.
  // Both forecasts get the seasonal factors afterwards.
  if (d6 != 2) {
    DOQ_TRACE(TRACE_DOQSEASONALSIMPLE, 3, "Information: DOQSeasonalSimplePop::AdjustOriginal begins.");
    AdjustOriginal(y, n, index, p, true);
    DOQ_TRACE(TRACE_DOQSEASONALSIMPLE, 3, "Information: DOQSeasonalSimplePop::AdjustOriginal ends.");
  }
  DOQ_TRACE(TRACE_DOQSEASONALSIMPLE, 3, "Information: DOQSeasonalSimplePop::Trend begins.");
  if (d6 == 0) DOQ_RAISE(ERR_DOQ_SS_INVALID_METHOD_6);
  // The forecast's rows: the trend, the host's output column and the
  // vector's growth.
  requireMemory(alloc, static_cast<long double>(std::max(f, 0L)) * 3 * sizeof(double),
                std::string(host::name(forecastPeriods)) + " " + std::to_string(f) + ": a forecast of " +
                    std::to_string(std::max(f, 0L)) + " rows");
  DOQVector<double> trend;
  // A negative horizon is treated as 0 and leaves trend empty, which raises just below.
  // AdjustTrend can therefore take f unclamped.
  Trend(d6, y, n, std::max(f, 0L), trend, false);
  DOQ_TRACE(TRACE_DOQSEASONALSIMPLE, 3, "Information: DOQSeasonalSimplePop::Trend ends.");
  if (trend.empty())
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", "period_forecastCol"), ErrArg("APPEND", "period_forecastCol can not be 0.")});
  DOQ_TRACE(TRACE_DOQSEASONALSIMPLE, 3, "Information: DOQSeasonalSimplePop::AdjustTrend begins.");
  AdjustTrend(trend, n, f, index, p, true, false);
  // Tested before writeColumn, so one infinite or undefined value stops the whole forecast from
  // being written.
  for (double x : trend)
    if (!std::isfinite(x)) DOQ_RAISE(ERR_DOQ_COMM_DIVIDE_BY_ZERO, {ErrArg("ZERO_THRESHOLD", "0")});
  writeColumn(out, trend, Topic::TRACE_DOQSEASONALSIMPLE, "result setNative() failed");
  DOQ_TRACE(TRACE_DOQSEASONALSIMPLE, 3, "Information: DOQSeasonalSimplePop::AdjustTrend ends.");
}

}  // namespace businessFunctions
