// BINNING and BINNINGASSIGNMENT through their catalogue methods: methods 0 to
// 3, smoothing, model text, round trips, outlier fences and refused models.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <json/json.h>

#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "DataPreProcessing/Binning/KIBBinning.h"
#include "frame/KIBObj.h"
#include "ServiceTestTables.h"
#include <Execution/JobExecutor.h>
#include "zfnhost/TestHooks.h"
#include "frame/ZFNKIBException.h"

namespace binning_test {

using namespace kibtest;

namespace {

struct Out {
  std::vector<int> ids;
  std::vector<int> bins;
  std::vector<double> values;
};

TableHandle dataOf(const std::vector<double>& xs) {
  Col id{"ID", 73, {}}, v{"X", 100, {}};
  for (std::size_t i = 0; i < xs.size(); ++i) {
    id.cells.push_back(static_cast<int>(i) + 100);
    v.cells.push_back(xs[i]);
  }
  return makeTable("DATA", {id, v});
}
TableHandle resultTable() { return makeTable("RESULT", {{"ID", 73, {}}, {"BIN", 73, {}}, {"VALUE", 100, {}}}); }
TableHandle modelTable() { return makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"MODEL", 83, {}}}); }

Out read(const TableHandle& r) {
  Out o;
  for (std::uint32_t i = 0; i < r->size(); ++i) {
    std::int32_t id = 0, b = 0;
    double v = 0;
    r->getColumn(0)->get(i, id);
    r->getColumn(1)->get(i, b);
    r->getColumn(2)->get(i, v);
    o.ids.push_back(id);
    o.bins.push_back(b);
    o.values.push_back(v);
  }
  return o;
}

std::string binning(const TableHandle& d, const TableHandle& p, TableHandle& r, TableHandle* m = nullptr) {
  CKIB kib;
  try {
    if (m) {
      TableHandle s = makeTable("S", {}), sp = makeTable("SP", {});
      kib.BINNING_ANY(d, p, r, *m, s, sp);
    } else {
      kib.BINNING(d, p, r);
    }
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    return e.what();
  }
  return "";
}

std::string assignment(const TableHandle& d, const TableHandle& m, TableHandle& r, bool any = false,
                       const TableHandle& p = makeParams({})) {
  CKIB kib;
  try {
    if (any)
      kib.BINNINGASSIGNMENT_ANY(d, m, p, r);
    else
      kib.BINNINGASSIGNMENT(d, m, p, r);
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    return e.what();
  }
  return "";
}

Json::Value modelJson(const TableHandle& m) {
  Json::Value root;
  Json::Reader().parse(ZFN_KIB::readModelPieces(m.get()), root);
  return root;
}

TableHandle params(int method, int smooth, std::vector<ParamRow> extra = {}) {
  extra.push_back({"BINNING_METHOD", method, {}, {}});
  extra.push_back({"SMOOTH_METHOD", smooth, {}, {}});
  return makeParams(extra);
}

// expected: numpy 1.24 histogram_bin_edges(x, 4) and digitize (BinningFixtures.py)
const std::vector<double> kX{3.1, 7.4, 1.0, 9.9, 5.5, 2.2, 8.8, 4.4, 6.6, 0.5};
const std::vector<int> kBins{2, 3, 1, 4, 3, 1, 4, 2, 3, 1};
const std::vector<double> kEdges{0.5, 2.85, 5.2, 7.550000000000001, 9.9};
const std::vector<double> kMeans{1.2333333333333334, 3.75, 6.5, 9.350000000000001};
const std::vector<double> kMedians{1.0, 3.75, 6.6, 9.350000000000001};

#include "BinningNumpyFixtures.inc"

}  // namespace

