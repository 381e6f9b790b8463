// UNIVARSTAT through the area object against numpy / scipy.stats on iris
// and diabetes columns; hand-worked edge cases.
#include <cmath>
#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/KIBObj.h"
#include "ServiceTestTables.h"
#include "../support/JobCapture.h"
#include "frame/ZFNKIBException.h"
#include "Utilities/StatisticKernels/OrderSelection.h"

namespace univar_stat_test {

using namespace kibtest;

namespace {

struct UniCase {
  int datasetType, shapeType;
  std::vector<std::vector<double>> expected;  // per column: 8 statistics
};

// expected: numpy 1.24 / scipy 1.10.1 (UnivarFixtures.py)
const std::vector<std::vector<double>> kColumns =
#include "UnivarScipyFixtures.inc"
    ;

TableHandle table(const std::vector<std::vector<double>>& cols) {
  std::vector<Col> c;
  for (std::size_t j = 0; j < cols.size(); ++j) {
    Col col{"X" + std::to_string(j), 100, {}};
    for (double v : cols[j]) col.cells.push_back(std::isnan(v) ? Cell() : Cell(v));
    c.push_back(col);
  }
  return makeTable("DATA", c);
}

TableHandle resultFor(std::size_t m) {
  std::vector<Col> c{{"STATISTICS_NAME", 83, {}}};
  for (std::size_t j = 0; j < m; ++j) c.push_back({"R" + std::to_string(j), 100, {}});
  return makeTable("RESULT", c);
}

std::string run(const TableHandle& data, const std::vector<ParamRow>& p, TableHandle& out) {
  CKIB kib;
  TableHandle params = makeParams(p);
  try {
    kib.UNIVARSTAT(data, params, out);
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    return e.what();
  }
  return "";
}

constexpr auto at = doubleAt;

}  // namespace

TEST(UnivarStat, MatchesNumpyAndScipy) {
  // The rest of the fixture file: (DATASET_TYPE, shape type, expected rows).
  static const std::vector<UniCase> cases = {
#include "UnivarScipyCases.inc"
  };
  ASSERT_EQ(cases.size(), 6u);
  TableHandle data = table(kColumns);
  for (const UniCase& c : cases) {
    TableHandle out = resultFor(kColumns.size());
    ASSERT_EQ(run(data,
                  {{"DATASET_TYPE", c.datasetType, {}, {}},
                   {"SKEWNESS_TYPE", c.shapeType, {}, {}},
                   {"KURTOSIS_TYPE", c.shapeType, {}, {}}},
                  out),
              "");
    ASSERT_EQ(out->size64(), 8u);
    EXPECT_EQ(textAt(out.get(), 0, 7), "kurtosis");
    for (std::size_t j = 0; j < kColumns.size(); ++j)
      for (std::size_t r = 0; r < 8; ++r)
        EXPECT_NEAR(at(out, j + 1, r), c.expected[j][r], 1e-9 * std::fabs(c.expected[j][r]) + 1e-13)
            << "column " << j << " row " << r << " type " << c.datasetType << "/" << c.shapeType;
  }
}

TEST(UnivarStat, HandWorkedAndRefused) {
  TableHandle out = resultFor(1);
  ASSERT_EQ(run(table({{1, 2, 3, 4, 10}}), {}, out), "");
  const double want[8] = {4, 3, 1.5, 7, 12.5, std::sqrt(12.5), 1.697056274847714, 3.152};
  for (int r = 0; r < 8; ++r) EXPECT_NEAR(at(out, 1, r), want[r], 1e-12) << r;
  TableHandle constant = resultFor(1);
  ASSERT_EQ(run(table({{2, 2, 2, 2}}), {}, constant), "");
  EXPECT_EQ(at(constant, 1, 4), 0.0);
  EXPECT_TRUE(std::isnan(at(constant, 1, 6)));
  EXPECT_TRUE(std::isnan(at(constant, 1, 7)));
  TableHandle o = resultFor(1);
  EXPECT_NE(run(table({{1, 2}}), {}, o).find("statSkewness"), std::string::npos);
  EXPECT_NE(run(table({{1, 2, 4}}), {}, o).find("statKurtosis"), std::string::npos);
  EXPECT_NE(run(table({{1}}), {}, o).find("too small"), std::string::npos);
  EXPECT_NE(run(table({{1, std::nan(""), 3}}), {}, o).find("DATA"), std::string::npos);
  TableHandle wide = resultFor(2);
  EXPECT_NE(run(table({{1, 2, 3, 4}}), {}, wide).find("numeric columns size"), std::string::npos);
  EXPECT_EQ(o->size64(), 0u);
}

// Values near the largest doubles: the median and the quartiles are the
// means of two middle values, which lie between them (by hand: equal values
// give that value; before, their sum overflowed to inf), as the mean does.
TEST(UnivarStat, MediansOfTheLargestValuesDoNotOverflow) {
  const double big = 1e308, biggest = -std::numeric_limits<double>::max();
  TableHandle even = resultFor(2), odd = resultFor(1);
  ASSERT_EQ(run(table({{big, big, big, big}, {biggest, biggest, biggest, biggest}}), {}, even), "");
  ASSERT_EQ(run(table({{big, big, big, big, big}}), {}, odd), "");
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(at(even, 1, r), big) << r;
    EXPECT_EQ(at(even, 2, r), biggest) << r;
    EXPECT_EQ(at(odd, 1, r), big) << r;
  }
}

