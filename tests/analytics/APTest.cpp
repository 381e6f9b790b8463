// Affinity propagation: the six similarities against scipy, the full form
// against scikit-learn AffinityPropagation on the same precomputed
// similarities (exemplars and partition, one and several threads), the
// large-data form (seeds, drawn samples, repeatable), the merging down to
// CLUSTER_NUMBER after both forms, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ClusterAnalysis/APCluster/APcluster.h"
#include "ClusterAnalysis/APCluster/kibAP.h"
#include "ClusterAnalysis/APCluster/mergecluster.h"
#include "services/kibDefines.h"
#include "../support/JobCapture.h"
#include "EntryTestSupport.h"
#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "frame/KIBObj.h"
#include <zfnhost/TestHooks.h>

#include "APFixtures.inc"

namespace ap_test {

using kibtest::Cell;
using kibtest::Col;
using kibtest::doubleAt;
using kibtest::makeParams;
using kibtest::makeTable;
using kibtest::ParamRow;
using kibtest::TableHandle;

TableHandle apData() {
  std::vector<Col> cols = {{"ID", 73, {}}, {"X", 100, {}}, {"Y", 100, {}}};
  for (int i = 0; i < kApN; ++i) {
    cols[0].cells.push_back(i + 1);
    cols[1].cells.push_back(kApX[i * 2]);
    cols[2].cells.push_back(kApX[i * 2 + 1]);
  }
  return makeTable("DATA", cols);
}

TableHandle noSeeds() { return makeTable("SEED_DATA", {{"ID", 73, {}}, {"SEED", 73, {}}}); }
TableHandle seedTable(const std::vector<int>& rows) {
  Col id{"ID", 73, {}}, s{"SEED", 73, {}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    id.cells.push_back(static_cast<int>(i));
    s.cells.push_back(rows[i]);
  }
  return makeTable("SEED_DATA", {id, s});
}

// n rows: the fixture's rows in turn, each moved by a small fixed jitter.
TableHandle jitteredRows(int n) {
  std::vector<Col> cols = {{"ID", 73, {}}, {"X", 100, {}}, {"Y", 100, {}}};
  for (int i = 0; i < n; ++i) {
    cols[0].cells.push_back(i + 1);
    const int r = i % kApN;
    cols[1].cells.push_back(kApX[r * 2] + 0.03 * std::sin(i * 1.3));
    cols[2].cells.push_back(kApX[r * 2 + 1] + 0.03 * std::cos(i * 0.7));
  }
  return makeTable("DATA", cols);
}

std::vector<int> runAp(const TableHandle& data, const TableHandle& seeds, const std::vector<ParamRow>& params) {
  TableHandle result = makeTable("RESULT", {{"ID", 73, {}}, {"CLUSTER_ID", 73, {}}});
  TableHandle stat = makeTable("STATISTIC", {{"STAT_NAME", 83, {}}, {"STAT_VALUE", 100, {}}});
  CKIB().AP_ANY(data, seeds, makeParams(params), result, stat);
  EXPECT_EQ(stat->getColumn(0)->size64(), 0u);
  std::vector<int> labels;
  for (std::uint64_t i = 0; i < result->getColumn(1)->size64(); ++i) {
    EXPECT_EQ(doubleAt(result, 0, i), static_cast<double>(i + 1));
    labels.push_back(static_cast<int>(doubleAt(result, 1, i)));
  }
  return labels;
}

TEST(AffinityPropagation, SimilaritiesAgainstScipy) {
  std::vector<double> rows(kApX, kApX + 16);
  ZFN_KIB::similarity_Calculation_base base;
  base.setp(3);
  // standardised Euclidean: the sample deviations of all rows
  std::vector<double> sd(2);
  for (int j = 0; j < 2; ++j) {
    double m = 0.0, s = 0.0;
    for (int i = 0; i < kApN; ++i) m += kApX[i * 2 + j] / kApN;
    for (int i = 0; i < kApN; ++i) s += (kApX[i * 2 + j] - m) * (kApX[i * 2 + j] - m);
    sd[static_cast<std::size_t>(j)] = std::sqrt(s / (kApN - 1));
  }
  base.setvar(sd);
  for (const ApSimCase& c : kApSimCases) {
    ZFN_KIB::APcluster ap(ZFN_KIB::APSettings{}, 8);
    ZFN_KIB::apWithDistance(static_cast<ZFN_KIB::APDistance>(c.method), base,
                            [&](const auto& d) { ap.similarity_cal(d, rows, 2); });
    std::size_t k = 0;
    for (int i = 0; i < 8; ++i)
      for (int j = i + 1; j < 8; ++j, ++k) {
        EXPECT_NEAR(ap.similarity()[static_cast<std::size_t>(i * 8 + j)], c.expected[k], 1e-12) << c.method;
        EXPECT_EQ(ap.similarity()[static_cast<std::size_t>(j * 8 + i)],
                  ap.similarity()[static_cast<std::size_t>(i * 8 + j)]);
      }
  }
}

// The preference of a few hundred rows (tens of thousands of similarities,
// many of them equal: coordinates on a coarse grid) is the quantile of the
// sorted similarities: the median as numpy.median takes it (the mean of the
// middle two) for PREFERENCE 0.5, else the value at trunc(V * PREFERENCE).
TEST(AffinityPropagation, PreferenceIsTheQuantileOfTheSortedSimilarities) {
  ZFN_KIB::similarity_Calculation_base base;
  for (const std::uint32_t n : {300u, 600u})
    for (const double preference : {0.5, 0.1, 0.73, 1.0}) {
      std::vector<double> rows;
      for (std::uint32_t i = 0; i < n; ++i)
        rows.insert(rows.end(), {std::round(4 * std::sin(i * 0.37)), std::round(3 * std::cos(i * 0.91))});
      ZFN_KIB::APSettings settings;
      settings.preference = preference;
      ZFN_KIB::APcluster ap(settings, n);
      ZFN_KIB::apWithDistance(ZFN_KIB::APDistance::EUCLIDEAN, base,
                              [&](const auto& d) { ap.similarity_cal(d, rows, 2); });
      std::vector<double> sorted;
      for (std::uint32_t i = 0; i < n; ++i)
        for (std::uint32_t k = 0; k < n; ++k)
          if (i != k) sorted.push_back(ap.similarity()[std::size_t{i} * n + k]);
      std::sort(sorted.begin(), sorted.end());
      const std::size_t v = sorted.size();
      const double expected =
          preference == 0.5 ? (sorted[v / 2 - 1] + sorted[v / 2]) * 0.5
                            : sorted[std::min(v - 1, static_cast<std::size_t>(static_cast<double>(v) * preference))];
      EXPECT_EQ(ap.preference_cal(), expected) << n << " rows, PREFERENCE " << preference;
      EXPECT_EQ(ap.similarity()[0], expected);
    }
}

TEST(AffinityPropagation, FullFormMatchesScikitLearn) {
  for (const ApCase& c : kApCases)
    for (const int threads : {1, 3}) {
      const std::vector<int> labels = runAp(apData(), noSeeds(),
                                            {{"DISTANCE_METHOD", c.method, {}, {}},
                                             {"PREFERENCE", {}, c.preference, {}},
                                             {"DAMP", {}, c.damp, {}},
                                             {"MAX_ITERATION", c.maxIteration, {}, {}},
                                             {"CON_ITERATION", c.conIteration, {}, {}},
                                             {"THREAD_NUMBER", threads, {}, {}}});
      EXPECT_EQ(labels, std::vector<int>(c.labels, c.labels + kApN)) << c.name << " threads " << threads;
    }
}

TEST(AffinityPropagation, MergingAndLargeDataForm) {
  const ApCase& c = kApCases[1];  // Euclidean, three clusters
  const std::vector<ParamRow> base = {{"DISTANCE_METHOD", 2, {}, {}}, {"CON_ITERATION", 15, {}, {}}};
  const auto with = [&](std::vector<ParamRow> extra) {
    extra.insert(extra.end(), base.begin(), base.end());
    return extra;
  };
  // CLUSTER_NUMBER as found, or above: the plain numbering
  EXPECT_EQ(runAp(apData(), noSeeds(), with({{"CLUSTER_NUMBER", 3, {}, {}}})),
            std::vector<int>(c.labels, c.labels + kApN));
  EXPECT_EQ(runAp(apData(), noSeeds(), with({{"CLUSTER_NUMBER", 9, {}, {}}})),
            std::vector<int>(c.labels, c.labels + kApN));
  // one merge joins two clusters: numbers stay consecutive from 0
  const std::vector<int> two = runAp(apData(), noSeeds(), with({{"CLUSTER_NUMBER", 2, {}, {}}}));
  EXPECT_EQ(std::set<int>(two.begin(), two.end()), (std::set<int>{0, 1}));
  for (int i = 0; i < kApN; ++i)
    for (int j = 0; j < kApN; ++j)
      if (c.labels[i] == c.labels[j]) {
        EXPECT_EQ(two[static_cast<std::size_t>(i)], two[static_cast<std::size_t>(j)]);
      }
  // seeds: one run on the seed rows (a repeated seed as often as it comes);
  // merging after it computes the row-to-row similarities it needs
  const std::vector<int> seeds = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 3, 5};
  const std::vector<int> seeded = runAp(apData(), seedTable(seeds), with({}));
  EXPECT_EQ(seeded.size(), static_cast<std::size_t>(kApN));
  const std::vector<int> merged = runAp(apData(), seedTable(seeds), with({{"CLUSTER_NUMBER", 1, {}, {}}}));
  EXPECT_EQ(std::set<int>(merged.begin(), merged.end()), (std::set<int>{0}));
  // drawn samples come from the process-wide generator: from the same state
  // of it the same call gives the same clusters
  const std::vector<ParamRow> drawn =
      with({{"SEED_RATIO", {}, 0.4, {}}, {"TIMES", 3, {}, {}}, {"THREAD_NUMBER", 2, {}, {}}});
  std::srand(11);
  const std::vector<int> first = runAp(apData(), noSeeds(), drawn);
  std::srand(11);
  EXPECT_EQ(runAp(apData(), noSeeds(), drawn), first);
  const std::set<int> clusters(first.begin(), first.end());
  EXPECT_GE(clusters.size(), 1u);
  EXPECT_EQ(*clusters.rbegin(), static_cast<int>(clusters.size()) - 1);
}

