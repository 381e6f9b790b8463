#include "Utilities/Optimization/LogisticPass.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "Utilities/Matrix/ParallelRanges.h"
#include "Utilities/Matrix/VectorMathAvx2.h"

namespace ZFN_KIB {

// Named rather than anonymous: the sources of a unity batch share one
// anonymous namespace.
namespace logistic_pass {

constexpr std::uint64_t kPassBlockRows = 256;       // rows whose columns stay in cache between z and X'r
constexpr std::uint64_t kPassSegmentRows = 8192;    // least rows of one partial sum (one unit of work of a job)
constexpr std::uint64_t kPassMaxSegments = 1024;    // larger inputs get longer segments
constexpr std::uint64_t kPassSerialCells = 100000;  // below this many cells the pass runs on the calling thread

// Row i of a block: loss, sigma(z) and the residual in the stable form
// e = exp(-|z|), loss = max(z, 0) + log1p(e) - y z, p = 1 / (1 + e)
// (1 - that for z < 0).
inline double scalarRow(double z, double y, double& p) {
  const double e = std::exp(-std::abs(z));
  const double loss = (z > 0 ? z : 0.0) + std::log1p(e) - y * z;
  p = 1.0 / (1.0 + e);
  if (z < 0) p = 1.0 - p;
  return loss;
}

struct BlockArgs {
  const LogisticPassInput* in;
  std::uint64_t r0;
  std::uint64_t rows;
  double* z;  // kPassBlockRows scratch
  double* r;  // kPassBlockRows scratch (residuals)
  double* p;  // probabilities of the block's rows in the caller's vector, or null
  double* g;  // cols partial gradient (accumulated), or null
};

// The block's z before the products: its offsets, or zeros.
double* startBlock(const BlockArgs& a) {
  if (a.in->offset != nullptr)
    std::memcpy(a.z, a.in->offset + a.r0, a.rows * sizeof(double));
  else
    std::fill(a.z, a.z + a.rows, 0.0);
  return a.z;
}

// Plain form of one block; returns the block's loss.
double blockPlain(const BlockArgs& a) {
  const LogisticPassInput& in = *a.in;
  const std::uint64_t m = a.rows;
  double* z = startBlock(a);
  for (std::uint32_t j = 0; j < in.cols; ++j) {
    const double b = in.coefficients[j];
    const double* x = in.X + j * in.ld + a.r0;
    for (std::uint64_t i = 0; i < m; ++i) z[i] += b * x[i];
  }
  double loss = 0;
  for (std::uint64_t i = 0; i < m; ++i) {
    double p = 0;
    loss += scalarRow(z[i], in.labels[a.r0 + i], p);
    if (a.p != nullptr) a.p[i] = p;
    a.r[i] = p - in.labels[a.r0 + i];
  }
  if (a.g != nullptr)
    for (std::uint32_t j = 0; j < in.cols; ++j) {
      const double* x = in.X + j * in.ld + a.r0;
      double s = 0;
      for (std::uint64_t i = 0; i < m; ++i) s += x[i] * a.r[i];
      a.g[j] += s;
    }
  return loss;
}

#ifdef ZFN_VECTOR_MATH_AVX2

__attribute__((target("avx2,fma"))) double blockAvx2(const BlockArgs& a) {
  const LogisticPassInput& in = *a.in;
  const std::uint64_t m = a.rows;
  const std::uint64_t m4 = m & ~std::uint64_t{3};
  const std::uint32_t P = in.cols;
  double* z = startBlock(a);
  // z += X b, four columns at a time.
  std::uint32_t j = 0;
  for (; j + 4 <= P; j += 4) {
    const double* x0 = in.X + j * in.ld + a.r0;
    const double* x1 = x0 + in.ld;
    const double* x2 = x1 + in.ld;
    const double* x3 = x2 + in.ld;
    const __m256d b0 = _mm256_set1_pd(in.coefficients[j]), b1 = _mm256_set1_pd(in.coefficients[j + 1]);
    const __m256d b2 = _mm256_set1_pd(in.coefficients[j + 2]), b3 = _mm256_set1_pd(in.coefficients[j + 3]);
    std::uint64_t i = 0;
    for (; i < m4; i += 4) {
      __m256d v = _mm256_loadu_pd(z + i);
      v = _mm256_fmadd_pd(b0, _mm256_loadu_pd(x0 + i), v);
      v = _mm256_fmadd_pd(b1, _mm256_loadu_pd(x1 + i), v);
      v = _mm256_fmadd_pd(b2, _mm256_loadu_pd(x2 + i), v);
      v = _mm256_fmadd_pd(b3, _mm256_loadu_pd(x3 + i), v);
      _mm256_storeu_pd(z + i, v);
    }
    for (; i < m; ++i)
      z[i] += in.coefficients[j] * x0[i] + in.coefficients[j + 1] * x1[i] + in.coefficients[j + 2] * x2[i] +
              in.coefficients[j + 3] * x3[i];
  }
  for (; j < P; ++j) {
    const double* x = in.X + j * in.ld + a.r0;
    const __m256d b = _mm256_set1_pd(in.coefficients[j]);
    std::uint64_t i = 0;
    for (; i < m4; i += 4) _mm256_storeu_pd(z + i, _mm256_fmadd_pd(b, _mm256_loadu_pd(x + i), _mm256_loadu_pd(z + i)));
    for (; i < m; ++i) z[i] += in.coefficients[j] * x[i];
  }
  // Loss, sigma(z) and residuals.
  const double* y = in.labels + a.r0;
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  const __m256d signMask = _mm256_set1_pd(-0.0);
  __m256d lossAcc = zero;
  std::uint64_t i = 0;
  for (; i < m4; i += 4) {
    const __m256d zv = _mm256_loadu_pd(z + i), yv = _mm256_loadu_pd(y + i);
    const __m256d e = expNonPositiveAvx2(_mm256_or_pd(zv, signMask));  // exp(-|z|)
    const __m256d l = _mm256_fnmadd_pd(yv, zv, _mm256_add_pd(_mm256_max_pd(zv, zero), log1pUnitAvx2(e)));
    lossAcc = _mm256_add_pd(lossAcc, l);
    const __m256d w = _mm256_div_pd(one, _mm256_add_pd(one, e));
    const __m256d p = _mm256_blendv_pd(w, _mm256_sub_pd(one, w), _mm256_cmp_pd(zv, zero, _CMP_LT_OQ));
    if (a.p != nullptr) _mm256_storeu_pd(a.p + i, p);
    _mm256_storeu_pd(a.r + i, _mm256_sub_pd(p, yv));
  }
  double loss = hsumAvx2(lossAcc);
  for (; i < m; ++i) {
    double p = 0;
    loss += scalarRow(z[i], y[i], p);
    if (a.p != nullptr) a.p[i] = p;
    a.r[i] = p - y[i];
  }
  if (a.g == nullptr) return loss;
  // g += X' r, four columns at a time (the block's columns are still in cache).
  const double* r = a.r;
  j = 0;
  for (; j + 4 <= P; j += 4) {
    const double* x0 = in.X + j * in.ld + a.r0;
    const double* x1 = x0 + in.ld;
    const double* x2 = x1 + in.ld;
    const double* x3 = x2 + in.ld;
    __m256d s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    std::uint64_t k = 0;
    for (; k < m4; k += 4) {
      const __m256d rv = _mm256_loadu_pd(r + k);
      s0 = _mm256_fmadd_pd(_mm256_loadu_pd(x0 + k), rv, s0);
      s1 = _mm256_fmadd_pd(_mm256_loadu_pd(x1 + k), rv, s1);
      s2 = _mm256_fmadd_pd(_mm256_loadu_pd(x2 + k), rv, s2);
      s3 = _mm256_fmadd_pd(_mm256_loadu_pd(x3 + k), rv, s3);
    }
    double t0 = hsumAvx2(s0), t1 = hsumAvx2(s1), t2 = hsumAvx2(s2), t3 = hsumAvx2(s3);
    for (; k < m; ++k) {
      t0 += x0[k] * r[k];
      t1 += x1[k] * r[k];
      t2 += x2[k] * r[k];
      t3 += x3[k] * r[k];
    }
    a.g[j] += t0;
    a.g[j + 1] += t1;
    a.g[j + 2] += t2;
    a.g[j + 3] += t3;
  }
  for (; j < P; ++j) {
    const double* x = in.X + j * in.ld + a.r0;
    __m256d s = zero;
    std::uint64_t k = 0;
    for (; k < m4; k += 4) s = _mm256_fmadd_pd(_mm256_loadu_pd(x + k), _mm256_loadu_pd(r + k), s);
    double t = hsumAvx2(s);
    for (; k < m; ++k) t += x[k] * r[k];
    a.g[j] += t;
  }
  return loss;
}

#endif

// Rows of one segment: a multiple of the block, at least kPassSegmentRows,
// and so long that there are at most kPassMaxSegments (it depends on the row
// count only, so the sums do not depend on the thread count).
std::uint64_t segmentRows(std::uint64_t rows) {
  const std::uint64_t even = (rows + kPassMaxSegments - 1) / kPassMaxSegments;
  return std::max(kPassSegmentRows, (even + kPassBlockRows - 1) / kPassBlockRows * kPassBlockRows);
}

std::uint64_t jobCount(std::uint64_t rows, std::uint32_t cols, std::uint32_t threads, std::uint64_t segments) {
  const std::uint64_t cells = rows * std::max<std::uint32_t>(cols, 1);
  if (threads <= 1 || cells < kPassSerialCells) return 1;
  return std::max<std::uint64_t>(1, std::min<std::uint64_t>({threads, segments, kibWorkerCount()}));
}

// Runs seg(s) for every segment s: serially, or in host jobs that take
// segments through one counter.
template <class F>
void overSegments(std::uint64_t rows, std::uint32_t cols, std::uint32_t threads, std::uint64_t segments,
                  const char* name, F&& seg) {
  const std::uint64_t jobs = jobCount(rows, cols, threads, segments);
  if (jobs <= 1) {
    for (std::uint64_t s = 0; s < segments; ++s) seg(s);
    return;
  }
  std::atomic<std::uint64_t> next{0};
  runRanges(jobs, jobs, RangeJobTexts{name}, [&](std::uint64_t, std::uint64_t, std::uint64_t) {
    for (;;) {
      const std::uint64_t s = next.fetch_add(1);
      if (s >= segments) break;
      seg(s);
    }
  });
}

}  // namespace logistic_pass

void logisticLossGradientPass(const LogisticPassInput& in, LogisticPassOutput& out, std::uint32_t threads) {
  const std::uint32_t P = in.cols;
  const std::uint64_t n = in.rows;
  const std::uint64_t segRows = logistic_pass::segmentRows(n);
  const std::uint64_t segments = (n + segRows - 1) / segRows;
  const bool wantGradient = out.gradient != nullptr;
  const std::size_t stride = static_cast<std::size_t>(P) + 1;  // loss, then the gradient
  std::vector<double> partial(segments * stride, 0.0);
  const bool vector = vectorMathHasAvx2Fma();
  logistic_pass::overSegments(n, P, threads, segments, "ZFN_KIB::logisticLossGradientPass", [&](std::uint64_t s) {
    double zBuf[logistic_pass::kPassBlockRows];
    double rBuf[logistic_pass::kPassBlockRows];
    double* slot = partial.data() + s * stride;
    const std::uint64_t end = std::min(n, (s + 1) * segRows);
    for (std::uint64_t r0 = s * segRows; r0 < end; r0 += logistic_pass::kPassBlockRows) {
      logistic_pass::BlockArgs a{&in,
                                 r0,
                                 std::min(logistic_pass::kPassBlockRows, end - r0),
                                 zBuf,
                                 out.residuals != nullptr ? out.residuals + r0 : rBuf,
                                 out.probabilities != nullptr ? out.probabilities + r0 : nullptr,
                                 wantGradient ? slot + 1 : nullptr};
#ifdef ZFN_VECTOR_MATH_AVX2
      slot[0] += vector ? logistic_pass::blockAvx2(a) : logistic_pass::blockPlain(a);
#else
      (void)vector;
      slot[0] += logistic_pass::blockPlain(a);
#endif
    }
  });
  out.loss = 0;
  if (wantGradient) std::fill(out.gradient, out.gradient + P, 0.0);
  for (std::uint64_t s = 0; s < segments; ++s) {
    const double* slot = partial.data() + s * stride;
    out.loss += slot[0];
    if (wantGradient)
      for (std::uint32_t j = 0; j < P; ++j) out.gradient[j] += slot[1 + j];
  }
}

}  // namespace ZFN_KIB
