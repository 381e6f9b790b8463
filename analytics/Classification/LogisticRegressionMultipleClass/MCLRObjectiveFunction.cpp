#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegressionMultipleClass/MCLRObjectiveFunction.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Utilities/Matrix/ParallelRanges.h"
#include "Utilities/Matrix/VectorMathAvx2.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {
namespace mclr {

namespace {

using Idx = Eigen::Index;

// Rows [r0, r1) of P = softmax of (S, 0), one row at a time.
void softmaxRange(const Eigen::Ref<const Eigen::MatrixXd>& S, Eigen::Ref<Eigen::MatrixXd>& P, Idx r0, Idx r1) {
  const Idx k1 = S.cols();
  for (Idx i = r0; i < r1; ++i) {
    double t = 0.0;  // the reference class's score
    for (Idx j = 0; j < k1; ++j) t = std::max(t, S(i, j));
    double total = P(i, k1) = std::exp(-t);
    for (Idx j = 0; j < k1; ++j) total += P(i, j) = std::exp(S(i, j) - t);
    for (Idx j = 0; j <= k1; ++j) P(i, j) /= total;
  }
}

// -sum of ln P[i, y_i - 1] over the rows [r0, r1).
double ownLogRange(const Eigen::Ref<Eigen::MatrixXd>& P, const std::int32_t* y, Idx r0, Idx r1) {
  double sum = 0;
  for (Idx i = r0; i < r1; ++i) {
    const Idx c = y[i] - 1;
    eigen_assert(c >= 0 && c < P.cols());
    sum -= std::log(P(i, c));
  }
  return sum;
}

#ifdef ZFN_VECTOR_MATH_AVX2

// exp(x) for x <= 0, 0 where the plain exponential underflows to 0 (below
// about -745.13; the vector exponential stops at e^-708 otherwise), so that
// a row's own class has probability 0 on every CPU alike.
__attribute__((target("avx2,fma"))) inline __m256d expOrZeroAvx2(__m256d x) {
  const __m256d under = _mm256_cmp_pd(x, _mm256_set1_pd(-745.1332191019412), _CMP_LT_OQ);
  return _mm256_andnot_pd(under, expNonPositiveAvx2(x));
}

// softmaxRange four rows at a time (the rows past the last multiple of four
// one by one).
__attribute__((target("avx2,fma"))) void softmaxRangeAvx2(const Eigen::Ref<const Eigen::MatrixXd>& S,
                                                          Eigen::Ref<Eigen::MatrixXd>& P, Idx r0, Idx r1) {
  const Idx k1 = S.cols(), ldS = S.outerStride(), ldP = P.outerStride();
  const double* s = S.data();
  double* p = P.data();
  const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
  // The range's stretches of the columns, asked for at once: a job's ranges
  // are short and not consecutive, too short for the hardware to see the
  // streams.
  for (Idx k = 0; k <= k1; ++k)
    for (Idx j = r0; j < r1; j += 8) {
      if (k < k1) _mm_prefetch(reinterpret_cast<const char*>(s + k * ldS + j), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(p + k * ldP + j), _MM_HINT_T0);
    }
  Idx i = r0;
  for (; i + 4 <= r1; i += 4) {
    __m256d top = zero;
    for (Idx k = 0; k < k1; ++k) top = _mm256_max_pd(top, _mm256_loadu_pd(s + k * ldS + i));
    __m256d total = expOrZeroAvx2(_mm256_sub_pd(zero, top));
    _mm256_storeu_pd(p + k1 * ldP + i, total);
    for (Idx k = 0; k < k1; ++k) {
      const __m256d e = expOrZeroAvx2(_mm256_sub_pd(_mm256_loadu_pd(s + k * ldS + i), top));
      _mm256_storeu_pd(p + k * ldP + i, e);
      total = _mm256_add_pd(total, e);
    }
    const __m256d inv = _mm256_div_pd(one, total);
    for (Idx k = 0; k <= k1; ++k)
      _mm256_storeu_pd(p + k * ldP + i, _mm256_mul_pd(_mm256_loadu_pd(p + k * ldP + i), inv));
  }
  softmaxRange(S, P, i, r1);
}

// ownLogRange four rows at a time: each probability split into its binary
// exponent (added as an integer) and its mantissa in [1, 2) (multiplied
// into a running product per lane, whose log is taken once per 128 rows, the
// product staying below 2^32). Four rows of which one holds a probability
// that is 0, subnormal or not finite are taken one by one.
__attribute__((target("avx2,fma"))) double ownLogRangeAvx2(const Eigen::Ref<Eigen::MatrixXd>& P, const std::int32_t* y,
                                                           Idx r0, Idx r1) {
  const Idx K = P.cols(), ldP = P.outerStride();
  const double* p = P.data();
  const __m256i exponentBits = _mm256_set1_epi64x(0x7ff0000000000000LL);
  const __m256i mantissaBits = _mm256_set1_epi64x(0x000fffffffffffffLL);
  const __m256i oneBits = _mm256_set1_epi64x(0x3ff0000000000000LL);
  const __m256d one = _mm256_set1_pd(1.0);
  constexpr int kProductSteps = 32;
  __m256d logs = _mm256_setzero_pd(), product = one;
  __m256i exponents = _mm256_setzero_si256();
  std::int64_t vectorRows = 0;
  int steps = 0;
  double rest = 0;
  Idx i = r0;
  for (; i + 4 <= r1; i += 4) {
    double v[4];
    for (int l = 0; l < 4; ++l) {
      const Idx c = y[i + l] - 1;
      eigen_assert(c >= 0 && c < K);
      v[l] = p[c * ldP + i + l];
    }
    const __m256i bits = _mm256_castpd_si256(_mm256_loadu_pd(v));
    const __m256i e = _mm256_and_si256(bits, exponentBits);
    const __m256i bad =
        _mm256_or_si256(_mm256_cmpeq_epi64(e, _mm256_setzero_si256()), _mm256_cmpeq_epi64(e, exponentBits));
    if (!_mm256_testz_si256(bad, bad)) {
      for (const double x : v) rest -= std::log(x);
      continue;
    }
    exponents = _mm256_add_epi64(exponents, _mm256_srli_epi64(e, 52));
    product =
        _mm256_mul_pd(product, _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(bits, mantissaBits), oneBits)));
    vectorRows += 4;
    if (++steps == kProductSteps) {
      logs = _mm256_add_pd(logs, logAtLeastOneAvx2(product));
      product = one;
      steps = 0;
    }
  }
  logs = _mm256_add_pd(logs, logAtLeastOneAvx2(product));
  alignas(32) std::int64_t e[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(e), exponents);
  const std::int64_t power = e[0] + e[1] + e[2] + e[3] - 1023 * vectorRows;
  const double lnP = hsumAvx2(logs) + static_cast<double>(power) * 0.69314718055994530942;
  return rest - lnP + ownLogRange(P, y, i, r1);
}