// A run on seed rows: one that ends normally gives its refined clusters;
// one whose refinement meets an exemplar row that is no seed (a row outside
// the sample passed the exemplar test) still gives its clustering, the rows
// on the seed rows that passed (the fixture steps the form's rules in numpy).
TEST(AffinityPropagation, SeedRunKeepsItsClusteringWhenTheRefinementStops) {
  const struct {
    std::vector<int> seeds;
    double preference;
    const int* labels;
  } cases[] = {{{2, 7, 11, 20, 30}, 0.5, kApSeedRun_refined}, {{0, 1, 2, 3, 4, 5}, 0.9, kApSeedRun_preclustered}};
  for (const auto& c : cases)
    for (const int threads : {1, 4})
      EXPECT_EQ(runAp(apData(), seedTable(c.seeds),
                      {{"DISTANCE_METHOD", 2, {}, {}},
                       {"PREFERENCE", {}, c.preference, {}},
                       {"THREAD_NUMBER", threads, {}, {}}}),
                std::vector<int>(c.labels, c.labels + kApN))
          << c.preference << " " << threads;
}

// The merge keeps its lists in the allocator it is handed: six rows of three
// clusters joined into one hold at least the 6 x 3 row-to-cluster sums.
TEST(AffinityPropagation, MergingWorksInTheRunsAllocator) {
  const std::vector<std::uint32_t> assignment = {0, 0, 2, 2, 4, 4};
  qtk::vector<std::int32_t> clusters;
  const auto report = zfntest::allocatorReportOf([&] {
    const ZFN_KIB::KIBSubAllocator node("KIBAPClusterAllocator");
    clusters = ZFN_KIB::mergecluster::merge(
        assignment, 1, [](std::uint32_t u, std::uint32_t v) { return -std::fabs(double(u) - double(v)); }, node);
  });
  EXPECT_EQ(std::vector<std::int32_t>(clusters.begin(), clusters.end()), std::vector<std::int32_t>(6, 0));
  EXPECT_GE(zfntest::peakBytesOf(report, "KIBAPClusterAllocator"), 6u * 3u * sizeof(double));
}

