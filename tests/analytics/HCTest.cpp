// Hierarchical clustering: merge heights and partitions against scipy
// linkage (single, complete, average, weighted on Euclidean distances) and R
// hclust (centroid, median, ward.D on squared distances), on one and several
// threads; the nine distances against scipy and the Gower distance against
// numpy; normalisation, the combine process, the tree cut, exclusions
// through a view, categorical text columns of every kind, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <Execution/Context.h>
#include <zfnhost/TestHooks.h>

#include "ClusterAnalysis/HierarchicalAgglomerate/GetDisMatrix.h"
#include "../support/JobCapture.h"
#include "EntryTestSupport.h"
#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"

#include "HCFixtures.inc"

namespace hc_test {

using kibtest::Cell;
using kibtest::Col;
using kibtest::doubleAt;
using kibtest::makeParams;
using kibtest::makeTable;
using kibtest::ParamRow;
using kibtest::TableHandle;

TableHandle hcData() {
  std::vector<Col> cols = {{"ID", 73, {}}, {"X1", 100, {}}, {"X2", 100, {}}, {"X3", 100, {}}};
  for (int i = 0; i < kHcN; ++i) {
    cols[0].cells.push_back(i + 1);
    for (int j = 0; j < 3; ++j) cols[static_cast<std::size_t>(j + 1)].cells.push_back(kHcX[i * 3 + j]);
  }
  return makeTable("DATA", cols);
}

struct HcRun {
  TableHandle combine = makeTable(
      "COMBINE_PROCESS", {{"STAGE", 73, {}}, {"LEFT_ID", 73, {}}, {"RIGHT_ID", 73, {}}, {"DISTANCE", 100, {}}});
  TableHandle result = makeTable("RESULT", {{"ID", 73, {}}, {"CLUSTER_ID", 73, {}}});
};

HcRun runHc(const TableHandle& data, const std::vector<ParamRow>& params) {
  HcRun r;
  CKIB kib;
  kib.HCAGGLOMERATE_ANY(data, makeParams(params), r.combine, r.result);
  return r;
}

std::vector<int> partitionOf(const TableHandle& result) {
  std::map<int, int> seen;
  std::vector<int> p;
  for (std::uint64_t i = 0; i < result->getColumn(1)->size64(); ++i)
    p.push_back(seen.emplace(static_cast<int>(doubleAt(result, 1, i)), static_cast<int>(seen.size())).first->second);
  return p;
}

TEST(HierarchicalClustering, MatchesScipyLinkageAndRHclust) {
  for (const HcCase& c : kHcCases)
    for (const int threads : {1, 3}) {
      const std::string what = std::string(c.name) + " threads " + std::to_string(threads);
      for (const int k : {3, 5}) {
        const HcRun r = runHc(hcData(), {{"CLUSTER_METHOD", c.method, {}, {}},
                                         {"DISTANCE_FUNC", c.distance, {}, {}},
                                         {"CLUSTER_NUM", k, {}, {}},
                                         {"THREAD_NUM", threads, {}, {}}});
        ASSERT_EQ(r.combine->getColumn(0)->size64(), static_cast<std::uint64_t>(kHcN - 1)) << what;
        for (int s = 0; s < kHcN - 1; ++s) {
          const auto row = static_cast<std::size_t>(s);
          EXPECT_EQ(doubleAt(r.combine, 0, row), s + 1);
          EXPECT_LT(doubleAt(r.combine, 1, row), doubleAt(r.combine, 2, row)) << what;  // named by the smaller row
          EXPECT_NEAR(doubleAt(r.combine, 3, row), c.heights[s], 5.0001e-5) << what << " step " << s;
          EXPECT_EQ(doubleAt(r.combine, 3, row), std::floor(doubleAt(r.combine, 3, row) * 1e4 + 0.5) / 1e4);
        }
        const std::vector<int> expected(k == 3 ? c.cut3 : c.cut5, (k == 3 ? c.cut3 : c.cut5) + kHcN);
        EXPECT_EQ(partitionOf(r.result), expected) << what << " k " << k;
        EXPECT_EQ(doubleAt(r.result, 1, 0), 1) << what;  // the cluster of row 0 is number 1
        EXPECT_EQ(doubleAt(r.result, 0, 7), 8);
      }
    }
}

TEST(HierarchicalClustering, DistancesAgainstScipyAndGower) {
  const std::uint64_t n = kHcDistRows, p = kHcDistCols;
  std::vector<double> numeric(n * p);
  for (std::uint64_t i = 0; i < n; ++i)
    for (std::uint64_t k = 0; k < p; ++k) numeric[k * n + i] = kHcDistY[i * p + k];
  for (const HcDistCase& c : kHcDistCases)
    for (const std::uint32_t threads : {1u, 4u}) {
      std::vector<double> out(n * (n - 1) / 2, -7.0);
      ZFN_KIB::GetDisMatrix m;
      m.distances = out.data();
      m.numeric = numeric.data();
      m.n = n;
      m.p = p;
      m.power = 3;
      m.threads = threads;
      m.distanceCode = c.code;
      m.getDisMatrix();
      for (std::size_t k = 0; k < out.size(); ++k) EXPECT_NEAR(out[k], c.expected[k], 1e-12) << c.name << " " << k;
    }
  // Gower over 2 numeric (scaled by their ranges) and 2 categorical columns
  const std::uint64_t g = kHcGowerRows;
  std::vector<double> num(g * 2);
  std::vector<std::int32_t> codes(g * 2);
  for (std::uint64_t i = 0; i < g; ++i)
    for (std::uint64_t k = 0; k < 2; ++k) {
      num[k * g + i] = kHcGowerNum[i * 2 + k];
      codes[k * g + i] = kHcGowerCat[i * 2 + k];
    }
  std::vector<double> out(g * (g - 1) / 2);
  ZFN_KIB::GetDisMatrix m;
  m.distances = out.data();
  m.numeric = num.data();
  m.codes = codes.data();
  m.n = g;
  m.p = 2;
  m.q = 2;
  m.distanceCode = 10;
  m.categoryWeight = 0.5;
  m.getDisMatrix();
  for (std::size_t k = 0; k < out.size(); ++k) EXPECT_NEAR(out[k], kHcGower[k], 1e-14) << k;
  // a job whose range starts inside a row continues into the next row: 1500 rows cut in ranges of 1000+
  const std::uint64_t big = 1500;
  std::vector<double> line(big), all(big * (big - 1) / 2);
  for (std::uint64_t i = 0; i < big; ++i) line[i] = static_cast<double>(i * i % 97);
  ZFN_KIB::GetDisMatrix b;
  b.distances = all.data();
  b.numeric = line.data();
  b.n = big;
  b.p = 1;
  b.threads = 7;
  b.distanceCode = 1;
  b.getDisMatrix();
  for (std::uint64_t i = 0; i < big; i += 37)
    for (std::uint64_t j = i + 1; j < big; j += 41)
      ASSERT_EQ(all[ZFN_KIB::condensedIndex(big, i, j)], std::fabs(line[i] - line[j])) << i << " " << j;
}

TEST(HierarchicalClustering, NormalisationCutAndCategoricalColumns) {
  // NORMALIZE_TYPE 2 maps 1, 2, 3 to -1, 0, 1; the constant column becomes 0 and adds nothing
  const TableHandle data =
      makeTable("DATA", {{"ID", 83, {"a", "b", "c"}}, {"X", 100, {1.0, 2.0, 3.0}}, {"C", 100, {5.0, 5.0, 5.0}}});
  const auto combine = [] {
    return makeTable("CP", {{"STAGE", 73, {}}, {"A", 83, {}}, {"B", 83, {}}, {"D", 100, {}}});
  };
  for (const int type : {1, 2, 3}) {
    TableHandle cp = combine(), result = makeTable("RESULT", {{"ID", 83, {}}, {"CLUSTER_ID", 73, {}}});
    CKIB().HCAGGLOMERATE(data,
                         makeParams({{"NORMALIZE_TYPE", type, {}, {}},
                                     {"CLUSTER_METHOD", 1, {}, {}},
                                     {"DISTANCE_FUNC", 1, {}, {}},
                                     {"CLUSTER_NUM", 3, {}, {}}}),
                         cp, result);
    ASSERT_EQ(cp->getColumn(0)->size64(), 2u) << type;
    // z-score: distances 1 (sample sd 1); [-1, 1]: 1; [0, 1]: 0.5
    EXPECT_EQ(doubleAt(cp, 3, 0), type == 3 ? 0.5 : 1.0) << type;
    EXPECT_EQ(kibtest::textAt(cp.get(), 1, 0), "a");
    EXPECT_EQ(kibtest::textAt(cp.get(), 2, 0), "b");
    EXPECT_EQ(kibtest::textAt(result.get(), 0, 2), "c");
    EXPECT_EQ(doubleAt(result, 1, 2), 3);  // CLUSTER_NUM = n: clusters 1 .. n in row order
  }
  // text columns of every kind are categorical (Gower, CLUSTER_METHOD 1 .. 4); codes by first appearance
  const TableHandle mixed = makeTable("DATA", {{"ID", 73, {1, 2, 3, 4}},
                                               {"X", 100, {0.0, 0.0, 1.0, 1.0}},
                                               {"S", 88, {"b", "a", "b", "a"}},
                                               {"E", 100, {Cell(), Cell(), Cell(), Cell()}}});
  const HcRun r = runHc(mixed, {{"CLUSTER_METHOD", 2, {}, {}},
                                {"DISTANCE_FUNC", 10, {}, {}},
                                {"CATEGORY_WEIGHTS", {}, 0.5, {}},
                                {"CLUSTER_NUM", 2, {}, {}},
                                {"EXCLUDED_FEATURE", {}, {}, "E"}});
  ASSERT_EQ(r.combine->getColumn(0)->size64(), 3u);
  EXPECT_EQ(doubleAt(r.combine, 3, 0), 0.5);  // rows 1 and 3: same X, other category
  EXPECT_EQ(partitionOf(r.result), (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(mixed->getColumnCount(), 4u);  // the excluded column is still in the caller's table
  // the defaults (centroid, squared Euclidean) with a text column
  EXPECT_NE(kibtest::nonFatal([&] {
              runHc(mixed, {{"EXCLUDED_FEATURE", {}, {}, "E"}});
            }).find("The distance function must be Gower distance."),
            std::string::npos);
}

TEST(HierarchicalClustering, Refusals) {
  const TableHandle data = hcData();
  const auto message = [&](const std::vector<ParamRow>& p) { return kibtest::nonFatal([&] { runHc(data, p); }); };
  std::string tooMany;
  const auto tooManyJobs = zfntest::jobsOf([&] { tooMany = message({{"CLUSTER_NUM", kHcN + 1, {}, {}}}); });
  EXPECT_NE(tooMany.find("Value 31 of parameter Cluster_Num is invalid. too large"), std::string::npos) << tooMany;
  // the bound is checked once the distances are built: their job has run, and
  // a categorical column the table copy cannot code is reported first
  EXPECT_EQ(std::count_if(tooManyJobs.begin(), tooManyJobs.end(),
                          [](const auto& j) { return j.method == "CalDisMatrixJob"; }),
            1);
  const TableHandle decimal = makeTable("DATA", {{"ID", 73, {1, 2}}, {"X", 100, {1.0, 2.0}}, {"F", 240, {5, 3}}});
  const std::string copyFirst = kibtest::nonFatal([&] {
    runHc(decimal, {{"CLUSTER_NUM", 3, {}, {}},
                    {"CLUSTER_METHOD", 2, {}, {}},
                    {"DISTANCE_FUNC", 10, {}, {}},
                    {"CATEGORICAL_VARIABLE", {}, {}, "F"}});
  });
  EXPECT_NE(copyFirst.find("Value CATEGORY_COL of parameter CATEGORY_COL is invalid."), std::string::npos) << copyFirst;
  EXPECT_NE(message({{"CLUSTER_METHOD", 5, {}, {}}, {"DISTANCE_FUNC", 10, {}, {}}})
                .find("The distance function must be Squared Euclidean distance."),
            std::string::npos);
  EXPECT_NE(
      message({{"CLUSTER_METHOD", 2, {}, {}}, {"DISTANCE_FUNC", 5, {}, {}}}).find("The distance function is invalid."),
      std::string::npos);
  EXPECT_EQ(message({{"CLUSTER_METHOD", 2, {}, {}}, {"DISTANCE_FUNC", 10, {}, {}}}), "<none>");
  EXPECT_NE(message({{"EXCLUDED_FEATURE", {}, {}, "ID"}}).find("cannot exclude column ID since it's an ID column."),
            std::string::npos);
  // a CATEGORY_COL outside 1 .. columns - 1, or without a value, names itself
  for (const Cell& position : {Cell(4), Cell(0), Cell()})
    EXPECT_NE(
        message({{"CATEGORY_COL", position, {}, {}}}).find("Value CATEGORY_COL of parameter CATEGORY_COL is invalid."),
        std::string::npos);
  EXPECT_NE(message({{"DISTANCE_FUNC", 11, {}, {}}}).find("73001043"), std::string::npos);
  // the Minkowski power is an unsigned 32-bit integer: up to 2^32 - 1 it is taken
  for (const double power : {3e9, 4294967295.5})
    EXPECT_EQ(
        message({{"CLUSTER_METHOD", 2, {}, {}}, {"DISTANCE_FUNC", 3, {}, {}}, {"DISTANCE_DIMENSION", {}, power, {}}}),
        "<none>")
        << power;
  EXPECT_NE(
      message(
          {{"CLUSTER_METHOD", 2, {}, {}}, {"DISTANCE_FUNC", 3, {}, {}}, {"DISTANCE_DIMENSION", {}, 4294967296.0, {}}})
          .find("Value [4.29497e+09] of parameter DISTANCE_DIMENSION is invalid."),
      std::string::npos);
  // ID kinds must agree
  HcRun r;
  r.result = makeTable("RESULT", {{"ID", 83, {}}, {"CLUSTER_ID", 73, {}}});
  EXPECT_NE(kibtest::nonFatal([&] {
              CKIB().HCAGGLOMERATE(data, makeParams({}), r.combine, r.result);
            }).find("The type of ID in the input table must be the same"),
            std::string::npos);
  // NULLs, empty DATA; one row gives one cluster and no merge
  const TableHandle withNull = makeTable("DATA", {{"ID", 73, {1, 2}}, {"X", 100, {1.0, Cell()}}});
  EXPECT_NE(kibtest::nonFatal([&] { runHc(withNull, {}); }).find("contains NULL value(s)"), std::string::npos);
  const TableHandle nan = makeTable("DATA", {{"ID", 73, {1, 2}}, {"X", 100, {1.0, std::nan("")}}});
  EXPECT_NE(kibtest::nonFatal([&] { runHc(nan, {}); }).find("not a finite number"), std::string::npos);
  const TableHandle one = makeTable("DATA", {{"ID", 73, {9}}, {"X", 100, {1.0}}});
  const HcRun single = runHc(one, {});
  EXPECT_EQ(single.combine->getColumn(0)->size64(), 0u);
  EXPECT_EQ(doubleAt(single.result, 1, 0), 1);
}

// The run's node holds the distances and, while they are built, the numeric
// matrix: 30 rows of 3 columns hold 435 distances and 90 values at once.
TEST(HierarchicalClustering, WorkingArraysLiveInTheRunsAllocator) {
  const TableHandle data = hcData();
  const auto report = zfntest::allocatorReportOf([&] { runHc(data, {{"CLUSTER_NUM", 3, {}, {}}}); });
  EXPECT_GE(zfntest::peakBytesOf(report, "KIBClusterAnalysisAllocator"),
            (435u + static_cast<std::uint64_t>(kHcN) * 3u) * sizeof(double));
}

// Above 1000 rows the linkage update and the neighbour passes run as jobs:
// the merge sequence is the one of a single thread. A cancelled call stops.
TEST(HierarchicalClustering, JobsGiveTheSingleThreadSequenceAndCancelStops) {
  std::vector<Col> cols = {{"ID", 73, {}}, {"X", 100, {}}, {"Y", 100, {}}};
  for (int i = 0; i < 1200; ++i) {
    cols[0].cells.push_back(i);
    cols[1].cells.push_back(std::sin(i * 0.37) * 10.0 + (i % 7));
    cols[2].cells.push_back(std::cos(i * 0.11) * 5.0 + (i % 13) * 0.1);
  }
  const TableHandle data = makeTable("DATA", cols);
  for (const int method : {3, 7}) {
    const std::vector<ParamRow> p = {{"CLUSTER_METHOD", method, {}, {}}, {"CLUSTER_NUM", 4, {}, {}}};
    std::vector<ParamRow> threaded = p;
    threaded.push_back({"THREAD_NUM", 4, {}, {}});
    const HcRun one = runHc(data, p), four = runHc(data, threaded);
    for (std::uint64_t s = 0; s < 1199; ++s)
      for (std::size_t c = 1; c < 4; ++c) ASSERT_EQ(doubleAt(one.combine, c, s), doubleAt(four.combine, c, s)) << s;
    EXPECT_EQ(partitionOf(one.result), partitionOf(four.result));
  }
  Execution::Context::createSelf();
  zfnhost::test::setCancelFlag(true);
  const std::string e = kibtest::nonFatal([&] { runHc(data, {}); });
  zfnhost::test::setCancelFlag(false);
  EXPECT_NE(e.find("User canceled"), std::string::npos) << e;
}

// The host's job list of one clustering of 71 rows (2485 distance
// positions): the distance jobs over ranges of max(1000, positions /
// threads) positions, the last one holding the remainder (8 threads: 1000,
// 1000 and 485; one thread: one job); each merge step's neighbour search,
// linkage update and neighbour repair run as one job each in the parallel
// context (up to 1000 slots make one chunk), on one thread too.
TEST(HierarchicalClustering, JobListOfOneClustering) {
  std::vector<Col> cols = {{"ID", 73, {}}, {"X", 100, {}}, {"Y", 100, {}}};
  const int n = 71;
  for (int i = 0; i < n; ++i) {
    cols[0].cells.push_back(i);
    cols[1].cells.push_back(std::sin(i * 0.37) * 10.0 + (i % 7));
    cols[2].cells.push_back(std::cos(i * 0.11) * 5.0 + (i % 13) * 0.1);
  }
  const TableHandle data = makeTable("DATA", cols);
  for (const int threads : {1, 8}) {
    SCOPED_TRACE("THREAD_NUM " + std::to_string(threads));
    const auto jobs = zfntest::jobsOf([&] {
      runHc(data, {{"CLUSTER_METHOD", 3, {}, {}}, {"CLUSTER_NUM", 4, {}, {}}, {"THREAD_NUM", threads, {}, {}}});
    });
    std::map<std::string, int> count;
    for (const auto& j : jobs) {
      ++count[j.method];
      EXPECT_EQ(j.details, "");
      EXPECT_EQ(j.context, "KoltUtils::Parallel");
    }
    EXPECT_EQ(count["CalDisMatrixJob"], threads == 1 ? 1 : 3);
    EXPECT_EQ(count["GetNNJob"], 1);
    EXPECT_EQ(count["MatUpdateJob"], n - 1);
    EXPECT_EQ(count["UpdateNNJob"], n - 1);
  }
  // a single row: no merge, but the first neighbours' pass still runs its one job
  const TableHandle one = makeTable("DATA", {{"ID", 73, {7}}, {"X", 100, {0.5}}, {"Y", 100, {0.25}}});
  for (const int threads : {1, 8}) {
    SCOPED_TRACE("one row, THREAD_NUM " + std::to_string(threads));
    HcRun r;
    const auto jobs = zfntest::jobsOf([&] { r = runHc(one, {{"THREAD_NUM", threads, {}, {}}}); });
    std::map<std::string, int> count;
    for (const auto& j : jobs) ++count[j.method];
    EXPECT_EQ(count["GetNNJob"], 1);
    EXPECT_EQ(count["MatUpdateJob"], 0);
    EXPECT_EQ(count["UpdateNNJob"], 0);
    EXPECT_EQ(r.combine->getColumn(0)->size64(), 0u);
    ASSERT_EQ(r.result->getColumn(0)->size64(), 1u);
    EXPECT_EQ(doubleAt(r.result, 0, 0), 7);
  }
}

}  // namespace hc_test
