// Prediction with a GLM model: the linear predictor of every row, the
// predicted mean or the linear predictor itself, standard errors by the delta
// method and confidence and prediction bounds; for an ordinal model the most
// probable class and its probability.
#pragma once

#include "Regression/GLM/GLMPredArgs.h"

namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class GLMPrediction {
public:
  GLMPrediction(const GLMPredArgs& args, qtk::allocator& alloc);

  // Fills predictions, and as far as asked standardErrors and the bounds
  // (ERR_KIB_BOOST when a quantile cannot be formed). Bounds mapped through
  // a decreasing inverse link are swapped back into lower <= upper.
  void predict();

  // sqrt(x_i' V x_i) of every row (x_i: c ones, then the design row), and
  // the bounds eta -+ q se (confidence) and eta -+ q sqrt(se^2 + phi)
  // (prediction) that the flags ask for. predict() replaces the prediction
  // bounds of a response (other than Gaussian with the identity link) by
  // mu -+ q sqrt(se_mu^2 + phi V(mu)) within the family's range.
  static void calcSE(const GLMPredArgs& args, const GLMVector& eta, const GLMVector& covariance, std::uint64_t n,
                     GLMVector& standardErrors, GLMVector& confidenceBounds, GLMVector& predictionBounds);

  GLMVector predictions;
  GLMVector standardErrors;
  GLMVector confidenceBounds;  // n lower bounds, then n upper bounds
  GLMVector predictionBounds;

  // The normal quantile at 1 - level / 2 for the Poisson, binomial, negative
  // binomial and ordinal families, Student's t with the residual degrees of
  // freedom for the Gaussian, gamma and inverse Gaussian ones, else 0.
  static double intervalQuantile(const GLMPredArgs& args);

private:
  void predictOrdinal(const GLMVector& eta);
  void responsePredictionBounds(const GLMVector& mu, const GLMVector& seMu, GLMVector& bounds) const;

  const GLMPredArgs& m_args;
};

}  // namespace ZFN_KIB
