// What the host's job list shows of the shared job runners' jobs: context,
// method and details as each caller names them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <qtk/allocator.h>

#include <zfnhost/TestHooks.h>

#include <Eigen/Dense>

#include "../support/JobCapture.h"
#include "Utilities/Matrix/EigenMatrixVectorOperation.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "Utilities/TimeSeriesKit/Decomposer.h"
#include "Utilities/TimeSeriesKit/LagSums.h"
#include "services/kibDefines.h"
#include "services/kibRunItems.h"

namespace job_texts_test {

using zfntest::hasJob;
using zfntest::jobsOf;

// Every job form names its context, method and details: a bare name is no
// longer a job text for either runner.
template <class Name>
concept ItemsTakeName = requires(Name name, qtk::allocator& a, const std::function<void(std::uint32_t)>& body) {
  ZFN_KIB::kibRunItems(name, 1u, 1u, a, body);
};
template <class Name>
concept RangesTakeName = requires(Name name, void (*body)(std::uint64_t, std::uint64_t, std::uint64_t)) {
  ZFN_KIB::runRanges(std::uint64_t{1}, std::uint64_t{1}, name, body);
};
static_assert(ItemsTakeName<ZFN_KIB::KibJobTexts>);
static_assert(!ItemsTakeName<const char*>);
static_assert(RangesTakeName<ZFN_KIB::RangeJobTexts>);
static_assert(!RangesTakeName<const char*>);

class JobTexts : public ::testing::Test {
protected:
  void SetUp() override { zfnhost::test::setCoreHint(4); }
  void TearDown() override { zfnhost::test::reloadEnvironment(); }
};

TEST_F(JobTexts, ItemJobsNameContextMethodAndDetails) {
  std::atomic<int> sum{0};
  const auto jobs = jobsOf([&] {
    ZFN_KIB::kibRunItems(ZFN_KIB::KibJobTexts{"KIB_SomeContext", "SomeJob", "Fixed details"}, 3, 10,
                         ZFN_KIB::getGlobalKIBAllocator(), [&](std::uint32_t i) { sum += static_cast<int>(i); });
  });
  EXPECT_EQ(sum.load(), 45);
  ASSERT_EQ(jobs.size(), 3u);
  for (const auto& j : jobs) {
    EXPECT_EQ(j.context, "KIB_SomeContext");
    EXPECT_EQ(j.method, "SomeJob");
    EXPECT_EQ(j.details, "Fixed details");
  }
  // Per-job details.
  const auto perJob = jobsOf([&] {
    ZFN_KIB::KibJobTexts texts{"C", "M"};
    texts.detailsOf = [](std::ostream& os, std::uint32_t job, std::uint32_t n) { os << job << " of " << n; };
    ZFN_KIB::kibRunItems(texts, 2, 5, ZFN_KIB::getGlobalKIBAllocator(), [](std::uint32_t) {});
  });
  ASSERT_EQ(perJob.size(), 2u);
  EXPECT_TRUE(hasJob(perJob, "M", "0 of 2", "C"));
  EXPECT_TRUE(hasJob(perJob, "M", "1 of 2", "C"));
}

TEST_F(JobTexts, RangeJobsWriteTheirOwnRange) {
  std::atomic<std::uint64_t> covered{0};
  auto body = [&](std::uint64_t b, std::uint64_t e, std::uint64_t) { covered += e - b; };
  const auto jobs = jobsOf([&] {
    ZFN_KIB::runRanges(
        10, 3, ZFN_KIB::RangeJobTexts{"RangeJob", ZFN_KIB::rangeDetails(" Begin index: ", " End index: ")}, body);
    ZFN_KIB::runRanges(
        10, 2,
        ZFN_KIB::RangeJobTexts{"NamedRangeJob", ZFN_KIB::rangeDetails("start: ", " end: ", ".", true), "KIB_NAMED"},
        body);
    ZFN_KIB::runRanges(4, 2, ZFN_KIB::namedJob("PlainJob"), body);
  });
  EXPECT_EQ(covered.load(), 24u);
  // The first 10 mod 3 ranges are one longer.
  EXPECT_TRUE(hasJob(jobs, "RangeJob", " Begin index: 0 End index: 4", "KoltUtils::Parallel"));
  EXPECT_TRUE(hasJob(jobs, "RangeJob", " Begin index: 4 End index: 7"));
  EXPECT_TRUE(hasJob(jobs, "RangeJob", " Begin index: 7 End index: 10"));
  EXPECT_TRUE(hasJob(jobs, "NamedRangeJob", "start: 0 end: 4.", "KIB_NAMED"));
  EXPECT_TRUE(hasJob(jobs, "NamedRangeJob", "start: 5 end: 9.", "KIB_NAMED"));
  EXPECT_TRUE(hasJob(jobs, "PlainJob", "PlainJob", "KoltUtils::Parallel"));
}

// A lone item or range is a host job, under one thread too.
TEST_F(JobTexts, ALoneJobIsAJob) {
  struct Case {
    std::uint32_t threads, count;
    std::size_t jobs;
  };
  for (const Case& c : {Case{1, 5, 1}, Case{4, 1, 1}, Case{0, 3, 1}, Case{3, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.count) + " items");
    std::atomic<std::uint32_t> done{0};
    const auto jobs = jobsOf([&] {
      ZFN_KIB::kibRunItems(ZFN_KIB::KibJobTexts{"KIB_Lone", "LoneJob", "lone"}, c.threads, c.count,
                           ZFN_KIB::getGlobalKIBAllocator(), [&](std::uint32_t) { ++done; });
    });
    EXPECT_EQ(done.load(), c.count);
    ASSERT_EQ(jobs.size(), c.jobs);
    for (const auto& j : jobs) {
      EXPECT_EQ(j.context, "KIB_Lone");
      EXPECT_EQ(j.method, "LoneJob");
      EXPECT_EQ(j.details, "lone");
    }
  }
  zfnhost::test::setCoreHint(1);
  const auto one = jobsOf([] {
    ZFN_KIB::runRanges(7, 1, ZFN_KIB::namedJob("OneRange"), [](std::uint64_t, std::uint64_t, std::uint64_t) {});
  });
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].context, "KoltUtils::Parallel");
  EXPECT_EQ(one[0].method, "OneRange");
  EXPECT_EQ(one[0].details, "OneRange");
}

