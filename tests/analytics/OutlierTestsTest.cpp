// The outlier tests through the area object: Grubbs (single and repeated,
// plain and _ANY layouts) against scipy's t quantiles, the interquartile-range
// test against R's quantile type 2, the variance test against numpy
// (OutlierFixtures.py); the NOEXCEPTION error rows, the per-group forms and
// the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "EntryTestSupport.h"
#include "ServiceTestTables.h"
#include "DataPreProcessing/OutlierDetection/VarianceTest/KIBVarianceTestDriverPop.h"
#include "frame/KIBObj.h"

namespace outlier_tests_test {

using namespace kibtest;

namespace {

struct GrubbsOutlier {
  int row;
  double value, mean, sd, critical, G, U;
};
struct GrubbsCase {
  const char* name;
  int method;
  double alpha;
  std::vector<double> x;
  std::vector<GrubbsOutlier> outliers;
};
struct IqrCase {
  const char* name;
  double multiplier;
  std::vector<double> x;
  double q1, q3;
  std::vector<int> flags;
};
struct VarianceCase {
  const char* name;
  double sigmas;
  std::vector<double> x;
  double mean, sd;
  std::vector<int> flags;
};

// expected: scipy 1.10.1, numpy 1.24.2, R 4.2.2 (OutlierFixtures.py)
const std::vector<GrubbsCase> kGrubbs = {
#define OUTLIER_GRUBBS_CASES
#include "OutlierFixtures.inc"
#undef OUTLIER_GRUBBS_CASES
};
const std::vector<IqrCase> kIqr = {
#define OUTLIER_IQR_CASES
#include "OutlierFixtures.inc"
#undef OUTLIER_IQR_CASES
};
const std::vector<VarianceCase> kVariance = {
#define OUTLIER_VARIANCE_CASES
#include "OutlierFixtures.inc"
#undef OUTLIER_VARIANCE_CASES
};

void expectClose(double got, double want, const std::string& what) {
  EXPECT_NEAR(got, want, 1e-10 * std::max(1.0, std::fabs(want))) << what;
}

// ID 10 + row (or the text "r<row>"), VALUE.
TableHandle valueTable(const std::vector<double>& x, bool textIds = false) {
  Col id{"ID", textIds ? 83 : 73, {}}, v{"VALUE", 100, {}};
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (textIds)
      id.cells.push_back("r" + std::to_string(i));
    else
      id.cells.push_back(static_cast<int>(10 + i));
    v.cells.push_back(x[i]);
  }
  return makeTable("DATA", {id, v});
}

TableHandle statsTable(int idCode) {
  return makeTable("STATISTICS", {{"ID", idCode, {}}, {"NAME", 83, {}}, {"VALUE", 100, {}}});
}

const char* const kGrubbsNames[] = {"MEAN", "STANDARD_SAMPLE_VARIANCE", "T", "G", "U"};

TEST(OutlierGrubbs, MatchesScipyOnBothLayouts) {
  CKIB kib;
  for (const GrubbsCase& c : kGrubbs) {
    auto data = valueTable(c.x);
    auto params = makeParams({{"METHOD", c.method, {}, {}}, {"ALPHA", {}, c.alpha, {}}});
    auto outliers = makeTable("OUTLIER", {{"ID", 73, {}}, {"ORIGINAL_ID", 73, {}}, {"VALUE", 100, {}}});
    auto stats = statsTable(73);
    kib.GRUBBSTEST(data, params, outliers, stats);
    auto anyOutliers = makeTable("OUTLIER", {{"SOURCE_ID", 73, {}}, {"RAW_DATA", 100, {}}});
    auto anyStats = statsTable(73);
    kib.GRUBBSTEST_ANY(data, params, anyOutliers, anyStats);
    ASSERT_EQ(outliers->size64(), c.outliers.size()) << c.name;
    ASSERT_EQ(stats->size64(), 5 * c.outliers.size()) << c.name;
    ASSERT_EQ(anyOutliers->size64(), c.outliers.size()) << c.name;
    for (std::size_t i = 0; i < c.outliers.size(); ++i) {
      const GrubbsOutlier& o = c.outliers[i];
      EXPECT_EQ(doubleAt(outliers, 0, i), static_cast<double>(i));
      EXPECT_EQ(doubleAt(outliers, 1, i), 10 + o.row) << c.name;
      EXPECT_EQ(doubleAt(outliers, 2, i), o.value);
      EXPECT_EQ(doubleAt(anyOutliers, 0, i), 10 + o.row);
      EXPECT_EQ(doubleAt(anyOutliers, 1, i), o.value);
      const double want[] = {o.mean, o.sd, o.critical, o.G, o.U};
      for (std::size_t s = 0; s < 5; ++s) {
        const std::size_t row = 5 * i + s;
        EXPECT_EQ(textAt(stats.get(), 1, row), kGrubbsNames[s]);
        EXPECT_EQ(doubleAt(stats, 0, row), static_cast<double>(i));
        EXPECT_EQ(doubleAt(anyStats, 0, row), 10 + o.row);
        expectClose(doubleAt(stats, 2, row), want[s], std::string(c.name) + " " + kGrubbsNames[s]);
        EXPECT_EQ(doubleAt(anyStats, 2, row), doubleAt(stats, 2, row));
      }
    }
  }
}

TEST(OutlierGrubbs, TextIdsAndRefusals) {
  CKIB kib;
  // the _ANY statistics keep a text ID as text
  auto textData = valueTable({1, 2, 3, 4, 100}, true);
  auto outliers = makeTable("OUTLIER", {{"SOURCE_ID", 83, {}}, {"RAW_DATA", 100, {}}});
  auto stats = statsTable(83);
  kib.GRUBBSTEST_ANY(textData, makeParams({}), outliers, stats);
  ASSERT_EQ(stats->size64(), 5u);
  EXPECT_EQ(textAt(outliers.get(), 0, 0), "r4");
  EXPECT_EQ(textAt(stats.get(), 0, 3), "r4");
  auto intStats = statsTable(73);
  EXPECT_EQ(nonFatal([&] { kib.GRUBBSTEST_ANY(textData, makeParams({}), outliers, intStats); }),
            "KIB error[73001033]:Data type of column ID and column ID should be the same");

  auto run = [&](const TableHandle& data, const std::vector<ParamRow>& params) {
    auto o = makeTable("OUTLIER", {{"ID", 73, {}}, {"ORIGINAL_ID", 73, {}}, {"VALUE", 100, {}}});
    auto s = statsTable(73);
    return nonFatal([&] { kib.GRUBBSTEST(data, makeParams(params), o, s); });
  };
  auto five = valueTable({1, 2, 3, 4, 100});
  EXPECT_EQ(run(valueTable({1, 2, 3, 100}), {}), "KIB error[73001085]:wrong:: error code is: 1");
  for (double alpha : {0.0, 1.0, 1.5})
    EXPECT_EQ(run(five, {{"ALPHA", {}, alpha, {}}}).substr(0, 20), "KIB error[73001043]:") << alpha;
  EXPECT_EQ(run(five, {{"ALPHA", {}, 0.999, {}}}), "<none>");
  EXPECT_EQ(run(five, {{"METHOD", 5, {}, {}}}), "KIB error[73001043]:Value [5] of parameter METHOD is invalid. ");
  auto holed = makeTable("DATA", {{"ID", 73, {1, 2, 3, 4, 5}}, {"VALUE", 100, {1.0, 2.0, Cell(), 4.0, 5.0}}});
  EXPECT_EQ(run(holed, {}), "KIB error[73001032]:Column VALUE contains null value");
  auto narrow = makeTable("OUTLIER", {{"ID", 73, {}}});
  auto s = statsTable(73);
  EXPECT_EQ(nonFatal([&] { kib.GRUBBSTEST(five, makeParams({}), narrow, s); }),
            "KIB error[73001023]:Column size 1 of table OUTLIER does not match expected size 3");
}

// The value column is copied by the column duplicator: below 100 rows one
// copy job of the data's second column, without leading blocks.
TEST(OutlierGrubbs, CopiesTheValuesInADuplicatorJob) {
  CKIB kib;
  for (int method : {1, 4}) {
    SCOPED_TRACE(method);
    auto outliers = makeTable("OUTLIER", {{"ID", 73, {}}, {"ORIGINAL_ID", 73, {}}, {"VALUE", 100, {}}});
    auto stats = statsTable(73);
    const auto jobs = zfntest::jobsOf([&] {
      kib.GRUBBSTEST(valueTable({1, 2, 3, 4, 100}), makeParams({{"METHOD", method, {}, {}}}), outliers, stats);
    });
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].context + "|" + jobs[0].method + "|" + jobs[0].details,
              "KoltUtils::Parallel|ColDupJob|Begin Index: 2End Index: 2Head Offset: 0");
    EXPECT_EQ(outliers->size64(), 1u);
  }
}

