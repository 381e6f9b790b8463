// Partition clustering: k-means, k-medians and k-medoids through their
// driver against scikit-learn and numpy (KmeansFixtures.py), the slight and
// exact silhouettes, the ANOVA F of the choice of K against scipy, table and
// parameter errors, and the caller's tables left as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <numeric>
#include <cmath>
#include <string>
#include <vector>

#include <Basis/Timer.h>
#include <json/json.h>
#include <qtk/random.h>

#include "ClusterAnalysis/Kmeans/AcceleratedClustering.h"
#include "ClusterAnalysis/Kmeans/ClusPartition.h"
#include "ClusterAnalysis/Kmeans/DistanceMeasurer.h"
#include "ClusterAnalysis/Kmeans/HamerlyPartition.h"
#include "ClusterAnalysis/Kmeans/KIBKmeansDriverPop.h"
#include "ClusterAnalysis/Kmeans/KIBSilhouette.h"
#include "../support/JobCapture.h"
#include "../support/TraceCapture.h"
#include "EntryTestSupport.h"
#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"
#include "frame/ZFNKIBException.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "services/kibDefines.h"

namespace kmeans_test {

#include "KmeansFixtures.inc"

using kibtest::Cell;
using kibtest::Col;
using kibtest::doubleAt;
using kibtest::makeParams;
using kibtest::makeTable;
using kibtest::ParamRow;
using kibtest::TableHandle;
using ZFN_KIB::ClusterMethod;
using ZFN_KIB::KIBKmeansDriverPop;
using ZFN_KIB::KmeansDriverFlags;
using ZFN_KIB::KmeansDriverTables;

TableHandle blobs() {
  Col id{"ID", 73, {}}, a{"A", 100, {}}, b{"B", 100, {}}, c{"C", 100, {}};
  for (int r = 0; r < kKmN; ++r) {
    id.cells.push_back(r + 1);
    a.cells.push_back(kKmX[r * 3]);
    b.cells.push_back(kKmX[r * 3 + 1]);
    c.cells.push_back(kKmX[r * 3 + 2]);
  }
  return makeTable("DATA", {id, a, b, c});
}

TableHandle resultTable(bool silhouette) {
  std::vector<Col> cols{{"ID", 73, {}}, {"CLUSTER_ID", 73, {}}, {"DISTANCE", 100, {}}};
  if (silhouette) cols.push_back({"SLIGHT_SILHOUETTE", 100, {}});
  return makeTable("RESULT", cols);
}

TableHandle centreTable() {
  return makeTable("CENTERS", {{"CLUSTER_ID", 73, {}}, {"A", 100, {}}, {"B", 100, {}}, {"C", 100, {}}});
}

struct KmRun {
  TableHandle result, centres, clusterStats, stats, model;
};

KmRun runDriver(const TableHandle& data, const TableHandle& params, KmeansDriverFlags f, TableHandle centres = {}) {
  KmRun r;
  r.result = resultTable(f.statistics);
  r.centres = centres ? centres : centreTable();
  r.clusterStats = makeTable("CSTAT", {{"CLUSTER_ID", 73, {}}, {"SIL", 100, {}}});
  r.stats = makeTable("STAT", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 100, {}}});
  r.model = makeTable("MODEL", {{"ROW_INDEX", 73, {}}, {"MODEL_CONTENT", 83, {}}});
  KmeansDriverTables t;
  t.data = data.get();
  t.params = params.get();
  t.result = r.result.get();
  t.centres = f.noCentres ? nullptr : r.centres.get();
  if (f.statistics) {
    t.clusterStatistics = r.clusterStats.get();
    t.statistics = r.stats.get();
  }
  if (f.model) t.model = r.model.get();
  KIBKmeansDriverPop(t, f).execute();
  return r;
}

// An engine's clustering of the data under the parameters, as the driver runs it.
void calculate(ZFN_KIB::ClusPartition& e, const TableHandle& params, const TableHandle& data) {
  e.getArguments(params.get());
  e.getDataFromTable(params.get(), data.get());
  e.convData();
  e.normalizeData();
  e.calculateClusters();
}

std::vector<ParamRow> firstK(int k) {
  return {{"GROUP_NUMBER", k, {}, {}}, {"INIT_TYPE", 1, {}, {}}, {"EXIT_THRESHOLD", {}, 0.0, {}}};
}

void expectClustering(const KmRun& r, const int* labels, const double* centres, double tol) {
  for (int i = 0; i < kKmN; ++i) {
    EXPECT_EQ(doubleAt(r.result, 0, i), i + 1);
    EXPECT_EQ(doubleAt(r.result, 1, i), labels[i]) << "row " << i;
  }
  for (int j = 0; j < kKmK; ++j)
    for (int k = 0; k < kKmP; ++k) {
      const double e = centres[j * kKmP + k];
      EXPECT_NEAR(doubleAt(r.centres, k + 1, j), e, tol * std::max(1.0, std::fabs(e))) << j << "," << k;
    }
}

TEST(Kmeans, FirstKRowsConvergeToScikitLearnLloydAndElkan) {
  TableHandle data = blobs();
  const KmRun r = runDriver(data, makeParams(firstK(3)), {});
  expectClustering(r, kKmLabels, kKmCentres, 1e-9);
  for (int i = 0; i < kKmN; ++i) EXPECT_NEAR(doubleAt(r.result, 2, i), kKmDistances[i], 1e-9);
  for (int j = 0; j < kKmK; ++j) EXPECT_EQ(doubleAt(r.centres, 0, j), j);
  // The caller's data table is untouched.
  ASSERT_EQ(data->getColumn(0)->size(), static_cast<std::uint32_t>(kKmN));
  EXPECT_EQ(doubleAt(data, 1, 5), kKmX[15]);
}

TEST(Kmeans, AssignmentOnlyFormWritesClusterAndDistance) {
  KmeansDriverFlags f;
  f.noCentres = true;
  const KmRun r = runDriver(blobs(), makeParams(firstK(3)), f);
  for (int i = 0; i < kKmN; ++i) EXPECT_EQ(doubleAt(r.result, 1, i), kKmLabels[i]);
}

TEST(Kmeans, ElkanAndHamerlyBoundsFollowTheLloydIterations) {
  for (int mode : {1, 2}) {
    KmeansDriverFlags f;
    f.accelerated = true;
    std::vector<ParamRow> p = firstK(3);
    p.push_back({"MEMORY_MODE", mode, {}, {}});
    const KmRun r = runDriver(blobs(), makeParams(p), f);
    expectClustering(r, kKmLabels, kKmCentres, 1e-9);
    for (int i = 0; i < kKmN; ++i) EXPECT_NEAR(doubleAt(r.result, 2, i), kKmDistances[i], 1e-9) << mode;
  }
  // Other distances and K: the plain engine's fixed point from the same first rows.
  for (int level : {1, 2, 4})
    for (int k : {2, 5}) {
      std::vector<ParamRow> p = firstK(k);
      p.push_back({"DISTANCE_LEVEL", level, {}, {}});
      TableHandle cen = centreTable();
      const KmRun plain = runDriver(blobs(), makeParams(p), {}, cen);
      for (int mode : {1, 2}) {
        std::vector<ParamRow> q = p;
        q.push_back({"MEMORY_MODE", mode, {}, {}});
        KmeansDriverFlags f;
        f.accelerated = true;
        const KmRun acc = runDriver(blobs(), makeParams(q), f, centreTable());
        for (int i = 0; i < kKmN; ++i)
          EXPECT_EQ(doubleAt(acc.result, 1, i), doubleAt(plain.result, 1, i)) << level << " " << k << " " << mode;
        for (int j = 0; j < k; ++j)
          for (int c = 1; c <= kKmP; ++c)
            EXPECT_NEAR(doubleAt(acc.centres, c, j), doubleAt(plain.centres, c, j), 1e-12);
      }
    }
}

// Every centre update of the plain engine runs its own "CalcNewCenterJob"
// jobs over the row blocks: 60 rows make one block, so one update job
// follows each assignment job but the last.
TEST(Kmeans, CentreUpdatesRunTheirOwnJobs) {
  std::vector<ParamRow> p = firstK(3);
  p.push_back({"THREAD_NUMBER", 2, {}, {}});
  KmRun r;
  const auto jobs = zfntest::jobsOf([&] { r = runDriver(blobs(), makeParams(p), {}); });
  std::size_t assign = 0, update = 0;
  for (const auto& j : jobs) {
    assign += j.method == "ClassificationJob";
    update += j.method == "CalcNewCenterJob";
  }
  EXPECT_GT(update, 0u);
  EXPECT_EQ(assign, update + 1);
  expectClustering(r, kKmLabels, kKmCentres, 1e-9);
}

// Elkan's passes cut the rows into one block per thread: 60 rows on 61
// threads start 61 "ZFN_KIB::ElkanPartition::ChooseGroupJob" jobs a pass, the
// last one with no rows, and cluster as one thread does.
TEST(Kmeans, ElkanPassesStartOneJobPerThread) {
  KmeansDriverFlags f;
  f.accelerated = true;
  std::vector<ParamRow> p = firstK(3);
  p.push_back({"MEMORY_MODE", 1, {}, {}});
  p.push_back({"THREAD_NUMBER", kKmN + 1, {}, {}});
  KmRun r;
  const auto jobs = zfntest::jobsOf([&] { r = runDriver(blobs(), makeParams(p), f); });
  std::size_t n = 0;
  for (const auto& j : jobs)
    if (j.method == "ZFN_KIB::ElkanPartition::ChooseGroupJob") ++n;
  EXPECT_GT(n, 0u);
  EXPECT_EQ(n % (kKmN + 1), 0u) << n;
  // the rows' final distances are measured on the calling thread
  EXPECT_TRUE(std::none_of(jobs.begin(), jobs.end(),
                           [](const auto& j) { return j.method.find("AcceleratedClustering") != std::string::npos; }));
  expectClustering(r, kKmLabels, kKmCentres, 1e-9);
}

// 2520 rows (the blobs 42 times, shifted a little each time): with 4 jobs the
// rows run in blocks of 1000, 1000 and 520, whose centre sums are added per
// block; the clustering is the one-job clustering, for both engines.
TEST(Kmeans, RowBlocksOfSeveralJobsGiveTheOneJobClustering) {
  Col id{"ID", 73, {}}, a{"A", 100, {}}, b{"B", 100, {}}, c{"C", 100, {}};
  for (int copy = 0; copy < 42; ++copy)
    for (int r = 0; r < kKmN; ++r) {
      id.cells.push_back(copy * kKmN + r + 1);
      a.cells.push_back(kKmX[r * 3] + 1e-3 * copy);
      b.cells.push_back(kKmX[r * 3 + 1] - 1e-3 * copy);
      c.cells.push_back(kKmX[r * 3 + 2]);
    }
  const std::size_t n = id.cells.size();
  for (bool accelerated : {false, true}) {
    KmRun byJobs[2];
    for (int t = 0; t < 2; ++t) {
      std::vector<ParamRow> p = firstK(3);
      p.push_back({"THREAD_NUMBER", t == 0 ? 1 : 4, {}, {}});
      p.push_back({"MAX_ITERATION", 30, {}, {}});
      KmeansDriverFlags f;
      f.accelerated = accelerated;
      byJobs[t] = runDriver(makeTable("DATA", {id, a, b, c}), makeParams(p), f);
    }
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(doubleAt(byJobs[1].result, 1, i), doubleAt(byJobs[0].result, 1, i)) << accelerated << " row " << i;
      EXPECT_NEAR(doubleAt(byJobs[1].result, 2, i), doubleAt(byJobs[0].result, 2, i), 1e-12);
    }
    for (int j = 0; j < kKmK; ++j)
      for (int k = 1; k <= kKmP; ++k) {
        const double e = doubleAt(byJobs[0].centres, k, j);
        EXPECT_NEAR(doubleAt(byJobs[1].centres, k, j), e, 1e-12 * std::max(1.0, std::fabs(e))) << j << "," << k;
      }
  }
}

