#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/GLM/GLMPrediction.h"

#include <algorithm>
#include <cmath>

#include "Regression/GLM/GLMLink.h"
#include "Statistics/CommonFunctions/PValueCalc.h"
#include "Utilities/Matrix/EigenMatrixVectorOperation.h"

namespace ZFN_KIB {

GLMPrediction::GLMPrediction(const GLMPredArgs& args, qtk::allocator& alloc)
    : predictions(alloc), standardErrors(alloc), confidenceBounds(alloc), predictionBounds(alloc), m_args(args) {}

void GLMPrediction::calcSE(const GLMPredArgs& args, const GLMVector& eta, const GLMVector& covariance, std::uint64_t n,
                           GLMVector& standardErrors, GLMVector& confidenceBounds, GLMVector& predictionBounds) {
  using Idx = Eigen::Index;
  const std::uint64_t rows = args.numRows, c = args.numThresholds, p = args.numCovariates;
  Eigen::MatrixXd full(static_cast<Idx>(rows), static_cast<Idx>(n));
  full.leftCols(static_cast<Idx>(c)).setOnes();
  if (p > 0)
    full.rightCols(static_cast<Idx>(p)) =
        Eigen::Map<const Eigen::MatrixXd>(args.design->data(), static_cast<Idx>(rows), static_cast<Idx>(p));
  const Eigen::Map<const Eigen::MatrixXd> V(covariance.data(), static_cast<Idx>(n), static_cast<Idx>(n));
  Eigen::MatrixXd XV(static_cast<Idx>(rows), static_cast<Idx>(n));
  eigen_matrix_impl::matrixProduct(full, V, XV, 1);
  standardErrors.assign(rows, 0.0);
  for (std::uint64_t i = 0; i < rows; ++i)
    standardErrors[i] = std::sqrt(XV.row(static_cast<Idx>(i)).dot(full.row(static_cast<Idx>(i))));
  if (!args.outputConfidence && !args.outputPrediction) return;
  const double prob = 1.0 - 0.5 * args.significanceLevel;
  double q = 0.0;
  switch (args.family) {
    case FAMILY_POISSON:
    case FAMILY_BINOMIAL:
    case FAMILY_NEGATIVE_BINOMIAL:
    case FAMILY_ORDINAL:
      q = STAT::normalQuantile(prob);
      break;
    case FAMILY_GAUSSIAN:
    case FAMILY_GAMMA:
    case FAMILY_INVERSE_GAUSSIAN:
      q = STAT::tQuantile(static_cast<double>(args.residualDegree), prob);
      break;
    default:
      break;
  }
  const bool floorBounds = args.family == FAMILY_INVERSE_GAUSSIAN && args.link == LINK_INVSQ;
  auto fill = [&](GLMVector& bounds, auto spread) {
    bounds.assign(2 * rows, 0.0);
    for (std::uint64_t i = 0; i < rows; ++i) {
      const double s = spread(standardErrors[i]);
      bounds[i] = eta[i] - q * s;
      bounds[rows + i] = eta[i] + q * s;
    }
    if (floorBounds)
      for (double& b : bounds) b = std::max(b, 1e-8);
  };
  if (args.outputConfidence) fill(confidenceBounds, [](double se) { return se; });
  if (args.outputPrediction) fill(predictionBounds, [&](double se) { return std::sqrt(se * se + args.phi); });
}

void GLMPrediction::predictOrdinal(const GLMVector& eta) {
  const std::uint64_t n = m_args.numRows, c = m_args.numThresholds;
  const GLMVector& beta = *m_args.coefficients;
  const LinkFunc link = static_cast<LinkFunc>(m_args.link);
  predictions.assign(n, 0.0);
  standardErrors.assign(n, 0.0);
  if (link < LINK_IDENTITY || link > LINK_SQRT) return;
  for (std::uint64_t i = 0; i < n; ++i) {
    double previous = 0.0, best = 0.0;
    std::uint64_t choice = 0;
    for (std::uint64_t k = 0; k <= c; ++k) {
      const double F = k < c ? glmInverseLink(link, beta[k] - eta[i]) : 1.0;
      const double P = (c == 0) ? 1.0 : F - previous;
      previous = F;
      if (P > best) {
        best = P;
        choice = k;
      }
    }
    predictions[i] = static_cast<double>(choice);
    standardErrors[i] = best;
  }
}

void GLMPrediction::predict() {
  const std::uint64_t n = m_args.numRows, c = m_args.numThresholds, p = m_args.numCovariates;
  const GLMVector& beta = *m_args.coefficients;
  GLMVector eta(n, 0.0, predictions.get_allocator());
  for (std::uint64_t j = 0; j < p; ++j) {
    const double b = beta[c + j];
    const double* x = m_args.design->data() + j * n;
    for (std::uint64_t i = 0; i < n; ++i) eta[i] += x[i] * b;
  }
  if (m_args.family == FAMILY_ORDINAL) {
    predictOrdinal(eta);
    return;
  }
  for (double& e : eta) e += beta[0];
  const bool withSE =
      m_args.solver != SOLVER_COORDINATE_DESCENT && (m_args.outputConfidence || m_args.outputPrediction);
  if (withSE) calcSE(m_args, eta, *m_args.covariance, c + p, standardErrors, confidenceBounds, predictionBounds);
  if (m_args.predictType == GLM_PREDICT_LINK) {
    predictions = eta;
    return;
  }
  const LinkFunc link = static_cast<LinkFunc>(m_args.link);
  predictions.assign(n, 0.0);
  if (link < LINK_IDENTITY || link > LINK_SQRT) return;
  for (std::uint64_t i = 0; i < n; ++i) predictions[i] = glmInverseLink(link, eta[i]);
  if (!withSE) return;
  for (std::uint64_t i = 0; i < n; ++i) standardErrors[i] *= glmMeanDerivative(link, eta[i]);
  auto mapBounds = [&](GLMVector& bounds) {
    for (double& b : bounds) b = glmInverseLink(link, b);
    for (std::uint64_t i = 0; i < n && bounds.size() == 2 * n; ++i)
      if (bounds[i] > bounds[n + i]) std::swap(bounds[i], bounds[n + i]);
  };
  if (m_args.outputConfidence) mapBounds(confidenceBounds);
  if (m_args.outputPrediction) mapBounds(predictionBounds);
}

}  // namespace ZFN_KIB