// ---- interquartile range and variance ------------------------------------

TableHandle flagsTable() { return makeTable("RESULT", {{"ID", 73, {}}, {"RESULT", 73, {}}}); }
TableHandle pairTable() { return makeTable("VALUES", {{"A", 100, {}}, {"B", 100, {}}}); }
TableHandle namedTable() { return makeTable("STATISTICS", {{"NAME", 83, {}}, {"VALUE", 100, {}}}); }
TableHandle errorTable() { return makeTable("ErrorMsgTBL", {{"T", 83, {}}, {"E", 73, {}}, {"M", 83, {}}}); }

void expectFlags(const TableHandle& result, const std::vector<int>& flags, const std::string& what) {
  ASSERT_EQ(result->size64(), flags.size()) << what;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    EXPECT_EQ(doubleAt(result, 0, i), 10 + static_cast<double>(i)) << what;
    EXPECT_EQ(doubleAt(result, 1, i), flags[i]) << what << " row " << i;
  }
}

TEST(OutlierIqr, MatchesRQuantileTypeTwoInEveryForm) {
  CKIB kib;
  for (const IqrCase& c : kIqr) {
    auto data = valueTable(c.x);
    auto params = makeParams({{"MULTIPLIER", {}, c.multiplier, {}}});
    auto quartiles = pairTable();
    auto flags = flagsTable();
    kib.IQRTEST(data, params, quartiles, flags);
    expectClose(doubleAt(quartiles, 0, 0), c.q1, std::string(c.name) + " Q1");
    expectClose(doubleAt(quartiles, 1, 0), c.q3, std::string(c.name) + " Q3");
    expectFlags(flags, c.flags, c.name);
    auto named = namedTable();
    auto anyFlags = flagsTable();
    kib.IQRTEST_ANY(data, params, anyFlags, named);
    EXPECT_EQ(textAt(named.get(), 0, 0), "lower quartile");
    EXPECT_EQ(textAt(named.get(), 0, 1), "upper quartile");
    EXPECT_EQ(doubleAt(named, 1, 1), doubleAt(quartiles, 1, 0));
    expectFlags(anyFlags, c.flags, c.name);
    auto errors = errorTable();
    auto noexFlags = flagsTable();
    auto noexValues = pairTable();
    kib.IQRTESTNOEXCEPTION(data, params, noexValues, noexFlags, errors);
    EXPECT_EQ(errors->size64(), 0u);
    expectFlags(noexFlags, c.flags, c.name);
  }
}

