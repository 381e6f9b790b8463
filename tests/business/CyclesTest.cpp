// CYCLES folds the cycles of one length into one wave: the same sums as the
// definition up to rounding (and to the last bit where nothing folds), the
// same rows with one worker and with several, its rows split by their cost.
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "../support/JobCapture.h"
#include "DoqTestUtil.h"
#include "access/doqCommon.h"
#include "frame/DOQZFNInterfaces.h"
#include "kernels/doqCyclesKernel.h"

using namespace doqtest;
using namespace businessFunctions;

namespace {

constexpr int kCyclesInvalidValue = 73000058;

// The cycles' sum at t as CYCLES defines it: every cycle in order.
double cycleDefinition(const std::vector<double>& a, const std::vector<double>& len, const std::vector<double>& s,
                       const std::vector<double>& f, double t) {
  double sum = 0.0;
  for (size_t k = 0; k < a.size(); ++k) {
    if (len[k] == 0.0) {
      sum += a[k];
      continue;
    }
    const double x = 6.2831852 * (t - s[k]) / len[k];
    sum += a[k] * (f[k] == 0 ? std::sin(x) : std::cos(x));
  }
  return sum;
}

struct Cycles {
  std::vector<double> a, len, s, f;
};

// m cycles whose lengths come from `lengths` (0 for a constant offset).
Cycles makeCycles(uint32_t m, const std::vector<double>& lengths, std::mt19937& g) {
  std::uniform_real_distribution<double> amp(-20, 20), start(-50, 50);
  Cycles c;
  for (uint32_t k = 0; k < m; ++k) {
    c.a.push_back(amp(g));
    c.len.push_back(lengths[g() % lengths.size()]);
    c.s.push_back(start(g));
    c.f.push_back(g() % 2);
  }
  return c;
}

}  // namespace

TEST(DoqCycles, FoldedWavesAgreeWithTheDefinition) {
  std::mt19937 g(7);
  const Cycles c = makeCycles(3000, {12, 4, 52, 0, 365.25}, g);
  const CycleSum sum(c.a.data(), c.len.data(), c.s.data(), c.f.data(), 3000);
  ASSERT_EQ(sum.badFunction(), -1);
  EXPECT_EQ(sum.termsPerTime(), 2u * 4 + 1);  // four lengths folded
  double scale = 0;
  for (double x : c.a) scale += std::fabs(x);
  for (double t : {-1000.0, -3.5, 0.0, 1.0, 17.25, 1e4, 2.5e5}) {
    SCOPED_TRACE(t);
    EXPECT_NEAR(sum.at(t), cycleDefinition(c.a, c.len, c.s, c.f, t), 1e-12 * scale * std::max(1.0, std::fabs(t)));
  }
}

TEST(DoqCycles, DistinctLengthsAreSummedAsDefined) {
  std::mt19937 g(11);
  std::vector<double> lengths;
  for (int k = 1; k <= 400; ++k) lengths.push_back(k * 0.37);
  lengths.push_back(0);
  Cycles c = makeCycles(300, lengths, g);
  // Cycles with non-finite values stay as they are written (here: not folded anyway).
  c.s[5] = std::numeric_limits<double>::infinity();
  const CycleSum sum(c.a.data(), c.len.data(), c.s.data(), c.f.data(), 300);
  for (double t : {-2.0, 0.5, 99.0}) {
    const double want = cycleDefinition(c.a, c.len, c.s, c.f, t);
    const double got = sum.at(t);
    EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want))) << t << ": " << got << " vs " << want;
  }
}

TEST(DoqCycles, NonFiniteCyclesGiveWhatTheDefinitionGives) {
  const std::vector<double> len = {12, 12, 12, 12, 12, std::numeric_limits<double>::infinity()};
  const std::vector<double> f = {0, 1, 0, 1, 0, 1};
  for (int bad = 0; bad < 3; ++bad) {
    std::vector<double> a = {1, 2, 3, 4, 5, 6}, s = {0, 1, 2, 3, 4, 5};
    if (bad == 1) a[2] = std::nan("");
    if (bad == 2) s[3] = -std::numeric_limits<double>::infinity();
    const CycleSum sum(a.data(), len.data(), s.data(), f.data(), 6);
    for (double t : {0.0, 7.0, std::numeric_limits<double>::infinity()}) {
      const double want = cycleDefinition(a, len, s, f, t);
      const double got = sum.at(t);
      if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << bad << " " << t;
      else
        EXPECT_NEAR(got, want, 1e-12) << bad << " " << t;
    }
  }
}