TEST(Binning, EqualWidthMatchesNumpyAndWritesTheModel) {
  auto d = dataOf(kX);
  auto r = resultTable();
  auto m = modelTable();
  ASSERT_EQ(binning(d, params(0, 0, {{"BIN_NUMBER", 4, {}, {}}}), r, &m), "");
  Out o = read(r);
  EXPECT_EQ(o.bins, kBins);
  EXPECT_EQ(o.ids.front(), 100);
  for (std::size_t i = 0; i < kX.size(); ++i) EXPECT_NEAR(o.values[i], kMeans[kBins[i] - 1], 1e-12);
  Json::Value j = modelJson(m);
  EXPECT_EQ(j["NumOfBins"].asInt(), 4);
  EXPECT_EQ(j["BinningMethod"].asInt(), 0);
  EXPECT_EQ(j["Quartile"]["Q1"].asDouble(), 2.2);
  EXPECT_EQ(j["Quartile"]["Q3"].asDouble(), 7.4);
  for (int b = 0; b < 4; ++b) {
    EXPECT_NEAR(j["BinModel"]["BinStart"][b].asDouble(), kEdges[b], 1e-12);
    EXPECT_NEAR(j["BinModel"]["BinEnd"][b].asDouble(), kEdges[b + 1], 1e-12);
  }
  // A value on an inner boundary goes to the upper bin.
  auto d2 = dataOf({0.0, 1.0, 2.0});
  auto r2 = resultTable();
  ASSERT_EQ(binning(d2, params(0, 0), r2), "");
  EXPECT_EQ(read(r2).bins, (std::vector<int>{1, 2, 2}));
}

// 301 values with ties against numpy (BinningNumpyFixtures.inc): bins and
// smoothed values of every method, the quartiles and the equal-count
// barriers exactly; bin means are summed in row order, as bincount sums.
TEST(Binning, MethodsAndSmoothingMatchNumpyOnTies) {
  struct Case {
    int method;
    std::vector<ParamRow> extra;
    const std::vector<int>& bins;
    const std::vector<double>* smoothed[3];
  };
  const std::vector<Case> cases{{0, {{"BIN_NUMBER", 7, {}, {}}}, kNp0Bins, {&kNp0Means, &kNp0Medians, &kNp0Bounds}},
                                {2, {{"BIN_NUMBER", 7, {}, {}}}, kNp2Bins, {&kNp2Means, &kNp2Medians, &kNp2Bounds}},
                                {3, {{"SD", 2, {}, {}}}, kNp3Bins, {&kNp3Means, &kNp3Medians, &kNp3Bounds}}};
  auto d = dataOf(kNpX);
  for (const Case& c : cases)
    for (int smooth = 0; smooth < 3; ++smooth) {
      auto r = resultTable();
      auto m = modelTable();
      ASSERT_EQ(binning(d, params(c.method, smooth, c.extra), r, &m), "");
      const Out o = read(r);
      EXPECT_EQ(o.bins, c.bins) << "method " << c.method;
      EXPECT_EQ(o.values, *c.smoothed[smooth]) << "method " << c.method << " smoothing " << smooth;
      // without a model table (the column read in chunks where the method allows)
      auto r2 = resultTable();
      ASSERT_EQ(binning(d, params(c.method, smooth, c.extra), r2), "");
      EXPECT_EQ(read(r2).bins, c.bins);
      EXPECT_EQ(read(r2).values, *c.smoothed[smooth]);
      const Json::Value j = modelJson(m);
      EXPECT_EQ(j["Quartile"]["Q1"].asDouble(), kNpQ1);
      EXPECT_EQ(j["Quartile"]["Q3"].asDouble(), kNpQ3);
      if (c.method == 0)
        for (int b = 0; b < 7; ++b) {
          EXPECT_NEAR(j["BinModel"]["BinStart"][b].asDouble(), kNpEdges[b], 1e-12);
          EXPECT_NEAR(j["BinModel"]["BinEnd"][b].asDouble(), kNpEdges[b + 1], 1e-12);
        }
      if (c.method == 2)
        for (int b = 0; b < 7; ++b) {
          EXPECT_EQ(j["BinModel"]["BinStart"][b].asDouble(), kNpBarriers[b]);
          EXPECT_EQ(j["BinModel"]["BinEnd"][b].asDouble(), kNpBarriers[b + 1]);
        }
    }
}