// The memory error of an object the run cannot make, with its TYPE:
// "sim_Cal" for the distance object (of either form) and "merget" for the
// merge's working lists.
struct ApOutcome {
  int error = 0;
  std::string type;
  bool raw = false;
};

template <class F>
ApOutcome apOutcome(F&& f) {
  ApOutcome o;
  try {
    f();
  } catch (const qtk::bad_alloc&) {
    o.raw = true;
  } catch (const qtk::exception& e) {
    o.error = e.error_no();
    if (const char* t = e.argument("TYPE")) o.type = t;
  }
  return o;
}

TEST(AffinityPropagation, ObjectsThatCannotBeMadeAreMemoryErrorsOfTheirType) {
  const std::vector<std::uint32_t> assignment = {0, 0, 2, 2, 4, 4};
  const ZFN_KIB::KIBSubAllocator node("KIBAPClusterAllocator");
  node.get().set_limit(1);
  const ApOutcome merge = apOutcome([&] {
    ZFN_KIB::mergecluster::merge(
        assignment, 1, [](std::uint32_t u, std::uint32_t v) { return -std::fabs(double(u) - double(v)); }, node);
  });
  node.get().set_limit(0);
  EXPECT_FALSE(merge.raw);
  EXPECT_EQ(merge.error, 73001008);
  EXPECT_EQ(merge.type, "merget");

  // the distance object, the run's first object, beyond the limit
  const TableHandle data = apData();
  const std::vector<ParamRow> params = {{"DISTANCE_METHOD", 2, {}, {}}};
  qtk::allocator& library = ZFN_KIB::getGlobalKIBAllocator();
  for (const bool seeded : {false, true}) {
    SCOPED_TRACE(seeded);
    const TableHandle seeds = seeded ? seedTable({0, 20, 40}) : noSeeds();
    TableHandle result = makeTable("RESULT", {{"ID", 73, {}}, {"CLUSTER_ID", 73, {}}});
    const TableHandle parameters = makeParams(params);
    library.set_limit(library.bytes_in_use() + 8);
    const ApOutcome o =
        apOutcome([&] { ZFN_KIB::KIBAPClusterPop(data.get(), seeds.get(), parameters.get(), result.get()).execute(); });
    library.set_limit(0);
    EXPECT_FALSE(o.raw);
    EXPECT_EQ(o.error, 73001008);
    EXPECT_EQ(o.type, "sim_Cal");
  }
}