TEST(DoqCycles, ManyCyclesSpreadOverJobsAndCheckTheirFunction) {
  std::mt19937 g(3);
  const uint32_t m = 5000, n = 3000;
  const Cycles c = makeCycles(m, {12, 0, 7, 30}, g);
  std::vector<double> time(n);
  for (uint32_t i = 0; i < n; ++i) time[i] = i * 0.5 - 100;
  std::vector<int> fi(c.f.begin(), c.f.end());
  std::vector<double> one, many;
  for (int cores : {1, 4}) {
    setCores(cores);
    TableHandle out = outTable({"CYCLE"});
    zfnCycles(dcol("AMPLITUDE", c.a), dcol("LENGTH", c.len), dcol("START", c.s), icol("FUNCTION", fi),
              dcol("TIME", time), out);
    (cores == 1 ? one : many) = values(out, 0);
  }
  unsetenv("ZFN_CORES");
  zfnhost::test::reloadEnvironment();
  ASSERT_EQ(one.size(), n);
  EXPECT_EQ(one, many);
  for (uint32_t i = 0; i < n; i += 97)
    EXPECT_NEAR(one[i], cycleDefinition(c.a, c.len, c.s, c.f, time[i]), 1e-9) << "row " << i;
  // A FUNCTION other than 0 or 1 on a cycle of non-zero length is refused.
  fi[4000] = c.len[4000] == 0 ? fi[4000] : 2;
  fi[4001] = 2;
  TableHandle out = outTable({"CYCLE"});
  const std::string what = expectError(
      [&] {
        zfnCycles(dcol("AMPLITUDE", c.a), dcol("LENGTH", c.len), dcol("START", c.s), icol("FUNCTION", fi),
                  dcol("TIME", time), out);
      },
      kCyclesInvalidValue);
  EXPECT_NE(what.find("Function should be in (0,1)"), std::string::npos) << what;
  // Without a TIME row nothing is computed, and nothing is checked.
  zfnCycles(dcol("AMPLITUDE", c.a), dcol("LENGTH", c.len), dcol("START", c.s), icol("FUNCTION", fi), dcol("TIME", {}),
            out);
  EXPECT_TRUE(values(out, 0).empty());
}

TEST(DoqRowJobs, FinerGrainForCostlyRows) {
  setCores(4);
  EXPECT_EQ(rowJobCount(64, 64), 1u);
  EXPECT_EQ(rowJobCount(65, 64), 2u);
  EXPECT_EQ(rowJobCount(3000, 64), 4u);
  EXPECT_EQ(rowJobCount(3000), 1u);
  unsetenv("ZFN_CORES");
  zfnhost::test::reloadEnvironment();
}

// CYCLES splits its rows in chunks of 64,000 whatever the number of cycles:
// up to 64,000 TIME rows run on the calling thread without jobs, more rows
// start min(chunks, cores) jobs of the host's parallel-for kind.
TEST(DoqCycles, RowJobsInChunksOf64000) {
  std::mt19937 g(5);
  const Cycles c = makeCycles(5000, {12, 0, 7, 30}, g);
  std::vector<int> fi(c.f.begin(), c.f.end());
  setCores(4);
  auto run = [&](uint32_t n) {
    std::vector<double> time(n);
    for (uint32_t i = 0; i < n; ++i) time[i] = i * 0.5;
    TableHandle out = outTable({"CYCLE"});
    return zfntest::jobsOf([&] {
      zfnCycles(dcol("AMPLITUDE", c.a), dcol("LENGTH", c.len), dcol("START", c.s), icol("FUNCTION", fi),
                dcol("TIME", time), out);
    });
  };
  EXPECT_TRUE(run(3000).empty());
  const std::vector<double> one = {1}, oneLen = {12}, zero = {0};
  auto few = [&](uint32_t n) {
    std::vector<double> time(n, 1.0);
    TableHandle out = outTable({"CYCLE"});
    return zfntest::jobsOf([&] {
      zfnCycles(dcol("AMPLITUDE", one), dcol("LENGTH", oneLen), dcol("START", zero), icol("FUNCTION", {0}),
                dcol("TIME", time), out);
    });
  };
  const auto jobs = few(64001);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].method, "parallel for");
  EXPECT_EQ(jobs[0].details, "job 1 of 2");
  EXPECT_EQ(jobs[1].details, "job 2 of 2");
  EXPECT_EQ(few(200000).size(), 4u);
  unsetenv("ZFN_CORES");
  zfnhost::test::reloadEnvironment();
}
