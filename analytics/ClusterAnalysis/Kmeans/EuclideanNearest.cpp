#include "ClusterAnalysis/Kmeans/EuclideanNearest.h"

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

// The resolver of cloned versions runs while the program is being loaded,
// before ThreadSanitizer's runtime is set up, and crashes there: a build with
// that sanitizer keeps the default version only.
#if defined(__SANITIZE_THREAD__)
#define ZFN_EUCLID_DOTS_CLONES
#else
#define ZFN_EUCLID_DOTS_CLONES [[gnu::target_clones("arch=haswell", "default")]]
#endif

// dots[j] = x . c_j over the transposed centres.
ZFN_EUCLID_DOTS_CLONES void euclidDots(const double* x, const double* cT, std::uint32_t d, std::uint32_t K,
                                       double* dots) {
  for (std::uint32_t j = 0; j < K; ++j) dots[j] = 0.0;
  for (std::uint32_t k = 0; k < d; ++k) {
    const double xk = x[k];
    const double* c = cT + static_cast<std::size_t>(k) * K;
    for (std::uint32_t j = 0; j < K; ++j) dots[j] += xk * c[j];
  }
}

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
  std::vector<double> dots(K), approx(K);
  for (std::uint64_t r = begin; r < end; ++r) {
    const double* row = x + r * d;
    double xx = 0.0;
    for (std::uint32_t k = 0; k < d; ++k) xx += row[k] * row[k];
    euclidDots(row, m_transposed.data(), d, K, dots.data());
    double upper = std::numeric_limits<double>::infinity();
    bool finite = std::isfinite(xx);
    for (std::uint32_t j = 0; j < K; ++j) {
      approx[j] = xx - 2.0 * dots[j] + m_norms[j];
      finite = finite && std::isfinite(approx[j]);
      upper = std::fmin(upper, approx[j] + slack * (xx + m_norms[j]));
    }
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
