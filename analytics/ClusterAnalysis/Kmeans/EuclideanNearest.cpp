#include "ClusterAnalysis/Kmeans/EuclideanNearest.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <immintrin.h>

#include "Utilities/Distance/Distance.h"

namespace ZFN_KIB {

namespace {

// The exact distance, kept out of line so that no caller's instruction set
// changes how it rounds.
[[gnu::noinline]] double euclidExact(const double* x, const double* c, std::uint32_t d) {
  return Distance<EUCLIDEAN>::distance(x, c, d);
}

// The exact distances of `count` pairs (x[i], c[i]), four pairs at a time:
// each the sum of euclidExact in coordinate order and its square root, the
// four sums side by side (independent chains instead of one long chain of
// dependent additions; no fused operations in this instruction set).
[[gnu::noinline]] void euclidExactPairs(const double* const* x, const double* const* c, std::size_t count,
                                        std::uint32_t d, double* out) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const double *x0 = x[i], *x1 = x[i + 1], *x2 = x[i + 2], *x3 = x[i + 3];
    const double *c0 = c[i], *c1 = c[i + 1], *c2 = c[i + 2], *c3 = c[i + 3];
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (std::uint32_t k = 0; k < d; ++k) {
      const double t0 = x0[k] - c0[k], t1 = x1[k] - c1[k], t2 = x2[k] - c2[k], t3 = x3[k] - c3[k];
      s0 += t0 * t0;
      s1 += t1 * t1;
      s2 += t2 * t2;
      s3 += t3 * t3;
    }
    out[i] = std::sqrt(s0);
    out[i + 1] = std::sqrt(s1);
    out[i + 2] = std::sqrt(s2);
    out[i + 3] = std::sqrt(s3);
  }
  for (; i < count; ++i) out[i] = euclidExact(x[i], c[i], d);
}

// |x_r|^2 of up to four rows, each summed in coordinate order, side by side.
[[gnu::noinline]] void euclidSquares(const double* const* x, std::uint32_t rows, std::uint32_t d, double* out) {
  double s[4] = {0.0, 0.0, 0.0, 0.0};
  if (rows == 4) {
    for (std::uint32_t k = 0; k < d; ++k) {
      s[0] += x[0][k] * x[0][k];
      s[1] += x[1][k] * x[1][k];
      s[2] += x[2][k] * x[2][k];
      s[3] += x[3][k] * x[3][k];
    }
  } else {
    for (std::uint32_t r = 0; r < rows; ++r)
      for (std::uint32_t k = 0; k < d; ++k) s[r] += x[r][k] * x[r][k];
  }
  for (std::uint32_t r = 0; r < rows; ++r) out[r] = s[r];
}

// dots[r * K + j] = x_r . c_j for up to kRows rows x_r (d values each) and
// the K centres from cT on (transposed, `stride` values per coordinate).
// Each centre slice is loaded once for all the rows and the sums of a block
// of centres stay in registers; every sum still runs over k = 0 .. d - 1 in
// order, as the one-row loop adds.
constexpr std::uint32_t kRows = 4;
constexpr std::uint32_t kCols = 8;

using V4 = double __attribute__((vector_size(32)));

