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
      m_allocator(allocator) {}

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
  Eigen::MatrixXd R = m_Pr.leftCols(m_K - 1);
  for (std::uint32_t i = 0; i < m_n; ++i) {
    const std::int32_t c = m_y[i] - 1;
    if (c < static_cast<std::int32_t>(m_K) - 1) R(i, c) -= 1.0;
  }
  Eigen::MatrixXd G;
  dense_sparse_matrix::DSMatrix::matrixProductATM(m_X, R, G, &m_allocator, m_threads);
  const double inv = m_n > 0 ? 1.0 / static_cast<double>(m_n) : 0.0;
  Eigen::Map<Eigen::MatrixXd> g(s.gradient.data(), m_P, m_K - 1);
  const Eigen::Map<const Eigen::MatrixXd> W(s.point.data(), m_P, m_K - 1);
  g = G * inv;
  if (m_lambda != 0.0 && m_P > 1) g.bottomRows(m_P - 1) += m_lambda * W.bottomRows(m_P - 1);
  return 0;
}

}  // namespace mclr
}  // namespace ZFN_KIB
