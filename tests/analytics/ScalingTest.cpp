// Column scalers and SCALINGRANGE through its catalogue methods.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <json/json.h>
#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"
#include "DataPreProcessing/Binning/KIBBinning.h"
#include "DataPreProcessing/ScalingRange/ColumnScaler.h"
#include "DataPreProcessing/ScalingRange/KIBPosteriorScaling.h"
#include "DataPreProcessing/ScalingRange/KIBScalingRange.h"
#include "frame/KIBObj.h"
#include "ServiceTestTables.h"
#include "frame/ZFNKIBException.h"
#include "services/kibDefines.h"

namespace scaling_test {

using namespace kibtest;

namespace {

// Easy to check by hand: the minimum is 1, the maximum 9, and mean and median are both 5. The
// absolute deviations 2, 2, 4, 4, 0 have mean 2.4 and median 2.
const std::vector<double> kA{3.0, 7.0, 1.0, 9.0, 5.0};
const std::vector<double> kB{-1.5, 2.5, 0.25, 4.0, -3.0};

// The length of a sets the row count, so b must hold at least as many values. IDs count up from 0.
TableHandle data2(const std::vector<double>& a, const std::vector<double>& b) {
  Col id{"ID", 73, {}}, ca{"A", 100, {}}, cb{"B", 100, {}};
  for (std::size_t i = 0; i < a.size(); ++i) {
    id.cells.push_back(static_cast<int>(i));
    ca.cells.push_back(a[i]);
    cb.cells.push_back(b[i]);
  }
  return makeTable("DATA", {id, ca, cb});
}
TableHandle result2() { return makeTable("RESULT", {{"ID", 73, {}}, {"A", 100, {}}, {"B", 100, {}}}); }
TableHandle modelTable() { return makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"CONTENT", 83, {}}}); }
TableHandle statTable() { return makeTable("STAT", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 83, {}}}); }

std::vector<double> column(const TableHandle& t, std::size_t c) {
  std::vector<double> v;
  for (std::uint32_t r = 0; r < t->size(); ++r) {
    double x = 0;
    // The return value of get is not looked at, so this helper does not tell a NULL from a number.
    // Tests that care about NULL check the error text instead.
    t->getColumn(c)->get(r, x);
    v.push_back(x);
  }
  return v;
}

// Runs one of three service methods, chosen by which output tables are given, and returns the
// error text, or an empty string on success. A statistics table needs a model table as well,
// because m is dereferenced in that branch. Exceptions of other types pass through and fail the
// test.
std::string scaling(const TableHandle& d, const TableHandle& p, TableHandle& r, TableHandle* m = nullptr,
                    TableHandle* s = nullptr) {
  CKIB kib;
  try {
    if (s) {
      TableHandle ph = makeTable("PH", {});
      kib.SCALINGRANGE_ANY(d, p, r, *m, *s, ph);
    } else if (m) {
      kib.SCALINGRANGE__OVERLOAD_2_2(d, p, r, *m);
    } else {
      kib.SCALINGRANGE(d, p, r);
    }
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    return e.what();
  }
  return "";
}

void expectNear(const std::vector<double>& got, const std::vector<double>& want, double tol = 1e-12) {
  // A fatal assertion in a helper leaves the helper alone, so the calling test goes on; here it
  // keeps the loop from indexing past the shorter vector. The tolerance is absolute, not relative.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << i;
}

}  // namespace

