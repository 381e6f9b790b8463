/*
 * Evaluates the smooth part of the logistic-regression objective for the optimizers.
 * updateObjective forms z = X b, sums the row losses and leaves the probabilities in a member
 * vector; updateGradient and newtonDirection then read that vector instead of recomputing it.
 * Asking for either at a point whose value was not the last one evaluated would mix two points.
 * The L1 share of the penalty enters neither the value nor the gradient.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegression/LogRObjective.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "services/kibCommonFunction.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "Utilities/Optimization/LogisticLoss.h"
#include "Utilities/Optimization/NewtonLogistic.h"

namespace ZFN_KIB {
namespace LOGR {

namespace {
constexpr std::uint64_t kLogRSerialRows = 100000;
constexpr std::uint64_t kLogRChunkRows = 128;
}  // namespace

// The stores are declared before the maps, so each one is sized before its address goes into a
// map. Resizing a store later would leave its map pointing at freed memory. X is held by reference
// and must outlive this object.
ObjectFunction::ObjectFunction(const dense_sparse_matrix::DSMatrix& X, const Eigen::Ref<const Eigen::VectorXd>& y,
                               std::uint32_t threads, qtk::allocator& allocator, double lambda, double alpha)
    : m_X(X),
      m_y(y),
      m_threads(threads == 0 ? 1 : threads),
      m_allocator(allocator),
      m_lambda(lambda),
      m_alpha(alpha),
      m_linearStore(qtk::stl_allocator<double>(allocator)),
      m_probabilityStore(qtk::stl_allocator<double>(allocator)),
      m_gradientStore(qtk::stl_allocator<double>(allocator)),
      m_linearPredictor(bind(m_linearStore, X.rows())),
      m_probabilities(bind(m_probabilityStore, X.rows())),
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
  // rows [b, e) in 128-row chunks, each chunk's loss added to the sum
  auto chunkSum = [&](std::uint64_t b, std::uint64_t e) {
    double s = 0;
    for (std::uint64_t c = b; c < e; c += kLogRChunkRows) {
      const std::uint64_t m = std::min(kLogRChunkRows, e - c);
      s += logisticLossBlock(z.data() + c, y.data() + c, m, w.data() + c, wantProbabilities);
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
                  // Jobs claim chunks from a shared counter, so a slow job just takes fewer. With
                  // 100000 rows the last claim starts at 99968 and is cut to 32 rows. Chunks never
                  // overlap, so w needs no lock, and a job adds only to its own partial sum. Which
                  // job gets which chunk depends on timing, so the last digits of the sum can
                  // vary.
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
  const Eigen::Map<const Eigen::VectorXd> b(s.point.data(), static_cast<Eigen::Index>(m_X.cols()));
  dense_sparse_matrix::DSMatrix::matrixVectorProduct(m_X, b, m_linearPredictor, &m_allocator, m_threads);
  const double loss = calculateLogExpByParallel(m_linearPredictor, m_y, m_threads, m_allocator, m_probabilities, true);
  double ridge = 0;
  // With lambda 0.1, alpha 0.5 and the point (3, 1, 2), ridge is 1 + 4 = 5 and the value gains 0.5
  // * 0.1 * 0.5 * 5 = 0.125; the 3 at index 0 costs nothing.
  for (std::size_t j = 1; j < s.point.size(); ++j) ridge += s.point[j] * s.point[j];
  const double n = static_cast<double>(m_X.rows());
  s.value = (n > 0 ? loss / n : 0.0) + 0.5 * m_lambda * (1.0 - m_alpha) * ridge;
}

int ObjectFunction::updateGradient(State& s) {
  // X'(p - y), p - y formed tile by tile inside the product
  dense_sparse_matrix::DSMatrix::matrixVectorProductATV(m_X, m_probabilities, m_gradient, &m_allocator, m_threads,
                                                        dense_sparse_matrix::DSMatrix::TiledSum{m_y.data()});
  const Eigen::Index P = m_X.cols();
  const double n = static_cast<double>(m_X.rows());
  s.gradient.resize(s.point.size());
  const double mu = (1.0 - m_alpha) * m_lambda;
  // Entries of the point beyond the columns of X have no data part and get the ridge derivative
  // alone. With mu = 0.05 a coefficient of 2 adds 0.1.
  for (std::size_t j = 0; j < s.point.size(); ++j) {
    double g = static_cast<Eigen::Index>(j) < P ? m_gradient[static_cast<Eigen::Index>(j)] : 0.0;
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