TEST(OutlierVariance, MatchesNumpyInEveryForm) {
  CKIB kib;
  for (const VarianceCase& c : kVariance) {
    auto data = valueTable(c.x);
    auto params = makeParams({{"SIGMA_NUM", {}, c.sigmas, {}}});
    auto stats = pairTable();
    auto flags = flagsTable();
    kib.VARIANCETEST(data, params, stats, flags);
    expectClose(doubleAt(stats, 0, 0), c.mean, std::string(c.name) + " mean");
    expectClose(doubleAt(stats, 1, 0), c.sd, std::string(c.name) + " sd");
    expectFlags(flags, c.flags, c.name);
    auto named = namedTable();
    auto anyFlags = flagsTable();
    kib.VARIANCETEST_ANY(data, params, anyFlags, named);
    EXPECT_EQ(textAt(named.get(), 0, 0), "mean");
    EXPECT_EQ(textAt(named.get(), 0, 1), "standard deviation");
    expectFlags(anyFlags, c.flags, c.name);
  }
  // one value: the variance is 0 / 0, the standard deviation not a number,
  // nothing flagged
  auto stats = pairTable();
  auto flags = flagsTable();
  const auto allocators =
      zfntest::allocatorsOf([&] { kib.VARIANCETEST(valueTable({7.5}), makeParams({}), stats, flags); });
  EXPECT_EQ(doubleAt(stats, 0, 0), 7.5);
  EXPECT_TRUE(std::isnan(doubleAt(stats, 1, 0)));
  expectFlags(flags, {0}, "one value");
  // the test's allocator was made when the library was loaded, not by the call, and holds its work
  EXPECT_EQ(std::find(allocators.begin(), allocators.end(), "KIBVarianceTestAllocator"), allocators.end());
  EXPECT_STREQ("KIBVarianceTestAllocator", ZFN_KIB::varianceTestAllocator.get().name());
  EXPECT_EQ(&ZFN_KIB::getGlobalKIBAllocator(), ZFN_KIB::varianceTestAllocator.get().parent());
  EXPECT_GT(ZFN_KIB::varianceTestAllocator.get().peak_bytes(), 0u);
  EXPECT_EQ(0u, ZFN_KIB::varianceTestAllocator.get().bytes_in_use());
}

