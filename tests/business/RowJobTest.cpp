// The row-parallel functions give identical results with one worker and with
// several, above the 64,000-row split.
#include <cmath>
#include <functional>
#include <mutex>

#include "../support/JobCapture.h"
#include "DoqTestUtil.h"
#include "access/doqCommon.h"
#include "frame/DOQZFNInterfaces.h"
#include "kernels/doqCashFlowKernel.h"

namespace row_job_test {

using namespace doqtest;
using namespace businessFunctions;

namespace {

constexpr uint32_t kRows = 200001;

std::vector<double> series(uint32_t n, double a, double b) {
  std::vector<double> v(n);
  for (uint32_t i = 0; i < n; ++i) v[i] = std::sin(a * i) * 1000 + b * (i % 97);
  return v;
}

// Runs f with 1 and with 4 workers and compares the outputs bit for bit.
void sameWithOneAndMany(const std::function<std::vector<double>()>& f) {
  setCores(1);
  const std::vector<double> one = f();
  setCores(4);
  const std::vector<double> many = f();
  unsetenv("ZFN_CORES");
  zfnhost::test::reloadEnvironment();
  ASSERT_EQ(one.size(), many.size());
  for (size_t i = 0; i < one.size(); ++i)
    if (!(one[i] == many[i] || (std::isnan(one[i]) && std::isnan(many[i])))) {
      FAIL() << "row " << i << ": " << one[i] << " vs " << many[i];
    }
}

}  // namespace

TEST(DoqRowJobs, SplitRule) {
  setCores(2);
  EXPECT_EQ(rowJobCount(64000), 1u);
  EXPECT_EQ(rowJobCount(64001), 2u);
  EXPECT_EQ(rowJobCount(200000), 2u);
  setCores(8);
  EXPECT_EQ(rowJobCount(200000), 4u);
  setCores(1);
  EXPECT_EQ(rowJobCount(10000000), 1u);
  unsetenv("ZFN_CORES");
  zfnhost::test::reloadEnvironment();
}

TEST(DoqRowJobs, ChunksCoverEveryRowOnce) {
  setCores(3);
  std::vector<int> hits(kRows, 0);
  std::vector<uint32_t> starts;
  std::mutex m;
  runRowJobs(kRows, [&](uint32_t from, uint32_t to) {
    std::lock_guard<std::mutex> g(m);
    starts.push_back(from);
    for (uint32_t i = from; i < to; ++i) ++hits[i];
  });
  for (int h : hits) ASSERT_EQ(h, 1);
  for (uint32_t s : starts) EXPECT_EQ(s % 64000, 0u);
  EXPECT_EQ(starts.size(), 4u);
  unsetenv("ZFN_CORES");
  zfnhost::test::reloadEnvironment();
}

TEST(DoqRowJobs, ErrorInAJobReachesTheCaller) {
  setCores(4);
  TableHandle out = outTable({"DIFFERENCE"});
  std::vector<double> base = series(kRows, 0.001, 1);
  base[150000] = 0;  // a divisor in the third chunk
  expectError([&] { zfnYearOverYearDifference(dcol("BASE", base), dcol("STYLE", {0}), out); }, 73000100);
  unsetenv("ZFN_CORES");
  zfnhost::test::reloadEnvironment();
}

TEST(DoqRowJobs, LagRoundingCashFlow) {
  const std::vector<double> v = series(kRows, 0.01, 0.5);
  std::vector<double> period(kRows);
  for (uint32_t i = 0; i < kRows; ++i) period[i] = static_cast<double>(static_cast<int>(i % 7) - 3);
  sameWithOneAndMany([&] {
    TableHandle out = outTable({"VALUE"});
    zfnLag(dcol("VALUES", v), dcol("PAD", std::vector<double>(kRows, -1)), dcol("PERIOD", period), out);
    return values(out, 0);
  });
  sameWithOneAndMany([&] {
    TableHandle out = outTable({"ROUNDING"});
    zfnRounding(dcol("DATE", v), dcol("PRECISION", std::vector<double>(kRows, 0.05)), dcol("METHOD", period), out);
    return values(out, 0);
  });
  std::vector<std::string> time(kRows);
  for (uint32_t i = 0; i < kRows; ++i) time[i] = std::to_string(1000 + i);
  sameWithOneAndMany([&] {
    TableHandle out = outTable({"RESULT"});
    zfnDiscountedCashFlow(dcol("PRIME", {1e6}), scol("TIME", time), dcol("RATE", {0.5}), dcol("APR", {2}),
                          dcol("SWITCHOVER", {3}), scol("SWITCHOVERDATE", {"1500"}), out);
    return values(out, 0);
  });
}

TEST(DoqRowJobs, OtherParallelFunctions) {
  const std::vector<double> v = series(kRows, 0.02, 0.25);
  sameWithOneAndMany([&] {
    TableHandle out = outTable({"DIFFERENCE"});
    zfnYearOverYearDifference(dcol("BASE", v), dcol("STYLE", {1}), out);
    return values(out, 0);
  });
  sameWithOneAndMany([&] {
    TableHandle out = outTable({"ORIGINAL"});
    zfnYearToDateStatistical(dcol("YEARTODATESERIES", v), icol("STARTDATE", {70000}), out);
    return values(out, 0);
  });
  sameWithOneAndMany([&] {
    TableHandle out = outTable({"FUNDS"});
    zfnFunds(dcol("ASSETS", v), icol("SIGN", {1}), out);
    return values(out, 0);
  });
  sameWithOneAndMany([&] {
    TableHandle out = outTable({"TRANSFORM"});
    zfnTransform(dcol("INPUT", v), dcol("METHOD", {1}), out);
    return values(out, 0);
  });
  sameWithOneAndMany([&] {
    TableHandle out = outTable({"CYCLE"});
    zfnCycles(dcol("AMPLITUDE", {1, 2}), dcol("LENGTH", {12, 0}), dcol("START", {0, 0}), icol("FUNCTION", {1, 0}),
              dcol("TIME", v), out);
    return values(out, 0);
  });
  sameWithOneAndMany([&] {
    TableHandle out = outTable({"RESULT"});
    zfnRepeat(dcol("NUMBER", {static_cast<double>(kRows - 5)}), dcol("INPUT", v), out);
    return values(out, 0);
  });
  // The first row of every chunk is computed from the row before it.
  TableHandle out = outTable({"FUNDS"});
  setCores(4);
  zfnFunds(dcol("ASSETS", v), icol("SIGN", {1}), out);
  EXPECT_EQ(values(out, 0)[64000], v[64000] - v[63999]);
  unsetenv("ZFN_CORES");
  zfnhost::test::reloadEnvironment();
}

TEST(DoqRowJobs, DaysOverManyRows) {
  const uint32_t n = 70000;
  std::vector<std::string> from(n, "20200101"), to(n);
  for (uint32_t i = 0; i < n; ++i) to[i] = i % 2 ? "20210101" : "20200301";
  sameWithOneAndMany([&] {
    TableHandle out = outTable({"TOTALDAYS"});
    zfnDays(scol("FROMDATE", from), scol("TODATE", to), dcol("CONFIG", std::vector<double>(n, 0)), out);
    return values(out, 0);
  });
}

TEST(DoqRowJobs, VolumeDriverAndAgents) {
  const std::vector<double> salary = series(kRows, 0.003, 20);
  sameWithOneAndMany([&] {
    TableHandle out = outTable({"OVERHEAD"});
    zfnVolumeDriver(dcol("SALARY", salary), dcol("PERCENT", {10, 20, 30}), dcol("BANDWIDTH", {300, 500}), out);
    return values(out, 0);
  });
  const uint32_t n = 70000;
  std::vector<double> srph(n);
  for (uint32_t i = 0; i < n; ++i) srph[i] = 60 + (i % 50) * 2;
  sameWithOneAndMany([&] {
    TableHandle out = outTable({"AGENTS"});
    zfnForecastAgents(dcol("METHOD", std::vector<double>(n, 0)), dcol("SLA", std::vector<double>(n, 0.8)),
                      dcol("ST", std::vector<double>(n, 20)), dcol("SRPH", srph),
                      dcol("AHT", std::vector<double>(n, 180)), out);
    return values(out, 0);
  });
}

TEST(DoqRowJobs, LagWithWideWindows) {
  // PERIOD = 2i - (n - 1): every row reads the mirrored row, so each chunk
  // refers to rows far outside itself.
  const std::vector<double> v = series(kRows, 0.01, 0.5);
  std::vector<double> period(kRows);
  for (uint32_t i = 0; i < kRows; ++i) period[i] = 2.0 * i - (kRows - 1.0);
  std::vector<double> expected(v.rbegin(), v.rend());
  sameWithOneAndMany([&] {
    TableHandle out = outTable({"VALUE"});
    zfnLag(dcol("VALUES", v), dcol("PAD", std::vector<double>(kRows, -1)), dcol("PERIOD", period), out);
    std::vector<double> got = values(out, 0);
    EXPECT_EQ(got, expected);
    return got;
  });
}

TEST(DoqRowJobs, CashFlowSwitchOverFarDown) {
  // The switch-over row is searched on the calling thread, only the values
  // are computed in row jobs: a match far down, a value of the date form,
  // and a row without text before (an error) or after the match (no error),
  // with one and with four workers.
  std::vector<std::string> time(kRows);
  for (uint32_t i = 0; i < kRows; ++i) time[i] = std::to_string(100000 + i);
  const double prime = 1e6, rate = 0.5;  // APR 2: 0.5 % per period
  auto run = [&](const ColumnHandle& t, const std::string& date, int kind) {
    TableHandle out = outTable({"RESULT"});
    zfnDiscountedCashFlow(dcol("PRIME", {prime}), t, dcol("RATE", {rate}), dcol("APR", {kind == 1 ? 0.0 : 2.0}),
                          dcol("SWITCHOVER", {static_cast<double>(kind)}), scol("SWITCHOVERDATE", {date}), out);
    return values(out, 0);
  };
  std::vector<double> month;
  sameWithOneAndMany([&] { return month = run(scol("TIME", time), "290000", 3); });
  ASSERT_EQ(month.size(), kRows);
  // expected: the period of row i counts from the row after the match (row 190000)
  for (uint32_t i : {0u, 189999u, 190000u, 190001u, kRows - 1})
    EXPECT_EQ(month[i], cashFlowValue(0, prime, 0.005, static_cast<long long>(i) - 190001 + 1)) << i;
  setCores(4);
  const auto jobs = zfntest::jobsOf([&] { run(scol("TIME", time), "290000", 3); });
  ASSERT_EQ(jobs.size(), rowJobCount(kRows));  // the value jobs alone
  for (const auto& j : jobs) EXPECT_EQ(j.method, jobs[0].method);
  std::vector<double> date;
  sameWithOneAndMany([&] { return date = run(scol("TIME", time), "1999", 1); });  // first year above 1999: row 100000
  EXPECT_EQ(date[100000], cashFlowValue(0, prime, 0.005, 1));
  EXPECT_EQ(date[99999], cashFlowValue(0, prime, 0.005, 0));

  ColumnHandle withNull = scol("TIME", time);
  withNull->setNull(195000);  // after the match: never read
  sameWithOneAndMany([&] { return run(withNull, "290000", 3); });
  withNull->setNull(150000);  // before it: the row's error
  for (int cores : {1, 4}) {
    setCores(cores);
    expectError([&] { run(withNull, "290000", 3); }, 73000058);
  }
  unsetenv("ZFN_CORES");
  zfnhost::test::reloadEnvironment();
}

TEST(DoqRowJobs, CashFlowEveryVectorKernel) {
  // Over 200,001 periods with the switch-over in the third chunk: every
  // vector kernel gives the same rows with one and with four workers, and
  // each row is the single-power value of its period: the label matches row
  // 149,999, so s = 150,000 and k = row - s + 1.
  // RATE 0.4 % keeps the 1,024-power table, 50 % shortens it to 512.
  std::vector<std::string> time(kRows);
  for (uint32_t i = 0; i < kRows; ++i) time[i] = std::to_string(500000 + i);
  const ColumnHandle t = scol("TIME", time);
  for (double rate : {0.004, 0.5})
    for (int method : {0, 1}) {
      std::vector<double> expected(kRows);
      for (uint32_t i = 0; i < kRows; ++i)
        expected[i] = cashFlowValue(method, 1234567.5, rate, static_cast<long long>(i) - 149999);
      for (int level : {2, 1, 0}) {
        setCashFlowVectorLevel(level);
        sameWithOneAndMany([&] {
          TableHandle out = outTable({"RESULT"});
          auto f = method == 0 ? &zfnDiscountedCashFlow : &zfnInflatedCashFlow;
          f(dcol("PRIME", {1234567.5}), t, dcol("RATE", {rate}), dcol("APR", {3}), dcol("SWITCHOVER", {3}),
            scol("SWITCHOVERDATE", {"649999"}), out);
          std::vector<double> got = values(out, 0);
          EXPECT_EQ(got, expected) << "rate " << rate << " method " << method << " level " << level;
          return got;
        });
      }
    }
  setCashFlowVectorLevel(2);
}

}  // namespace row_job_test