TEST(ScalingRange, MinMaxMatchesSklearnAndWritesModel) {
  auto d = data2(kA, kB);
  auto r = result2();
  auto m = modelTable();
  // With minimum 1, maximum 9 and the range -1 to 2, the first value 3 becomes (3 - 1) / 8 * 3 - 1
  // = -0.25.
  auto p = makeParams({{"SCALING_METHOD", 0, {}, {}}, {"NEW_MIN", {}, -1.0, {}}, {"NEW_MAX", {}, 2.0, {}}});
  ASSERT_EQ(scaling(d, p, r, &m), "");
  // expected: sklearn 1.2 MinMaxScaler(feature_range=(-1, 2)) (ScalingFixtures.py)
  expectNear(column(r, 1), {-0.25, 1.25, -1.0, 2.0, 0.5});
  expectNear(column(r, 2), {-0.3571428571428572, 1.357142857142857, 0.39285714285714274, 1.9999999999999998, -1.0});
  EXPECT_EQ(column(r, 0), (std::vector<double>{0, 1, 2, 3, 4}));
  Json::Value j;
  ASSERT_TRUE(Json::Reader().parse(ZFN_KIB::readModelPieces(m.get()), j));
  EXPECT_EQ(j["Control"]["SCALING_METHOD"].asInt(), 0);
  EXPECT_EQ(j["Control"]["NEW_MIN"].asDouble(), -1.0);
  // Model arrays are indexed by feature column without the ID, so index 1 is B with its minimum of
  // -3 and index 0 is A.
  EXPECT_EQ(j["ScalingModel"]["MinValue"][1].asDouble(), -3.0);
  EXPECT_EQ(j["ScalingModel"]["MaxValue"][0].asDouble(), 9.0);
  // The z-score setting is written to the model for method 1 and has to stay out of a min-max
  // model.
  EXPECT_FALSE(j["Control"].isMember("Z-SCORE_METHOD"));
}

TEST(ScalingRange, ZscoreVariantsMatchSklearnNumpyScipy) {
  // Besides the expected columns, each case names the two model keys for centre and spread. AAD
  // and MAD are separate keys, so a stored model shows which deviation it holds.
  struct Case {
    int z;
    std::vector<double> a, b;
    const char* k1;
    const char* k2;
  };
  // expected: sklearn StandardScaler rescaled to ddof=1; numpy mean absolute deviation;
  // numpy median with scipy 1.10 median_abs_deviation (ScalingFixtures.py)
  const std::vector<Case> cases{
      {0,
       {-0.6324555320336758, 0.6324555320336758, -1.2649110640673515, 1.2649110640673515, 0.0},
       {-0.6835796266645046, 0.7186349921344791, -0.0701107309399492, 1.2444654741840981, -1.2094101087141236},
       "Mean",
       "SD"},
      {1,
       {-0.8333333333333334, 0.8333333333333334, -1.6666666666666667, 1.6666666666666667, 0.0},
       {-0.8705357142857143, 0.9151785714285714, -0.0892857142857143, 1.5848214285714286, -1.5401785714285716},
       "Mean",
       "AAD"},
      {2,
       {-1.0, 1.0, -2.0, 2.0, 0.0},
       {-0.7777777777777778, 1.0, 0.0, 1.6666666666666667, -1.4444444444444444},
       "Median",
       "MAD"},
  };
  for (const Case& c : cases) {
    auto d = data2(kA, kB);
    auto r = result2();
    auto m = modelTable();
    auto s = statTable();
    // Four threads for two feature columns: the results may not depend on there being a column for
    // each thread.
    auto p = makeParams({{"SCALING_METHOD", 1, {}, {}}, {"Z-SCORE_METHOD", c.z, {}, {}}, {"THREAD_NUMBER", 4, {}, {}}});
    ASSERT_EQ(scaling(d, p, r, &m, &s), "");
    expectNear(column(r, 1), c.a);
    expectNear(column(r, 2), c.b);
    Json::Value j;
    ASSERT_TRUE(Json::Reader().parse(ZFN_KIB::readModelPieces(m.get()), j));
    EXPECT_TRUE(j["ScalingModel"].isMember(c.k1));
    EXPECT_TRUE(j["ScalingModel"].isMember(c.k2));
    EXPECT_EQ(j["Control"]["Z-SCORE_METHOD"].asInt(), c.z);
    // Two statistics, the centre and the spread, for each of the two columns. The rows of A come
    // first.
    ASSERT_EQ(s->size(), 4u);
    EXPECT_EQ(textAt(s.get(), 0, 0).substr(0, 2), "A.");
  }
}

namespace {

// Filled by position from the included list, so the order of members here must match the order of
// values there. Entry k of bySd and byAad belongs to the row number in sample[k].
struct ZscoreFixture {
  int rows;
  double mean, sd, aad;
  std::vector<int> sample;
  std::vector<double> bySd, byAad;
};

// expected: numpy 1.24 (ScalingZscoreFixtures.py)
const ZscoreFixture kZscore{
#include "ScalingZscoreFixtures.inc"
};

double statValue(const TableHandle& s, const std::string& name) {
  for (std::uint32_t r = 0; r < s->size(); ++r)
    if (textAt(s.get(), 0, r) == name) return std::stod(textAt(s.get(), 1, r));
  // A missing name marks the test as failed without ending it, and the 0 returned then goes into
  // the caller's comparison.
  ADD_FAILURE() << "no statistic " << name;
  return 0.0;
}

}  // namespace