// The host's job list: each mean and variance job names the rows it sums
// (THREAD_NUMBER 4 on 10 rows: chunks of 3, 3, 2 and 2 rows).
TEST(OutlierVariance, SumJobsShowTheirChunks) {
  zfnhost::test::setCoreHint(4);
  CKIB kib;
  std::vector<double> x;
  for (int i = 0; i < 10; ++i) x.push_back(i % 3);
  auto stats = pairTable();
  auto flags = flagsTable();
  const auto jobs = zfntest::jobsOf([&] {
    kib.VARIANCETEST(valueTable(x), makeParams({{"THREAD_NUMBER", 4, {}, {}}}), stats, flags);
  });
  zfnhost::test::reloadEnvironment();
  const struct {
    const char* method;
    const char* details;
  } expected[] = {
      {"ComputeMeanJob", "Number of rows job: 3 Row Number: 10 Begin index: 0"},
      {"ComputeMeanJob", "Number of rows job: 3 Row Number: 10 Begin index: 3"},
      {"ComputeMeanJob", "Number of rows job: 2 Row Number: 10 Begin index: 6"},
      {"ComputeMeanJob", "Number of rows job: 2 Row Number: 10 Begin index: 8"},
      {"ComputeVarianceJob", "Number of rows job: 3 Row Number: 10 Begin index: 0"},
      {"ComputeVarianceJob", "Number of rows job: 3 Row Number: 10 Begin index: 3"},
      {"ComputeVarianceJob", "Number of rows job: 2 Row Number: 10 Begin index: 6"},
      {"ComputeVarianceJob", "Number of rows job: 2 Row Number: 10 Begin index: 8"},
  };
  // Exactly these, in this order: the flags are written on the calling thread.
  ASSERT_EQ(jobs.size(), std::size(expected));
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    EXPECT_EQ(jobs[k].method, expected[k].method);
    EXPECT_EQ(jobs[k].details, expected[k].details);
    EXPECT_EQ(jobs[k].context, "KoltUtils::Parallel");
  }
  expectClose(doubleAt(stats, 0, 0), 0.9, "mean");  // 0 1 2 0 1 2 0 1 2 0
  // One thread: one job of each sum over all rows; the IQR test starts none.
  auto oneFlags = flagsTable(), iqrFlags = flagsTable(), quartiles = pairTable();
  const auto one = zfntest::jobsOf([&] {
    kib.VARIANCETEST(valueTable(x), makeParams({{"THREAD_NUMBER", 1, {}, {}}}), stats, oneFlags);
  });
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0].details, "Number of rows job: 10 Row Number: 10 Begin index: 0");
  EXPECT_EQ(one[1].method, "ComputeVarianceJob");
  const auto iqr = zfntest::jobsOf([&] { kib.IQRTEST(valueTable(x), makeParams({}), quartiles, iqrFlags); });
  EXPECT_TRUE(iqr.empty());
}