// A column of several read chunks: with and without a model table (all
// values at hand, or chunk by chunk) the same bins and values.
TEST(Binning, ChunkedReadGivesTheWholeColumnResult) {
  std::vector<double> xs(70001);
  for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = std::round(std::sin(0.001 * static_cast<double>(i)) * 1000) / 7;
  auto d = dataOf(xs);
  for (int method : {0, 1})
    for (int smooth : {0, 2}) {
      const std::vector<ParamRow> extra{{"BIN_NUMBER", 9, {}, {}}, {"BIN_DISTANCE", 30, {}, {}}};
      auto chunked = resultTable(), whole = resultTable();
      auto m = modelTable();
      ASSERT_EQ(binning(d, params(method, smooth, extra), chunked), "");
      ASSERT_EQ(binning(d, params(method, smooth, extra), whole, &m), "");
      const Out a = read(chunked), b = read(whole);
      EXPECT_EQ(a.bins, b.bins) << method << " " << smooth;
      EXPECT_EQ(a.values, b.values) << method << " " << smooth;
      EXPECT_EQ(a.ids, b.ids);
    }
}

// With or without a model table the values are copied and the sorted rows
// binned (methods 0, 1 and 3) by row-range jobs named by their step and
// method; each job shows its rows, and no other job runs: sorting, equal
// counts, smoothing and the table writes are the calling thread's.
TEST(Binning, JobsNameTheirStepAndRows) {
  std::vector<double> xs(1000);
  for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = std::cos(0.01 * static_cast<double>(i)) * 50;
  auto d = dataOf(xs);
  zfnhost::test::setCoreHint(4);  // three jobs: 334, 333 and 333 rows
  const struct {
    int method;
    std::vector<ParamRow> extra;
    const char* ruleJob;
  } rows[] = {{0, {{"BIN_NUMBER", 4, {}, {}}}, "getTypeOfEqualWidthJob"},
              {1, {{"BIN_DISTANCE", 7, {}, {}}}, "getTypeOfEqualDistanceJob"},
              {2, {{"BIN_NUMBER", 4, {}, {}}}, nullptr},
              {3, {}, "getTypeOfMeanStdDeviationJob"}};
  for (bool withModel : {true, false}) {
    for (int smooth : {0, 1, 2}) {
      for (const auto& r : rows) {
        auto res = resultTable();
        auto m = modelTable();
        std::string error = "<not run>";
        const auto jobs = zfntest::jobsOf(
            [&] { error = binning(d, params(r.method, smooth, r.extra), res, withModel ? &m : nullptr); });
        ASSERT_EQ(error, "") << r.method;
        std::vector<const char*> methods{"duplicatorTableDataJob"};
        if (r.ruleJob) methods.push_back(r.ruleJob);
        for (const char* method : methods) {
          EXPECT_TRUE(zfntest::hasJob(jobs, method, "Number of rows job: 334 Begin index: 0"));
          EXPECT_TRUE(zfntest::hasJob(jobs, method, "Number of rows job: 333 Begin index: 334"));
          EXPECT_TRUE(zfntest::hasJob(jobs, method, "Number of rows job: 333 Begin index: 667"));
        }
        EXPECT_EQ(jobs.size(), 3 * methods.size()) << r.method << " " << smooth << " " << withModel;
        EXPECT_EQ(res->size(), 1000u);
      }
    }
  }
  // one row: a lone job of each step
  auto one = dataOf({4.0});
  auto res = resultTable();
  std::string error = "<not run>";
  const auto jobs = zfntest::jobsOf([&] { error = binning(one, params(0, 0, {{"BIN_NUMBER", 1, {}, {}}}), res); });
  ASSERT_EQ(error, "");
  ASSERT_EQ(jobs.size(), 1u);  // a constant column: its bins are drawn, not assigned by a rule
  EXPECT_TRUE(zfntest::hasJob(jobs, "duplicatorTableDataJob", "Number of rows job: 1 Begin index: 0"));
  zfnhost::test::reloadEnvironment();
}