// Mean/SD and mean/AAD over a column of many blocks (large values with a
// small spread), beside two constant columns (0.1, whose sums round, and
// 2.5) that are left unscaled, at several thread counts; a NULL is refused.
TEST(ScalingRange, ZscoreOverManyBlocksMatchesNumpy) {
  Col id{"ID", 73, {}}, a{"A", 100, {}}, b{"B", 100, {}}, c{"C", 100, {}};
  for (int i = 0; i < kZscore.rows; ++i) {
    id.cells.push_back(i);
    // Widening to 64 bits before the multiplication keeps the product from overflowing an int. Row
    // 0 gives -500 / 4 + 1e6 = 999875, and row 1 gives 412 / 4 + 1e6 = 1000103. Quarters are exact
    // in binary, so the input itself carries no rounding.
    a.cells.push_back(static_cast<double>(static_cast<std::int64_t>(i) * 7919 % 1001 - 500) / 4.0 + 1e6);
    // 0.1 has no exact binary form, so a mean taken from a rounded sum can miss it slightly and
    // leave a tiny spread that is not zero. The column still has to count as constant.
    b.cells.push_back(0.1);
    c.cells.push_back(2.5);
  }
  auto d = makeTable("DATA", {id, a, b, c});
  for (int z : {0, 1})
    for (int threads : {1, 3}) {
      SCOPED_TRACE("Z-SCORE_METHOD " + std::to_string(z) + " THREAD_NUMBER " + std::to_string(threads));
      auto r = makeTable("RESULT", {{"ID", 73, {}}, {"A", 100, {}}, {"B", 100, {}}, {"C", 100, {}}});
      auto m = modelTable();
      auto s = statTable();
      auto p = makeParams({{"SCALING_METHOD", 1, {}, {}},
                           {"Z-SCORE_METHOD", z, {}, {}},
                           {"DIVISION_BY_ZERO_HANDLER", 0, {}, {}},
                           {"THREAD_NUMBER", threads, {}, {}}});
      ASSERT_EQ(scaling(d, p, r, &m, &s), "");
      EXPECT_NEAR(statValue(s, "A.MEAN"), kZscore.mean, 1e-9);
      const double spread = z == 0 ? kZscore.sd : kZscore.aad;
      // The spread is held to a relative tolerance. The mean lies near 1e6, where neighbouring
      // doubles are about 1.2e-10 apart, so its absolute 1e-9 allows just a few steps.
      EXPECT_NEAR(statValue(s, z == 0 ? "A.STANDARD_DEVIATION" : "A.MEAN_ABSOLUTE_DEVIATION"), spread, 1e-12 * spread);
      const auto scaled = column(r, 1);
      const auto& want = z == 0 ? kZscore.bySd : kZscore.byAad;
      for (std::size_t k = 0; k < kZscore.sample.size(); ++k)
        EXPECT_NEAR(scaled[kZscore.sample[k]], want[k], 1e-9) << "row " << kZscore.sample[k];
      // Exact equality is right here: an ignored column is copied, so no arithmetic may touch its
      // values.
      EXPECT_EQ(column(r, 2), std::vector<double>(kZscore.rows, 0.1));
      EXPECT_EQ(column(r, 3), std::vector<double>(kZscore.rows, 2.5));
      int ignoredRows = 0;
      for (std::uint32_t row = 0; row < s->size(); ++row) ignoredRows += textAt(s.get(), 0, row) == "IGNORED_COLUMN";
      // One row for each constant column, B and C.
      EXPECT_EQ(ignoredRows, 2);
    }
  auto withNull = data2({1, 2, 3}, {4, 5, 6});
  // Puts the NULL in the second row of B, so a valid column A precedes it. The result table must
  // still be empty afterwards, which shows that the refusal comes before rows are written.
  withNull->getColumn(2)->setNull(1);
  auto r = result2();
  auto p = makeParams({{"SCALING_METHOD", 1, {}, {}}, {"Z-SCORE_METHOD", 0, {}, {}}});
  EXPECT_NE(scaling(withNull, p, r).find("contains NULL value"), std::string::npos);
  EXPECT_EQ(r->size(), 0u);
}