// THREAD_NUMBER cuts the mean and variance sums into that many chunks (one
// row per job, more jobs than rows leaving the last ones empty): numpy's
// values and flags on any count; 0 .. 9 repeated over 1000 rows has mean 4.5
// and sample variance 8.25 * 1000 / 999.
TEST(OutlierVariance, ThreadNumberSplitsTheSums) {
  CKIB kib;
  for (const VarianceCase& c : kVariance)
    for (const int jobs : {1, 3, static_cast<int>(c.x.size()), static_cast<int>(c.x.size()) + 2}) {
      auto stats = pairTable();
      auto flags = flagsTable();
      kib.VARIANCETEST(valueTable(c.x), makeParams({{"SIGMA_NUM", {}, c.sigmas, {}}, {"THREAD_NUMBER", jobs, {}, {}}}),
                       stats, flags);
      const std::string name = std::string(c.name) + ", " + std::to_string(jobs) + " jobs";
      expectClose(doubleAt(stats, 0, 0), c.mean, name + " mean");
      expectClose(doubleAt(stats, 1, 0), c.sd, name + " sd");
      expectFlags(flags, c.flags, name);
    }
  std::vector<double> x(1000);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i % 10);
  for (const int jobs : {1, 4, 7}) {
    auto stats = pairTable();
    auto flags = flagsTable();
    kib.VARIANCETEST(valueTable(x), makeParams({{"THREAD_NUMBER", jobs, {}, {}}}), stats, flags);
    EXPECT_NEAR(doubleAt(stats, 0, 0), 4.5, 1e-13) << jobs;
    EXPECT_NEAR(doubleAt(stats, 1, 0), std::sqrt(8.25 * 1000.0 / 999.0), 1e-13) << jobs;
  }
  // The flags are written by the jobs in blocks of 64 rows: 1000 at rows 0,
  // 63, 64, 127 and 999 lifts the mean to 9.477 and the standard deviation
  // to about 70.31 (3 sd about 211), so exactly those five rows are flagged.
  for (const std::size_t r : {0u, 63u, 64u, 127u, 999u}) x[r] = 1000.0;
  std::vector<int> expected(x.size(), 0);
  for (const std::size_t r : {0u, 63u, 64u, 127u, 999u}) expected[r] = 1;
  for (const int jobs : {1, 2, 4, 7, 16, 17, 40}) {
    auto stats = pairTable();
    auto flags = flagsTable();
    kib.VARIANCETEST(valueTable(x), makeParams({{"THREAD_NUMBER", jobs, {}, {}}}), stats, flags);
    expectFlags(flags, expected, "1000 rows, " + std::to_string(jobs) + " jobs");
  }
}