// Repeated seeds stay in the sample as often as SEED_DATA names them: 2002
// rows naming rows 0 to 12 in turn make a sample of 2002 places, whose three
// 45 x 2003 tables (about 2 MiB) a limit of 1 MiB refuses before the run (13
// places would fit).
TEST(AffinityPropagation, RepeatedSeedsAreKept) {
  const std::vector<ParamRow> params = {{"DISTANCE_METHOD", 2, {}, {}}};
  std::vector<int> seeds;
  for (int k = 0; k < 2002; ++k) seeds.push_back(k % 13);
  EXPECT_EQ(runAp(apData(), seedTable(std::vector<int>(seeds.begin(), seeds.begin() + 26)), params).size(),
            static_cast<std::size_t>(kApN));
  qtk::allocator& library = ZFN_KIB::getGlobalKIBAllocator();
  library.set_limit(library.bytes_in_use() + (1u << 20));
  const std::string refused = kibtest::nonFatal([&] { runAp(apData(), seedTable(seeds), params); });
  library.set_limit(0);
  EXPECT_NE(refused.find("Memory allocation failed:affinity propagation needs about 2 MiB"), std::string::npos)
      << refused;
}

// 300 rows: the message steps run in jobs (from 100 rows, and from 100
// candidates in the large-data form); the clusters are the one-job clusters.
TEST(AffinityPropagation, JobsGiveTheOneJobClusters) {
  const TableHandle data = jitteredRows(300);
  for (const double ratio : {1.0, 0.5}) {
    std::vector<std::vector<int>> runs;
    for (const int threads : {1, 4}) {
      std::srand(5);  // the same draws of the process-wide generator for both
      runs.push_back(runAp(data, noSeeds(),
                           {{"DISTANCE_METHOD", 2, {}, {}},
                            {"CON_ITERATION", 15, {}, {}},
                            {"MAX_ITERATION", 200, {}, {}},
                            {"SEED_RATIO", {}, ratio, {}},
                            {"THREAD_NUMBER", threads, {}, {}}}));
    }
    EXPECT_EQ(runs[0], runs[1]) << ratio;
  }
}

