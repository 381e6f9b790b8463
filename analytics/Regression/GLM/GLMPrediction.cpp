/*
 * Predictions start from the design times the covariate coefficients, summed column by column. An
 * ordinal model then compares that sum with its thresholds, while any other model adds the
 * intercept and, if intervals are wanted, gets errors and bounds on the link scale from calcSE().
 * Unless the linear predictor itself was asked for, predict() next carries everything to the
 * response scale, and this order matters because the response bounds are built from means and
 * errors already converted. The arguments are held by reference and must outlive the object, whose
 * result vectors share one allocator.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/GLM/GLMPrediction.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Regression/GLM/GLMLink.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "Utilities/StatisticKernels/PValueCalc.h"
#include "Utilities/Matrix/EigenMatrixVectorOperation.h"

namespace ZFN_KIB {

GLMPrediction::GLMPrediction(const GLMPredArgs& args, qtk::allocator& alloc)
    : predictions(alloc), standardErrors(alloc), confidenceBounds(alloc), predictionBounds(alloc), m_args(args) {}

double GLMPrediction::intervalQuantile(const GLMPredArgs& args) {
  // The interval is two-sided, so half the level goes to each tail: a level of 0.05 gives prob
  // 0.975, a normal quantile of about 1.96.
  const double prob = 1.0 - 0.5 * args.significanceLevel;
  switch (args.family) {
    case FAMILY_POISSON:
    case FAMILY_BINOMIAL:
    case FAMILY_NEGATIVE_BINOMIAL:
    case FAMILY_ORDINAL:
      return STAT::normalQuantile(prob);
    case FAMILY_GAUSSIAN:
    case FAMILY_GAMMA:
    case FAMILY_INVERSE_GAUSSIAN:
      return STAT::tQuantile(static_cast<double>(args.residualDegree), prob);
    default:
      return 0.0;
  }
}

namespace {

// phi V(mu), the variance of one response around its mean (the negative
// binomial's phi is its size theta; theta 0 is the Poisson limit).
double responseVariance(const GLMPredArgs& a, double mu) {
  switch (a.family) {
    case FAMILY_GAUSSIAN:
      return a.phi;
    case FAMILY_POISSON:
      return a.phi * mu;
    case FAMILY_BINOMIAL:
      return a.phi * mu * (1.0 - mu);
    case FAMILY_GAMMA:
      return a.phi * mu * mu;
    case FAMILY_INVERSE_GAUSSIAN:
      return a.phi * mu * mu * mu;
    case FAMILY_NEGATIVE_BINOMIAL:
      // The test on phi avoids a division by zero. With mu 4 and theta 2 the variance is 4 + 16 /
      // 2 = 12.
      return a.phi > 0.0 ? mu + mu * mu / a.phi : mu;
    default:
      return 0.0;
  }
}

// The family's range of responses.
double clipToRange(const GLMPredArgs& a, double y) {
  // A symmetric interval can cross the edge of the range: a Poisson mean of 1 with half-width 2
  // would start at -1 and is cut to 0.
  switch (a.family) {
    case FAMILY_BINOMIAL:
      return std::clamp(y, 0.0, 1.0);
    case FAMILY_POISSON:
    case FAMILY_GAMMA:
    case FAMILY_INVERSE_GAUSSIAN:
    case FAMILY_NEGATIVE_BINOMIAL:
      return std::max(y, 0.0);
    default:
      return y;
  }
}

}  // namespace

void GLMPrediction::responsePredictionBounds(const GLMVector& mu, const GLMVector& seMu, GLMVector& bounds) const {
  const std::uint64_t n = m_args.numRows;
  const double q = intervalQuantile(m_args);
  bounds.assign(2 * n, 0.0);
  for (std::uint64_t i = 0; i < n; ++i) {
    // The uncertainty of the mean and the scatter of one response add as variances, so seMu must
    // already be on the response scale. The max keeps the root real where the variance function
    // turns negative: a binomial mean of 1.2, possible under the log link, gives 1.2 * (1 - 1.2) =
    // -0.24.
    const double s = std::sqrt(seMu[i] * seMu[i] + std::max(responseVariance(m_args, mu[i]), 0.0));
    bounds[i] = clipToRange(m_args, mu[i] - q * s);
    bounds[n + i] = clipToRange(m_args, mu[i] + q * s);
  }
}

void GLMPrediction::calcSE(const GLMPredArgs& args, const GLMVector& eta, const GLMVector& covariance, std::uint64_t n,
                           GLMVector& standardErrors, GLMVector& confidenceBounds, GLMVector& predictionBounds) {
  using Idx = Eigen::Index;
  // In this method n counts coefficients (c + p), while in predict() it counts rows.
  const std::uint64_t rows = args.numRows, c = args.numThresholds, p = args.numCovariates;
  // [1 X] and its product with V, both rows x n, in the allocator of the
  // results
  GLMVector fullBlock(rows * n, 0.0, standardErrors.get_allocator()), xvBlock(rows * n, 0.0, fullBlock.get_allocator());
  Eigen::Map<Eigen::MatrixXd> full(fullBlock.data(), static_cast<Idx>(rows), static_cast<Idx>(n));
  full.leftCols(static_cast<Idx>(c)).setOnes();
  // Without covariates the design pointer is not touched.
  if (p > 0)
    full.rightCols(static_cast<Idx>(p)) =
        Eigen::Map<const Eigen::MatrixXd>(args.design->data(), static_cast<Idx>(rows), static_cast<Idx>(p));
  // The map reads the caller's covariance in place, so it must hold n * n entries.
  const Eigen::Map<const Eigen::MatrixXd> V(covariance.data(), static_cast<Idx>(n), static_cast<Idx>(n));
  Eigen::Map<Eigen::MatrixXd> XV(xvBlock.data(), static_cast<Idx>(rows), static_cast<Idx>(n));
  kibPollCancel();
  eigen_matrix_impl::matrixProduct(full, V, XV, 1);
  kibPollCancel();
  standardErrors.assign(rows, 0.0);
  // Taking the dot product row by row yields just the diagonal of X V X' and avoids a rows x rows
  // matrix. For x = (1, 2) and V with variances 0.04 and 0.09 and covariance 0.01, xV is (0.06,
  // 0.19), the dot product 0.44 and the error about 0.663.
  for (std::uint64_t i = 0; i < rows; ++i)
    standardErrors[i] = std::sqrt(XV.row(static_cast<Idx>(i)).dot(full.row(static_cast<Idx>(i))));
  if (!args.outputConfidence && !args.outputPrediction) return;
  kibPollCancel();
  const double q = intervalQuantile(args);
  // The inverse-square link has the mean 1 / sqrt(eta), which needs a positive eta. The floor of
  // 1e-8 keeps a wide interval's lower end mappable.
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
  // With se 0.3 and phi 0.16 the spread is sqrt(0.09 + 0.16) = 0.5 instead of 0.3.
  if (args.outputPrediction) fill(predictionBounds, [&](double se) { return std::sqrt(se * se + args.phi); });
}

void GLMPrediction::predictOrdinal(const GLMVector& eta) {
  const std::uint64_t n = m_args.numRows, c = m_args.numThresholds;
  const GLMVector& beta = *m_args.coefficients;
  const LinkFunc link = static_cast<LinkFunc>(m_args.link);
  predictions.assign(n, 0.0);
  standardErrors.assign(n, 0.0);
  // A link code outside the range leaves the zeros just assigned.
  if (link < LINK_IDENTITY || link > LINK_SQRT) return;
  for (std::uint64_t i = 0; i < n; ++i) {
    double previous = 0.0, best = 0.0;
    std::uint64_t choice = 0;
    // c thresholds separate c + 1 classes, and the last cumulative probability is 1 by definition.
    // Cumulative values 0.2, 0.7 and 1 give class probabilities 0.2, 0.5 and 0.3, so class 1 is
    // chosen with 0.5.
    for (std::uint64_t k = 0; k <= c; ++k) {
      const double F = k < c ? glmInverseLink(link, beta[k] - eta[i]) : 1.0;
      const double P = (c == 0) ? 1.0 : F - previous;
      previous = F;
      // The strict comparison keeps the lower class on a tie.
      if (P > best) {
        best = P;
        choice = k;
      }
    }
    // The result is a zero-based class index, and standardErrors carries the probability of that
    // class, not an error.
    predictions[i] = static_cast<double>(choice);
    standardErrors[i] = best;
  }
}

void GLMPrediction::predict() {
  const std::uint64_t n = m_args.numRows, c = m_args.numThresholds, p = m_args.numCovariates;
  const GLMVector& beta = *m_args.coefficients;
  {
    // the linear predictor, the predictions and their standard errors, and
    // for the intervals the rows' [1 X] and its product with the
    // covariance (two blocks of a row per coefficient) and their bounds:
    // asked for before they are made
    const bool intervals = m_args.family != FAMILY_ORDINAL && m_args.solver != SOLVER_COORDINATE_DESCENT &&
                           (m_args.outputConfidence || m_args.outputPrediction);
    // Eight bytes for each double: three vectors, plus two blocks of c + p columns and four bound
    // columns for intervals. Ten coefficients with intervals need 8 * (3 + 20 + 4) = 216 bytes per
    // row. Floating point keeps the product with n from wrapping around.
    const long double perRow = 8.0L * (3.0L + (intervals ? 2.0L * static_cast<long double>(c + p) + 4.0L : 0.0L));
    kibRequireMemory(predictions.get_allocator().get_allocator(), perRow * static_cast<long double>(n),
                     "the predictions of " + std::to_string(n) + " rows" +
                         (intervals ? " and their intervals over " + std::to_string(c + p) + " coefficients" : ""));
  }
  GLMVector eta(n, 0.0, predictions.get_allocator());
  for (std::uint64_t j = 0; j < p; ++j) {
    kibPollCancel();
    // The intercepts come first in beta, so covariate j sits at c + j.
    const double b = beta[c + j];
    const double* x = m_args.design->data() + j * n;
    for (std::uint64_t i = 0; i < n; ++i) eta[i] += x[i] * b;
  }
  // This branch has to precede the addition of beta[0], because the ordinal model subtracts eta
  // from each threshold in turn.
  if (m_args.family == FAMILY_ORDINAL) {
    predictOrdinal(eta);
    return;
  }
  kibPollCancel();
  for (double& e : eta) e += beta[0];
  const bool withSE =
      m_args.solver != SOLVER_COORDINATE_DESCENT && (m_args.outputConfidence || m_args.outputPrediction);
  // The covariance is dereferenced only here, so a model without standard errors can leave it
  // null.
  if (withSE) calcSE(m_args, eta, *m_args.covariance, c + p, standardErrors, confidenceBounds, predictionBounds);
  kibPollCancel();
  // Leaving here keeps the errors and bounds on the link scale, matching the predictions.
  if (m_args.predictType == GLM_PREDICT_LINK) {
    predictions = eta;
    return;
  }
  const LinkFunc link = static_cast<LinkFunc>(m_args.link);
  predictions.assign(n, 0.0);
  if (link < LINK_IDENTITY || link > LINK_SQRT) return;
  for (std::uint64_t i = 0; i < n; ++i) predictions[i] = glmInverseLink(link, eta[i]);
  if (!withSE) return;
  kibPollCancel();
  // By the delta method an error on the link scale is multiplied by the slope of the mean: under
  // the log link with mean 20, an error of 0.1 becomes 2.
  for (std::uint64_t i = 0; i < n; ++i) standardErrors[i] *= glmMeanDerivative(link, eta[i]);
  auto mapBounds = [&](GLMVector& bounds) {
    // Under the reciprocal link the bounds 2 and 4 become 0.5 and 0.25, which the next loop
    // exchanges.
    for (double& b : bounds) b = glmInverseLink(link, b);
    for (std::uint64_t i = 0; i < n && bounds.size() == 2 * n; ++i)
      if (bounds[i] > bounds[n + i]) std::swap(bounds[i], bounds[n + i]);
  };
  if (m_args.outputConfidence) mapBounds(confidenceBounds);
  kibPollCancel();
  // Prediction bounds of a response: Gaussian with the identity link as
  // computed (the same on both scales); any other model on the response
  // scale from the family's variance, mu -+ q sqrt(se_mu^2 + phi V(mu)),
  // within the family's range (the dispersion added on the link scale would
  // give a Poisson mean of 40 the bounds 5.6 and 285).
  if (m_args.outputPrediction) {
    // responsePredictionBounds() refills the vector from scratch, discarding the link-scale bounds
    // of calcSE().
    if (m_args.family == FAMILY_GAUSSIAN && link == LINK_IDENTITY)
      mapBounds(predictionBounds);
    else
      responsePredictionBounds(predictions, standardErrors, predictionBounds);
  }
}

}  // namespace ZFN_KIB