using HamerlyEuclid = ZFN_KIB::HamerlyPartition<ZFN_KIB::DistanceMeasurer<ZFN_KIB::EUCLIDEAN>>;

// The clustering of the data by the grouped bounds (checked to be the form
// that ran) and by the plain engine.
void hamerlyAndPlain(ZFN_KIB::AcceleratedClustering& acc, ZFN_KIB::ClusPartition& plain, const TableHandle& params,
                     const TableHandle& data) {
  acc.setMemoryMode(2);
  calculate(acc, params, data);
  ASSERT_FALSE(acc.usedElkan());
  calculate(plain, params, data);
}

// Three far-apart groups, the first three rows one of each: after the first
// pass only the rows whose bounds no longer hold are taken from the heaps,
// far fewer than n per pass; the clustering is the one of the plain passes.
TEST(Kmeans, HamerlyVisitsOnlyTheRowsWhoseBoundsFail) {
  Col id{"ID", 73, {}}, a{"A", 100, {}}, b{"B", 100, {}};
  const int n = 300;
  for (int r = 0; r < n; ++r) {
    const int g = r % 3;
    id.cells.push_back(r + 1);
    a.cells.push_back(100.0 * g + 0.01 * ((r * 7) % 11));
    b.cells.push_back(-50.0 * g + 0.02 * ((r * 5) % 13));
  }
  TableHandle data = makeTable("DATA", {id, a, b});
  TableHandle params = makeParams(firstK(3));
  ZFN_KIB::AcceleratedClustering acc(ZFN_KIB::getGlobalKIBAllocator());
  ZFN_KIB::ClusPartition plain(ClusterMethod::KMEANS, ZFN_KIB::getGlobalKIBAllocator());
  ASSERT_NO_FATAL_FAILURE(hamerlyAndPlain(acc, plain, params, data));
  for (int r = 0; r < n; ++r) ASSERT_EQ(acc.assignment()[r], static_cast<std::uint32_t>(r % 3)) << r;
  EXPECT_EQ(acc.assignment(), plain.assignment());
  for (std::size_t k = 0; k < plain.centres().size(); ++k)
    EXPECT_NEAR(acc.centres()[k], plain.centres()[k], 1e-12) << k;
  const std::uint64_t passes = static_cast<std::uint64_t>(acc.assignmentPasses());
  ASSERT_GE(passes, 2u);
  // The first pass takes every row; every later one at most the first group's rows.
  EXPECT_LE(acc.hamerlyVisits(), n + (passes - 1) * (n / 3));
  EXPECT_LT(acc.hamerlyVisits(), passes * n);
}

// 5000 rows of 6 values in 12 overlapping blobs, K = 12 (the block searches
// of several blocks of rows, rows left over from the blocks of four, many
// rows near two centres): the grouped bounds reach the plain engine's fixed
// point, on one job and on three.
TEST(Kmeans, HamerlyBlockSearchesGiveThePlainClustering) {
  const int n = 5000, d = 6, K = 12;
  std::vector<Col> cols{{"ID", 73, {}}};
  for (int k = 0; k < d; ++k) cols.push_back({std::string("X") + char('A' + k), 100, {}});
  std::uint64_t state = 28;
  auto uniform = [&state] {  // a small linear congruential generator: the table is the same everywhere
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int r = 0; r < n; ++r) {
    cols[0].cells.push_back(r + 1);
    const int blob = static_cast<int>(uniform() * K);
    for (int k = 0; k < d; ++k) cols[k + 1].cells.push_back(3.0 * ((blob * (k + 3)) % 5) + 2.0 * uniform());
  }
  TableHandle data = makeTable("DATA", cols);
  for (int jobs : {1, 3}) {
    std::vector<ParamRow> p = firstK(K);
    p.push_back({"THREAD_NUMBER", jobs, {}, {}});
    p.push_back({"MAX_ITERATION", 500, {}, {}});
    TableHandle params = makeParams(p);
    ZFN_KIB::AcceleratedClustering acc(ZFN_KIB::getGlobalKIBAllocator());
    ZFN_KIB::ClusPartition plain(ClusterMethod::KMEANS, ZFN_KIB::getGlobalKIBAllocator());
    ASSERT_NO_FATAL_FAILURE(hamerlyAndPlain(acc, plain, params, data));
    // Both to the fixed point: the plain engine stops on the pass whose objective repeats the one before, one
    // pass after the first one without a change of centre.
    EXPECT_EQ(plain.assignmentPasses(), acc.assignmentPasses() + 1) << jobs;
    EXPECT_EQ(acc.assignment(), plain.assignment()) << jobs;
    for (std::size_t k = 0; k < plain.centres().size(); ++k)
      EXPECT_NEAR(acc.centres()[k], plain.centres()[k], 1e-12) << jobs << " " << k;
    EXPECT_LT(acc.hamerlyVisits(), static_cast<std::uint64_t>(acc.assignmentPasses()) * n);
  }
}

// One-dimensional rows against centres at 0, 10 and 20 (the previous centres
// all 0), checked by hand against the bound rules.
TEST(Kmeans, HamerlyPartitionBoundsByHand) {
  const std::vector<double> x{0.1, -0.1, 10.2, 9.9, 20.1, 19.8};
  const std::vector<double> zero(3, 0.0), c{0.0, 10.0, 20.0};
  const ZFN_KIB::DistanceMeasurer<ZFN_KIB::EUCLIDEAN> dist{1, 0};
  std::optional<HamerlyEuclid> made;
  // the construction starts no job
  EXPECT_TRUE(zfntest::jobsOf([&] {
                made.emplace(3, 1, 0, x.size(), x.data(), nullptr, dist, ZFN_KIB::getGlobalKIBAllocator(), 2);
              }).empty());
  HamerlyEuclid& h = *made;
  std::vector<std::uint32_t> assign(x.size(), 0);
  // Movements 0, 10, 20: own offsets {0, 10, 20}, other offsets {20, 20, 10}.
  // min(2, K = 3) group jobs, min(2, 4 selected rows) search jobs in the
  // parallel context; the pushes run on the calling thread.
  std::uint64_t changed = 0;
  const auto jobs = zfntest::jobsOf([&] { changed = h.run(zero.data(), c.data(), assign.data()); });
  EXPECT_EQ(changed, 4u);
  std::vector<std::string> names;
  for (const auto& j : jobs) {
    EXPECT_EQ(j.context, "KoltUtils::Parallel");
    EXPECT_EQ(j.method, j.details);
    names.push_back(j.method);
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "ZFN_KIB::HamerlyPartition::SelectPointJob", "ZFN_KIB::HamerlyPartition::SelectPointJob",
                       "ZFN_KIB::HamerlyPartition::SelectCenterJob", "ZFN_KIB::HamerlyPartition::SelectCenterJob"}));
  EXPECT_EQ(h.visitedRows(), 6u);
  EXPECT_EQ(h.searchedRows(), 4u);  // 0.1 and -0.1 lie within half the gap (5) of centre 0
  EXPECT_EQ(assign, (std::vector<std::uint32_t>{0, 0, 1, 1, 2, 2}));
  EXPECT_EQ(h.group(0).own, 0.0);
  EXPECT_EQ(h.group(1).own, 10.0);
  EXPECT_EQ(h.group(2).other, 10.0);
  EXPECT_EQ(h.group(0).halfGap, 5.0);
  // Group 1 (offset sum 30): row 2 (10.2) with upper 0.2 and lower 9.8 (to
  // centre 2) has key 39.6, row 3 (9.9) with 0.1 and 9.9 (centre 0) key 39.8.
  ASSERT_EQ(h.heap(1).size(), 2u);
  EXPECT_EQ(h.heap(1).front().second, 2u);
  EXPECT_NEAR(h.heap(1).front().first, 39.6, 1e-12);
  EXPECT_NEAR(h.heap(1).back().first, 39.8, 1e-12);
  // Rows 0 and 1 stay in group 0 on the half gap, with the lower bound
  // 2 * 5 - 0.1 = 9.9 (every other centre is at least twice the half gap
  // from centre 0): key 20 + (9.9 - 0.1) = 29.8.
  ASSERT_EQ(h.heap(0).size(), 2u);
  EXPECT_NEAR(h.heap(0).front().first, 29.8, 1e-12);
  // No centre moves: the offset sums grow by the smallest normal double
  // only, below every key, and no row is taken.
  EXPECT_EQ(h.run(c.data(), c.data(), assign.data()), 0u);
  EXPECT_EQ(h.visitedRows(), 0u);
  EXPECT_EQ(h.searchedRows(), 0u);
  // Centre 0 moves by 25: group 0's sum 20 + 25 and every other group's
  // other offset grow; the rows are taken again and searched, and the ones
  // now nearer to centre 1 (at 10) change.
  const std::vector<double> moved{25.0, 10.0, 20.0};
  EXPECT_EQ(h.run(c.data(), moved.data(), assign.data()), 2u);
  EXPECT_EQ(assign, (std::vector<std::uint32_t>{1, 1, 1, 1, 2, 2}));
  // No rows: nothing to do.
  HamerlyEuclid empty(3, 1, 0, 0, nullptr, nullptr, dist, ZFN_KIB::getGlobalKIBAllocator(), 1);
  EXPECT_EQ(empty.run(zero.data(), c.data(), nullptr), 0u);
}

// A row at 1 is as near to the centre at 2 (index 0) as to the centre at 0
// (index 1): the centre earlier in norm order, index 1, takes it.
TEST(Kmeans, HamerlyTiesGoToTheCentreOfLowerNorm) {
  const std::vector<double> x{1.0}, zero(3, 0.0), c{2.0, 0.0, 2.5};
  const ZFN_KIB::DistanceMeasurer<ZFN_KIB::EUCLIDEAN> dist{1, 0};
  HamerlyEuclid h(3, 1, 0, 1, x.data(), nullptr, dist, ZFN_KIB::getGlobalKIBAllocator(), 1);
  std::vector<std::uint32_t> assign(1, 0);
  EXPECT_EQ(h.run(zero.data(), c.data(), assign.data()), 1u);
  EXPECT_EQ(assign[0], 1u);
}