// The splits: the first D mod n ranges one longer, or the last range taking
// what is left over; more ranges than items leave the last ones empty.
TEST_F(JobTexts, RangeSplits) {
  using ZFN_KIB::RangeSplit;
  struct Case {
    std::uint64_t D, n;
    RangeSplit split;
    const char* expected;
  };
  for (const Case& c :
       {Case{100, 6, RangeSplit::lastTakesRest, "0-16 16-32 32-48 48-64 64-80 80-100 "},
        Case{100, 6, RangeSplit::firstLonger, "0-17 17-34 34-51 51-68 68-84 84-100 "},
        Case{10, 4, RangeSplit::firstLonger, "0-3 3-6 6-8 8-10 "},
        Case{2, 4, RangeSplit::firstLonger, "0-1 1-2 2-2 2-2 "}, Case{5, 1, RangeSplit::lastTakesRest, "0-5 "}}) {
    const auto jobs = jobsOf([&] {
      ZFN_KIB::runRanges(c.D, c.n, c.split, ZFN_KIB::RangeJobTexts{"Split", ZFN_KIB::rangeDetails("", "-", " ")},
                         [](std::uint64_t, std::uint64_t, std::uint64_t) {});
    });
    std::string ranges;
    for (const auto& j : jobs) ranges += j.details;
    EXPECT_EQ(ranges, c.expected) << c.D << " over " << c.n;
  }
  EXPECT_EQ(ZFN_KIB::jobsWithMinShare(5999, 6, 1000), 1u);
  EXPECT_EQ(ZFN_KIB::jobsWithMinShare(6000, 6, 1000), 6u);
  EXPECT_EQ(ZFN_KIB::jobsWithMinShare(100000, 1, 1000), 1u);
}