TEST(ScalingRange, DivisionByZeroHandlerAndOneRow) {
  // A is constant, so its min-max range is zero, while B scales to 0, 0.5 and 1 in the same call.
  auto d = data2({4, 4, 4}, {1, 2, 3});
  {
    auto r = result2();
    auto m = modelTable();
    auto s = statTable();
    auto p = makeParams({{"SCALING_METHOD", 0, {}, {}},
                         {"NEW_MIN", {}, 0.0, {}},
                         {"NEW_MAX", {}, 1.0, {}},
                         {"DIVISION_BY_ZERO_HANDLER", 0, {}, {}}});
    ASSERT_EQ(scaling(d, p, r, &m, &s), "");
    EXPECT_EQ(column(r, 1), (std::vector<double>{4, 4, 4}));
    expectNear(column(r, 2), {0, 0.5, 1});
    // Rows 0 to 3 hold the other statistics, and the name of the ignored column follows in row 4.
    ASSERT_EQ(s->size(), 5u);
    EXPECT_EQ(textAt(s.get(), 0, 4), "IGNORED_COLUMN");
    EXPECT_EQ(textAt(s.get(), 1, 4), "A");
  }
  {
    auto r = result2();
    // The same data without the handler parameter: the default is to raise the error, not to skip
    // the column.
    auto p = makeParams({{"SCALING_METHOD", 0, {}, {}}, {"NEW_MIN", {}, 0.0, {}}, {"NEW_MAX", {}, 1.0, {}}});
    const std::string err = scaling(d, p, r);
    EXPECT_NE(err.find("Using SCALING_METHOD 'Min-max' on column 'A' will cause division by zero."), std::string::npos)
        << err;
  }
  // One row under mean/SD: the sample deviation is not a number and counts as zero.
  auto one = data2({5}, {6});
  auto r = result2();
  auto p = makeParams({{"SCALING_METHOD", 1, {}, {}}, {"Z-SCORE_METHOD", 0, {}, {}}});
  // Both columns have a single row and so no usable deviation; the message names A, the first of
  // them.
  EXPECT_NE(scaling(one, p, r).find("'Mean-Standard deviation' on column 'A'"), std::string::npos);
  auto r2 = result2();
  auto p0 = makeParams(
      {{"SCALING_METHOD", 1, {}, {}}, {"Z-SCORE_METHOD", 0, {}, {}}, {"DIVISION_BY_ZERO_HANDLER", 0, {}, {}}});
  ASSERT_EQ(scaling(one, p0, r2), "");
  EXPECT_EQ(column(r2, 1), (std::vector<double>{5}));
}

