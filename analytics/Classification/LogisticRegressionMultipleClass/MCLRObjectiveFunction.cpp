#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegressionMultipleClass/MCLRObjectiveFunction.h"

#include <algorithm>
#include <cmath>

#include "Utilities/Matrix/VectorMathAvx2.h"
#include "Utilities/Matrix/ParallelRanges.h"

namespace ZFN_KIB {
namespace mclr {

namespace {

double softmaxRange(const Eigen::MatrixXd& S, const std::int32_t* y, Eigen::MatrixXd& P, Eigen::Index r0,
                    Eigen::Index r1) {
  const Eigen::Index k1 = S.cols();
  double sum = 0;
  for (Eigen::Index i = r0; i < r1; ++i) {
    double t = 0.0;  // the reference class's score
    for (Eigen::Index j = 0; j < k1; ++j) t = std::max(t, S(i, j));
    double total = std::exp(-t);
    P(i, k1) = total;
    for (Eigen::Index j = 0; j < k1; ++j) total += P(i, j) = std::exp(S(i, j) - t);
    for (Eigen::Index j = 0; j <= k1; ++j) P(i, j) /= total;
    if (y != nullptr) {
      const Eigen::Index c = y[i] - 1;
      sum += t + std::log(total) - (c < k1 ? S(i, c) : 0.0);
    }
  }
  return sum;
}

// One chunk's scores S (L x k1, column-major) into the residuals P - Y of
// its first k1 classes, in place; returns the chunk's likelihood sum
// sum_i (t_i + log total_i - score of the row's class), t_i the row's
// largest score with the reference's 0 among them.
double chunkResiduals(double* S, Eigen::Index L, Eigen::Index k1, const std::int32_t* y, double* work) {
  using Idx = Eigen::Index;
  Eigen::Map<Eigen::ArrayXXd> Sa(S, L, k1);
  Eigen::Map<Eigen::ArrayXd> top(work, L), total(work + L, L);
  top = Sa.col(0).max(0.0);
  for (Idx k = 1; k < k1; ++k) top = top.max(Sa.col(k));
  double own = 0;
  for (Idx i = 0; i < L; ++i) {
    const Idx k = y[i] - 1;
    if (k < k1) own += Sa(i, k);
  }
  total = (-top).exp();
  for (Idx k = 0; k < k1; ++k) {
    Sa.col(k) = (Sa.col(k) - top).exp();
    total += Sa.col(k);
  }
  const double loss = (top + total.log()).sum() - own;
  total = total.inverse();
  for (Idx k = 0; k < k1; ++k) Sa.col(k) *= total;
  for (Idx i = 0; i < L; ++i) {
    const Idx k = y[i] - 1;
    if (k < k1) Sa(i, k) -= 1.0;
  }
  return loss;
}

#ifdef ZFN_VECTOR_MATH_AVX2

// chunkResiduals four rows at a time (the rows past the last multiple of
// four one by one).
__attribute__((target("avx2,fma"))) double chunkResidualsAvx2(double* S, Eigen::Index L, Eigen::Index k1,
                                                              const std::int32_t* y) {
  using Idx = Eigen::Index;
  const Idx L4 = L & ~Idx{3};
  double own = 0;
  for (Idx i = 0; i < L; ++i) {
    const Idx k = y[i] - 1;
    if (k < k1) own += S[k * L + i];
  }
  const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
  // The sum of log(total) over rows as the log of their product, taken
  // every kProductRows rows (totals lie in [1, K], the product stays finite).
  constexpr Idx kProductRows = 32;
  __m256d lossAcc = zero, product = one;
  for (Idx i = 0; i < L4; i += 4) {
    __m256d top = zero;
    for (Idx k = 0; k < k1; ++k) top = _mm256_max_pd(top, _mm256_loadu_pd(S + k * L + i));
    __m256d total = expNonPositiveAvx2(_mm256_sub_pd(zero, top));
    for (Idx k = 0; k < k1; ++k) {
      const __m256d e = expNonPositiveAvx2(_mm256_sub_pd(_mm256_loadu_pd(S + k * L + i), top));
      _mm256_storeu_pd(S + k * L + i, e);
      total = _mm256_add_pd(total, e);
    }
    // total >= 1: the row's largest term is exp(0).
    lossAcc = _mm256_add_pd(lossAcc, top);
    product = _mm256_mul_pd(product, total);
    if ((i + 4) % kProductRows == 0 || i + 4 == L4) {
      lossAcc = _mm256_add_pd(lossAcc, logAtLeastOneAvx2(product));
      product = one;
    }
    const __m256d inv = _mm256_div_pd(one, total);
    for (Idx k = 0; k < k1; ++k) _mm256_storeu_pd(S + k * L + i, _mm256_mul_pd(_mm256_loadu_pd(S + k * L + i), inv));
  }
  double loss = hsumAvx2(lossAcc);
  for (Idx i = L4; i < L; ++i) {
    double top = 0;
    for (Idx k = 0; k < k1; ++k) top = std::max(top, S[k * L + i]);
    double total = std::exp(-top);
    for (Idx k = 0; k < k1; ++k) total += S[k * L + i] = std::exp(S[k * L + i] - top);
    loss += top + std::log(total);
    for (Idx k = 0; k < k1; ++k) S[k * L + i] /= total;
  }
  for (Idx i = 0; i < L; ++i) {
    const Idx k = y[i] - 1;
    if (k < k1) S[k * L + i] -= 1.0;
  }
  return loss - own;
}

#endif

// The likelihood jobs, as many as threads in the parallel context, show the
// same text as method and details.
const RangeJobTexts kLikelihoodJob = namedJob("calculate likelihood");

}  // namespace

double softmaxRows(const Eigen::MatrixXd& S, const std::int32_t* y, Eigen::MatrixXd& P, std::uint32_t threads,
                   qtk::allocator& allocator) {
  const auto n = static_cast<std::uint32_t>(S.rows());
  const auto K = static_cast<std::uint32_t>(S.cols() + 1);
  P.resize(S.rows(), S.cols() + 1);
  if (likelihoodInline(n, K, threads)) return softmaxRange(S, y, P, 0, S.rows());
  const std::uint32_t chunks = likelihoodChunkCount(n);
  std::vector<double> partial(chunks, 0.0);
  (void)allocator;
  runClaimedItems(chunks, threads, kLikelihoodJob, [&](std::uint64_t c, std::uint64_t) {
    const Eigen::Index r0 = static_cast<Eigen::Index>(c) * kLikelihoodChunk;
    const Eigen::Index r1 = std::min<Eigen::Index>(S.rows(), r0 + kLikelihoodChunk);
    partial[c] = softmaxRange(S, y, P, r0, r1);
  });
  double sum = 0;
  for (const double v : partial) sum += v;
  return sum;
}

MCLRObjectiveFunction::MCLRObjectiveFunction(const dense_sparse_matrix::DSMatrix& X, const std::vector<std::int32_t>& y,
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
      m_chunks(likelihoodChunkCount(X.rows())),
      m_chunksPerRun((m_chunks + kLikelihoodRuns - 1) / kLikelihoodRuns),
      m_runs(m_chunksPerRun > 0 ? (m_chunks + m_chunksPerRun - 1) / m_chunksPerRun : 0),
      m_chunkLoss(qtk::stl_allocator<double>(allocator)),
      m_runGradient(qtk::stl_allocator<double>(allocator)),
      m_passPoint(qtk::stl_allocator<double>(allocator)),
      m_gradientSum(qtk::stl_allocator<double>(allocator)) {
  if (X.sparseCols() > 0) m_sparseRows = X.colSparse;
}

void MCLRObjectiveFunction::pass(const OptimVector& point) {
  using Idx = Eigen::Index;
  const Idx k1 = static_cast<Idx>(m_K) - 1, P = m_P;
  const std::size_t cells = static_cast<std::size_t>(P) * static_cast<std::size_t>(k1);
  const Eigen::Map<const Eigen::MatrixXd> W(point.data(), P, k1);
  m_chunkLoss.assign(m_chunks, 0.0);
  m_runGradient.assign(cells * m_runs, 0.0);
  const std::int32_t* y = m_y.data();
  const bool vector = vectorMathHasAvx2Fma();
  (void)vector;
  const auto run = [&](std::uint32_t r) {
    // Scores, then in place the residuals P - Y, of one chunk.
    OptimVector work(static_cast<std::size_t>(kLikelihoodChunk) * (k1 + 2), 0.0,
                     qtk::stl_allocator<double>(m_allocator));
    double* G = m_runGradient.data() + cells * r;
    const std::uint32_t c1 = std::min(m_chunks, (r + 1) * m_chunksPerRun);
    for (std::uint32_t c = r * m_chunksPerRun; c < c1; ++c) {
      const std::uint32_t r0 = c * kLikelihoodChunk, len = std::min(kLikelihoodChunk, m_n - r0);
      const Idx L = len;
      double* S = work.data();
      m_X.rowBlockProduct(r0, len, W, m_sparseRows, S);
#ifdef ZFN_VECTOR_MATH_AVX2
      if (vector)
        m_chunkLoss[c] = chunkResidualsAvx2(S, L, k1, y + r0);
      else
#endif
        m_chunkLoss[c] = chunkResiduals(S, L, k1, y + r0, S + L * k1);
      m_X.rowBlockProductATM(r0, len, S, static_cast<std::uint32_t>(k1), m_sparseRows, G);
    }
  };
  if (likelihoodInline(m_n, m_K, m_threads)) {
    for (std::uint32_t r = 0; r < m_runs; ++r) run(r);
  } else {
    runClaimedItems(m_runs, m_threads, kLikelihoodJob,
                    [&](std::uint64_t r, std::uint64_t) { run(static_cast<std::uint32_t>(r)); });
  }
  m_loss = 0;
  for (const double v : m_chunkLoss) m_loss += v;
  m_gradientSum.assign(cells, 0.0);
  for (std::uint32_t r = 0; r < m_runs; ++r) {
    const double* g = m_runGradient.data() + cells * r;
    for (std::size_t i = 0; i < cells; ++i) m_gradientSum[i] += g[i];
  }
  m_passPoint = point;
  m_passed = true;
}

void MCLRObjectiveFunction::updateObjective(State& s) {
  if (m_K < 2) {
    s.value = 0;
    return;
  }
  pass(s.point);
  const Eigen::Map<const Eigen::MatrixXd> W(s.point.data(), m_P, m_K - 1);
  double value = m_n > 0 ? m_loss / static_cast<double>(m_n) : 0.0;
  if (m_lambda != 0.0) value += 0.5 * m_lambda * (W.squaredNorm() - W.row(0).squaredNorm());
  s.value = value;
}

int MCLRObjectiveFunction::updateGradient(State& s) {
  if (s.gradient.empty() || m_K < 2) return 0;
  if (!m_passed || m_passPoint != s.point) pass(s.point);
  const double inv = m_n > 0 ? 1.0 / static_cast<double>(m_n) : 0.0;
  Eigen::Map<Eigen::MatrixXd> g(s.gradient.data(), m_P, m_K - 1);
  const Eigen::Map<const Eigen::MatrixXd> W(s.point.data(), m_P, m_K - 1);
  g = Eigen::Map<const Eigen::MatrixXd>(m_gradientSum.data(), m_P, m_K - 1) * inv;
  if (m_lambda != 0.0 && m_P > 1) g.bottomRows(m_P - 1) += m_lambda * W.bottomRows(m_P - 1);
  return 0;
}

}  // namespace mclr
}  // namespace ZFN_KIB