// Items claimed one at a time by a fixed number of jobs of the parallel
// context; jobs past the items find no work.
TEST_F(JobTexts, ClaimedItemsRunOnTheirJobs) {
  std::vector<std::atomic<int>> seen(3);
  const auto jobs = jobsOf([&] {
    ZFN_KIB::runClaimedItems(3, 5, ZFN_KIB::RangeJobTexts{"Claim", ZFN_KIB::fixedDetails("claimed")},
                             [&](std::uint64_t i, std::uint64_t) { ++seen[i]; });
  });
  ASSERT_EQ(jobs.size(), 5u);
  for (const auto& j : jobs)
    EXPECT_EQ(j.context + "|" + j.method + "|" + j.details, "KoltUtils::Parallel|Claim|claimed");
  for (const auto& s : seen) EXPECT_EQ(s.load(), 1);
  EXPECT_TRUE(jobsOf([] {
                ZFN_KIB::runClaimedItems(3, 0, ZFN_KIB::namedJob("None"), [](std::uint64_t, std::uint64_t) {});
              }).empty());
}

TEST_F(JobTexts, NamedRangeJobsRaiseTheFirstFailure) {
  EXPECT_THROW(ZFN_KIB::runRanges(8, 4, ZFN_KIB::RangeJobTexts{"Failing", {}, "KIB_FAILING"},
                                  [](std::uint64_t b, std::uint64_t, std::uint64_t) {
                                    if (b == 4) throw std::runtime_error("job failed");
                                  }),
               std::runtime_error);
}

// Every job of a list shows this context, method and details.
::testing::AssertionResult allJobsAre(const std::vector<zfnhost::test::JobRecord>& jobs, const std::string& context,
                                      const std::string& method, const std::string& details) {
  for (const auto& j : jobs)
    if (j.context != context || j.method != method || j.details != details)
      return ::testing::AssertionFailure() << "job [" << j.context << "] " << j.method << " | " << j.details;
  return ::testing::AssertionSuccess();
}

// The product jobs of the matrix layer: both texts are the job class's name;
// min(threads, extent, workers) jobs, one of them under two threads and a
// single worker.
TEST_F(JobTexts, ProductJobsOfTheMatrixLayer) {
  namespace emi = ZFN_KIB::eigen_matrix_impl;
  const Eigen::MatrixXd A = Eigen::MatrixXd::Random(500, 300);  // 150,000 cells: the jobs' path
  const Eigen::VectorXd x = Eigen::VectorXd::Random(300), v = Eigen::VectorXd::Random(500);
  Eigen::VectorXd y(500), g(300);
  const auto ab = jobsOf([&] { emi::matrixProduct(A, x, y, 3); });
  EXPECT_EQ(ab.size(), 3u);  // 4 cores: 3 workers
  EXPECT_TRUE(allJobsAre(ab, "KoltUtils::Parallel", "matrixProductJob", "matrixProductJob"));
  EXPECT_LT((y - A * x).cwiseAbs().maxCoeff(), 1e-10);
  const auto atb = jobsOf([&] { emi::matrixProductATB(A, v, g, 8); });
  EXPECT_EQ(atb.size(), 3u);
  EXPECT_TRUE(allJobsAre(atb, "KoltUtils::Parallel", "matrixProductAtJob", "matrixProductAtJob"));
  EXPECT_LT((g - A.transpose() * v).cwiseAbs().maxCoeff(), 1e-10);

  // t-SNE's block products: one job even for one column of the result.
  const Eigen::MatrixXd L = Eigen::MatrixXd::Random(4, 3), R = Eigen::MatrixXd::Random(3, 1);
  Eigen::MatrixXd P(4, 1);
  const auto one = jobsOf([&] { emi::matrixProductnAB(2.0, L, R, P, 2); });
  ASSERT_EQ(one.size(), 1u);
  EXPECT_TRUE(allJobsAre(one, "KoltUtils::Parallel", "matrixProductnABJob", "matrixProductnABJob"));
  EXPECT_LT((P - 2.0 * L * R).cwiseAbs().maxCoeff(), 1e-12);
  zfnhost::test::setCoreHint(1);
  Eigen::MatrixXd Q(4, 4);
  const Eigen::MatrixXd L4 = Eigen::MatrixXd::Random(4, 4);
  const auto single = jobsOf([&] { emi::arrayProductnAB(1.0, L4, L4, Q, 4); });
  ASSERT_EQ(single.size(), 1u);  // one worker: one job over all rows
  EXPECT_TRUE(allJobsAre(single, "KoltUtils::Parallel", "arrayProductnABJob", "arrayProductnABJob"));
  EXPECT_TRUE(jobsOf([&] { emi::arrayProductnAB(1.0, L4, L4, Q, 1); }).empty());  // one thread: the caller's
}