// Seeds that name rows more than once: every place gets its messages and a
// repeated row's self availability one update per place, in place order,
// and the positive sums add the rows in row order, however the rows and the
// places are split into jobs; so the clusters are the one-job clusters.
// 400 rows around eight centres (fixed noise) and 200 places, so that both
// message steps run as jobs from two threads on: 50 rows named four times
// in turn, and 5 rows named forty times.
TEST(AffinityPropagation, RepeatedSeedsGiveTheOneJobClusters) {
  const auto noise = [](int i, int j) {
    const double v = std::sin(i * 12.9898 + j * 78.233 + 4 * 0.61) * 43758.5453;
    return v - std::floor(v);
  };
  const int n = 400;
  std::vector<Col> cols = {{"ID", 73, {}}, {"X0", 100, {}}, {"X1", 100, {}}, {"X2", 100, {}}};
  for (int i = 0; i < n; ++i) {
    cols[0].cells.push_back(i + 1);
    for (int d = 0; d < 3; ++d)
      cols[static_cast<std::size_t>(d) + 1].cells.push_back(
          20.0 * (noise(i % 8, 100 + d) - 0.5) + 3.0 * (noise(i, d) + noise(i, d + 10) + noise(i, d + 20) - 1.5));
  }
  const TableHandle data = makeTable("DATA", cols);
  std::vector<int> rows;
  for (int k = 0; rows.size() < 50; ++k) {
    const int r = static_cast<int>(noise(k, 999) * n);
    if (std::find(rows.begin(), rows.end(), r) == rows.end()) rows.push_back(r);
  }
  struct Case {
    std::vector<int> seeds;
    double preference;
  };
  std::vector<Case> cases(2);
  for (int copy = 0; copy < 4; ++copy) cases[0].seeds.insert(cases[0].seeds.end(), rows.begin(), rows.end());
  cases[0].preference = 0.5;
  for (int k = 0; k < 200; ++k) cases[1].seeds.push_back(std::vector<int>{3, 50, 117, 200, 333}[k % 5]);
  cases[1].preference = 0.1;
  for (std::size_t c = 0; c < cases.size(); ++c) {
    std::vector<int> first;
    for (const int threads : {1, 2, 4}) {
      std::vector<int> labels;
      EXPECT_EQ(kibtest::nonFatal([&] {
                  labels = runAp(data, seedTable(cases[c].seeds),
                                 {{"DISTANCE_METHOD", 2, {}, {}},
                                  {"PREFERENCE", {}, cases[c].preference, {}},
                                  {"THREAD_NUMBER", threads, {}, {}}});
                }),
                "<none>")
          << "case " << c << ", " << threads << " threads";
      if (threads == 1) first = labels;
      EXPECT_EQ(labels, first) << "case " << c << ", " << threads << " threads";
    }
    EXPECT_EQ(first.size(), static_cast<std::size_t>(n)) << "case " << c;
  }
}