TEST(ScalingRange, DecimalParametersAndThreads) {
  // The largest magnitude in A is 250, so the power is 3 and -250 becomes -0.25. B stays within 1,
  // its power is 0, and its values come back unchanged, which is why they are compared exactly.
  auto d = data2({-250, 10, 0.5}, {0.5, 0.25, -0.1});
  auto r = result2();
  auto m = modelTable();
  auto s = statTable();
  ASSERT_EQ(scaling(d, makeParams({{"SCALING_METHOD", 2, {}, {}}}), r, &m, &s), "");
  expectNear(column(r, 1), {-0.25, 0.01, 0.0005});
  EXPECT_EQ(column(r, 2), (std::vector<double>{0.5, 0.25, -0.1}));
  // Decimal scaling has one statistic for a column, the power K, where the other methods give two.
  ASSERT_EQ(s->size(), 2u);
  EXPECT_EQ(textAt(s.get(), 0, 0), "A.K");
  Json::Value j;
  ASSERT_TRUE(Json::Reader().parse(ZFN_KIB::readModelPieces(m.get()), j));
  // The power is stored as a JSON integer, not as a floating-point number that happens to be
  // whole.
  EXPECT_TRUE(j["ScalingModel"]["DecimalFactor"][0].isInt());
  EXPECT_EQ(j["ScalingModel"]["DecimalFactor"][0].asInt(), 3);

  auto rr = result2();
  // Scaling refuses both 0 and 513 threads. Posterior scaling differs: its test further down
  // expects 513 and even 100000 to be accepted.
  for (int t : {0, 513})
    EXPECT_NE(scaling(d, makeParams({{"SCALING_METHOD", 2, {}, {}}, {"THREAD_NUMBER", t, {}, {}}}), rr), "");
  // One run of jobs, one per thread (a lone one included, and more than the
  // two columns), each taking whole columns; every scaler alike.
  const struct {
    std::vector<ParamRow> rows;
    int jobs;
  } runs[] = {
      {{{"SCALING_METHOD", 2, {}, {}}, {"THREAD_RATIO", {}, 0.0, {}}}, 1},
      {{{"SCALING_METHOD", 2, {}, {}}, {"THREAD_RATIO", {}, 1.5, {}}}, 1},
      {{{"SCALING_METHOD", 2, {}, {}}, {"THREAD_NUMBER", 8, {}, {}}}, 8},
      {{{"SCALING_METHOD", 2, {}, {}}, {"THREAD_NUMBER", 3, {}, {}}}, 3},
      {{{"SCALING_METHOD", 0, {}, {}},
        {"NEW_MIN", {}, 0.0, {}},
        {"NEW_MAX", {}, 1.0, {}},
        {"THREAD_NUMBER", 2, {}, {}}},
       2},
      {{{"SCALING_METHOD", 1, {}, {}}, {"Z-SCORE_METHOD", 1, {}, {}}, {"THREAD_NUMBER", 4, {}, {}}}, 4},
      {{{"SCALING_METHOD", 1, {}, {}}, {"Z-SCORE_METHOD", 2, {}, {}}}, 1},
  };
  for (const auto& run : runs) {
    auto pr = makeParams(run.rows);
    // The driver is built directly from raw table pointers because its job count is read after the
    // run, so the handles d, pr and rr have to outlive it.
    ZFN_KIB::KIBScalingRange drv(d.get(), pr.get(), rr.get());
    const auto jobs = zfntest::jobsOf([&] { drv.execute(); });
    EXPECT_EQ(drv.jobCount(), run.jobs);
    ASSERT_EQ(jobs.size(), static_cast<std::size_t>(run.jobs));
    for (const auto& j : jobs)
      EXPECT_EQ(j.context + "|" + j.method + "|" + j.details,
                "KoltUtils::Parallel|ZFN_KIB::ScaleColumnJob|ZFN_KIB::ScaleColumnJob");
  }
  auto p8 = makeParams({{"SCALING_METHOD", 2, {}, {}}, {"THREAD_NUMBER", 8, {}, {}}});
  ASSERT_EQ(scaling(d, p8, rr), "");
  // The result table has already served the runs above. The size check in expectNear expects three
  // rows, so a run must replace earlier rows and not append to them.
  expectNear(column(rr, 1), {-0.25, 0.01, 0.0005});
  EXPECT_NE(
      scaling(d, makeParams({{"SCALING_METHOD", 0, {}, {}}, {"NEW_MIN", {}, 2.0, {}}, {"NEW_MAX", {}, 1.0, {}}}), rr)
          .find("'NEW_MAX' should be no less than 'NEW_MIN'"),
      std::string::npos);
}

// The median and the median absolute deviation rank a NaN after every
// number, and the NaN cell stays NaN: the scaling is the same wherever it
// stands. By hand: 1, NaN, 3, 10, 4 in ascending order with NaN last is 1,
// 3, 4, 10, NaN (median 4); the deviations 3, NaN, 1, 6, 0 give 0, 1, 3, 6,
// NaN (MAD 3); (x - 4) / 3.
TEST(ScalingRange, MedianAndMadRankANanAfterEveryNumber) {
  const double nan = std::nan("");
  std::vector<double> a{1, nan, 3, 10, 4}, want{-1, nan, -1.0 / 3, 2, 0};
  // Five turns bring the NaN to each of the five positions, the first and the last included.
  for (std::size_t turn = 0; turn < a.size(); ++turn) {
    auto d = data2(a, kB);
    auto r = result2();
    auto p = makeParams({{"SCALING_METHOD", 1, {}, {}}, {"Z-SCORE_METHOD", 2, {}, {}}});
    ASSERT_EQ(scaling(d, p, r), "") << turn;
    const std::vector<double> got = column(r, 1);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      // A NaN compares unequal to everything, so its cells need a test of their own.
      if (std::isnan(want[i]))
        EXPECT_TRUE(std::isnan(got[i])) << turn << " " << i;
      else
        EXPECT_NEAR(got[i], want[i], 1e-15) << turn << " " << i;
    }
    // Input and expected values turn together, so each expected cell stays beside its source
    // value.
    std::rotate(a.begin(), a.begin() + 1, a.end());
    std::rotate(want.begin(), want.begin() + 1, want.end());
  }
}

