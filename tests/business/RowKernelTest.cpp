// The row kernels of ROUNDING and of the cash flows against their rules, bit
// for bit, at every vector level: values computed independently in Python
// (RowKernelFixtures.inc, written by RowKernelFixtures.py), and the rules
// written here row by row from the functions' definitions, over ordinary,
// edge and adversarial inputs. The fixture also checks the rules written
// here.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "kernels/doqCashFlowKernel.h"
#include "kernels/doqRoundingKernel.h"

namespace row_kernel_test {

using namespace businessFunctions;

namespace {

struct RoundingFixtureRow {
  double value, step;
  double expected[11];  // one per method value of kRoundingMethods
  unsigned refused;     // bit i: method i refuses the row
};
struct CashFlowFixtureRow {
  int method;
  double prime, rate;
  long long period;
  double value;
};
#include "RowKernelFixtures.inc"

constexpr size_t kFixtureMethods = sizeof(kRoundingMethods) / sizeof(kRoundingMethods[0]);
static_assert(kFixtureMethods == sizeof(RoundingFixtureRow::expected) / sizeof(double));

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// ROUNDING of one row by the function's rule: the multiple of the step by
// the method, a value already on a step kept as it is. No value where the
// row is refused: a step that is not a finite number, or a method value
// without a code (NaN) on a row that needs one.
std::optional<double> roundingRule(double v, double p, double w) {
  if (!std::isfinite(p)) return std::nullopt;
  // The method code: 0 outside [0, 4], else the value truncated; none (-1)
  // for NaN.
  const int code = std::isnan(w) ? -1 : w < 0 || w > 4 ? 0 : static_cast<int>(std::trunc(w));
  if (p == 0) return v;
  if (v == 0) return 0.0;
  const double q = std::fabs(v) / std::fabs(p);
  if (q > 1e34) return v;
  if (q < std::numeric_limits<double>::min()) return 0.0;
  const double k = std::floor(q), f = q - k;
  // On a step up to the last bit: the fraction, or what it lacks to the next
  // step, relative to q below the double epsilon.
  const double eps = std::numeric_limits<double>::epsilon();
  if (f == 0) return v;
  if (f < 0.1 && (k == 0 ? f : f / q) < eps) return v;
  if (f > 0.9 && (k == 0 ? 1 - f : (1 - f) / q) < eps) return v;
  const double s = v > 0 ? std::fabs(p) : -std::fabs(p);
  if (code < 0) return std::nullopt;
  double a = k;  // code 4: toward zero
  switch (code) {
    case 0:  // nearest, halves away from zero
      a = f >= 0.5 ? k + 1 : k;
      break;
    case 1:  // toward plus infinity
      a = v > 0 ? k + 1 : k;
      break;
    case 2:  // toward minus infinity
      a = v > 0 ? k : k + 1;
      break;
    case 3:  // away from zero
      a = k + 1;
      break;
  }
  // a times the signed step, through a decimal scale d so that decimal steps
  // stay exact.
  double d = 1, F = s;
  if (std::fabs(s) < 1) {
    for (double e = 1.0; e > std::fabs(s); e *= 0.1) d *= 10;
    F = s * d;
  }
  while (F != std::floor(F)) {
    F *= 10;
    d *= 10;
  }
  return F * a / d;
}

// A cash-flow value by its rule: the prime discounted (method 0) or
// inflated (method 1) by k periods, rounded half away from zero.
double cashFlowRule(int method, double prime, double rate, long long k) {
  const double f = std::pow(1 + rate, static_cast<double>(k));
  return std::round(method == 0 ? prime / f : prime * f);
}

// The kernel's row, or nothing where it raises.
std::optional<double> kernelRow(double v, double p, double w, StepScale& scale) {
  try {
    return roundToStep(v, p, w, scale);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

TEST(DoqRowKernels, RoundingMatchesTheIndependentValues) {
  size_t rows = 0;
  for (size_t m = 0; m < kFixtureMethods; ++m) {
    const double w = kRoundingMethods[m];
    SCOPED_TRACE(testing::Message() << "method " << w);
    StepScale carried;  // carried from row to row as in the column loop
    std::vector<double> vs, ps, want;
    for (const RoundingFixtureRow& row : kRoundingFixture) {
      const bool refused = (row.refused >> m) & 1u;
      const std::optional<double> rule = roundingRule(row.value, row.step, w);
      ASSERT_EQ(rule.has_value(), !refused) << row.value << " " << row.step;
      StepScale fresh;
      const std::optional<double> alone = kernelRow(row.value, row.step, w, fresh);
      const std::optional<double> inColumn = kernelRow(row.value, row.step, w, carried);
      ASSERT_EQ(alone.has_value(), !refused) << row.value << " " << row.step;
      ASSERT_EQ(inColumn.has_value(), !refused) << row.value << " " << row.step;
      if (refused) continue;
      ASSERT_TRUE(sameBits(*rule, row.expected[m])) << row.value << " " << row.step << ": " << *rule;
      ASSERT_TRUE(sameBits(*alone, row.expected[m])) << row.value << " " << row.step << ": " << *alone;
      ASSERT_TRUE(sameBits(*inColumn, row.expected[m])) << row.value << " " << row.step << ": " << *inColumn;
      vs.push_back(row.value);
      ps.push_back(row.step);
      want.push_back(row.expected[m]);
      ++rows;
    }
    // The rows a method accepts as one column, at every vector level.
    for (int level : {2, 1, 0}) {
      setRoundingVectorLevel(level);
      const std::vector<double> ws(vs.size(), w);
      std::vector<double> out(vs.size());
      StepScale scale;
      roundBlock(vs.data(), ps.data(), ws.data(), out.data(), vs.size(), scale);
      for (size_t i = 0; i < vs.size(); ++i)
        ASSERT_TRUE(sameBits(out[i], want[i])) << "level " << level << ": " << vs[i] << " " << ps[i];
    }
    setRoundingVectorLevel(2);
  }
  EXPECT_GT(rows, 8000u);
}

TEST(DoqRowKernels, RoundingMatchesTheRowRule) {
  std::mt19937_64 gen(20261217);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> steps = {0.05, 0.1, 1, 2.5, 1e-7, 100, -0.05, 0, 3, 0.3, 1e-300, 7e20, -1e-12, 0.125};
  std::vector<double> methods = {0, 1, 2, 3, 4, -1, 5, 2.7, 3.999};
  std::vector<double> values = {0.0,     -0.0,     1.0,      -1.0,      0.025, -0.025,
                                0.075,   1e-310,   -1e-310,  5e-324,    1e35,  -1e40,
                                DBL_MAX, -DBL_MAX, INFINITY, -INFINITY, NAN,   123456789.987654321,
                                0.5,     2.5};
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
        const std::optional<double> expected = roundingRule(v, p, w);
        const std::optional<double> got = kernelRow(v, p, w, scale);
        ASSERT_EQ(got.has_value(), expected.has_value()) << v << " " << p << " " << w;
        if (expected) {
          ASSERT_TRUE(sameBits(*got, *expected)) << v << " " << p << " " << w << ": " << *got << " vs " << *expected;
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
          ASSERT_TRUE(sameBits(out[i], *roundingRule(values[i], p, w))) << values[i] << " " << p << " " << w;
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
      ASSERT_TRUE(sameBits(out[i], *roundingRule(values[i], ps[i], ws[i]))) << i;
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

// The single value, the rule written here and the series (every vector
// level, a table long enough and a short one) against the independent
// values.
TEST(DoqRowKernels, CashFlowMatchesTheIndependentValues) {
  size_t rows = 0;
  for (const CashFlowFixtureRow& row : kCashFlowFixture) {
    SCOPED_TRACE(testing::Message() << "method " << row.method << " prime " << row.prime << " rate " << row.rate
                                    << " period " << row.period);
    ASSERT_TRUE(sameBits(cashFlowValue(row.method, row.prime, row.rate, row.period), row.value));
    ASSERT_TRUE(sameBits(cashFlowRule(row.method, row.prime, row.rate, row.period), row.value));
    for (size_t periods : {size_t{10000000}, size_t{5}}) {
      const CashFlowSeries series(row.method, row.prime, row.rate, periods);
      for (int level : {2, 1, 0}) {
        setCashFlowVectorLevel(level);
        double got[3];
        series.fill(row.period - 1, 3, got);
        ASSERT_TRUE(sameBits(got[1], row.value)) << "level " << level << " periods " << periods << ": " << got[1];
      }
    }
    ++rows;
  }
  setCashFlowVectorLevel(2);
  EXPECT_GT(rows, 1500u);
}

// Each vector kernel (AVX-512, AVX, none; a level the machine lacks runs the
// next lower one) and each table length (the periods a caller asks for pick
// 256, 512 or 1,024 powers; large rates shorten the table) gives the
// single-power values bit for bit.
TEST(DoqRowKernels, CashFlowSeriesMatchesOnePowerPerRow) {
  const std::vector<double> rates = {0.0001, 0.05, -0.03, 0,    1e-9,      0.5, -0.9999, 2,   1e-17,
                                     -1,     -2,   NAN,   37.5, 1e-4 / 12, 0.4, -0.25,   0.9, -0.5};
  const std::vector<double> primes = {1e6,  -3.3e9, 0.5,    2.5,     -2.5, 1234.5,  0,
                                      -0.0, 1e300,  0x1p60, 7.25e15, NAN,  INFINITY};
  // Windows of periods: around the switch-over, long runs, and far periods
  // where factors overflow or underflow.
  const std::vector<std::pair<long long, size_t>> windows = {{-700, 1500},   {1, 3000},       {6930000, 400},
                                                             {9999000, 600}, {-9999000, 400}, {-3, 7}};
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
              const double expected = cashFlowRule(method, prime, rate, k0 + static_cast<long long>(i));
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
          ASSERT_TRUE(sameBits(got[i], cashFlowRule(0, prime, rate, static_cast<long long>(i) - 100)))
              << level << " " << rate << " " << prime << " " << i;
      }
    }
  }
  setCashFlowVectorLevel(2);
}

}  // namespace row_kernel_test
