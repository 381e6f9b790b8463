// ENTROPY_ANY through the area object: entropies against scipy.stats.entropy
// (natural log), distinct-value rows in dictionary order, column selection,
// job counts.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"

#include "frame/KIBObj.h"
#include "ServiceTestTables.h"
#include "Statistics/Entropy/EntropyDriverPop.h"
#include "frame/ZFNKIBException.h"

namespace stat_entropy_test {

using namespace kibtest;
using ZFN_KIB::KIBEntropyDriverPop;

namespace {
std::string run(const TableHandle& data, const std::vector<ParamRow>& p, TableHandle& res, TableHandle& det) {
  CKIB kib;
  TableHandle params = makeParams(p);
  res = makeTable("RESULT", {{"COLUMN_NAME", 83, {}}, {"ENTROPY", 100, {}}, {"COUNT", 73, {}}});
  det = makeTable("DETAIL", {{"COLUMN_NAME", 83, {}}, {"DISTINCT_VALUE", 83, {}}, {"COUNT", 73, {}}});
  try {
    kib.ENTROPY_ANY(data, params, res, det);
  } catch (const ZFN_KIB::ZFNKIBNonFatalException& e) {
    return e.what();
  }
  return "";
}
constexpr auto at = doubleAt;
}  // namespace

TEST(StatEntropy, ValuesCountsAndSelection) {
  // iris species as integers (50 / 50 / 50) and a text column a, a, b, ...
  Col species{"SPECIES", 73, {}}, text{"T", 83, {}}, dbl{"D", 100, {}};
  for (int i = 0; i < 150; ++i) {
    species.cells.push_back(i / 50);
    text.cells.push_back(i % 3 == 2 ? "b" : "a");
    dbl.cells.push_back(i * 0.5);
  }
  TableHandle data = makeTable("DATA", {species, text, dbl});
  TableHandle res, det;
  ASSERT_EQ(run(data, {{"THREAD_NUMBER", 4, {}, {}}}, res, det), "");
  ASSERT_EQ(res->size64(), 2u);  // the double column is not covered
  EXPECT_EQ(textAt(res.get(), 0, 0), "SPECIES");
  // expected: scipy.stats.entropy([50, 50, 50]) = ln 3, scipy.stats.entropy([100, 50]) = 0.6365141682948128
  EXPECT_NEAR(at(res, 1, 0), std::log(3.0), 1e-15);
  EXPECT_NEAR(at(res, 1, 1), 0.6365141682948128, 1e-15);
  EXPECT_EQ(at(res, 2, 0), 3);
  ASSERT_EQ(det->size64(), 5u);
  EXPECT_EQ(textAt(det.get(), 1, 3), "a");
  EXPECT_EQ(at(det, 2, 3), 100);
  EXPECT_EQ(textAt(det.get(), 1, 4), "b");
  ASSERT_EQ(run(data, {{"COLUMN", {}, {}, "T"}, {"DISTINCT_VALUE_COUNT_DETAIL", 0, {}, {}}}, res, det), "");
  ASSERT_EQ(res->size64(), 1u);
  EXPECT_EQ(textAt(res.get(), 0, 0), "T");
  EXPECT_EQ(det->size64(), 0u);
  EXPECT_NE(run(data, {{"THREAD_NUMBER", 0, {}, {}}}, res, det).find("THREAD_NUMBER"), std::string::npos);
}

TEST(StatEntropy, JobCounts) {
  EXPECT_EQ(KIBEntropyDriverPop::jobCount(true, 0.5, 1, 8), 4);
  EXPECT_EQ(KIBEntropyDriverPop::jobCount(true, 1.0, 1, 64), 15);
  EXPECT_EQ(KIBEntropyDriverPop::jobCount(true, 1.5, 1, 8), 1);
  EXPECT_EQ(KIBEntropyDriverPop::jobCount(true, 0.0, 1, 8), 1);
  EXPECT_EQ(KIBEntropyDriverPop::jobCount(false, 0.0, 1000, 8), 1000);  // not bounded by the workers
  EXPECT_EQ(KIBEntropyDriverPop::jobCount(false, 0.0, 3, 8), 3);
}

// The columns' jobs in the host's job list and the call's sub-allocator.
TEST(StatEntropy, JobsAndAllocatorNamed) {
  zfnhost::test::setCoreHint(4);
  Col a{"A", 73, {1, 2, 2, 3}}, b{"B", 83, {"x", "y", "x", "x"}}, c{"C", 73, {5, 5, 5, 5}};
  TableHandle data = makeTable("DATA", {a, b, c});
  TableHandle res, det;
  std::string error = "<not run>";
  std::vector<std::string> allocators;
  const auto jobs = zfntest::jobsOf([&] {
    allocators = zfntest::allocatorsOf([&] { error = run(data, {{"THREAD_NUMBER", 3, {}, {}}}, res, det); });
  });
  zfnhost::test::reloadEnvironment();
  ASSERT_EQ(error, "");
  ASSERT_EQ(jobs.size(), 3u);
  for (const auto& j : jobs) {
    EXPECT_EQ(j.context, "KIB_ENTROPY_FUNCTION");
    EXPECT_EQ(j.method, "EntropyJobNode for KIBEntropyDriverPop.");
    EXPECT_EQ(j.details, "");
  }
  EXPECT_NE(std::find(allocators.begin(), allocators.end(), "KIBEntropyParallelExecutionAllocator"), allocators.end());
  // expected: scipy.stats.entropy([1, 2, 1]) = 1.0397207708399179
  ASSERT_EQ(res->size64(), 3u);
  EXPECT_NEAR(at(res, 1, 0), 1.0397207708399179, 1e-15);
  EXPECT_EQ(at(res, 1, 2), 0);
}

// More job nodes than columns: every node the thread rule gives is started
// (the surplus ones find no column and end at once), a single thread one
// node; THREAD_NUMBER is not bounded by the workers, and a number of nodes
// beyond the memory is refused before any is made.
TEST(StatEntropy, SurplusNodesStartAndDoNothing) {
  zfntest::CoreHint hint(9);  // eight workers
  Col a{"A", 73, {1, 2, 2, 3}}, b{"B", 83, {"x", "y", "x", "x"}};
  const TableHandle data = makeTable("DATA", {a, b});
  const struct {
    std::vector<ParamRow> params;
    std::size_t nodes;
  } cases[] = {{{{"THREAD_NUMBER", 5, {}, {}}}, 5},
               {{{"THREAD_NUMBER", 1, {}, {}}}, 1},
               {{{"THREAD_NUMBER", 12, {}, {}}}, 12},
               {{{"THREAD_RATIO", {}, 0.75, {}}}, 6},
               {{}, 1}};
  for (const auto& c : cases) {
    TableHandle res, det;
    std::string error = "<not run>";
    const auto jobs = zfntest::jobsOf([&] { error = run(data, c.params, res, det); });
    ASSERT_EQ(error, "");
    EXPECT_EQ(jobs.size(), c.nodes);
    for (const auto& j : jobs) EXPECT_EQ(j.method, "EntropyJobNode for KIBEntropyDriverPop.");
    ASSERT_EQ(res->size64(), 2u);
    // expected: scipy.stats.entropy([1, 2, 1]) = 1.0397207708399179, scipy.stats.entropy([3, 1]) = 0.5623351446188083
    EXPECT_NEAR(at(res, 1, 0), 1.0397207708399179, 1e-15);
    EXPECT_NEAR(at(res, 1, 1), 0.5623351446188083, 1e-15);
  }
  TableHandle res, det;
  std::string error;
  const auto jobs = zfntest::jobsOf([&] { error = run(data, {{"THREAD_NUMBER", 2147483647, {}, {}}}, res, det); });
  EXPECT_TRUE(jobs.empty());
  EXPECT_NE(error.find("THREAD_NUMBER 2147483647 (the job nodes) needs about "), std::string::npos) << error;
}

}  // namespace stat_entropy_test
