// What the host's job list shows of the shared job runners' jobs: context,
// method and details as each caller names them.
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <stdexcept>

#include <qtk/allocator.h>

#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibDefines.h"
#include "services/kibRunItems.h"

namespace job_texts_test {

using zfntest::hasJob;
using zfntest::jobsOf;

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
  // Per-job details, and the old form: the context's name as method, no details.
  const auto perJob = jobsOf([&] {
    ZFN_KIB::KibJobTexts texts{"C", "M"};
    texts.detailsOf = [](std::ostream& os, std::uint32_t job, std::uint32_t n) { os << job << " of " << n; };
    ZFN_KIB::kibRunItems(texts, 2, 5, ZFN_KIB::getGlobalKIBAllocator(), [](std::uint32_t) {});
    ZFN_KIB::kibRunItems("OnlyContext", 2, 5, ZFN_KIB::getGlobalKIBAllocator(), [](std::uint32_t) {});
  });
  EXPECT_TRUE(hasJob(perJob, "M", "0 of 2", "C"));
  EXPECT_TRUE(hasJob(perJob, "M", "1 of 2", "C"));
  EXPECT_TRUE(hasJob(perJob, "OnlyContext", "", "OnlyContext"));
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
    ZFN_KIB::runRanges(4, 2, "PlainJob", body);
  });
  EXPECT_EQ(covered.load(), 24u);
  // The first 10 mod 3 ranges are one longer.
  EXPECT_TRUE(hasJob(jobs, "RangeJob", " Begin index: 0 End index: 4", "KoltUtils::Parallel"));
  EXPECT_TRUE(hasJob(jobs, "RangeJob", " Begin index: 4 End index: 7"));
  EXPECT_TRUE(hasJob(jobs, "RangeJob", " Begin index: 7 End index: 10"));
  EXPECT_TRUE(hasJob(jobs, "NamedRangeJob", "start: 0 end: 4.", "KIB_NAMED"));
  EXPECT_TRUE(hasJob(jobs, "NamedRangeJob", "start: 5 end: 9.", "KIB_NAMED"));
  EXPECT_TRUE(hasJob(jobs, "PlainJob", ""));
}

TEST_F(JobTexts, NamedRangeJobsRaiseTheFirstFailure) {
  EXPECT_THROW(ZFN_KIB::runRanges(8, 4, ZFN_KIB::RangeJobTexts{"Failing", {}, "KIB_FAILING"},
                                  [](std::uint64_t b, std::uint64_t, std::uint64_t) {
                                    if (b == 4) throw std::runtime_error("job failed");
                                  }),
               std::runtime_error);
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

}  // namespace job_texts_test