// The seasonality search: one "ParaIndentifyJob" per record, a lone one on
// one thread; never more jobs than candidate periods.
TEST_F(JobTexts, SeasonalityCandidateJobs) {
  std::vector<double> series(40);
  for (std::size_t i = 0; i < series.size(); ++i) series[i] = 10.0 + static_cast<double>(i % 4) + 0.1 * i;
  struct Case {
    std::uint32_t threads, maxPeriod;
    std::size_t jobs;
  };
  for (const Case& c : {Case{1, 20, 1}, Case{3, 20, 3}, Case{8, 4, 3}}) {
    ZFN_KIB::Decomposer d(series, ZFN_KIB::getGlobalKIBAllocator());
    d.alpha = 0.2;
    d.minPeriod = 2;
    d.maxPeriod = c.maxPeriod;
    d.threadCount = c.threads;
    const auto jobs = jobsOf([&] { d.identifySeasonality(); });
    EXPECT_EQ(jobs.size(), c.jobs) << c.threads << " threads";
    EXPECT_TRUE(allJobsAre(jobs, "KoltUtils::Parallel", "ParaIndentifyJob", "ParaIndentifyJob"));
    EXPECT_EQ(d.period, 4u);
  }
}

// Lag sums: min(threads, lags) jobs of the parallel context, a lone one too.
TEST_F(JobTexts, LagSumJobs) {
  const std::vector<double> a{1, 2, 3, 4, 5, 6}, b{2, 1, 0, 1, 2, 3};
  struct Case {
    std::uint64_t threads, lags;
    std::size_t jobs;
  };
  for (const Case& c : {Case{1, 5, 1}, Case{8, 3, 3}, Case{2, 5, 2}}) {
    std::vector<double> out(c.lags, -1.0);
    const auto jobs = jobsOf([&] { ZFN_KIB::crossLagSums(a, b, 0, c.lags, c.threads, out.data(), "ParaCCFJob"); });
    EXPECT_EQ(jobs.size(), c.jobs);
    EXPECT_TRUE(allJobsAre(jobs, "KoltUtils::Parallel", "ParaCCFJob", "ParaCCFJob"));
    // lag 0: the sum of a[t] b[t], 2 + 2 + 0 + 4 + 10 + 18
    EXPECT_DOUBLE_EQ(out[0], 36.0);
  }
}

TEST(AllocatorReport, NamesEveryNodeCreated) {
  const auto names = zfntest::allocatorsOf([] {
    int options = 0;
    auto outer = ZFN_KIB::getGlobalKIBAllocator().create_child("OuterAllocator", options, 3);
    auto inner = outer->create_child("InnerAllocator", options, 3);
  });
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "OuterAllocator");
  EXPECT_EQ(names[1], "InnerAllocator");
}

// Range jobs given a job allocator are made in that node, in the parallel
// context and in a named job context alike, and give their memory back.
TEST_F(JobTexts, RangeJobsTakeTheirObjectsFromTheRunsAllocator) {
  for (const char* context : {static_cast<const char*>(nullptr), "KIB_RUN_NODE"}) {
    ZFN_KIB::KIBSubAllocator run("RangeJobsRunAllocator");
    std::atomic<int> ran{0};
    ZFN_KIB::runRanges(9, 3, ZFN_KIB::RangeJobTexts{"NodeJob", {}, context, &run.get()},
                       [&](std::uint64_t, std::uint64_t, std::uint64_t) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 3);
    EXPECT_GT(run.get().peak_bytes(), 0u) << (context ? context : "parallel context");
    EXPECT_EQ(run.get().bytes_in_use(), 0u) << (context ? context : "parallel context");
  }
}

}  // namespace job_texts_test