[[gnu::always_inline]] inline void euclidDotsBody(const double* const* x, const double* cT, std::uint32_t d,
                                                  std::size_t stride, std::uint32_t K, std::uint32_t rows,
                                                  double* dots) {
  std::uint32_t j0 = 0;
  if (rows == kRows) {
    const double* x0 = x[0];
    const double* x1 = x[1];
    const double* x2 = x[2];
    const double* x3 = x[3];
    for (; j0 + kCols <= K; j0 += kCols) {
      V4 a0 = {}, b0 = {}, a1 = {}, b1 = {}, a2 = {}, b2 = {}, a3 = {}, b3 = {};
      for (std::uint32_t k = 0; k < d; ++k) {
        const double* c = cT + static_cast<std::size_t>(k) * stride + j0;
        V4 lo, hi;
        std::memcpy(&lo, c, sizeof lo);
        std::memcpy(&hi, c + 4, sizeof hi);
        const V4 s0 = x0[k] - V4{}, s1 = x1[k] - V4{}, s2 = x2[k] - V4{}, s3 = x3[k] - V4{};
        a0 += s0 * lo;
        b0 += s0 * hi;
        a1 += s1 * lo;
        b1 += s1 * hi;
        a2 += s2 * lo;
        b2 += s2 * hi;
        a3 += s3 * lo;
        b3 += s3 * hi;
      }
      const V4 out[kRows][2] = {{a0, b0}, {a1, b1}, {a2, b2}, {a3, b3}};
      for (std::uint32_t r = 0; r < kRows; ++r)
        std::memcpy(dots + static_cast<std::size_t>(r) * K + j0, out[r], sizeof out[r]);
    }
    // Four centres left: half a block.
    if (j0 + kCols / 2 <= K) {
      V4 a0 = {}, a1 = {}, a2 = {}, a3 = {};
      for (std::uint32_t k = 0; k < d; ++k) {
        V4 lo;
        std::memcpy(&lo, cT + static_cast<std::size_t>(k) * stride + j0, sizeof lo);
        a0 += (x0[k] - V4{}) * lo;
        a1 += (x1[k] - V4{}) * lo;
        a2 += (x2[k] - V4{}) * lo;
        a3 += (x3[k] - V4{}) * lo;
      }
      const V4 out[kRows] = {a0, a1, a2, a3};
      for (std::uint32_t r = 0; r < kRows; ++r)
        std::memcpy(dots + static_cast<std::size_t>(r) * K + j0, &out[r], sizeof out[r]);
      j0 += kCols / 2;
    }
  }
  // The centres left over (and short blocks of rows): one row at a time.
  if (j0 == K) return;
  for (std::uint32_t r = 0; r < rows; ++r) {
    const double* row = x[r];
    double* out = dots + static_cast<std::size_t>(r) * K;
    for (std::uint32_t j = j0; j < K; ++j) out[j] = 0.0;
    for (std::uint32_t k = 0; k < d; ++k) {
      const double xk = row[k];
      const double* c = cT + static_cast<std::size_t>(k) * stride;
      for (std::uint32_t j = j0; j < K; ++j) out[j] += xk * c[j];
    }
  }
}

// For one row (|x|^2 = xx, its dot products with the K centres): the lower
// bound of every centre's expansion, the smallest upper bound (a NaN bound
// is passed over, as fmin does) and a sum that is 0 exactly when every
// expansion is finite (a * 0 is 0 only for finite a). Each bound is computed
// as the one-centre formula computes it.
struct RowBounds {
  double upper;
  double nonFinite;
};

// With Two, `upper` is the second smallest upper bound instead (the largest
// double when K < 2): the second nearest centre is within it.
template <bool Two>
[[gnu::always_inline]] inline RowBounds euclidBoundsBody(double xx, const double* dots, const double* norms,
                                                         std::uint32_t K, double slack, double* lower) {
  const double inf = std::numeric_limits<double>::infinity();
  V4 m1 = {inf, inf, inf, inf}, m2 = m1, nf = {};
  std::uint32_t j = 0;
  if constexpr (!Two) {
    // Eight centres a step, the second four into a smallest and a sum of
    // their own (two chains of dependent minima and sums instead of one);
    // neither the smallest nor whether the sum is 0 depends on the order.
    V4 m1b = m1, nfb = nf;
    for (; j + 8 <= K; j += 8) {
      V4 dv, nv, dvb, nvb;
      std::memcpy(&dv, dots + j, sizeof dv);
      std::memcpy(&nv, norms + j, sizeof nv);
      std::memcpy(&dvb, dots + j + 4, sizeof dvb);
      std::memcpy(&nvb, norms + j + 4, sizeof nvb);
      const V4 a = xx - 2.0 * dv + nv, ab = xx - 2.0 * dvb + nvb;
      const V4 w = slack * (xx + nv), wb = slack * (xx + nvb);
      const V4 lo = a - w, u = a + w, lob = ab - wb, ub = ab + wb;
      std::memcpy(lower + j, &lo, sizeof lo);
      std::memcpy(lower + j + 4, &lob, sizeof lob);
      nf += a * 0.0;
      nfb += ab * 0.0;
      m1 = u < m1 ? u : m1;
      m1b = ub < m1b ? ub : m1b;
    }
    m1 = m1b < m1 ? m1b : m1;
    nf += nfb;
  }
  for (; j + 4 <= K; j += 4) {
    V4 dv, nv;
    std::memcpy(&dv, dots + j, sizeof dv);
    std::memcpy(&nv, norms + j, sizeof nv);
    const V4 a = xx - 2.0 * dv + nv;
    const V4 w = slack * (xx + nv);
    const V4 lo = a - w, u = a + w;
    std::memcpy(lower + j, &lo, sizeof lo);
    nf += a * 0.0;
    if constexpr (Two) {
      const V4 over = u < m1 ? m1 : u;  // the larger of u and the lane's smallest
      m2 = over < m2 ? over : m2;
    }
    m1 = u < m1 ? u : m1;
  }
  double b1 = inf, b2 = inf;
  auto take = [&](double u) {
    if (u < b1) {
      b2 = b1;
      b1 = u;
    } else if (u < b2) {
      b2 = u;
    }
  };
  RowBounds b{inf, 0.0};
  if constexpr (Two) {
    for (int l = 0; l < 4; ++l) {
      take(m1[l]);
      take(m2[l]);
      b.nonFinite += nf[l];
    }
  } else {
    // The smallest of the lanes (none of them NaN) and the lanes' sum (0 or
    // NaN), without a branch: halves, then pairs.
    const V4 half = __builtin_shufflevector(m1, m1, 2, 3, 0, 1), nfHalf = __builtin_shufflevector(nf, nf, 2, 3, 0, 1);
    const V4 m = half < m1 ? half : m1, s = nf + nfHalf;
    const V4 pair = __builtin_shufflevector(m, m, 1, 0, 3, 2);
    b1 = pair[0] < m[0] ? pair[0] : m[0];
    b.nonFinite = s[0] + s[1];
  }
  for (; j < K; ++j) {
    const double a = xx - 2.0 * dots[j] + norms[j];
    const double w = slack * (xx + norms[j]);
    lower[j] = a - w;
    b.nonFinite += a * 0.0;
    take(a + w);
  }
  b.upper = !Two ? b1 : K < 2 ? std::numeric_limits<double>::max() : b2;
  return b;
}