// A gap tiny against the offset sum rebases the group: offsets to 0, keys
// lowered by the old sum, the rows' bounds as they were.
TEST(Kmeans, HamerlyPushRebasesTheGroup) {
  std::vector<HamerlyEuclid::PointInfo> rows{{2.0, 1.0, 1, 0.0}, {0.0, 0.0, 1, 0.0}};
  HamerlyEuclid::Heap heap{{9.5, 0}};
  HamerlyEuclid::GroupInfo g{5.0, 3.0, 0.0};
  HamerlyEuclid::pushPoint({1, 0, 4.0, 4.0 + 1e-7, 2}, rows.data(), heap, g);
  EXPECT_EQ(g.own, 0.0);
  EXPECT_EQ(g.other, 0.0);
  ASSERT_EQ(heap.size(), 2u);
  EXPECT_NEAR(heap.front().first, 1e-7, 1e-15);  // the new row, key 0 + gap
  EXPECT_EQ(heap.back().first, 1.5);
  EXPECT_EQ(rows[0].upper, 6.0);  // (5 - 1) + 2
  EXPECT_EQ(rows[0].ownOffset, 0.0);
  EXPECT_EQ(rows[1].upper, 4.0);
  EXPECT_EQ(rows[1].secondIndex, 2u);
  // A wide gap leaves the offsets alone.
  HamerlyEuclid::GroupInfo g2{5.0, 3.0, 0.0};
  HamerlyEuclid::pushPoint({1, 0, 4.0, 6.0, 2}, rows.data(), heap, g2);
  EXPECT_EQ(g2.own, 5.0);
  EXPECT_EQ(rows[1].ownOffset, 5.0);
}

TEST(Kmeans, AcceleratedEngineNeedsAMetric) {
  KmeansDriverFlags f;
  f.accelerated = true;
  f.statistics = true;
  f.model = true;
  std::vector<ParamRow> p = firstK(3);
  p.push_back({"DISTANCE_LEVEL", 3, {}, {}});
  p.push_back({"MINKOWSKI_POWER", {}, 0.5, {}});
  EXPECT_EQ(kibtest::errorOf([&] { runDriver(blobs(), makeParams(p), f); }), 73001043);
  std::vector<ParamRow> q = firstK(3);
  q.push_back({"DISTANCE_LEVEL", 6, {}, {}});
  const KmRun r = runDriver(blobs(), makeParams(q), f);
  std::string text;
  ASSERT_TRUE(r.model->getColumn(1)->get(0, text));
  Json::Value m;
  ASSERT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(text, m));
  EXPECT_EQ(m["Control"]["DISTANCE_LEVEL"].asInt(), 2);
  expectClustering(r, kKmLabels, kKmCentres, 1e-9);
}

TEST(Kmeans, MediansAndMedoidsFollowNumpy) {
  for (ClusterMethod m : {ClusterMethod::KMEDIANS, ClusterMethod::KMEDOIDS}) {
    KmeansDriverFlags f;
    f.method = m;
    const KmRun r = runDriver(blobs(), makeParams(firstK(3)), f);
    if (m == ClusterMethod::KMEDIANS)
      expectClustering(r, kKmMedianLabels, kKmMedianCentres, 1e-12);
    else
      expectClustering(r, kKmMedoidLabels, kKmMedoidCentres, 0.0);
  }
}

// The centre updates' jobs: k-medians' max(1, threads) median jobs of the
// parallel context, a lone one on one thread; k-medoids' cost jobs over
// chunks of 1000 rows, min(threads, rows / 1000) of them and at least one.
// The clusterings are those of numpy whatever the thread count.
TEST(Kmeans, CentreUpdateJobsOfMediansAndMedoids) {
  struct CoreHint {
    CoreHint() { zfnhost::test::setCoreHint(4); }
    ~CoreHint() { zfnhost::test::reloadEnvironment(); }
  } hint;
  struct Case {
    ClusterMethod method;
    int threads;
    const char* job;
    const char* details;
    std::size_t perUpdate;
  };
  for (const Case& c :
       {Case{ClusterMethod::KMEDIANS, 3, "KmediansNewCenterJob", "this job come from ZFN-KIB-Kmedians.", 3},
        Case{ClusterMethod::KMEDIANS, 1, "KmediansNewCenterJob", "this job come from ZFN-KIB-Kmedians.", 1},
        Case{ClusterMethod::KMEDOIDS, 3, "KmedoidsBinaryJob", "", 1},
        Case{ClusterMethod::KMEDOIDS, 1, "KmedoidsBinaryJob", "", 1}}) {
    SCOPED_TRACE(std::string(c.job) + " on " + std::to_string(c.threads));
    KmeansDriverFlags f;
    f.method = c.method;
    std::vector<ParamRow> p = firstK(3);
    p.push_back({"THREAD_NUMBER", c.threads, {}, {}});
    KmRun r;
    const auto jobs = zfntest::jobsOf([&] { r = runDriver(blobs(), makeParams(p), f); });
    std::size_t n = 0;
    for (const auto& j : jobs) {
      if (j.method != c.job) continue;
      ++n;
      EXPECT_EQ(j.context, "KoltUtils::Parallel");
      EXPECT_EQ(j.details, c.details);
    }
    EXPECT_GT(n, 0u);
    EXPECT_EQ(n % c.perUpdate, 0u);
    EXPECT_TRUE(std::none_of(jobs.begin(), jobs.end(), [](const auto& j) { return j.method == "KmediansGroupJob"; }));
    if (c.method == ClusterMethod::KMEDIANS)
      expectClustering(r, kKmMedianLabels, kKmMedianCentres, 1e-12);
    else
      expectClustering(r, kKmMedoidLabels, kKmMedoidCentres, 0.0);
  }
}

// The silhouette keeps its row values in the data's allocator: a node that
// holds the clustered data holds n doubles more while an evaluated
// silhouette lives, for both forms.
TEST(Kmeans, SilhouetteRowValuesLiveInTheDataAllocator) {
  const auto endBytes = [](ZFN_KIB::SilhouetteMethod method, bool evaluate) {
    std::optional<ZFN_KIB::KIBSubAllocator> node;
    std::optional<ZFN_KIB::ClusPartition> e;
    std::optional<ZFN_KIB::KIBSilhouette> sil;
    const auto report = zfntest::allocatorReportOf([&] {
      node.emplace("KmeansSilhouetteTest");
      e.emplace(ClusterMethod::KMEANS, node->get());
      calculate(*e, makeParams({{"GROUP_NUMBER", 3, {}, {}}, {"INIT_TYPE", 1, {}, {}}}), blobs());
      if (!evaluate) return;
      ZFN_KIB::SilhouetteSetup s;
      s.K = 3;
      s.method = method;
      sil.emplace(*e, e->assignment().data(), s);
      sil->validate();
    });
    for (const auto& r : report)
      if (r.name == "KmeansSilhouetteTest") return r.endBytes;
    return std::uint64_t{0};
  };
  const std::uint64_t without = endBytes(ZFN_KIB::SilhouetteMethod::EXACT, false);
  for (auto method : {ZFN_KIB::SilhouetteMethod::EXACT, ZFN_KIB::SilhouetteMethod::SLIGHT})
    EXPECT_GE(endBytes(method, true), without + kKmN * sizeof(double)) << static_cast<int>(method);
}

TEST(Kmeans, SlightSilhouetteStatisticsMatchNumpy) {
  KmeansDriverFlags f;
  f.statistics = true;
  const KmRun r = runDriver(blobs(), makeParams(firstK(3)), f);
  std::vector<double> sum(kKmK, 0.0), cnt(kKmK, 0.0);
  for (int i = 0; i < kKmN; ++i) {
    EXPECT_NEAR(doubleAt(r.result, 3, i), kKmSlight[i], 1e-12);
    sum[kKmLabels[i]] += kKmSlight[i];
    cnt[kKmLabels[i]] += 1.0;
  }
  for (int j = 0; j < kKmK; ++j) EXPECT_NEAR(doubleAt(r.clusterStats, 1, j), sum[j] / cnt[j], 1e-12);
  EXPECT_EQ(kibtest::textAt(r.stats.get(), 0, 0), "SlightSilhouette");
  EXPECT_NEAR(doubleAt(r.stats, 1, 0), kKmSlightMean, 1e-12);
}

TEST(Kmeans, ExactSilhouetteMatchesScikitLearn) {
  TableHandle data = blobs();
  TableHandle params = makeParams(firstK(3));
  ZFN_KIB::ClusPartition e(ClusterMethod::KMEANS, ZFN_KIB::getGlobalKIBAllocator());
  calculate(e, params, data);
  ZFN_KIB::SilhouetteSetup s;
  s.K = 3;
  s.method = ZFN_KIB::SilhouetteMethod::EXACT;
  ZFN_KIB::KIBSilhouette sil(e, e.assignment().data(), s);
  double mean = 0.0;
  for (int i = 0; i < kKmN; ++i) mean += kKmExact[i] / kKmN;
  EXPECT_NEAR(sil.validate(), mean, 1e-12);
  for (int i = 0; i < kKmN; ++i) EXPECT_NEAR(sil.rowSilhouettes()[i], kKmExact[i], 1e-12);
}