// The sums as the chunk rule defines them, written out: job j's partial adds
// its terms from 0 in row order, the partials are added in job order. The
// jobs read the values in blocks of 4096 rows, so 10,001 rows on 1 and 2 jobs
// span several blocks per job; the mean and standard deviation must equal
// these sums bit for bit on every count, and the flags the bounds made of
// them (outliers at block borders). The flag jobs take the rows 65,536 at a
// time, so 131,149 rows are three such parts (outliers at their borders).
// With several jobs the result columns are sized beside the mean's jobs.
TEST(OutlierVariance, BlockPassesKeepTheChunkSums) {
  CKIB kib;
  struct Case {
    std::size_t n;
    std::vector<std::size_t> outliers;
  };
  const Case cases[] = {{10001, {0, 4095, 4096, 8191, 10000}}, {131149, {0, 65535, 65536, 131071, 131072, 131148}}};
  for (const Case& c : cases) {
    const std::size_t n = c.n;
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = 1000.0 * std::sin(0.7 * static_cast<double>(i)) + 1e-3 * i;
    for (const std::size_t r : c.outliers) x[r] = 1e5;
    for (const std::size_t jobs : {1u, 2u, 3u, 7u}) {
      const auto chunkSum = [&](auto term) {
        double total = 0.0;
        std::size_t begin = 0;
        for (std::size_t j = 0; j < jobs; ++j) {
          const std::size_t end = begin + n / jobs + (j < n % jobs ? 1 : 0);
          double partial = 0.0;
          for (std::size_t i = begin; i < end; ++i) partial += term(x[i]);
          total += partial;
          begin = end;
        }
        return total;
      };
      const double dn = static_cast<double>(n);
      const double mean = chunkSum([&](double v) { return v / dn; });
      const double sd = std::sqrt(chunkSum([&](double v) { return (v - mean) * (v - mean) / (dn - 1.0); }));
      auto stats = pairTable();
      // A result table holding rows already: sized anew, every row rewritten.
      auto flags = flagsTable();
      for (std::uint32_t r = 0; r < 3; ++r) {
        flags->getColumn(0)->set(r, 7);
        flags->getColumn(1)->set(r, 9);
      }
      kib.VARIANCETEST(valueTable(x),
                       makeParams({{"SIGMA_NUM", {}, 2.0, {}}, {"THREAD_NUMBER", static_cast<int>(jobs), {}, {}}}),
                       stats, flags);
      const std::string name = std::to_string(n) + " rows, " + std::to_string(jobs) + " jobs";
      EXPECT_EQ(doubleAt(stats, 0, 0), mean) << name;
      EXPECT_EQ(doubleAt(stats, 1, 0), sd) << name;
      std::vector<int> expected(n);
      for (std::size_t i = 0; i < n; ++i) expected[i] = x[i] < mean - 2.0 * sd || x[i] > mean + 2.0 * sd ? 1 : 0;
      EXPECT_EQ(static_cast<std::size_t>(std::count(expected.begin(), expected.end(), 1)), c.outliers.size()) << name;
      expectFlags(flags, expected, name);
    }
  }
}

// The jobs copy the ID rows beside the flags, in the same parts of the rows
// (65,536 at a time, each a whole number of 64-row NULL words): every job
// count gives the caller's IDs in row order, integer or text, with their nulls
// (at the borders of NULL words and of parts, and inside them).
TEST(OutlierVariance, ThreadNumberCopiesTheIdRows) {
  CKIB kib;
  struct Case {
    std::size_t n;
    std::vector<std::size_t> holes;
  };
  const Case cases[] = {{1000, {0, 63, 64, 500, 999}}, {131149, {0, 63, 65535, 65536, 100000, 131072, 131148}}};
  for (const auto& [n, holes] : cases)
    for (const bool text : {false, true}) {
      Col id{"ID", text ? 83 : 73, {}}, v{"VALUE", 100, {}};
      for (std::size_t i = 0; i < n; ++i) {
        const bool hole = std::find(holes.begin(), holes.end(), i) != holes.end();
        if (hole)
          id.cells.push_back(Cell());
        else if (text)
          id.cells.push_back("r" + std::to_string(i));
        else
          id.cells.push_back(static_cast<int>(10 + i));
        v.cells.push_back(static_cast<double>(i % 10));
      }
      for (const int jobs : {1, 2, 7, 16, 17}) {
        auto stats = pairTable();
        auto flags = makeTable("RESULT", {{"ID", text ? 83 : 73, {}}, {"RESULT", 73, {}}});
        kib.VARIANCETEST(makeTable("DATA", {id, v}), makeParams({{"THREAD_NUMBER", jobs, {}, {}}}), stats, flags);
        ASSERT_EQ(flags->size64(), n) << jobs;
        const std::string what = (text ? "text IDs, " : "integer IDs, ") + std::to_string(jobs) + " jobs, row ";
        for (std::uint32_t i = 0; i < n; ++i) {
          const bool hole = std::find(holes.begin(), holes.end(), i) != holes.end();
          ASSERT_EQ(flags->getColumn(0)->isValid(i), !hole) << what << i;
          if (hole) continue;
          if (text)
            ASSERT_EQ(textAt(flags.get(), 0, i), "r" + std::to_string(i)) << what << i;
          else
            ASSERT_EQ(doubleAt(flags, 0, i), 10.0 + i) << what << i;
        }
      }
    }
}