TEST(ColumnScalers, MediansAndDeviations) {
  auto& a = ZFN_KIB::getGlobalKIBAllocator();
  // With an odd count the middle value is the median, whatever the input order. The four values
  // below have two middle ones, 2 and 3, whose average is 2.5.
  qtk::vector<double> v{3, 1, 2};
  EXPECT_EQ(ZFN_KIB::MedianMADColumnScaler::findMedian(v), 2.0);
  qtk::vector<double> w{4, 1, 3, 2};
  EXPECT_EQ(ZFN_KIB::MedianMADColumnScaler::findMedian(w), 2.5);
  // No source column is given: the values are put straight into data(), and initialize then
  // derives centre and spread from them.
  ZFN_KIB::MedianMADColumnScaler mad(a, nullptr);
  // The median is 3 and the deviations are 2, 1, 0, 1 and 97, whose median is 1. The outlier 100
  // does not move the spread.
  mad.data() = {1, 2, 3, 4, 100};
  mad.initialize();
  EXPECT_EQ(mad.m_spread, 1.0);
  ZFN_KIB::MeanMADColumnScaler aad(a, nullptr);
  // The mean is 2.5 and the deviations 1.5, 0.5, 0.5 and 1.5 average to 1.
  aad.data() = {1, 2, 3, 4};
  aad.initialize();
  EXPECT_EQ(aad.m_spread, 1.0);
  ZFN_KIB::MeanSDColumnScaler sd(a, nullptr);
  // The squared deviations add up to 5 and are divided by 3, one less than the count.
  sd.data() = {1, 2, 3, 4};
  sd.initialize();
  EXPECT_NEAR(sd.m_spread, std::sqrt(5.0 / 3.0), 1e-15);
  ZFN_KIB::DecimalColumnScaler dec(a, nullptr);
  // 10 needs just one power of ten, since 10 / 10 = 1 is still allowed; 10.5 would exceed 1 and so
  // needs two. Calling initialize again on the same scaler must work the power out afresh.
  dec.data() = {10};
  dec.initialize();
  EXPECT_EQ(dec.m_power, 1);
  dec.data() = {10.5};
  dec.initialize();
  EXPECT_EQ(dec.m_power, 2);
  // Unknown settings fall back and are not refused: scaling method 7 gives the min-max code 0, and
  // z-score method 9 gives the mean/SD code 1.
  EXPECT_EQ(ZFN_KIB::getScalingType(7, 0), 0);
  EXPECT_EQ(ZFN_KIB::getScalingType(1, 9), 1);
}

namespace {
// Same convention as scaling(): the error text comes back, or an empty string on success. The
// model table m must already be filled, by a scaling run or by hand.
std::string posterior(const TableHandle& d, const TableHandle& m, const TableHandle& p, TableHandle& r) {
  CKIB kib;
  try {
    kib.POSTERIORSCALING_ANY(d, m, p, r);
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    return e.what();
  }
  return "";
}
}  // namespace

TEST(PosteriorScaling, RoundTripsEveryScalingModel) {
  const std::vector<std::vector<ParamRow>> cases{
      {{"SCALING_METHOD", 0, {}, {}}, {"NEW_MIN", {}, -1.0, {}}, {"NEW_MAX", {}, 2.0, {}}},
      {{"SCALING_METHOD", 1, {}, {}}, {"Z-SCORE_METHOD", 0, {}, {}}},
      {{"SCALING_METHOD", 1, {}, {}}, {"Z-SCORE_METHOD", 1, {}, {}}},
      {{"SCALING_METHOD", 1, {}, {}}, {"Z-SCORE_METHOD", 2, {}, {}}},
      {{"SCALING_METHOD", 2, {}, {}}}};
  for (const auto& rows : cases) {
    auto d = data2(kA, kB);
    auto r = result2();
    auto m = modelTable();
    // Scaling the data writes the model; applying that model to the same data must then give the
    // same result, ID column included.
    ASSERT_EQ(scaling(d, makeParams(rows), r, &m), "");
    auto r2 = result2();
    ASSERT_EQ(posterior(d, m, makeParams({{"THREAD_NUMBER", 8, {}, {}}}), r2), "");
    // model numbers keep 16 significant digits: equal up to rounding
    for (std::size_t c = 0; c < 3; ++c) {
      const auto a = column(r2, c), b = column(r, c);
      ASSERT_EQ(a.size(), b.size());
      // Sixteen digits do not identify each double exactly, so the allowed difference grows with
      // the value; the added 1.0 keeps it above zero for cells that are 0.
      for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-13 * (1.0 + std::fabs(b[i])));
    }
  }
}