// The jobs of both forms as the host's job list shows them: each step's
// method, and details that name the job's inclusive range.
TEST(AffinityPropagation, JobsNameTheirRanges) {
  const auto rowsOf = jitteredRows;
  zfnhost::test::setCoreHint(4);
  const std::vector<ParamRow> common = {
      {"DISTANCE_METHOD", 2, {}, {}}, {"MAX_ITERATION", 3, {}, {}}, {"THREAD_NUMBER", 4, {}, {}}};
  const auto full = zfntest::jobsOf([&] { runAp(rowsOf(600), noSeeds(), common); });
  std::vector<ParamRow> large = common;
  large.push_back({"SEED_RATIO", {}, 0.01, {}});
  large.push_back({"TIMES", 2, {}, {}});
  const auto leveraged = zfntest::jobsOf([&] { runAp(rowsOf(10000), noSeeds(), large); });
  zfnhost::test::reloadEnvironment();
  // 600 rows in four jobs of 150, 10000 rows in four of 2500.
  EXPECT_TRUE(zfntest::hasJob(full, "AP_updateRes Job", " starts from: 150 end to: 299"));
  EXPECT_TRUE(zfntest::hasJob(full, "AP_updateAvai Job", " starts from: 450 end to: 599"));
  EXPECT_TRUE(zfntest::hasJob(leveraged, "AP_readJob", "Attribute number: 2 starts from: 2500 end to: 4999"));
  EXPECT_TRUE(zfntest::hasJob(leveraged, "APL_simiCal Job", "starts from: 0end to: 2499"));
  EXPECT_TRUE(zfntest::hasJob(leveraged, "AP_updateRes Job", " starts from: 7500 end to: 9999"));
  EXPECT_TRUE(zfntest::hasJob(leveraged, "APL_updateAvai Job", " starts from: 0 end to: 24"));
  EXPECT_TRUE(zfntest::hasJob(leveraged, "APL_preCluster Job", " starts from: 5000 end to: 7499"));
  // every drawn pass reads the table again before its similarities
  const auto count = [&](const char* method) {
    return std::count_if(leveraged.begin(), leveraged.end(), [&](const auto& j) { return j.method == method; });
  };
  EXPECT_GE(count("APL_simiCal Job"), 8);
  EXPECT_EQ(count("AP_readJob"), count("APL_simiCal Job"));
  const std::regex range("(Attribute number: 2)? ?starts from: [0-9]+ ?end to: [0-9]+");
  for (const auto* jobs : {&full, &leveraged})
    for (const auto& j : *jobs) EXPECT_TRUE(std::regex_match(j.details, range)) << j.method << " | " << j.details;
}

// The full form assigns and refines in every iteration that has exemplars:
// from 500 rows and two threads on its refinement is one job per exemplar
// (when the threads outnumber them) in each such iteration. Converging over
// a window of 5 iterations takes at least 5 with the final exemplars.
TEST(AffinityPropagation, RefinementJobsInEveryIterationWithExemplars) {
  const TableHandle data = jitteredRows(500);
  const std::vector<ParamRow> params = {{"DISTANCE_METHOD", 2, {}, {}},
                                        {"CON_ITERATION", 5, {}, {}},
                                        {"PREFERENCE", {}, 0.0, {}},
                                        {"THREAD_NUMBER", 512, {}, {}}};
  std::vector<int> labels;
  const auto jobs = zfntest::jobsOf([&] { labels = runAp(data, noSeeds(), params); });
  const auto clusters = static_cast<long>(std::set<int>(labels.begin(), labels.end()).size());
  const long refine =
      std::count_if(jobs.begin(), jobs.end(), [](const auto& j) { return j.method == "AP_refine Job"; });
  EXPECT_GE(refine, 5 * clusters) << clusters;
  for (const auto& j : jobs)
    if (j.method == "AP_refine Job") {
      EXPECT_TRUE(std::regex_match(j.details, std::regex(" starts from: ([0-9]+) end to: \\1"))) << j.details;
    }
  // the clusters are those of one thread
  std::vector<ParamRow> one = params;
  one.back() = {"THREAD_NUMBER", 1, {}, {}};
  EXPECT_EQ(runAp(data, noSeeds(), one), labels);
}