TEST(OutlierForms, ErrorRowsAndRefusals) {
  CKIB kib;
  auto q = pairTable(), f = flagsTable();
  auto data = valueTable({1, 2, 3});
  // NOEXCEPTION: one error row, a normal return
  auto errors = errorTable();
  kib.IQRTESTNOEXCEPTION(data, makeParams({{"MULTIPLIER", {}, -1.0, {}}}), q, f, errors);
  ASSERT_EQ(errors->size64(), 1u);
  EXPECT_EQ(doubleAt(errors, 1, 0), 73001043);
  EXPECT_EQ(textAt(errors.get(), 2, 0), "KIB error[73001043]:Value [-1] of parameter MULTIPLIER is invalid. ");
  auto errors2 = errorTable();
  kib.VARIANCETESTNOEXCEPTION(valueTable({}), makeParams({}), q, f, errors2);
  ASSERT_EQ(errors2->size64(), 1u);
  EXPECT_EQ(textAt(errors2.get(), 2, 0), "KIB error[73001021]:Input table DATA is empty");
  // plain forms raise
  auto holed = makeTable("DATA", {{"ID", 73, {10, 11, 12}}, {"VALUE", 100, {1.0, Cell(), 3.0}}});
  EXPECT_EQ(nonFatal([&] { kib.IQRTEST(holed, makeParams({}), q, f); }),
            "KIB error[73001032]:Column VALUE contains null value");
  EXPECT_EQ(nonFatal([&] { kib.VARIANCETEST(holed, makeParams({}), q, f); }),
            "KIB error[73001032]:Column VALUE contains null value");
  EXPECT_EQ(nonFatal([&] { kib.IQRTEST(valueTable({}), makeParams({}), q, f); }),
            "KIB error[73001085]:wrong:: Empty column");
  EXPECT_EQ(nonFatal([&] {
              kib.VARIANCETEST(data, makeParams({{"SIGMA_NUM", {}, -0.5, {}}}), q, f);
            }),
            "KIB error[73001043]:Value [-0.5] of parameter SIGMA_NUM is invalid. ");
  EXPECT_EQ(nonFatal([&] {
              kib.VARIANCETEST(data, makeParams({{"THREAD_NUMBER", 513, {}, {}}}), q, f);
            }),
            "KIB error[73001043]:Value [513] of parameter THREAD_NUMBER is invalid. ");
  // a quartile cell the host does not take is an error, not a silent gap
  auto locked = pairTable();
  locked->getColumn(1)->setReadOnly(true);
  std::string refused;
  const std::string trace = zfntest::traceOf(
      "ZFN_KIB_IQR_TEST", 2, [&] { refused = nonFatal([&] { kib.IQRTEST(data, makeParams({}), locked, f); }); });
  EXPECT_EQ(refused, "Function executes failed:cannot write the quartile table VALUES, column 1, row 0.");
  EXPECT_NE(trace.find("Error occured when set the table of COLUMN 1, ROW 0"), std::string::npos) << trace;
  auto lockedNames = namedTable();
  lockedNames->getColumn(1)->setReadOnly(true);
  EXPECT_EQ(nonFatal([&] { kib.IQRTEST_ANY(data, makeParams({}), f, lockedNames); }),
            "Function executes failed:cannot write the quartile table STATISTICS, column 1, row 0.");
  auto textFlags = makeTable("RESULT", {{"ID", 83, {}}, {"RESULT", 73, {}}});
  EXPECT_EQ(nonFatal([&] { kib.IQRTEST(data, makeParams({}), q, textFlags); }),
            "KIB error[73001033]:Data type of column ID and column ID should be the same");
}

