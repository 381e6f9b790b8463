#include "ClusterAnalysis/Kmeans/EuclideanNearest.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "DataPreProcessing/Distance/Distance.h"

namespace ZFN_KIB {

namespace {

// The exact distance, kept out of line so that no caller's instruction set
// changes how it rounds.
[[gnu::noinline]] double euclidExact(const double* x, const double* c, std::uint32_t d) {
  return Distance<EUCLIDEAN>::distance(x, c, d);
}

// dots[r * K + j] = x_r . c_j for kRows rows of x (row-major, d values each)
// over the transposed centres. Each centre slice is loaded once for all the
// rows and the sums of a block of centres stay in registers; every sum still
// runs over k = 0 .. d - 1 in order, as the one-row loop adds.
constexpr std::uint32_t kRows = 4;
constexpr std::uint32_t kCols = 8;

[[gnu::always_inline]] inline void euclidDotsBody(const double* x, const double* cT, std::uint32_t d, std::uint32_t K,
                                                  std::uint32_t rows, double* dots) {
  std::uint32_t j0 = 0;
  if (rows == kRows) {
    for (; j0 + kCols <= K; j0 += kCols) {
      double acc[kRows][kCols] = {};
      for (std::uint32_t k = 0; k < d; ++k) {
        const double* c = cT + static_cast<std::size_t>(k) * K + j0;
        for (std::uint32_t r = 0; r < kRows; ++r) {
          const double xk = x[static_cast<std::size_t>(r) * d + k];
          for (std::uint32_t j = 0; j < kCols; ++j) acc[r][j] += xk * c[j];
        }
      }
      for (std::uint32_t r = 0; r < kRows; ++r)
        for (std::uint32_t j = 0; j < kCols; ++j) dots[static_cast<std::size_t>(r) * K + j0 + j] = acc[r][j];
    }
  }
  // The centres left over (and short blocks of rows): one row at a time.
  for (std::uint32_t r = 0; r < rows; ++r) {
    const double* row = x + static_cast<std::size_t>(r) * d;
    double* out = dots + static_cast<std::size_t>(r) * K;
    for (std::uint32_t j = j0; j < K; ++j) out[j] = 0.0;
    for (std::uint32_t k = 0; k < d; ++k) {
      const double xk = row[k];
      const double* c = cT + static_cast<std::size_t>(k) * K;
      for (std::uint32_t j = j0; j < K; ++j) out[j] += xk * c[j];
    }
  }
}

// The same loops compiled for the processors with AVX2 and FMA, and for all
// others; chosen once by what the processor reports (the choice by processor
// model name would leave AVX2 processors of other vendors on the plain form).
using EuclidDotsFn = void (*)(const double*, const double*, std::uint32_t, std::uint32_t, std::uint32_t, double*);

[[gnu::target("avx2,fma")]] void euclidDotsAvx2(const double* x, const double* cT, std::uint32_t d, std::uint32_t K,
                                                std::uint32_t rows, double* dots) {
  euclidDotsBody(x, cT, d, K, rows, dots);
}

void euclidDotsPlain(const double* x, const double* cT, std::uint32_t d, std::uint32_t K, std::uint32_t rows,
                     double* dots) {
  euclidDotsBody(x, cT, d, K, rows, dots);
}

EuclidDotsFn pickEuclidDots() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? euclidDotsAvx2 : euclidDotsPlain;
}

const EuclidDotsFn euclidDots = pickEuclidDots();

}  // namespace

EuclideanNearest::EuclideanNearest(const double* centres, std::uint32_t K, std::uint32_t d, std::uint32_t stride)
    : m_centres(centres), m_K(K), m_d(d), m_stride(stride), m_transposed(static_cast<std::size_t>(K) * d), m_norms(K) {
  for (std::uint32_t j = 0; j < K; ++j) {
    double s = 0.0;
    for (std::uint32_t k = 0; k < d; ++k) {
      const double v = centres[static_cast<std::size_t>(j) * stride + k];
      m_transposed[static_cast<std::size_t>(k) * K + j] = v;
      s += v * v;
    }
    m_norms[j] = s;
  }
}

void EuclideanNearest::assign(const double* x, std::uint64_t begin, std::uint64_t end, std::uint32_t* cluster,
                              double* distance) const {
  const std::uint32_t K = m_K, d = m_d;
  // Rounding bound of the expansion, generously: 16 (d + 4) eps (|x|^2 + |c|^2).
  const double slack = 16.0 * (d + 4) * std::numeric_limits<double>::epsilon();
  std::vector<double> dots(static_cast<std::size_t>(kRows) * K), approx(K);
  for (std::uint64_t r = begin; r < end; ++r) {
    const std::uint64_t block = (r - begin) % kRows;
    if (block == 0)
      euclidDots(x + r * d, m_transposed.data(), d, K,
                 static_cast<std::uint32_t>(std::min<std::uint64_t>(kRows, end - r)), dots.data());
    const double* rowDots = dots.data() + block * K;
    const double* row = x + r * d;
    double xx = 0.0;
    for (std::uint32_t k = 0; k < d; ++k) xx += row[k] * row[k];
    // The smallest upper bound (a NaN bound is passed over, as fmin does)
    // and whether every expansion is finite (a * 0 is 0 only for finite a).
    double upper = std::numeric_limits<double>::infinity();
    double nonFinite = 0.0;
    for (std::uint32_t j = 0; j < K; ++j) {
      const double a = xx - 2.0 * rowDots[j] + m_norms[j];
      approx[j] = a;
      nonFinite += a * 0.0;
      const double u = a + slack * (xx + m_norms[j]);
      upper = u < upper ? u : upper;
    }
    const bool finite = std::isfinite(xx) && nonFinite == 0.0;
    std::uint32_t best = 0;
    double bestD = 0.0;
    bool first = true;
    for (std::uint32_t j = 0; j < K; ++j) {
      if (finite && approx[j] - slack * (xx + m_norms[j]) > upper) continue;
      const double v = euclidExact(row, m_centres + static_cast<std::size_t>(j) * m_stride, d);
      if (first || v < bestD) {
        bestD = v;
        best = j;
        first = false;
      }
    }
    cluster[r] = best;
    distance[r] = bestD;
  }
}

}  // namespace ZFN_KIB