// One core and several give the same result, with or without a model table.
TEST(Binning, ChunkedPassOnOneAndSeveralCores) {
  std::vector<double> xs(140001);
  for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = std::sin(0.37 * static_cast<double>(i)) + 0.001 * (i % 1000);
  auto d = dataOf(xs);
  const unsigned before = Execution::JobExecutor::getInstance().concurrencyHint(0);
  for (int smooth : {0, 2}) {
    const std::vector<ParamRow> extra{{"BIN_NUMBER", 10, {}, {}}};
    auto whole = resultTable();
    auto m = modelTable();
    ASSERT_EQ(binning(d, params(0, smooth, extra), whole, &m), "");
    const Out b = read(whole);
    for (unsigned hint : {1u, 3u, 5u}) {
      zfnhost::test::setCoreHint(hint);  // getSysNumsCore() = hint - 1, at least 1 job
      auto chunked = resultTable();
      const std::string error = binning(d, params(0, smooth, extra), chunked);
      zfnhost::test::setCoreHint(before);
      ASSERT_EQ(error, "");
      const Out a = read(chunked);
      EXPECT_EQ(a.bins, b.bins) << smooth << " " << hint;
      EXPECT_EQ(a.values, b.values) << smooth << " " << hint;
      EXPECT_EQ(a.ids, b.ids) << hint;
    }
  }
}

TEST(Binning, SmoothingByMediansAndBoundaries) {
  auto d = dataOf(kX);
  auto r = resultTable();
  ASSERT_EQ(binning(d, params(0, 1, {{"BIN_NUMBER", 4, {}, {}}}), r), "");
  Out o = read(r);
  for (std::size_t i = 0; i < kX.size(); ++i) EXPECT_NEAR(o.values[i], kMedians[kBins[i] - 1], 1e-12);

  auto d2 = dataOf({1, 2, 3.9, 4, 10});
  auto r2 = resultTable();
  auto m2 = modelTable();
  ASSERT_EQ(binning(d2, params(0, 2, {{"BIN_NUMBER", 2, {}, {}}}), r2, &m2), "");
  // bin 1 = [1, 5.5): 1, 2, 3.9, 4 -> low 1, up 4; 2 -> 1 (tie-free), 3.9 -> 4
  EXPECT_EQ(read(r2).values, (std::vector<double>{1, 1, 4, 4, 10}));
  EXPECT_EQ(modelJson(m2)["BinModel"]["LowBoundary"][1].asDouble(), 10.0);
}

TEST(Binning, EqualCountsAndEmptyBinsKeepNil) {
  auto d = dataOf({5, 1, 4, 2, 7, 3, 6});
  auto r = resultTable();
  auto m = modelTable();
  ASSERT_EQ(binning(d, params(2, 0, {{"BIN_NUMBER", 3, {}, {}}}), r, &m), "");
  // sorted 1..7 in bins of 2, 2, 3
  EXPECT_EQ(read(r).bins, (std::vector<int>{3, 1, 2, 1, 3, 2, 3}));
  Json::Value j = modelJson(m);
  EXPECT_EQ(j["BinModel"]["BinStart"][1].asDouble(), 2.5);
  EXPECT_EQ(j["BinModel"]["BinEnd"][2].asDouble(), 7.0);

  auto d2 = dataOf({0, 0.1, 10});
  auto r2 = resultTable();
  auto m2 = modelTable();
  ASSERT_EQ(binning(d2, params(0, 0, {{"BIN_NUMBER", 3, {}, {}}}), r2, &m2), "");
  EXPECT_EQ(modelJson(m2)["BinModel"]["Mean"][1].asString(), "nil");
}