// Per-group forms: each group's rows equal a single-group run; a failing
// group becomes an error row.
TEST(OutlierForms, PerGroupRunsEqualSingleRuns) {
  CKIB kib;
  const IqrCase& a = kIqr[1];
  const VarianceCase& b = kVariance[2];
  Col group{"GROUP", 83, {}}, id{"ID", 73, {}}, value{"VALUE", 100, {}};
  auto add = [&](const char* g, const std::vector<double>& x) {
    for (std::size_t i = 0; i < x.size(); ++i) {
      group.cells.push_back(g);
      id.cells.push_back(static_cast<int>(10 + i));
      value.cells.push_back(x[i]);
    }
  };
  add("A", a.x);
  add("B", b.x);
  add("C", {});
  group.cells.push_back("C");
  id.cells.push_back(10);
  value.cells.push_back(Cell());  // group C holds a NULL: an error row
  auto data = makeTable("DATA", {group, id, value});
  auto data2 = makeTable("DATA", {group, id, value});  // the per-group frame consumes its input
  auto params = makeTable("ARGS", {{"GROUP", 83, {"B"}},
                                   {"NAME", 83, {"SIGMA_NUM"}},
                                   {"I", 73, {Cell()}},
                                   {"D", 100, {b.sigmas}},
                                   {"S", 83, {Cell()}}});
  auto values = makeTable("VALUES", {{"GROUP", 83, {}}, {"A", 100, {}}, {"B", 100, {}}});
  auto flags = makeTable("RESULT", {{"GROUP", 83, {}}, {"ID", 73, {}}, {"RESULT", 73, {}}});
  auto errors = makeTable("ErrorMsgTBL", {{"GROUP", 83, {}}, {"T", 83, {}}, {"E", 73, {}}, {"M", 83, {}}});
  kib.MASSIVE_VARIANCETEST(data, params, values, flags, errors);
  ASSERT_EQ(errors->size64(), 1u);
  EXPECT_EQ(textAt(errors.get(), 0, 0), "C");
  EXPECT_EQ(doubleAt(errors, 2, 0), 73001032);
  std::vector<int> flagsOfB;
  for (std::size_t r = 0; r < flags->size64(); ++r)
    if (textAt(flags.get(), 0, r) == "B") flagsOfB.push_back(static_cast<int>(doubleAt(flags, 2, r)));
  EXPECT_EQ(flagsOfB, b.flags);
  for (std::size_t r = 0; r < values->size64(); ++r)
    if (textAt(values.get(), 0, r) == "B") expectClose(doubleAt(values, 2, r), b.sd, "group B sd");

  auto qvalues = makeTable("VALUES", {{"GROUP", 83, {}}, {"A", 100, {}}, {"B", 100, {}}});
  auto qflags = makeTable("RESULT", {{"GROUP", 83, {}}, {"ID", 73, {}}, {"RESULT", 73, {}}});
  auto qerrors = makeTable("ErrorMsgTBL", {{"GROUP", 83, {}}, {"T", 83, {}}, {"E", 73, {}}, {"M", 83, {}}});
  auto noArgs = makeTable("ARGS", {{"GROUP", 83, {}}, {"NAME", 83, {}}, {"I", 73, {}}, {"D", 100, {}}, {"S", 83, {}}});
  kib.MASSIVE_IQRTEST(data2, noArgs, qvalues, qflags, qerrors);
  ASSERT_EQ(qerrors->size64(), 1u);
  std::vector<int> flagsOfA;
  for (std::size_t r = 0; r < qflags->size64(); ++r)
    if (textAt(qflags.get(), 0, r) == "A") flagsOfA.push_back(static_cast<int>(doubleAt(qflags, 2, r)));
  EXPECT_EQ(flagsOfA, a.flags);
  for (std::size_t r = 0; r < qvalues->size64(); ++r)
    if (textAt(qvalues.get(), 0, r) == "A") {
      expectClose(doubleAt(qvalues, 1, r), a.q1, "group A Q1");
      expectClose(doubleAt(qvalues, 2, r), a.q3, "group A Q3");
    }
}

}  // namespace
}  // namespace outlier_tests_test