// VALIDATEKMEANS copies each attribute column in a job of its own; its
// silhouette (scikit-learn's silhouette_score in the fixtures) of
// scikit-learn's labels is the same for 1, 3 and 8 jobs, and
// so is that of a single attribute (one job).
TEST(Kmeans, ValidateKmeansColumnJobsGiveTheScikitLearnSilhouette) {
  CKIB kib;
  Col cid{"ID", 73, {}}, cls{"CLASS", 73, {}};
  for (int r = 0; r < kKmN; ++r) {
    cid.cells.push_back(kKmN - r);  // another order than the data's
    cls.cells.push_back(kKmLabels[kKmN - 1 - r] + 10);
  }
  for (int threads : {1, 3, 8}) {
    TableHandle result = makeTable("RESULT", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
    kib.VALIDATEKMEANS(blobs(), makeTable("CLASS", {cid, cls}),
                       makeParams({{"VARIABLE_NUM", 3, {}, {}}, {"THREAD_NUMBER", threads, {}, {}}}), result);
    EXPECT_EQ(kibtest::textAt(result.get(), 0, 0), "Silhouette");
    EXPECT_NEAR(doubleAt(result, 1, 0), kKmValidate, 1e-12) << threads << " threads";
  }
  // one attribute: a single column job; the value is ours at 1 thread
  std::vector<double> values;
  for (int threads : {1, 4}) {
    TableHandle result = makeTable("RESULT", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
    kib.VALIDATEKMEANS(blobs(), makeTable("CLASS", {cid, cls}),
                       makeParams({{"VARIABLE_NUM", 1, {}, {}}, {"THREAD_NUMBER", threads, {}, {}}}), result);
    values.push_back(doubleAt(result, 1, 0));
  }
  EXPECT_EQ(values[0], values[1]);
}

// The validation silhouette is the definition's: a row's own-cluster mean
// runs over the other members only and a row alone in its cluster counts 0
// (scikit-learn's silhouette_score on USArrests, 0.5012 for the k-means
// labels with K = 4; counting the row itself would give 0.5406).
TEST(Kmeans, ValidateKmeansIsScikitLearnsSilhouetteOnUSArrests) {
  CKIB kib;
  struct Case {
    int alone;  // the state moved into a cluster of its own, or -1
    double expected;
  };
  for (const Case& c : {Case{-1, kKmUsaSilhouette}, Case{33, kKmUsaAloneSilhouette}}) {
    std::vector<Col> cols{{"ID", 73, {}}};
    for (const char* name : {"MURDER", "ASSAULT", "URBANPOP", "RAPE"}) cols.push_back({name, 100, {}});
    Col cid{"ID", 73, {}}, cls{"CLASS", 73, {}};
    for (int r = 0; r < kKmUsaN; ++r) {
      cols[0].cells.push_back(r);
      for (int k = 0; k < 4; ++k) cols[k + 1].cells.push_back(kKmUsa[r * 4 + k]);
      cid.cells.push_back(r);
      cls.cells.push_back(r == c.alone ? 4 : kKmUsaLabels[r]);
    }
    TableHandle result = makeTable("RESULT", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
    kib.VALIDATEKMEANS(makeTable("DATA", cols), makeTable("CLASS", {cid, cls}),
                       makeParams({{"VARIABLE_NUM", 4, {}, {}}, {"THREAD_NUMBER", 2, {}, {}}}), result);
    EXPECT_NEAR(doubleAt(result, 1, 0), c.expected, 1e-12) << c.alone;
  }
  EXPECT_NEAR(kKmUsaSilhouette, 0.5012, 5e-5);
}

// VALIDATEKMEANS checks every attribute column for nulls before it reads
// the cluster numbers: a call with a null attribute and a negative cluster
// number reports the null; the negative number alone is the invalid value.
// Rows are joined by ID: a data ID without a class row is refused rather
// than paired with whatever class row has its position.
TEST(Kmeans, ValidateKmeansChecksAttributeNullsBeforeClusterNumbers) {
  CKIB kib;
  const auto run = [&](bool nullAttribute, int classIdShift = 0, int negativeRow = 1) {
    Col id{"ID", 73, {}}, a{"A", 100, {}}, b{"B", 100, {}};
    Col cid{"ID", 73, {}}, cls{"CLASS", 73, {}};
    for (int r = 0; r < 6; ++r) {
      id.cells.push_back(r);
      a.cells.push_back(Cell{r * 1.0});
      b.cells.push_back(nullAttribute && r == 4 ? Cell{} : Cell{r * 2.0});
      cid.cells.push_back(r + classIdShift);
      cls.cells.push_back(r == negativeRow ? -1 : r % 2);
    }
    TableHandle result = makeTable("RESULT", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
    return kibtest::nonFatal([&] {
      kib.VALIDATEKMEANS(makeTable("DATA", {id, a, b}), makeTable("CLASS", {cid, cls}),
                         makeParams({{"VARIABLE_NUM", 2, {}, {}}}), result);
    });
  };
  EXPECT_NE(run(true).find("Column B contains null value"), std::string::npos) << run(true);
  EXPECT_NE(run(false).find("Invalid value:-1"), std::string::npos) << run(false);
  EXPECT_NE(run(false, 1, -1).find("the ID 0 has no row in the class table."), std::string::npos) << run(false, 1, -1);
  // the attribute columns are copied, one job each, before the cluster
  // numbers are read
  std::string text;
  const auto jobs = zfntest::jobsOf([&] { text = zfntest::traceOf("ZFN_KIB_KMEANS", 3, [&] { run(false); }); });
  EXPECT_TRUE(zfntest::inOrder(text, {"DataDuplicator::duplicate begin", "invalid value in type column: -1"})) << text;
  std::size_t copies = 0;
  for (const auto& j : jobs) copies += j.method == "DataDupJob";
  EXPECT_EQ(copies, 2u);
}

// VALIDATEKMEANS reads VARIABLE_NUM before it looks at the class table: a
// class table of texts reports the missing or out-of-range VARIABLE_NUM;
// with a valid one the refusal of its cluster numbers follows. The data table
// is checked by no pattern: a double ID column is joined like an integer one.
TEST(Kmeans, ValidateKmeansReadsVariableNumBeforeTheTableTypes) {
  CKIB kib;
  const auto run = [&](const std::vector<ParamRow>& params) {
    Col id{"ID", 100, {}}, a{"A", 100, {}}, cid{"ID", 73, {}}, cls{"CLASS", 83, {}};
    for (int r = 0; r < 4; ++r) {
      id.cells.push_back(Cell{r * 1.0});
      a.cells.push_back(Cell{r * 1.5});
      cid.cells.push_back(r);
      cls.cells.push_back(Cell{std::string(r % 2 ? "x" : "y")});
    }
    TableHandle result = makeTable("RESULT", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
    return kibtest::nonFatal([&] {
      kib.VALIDATEKMEANS(makeTable("DATA", {id, a}), makeTable("CLASS", {cid, cls}), makeParams(params), result);
    });
  };
  const std::string missing = run({});
  EXPECT_NE(missing.find("VARIABLE_NUM"), std::string::npos) << missing;
  const std::string tooLarge = run({{"VARIABLE_NUM", 2, {}, {}}});
  EXPECT_NE(tooLarge.find("VARIABLE_NUM"), std::string::npos) << tooLarge;
  const std::string types = run({{"VARIABLE_NUM", 1, {}, {}}});
  EXPECT_EQ(types.find("VARIABLE_NUM"), std::string::npos) << types;
  EXPECT_NE(types.find("cluster numbers must be integers"), std::string::npos) << types;
  // a double ID column without VARIABLE_NUM is the missing parameter, and
  // with it the rows are joined
  TableHandle result = makeTable("RESULT", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
  const std::string noNumber = kibtest::nonFatal([&] {
    kib.VALIDATEKMEANS(makeTable("DATA", {{"ID", 100, {1.0, 2.0}}, {"A", 100, {1.0, 2.0}}}),
                       makeTable("CLASS", {{"ID", 73, {1, 2}}, {"CLASS", 73, {0, 1}}}), makeParams({}), result);
  });
  EXPECT_NE(noNumber.find("Could not find parameter VARIABLE_NUM"), std::string::npos) << noNumber;
  const std::string doubleIds = kibtest::nonFatal([&] {
    kib.VALIDATEKMEANS(makeTable("DATA", {{"ID", 100, {1.0, 2.0}}, {"A", 100, {1.0, 2.0}}}),
                       makeTable("CLASS", {{"ID", 73, {1, 2}}, {"CLASS", 73, {0, 1}}}),
                       makeParams({{"VARIABLE_NUM", 1, {}, {}}}), result);
  });
  EXPECT_EQ(doubleIds, "<none>");
}

TEST(Kmeans, ChoiceOfKReportsScipyAnovaF) {
  Col id{"ID", 73, {}}, y{"Y", 100, {}};
  for (int i = 0; i < 24; ++i) {
    id.cells.push_back(i);
    y.cells.push_back(kKmY[i]);
  }
  TableHandle data = makeTable("DATA", {id, y});
  KmeansDriverFlags f;
  f.statistics = true;
  KmRun r;
  r.result = resultTable(true);
  r.centres = makeTable("CENTERS", {{"CLUSTER_ID", 73, {}}, {"Y", 100, {}}});
  r = runDriver(data,
                makeParams({{"GROUP_NUMBER_MIN", 2, {}, {}},
                            {"GROUP_NUMBER_MAX", 4, {}, {}},
                            {"INIT_TYPE", 1, {}, {}},
                            {"EXIT_THRESHOLD", {}, 0.0, {}}}),
                f, r.centres);
  ASSERT_EQ(r.stats->getColumn(0)->size(), 4u);
  EXPECT_EQ(kibtest::textAt(r.stats.get(), 0, 0), "SlightSilhouette");
  for (int k = 2; k <= 4; ++k) {
    EXPECT_EQ(kibtest::textAt(r.stats.get(), 0, k - 1), "ANOVA F-test K = " + std::to_string(k));
    EXPECT_NEAR(doubleAt(r.stats, 1, k - 1), kKmF[k - 2], 1e-10 * kKmF[k - 2]);
  }
  EXPECT_EQ(r.centres->getColumn(0)->size(), 3u);  // three blobs win
}

TEST(Kmeans, ModelRecordsCategoriesAndClusters) {
  TableHandle data = makeTable("DATA", {{"ID", 73, {1, 2, 3, 4, 5, 6}},
                                        {"X", 100, {1.0, 1.2, 0.8, 9.0, 9.5, 8.5}},
                                        {"S", 83, {"b", "a", "b", "c", "c", "a"}}});
  KmeansDriverFlags f;
  f.statistics = true;
  f.model = true;
  TableHandle centres = makeTable("CENTERS", {{"CLUSTER_ID", 73, {}}, {"X", 100, {}}, {"S", 83, {}}});
  const KmRun r = runDriver(data, makeParams(firstK(2)), f, centres);
  EXPECT_EQ(kibtest::textAt(r.centres.get(), 2, 0), "b");
  EXPECT_EQ(kibtest::textAt(r.centres.get(), 2, 1), "c");
  Json::Value m;
  std::string text;
  for (std::uint32_t i = 0; i < r.model->getColumn(1)->size(); ++i) text += kibtest::textAt(r.model.get(), 1, i);
  ASSERT_TRUE(ZFN_KIB::ModelTextWriter::parseJson(text, m));
  EXPECT_EQ(m["Algorithm"].asString(), "KMEANS");
  EXPECT_EQ(m["ColumnInfo"]["CategoryCol"][0].asInt(), 2);
  EXPECT_EQ(m["Category"][0]["CategoryName"][0].asString(), "a");
  EXPECT_EQ(m["Category"][0]["CategoryOrder"][0].asInt(), 1);  // "b" came first
  EXPECT_EQ(m["Cluster"][1]["CenterCatCoor"].size(), 3u);
  EXPECT_DOUBLE_EQ(m["Cluster"][1]["CenterCatCoor"][2].asDouble(), 2.0 / 3.0);
  EXPECT_EQ(data->getColumn(0)->size(), 6u);
}

std::uint64_t pinnedClock() { return 1766000000000000ull; }

TEST(Kmeans, RandomInitsRepeatUnderAPinnedClock) {
  const auto saved = Basis::Timer::s_fMicroTimer;
  Basis::Timer::s_fMicroTimer = pinnedClock;
  for (int init : {2, 3, 4}) {
    std::vector<ParamRow> p{{"GROUP_NUMBER", 3, {}, {}}, {"INIT_TYPE", init, {}, {}}, {"MAX_ITERATION", 1, {}, {}}};
    const KmRun a = runDriver(blobs(), makeParams(p), {}), b = runDriver(blobs(), makeParams(p), {});
    for (int j = 0; j < kKmK; ++j)
      for (int k = 1; k <= kKmP; ++k) EXPECT_EQ(doubleAt(a.centres, k, j), doubleAt(b.centres, k, j)) << init;
  }
  Basis::Timer::s_fMicroTimer = saved;
}

// The blobs repeated to n rows, each copy shifted (or, with `exact`, unshifted:
// ties in every distance); with `grouped` the rows ordered by blob and base
// row, the copies of a row side by side (so are each centre's nearest rows).
TableHandle shiftedBlobs(int n, bool exact = false, bool grouped = false) {
  Col id{"ID", 73, {}}, a{"A", 100, {}}, b{"B", 100, {}}, c{"C", 100, {}};
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  if (grouped)
    std::stable_sort(order.begin(), order.end(), [](int x, int y) {
      return std::make_pair(kKmLabels[x % kKmN], x % kKmN) < std::make_pair(kKmLabels[y % kKmN], y % kKmN);
    });
  for (int i : order) {
    const int r = i % kKmN, copy = i / kKmN;
    id.cells.push_back(static_cast<int>(id.cells.size()) + 1);
    const double shift = exact ? 0.0 : 1.0;
    a.cells.push_back(kKmX[r * 3] + shift * 1e-3 * copy);
    b.cells.push_back(kKmX[r * 3 + 1] - shift * 1e-3 * (copy % 7));
    c.cells.push_back(kKmX[r * 3 + 2] + shift * 1e-4 * (i % 11));
  }
  return makeTable("DATA", {id, a, b, c});
}

// Elkan's bounds are taken from the engine's allocator: on 4000 rows the
// node's peak grows by at least the 4000 x 3 further lower bounds when K
// goes from 3 to 6.
TEST(Kmeans, ElkanBoundsLiveInTheEngineAllocator) {
  const auto peakFor = [](int k) {
    const auto report = zfntest::allocatorReportOf([&] {
      const ZFN_KIB::KIBSubAllocator node("KmeansElkanTest");
      ZFN_KIB::AcceleratedClustering e(node.get());
      e.setMemoryMode(1);
      calculate(e, makeParams({{"GROUP_NUMBER", k, {}, {}}, {"INIT_TYPE", 1, {}, {}}, {"MAX_ITERATION", 2, {}, {}}}),
                shiftedBlobs(4000));
    });
    return zfntest::peakBytesOf(report, "KmeansElkanTest");
  };
  EXPECT_GE(peakFor(6), peakFor(3) + 4000u * 3u * sizeof(double));
}

// The k-means update takes its per-block sums from the engine's allocator:
// the node holding the clustered data grows while an update runs (4000 rows
// on 4 threads, four blocks of sums).
TEST(Kmeans, CentreUpdateSumsLiveInTheEngineAllocator) {
  std::uint64_t before = 0, after = 0;
  const auto peak = [] {
    for (const auto& r : zfnhost::test::allocatorReport())
      if (r.name == "KmeansUpdateTest") return r.peakBytes;
    return std::uint64_t{0};
  };
  zfntest::allocatorReportOf([&] {
    const ZFN_KIB::KIBSubAllocator node("KmeansUpdateTest");
    ZFN_KIB::ClusPartition e(ClusterMethod::KMEANS, node.get());
    calculate(e,
              makeParams({{"GROUP_NUMBER", 3, {}, {}},
                          {"INIT_TYPE", 1, {}, {}},
                          {"MAX_ITERATION", 1, {}, {}},
                          {"THREAD_NUMBER", 4, {}, {}}}),
              shiftedBlobs(4000));
    before = peak();
    std::vector<double> centres(3 * e.totalWidth(), 0.0);
    ZFN_KIB::kmeansUpdateCenters(e, e.assignment().data(), 3, centres);
    after = peak();
  });
  EXPECT_GT(before, 0u);
  EXPECT_GT(after, before);
}

// The row sums of the normalisation (one job below 1001 rows per thread),
// the US start's chunks (max(500, m / T) scored, max(1000, m / T) measured)
// and the k-medians tasks, at and around their thresholds, and with equal
// rows (ties at the k-th nearest distance, the partial sort's choice, then
// the pool compacted in the chunk jobs): every split gives the one-job
// clustering bit for bit.
TEST(Kmeans, JobsOfMediansNormalisationAndUsStartGiveTheOneJobClustering) {
  const auto saved = Basis::Timer::s_fMicroTimer;
  Basis::Timer::s_fMicroTimer = pinnedClock;
  struct Case {
    int rows, threads;
    bool ties;
  };
  for (const Case& tc : {Case{499, 2, false}, Case{502, 2, false}, Case{2001, 2, false}, Case{2002, 2, false},
                         Case{4003, 4, false}, Case{4404, 3, false}, Case{2002, 2, true}, Case{6005, 4, true}}) {
    KmRun byJobs[2];
    for (int t = 0; t < 2; ++t) {
      std::vector<ParamRow> p{{"GROUP_NUMBER", 3, {}, {}},
                              {"INIT_TYPE", 4, {}, {}},
                              {"NORMALIZATION", 1, {}, {}},
                              {"MAX_ITERATION", 20, {}, {}},
                              {"THREAD_NUMBER", t == 0 ? 1 : tc.threads, {}, {}}};
      KmeansDriverFlags f;
      f.method = ClusterMethod::KMEDIANS;
      byJobs[t] = runDriver(shiftedBlobs(tc.rows, tc.ties), makeParams(p), f);
    }
    for (int i = 0; i < tc.rows; ++i) {
      ASSERT_EQ(doubleAt(byJobs[1].result, 1, i), doubleAt(byJobs[0].result, 1, i)) << tc.rows << " row " << i;
      ASSERT_EQ(doubleAt(byJobs[1].result, 2, i), doubleAt(byJobs[0].result, 2, i)) << tc.rows << " row " << i;
    }
    for (int j = 0; j < kKmK; ++j)
      for (int k = 1; k <= kKmP; ++k)
        EXPECT_EQ(doubleAt(byJobs[1].centres, k, j), doubleAt(byJobs[0].centres, k, j)) << tc.rows << " " << j;
  }
  Basis::Timer::s_fMicroTimer = saved;
}

// The US start with many centres (each row's score summed over every centre
// chosen before it) and with fewer than two rows per centre (no nearest rows
// leave the pool): several jobs give the one-job centres bit for bit.
TEST(Kmeans, UsStartScoresOverManyCentresGiveTheOneJobCentres) {
  const auto saved = Basis::Timer::s_fMicroTimer;
  Basis::Timer::s_fMicroTimer = pinnedClock;
  struct Case {
    int rows, K, threads;
  };
  for (const Case& tc : {Case{5, 3, 2}, Case{50, 25, 3}, Case{60, 8, 2}, Case{4003, 8, 4}, Case{7003, 25, 3}}) {
    KmRun byJobs[2];
    for (int t = 0; t < 2; ++t) {
      std::vector<ParamRow> p{{"GROUP_NUMBER", tc.K, {}, {}},
                              {"INIT_TYPE", 4, {}, {}},
                              {"MAX_ITERATION", 1, {}, {}},
                              {"THREAD_NUMBER", t == 0 ? 1 : tc.threads, {}, {}}};
      byJobs[t] = runDriver(shiftedBlobs(tc.rows), makeParams(p), {});
    }
    for (int j = 0; j < tc.K; ++j)
      for (int k = 1; k <= kKmP; ++k)
        EXPECT_EQ(doubleAt(byJobs[1].centres, k, j), doubleAt(byJobs[0].centres, k, j)) << tc.rows << " " << j;
  }
  Basis::Timer::s_fMicroTimer = saved;
}

// The US start's jobs in the host's job list, by hand from its chunk rules:
// at construction centre 0's nearest rows leave the pool of n - 1 rows (jobs
// over chunks of max(1000, m / T) positions), then each further centre is
// chosen (chunks of max(500, m / T)) and its nearest rows leave. With
// n / K - 1 = 666 or 1333 neighbours and at most a quarter of the pool:
// 2003 rows on one thread keep 2002, 1502 - 1, 1126 - 1 positions, each in
// one job; 4004 rows on 3 threads keep 4003, 3003 - 1, 2252 - 1, in chunks
// that do not divide them.
TEST(Kmeans, UsStartJobsTakeTheirChunksOfThePool) {
  const auto saved = Basis::Timer::s_fMicroTimer;
  Basis::Timer::s_fMicroTimer = pinnedClock;
  using Ranges = std::vector<std::pair<int, int>>;
  const struct {
    int rows, threads, distance;
    std::vector<std::pair<const char*, Ranges>> passes;
  } cases[] = {
      {2003,
       1,
       2,
       {{"RmTopKNearestJob", {{0, 2002}}},
        {"SelBestCenterJob", {{0, 1502}}},
        {"RmTopKNearestJob", {{0, 1501}}},
        {"SelBestCenterJob", {{0, 1126}}},
        {"RmTopKNearestJob", {{0, 1125}}}}},
      {4004,
       3,
       3,
       {{"RmTopKNearestJob", {{0, 1334}, {1334, 2668}, {2668, 4002}, {4002, 4003}}},
        {"SelBestCenterJob", {{0, 1001}, {1001, 2002}, {2002, 3003}}},
        {"RmTopKNearestJob", {{0, 1000}, {1000, 2000}, {2000, 3000}, {3000, 3002}}},
        {"SelBestCenterJob", {{0, 750}, {750, 1500}, {1500, 2250}, {2250, 2252}}},
        {"RmTopKNearestJob", {{0, 1000}, {1000, 2000}, {2000, 2251}}}}},
  };
  for (const auto& tc : cases) {
    const std::vector<ParamRow> p{{"GROUP_NUMBER", 3, {}, {}},
                                  {"INIT_TYPE", 4, {}, {}},
                                  {"DISTANCE_LEVEL", tc.distance, {}, {}},
                                  {"MAX_ITERATION", 1, {}, {}},
                                  {"THREAD_NUMBER", tc.threads, {}, {}}};
    const auto all = zfntest::jobsOf([&] { runDriver(shiftedBlobs(tc.rows), makeParams(p), {}); });
    std::vector<zfnhost::test::JobRecord> jobs;
    for (const auto& j : all)
      if (j.method == "RmTopKNearestJob" || j.method == "SelBestCenterJob") jobs.push_back(j);
    std::size_t at = 0;
    for (const auto& [method, ranges] : tc.passes)
      for (const auto& [b, e] : ranges) {
        ASSERT_LT(at, jobs.size()) << tc.rows;
        const std::string form = tc.distance == 3 ? " with MINKOWSKI distance and false_type." : " with false_type.";
        const std::string lineFeed = tc.distance != 3 && std::string(method) == "SelBestCenterJob" ? "\n" : "";
        EXPECT_EQ(jobs[at].context, "KoltUtils::Parallel");
        EXPECT_EQ(jobs[at].method, method) << tc.rows << " job " << at;
        EXPECT_EQ(jobs[at].details,
                  method + form + lineFeed + "begin= " + std::to_string(b) + " end= " + std::to_string(e) + "\n")
            << tc.rows << " job " << at;
        ++at;
      }
    EXPECT_EQ(jobs.size(), at) << tc.rows;
  }
  Basis::Timer::s_fMicroTimer = saved;
}

// The k-medians tasks over several jobs keep the numpy medians.
TEST(Kmeans, MedianTasksOverSeveralJobsFollowNumpy) {
  std::vector<ParamRow> p = firstK(3);
  p.push_back({"THREAD_NUMBER", 4, {}, {}});
  KmeansDriverFlags f;
  f.method = ClusterMethod::KMEDIANS;
  expectClustering(runDriver(blobs(), makeParams(p), f), kKmMedianLabels, kKmMedianCentres, 1e-12);
}

TEST(Kmeans, BadInputRaisesTheLibraryErrors) {
  // Records of analytics/errors/kib_errors.tsv.
  constexpr int ERR_KIB_CLUSTER_NOT_ENOUGH_UNIQUE_DATA = 73001110;
  constexpr int ERR_KIB_CLUSTER_TAB_NO_MATCH = 73001100;
  constexpr int ERR_KIB_COMM_PARAMETER_INVALID = 73001043;
  struct Case {
    const char* what;
    std::vector<ParamRow> params;
    int error;
  } cases[] = {
      {"K = 1", {{"GROUP_NUMBER", 1, {}, {}}}, ERR_KIB_COMM_PARAMETER_INVALID},
      {"K > rows", {{"GROUP_NUMBER", 61, {}, {}}}, ERR_KIB_COMM_PARAMETER_INVALID},
      {"Jaccard on numbers",
       {{"GROUP_NUMBER", 2, {}, {}}, {"DISTANCE_LEVEL", 5, {}, {}}},
       ERR_KIB_COMM_PARAMETER_INVALID},
      {"Minkowski power 0",
       {{"GROUP_NUMBER", 2, {}, {}}, {"DISTANCE_LEVEL", 3, {}, {}}, {"MINKOWSKI_POWER", {}, 0.0, {}}},
       ERR_KIB_COMM_PARAMETER_INVALID},
      {"range without MAX",
       {{"GROUP_NUMBER_MIN", 2, {}, {}}, {"GROUP_NUMBER_MAX", 2, {}, {}}},
       ERR_KIB_COMM_PARAMETER_INVALID},
      {"MAX above rows",
       {{"GROUP_NUMBER_MIN", 2, {}, {}}, {"GROUP_NUMBER_MAX", 70, {}, {}}},
       ERR_KIB_COMM_PARAMETER_INVALID},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kibtest::errorOf([&] { runDriver(blobs(), makeParams(c.params), {}); }), c.error) << c.what;
  // GROUP_NUMBER is read before MEMORY_MODE: of two rows without a value the
  // GROUP_NUMBER row is named
  const std::string both = kibtest::textOf([&] {
    runDriver(blobs(), makeParams({{"MEMORY_MODE", {}, {}, {}}, {"GROUP_NUMBER", {}, {}, {}}}), {});
  });
  EXPECT_NE(both.find("GROUP_NUMBER"), std::string::npos) << both;
  EXPECT_EQ(both.find("MEMORY_MODE"), std::string::npos) << both;
  TableHandle same = makeTable("DATA", {{"ID", 73, {1, 2, 3}}, {"X", 100, {1.0, 1.0, 1.0}}});
  TableHandle cen = makeTable("CENTERS", {{"CLUSTER_ID", 73, {}}, {"X", 100, {}}});
  EXPECT_EQ(kibtest::errorOf([&] {
              runDriver(same, makeParams({{"GROUP_NUMBER", 2, {}, {}}, {"INIT_TYPE", 3, {}, {}}}), {}, cen);
            }),
            ERR_KIB_CLUSTER_NOT_ENOUGH_UNIQUE_DATA);
  TableHandle textCentres =
      makeTable("CENTERS", {{"CLUSTER_ID", 73, {}}, {"A", 83, {}}, {"B", 100, {}}, {"C", 100, {}}});
  EXPECT_EQ(kibtest::errorOf([&] { runDriver(blobs(), makeParams(firstK(3)), {}, textCentres); }),
            ERR_KIB_CLUSTER_TAB_NO_MATCH);
  TableHandle narrow = makeTable("CENTERS", {{"CLUSTER_ID", 73, {}}, {"A", 100, {}}});
  EXPECT_EQ(kibtest::errorOf([&] { runDriver(blobs(), makeParams(firstK(3)), {}, narrow); }),
            ERR_KIB_CLUSTER_TAB_NO_MATCH);
}

// An unnamed data table in the centre-table mismatch: "TrainingTable" for
// k-means, "TraningTable" for k-medians and k-medoids; an unnamed centre
// table is "CentersTable".
TEST(Kmeans, UnnamedTablesInTheCentreMismatch) {
  TableHandle unnamed = blobs();
  unnamed->setName("");
  TableHandle narrow = makeTable("", {{"CLUSTER_ID", 73, {}}, {"A", 100, {}}});
  for (auto [method, name] : {std::pair{ClusterMethod::KMEANS, "TrainingTable"},
                              {ClusterMethod::KMEDIANS, "TraningTable"},
                              {ClusterMethod::KMEDOIDS, "TraningTable"}}) {
    KmeansDriverFlags f;
    f.method = method;
    try {
      runDriver(unnamed, makeParams(firstK(3)), f, narrow);
      FAIL() << name;
    } catch (const qtk::exception& e) {
      EXPECT_EQ(ZFN_KIB::kibExceptionText(e), std::string("KIB error[73001100]:Table ") + name +
                                                  " and CentersTable does not match: two table must have same "
                                                  "number of columns!");
    }
  }
}

// The k-medians and k-medoids entries check RESULT before CENTER_POINTS, and
// a result whose ID column cannot take the identifiers fails, after its trace
// line, with the error of each pair.
TEST(Kmeans, PartitionEntriesCheckOrderAndIdCopyFailure) {
  CKIB kib;
  using Entry = void (CKIB::*)(const KIBTableHandle&, const KIBTableHandle&, KIBTableHandle&, KIBTableHandle&) const;
  struct Case {
    const char* name;
    Entry entry;
    const char* copyError;
  };
  const Case cases[] = {
      {"KMEDIANS", &CKIB::KMEDIANS,
       "KIB error[73001060]:Internal error. PartitionClustering: can not copy id of input data into result table. "
       "Check trace for details."},
      {"KMEDIANS_ANY", &CKIB::KMEDIANS_ANY,
       "KIB error[73001060]:Internal error. PartitionClustering: can not copy id of input data into result table. "
       "Check trace for details."},
      {"KMEDOIDS", &CKIB::KMEDOIDS, "Function executes failed:cannot copy id of input data into result table.."},
      {"KMEDOIDS_ANY", &CKIB::KMEDOIDS_ANY,
       "Function executes failed:cannot copy id of input data into result table.."},
  };
  for (const Case& c : cases) {
    // a result of the wrong layout is named before a centre table of the wrong width
    TableHandle badResult = makeTable("RESULT", {{"ID", 73, {}}, {"CLUSTER_ID", 73, {}}});
    TableHandle narrow = makeTable("CENTERS", {{"CLUSTER_ID", 73, {}}, {"A", 100, {}}});
    const std::string order =
        kibtest::nonFatal([&] { (kib.*c.entry)(blobs(), makeParams(firstK(3)), badResult, narrow); });
    EXPECT_EQ(order.find("two table must have same number of columns"), std::string::npos) << c.name << ": " << order;
    EXPECT_NE(order.find("RESULT"), std::string::npos) << c.name << ": " << order;
    // an ID column that takes no rows
    TableHandle result = resultTable(false), centres = centreTable();
    result->getColumn(0)->setReadOnly(true);
    std::string error;
    const std::string trace = kibtest::traceOf("ZFN_KIB_KMEANS", 1, [&] {
      error = kibtest::nonFatal([&] { (kib.*c.entry)(blobs(), makeParams(firstK(3)), result, centres); });
    });
    EXPECT_EQ(error, c.copyError) << c.name;
    EXPECT_NE(trace.find("PartitionClustering: can not copy id of input data into result table"), std::string::npos)
        << c.name << ": " << trace;
  }
}

TEST(Kmeans, NullValueEliminateTwoClustersTheImputedTableAndLeavesTheCallersAlone) {
  // Blobs with nulls in four rows (one of them in the ID column).
  Col id{"ID", 73, {}}, a{"A", 100, {}}, b{"B", 100, {}}, c{"C", 100, {}};
  for (int r = 0; r < kKmN; ++r) {
    id.cells.push_back(r == 7 ? Cell{} : Cell{r + 1});
    a.cells.push_back(r == 11 ? Cell{} : Cell{kKmX[r * 3]});
    b.cells.push_back(r == 20 || r == 33 ? Cell{} : Cell{kKmX[r * 3 + 1]});
    c.cells.push_back(kKmX[r * 3 + 2]);
  }
  TableHandle data = makeTable("DATA", {id, a, b, c});
  std::vector<ParamRow> params = firstK(3);
  params.push_back({"NULL_VALUE_ELIMINATE", 2, {}, {}});
  const KmRun withNulls = runDriver(data, makeParams(params), {});
  // The same rows imputed by MISSING_VALUE_HANDLING_ANY (rows with a null deleted), then clustered.
  TableHandle imputed = makeTable("IMPUTED", {{"ID", 73, {}}, {"A", 100, {}}, {"B", 100, {}}, {"C", 100, {}}});
  TableHandle imputeStats = makeTable("STATS", {{"KEY", 83, {}}, {"VALUE", 83, {}}});
  CKIB kib;
  kib.MISSING_VALUE_HANDLING_ANY(data, makeParams({{"IMPUTATION_TYPE", 5, {}, {}}}), imputed, imputeStats);
  ASSERT_EQ(imputed->size(), static_cast<std::uint32_t>(kKmN - 4));
  const KmRun reference = runDriver(imputed, makeParams(firstK(3)), {});
  ASSERT_EQ(withNulls.result->size(), reference.result->size());
  for (std::uint32_t r = 0; r < reference.result->size(); ++r)
    for (std::size_t col = 0; col < 3; ++col)
      EXPECT_EQ(doubleAt(withNulls.result, col, r), doubleAt(reference.result, col, r)) << r << "," << col;
  for (std::uint32_t j = 0; j < 3; ++j)
    for (std::size_t col = 0; col < 4; ++col)
      EXPECT_EQ(doubleAt(withNulls.centres, col, j), doubleAt(reference.centres, col, j)) << j << "," << col;
  // The caller's table keeps its rows and its nulls.
  ASSERT_EQ(data->size(), static_cast<std::uint32_t>(kKmN));
  EXPECT_FALSE(data->getColumn(1)->isValid(11));
  EXPECT_FALSE(data->getColumn(0)->isValid(7));
  // Without imputation the nulls are refused.
  constexpr int ERR_KIB_COMM_NULL_VALUES_IN_COL = 73001032;  // analytics/errors/kib_errors.tsv
  EXPECT_EQ(kibtest::errorOf([&] { runDriver(data, makeParams(firstK(3)), {}); }), ERR_KIB_COMM_NULL_VALUES_IN_COL);
}

// k-medians and k-medoids have no choice of K and no imputation: without
// GROUP_NUMBER (GROUP_NUMBER_MIN and _MAX given) the engine's reader misses
// GROUP_NUMBER, and NULL_VALUE_ELIMINATE 2 refuses a null like 0 does.
TEST(Kmeans, PartitionEntriesTakeNeitherChoiceOfKNorImputation) {
  CKIB kib;
  using Entry = void (CKIB::*)(const KIBTableHandle&, const KIBTableHandle&, KIBTableHandle&, KIBTableHandle&) const;
  Col id{"ID", 73, {}}, a{"A", 100, {}}, b{"B", 100, {}}, c{"C", 100, {}};
  for (int r = 0; r < kKmN; ++r) {
    id.cells.push_back(r + 1);
    a.cells.push_back(r == 11 ? Cell{} : Cell{kKmX[r * 3]});
    b.cells.push_back(kKmX[r * 3 + 1]);
    c.cells.push_back(kKmX[r * 3 + 2]);
  }
  for (const auto& [name, entry] : {std::pair<const char*, Entry>{"KMEDIANS", &CKIB::KMEDIANS},
                                    {"KMEDIANS_ANY", &CKIB::KMEDIANS_ANY},
                                    {"KMEDOIDS", &CKIB::KMEDOIDS},
                                    {"KMEDOIDS_ANY", &CKIB::KMEDOIDS_ANY}}) {
    const auto run = [&, entry = entry](const TableHandle& data, const std::vector<ParamRow>& p) {
      TableHandle result = resultTable(false), centres = centreTable();
      return kibtest::nonFatal([&] { (kib.*entry)(data, makeParams(p), result, centres); });
    };
    EXPECT_EQ(run(blobs(), {{"GROUP_NUMBER_MIN", 2, {}, {}}, {"GROUP_NUMBER_MAX", 4, {}, {}}}),
              "KIB error[73001041]:Could not find parameter GROUP_NUMBER")
        << name;
    std::vector<ParamRow> p = firstK(3);
    p.push_back({"NULL_VALUE_ELIMINATE", 2, {}, {}});
    EXPECT_EQ(run(makeTable("DATA", {id, a, b, c}), p), "KIB error[73001032]:Column A contains null value") << name;
  }
}

// The rows of a blob table as one row-major block.
std::vector<double> rowsOf(const TableHandle& data, int n) {
  std::vector<double> X(static_cast<std::size_t>(n) * kKmP);
  for (int r = 0; r < n; ++r)
    for (int k = 0; k < kKmP; ++k) X[static_cast<std::size_t>(r) * kKmP + k] = doubleAt(data, k + 1, r);
  return X;
}

// The k-medians centres once the assignment is stable: per cluster of the
// result and attribute the median of the members' values, by sorting them
// (the mean of the two middle values for an even count).
TEST(Kmeans, MedianGroupingOverManyRowBlocksGivesTheSortedMedians) {
  struct Case {
    int rows, threads;
  };
  for (const Case& tc : {Case{20011, 1}, Case{20011, 4}, Case{9000, 3}, Case{4096, 2}}) {
    std::vector<ParamRow> p = firstK(3);
    p.push_back({"MAX_ITERATION", 100, {}, {}});
    p.push_back({"THREAD_NUMBER", tc.threads, {}, {}});
    KmeansDriverFlags f;
    f.method = ClusterMethod::KMEDIANS;
    const TableHandle data = shiftedBlobs(tc.rows);
    const KmRun r = runDriver(data, makeParams(p), f);
    for (int j = 0; j < kKmK; ++j)
      for (int k = 0; k < kKmP; ++k) {
        std::vector<double> v;
        for (int i = 0; i < tc.rows; ++i)
          if (doubleAt(r.result, 1, i) == j) v.push_back(doubleAt(data, k + 1, i));
        ASSERT_FALSE(v.empty());
        std::sort(v.begin(), v.end());
        const std::size_t h = v.size() / 2;
        const double median = v.size() % 2 ? v[h] : 0.5 * (v[h] + v[h - 1]);
        EXPECT_EQ(doubleAt(r.centres, k + 1, j), median) << tc.rows << "/" << tc.threads << " " << j << "," << k;
      }
  }
}

// An integer column taken as continuous (read column by column into the row
// block) clusters as the same values in a double column, on 1 and several jobs.
TEST(Kmeans, IntegerColumnsInTheRowBlockGiveTheDoubleColumnClustering) {
  const int n = 5003;
  Col id{"ID", 73, {}}, a{"A", 100, {}}, bi{"B", 73, {}}, bd{"B", 100, {}}, c{"C", 100, {}};
  for (int i = 0; i < n; ++i) {
    const int r = i % kKmN;
    id.cells.push_back(i + 1);
    a.cells.push_back(kKmX[r * 3] + 1e-3 * (i / kKmN));
    const int b = static_cast<int>(std::lround(kKmX[r * 3 + 1] * 10.0)) + i % 5;
    bi.cells.push_back(b);
    bd.cells.push_back(static_cast<double>(b));
    c.cells.push_back(kKmX[r * 3 + 2]);
  }
  const TableHandle ints = makeTable("DATA", {id, a, bi, c}), doubles = makeTable("DATA", {id, a, bd, c});
  for (int threads : {1, 3})
    for (ClusterMethod method : {ClusterMethod::KMEANS, ClusterMethod::KMEDIANS}) {
      std::vector<ParamRow> p = firstK(3);
      p.push_back({"THREAD_NUMBER", threads, {}, {}});
      KmeansDriverFlags f;
      f.method = method;
      const KmRun x = runDriver(ints, makeParams(p), f), y = runDriver(doubles, makeParams(p), f);
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(doubleAt(x.result, 1, i), doubleAt(y.result, 1, i)) << threads << " row " << i;
        ASSERT_EQ(doubleAt(x.result, 2, i), doubleAt(y.result, 2, i)) << threads << " row " << i;
      }
      for (int j = 0; j < kKmK; ++j)
        for (int k = 1; k <= kKmP; ++k) EXPECT_EQ(doubleAt(x.centres, k, j), doubleAt(y.centres, k, j)) << threads;
    }
}

// The cluster and distance columns: plain columns as copies, an integer
// distance column cell by cell as set() rounds it.
TEST(Kmeans, ClusterColumnsWrittenAsSetWritesThem) {
  for (int n : {1, 63, 64, 130, 1000}) {
    std::vector<std::uint32_t> assign(n);
    std::vector<double> dist(n);
    for (int r = 0; r < n; ++r) {
      assign[r] = static_cast<std::uint32_t>((r * 7) % 5);
      dist[r] = 0.25 * r + 0.5;
    }
    for (int distanceCode : {100, 73}) {
      TableHandle t = makeTable("RESULT", {{"CLUSTER_ID", 73, {}}, {"DISTANCE", distanceCode, {}}});
      ZFN_KIB::writeClusterColumns(assign.data(), dist.data(), n, t->getColumn(0), t->getColumn(1));
      ASSERT_EQ(t->getColumn(0)->size(), static_cast<std::uint32_t>(n));
      ASSERT_EQ(t->getColumn(1)->size(), static_cast<std::uint32_t>(n));
      for (int r = 0; r < n; ++r) {
        EXPECT_EQ(doubleAt(t, 0, r), (r * 7) % 5) << n << " row " << r;
        const TableHandle one = makeTable("ONE", {{"V", distanceCode, {}}});
        one->getColumn(0)->set(0, dist[r]);
        const double expected = doubleAt(one, 0, 0);
        EXPECT_EQ(doubleAt(t, 1, r), expected) << n << " row " << r;
      }
    }
  }
}

// The US start written out serially: the first centre drawn from the clock,
// then per centre every pool row's score grown by its distance to the new
// centre, the k = min(n / K - 1, m / 4) pool rows of smallest distance
// removed as the partial sort by distance selects them (the rest in order),
// the next centre the first row of highest score (replaced by the last row).
std::vector<double> usStartByHand(const std::vector<double>& X, std::uint32_t n, std::uint32_t K) {
  const ZFN_KIB::DistanceMeasurer<ZFN_KIB::EUCLIDEAN> dist{static_cast<std::uint64_t>(kKmP), 0, 0.707, 3.0};
  auto row = [&](std::uint32_t r) { return X.data() + static_cast<std::size_t>(r) * kKmP; };
  std::vector<double> centres(static_cast<std::size_t>(K) * kKmP);
  qtk::rng_mt rng(static_cast<long long>(pinnedClock()));
  std::uint32_t draw = rng.uRand0();
  if (draw == 0xFFFFFFFFu) draw = 0;
  std::uint32_t chosen = draw % n;
  std::vector<std::uint32_t> pool;
  for (std::uint32_t r = 0; r < n; ++r)
    if (r != chosen) pool.push_back(r);
  std::vector<double> score(n, 0.0);
  for (std::uint32_t i = 0; i < K; ++i) {
    if (i > 0) {
      std::size_t best = 0;
      double top = -1.0;
      for (std::size_t p = 0; p < pool.size(); ++p)
        if (score[pool[p]] > top) {
          top = score[pool[p]];
          best = p;
        }
      if (pool.empty()) {
        chosen = 0;
      } else {
        chosen = pool[best];
        pool[best] = pool.back();
        pool.pop_back();
      }
    }
    std::copy(row(chosen), row(chosen) + kKmP, centres.begin() + static_cast<std::ptrdiff_t>(i) * kKmP);
    const double* z = centres.data() + static_cast<std::size_t>(i) * kKmP;
    const std::size_t m = pool.size();
    const std::size_t k = std::min<std::size_t>(n / K - 1, static_cast<std::size_t>(0.25 * static_cast<double>(m)));
    std::vector<std::pair<double, std::uint32_t>> byDistance(m);
    for (std::size_t p = 0; p < m; ++p) {
      const double d = dist(row(pool[p]), nullptr, z);
      score[pool[p]] += d;
      byDistance[p] = {d, static_cast<std::uint32_t>(p)};
    }
    if (k == 0) continue;
    std::partial_sort(byDistance.begin(), byDistance.begin() + static_cast<std::ptrdiff_t>(k), byDistance.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<bool> gone(m, false);
    for (std::size_t t = 0; t < k; ++t) gone[byDistance[t].second] = true;
    std::vector<std::uint32_t> rest;
    for (std::size_t p = 0; p < m; ++p)
      if (!gone[p]) rest.push_back(pool[p]);
    pool.swap(rest);
  }
  return centres;
}

// The US start's sampled bounds, per-segment counts and fused choice of the
// next centre give the serial method's centres bit for bit, on 1 and several
// jobs, with and without ties at the cut, and with the rows grouped by blob
// (whole segments of the pool emptied by one centre).
TEST(Kmeans, UsStartFollowsTheSerialMethodByHand) {
  const auto saved = Basis::Timer::s_fMicroTimer;
  Basis::Timer::s_fMicroTimer = pinnedClock;
  struct Case {
    int rows, K, threads;
    bool ties, grouped;
  };
  for (const Case& tc : {Case{60, 8, 2, false, false}, Case{4003, 8, 1, false, false}, Case{4003, 8, 4, false, false},
                         Case{7003, 25, 3, false, false}, Case{30011, 6, 4, false, false},
                         Case{30011, 6, 1, false, false}, Case{6005, 4, 4, true, false}, Case{2002, 3, 1, true, false},
                         Case{16000, 8, 4, false, true}, Case{16001, 9, 3, false, true}}) {
    const TableHandle data = shiftedBlobs(tc.rows, tc.ties, tc.grouped);
    std::vector<ParamRow> p{{"GROUP_NUMBER", tc.K, {}, {}},
                            {"INIT_TYPE", 4, {}, {}},
                            {"MAX_ITERATION", 1, {}, {}},
                            {"THREAD_NUMBER", tc.threads, {}, {}}};
    const KmRun r = runDriver(data, makeParams(p), {});
    const std::vector<double> expected =
        usStartByHand(rowsOf(data, tc.rows), static_cast<std::uint32_t>(tc.rows), static_cast<std::uint32_t>(tc.K));
    for (int j = 0; j < tc.K; ++j)
      for (int k = 0; k < kKmP; ++k)
        EXPECT_EQ(doubleAt(r.centres, k + 1, j), expected[static_cast<std::size_t>(j) * kKmP + k])
            << tc.rows << "/" << tc.threads << " centre " << j;
  }
  // Every sampled pool position (every second one at 10^4 rows) far from the
  // first centre, the others near it: the sample's bounds miss the k-th
  // smallest distance and all distances are kept.
  const int n = 10000;
  qtk::rng_mt rng(static_cast<long long>(pinnedClock()));
  std::uint32_t draw = rng.uRand0();
  if (draw == 0xFFFFFFFFu) draw = 0;
  const int first = static_cast<int>(draw % static_cast<std::uint32_t>(n));
  Col id{"ID", 73, {}}, a{"A", 100, {}}, b{"B", 100, {}}, c{"C", 100, {}};
  for (int i = 0; i < n; ++i) {
    const int position = i < first ? i : i - 1;
    const bool far = i != first && position % 2 == 0;
    id.cells.push_back(i + 1);
    a.cells.push_back(far ? 100.0 + 1e-3 * i : 1e-3 * i);
    b.cells.push_back(0.5 * (i % 3));
    c.cells.push_back(0.0);
  }
  const TableHandle data = makeTable("DATA", {id, a, b, c});
  for (int threads : {1, 3}) {
    std::vector<ParamRow> p{{"GROUP_NUMBER", 3, {}, {}},
                            {"INIT_TYPE", 4, {}, {}},
                            {"MAX_ITERATION", 1, {}, {}},
                            {"THREAD_NUMBER", threads, {}, {}}};
    const KmRun r = runDriver(data, makeParams(p), {});
    const std::vector<double> expected = usStartByHand(rowsOf(data, n), n, 3);
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < kKmP; ++k)
        EXPECT_EQ(doubleAt(r.centres, k + 1, j), expected[static_cast<std::size_t>(j) * kKmP + k])
            << "sample miss, " << threads << " jobs, centre " << j;
  }
  Basis::Timer::s_fMicroTimer = saved;
}

// A node that counts the blocks asked of it.
class CountingAllocator final : public qtk::allocator {
public:
  explicit CountingAllocator(const char* name) : qtk::allocator(name, &qtk::allocator::global_allocator()) {}
  void* allocate(std::size_t bytes, std::size_t alignment) override {
    blocks.fetch_add(1, std::memory_order_relaxed);
    return qtk::allocator::allocate(bytes, alignment);
  }
  std::atomic<std::uint64_t> blocks{0};
};

// The assignment pass makes its "ClassificationJob" jobs in the engine's
// allocator: 2100 rows on 2 threads are 2 blocks of 1050 rows, 2 job
// objects asked of the engine's node, on the Euclidean road and the others.
TEST(Kmeans, AssignmentJobsLiveInTheEnginesAllocator) {
  for (int level : {1, 2, 3}) {
    SCOPED_TRACE(level);
    auto* node = new CountingAllocator("KIBKmeansAllocator");
    const qtk::refcounted_handle<qtk::allocator> owner(node);
    std::vector<ParamRow> p = firstK(3);
    p.push_back({"THREAD_NUMBER", 2, {}, {}});
    p.push_back({"DISTANCE_LEVEL", level, {}, {}});
    ZFN_KIB::ClusPartition engine(ClusterMethod::KMEANS, *node);
    calculate(engine, makeParams(p), shiftedBlobs(2100));
    const std::uint64_t before = node->blocks.load();
    const auto jobs = zfntest::jobsOf([&] { engine.classification(); });
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_GE(node->blocks.load() - before, jobs.size());
  }
}

// What a traced k-means run shows the host: the base's steps, the
// normalisation jobs' element ranges and the assignment jobs' distance form
// (continuous only or with a categorical part, Minkowski or not); and the
// silhouette's jobs in their own job context, exact and slight, with the
// refused centre kinds. The numbers are those of one job.
TEST(Kmeans, TracesAndJobsNameTheirSteps) {
  struct CoreHint {
    CoreHint() { zfnhost::test::setCoreHint(4); }
    ~CoreHint() { zfnhost::test::reloadEnvironment(); }
  } hint;
  using zfntest::hasJob;
  // Normalisation 1 over 2100 rows in 2 jobs of 1050 rows of 3 values.
  std::vector<ParamRow> p = firstK(3);
  p.push_back({"NORMALIZATION", 1, {}, {}});
  p.push_back({"THREAD_NUMBER", 2, {}, {}});
  KmRun twoJobs;
  std::string text;
  auto jobs = zfntest::jobsOf([&] {
    text = zfntest::traceOf("ZFN_KIB_KMEANS", 5, [&] { twoJobs = runDriver(shiftedBlobs(2100), makeParams(p), {}); });
  });
  EXPECT_TRUE(zfntest::inOrder(
      text,
      {"Clustering: Begin to get arguments...", "Clustering: Begin to get the data from internal table.",
       "Clustering: Ok, finished duplicating the transaction data!", "Begin to convert data format",
       "Begin to convert cont data", "finished converting", "Clustering: Begin to normalize the transaction data...",
       "Clustering: implement the EveryPointDivideSum normalization !",
       "Clustering: OK, finished the normalization !"}));
  EXPECT_EQ(text.find("Begin to convert dis data"), std::string::npos);
  EXPECT_TRUE(hasJob(jobs, "EveryPointDivideSum::PointDivideSumJob", "start: 0 end: 3150 Dimension: 3"));
  EXPECT_TRUE(hasJob(jobs, "EveryPointDivideSum::PointDivideSumJob", "start: 3150 end: 6300 Dimension: 3"));
  EXPECT_TRUE(hasJob(jobs, "ClassificationJob", "ClassificationJob with false_type."));
  // The ID copy, the layout of the continuous block and the cluster and
  // distance columns are written on the caller's thread, in no job.
  for (const char* serial : {"CopyIdJob", "ConvDataJob", "WriteClusterColumnsJob"})
    EXPECT_FALSE(hasJob(jobs, serial)) << serial;
  p.back() = {"THREAD_NUMBER", 1, {}, {}};
  const KmRun oneJob = runDriver(shiftedBlobs(2100), makeParams(p), {});
  for (int i = 0; i < 2100; ++i) {
    ASSERT_EQ(doubleAt(twoJobs.result, 1, i), doubleAt(oneJob.result, 1, i)) << i;
    EXPECT_NEAR(doubleAt(twoJobs.result, 2, i), doubleAt(oneJob.result, 2, i), 1e-12) << i;
  }

  // Min-max scaling; Minkowski and a categorical column in the assignment jobs.
  Col id{"ID", 73, {}}, a{"A", 100, {}}, b{"B", 100, {}}, c{"C", 100, {}}, cat{"N", 73, {}};
  for (int r = 0; r < kKmN; ++r) {
    id.cells.push_back(r + 1);
    a.cells.push_back(kKmX[r * 3]);
    b.cells.push_back(kKmX[r * 3 + 1]);
    c.cells.push_back(kKmX[r * 3 + 2]);
    cat.cells.push_back(r % 3);
  }
  const TableHandle mixed = makeTable("DATA", {id, a, b, c, cat});
  struct Case {
    int level;
    bool categorical;
    const char* details;
  };
  for (const Case& tc : {Case{2, true, "ClassificationJob with true_type."},
                         Case{3, false, "ClassificationJob with MINKOWSKI distance and false_type."},
                         Case{3, true, "ClassificationJob with MINKOWSKI distance and true_type."}}) {
    std::vector<ParamRow> q = firstK(3);
    q.push_back({"DISTANCE_LEVEL", tc.level, {}, {}});
    q.push_back({"NORMALIZATION", 2, {}, {}});
    if (tc.categorical) q.push_back({"CATEGORY_COL", 4, {}, {}});
    KmeansDriverFlags f;
    f.noCentres = true;
    jobs = zfntest::jobsOf([&] {
      text =
          zfntest::traceOf("ZFN_KIB_KMEANS", 3, [&] { runDriver(tc.categorical ? mixed : blobs(), makeParams(q), f); });
    });
    EXPECT_TRUE(hasJob(jobs, "ClassificationJob", tc.details)) << tc.level;
    EXPECT_TRUE(zfntest::inOrder(text, {"Clustering: Begin to normalize the transaction data...",
                                        "Clustering: implement the Zip2ZeroOne normalization !",
                                        "Clustering: OK, finished the normalization !"}));
    EXPECT_EQ(text.find("Begin to convert dis data") != std::string::npos, tc.categorical);
  }

  // The silhouette's jobs run in the job context "KIBSilhouette".
  TableHandle data = blobs();
  TableHandle params = makeParams({{"GROUP_NUMBER", 3, {}, {}},
                                   {"INIT_TYPE", 1, {}, {}},
                                   {"EXIT_THRESHOLD", {}, 0.0, {}},
                                   {"THREAD_NUMBER", 2, {}, {}}});
  ZFN_KIB::ClusPartition e(ClusterMethod::KMEANS, ZFN_KIB::getGlobalKIBAllocator());
  calculate(e, params, data);
  ZFN_KIB::SilhouetteSetup s;
  s.K = 3;
  s.method = ZFN_KIB::SilhouetteMethod::EXACT;
  double exact = 0.0, mean = 0.0;
  jobs = zfntest::jobsOf([&] { exact = ZFN_KIB::KIBSilhouette(e, e.assignment().data(), s).validate(); });
  for (int i = 0; i < kKmN; ++i) mean += kKmExact[i] / kKmN;
  EXPECT_NEAR(exact, mean, 1e-12);
  EXPECT_TRUE(hasJob(jobs, "CalcSilhouetteJob", "Num of Trans: 60", "KIBSilhouette"));
  s.method = ZFN_KIB::SilhouetteMethod::SLIGHT;
  jobs = zfntest::jobsOf([&] { ZFN_KIB::KIBSilhouette(e, e.assignment().data(), s).validate(); });
  EXPECT_TRUE(hasJob(jobs, "CalcLiteSilhouetteJob", "", "KIBSilhouette"));

  // Centres as cluster modes, or of an unknown kind: refused with a trace.
  struct Refusal {
    std::uint32_t type;
    const char* trace;
    const char* message;
  };
  for (const Refusal& r : {Refusal{2, "currently, we don't support calc mode method",
                                   "Calculate mode method is not supported. Check trace for details."},
                           Refusal{5, "the calcCenterType is not correct, currently it's value is: 5",
                                   "The calcCenterType is incorrect. Check trace for details."}}) {
    s.calcCenterType = r.type;
    std::string message;
    int error = 0;
    text = zfntest::traceOf("ZFN_KIB_SILHOUETTE", 1, [&] {
      message = kibtest::textOf([&] { ZFN_KIB::KIBSilhouette(e, e.assignment().data(), s).validate(); });
      error = kibtest::errorOf([&] { ZFN_KIB::KIBSilhouette(e, e.assignment().data(), s).validate(); });
    });
    EXPECT_EQ(error, 73001060) << r.type;
    EXPECT_NE(message.find(r.message), std::string::npos) << message;
    EXPECT_NE(text.find(r.trace), std::string::npos) << text;
  }
}

}  // namespace kmeans_test
