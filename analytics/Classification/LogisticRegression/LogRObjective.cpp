#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegression/LogRObjective.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "services/kibCommonFunction.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "Utilities/Optimization/LogisticPass.h"
#include "Utilities/Optimization/NewtonLogistic.h"

namespace ZFN_KIB {
namespace LOGR {

namespace {
constexpr std::uint64_t kLogRSerialRows = 100000;
constexpr std::uint64_t kLogRChunkRows = 128;
}  // namespace

ObjectFunction::ObjectFunction(const dense_sparse_matrix::DSMatrix& X, const Eigen::VectorXd& y, std::uint32_t threads,
                               qtk::allocator& allocator, double lambda, double alpha)
    : m_X(X),
      m_y(y),
      m_threads(threads == 0 ? 1 : threads),
      m_allocator(allocator),
      m_lambda(lambda),
      m_alpha(alpha),
      m_linearStore(qtk::stl_allocator<double>(allocator)),
      m_probabilityStore(qtk::stl_allocator<double>(allocator)),
      m_residualStore(qtk::stl_allocator<double>(allocator)),
      m_gradientStore(qtk::stl_allocator<double>(allocator)),
      m_linearPredictor(bind(m_linearStore, X.sparseCols() > 0 ? X.rows() : 0)),
      m_probabilities(bind(m_probabilityStore, X.rows())),
      m_residuals(bind(m_residualStore, X.sparseCols() > 0 ? X.rows() : 0)),
      m_gradient(bind(m_gradientStore, X.cols())) {}

ObjectFunction::WorkVector ObjectFunction::bind(OptimVector& store, Eigen::Index n) {
  store.assign(static_cast<std::size_t>(n), 0.0);
  return WorkVector(store.data(), n);
}

double ObjectFunction::calculateLogExpByParallel(const Eigen::Ref<const Eigen::VectorXd>& z,
                                                 const Eigen::Ref<const Eigen::VectorXd>& y, std::uint32_t threads,
                                                 qtk::allocator& allocator, Eigen::Ref<Eigen::VectorXd> w,
                                                 bool wantProbabilities) {
  const auto n = static_cast<std::uint64_t>(z.size());
  auto chunkSum = [&](std::uint64_t b, std::uint64_t e) {
    double s = 0;
    for (std::uint64_t i = b; i < e; ++i) {
      const auto k = static_cast<Eigen::Index>(i);
      s += rowLoss(z[k], y[k], wantProbabilities, w[k]);
    }
    return s;
  };
  if (n < kLogRSerialRows || threads <= 1) return chunkSum(0, n);
  const std::uint64_t jobs = std::max<std::uint64_t>(1, std::min<std::uint64_t>({threads, n, kibWorkerCount()}));
  qtk::vector<double> partial(jobs, 0.0, qtk::stl_allocator<double>(allocator));
  std::atomic<std::uint64_t> counter{0};
  runRanges(jobs, jobs,
            RangeJobTexts{"ZFN_KIB::LOGR::calculateSumJob", fixedDetails("calculateSumJob"), nullptr, &allocator},
            [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
              for (std::uint64_t job = b; job < e; ++job) {
                for (;;) {
                  const std::uint64_t old = counter.fetch_add(kLogRChunkRows);
                  if (old >= n) break;
                  partial[job] += chunkSum(old, std::min(n, old + kLogRChunkRows));
                }
              }
            });
  double sum = 0;
  for (const double p : partial) sum += p;
  return sum;
}

void ObjectFunction::updateObjective(State& s) {
  const Eigen::Index d = m_X.denseCols(), sp = m_X.sparseCols();
  // The sparse columns' part of z first; the pass adds it to the dense part.
  if (sp > 0) {
    const Eigen::Map<const Eigen::VectorXd> bs(s.point.data() + d, sp);
    m_linearPredictor.noalias() = m_X.colSparse * bs;
  }
  LogisticPassInput in;
  in.X = m_X.colDense.data();
  in.ld = static_cast<std::uint64_t>(m_X.colDense.rows());
  in.rows = m_X.rows();
  in.cols = static_cast<std::uint32_t>(d);
  in.coefficients = s.point.data();
  in.labels = m_y.data();
  in.offset = sp > 0 ? m_linearPredictor.data() : nullptr;
  LogisticPassOutput out;
  out.probabilities = m_probabilities.data();
  out.residuals = sp > 0 ? m_residuals.data() : nullptr;
  out.gradient = m_gradient.data();
  logisticLossGradientPass(in, out, m_threads);
  double ridge = 0;
  for (std::size_t j = 1; j < s.point.size(); ++j) ridge += s.point[j] * s.point[j];
  const double n = static_cast<double>(m_X.rows());
  s.value = (n > 0 ? out.loss / n : 0.0) + 0.5 * m_lambda * (1.0 - m_alpha) * ridge;
}

int ObjectFunction::updateGradient(State& s) {
  const Eigen::Index d = m_X.denseCols(), sp = m_X.sparseCols();
  if (sp > 0) m_gradient.tail(sp).noalias() = m_X.colSparse.transpose() * m_residuals;
  const double n = static_cast<double>(m_X.rows());
  s.gradient.resize(s.point.size());
  const double mu = (1.0 - m_alpha) * m_lambda;
  for (std::size_t j = 0; j < s.point.size(); ++j) {
    double g = static_cast<Eigen::Index>(j) < d + sp ? m_gradient[static_cast<Eigen::Index>(j)] : 0.0;
    g = n > 0 ? g / n : 0.0;
    if (j > 0) g += mu * s.point[j];
    s.gradient[j] = g;
  }
  return 0;
}

bool ObjectFunction::newtonDirection(State& s) {
  return newtonLogisticDirection(m_X, m_probabilities.data(), m_X.rows(), m_lambda, m_alpha, m_threads, s, nullptr,
                                 &m_allocator);
}

}  // namespace LOGR
}  // namespace ZFN_KIB