#endif

// The likelihood jobs, as many as threads in the parallel context, show the
// same text as method and details.
constexpr const char* kLikelihoodJob = "calculate likelihood";

}  // namespace

double softmaxRows(const Eigen::MatrixXd& S, const std::int32_t* y, Eigen::MatrixXd& P, std::uint32_t threads,
                   qtk::allocator& allocator) {
  if (P.rows() != S.rows() || P.cols() != S.cols() + 1) P.resize(S.rows(), S.cols() + 1);
  return softmaxRows(Eigen::Ref<const Eigen::MatrixXd>(S), y, Eigen::Ref<Eigen::MatrixXd>(P), threads, allocator);
}

double softmaxRows(const Eigen::Ref<const Eigen::MatrixXd>& S, const std::int32_t* y, Eigen::Ref<Eigen::MatrixXd> P,
                   std::uint32_t threads, qtk::allocator& allocator) {
  const auto n = static_cast<std::uint32_t>(S.rows());
  const auto K = static_cast<std::uint32_t>(S.cols() + 1);
  eigen_assert(P.rows() == S.rows() && P.cols() == S.cols() + 1);
  const std::uint32_t chunks = likelihoodChunkCount(n);
  qtk::vector<double> partial(y != nullptr ? chunks : 0, 0.0, qtk::stl_allocator<double>(allocator));
  const bool vector = vectorMathHasAvx2Fma();
  (void)vector;
  const auto chunk = [&](std::uint64_t c) {
    const Idx r0 = static_cast<Idx>(c) * kLikelihoodChunk;
    const Idx r1 = std::min<Idx>(S.rows(), r0 + kLikelihoodChunk);
#ifdef ZFN_VECTOR_MATH_AVX2
    if (vector) {
      softmaxRangeAvx2(S, P, r0, r1);
      if (y != nullptr) partial[c] = ownLogRangeAvx2(P, y, r0, r1);
      return;
    }
#endif
    softmaxRange(S, P, r0, r1);
    if (y != nullptr) partial[c] = ownLogRange(P, y, r0, r1);
  };
  if (likelihoodInline(n, K, threads)) {
    for (std::uint32_t c = 0; c < chunks; ++c) chunk(c);
  } else {
    runClaimedItems(chunks, threads, namedJob(kLikelihoodJob, &allocator),
                    [&](std::uint64_t c, std::uint64_t) { chunk(c); });
  }
  double sum = 0;
  for (const double v : partial) sum += v;
  return sum;
}