// The candidates of one row (euclidCandidates*), in centre order: every
// centre when some expansion (or |x|^2) is not finite, else every centre
// whose lower bound is not greater than the smallest upper bound (a NaN
// lower bound keeps its centre); their count is returned.
[[gnu::always_inline]] inline bool euclidAllCandidates(double xx, const RowBounds& b) {
  return !(std::isfinite(xx) && b.nonFinite == 0.0);
}

[[gnu::always_inline]] inline std::uint32_t euclidEveryCentre(std::uint32_t K, std::uint32_t* candidates) {
  for (std::uint32_t c = 0; c < K; ++c) candidates[c] = c;
  return K;
}

using EuclidCandidatesFn = std::uint32_t (*)(double, const double*, const double*, std::uint32_t, double, double*,
                                             std::uint32_t*);

// The same loops compiled for the processors with AVX2 and FMA, and for all
// others; chosen once by what the processor reports (the choice by processor
// model name would leave AVX2 processors of other vendors on the plain form).
using EuclidDotsFn = void (*)(const double* const*, const double*, std::uint32_t, std::size_t, std::uint32_t,
                              std::uint32_t, double*);

[[gnu::target("avx2,fma")]] void euclidDotsAvx2(const double* const* x, const double* cT, std::uint32_t d,
                                                std::size_t stride, std::uint32_t K, std::uint32_t rows, double* dots) {
  euclidDotsBody(x, cT, d, stride, K, rows, dots);
}

void euclidDotsPlain(const double* const* x, const double* cT, std::uint32_t d, std::size_t stride, std::uint32_t K,
                     std::uint32_t rows, double* dots) {
  euclidDotsBody(x, cT, d, stride, K, rows, dots);
}

// The centres whose lower bound is not greater than `upper` (a NaN lower
// bound keeps its centre).
[[gnu::target("avx2,fma")]] std::uint32_t euclidKeptAvx2(const RowBounds& b, const double* lower, std::uint32_t K,
                                                         std::uint32_t* candidates) {
  // Four bounds at a time, one bit per kept centre, 64 centres to a mask:
  // the row's few candidates are then read off the mask without a branch
  // per block.
  const __m256d up = _mm256_set1_pd(b.upper);
  std::uint32_t count = 0, j = 0;
  while (j + 4 <= K) {
    const std::uint32_t first = j;
    std::uint64_t keep = 0;
    for (; j + 4 <= K && j - first < 64; j += 4)
      keep |= static_cast<std::uint64_t>(_mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(lower + j), up, _CMP_NGT_UQ)))
              << (j - first);
    while (keep != 0) {
      candidates[count++] = first + static_cast<std::uint32_t>(__builtin_ctzll(keep));
      keep &= keep - 1;
    }
  }
  for (; j < K; ++j)
    if (!(lower[j] > b.upper)) candidates[count++] = j;
  return count;
}

