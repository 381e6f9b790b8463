// The fast row kernels of ROUNDING and of the cash flows give, bit for bit,
// the values of the plain row-by-row formulas they replace (kept here as the
// reference), over ordinary, edge and adversarial inputs.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "access/doqCommon.h"
#include "kernels/doqCashFlowKernel.h"
#include "kernels/doqRoundingKernel.h"

using namespace businessFunctions;

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// The row formula of ROUNDING as it was written before the inline kernel:
// every test in turn. Invalid precision or method: std::domain_error.
double referenceRound(double v, double p, double w) {
  if (!std::isfinite(p)) throw std::domain_error("precision");
  int code;
  if (std::isnan(w))
    code = -1;
  else if (w < 0 || w > 4)
    code = 0;
  else
    code = static_cast<int>(w);
  if (p == 0) return v;
  if (v == 0) return 0;
  const double q = std::fabs(v) / std::fabs(p);
  if (q > 1e34) return v;
  if (q < DBL_MIN) return 0;
  const double k = std::floor(q);
  const double f = q - k;
  if (f == 0) return v;
  if (f < 0.1) {
    const double g = k == 0 ? f : f / q;
    if (g < DBL_EPSILON) return v;
  }
  if (f > 0.9) {
    const double g = k == 0 ? 1 - f : (1 - f) / q;
    if (g < DBL_EPSILON) return v;
  }
  const double s = v > 0 ? std::fabs(p) : -std::fabs(p);
  double a;
  switch (code) {
    case 0: a = f >= 0.5 ? k + 1 : k; break;
    case 1: a = v > 0 ? k + 1 : k; break;
    case 2: a = v > 0 ? k : k + 1; break;
    case 3: a = k + 1; break;
    case 4: a = k; break;
    default: throw std::domain_error("method");
  }
  double d = 1, F;
  const double as = std::fabs(s);
  if (as < 1) {
    double e = 1.0;
    while (e > as) {
      e *= 0.1;
      d *= 10;
    }
    F = as * d;
  } else {
    F = as;
  }
  while (F != std::floor(F)) {
    F *= 10;
    d *= 10;
  }
  if (s < 0) F = -F;
  return F * a / d;
}

}  // namespace

TEST(DoqRowKernels, RoundingMatchesTheRowFormula) {
  std::mt19937_64 gen(20261217);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> steps = {0.05, 0.1, 1, 2.5, 1e-7, 100, -0.05, 0, 3, 0.3, 1e-300, 7e20, -1e-12, 0.125};
  std::vector<double> methods = {0, 1, 2, 3, 4, -1, 5, 2.7, 3.999};
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.025, -0.025, 0.075, 1e-310, -1e-310, 5e-324, 1e35, -1e40,
                                DBL_MAX, -DBL_MAX, INFINITY, -INFINITY, NAN, 123456789.987654321, 0.5, 2.5};
  for (double p : steps) {
    // Multiples of the step and their neighbours (values already on a step).
    for (int k = -40; k <= 40; ++k) {
      const double m = k * p;
      for (double v : {m, std::nextafter(m, INFINITY), std::nextafter(m, -INFINITY), m * (1 + 1e-16), m + p / 2})
        values.push_back(v);
    }
    for (int i = 0; i < 300; ++i) values.push_back(unit(gen) * std::pow(10.0, (i % 40) - 12));
  }
  size_t rows = 0;
  for (double p : steps)
    for (double w : methods) {
      StepScale scale;  // carried from row to row as in the column loop
      for (double v : values) {
        double expected = 0, got = 0;
        bool expectedThrows = false, gotThrows = false;
        try {
          expected = referenceRound(v, p, w);
        } catch (const std::domain_error&) {
          expectedThrows = true;
        }
        try {
          got = roundToStep(v, p, w, scale);
        } catch (...) {
          gotThrows = true;
        }
        ASSERT_EQ(gotThrows, expectedThrows) << v << " " << p << " " << w;
        if (!expectedThrows) {
          ASSERT_TRUE(sameBits(got, expected)) << v << " " << p << " " << w << ": " << got << " vs " << expected;
        }
        ++rows;
      }
    }
  EXPECT_GT(rows, 100000u);

  // Whole blocks (four or eight rows side by side where the processor
  // allows, at every vector level): one step and method per block, then
  // steps and methods changing row by row.
  for (int level : {2, 1, 0}) {
    SCOPED_TRACE(level);
    setRoundingVectorLevel(level);
    std::vector<double> out;
    for (double p : steps)
      for (double w : {0.0, 1.0, 2.0, 3.0, 4.0, -1.0, 5.0, 2.7, -0.0}) {
        const std::vector<double> ps(values.size(), p), ws(values.size(), w);
        out.assign(values.size(), 0.0);
        StepScale scale;
        roundBlock(values.data(), ps.data(), ws.data(), out.data(), values.size(), scale);
        for (size_t i = 0; i < values.size(); ++i)
          ASSERT_TRUE(sameBits(out[i], referenceRound(values[i], p, w))) << values[i] << " " << p << " " << w;
      }
    std::vector<double> ps(values.size()), ws(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      ps[i] = steps[(i / 7) % steps.size()];
      ws[i] = static_cast<double>((i / 3) % 6) - 0.5;
    }
    out = values;  // in place, as the column loop does
    StepScale mixed;
    roundBlock(out.data(), ps.data(), ws.data(), out.data(), out.size(), mixed);
    for (size_t i = 0; i < values.size(); ++i)
      ASSERT_TRUE(sameBits(out[i], referenceRound(values[i], ps[i], ws[i]))) << i;
    // An invalid row in a block is the error.
    ws[values.size() / 2] = NAN;
    ps.assign(values.size(), 0.05);
    out = values;
    EXPECT_ANY_THROW(roundBlock(values.data(), ps.data(), ws.data(), out.data(), out.size(), mixed));
  }
  setRoundingVectorLevel(2);

  // A non-finite precision is an error before anything else.
  StepScale scale;
  EXPECT_ANY_THROW(roundToStep(0.0, NAN, 0, scale));
  EXPECT_ANY_THROW(roundToStep(1.0, INFINITY, 0, scale));
}

