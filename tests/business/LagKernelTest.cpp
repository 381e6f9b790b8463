// LAG's row kernels: every vector level gives the rows of the plain loop, bit
// for bit, on blocks longer than one row job, and LAG itself gives the same
// rows at every level with one and with several workers.
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "DoqTestUtil.h"
#include "frame/DOQZFNInterfaces.h"
#include "kernels/doqLagKernel.h"

namespace lag_kernel_test {

using namespace doqtest;
using namespace businessFunctions;

namespace {

constexpr uint32_t kRows = 150001;

// The source row of one row as LAG defines it, or -1.
long long sourceRow(double row, double period, uint32_t m) {
  const double diff = row - period;
  const long long s = (diff >= -2147483648.0 && diff < 2147483648.0) ? static_cast<long long>(diff) : -1;
  return (s >= 0 && s < static_cast<long long>(m)) ? s : -1;
}

// Periods of every kind: small whole and fractional lags and leads, ones
// that leave the column or the 32-bit range, NaN and infinities.
std::vector<double> mixedPeriods(uint32_t n, uint32_t row0) {
  std::mt19937_64 rng(12345);
  std::uniform_int_distribution<int> kind(0, 11);
  std::uniform_real_distribution<double> frac(-3.0, 3.0);
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> p(n);
  for (uint32_t i = 0; i < n; ++i) {
    const double row = static_cast<double>(row0) + i;
    switch (kind(rng)) {
      case 0:
        p[i] = std::numeric_limits<double>::quiet_NaN();
        break;
      case 1:
        p[i] = (i % 2) ? inf : -inf;
        break;
      case 2:
        p[i] = row + 2147483648.0;
        break;  // difference -2^31: outside
      case 3:
        p[i] = row - 2147483647.5;
        break;  // just inside the range
      case 4:
        p[i] = row - 2147483648.0;
        break;  // 2^31: outside
      case 5:
        p[i] = (i % 2) ? 1e300 : -1e300;
        break;
      case 6:
        p[i] = row + 0.75;
        break;  // -0.75 truncates to row 0
      case 7:
        p[i] = frac(rng);
        break;
      case 8:
        p[i] = -0.0;
        break;
      default:
        p[i] = static_cast<double>(static_cast<int>(i % 9) - 4);
        break;
    }
  }
  return p;
}

}  // namespace

TEST(DoqLagKernels, EveryLevelMatchesThePlainRows) {
  const std::vector<std::pair<uint32_t, uint32_t>> cases = {
      {0, kRows}, {64, 1000}, {4000000000u, 4000000100u}, {2147483000u, 2147483647u}, {0, 0}, {5, 3}};
  for (const auto& [row0, m] : cases) {
    const std::vector<double> period = mixedPeriods(kRows, row0);
    std::vector<double> pad(kRows), vals(kRows + 64);
    for (uint32_t i = 0; i < kRows; ++i) pad[i] = -1.0 - i;
    for (size_t i = 0; i < vals.size(); ++i) vals[i] = 0.5 * static_cast<double>(i);
    for (int level : {2, 1, 0}) {
      setLagVectorLevel(level);
      // Lengths that leave every kind of tail.
      for (uint32_t n : {kRows, 7u, 1u, 64003u}) {
        std::vector<int32_t> src(n, 99);
        int32_t lo = 7, hi = 7;
        lagSourceRows(period.data(), n, row0, m, src.data(), lo, hi);
        long long elo = -1, ehi = -1;
        for (uint32_t i = 0; i < n; ++i) {
          const long long s = sourceRow(static_cast<double>(row0) + i, period[i], m);
          ASSERT_EQ(src[i], s) << "level " << level << " row0 " << row0 << " m " << m << " row " << i;
          if (s >= 0) {
            if (elo < 0 || s < elo) elo = s;
            if (s > ehi) ehi = s;
          }
        }
        EXPECT_EQ(lo, elo) << "level " << level << " row0 " << row0 << " n " << n;
        EXPECT_EQ(hi, ehi) << "level " << level << " row0 " << row0 << " n " << n;
        if (hi < 0 || static_cast<uint32_t>(hi) >= vals.size()) continue;
        const uint32_t base = static_cast<uint32_t>(lo) & ~63u;
        std::vector<double> out(n, 0.0);
        lagGather(src.data(), pad.data(), vals.data() + base, base, n, out.data());
        for (uint32_t i = 0; i < n; ++i) {
          const double want = src[i] >= 0 ? vals[static_cast<size_t>(src[i])] : pad[i];
          ASSERT_EQ(out[i], want) << "level " << level << " row " << i;
        }
      }
    }
  }
  setLagVectorLevel(2);
}

TEST(DoqLagKernels, LagAtEveryLevelWithNarrowAndWideBlocks) {
  // Most blocks refer to their neighbours; some rows reach far up or down
  // (the window of the whole row job), some are NaN or outside (the pad).
  std::vector<double> v(kRows), pad(kRows), period = mixedPeriods(kRows, 0);
  for (uint32_t i = 0; i < kRows; ++i) {
    v[i] = std::sin(0.01 * i) * 1000;
    pad[i] = -static_cast<double>(i);
    // The second row job keeps to its neighbours apart from the far rows below.
    if (i >= 64000 && i < 128000 && std::fabs(period[i] - i) < 1e9) period[i] = static_cast<double>(i % 5);
    if (i % 20000 == 17) period[i] = static_cast<double>(i) - 3.0;            // reads row 3
    if (i % 30000 == 29) period[i] = static_cast<double>(i) - (kRows - 2.0);  // reads a row near the end
  }
  std::vector<double> expected(kRows);
  for (uint32_t i = 0; i < kRows; ++i) {
    const long long s = sourceRow(i, period[i], kRows);
    expected[i] = s >= 0 ? v[static_cast<size_t>(s)] : pad[i];
  }
  for (int level : {2, 1, 0}) {
    setLagVectorLevel(level);
    for (int cores : {1, 4}) {
      setCores(cores);
      TableHandle out = outTable({"VALUE"});
      zfnLag(dcol("VALUES", v), dcol("PAD", pad), dcol("PERIOD", period), out);
      const std::vector<double> got = values(out, 0);
      ASSERT_EQ(got.size(), expected.size());
      for (uint32_t i = 0; i < kRows; ++i)
        ASSERT_EQ(got[i], expected[i]) << "level " << level << " cores " << cores << " row " << i;
    }
  }
  unsetenv("ZFN_CORES");
  zfnhost::test::reloadEnvironment();
  setLagVectorLevel(2);
}

}  // namespace lag_kernel_test