TEST(Binning, FixedWidthAndStandardDeviations) {
  auto d = dataOf({0, 4, 10});
  auto r = resultTable();
  auto m = modelTable();
  ASSERT_EQ(binning(d, params(1, 0, {{"BIN_DISTANCE", 10, {}, {}}}), r, &m), "");
  EXPECT_EQ(read(r).bins, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(modelJson(m)["NumOfBins"].asInt(), 2);

  // expected: numpy mean 4.0, std(ddof=1) 2.160246899469287 (BinningFixtures.py)
  auto d3 = dataOf({5, 1, 4, 2, 7, 3, 6});
  auto r3 = resultTable();
  auto m3 = modelTable();
  ASSERT_EQ(binning(d3, params(3, 0), r3, &m3), "");
  EXPECT_EQ(read(r3).bins, (std::vector<int>{2, 1, 2, 2, 3, 2, 2}));
  Json::Value j = modelJson(m3);
  EXPECT_EQ(j["BinModel"]["BinStart"][0].asString(), "-infinity");
  EXPECT_EQ(j["BinModel"]["BinEnd"][2].asString(), "+infinity");
  EXPECT_NEAR(j["BinModel"]["BinStart"][1].asDouble(), 4.0 - 2.160246899469287, 1e-12);

  // No spread: every row takes the middle bin instead of dividing 0 by 0.
  auto d4 = dataOf({3, 3, 3});
  auto r4 = resultTable();
  ASSERT_EQ(binning(d4, params(3, 0), r4), "");
  EXPECT_EQ(read(r4).bins, (std::vector<int>{2, 2, 2}));
}

// A constant column gets random bins, drawn from a state seeded from the
// processor clock (they change from call to call): only their range is fixed,
// in the call and in the assignment of its model.
TEST(Binning, ConstantColumnGetsRandomBinsInRange) {
  auto d = dataOf({2, 2, 2, 2, 2, 2});
  auto r1 = resultTable();
  auto m = modelTable();
  ASSERT_EQ(binning(d, params(0, 0, {{"BIN_NUMBER", 3, {}, {}}}), r1, &m), "");
  for (int b : read(r1).bins) {
    EXPECT_GE(b, 1);
    EXPECT_LE(b, 3);
  }
  Json::Value j = modelJson(m);
  for (int b = 0; b < 3; ++b) EXPECT_EQ(j["BinModel"]["BinEnd"][b].asDouble(), 2.0);
  auto longColumn = dataOf(std::vector<double>(500, 2.0));
  auto rl = resultTable(), rla = resultTable();
  auto ml = modelTable();
  ASSERT_EQ(binning(longColumn, params(0, 0, {{"BIN_NUMBER", 4, {}, {}}}), rl, &ml), "");
  ASSERT_EQ(assignment(longColumn, ml, rla), "");
  for (const auto* r : {&rl, &rla})
    for (int b : read(*r).bins) {
      EXPECT_GE(b, 1);
      EXPECT_LE(b, 4);
    }
}

TEST(Binning, ParameterAndTableChecks) {
  auto one = dataOf({1.0});
  auto r = resultTable();
  EXPECT_NE(binning(one, params(0, 0), r).find("BIN_NUMBER"), std::string::npos);
  EXPECT_EQ(binning(one, params(0, 0, {{"BIN_NUMBER", 1, {}, {}}}), r), "");
  EXPECT_NE(binning(one, params(4, 0), r), "");
  EXPECT_NE(binning(one, makeParams({{"SMOOTH_METHOD", 0, {}, {}}}), r).find("BINNING_METHOD"), std::string::npos);
  auto empty = dataOf({});
  EXPECT_NE(binning(empty, params(0, 0), r).find("empty"), std::string::npos);
  auto nul = makeTable("DATA", {{"ID", 73, {1, 2}}, {"X", 100, {1.0, {}}}});
  EXPECT_NE(binning(nul, params(0, 0, {{"BIN_NUMBER", 1, {}, {}}}), r), "");
  // a bin width far below the spread: 10^12 + 1 bins (64 bytes each, 512
  // with a model) are asked for before the first is made, and refused naming
  // BIN_DISTANCE
  auto wide = dataOf({0.0, 1e12});
  EXPECT_NE(binning(wide, params(1, 0, {{"BIN_NUMBER", 1, {}, {}}, {"BIN_DISTANCE", 1, {}, {}}}), r)
                .find("Memory allocation failed:BIN_DISTANCE 1 (1000000000001 bins) needs about 61035156 MiB, "),
            std::string::npos);
  auto wideModel = modelTable();
  EXPECT_NE(binning(wide, params(1, 0, {{"BIN_NUMBER", 1, {}, {}}, {"BIN_DISTANCE", 1, {}, {}}}), r, &wideModel)
                .find("Memory allocation failed:BIN_DISTANCE 1 (1000000000001 bins) needs about 488281250 MiB, "),
            std::string::npos);
  EXPECT_EQ(wideModel->size(), 0u);
  EXPECT_EQ(r->size(), 1u);  // nothing written by the failed calls

  // a spread above 2^32 with a wide bin: 9 bins of 2^30 from -2^29 (hand-derived)
  auto big = dataOf({0.0, 8589934592.0});
  auto rb = resultTable();
  auto mb = modelTable();
  ASSERT_EQ(binning(big, params(1, 0, {{"BIN_DISTANCE", 1073741824, {}, {}}}), rb, &mb), "");
  EXPECT_EQ(read(rb).bins, (std::vector<int>{1, 9}));
  EXPECT_EQ(modelJson(mb)["NumOfBins"].asInt(), 9);
}

// Any width from 1, also one that makes far more bins than rows: values 1
// and 2,000,000 with BIN_DISTANCE 1 (half width 0, start 1, end 2,000,000,
// range 1,999,999, rest 0 >= end - max) make 2,000,000 bins; the maximum lies
// on the end and takes bin trunc(1,999,999). Each row is alone in its bin.
TEST(Binning, AnyWidthFromOneWhateverTheBinCount) {
  auto d = dataOf({1.0, 2000000.0});
  for (bool withModel : {false, true}) {
    SCOPED_TRACE(withModel);
    auto r = resultTable();
    auto m = modelTable();
    ASSERT_EQ(
        binning(d, params(1, 0, {{"BIN_NUMBER", 1, {}, {}}, {"BIN_DISTANCE", 1, {}, {}}}), r, withModel ? &m : nullptr),
        "");
    const Out o = read(r);
    EXPECT_EQ(o.ids, (std::vector<int>{100, 101}));
    EXPECT_EQ(o.bins, (std::vector<int>{1, 1999999}));
    EXPECT_EQ(o.values, (std::vector<double>{1.0, 2000000.0}));
    if (withModel) {
      const Json::Value j = modelJson(m);
      EXPECT_EQ(j["NumOfBins"].asInt(), 2000000);
      EXPECT_EQ(j["BinModel"]["BinStart"].size(), 2000000u);
      EXPECT_EQ(j["BinModel"]["BinStart"][1999998].asDouble(), 1999999.0);
      EXPECT_EQ(j["BinModel"]["Mean"][1999998].asDouble(), 2000000.0);
      EXPECT_EQ(j["BinModel"]["Mean"][1999999].asString(), "nil");
    }
  }
}

TEST(BinningAssignment, RoundTripsEveryMethodOnTheTrainingData) {
  struct Case {
    int method, smooth;
    std::vector<ParamRow> extra;
  };
  const std::vector<Case> cases{{0, 0, {{"BIN_NUMBER", 4, {}, {}}}},
                                {0, 1, {{"BIN_NUMBER", 3, {}, {}}}},
                                {1, 0, {{"BIN_DISTANCE", 3, {}, {}}}},
                                {2, 1, {{"BIN_NUMBER", 5, {}, {}}}},
                                {3, 0, {}}};
  for (const Case& c : cases) {
    auto d = dataOf(kX);
    auto r = resultTable();
    auto m = modelTable();
    ASSERT_EQ(binning(d, params(c.method, c.smooth, c.extra), r, &m), "");
    auto ra = resultTable();
    ASSERT_EQ(assignment(d, m, ra), "") << c.method;
    Out train = read(r), scored = read(ra);
    EXPECT_EQ(scored.ids, train.ids);
    EXPECT_EQ(scored.bins, train.bins) << "method " << c.method;
    for (std::size_t i = 0; i < kX.size(); ++i) EXPECT_NEAR(scored.values[i], train.values[i], 1e-12);
    auto rk = resultTable();
    ASSERT_EQ(assignment(d, m, rk, true), "");
    EXPECT_EQ(read(rk).bins, train.bins);
  }
}

TEST(BinningAssignment, FencesAndRefusedModels) {
  // Q1 = 2.2, Q3 = 7.4, IQR = 5.2: lower fence Q1 - 1.5 IQR = -5.6, upper
  // fence Q1 + 1.5 IQR = 10.0 (not Q3 + 1.5 IQR = 15.2); the bins span
  // [0.5, 9.9]. A value beyond its fence and beyond the bins is an outlier.
  auto d = dataOf(kX);
  auto r = resultTable();
  auto m = modelTable();
  ASSERT_EQ(binning(d, params(0, 0, {{"BIN_NUMBER", 4, {}, {}}}), r, &m), "");
  auto nd = dataOf({12.0, 15.0, 15.3, -5.0, -7.6, 9.9, 10.0, 10.05});
  auto ra = resultTable();
  ASSERT_EQ(assignment(nd, m, ra), "");
  Out o = read(ra);
  EXPECT_EQ(o.bins, (std::vector<int>{-1, -1, -1, 1, -1, 4, 4, -1}));
  EXPECT_EQ(o.values[2], 15.3);
  EXPECT_EQ(o.values[7], 10.05);

  for (std::string text : {std::string(""), std::string("{"), std::string("{\"NumOfBins\":3}"),
                           std::string("{\"BinModel\":{\"BinEnd\":[1],\"BinStart\":[0],\"Mean\":[1]},"
                                       "\"BinningMethod\":0,\"NumOfBins\":4,\"Quartile\":{\"Q1\":0,\"Q3\":1},"
                                       "\"SmoothMethod\":0}")}) {
    auto bad = makeTable("MODEL", {{"ROW_INDEX", 73, {0}}, {"MODEL", 83, {text}}});
    auto rb = resultTable();
    const std::string err = assignment(nd, bad, rb);
    EXPECT_NE(err.find("Read model"), std::string::npos) << text << " -> " << err;
    EXPECT_EQ(rb->size(), 0u);
  }
}

// A null in the data names the data table, an unnamed one "TrainingTable";
// nothing is written.
TEST(BinningAssignment, NullsNameTheDataTableOrTrainingTable) {
  auto d = dataOf(kX);
  auto r = resultTable();
  auto m = modelTable();
  ASSERT_EQ(binning(d, params(0, 0, {{"BIN_NUMBER", 4, {}, {}}}), r, &m), "");
  for (const std::string name : {"NEWDATA", ""}) {
    auto nd = makeTable(name, {{"ID", 73, {1, 2}}, {"X", 100, {1.5, Cell()}}});
    for (const bool any : {false, true}) {
      auto ra = resultTable();
      const std::string err = assignment(nd, m, ra, any);
      EXPECT_NE(err.find("in table " + (name.empty() ? std::string("TrainingTable") : name) + " contains NULL"),
                std::string::npos)
          << err;
      EXPECT_EQ(ra->size(), 0u);
    }
  }
}

// The kept binning model (algorithm 6): its steps are also lines on the
// host's standard output, and it assigns as the direct call does.
TEST(BinningAssignment, KeptModelWritesItsStepsToStandardOutput) {
  auto d = dataOf(kX);
  auto r = resultTable();
  auto m = modelTable();
  ASSERT_EQ(binning(d, params(0, 1, {{"BIN_NUMBER", 3, {}, {}}}), r, &m), "");
  auto direct = resultTable();
  ASSERT_EQ(assignment(d, m, direct), "");
  CKIB kib;
  zfnhost::fillZFNBase(&kib);
  auto state = makeTable("STATE", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  auto none = makeParams({});
  auto kept = resultTable();
  std::string failure;
  const std::string lines = zfntest::standardOutputOf([&] {
    try {
      kib.CREATE_KIB_MODEL_STATE(m, makeParams({{"ALGORITHM", 6, {}, {}}}), state);
      kib.PREDICT_WITH_KIB_MODEL_STATE(d, state, none, kept);
    } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
      failure = e.what();
    }
  });
  ASSERT_EQ(failure, "");
  EXPECT_EQ(lines,
            "BinningAssignmentStateModel::process BEGIN\nBinningAssignmentStateModel::process END\n"
            "BinningAssignmentWithStateModel::predict BEGIN\nBinningAssignmentWithStateModel::predict END\n");
  EXPECT_EQ(read(kept).bins, read(direct).bins);
  EXPECT_EQ(read(kept).values, read(direct).values);
  auto msg = makeTable("MESSAGE", {{"ID", 83, {}}, {"T", 83, {}}, {"E", 73, {}}, {"M", 83, {}}});
  kib.DELETE_KIB_MODEL_STATE(state, none, msg);
  zfnhost::clearStates();
}

TEST(BinningAssignment, ModelTextSplitsInPiecesOf5000) {
  std::vector<double> xs;
  for (int i = 0; i < 700; ++i) xs.push_back(i * 1.37);
  auto d = dataOf(xs);
  auto r = resultTable();
  auto m = modelTable();
  ASSERT_EQ(binning(d, params(0, 0, {{"BIN_NUMBER", 300, {}, {}}}), r, &m), "");
  ASSERT_GT(m->size(), 1u);
  std::string first;
  m->getColumn(1)->get(0, first);
  EXPECT_EQ(first.size(), 5000u);
  auto ra = resultTable();
  ASSERT_EQ(assignment(d, m, ra), "");
  EXPECT_EQ(read(ra).bins, read(r).bins);

  auto t = makeTable("M", {{"I", 73, {}}, {"S", 83, {}}});
  ZFN_KIB::writeModelPieces(t.get(), std::string(10000, 'a'), 0);
  EXPECT_EQ(t->size(), 2u);
}

}  // namespace binning_test