MCLRObjectiveFunction::MCLRObjectiveFunction(const dense_sparse_matrix::DSMatrix& X, std::span<const std::int32_t> y,
                                             std::uint32_t K, double lambda, std::uint32_t threads,
                                             qtk::allocator& allocator)
    : m_X(X),
      m_y(y),
      m_K(K),
      m_P(X.cols()),
      m_n(X.rows()),
      m_lambda(lambda),
      m_threads(threads),
      m_allocator(allocator),
      m_store(qtk::stl_allocator<double>(allocator)) {
  const Idx n = m_n, k1 = K > 0 ? static_cast<Idx>(K) - 1 : 0;
  eigen_assert(y.size() == static_cast<std::size_t>(n));
  // Y, P, M and the gradient's residuals in one block of the allocator,
  // each starting on 16 bytes as a matrix of its own would (the vectorised
  // sums then add in the same order)
  const auto even = [](std::size_t c) { return (c + 1) & ~std::size_t(1); };
  const auto nK = even(static_cast<std::size_t>(n) * K),
             nk1 = even(static_cast<std::size_t>(n) * static_cast<std::size_t>(k1));
  kibRequireMemory(allocator, 8.0L * static_cast<long double>(2 * nK + 2 * nk1),
                   "multi-class logistic regression objective of " + std::to_string(n) + " rows");
  m_store.assign(2 * nK + 2 * nk1, 0.0);
  double* at = m_store.data();
  new (&m_Y) Eigen::Map<Eigen::MatrixXd>(at, n, K);
  new (&m_Pr) Eigen::Map<Eigen::MatrixXd>(at + nK, n, K);
  new (&m_M) Eigen::Map<Eigen::MatrixXd>(at + 2 * nK, n, k1);
  new (&m_R) Eigen::Map<Eigen::MatrixXd>(at + 2 * nK + nk1, n, k1);
  for (Idx i = 0; i < n; ++i) {
    const Idx c = y[static_cast<std::size_t>(i)] - 1;
    eigen_assert(c >= 0 && c < static_cast<Idx>(K));
    m_Y(i, c) = 1.0;
  }
}

void MCLRObjectiveFunction::updateObjective(State& s) {
  if (m_K < 2) {
    s.value = 0;
    return;
  }
  const Eigen::Map<const Eigen::MatrixXd> W(s.point.data(), m_P, m_K - 1);
  dense_sparse_matrix::DSMatrix::matrixProduct(m_X, W, m_M, &m_allocator, m_threads);
  const double loss = softmaxRows(m_M, m_y.data(), m_Pr, m_threads, m_allocator);
  double value = m_n > 0 ? loss / static_cast<double>(m_n) : 0.0;
  if (m_lambda != 0.0) value += 0.5 * m_lambda * (W.squaredNorm() - W.row(0).squaredNorm());
  s.value = value;
}

int MCLRObjectiveFunction::updateGradient(State& s) {
  if (s.gradient.empty() || m_K < 2) return 0;
  const Idx k1 = static_cast<Idx>(m_K) - 1;
  m_R = m_Pr.leftCols(k1) - m_Y.leftCols(k1);
  Eigen::MatrixXd G;
  dense_sparse_matrix::DSMatrix::matrixProductATM(m_X, m_R, G, &m_allocator, m_threads);
  const double inv = m_n > 0 ? 1.0 / static_cast<double>(m_n) : 0.0;
  Eigen::Map<Eigen::MatrixXd> g(s.gradient.data(), m_P, k1);
  const Eigen::Map<const Eigen::MatrixXd> W(s.point.data(), m_P, k1);
  g = G * inv;
  if (m_lambda != 0.0 && m_P > 1) g.bottomRows(m_P - 1) += m_lambda * W.bottomRows(m_P - 1);
  return 0;
}

}  // namespace mclr
}  // namespace ZFN_KIB