// Each vector kernel (AVX-512, AVX, none; a level the machine lacks runs the
// next lower one) and each table length (the periods a caller asks for pick
// 256, 512 or 1,024 powers; large rates shorten the table) gives the
// single-power values bit for bit.
TEST(DoqRowKernels, CashFlowSeriesMatchesOnePowerPerRow) {
  const std::vector<double> rates = {0.0001, 0.05, -0.03, 0,    1e-9, 0.5,  -0.9999, 2, 1e-17, -1,
                                     -2,     NAN,  37.5,  1e-4 / 12, 0.4, -0.25, 0.9,    -0.5};
  const std::vector<double> primes = {1e6, -3.3e9, 0.5, 2.5, -2.5, 1234.5, 0, -0.0, 1e300, 0x1p60, 7.25e15, NAN,
                                      INFINITY};
  // Windows of periods: around the switch-over, long runs, and far periods
  // where factors overflow or underflow.
  const std::vector<std::pair<long long, size_t>> windows = {{-700, 1500}, {1, 3000}, {6930000, 400}, {9999000, 600},
                                                             {-9999000, 400}, {-3, 7}};
  size_t rows = 0;
  std::vector<double> got;
  const std::vector<std::pair<int, size_t>> kernels = {{2, 10000000}, {2, 300}, {2, 5}, {1, 10000000}, {0, 10000000}};
  for (const auto& [level, periods] : kernels) {
    setCashFlowVectorLevel(level);
    for (int method : {0, 1})
        for (double rate : rates)
          for (double prime : primes) {
            const CashFlowSeries series(method, prime, rate, periods);
            for (const auto& [k0, n] : windows) {
              got.assign(n, 0.0);
              series.fill(k0, n, got.data());
              for (size_t i = 0; i < n; ++i) {
                const double expected = cashFlowValue(method, prime, rate, k0 + static_cast<long long>(i));
                ASSERT_TRUE(sameBits(got[i], expected))
                    << "level " << level << " periods " << periods << " method " << method << " rate " << rate
                    << " prime " << prime << " period " << k0 + (long long)i << ": " << got[i] << " vs " << expected;
              }
              rows += n;
            }
          }
  }
  setCashFlowVectorLevel(2);
  EXPECT_GT(rows, 5000000u);
}

TEST(DoqRowKernels, CashFlowValuesNearHalves) {
  // Primes chosen so that many values fall close to a half: the rows where
  // the two-power value cannot decide the rounding take the single power.
  std::vector<double> got(4096);
  for (int level : {2, 1, 0}) {
    setCashFlowVectorLevel(level);
    for (double rate : {0.01, 0.001, 0.07}) {
      for (double prime : {100.5, 1e6 + 0.5, 12345678.5, 999.4999999999}) {
        const CashFlowSeries series(0, prime, rate, got.size());
        series.fill(-100, got.size(), got.data());
        for (size_t i = 0; i < got.size(); ++i)
          ASSERT_TRUE(sameBits(got[i], cashFlowValue(0, prime, rate, static_cast<long long>(i) - 100)))
              << level << " " << rate << " " << prime << " " << i;
      }
    }
  }
  setCashFlowVectorLevel(2);
}