TEST(AffinityPropagation, Refusals) {
  const TableHandle data = apData();
  const auto message = [&](const TableHandle& seeds, const std::vector<ParamRow>& p) {
    return kibtest::nonFatal([&] { runAp(data, seeds, p); });
  };
  const std::vector<ParamRow> ok = {{"DISTANCE_METHOD", 2, {}, {}}};
  EXPECT_NE(message(noSeeds(), {}).find("73001041"), std::string::npos);
  for (const ParamRow& bad : std::vector<ParamRow>{{"DISTANCE_METHOD", 7, {}, {}},
                                                   {"THREAD_NUMBER", 513, {}, {}},
                                                   {"MAX_ITERATION", 501, {}, {}},
                                                   {"CON_ITERATION", 101, {}, {}},
                                                   {"TIMES", 0, {}, {}},
                                                   {"DAMP", {}, 1.0, {}},
                                                   {"PREFERENCE", {}, -0.1, {}},
                                                   {"SEED_RATIO", {}, 0.0, {}}}) {
    std::vector<ParamRow> p = {bad};
    if (bad.name != "DISTANCE_METHOD") p.push_back(ok[0]);
    EXPECT_NE(message(noSeeds(), p).find("73001043"), std::string::npos) << bad.name;
  }
  EXPECT_NE(message(seedTable({kApN}), ok).find("The seed should range from 0 to dataNumber-1"), std::string::npos);
  EXPECT_NE(message(seedTable({-1}), ok).find("73001102"), std::string::npos);
  // no exemplar in the only iteration: an error, not every row in cluster 0
  const std::string none =
      message(noSeeds(), {{"DISTANCE_METHOD", 2, {}, {}}, {"MAX_ITERATION", 1, {}, {}}, {"PREFERENCE", {}, 0.0, {}}});
  EXPECT_NE(none.find("has no cluster found"), std::string::npos) << none;
  // one row: cluster 0 without reading anything else
  TableHandle result = makeTable("RESULT", {{"ID", 83, {}}, {"CLUSTER_ID", 73, {}}});
  const TableHandle one = makeTable("DATA", {{"ID", 83, {"only"}}, {"X", 100, {Cell()}}});
  CKIB().AP(one, seedTable({5}), makeParams({}), result);
  EXPECT_EQ(kibtest::textAt(result.get(), 0, 0), "only");
  EXPECT_EQ(doubleAt(result, 1, 0), 0);
  const TableHandle withNull = makeTable("DATA", {{"ID", 73, {1, 2}}, {"X", 100, {1.0, Cell()}}});
  EXPECT_NE(kibtest::nonFatal([&] { runAp(withNull, noSeeds(), ok); }).find("contains NULL value(s)"),
            std::string::npos);
  const TableHandle infinite = makeTable("DATA", {{"ID", 73, {1, 2, 3}}, {"X", 100, {1.0, 2.0, HUGE_VAL}}});
  EXPECT_NE(kibtest::nonFatal([&] { runAp(infinite, noSeeds(), ok); }).find("not a finite number"), std::string::npos);
  // standardised Euclidean with a constant attribute: that attribute has scale 1
  // (scikit-learn on the same similarities and the smallest as preference: exemplars 4 and 5)
  const TableHandle constant = makeTable("DATA", {{"ID", 73, {1, 2, 3, 4, 5, 6}},
                                                  {"X", 100, {0.0, 0.1, 5.0, 5.1, 0.05, 5.05}},
                                                  {"C", 100, {2.0, 2.0, 2.0, 2.0, 2.0, 2.0}}});
  EXPECT_EQ(runAp(constant, noSeeds(),
                  {{"DISTANCE_METHOD", 5, {}, {}}, {"CON_ITERATION", 10, {}, {}}, {"PREFERENCE", {}, 0.0, {}}}),
            (std::vector<int>{0, 0, 1, 1, 0, 1}));
}

}  // namespace ap_test
