/*
 * Computes a row's raw score t from its sparse entries and, for ordered categories, the
 * probability, loss and gradient that follow from t. CLogit::eval takes P from rankProbability and
 * the slopes from sigmoidSlope. Nothing here keeps state: coefficients and thresholds are passed
 * in and only read.
 */
#include "RecommenderSystem/FFM/FFMModel.h"

#include <algorithm>
#include <limits>

namespace ZFN_KIB {
namespace ffm {

double score(const Coeffs& w, const Xij* x, std::size_t m, double r) {
  const double s = std::sqrt(r);
  double t = 0.0;
  if (!w.linear.empty())
    for (std::size_t a = 0; a < m; ++a) t += w.linear[x[a].feature] * x[a].value * s;
  const std::size_t nField = w.nField, nK = w.nK;
  for (std::size_t a = 0; a < m; ++a) {
    for (std::size_t b = a + 1; b < m; ++b) {
      // Two entries of the same field pair up as well; both then use their vector for that shared
      // field.
      const double* p = &w.latent[(x[a].feature * nField + x[b].field) * nK];
      const double* q = &w.latent[(x[b].feature * nField + x[a].field) * nK];
      double dot = 0.0;
      for (std::size_t k = 0; k < nK; ++k) dot += p[k] * q[k];
      t += dot * x[a].value * x[b].value * r;
    }
  }
  return t;
}

double rankProbability(std::span<const double> theta, double t, std::size_t c) {
  const std::size_t nC = theta.size();
  // upper = sigma(theta_c - t) (1 for c = nC), lower = sigma(theta_{c-1} - t) (0 for c = 0).
  const bool hasUpper = c<nC, hasLower = c> 0;
  const double a = hasUpper ? theta[c] - t : std::numeric_limits<double>::infinity();
  const double b = hasLower ? theta[c - 1] - t : -std::numeric_limits<double>::infinity();
  // sigma(a) - sigma(b) = sigma(-b) - sigma(-a): use the side of the smaller values.
  if (hasUpper && hasLower && a + b > 0) return sigmoid(-b) - sigmoid(-a);
  const double up = hasUpper ? sigmoid(a) : 1.0;
  const double low = hasLower ? sigmoid(b) : 0.0;
  return up - low;
}

LossGrad CLogit::eval(std::span<const double> theta, double t, double y) {
  const auto c = static_cast<std::size_t>(y);
  const std::size_t nC = theta.size();
  // The floor keeps the logarithm and the division below finite when P comes out as zero.
  const double P = std::max(rankProbability(theta, t, c), std::numeric_limits<double>::min());
  // dP/dt is sb - sa, so -log P has the gradient (sa - sb) / P; an end category has no threshold
  // on one side and no slope from it.
  const double sa = c < nC ? sigmoidSlope(theta[c] - t) : 0.0;
  const double sb = c > 0 ? sigmoidSlope(theta[c - 1] - t) : 0.0;
  return {-std::log(P), (sa - sb) / P};
}

}  // namespace ffm
}  // namespace ZFN_KIB