[[gnu::target("avx2,fma")]] std::uint32_t euclidCandidatesAvx2(double xx, const double* dots, const double* norms,
                                                               std::uint32_t K, double slack, double* lower,
                                                               std::uint32_t* candidates) {
  const RowBounds b = euclidBoundsBody<false>(xx, dots, norms, K, slack, lower);
  if (euclidAllCandidates(xx, b)) return euclidEveryCentre(K, candidates);
  return euclidKeptAvx2(b, lower, K, candidates);
}

[[gnu::target("avx2,fma")]] std::uint32_t euclidCandidatesTwoAvx2(double xx, const double* dots, const double* norms,
                                                                  std::uint32_t K, double slack, double* lower,
                                                                  std::uint32_t* candidates) {
  const RowBounds b = euclidBoundsBody<true>(xx, dots, norms, K, slack, lower);
  if (euclidAllCandidates(xx, b)) return euclidEveryCentre(K, candidates);
  return euclidKeptAvx2(b, lower, K, candidates);
}

std::uint32_t euclidKeptPlain(const RowBounds& b, const double* lower, std::uint32_t K, std::uint32_t* candidates) {
  std::uint32_t count = 0;
  for (std::uint32_t j = 0; j < K; ++j)
    if (!(lower[j] > b.upper)) candidates[count++] = j;
  return count;
}

std::uint32_t euclidCandidatesPlain(double xx, const double* dots, const double* norms, std::uint32_t K, double slack,
                                    double* lower, std::uint32_t* candidates) {
  const RowBounds b = euclidBoundsBody<false>(xx, dots, norms, K, slack, lower);
  if (euclidAllCandidates(xx, b)) return euclidEveryCentre(K, candidates);
  return euclidKeptPlain(b, lower, K, candidates);
}

std::uint32_t euclidCandidatesTwoPlain(double xx, const double* dots, const double* norms, std::uint32_t K,
                                       double slack, double* lower, std::uint32_t* candidates) {
  const RowBounds b = euclidBoundsBody<true>(xx, dots, norms, K, slack, lower);
  if (euclidAllCandidates(xx, b)) return euclidEveryCentre(K, candidates);
  return euclidKeptPlain(b, lower, K, candidates);
}

bool hasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

const bool kAvx2 = hasAvx2();
const EuclidDotsFn euclidDots = kAvx2 ? euclidDotsAvx2 : euclidDotsPlain;
const EuclidCandidatesFn euclidCandidates = kAvx2 ? euclidCandidatesAvx2 : euclidCandidatesPlain;
const EuclidCandidatesFn euclidCandidatesTwo = kAvx2 ? euclidCandidatesTwoAvx2 : euclidCandidatesTwoPlain;

// Rounding bound of the expansion, generously: 16 (d + 4) eps (|x|^2 + |c|^2).
double euclidSlack(std::uint32_t d) { return 16.0 * (d + 4) * std::numeric_limits<double>::epsilon(); }

}  // namespace

EuclideanNearest::EuclideanNearest(const double* centres, std::uint32_t K, std::uint32_t d, std::uint32_t stride)
    : m_centres(centres),
      m_K(K),
      m_d(d),
      m_stride(stride),
      m_width((K + kCols - 1) / kCols * kCols),
      m_transposed(static_cast<std::size_t>(m_width) * d, 0.0),
      m_norms(K) {
  for (std::uint32_t j = 0; j < K; ++j) {
    double s = 0.0;
    for (std::uint32_t k = 0; k < d; ++k) {
      const double v = centres[static_cast<std::size_t>(j) * stride + k];
      m_transposed[static_cast<std::size_t>(k) * m_width + j] = v;
      s += v * v;
    }
    m_norms[j] = s;
  }
}