TEST(PosteriorScaling, StoredParametersAndChecks) {
  auto d = data2({10, 20, 30}, {1, 1, 1});
  auto r = result2();
  auto m = modelTable();
  auto p = makeParams({{"SCALING_METHOD", 0, {}, {}},
                       {"NEW_MIN", {}, 0.0, {}},
                       {"NEW_MAX", {}, 1.0, {}},
                       {"DIVISION_BY_ZERO_HANDLER", 0, {}, {}}});
  ASSERT_EQ(scaling(d, p, r, &m), "");
  expectNear(column(r, 1), {0, 0.5, 1});
  // New data outside the stored range 10 to 30 is not clamped: (40 - 10) / 20 = 1.5 and (0 - 10) /
  // 20 = -0.5.
  auto nd = data2({40, 0}, {5, 7});
  auto r2 = result2();
  ASSERT_EQ(posterior(nd, m, makeParams({}), r2), "");
  expectNear(column(r2, 1), {1.5, -0.5});
  EXPECT_EQ(column(r2, 2), (std::vector<double>{5, 7}));  // stored min == max: left unscaled (handler 0 from the model)
  auto r3 = result2();
  // A handler given in the call overrides the 0 stored in the model, so the constant column B now
  // raises an error.
  EXPECT_NE(posterior(nd, m, makeParams({{"DIVISION_BY_ZERO_HANDLER", 1, {}, {}}}), r3).find("column 'B'"),
            std::string::npos);

  // Rows out of order are joined by ROW_INDEX.
  const std::string text = ZFN_KIB::readModelPieces(m.get());
  const std::size_t half = text.size() / 2;
  auto shuffled =
      makeTable("MODEL", {{"ROW_INDEX", 73, {1, 0}}, {"CONTENT", 83, {text.substr(half), text.substr(0, half)}}});
  auto r4 = result2();
  ASSERT_EQ(posterior(nd, shuffled, makeParams({}), r4), "");
  EXPECT_EQ(column(r4, 1), column(r2, 1));

  // The column counts in the message include the ID: four here against the three the model was
  // made from.
  auto wide = makeTable("DATA", {{"ID", 73, {1}}, {"A", 100, {1.0}}, {"B", 100, {1.0}}, {"C", 100, {1.0}}});
  auto rw = makeTable("RESULT", {{"ID", 73, {}}, {"A", 100, {}}, {"B", 100, {}}, {"C", 100, {}}});
  EXPECT_NE(posterior(wide, m, makeParams({}), rw).find("is inconsistant with the scale model, nCol: 4, expected: 3"),
            std::string::npos);
  auto bad = makeTable("MODEL", {{"ROW_INDEX", 73, {0}}, {"CONTENT", 83, {"{oops"}}});
  EXPECT_NE(posterior(nd, bad, makeParams({}), r3).find("parse json failed"), std::string::npos);
  // any THREAD_NUMBER from 1 is taken (a job each, also beyond the
  // workers); one below 1 is refused
  for (int threads : {513, 100000}) {
    auto rt = result2();
    EXPECT_EQ(posterior(nd, m, makeParams({{"THREAD_NUMBER", threads, {}, {}}}), rt), "") << threads;
    EXPECT_EQ(column(rt, 1), column(r2, 1)) << threads;
  }
  EXPECT_NE(
      posterior(nd, m, makeParams({{"THREAD_NUMBER", 0, {}, {}}}), r3).find("of parameter THREAD_NUMBER is invalid"),
      std::string::npos);
  // Ratios of 2.0, 0.0 and 0.01 each give one thread. The temporary parameter table lives until
  // the full expression ends, so the raw pointer stays valid during the call.
  EXPECT_EQ(ZFN_KIB::KIBPosteriorScalingDriverPop::getThreadNumber(makeParams({{"THREAD_RATIO", {}, 2.0, {}}}).get()),
            1);
  EXPECT_EQ(ZFN_KIB::KIBPosteriorScalingDriverPop::getThreadNumber(makeParams({{"THREAD_RATIO", {}, 0.0, {}}}).get()),
            1);
  EXPECT_EQ(ZFN_KIB::KIBPosteriorScalingDriverPop::getThreadNumber(makeParams({{"THREAD_RATIO", {}, 0.01, {}}}).get()),
            1);
}