namespace binning_test {

// Equal widths (0) and a fixed width (1) span the smallest to the largest
// value: a NaN or an infinity leaves them no width and no bin count (they
// wrote NaN and infinite bounds and every finite row in bin 1 with exit 0),
// so the cell is refused naming its table, column and row. Equal counts (2)
// bin it by its rank: 1, 2, v, 4, 5, 7 in 3 bins of two (by hand) put v = inf
// with 7 in bin 3, whose mean is inf; the deviations (3) refuse the sum of
// their mean as an overflow.
TEST(Binning, ANonFiniteValueIsRefusedWhereItLeavesNoBins) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const double bad : {inf, -inf, std::nan("")}) {
    const std::string text = bad != bad ? "nan" : (bad > 0 ? "inf" : "-inf");
    SCOPED_TRACE(text);
    auto d = dataOf({1.0, 2.0, bad, 4.0, 5.0, 7.0});
    for (const int method : {0, 1}) {
      auto r = resultTable();
      auto m = modelTable();
      EXPECT_EQ(binning(d, params(method, 0, {{"BIN_NUMBER", 3, {}, {}}, {"BIN_DISTANCE", 2, {}, {}}}), r, &m),
                "Invalid value:" + text + ", row 3 of column X of table DATA is not a finite number.")
          << method;
      EXPECT_EQ(r->size(), 0u);
      EXPECT_EQ(m->size(), 0u);
    }
    auto r = resultTable();
    EXPECT_NE(binning(d, params(3, 0), r).find("overflow in function statParallelMean"), std::string::npos);
    EXPECT_EQ(r->size(), 0u);
  }
  auto d = dataOf({1.0, 2.0, inf, 4.0, 5.0, 7.0});
  auto r = resultTable();
  ASSERT_EQ(binning(d, params(2, 0, {{"BIN_NUMBER", 3, {}, {}}}), r), "");
  const Out o = read(r);
  EXPECT_EQ(o.bins, (std::vector<int>{1, 1, 3, 2, 2, 3}));
  EXPECT_EQ(o.values, (std::vector<double>{1.5, 1.5, inf, 4.5, 4.5, inf}));
}

}  // namespace binning_test