// Long columns: a shuffled 0 .. n-1 has median (n - 1) / 2 and its halves'
// medians by hand.
TEST(UnivarStat, QuartilesOfLongColumns) {
  for (const std::size_t n : {300000u, 300001u}) {
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<double>(i);
    std::mt19937 rng(7);
    std::shuffle(x.begin(), x.end(), rng);
    TableHandle out = resultFor(1);
    ASSERT_EQ(run(table({x}), {}, out), "") << n;
    const double half = static_cast<double>(n / 2);
    EXPECT_EQ(at(out, 1, 1), (static_cast<double>(n) - 1) / 2) << n;
    EXPECT_EQ(at(out, 1, 2), (half - 1) / 2) << n;
    EXPECT_EQ(at(out, 1, 3), static_cast<double>(n) - 1 - (half - 1) / 2) << n;
  }
}

// Several long columns: the data are copied into one buffer by the
// duplicator's column jobs (one per worker, the first rows % workers of them
// a row longer), and the columns then take their turns on the calling thread
// with no job of their own (300,001 values are too few for the kernels to
// split); each column's eight statistics equal those of the column alone.
TEST(UnivarStat, LongColumnsCopiedThenOneAfterAnother) {
  const std::size_t n = 300001;
  std::vector<std::vector<double>> cols(3, std::vector<double>(n));
  std::mt19937 rng(11);
  std::normal_distribution<double> normal(0.0, 1.0);
  for (std::size_t c = 0; c < cols.size(); ++c)
    for (std::size_t i = 0; i < n; ++i) cols[c][i] = std::exp(normal(rng) * (0.5 + static_cast<double>(c)));
  const TableHandle data = table(cols);
  // host cores -> copy jobs: 1 and 2 cores give one worker, 5 give four
  for (const unsigned cores : {1u, 2u, 5u}) {
    zfntest::CoreHint hint(cores);
    const std::size_t workers = cores < 2 ? 1 : cores - 1;
    TableHandle all = resultFor(cols.size());
    std::string error = "not run";
    const auto jobs = zfntest::jobsOf([&] { error = run(data, {}, all); });
    ASSERT_EQ(error, "") << cores;
    ASSERT_EQ(jobs.size(), workers) << cores;
    for (const auto& j : jobs) {
      EXPECT_EQ(j.method, "ColDupJob") << cores;
      EXPECT_EQ(j.details, "Begin Index: 1End Index: 3Head Offset: 0") << cores;
    }
    if (cores != 5) continue;
    for (std::size_t c = 0; c < cols.size(); ++c) {
      TableHandle one = resultFor(1);
      ASSERT_EQ(run(table({cols[c]}), {}, one), "") << c;
      for (std::uint64_t r = 0; r < 8; ++r) EXPECT_EQ(at(all, c + 1, r), at(one, 1, r)) << c << " row " << r;
    }
  }
}

// The selection behind the median and the quartiles against a full sort:
// random, heavily repeated, sorted, reversed and constant values, short and
// long ranges, every position class (first, last, middle, near the ends).
TEST(UnivarStat, SelectionMatchesSortedOrder) {
  std::mt19937 rng(5);
  for (const std::size_t n : {2u, 3u, 601u, 1000u, 65537u}) {
    for (int kind = 0; kind < 5; ++kind) {
      std::vector<double> x(n);
      for (std::size_t i = 0; i < n; ++i) {
        const double u = std::uniform_real_distribution<double>(-1, 1)(rng);
        x[i] = kind == 0 ? u : kind == 1 ? std::floor(4 * u) : kind == 2 ? double(i) : kind == 3 ? -double(i) : 7.0;
      }
      std::vector<double> sorted = x;
      std::sort(sorted.begin(), sorted.end());
      for (const std::size_t k : {std::size_t(0), n - 1, n / 2, n / 7, n - 1 - n / 9}) {
        std::vector<double> y = x;
        ZFN_KIB::STAT::selectNth(y.data(), n, k);
        ASSERT_EQ(y[k], sorted[k]) << n << " kind " << kind << " k " << k;
        for (std::size_t i = 0; i < k; ++i) ASSERT_LE(y[i], y[k]) << n << " kind " << kind;
        for (std::size_t i = k + 1; i < n; ++i) ASSERT_GE(y[i], y[k]) << n << " kind " << kind;
        std::sort(y.begin(), y.end());
        ASSERT_EQ(y, sorted) << "the values themselves are kept";
      }
    }
  }
  // a NaN among the values stays within the range (its order is open)
  std::vector<double> withNan(5000);
  for (std::size_t i = 0; i < withNan.size(); ++i) withNan[i] = i % 97 == 3 ? std::nan("") : double(i % 13);
  ZFN_KIB::STAT::selectNth(withNan.data(), withNan.size(), withNan.size() / 2);
  EXPECT_EQ(std::count_if(withNan.begin(), withNan.end(), [](double v) { return std::isnan(v); }), 52);
}

}  // namespace univar_stat_test
