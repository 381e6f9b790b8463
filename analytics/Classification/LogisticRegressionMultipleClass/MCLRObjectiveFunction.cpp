#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegressionMultipleClass/MCLRObjectiveFunction.h"

#include <algorithm>
#include <cmath>

#include "services/kibRunItems.h"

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

}  // namespace

double softmaxRows(const Eigen::MatrixXd& S, const std::int32_t* y, Eigen::MatrixXd& P, std::uint32_t threads,
                   qtk::allocator& allocator) {
  const auto n = static_cast<std::uint32_t>(S.rows());
  const auto K = static_cast<std::uint32_t>(S.cols() + 1);
  P.resize(S.rows(), S.cols() + 1);
  if (likelihoodInline(n, K, threads)) return softmaxRange(S, y, P, 0, S.rows());
  const std::uint32_t chunks = likelihoodChunkCount(n);
  std::vector<double> partial(chunks, 0.0);
  kibRunItems("calculate likelihood", threads, chunks, allocator, [&](std::uint32_t c) {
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
      m_runs(m_chunksPerRun > 0 ? (m_chunks + m_chunksPerRun - 1) / m_chunksPerRun : 0) {
  if (X.sparseCols() > 0) m_sparseRows = X.colSparse;
}

void MCLRObjectiveFunction::pass(const std::vector<double>& point) {
  using Idx = Eigen::Index;
  const Idx k1 = static_cast<Idx>(m_K) - 1, P = m_P;
  const std::size_t cells = static_cast<std::size_t>(P) * static_cast<std::size_t>(k1);
  const Eigen::Map<const Eigen::MatrixXd> W(point.data(), P, k1);
  m_chunkLoss.assign(m_chunks, 0.0);
  m_runGradient.assign(cells * m_runs, 0.0);
  const std::int32_t* y = m_y.data();
  const auto run = [&](std::uint32_t r) {
    // Scores, then in place the residuals P - Y, of one chunk.
    std::vector<double> work(static_cast<std::size_t>(kLikelihoodChunk) * (k1 + 2));
    double* G = m_runGradient.data() + cells * r;
    const std::uint32_t c1 = std::min(m_chunks, (r + 1) * m_chunksPerRun);
    for (std::uint32_t c = r * m_chunksPerRun; c < c1; ++c) {
      const std::uint32_t r0 = c * kLikelihoodChunk, len = std::min(kLikelihoodChunk, m_n - r0);
      const Idx L = len;
      double* S = work.data();
      m_X.rowBlockProduct(r0, len, W, m_sparseRows, S);
      Eigen::Map<Eigen::ArrayXXd> Sa(S, L, k1);
      Eigen::Map<Eigen::ArrayXd> top(S + L * k1, L), total(S + L * (k1 + 1), L);
      // The reference class's score 0 takes part in the maximum.
      top = Sa.col(0).max(0.0);
      for (Idx k = 1; k < k1; ++k) top = top.max(Sa.col(k));
      double own = 0;
      for (Idx i = 0; i < L; ++i) {
        const Idx k = y[r0 + i] - 1;
        if (k < k1) own += Sa(i, k);
      }
      total = (-top).exp();
      for (Idx k = 0; k < k1; ++k) {
        Sa.col(k) = (Sa.col(k) - top).exp();
        total += Sa.col(k);
      }
      m_chunkLoss[c] = (top + total.log()).sum() - own;
      total = total.inverse();
      for (Idx k = 0; k < k1; ++k) Sa.col(k) *= total;
      for (Idx i = 0; i < L; ++i) {
        const Idx k = y[r0 + i] - 1;
        if (k < k1) Sa(i, k) -= 1.0;
      }
      m_X.rowBlockProductATM(r0, len, S, static_cast<std::uint32_t>(k1), m_sparseRows, G);
    }
  };
  if (likelihoodInline(m_n, m_K, m_threads)) {
    for (std::uint32_t r = 0; r < m_runs; ++r) run(r);
  } else {
    kibRunItems("calculate likelihood", m_threads, m_runs, m_allocator, run);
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