// One scaling job per thread the rule gives, also where the jobs outnumber
// the two feature columns and the two workers (the surplus jobs find no
// column); one thread, one job. A THREAD_NUMBER whose jobs cannot be held is
// refused with the memory they need, before any job is made.
TEST(PosteriorScaling, OneJobPerThreadEvenBeyondTheColumnsAndWorkers) {
  // Holds the core count fixed for the test, so the job counts expected for THREAD_RATIO below do
  // not vary with the machine.
  zfntest::CoreHint hint(3);  // two workers
  auto d = data2(kA, kB);
  auto r = result2();
  auto m = modelTable();
  ASSERT_EQ(scaling(d, makeParams({{"SCALING_METHOD", 1, {}, {}}, {"Z-SCORE_METHOD", 0, {}, {}}}), r, &m), "");
  // The run with no parameters serves as the reference; the runs with more jobs must match it
  // exactly.
  auto one = result2();
  ASSERT_EQ(posterior(d, m, makeParams({}), one), "");
  const struct {
    std::vector<ParamRow> params;
    std::size_t jobs;
  } cases[] = {{{{"THREAD_NUMBER", 5, {}, {}}}, 5},
               {{{"THREAD_NUMBER", 20, {}, {}}}, 20},
               {{}, 1},
               {{{"THREAD_RATIO", {}, 1.0, {}}}, 2},
               {{{"THREAD_RATIO", {}, 0.3, {}}}, 1}};
  for (const auto& c : cases) {
    auto r2 = result2();
    // The placeholder differs from the empty success text, so the check below also fails if the
    // captured function was not run at all.
    std::string error = "<not run>";
    const auto jobs = zfntest::jobsOf([&] { error = posterior(d, m, makeParams(c.params), r2); });
    ASSERT_EQ(error, "");
    EXPECT_EQ(jobs.size(), c.jobs);
    for (const auto& j : jobs)
      EXPECT_EQ(j.method + "|" + j.details, "ZFN_KIB::PosteriorScaleColumnJob|ZFN_KIB::PosteriorScaleColumnJob");
    for (std::size_t col = 0; col < 3; ++col) EXPECT_EQ(column(r2, col), column(one, col)) << col;
  }
  auto r3 = result2();
  std::string error = "<not run>";
  const auto none = zfntest::jobsOf([&] {
    // The largest 32-bit int. At 1 KiB for each job it comes to just under 2097152 MiB, which
    // rounds down to the 2097151 in the message.
    error = posterior(d, m, makeParams({{"THREAD_NUMBER", 2147483647, {}, {}}}), r3);
  });
  EXPECT_NE(error.find("Memory allocation failed:THREAD_NUMBER 2147483647 (the jobs) needs about 2097151 MiB, "),
            std::string::npos)
      << error;
  EXPECT_TRUE(none.empty());
  // many jobs: the cancel flag is polled while they are made (every 4096),
  // and a cancel there ends the call with the cancel error before they run
  auto r4 = result2();
  // The cancel takes effect at the second poll, so some jobs have been made by then but not the
  // full 100000, which is what the two bounds on some.size() check.
  zfnhost::test::setCancelAtPoll(2);
  const auto some = zfntest::jobsOf([&] {
    error = posterior(d, m, makeParams({{"THREAD_NUMBER", 100000, {}, {}}}), r4);
  });
  // The hook and the flag are shared state that outlives this call; both are reset so that a
  // cancel does not carry over into later tests.
  zfnhost::test::setCancelAtPoll(0);
  zfnhost::test::setCancelFlag(false);
  EXPECT_NE(error.find("User canceled"), std::string::npos) << error;
  EXPECT_GE(some.size(), 4096u);
  EXPECT_LT(some.size(), 100000u);
}

}  // namespace scaling_test