void EuclideanNearest::assign(const double* x, std::uint64_t begin, std::uint64_t end, std::uint32_t* cluster,
                              double* distance) const {
  const std::uint32_t K = m_K, d = m_d;
  // The products with the centres in blocks of eight and one of four (the
  // transposed centres are zero past K up to whole blocks of eight).
  const std::uint32_t width = std::min(m_width, (K + kCols / 2 - 1) / (kCols / 2) * (kCols / 2));
  const double slack = euclidSlack(d);
  std::vector<double> dots(static_cast<std::size_t>(kRows) * width), lower(K);
  // The candidates of a block's rows one after the other, with their rows and
  // centres for the exact distances of the whole block at once.
  const std::size_t most = static_cast<std::size_t>(kRows) * K;
  std::vector<std::uint32_t> candidates(most);
  std::vector<const double*> pairRow(most), pairCentre(most);
  std::vector<double> exact(most);
  for (std::uint64_t r = begin; r < end; r += kRows) {
    const std::uint32_t rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(kRows, end - r));
    const double* x4[kRows];
    for (std::uint32_t i = 0; i < rows; ++i) x4[i] = x + (r + i) * d;
    euclidDots(x4, m_transposed.data(), d, m_width, width, rows, dots.data());
    double xx[kRows];
    euclidSquares(x4, rows, d, xx);
    std::uint32_t first[kRows + 1];
    first[0] = 0;
    for (std::uint32_t i = 0; i < rows; ++i) {
      std::uint32_t* mine = candidates.data() + first[i];
      const std::uint32_t count = euclidCandidates(xx[i], dots.data() + static_cast<std::size_t>(i) * width,
                                                   m_norms.data(), K, slack, lower.data(), mine);
      for (std::uint32_t c = 0; c < count; ++c) {
        pairRow[first[i] + c] = x4[i];
        pairCentre[first[i] + c] = m_centres + static_cast<std::size_t>(mine[c]) * m_stride;
      }
      first[i + 1] = first[i] + count;
    }
    euclidExactPairs(pairRow.data(), pairCentre.data(), first[rows], d, exact.data());
    for (std::uint32_t i = 0; i < rows; ++i) {
      std::uint32_t best = 0;
      double bestD = 0.0;
      for (std::uint32_t c = first[i]; c < first[i + 1]; ++c) {
        const double v = exact[c];
        if (c == first[i] || v < bestD) {
          bestD = v;
          best = candidates[c];
        }
      }
      cluster[r + i] = best;
      distance[r + i] = bestD;
    }
  }
}

void EuclideanNearest::nearestTwo(const double* x, const RowRange* rows, std::size_t count, NearestTwo* out) const {
  const std::uint32_t K = m_K, d = m_d, width = m_width;
  const double slack = euclidSlack(d);
  std::vector<double> dots(static_cast<std::size_t>(kRows) * width), lower(K);
  std::vector<std::uint32_t> candidates(K);
  const double none = std::numeric_limits<double>::max();
  for (std::size_t i = 0; i < count; i += kRows) {
    const std::uint32_t block = static_cast<std::uint32_t>(std::min<std::size_t>(kRows, count - i));
    // One product over the centres any of the rows needs, in whole blocks of eight.
    const double* x4[kRows];
    std::uint32_t from = K, to = 0;
    for (std::uint32_t r = 0; r < block; ++r) {
      x4[r] = x + rows[i + r].row * d;
      from = std::min(from, rows[i + r].from);
      to = std::max(to, std::min(rows[i + r].to, K));
    }
    if (from >= to) {
      for (std::uint32_t r = 0; r < block; ++r) out[i + r] = {K, K, none, none};
      continue;
    }
    const std::uint32_t j0 = from / kCols * kCols, j1 = std::min(width, (to + kCols - 1) / kCols * kCols);
    euclidDots(x4, m_transposed.data() + j0, d, width, j1 - j0, block, dots.data());
    for (std::uint32_t r = 0; r < block; ++r) {
      const RowRange& q = rows[i + r];
      NearestTwo& o = out[i + r];
      o = {K, K, none, none};
      const std::uint32_t qTo = std::min(q.to, K);
      if (q.from >= qTo) continue;
      const double* row = x4[r];
      double xx = 0.0;
      for (std::uint32_t k = 0; k < d; ++k) xx += row[k] * row[k];
      const std::uint32_t n =
          euclidCandidatesTwo(xx, dots.data() + static_cast<std::size_t>(r) * (j1 - j0) + (q.from - j0),
                              m_norms.data() + q.from, qTo - q.from, slack, lower.data(), candidates.data());
      for (std::uint32_t c = 0; c < n; ++c) {
        const std::uint32_t j = q.from + candidates[c];
        const double v = euclidExact(row, m_centres + static_cast<std::size_t>(j) * m_stride, d);
        if (v < o.bestDistance) {
          o.second = o.best;
          o.secondDistance = o.bestDistance;
          o.best = j;
          o.bestDistance = v;
        } else if (v < o.secondDistance) {
          o.second = j;
          o.secondDistance = v;
        }
      }
    }
  }
}

}  // namespace ZFN_KIB
