/*
 * Learns weights by coordinate updates on one shared residual. Each sweep of train proposes a new
 * alpha, mu and S for every input as if only that one changed, scores the old and new alpha with
 * subobj_batch, and applies the single best proposal. It ends when the objective settles, no
 * proposal gains more than 1e-6, or 5000 sweeps have run; inputs never picked keep weight 0.
 */
#include "TimeSeries/RVM/BBFTrain.h"

#include <cmath>

namespace ZFN_KIB {

int BBFTrain::subobj_batch(std::vector<double>& o, const std::vector<double>& a, std::int64_t b, std::int64_t m,
                           const std::vector<double>& c, const std::vector<double>& d, const std::vector<double>& e) {
  for (std::int64_t i = 0; i < m; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const double g = a[k] + d[k];
    double f = c[k] - e[k] * e[k] / g;
    if (!(f >= 0)) f = 0;
    o[k] = -0.5 * static_cast<double>(b + m - 1) * std::log(f) + 0.5 * std::log(a[k] / g);
  }
  return 0;
}

std::vector<double> BBFTrain::train(const qtk::vector<double>& X, const qtk::vector<double>& y, std::uint64_t P,
                                    std::uint64_t N) {
  const double np = static_cast<double>(N + P);
  std::vector<double> d(P, 0.0), mu(P, 0.0), S(P, 1e-8), alpha(P, 1e8);
  for (std::uint64_t f = 0; f < P; ++f)
    for (std::uint64_t s = 0; s < N; ++s) d[f] += X[f * N + s] * X[f * N + s];
  qtk::vector<double> r(N, 0.0, X.get_allocator());
  // r is kept as prediction minus target: it starts at -y since all weights are 0, and each
  // accepted update adds just its own column's change.
  for (std::uint64_t s = 0; s < N; ++s) r[s] = -y[s];
  std::vector<double> q(P), A(P), alphaNew(P), muNew(P), SNew(P), jNew(P), jOld(P);
  double previous = -1e8;
  for (int sweep = 0; sweep < 5000 && P > 0; ++sweep) {
    double rr = 0;
    for (double v : r) rr += v * v;
    double Q = 0, logs = 0;
    for (std::uint64_t f = 0; f < P; ++f) {
      Q += d[f] * S[f] + alpha[f] * S[f] + alpha[f] * mu[f] * mu[f];
      logs += std::log(alpha[f] * S[f]);
    }
    const double objective = 0.5 * logs - 0.5 * np * std::log(Q + rr);
    if (std::fabs(objective - previous) < 1e-6) break;
    for (std::uint64_t f = 0; f < P; ++f) {
      double g = 0;
      for (std::uint64_t s = 0; s < N; ++s) g += r[s] * X[f * N + s];
      // Taking out d * mu gives the product with the residual as if input f had weight 0. For an
      // input of four ones and targets of 2, q is -8 and d is 4, so an alphaNew of 0 would give a
      // weight of 2.
      q[f] = g - d[f] * mu[f];
      const double R = rr - 2 * g * mu[f] + d[f] * mu[f] * mu[f];
      A[f] = Q + R - (alpha[f] * mu[f] * mu[f] + S[f] * (alpha[f] + d[f]));
      double rho = (d[f] * A[f] / (q[f] * q[f]) - 1) / (np - 2);
      if (rho < 0) rho = 0;
      // An all-zero input makes rho 0/0, and NaN fails this comparison, so the input gets 1e8, the
      // same alpha it started with.
      alphaNew[f] = rho < 0.999999 ? d[f] * rho / (1 - rho) : 1e8;
      muNew[f] = -q[f] / (d[f] + alphaNew[f]);
      SNew[f] = (A[f] / (d[f] + alphaNew[f]) - muNew[f] * muNew[f]) / (np - 1);
    }
    const std::int64_t n = static_cast<std::int64_t>(N), p = static_cast<std::int64_t>(P);
    subobj_batch(jNew, alphaNew, n, p, A, d, q);
    subobj_batch(jOld, alpha, n, p, A, d, q);
    double bestGain = -1e8;
    std::uint64_t best = P;
    for (std::uint64_t f = 0; f < P; ++f) {
      const double gain = jNew[f] - jOld[f];
      if (gain > bestGain) {
        bestGain = gain;
        best = f;
      }
    }
    if (best == P || bestGain <= 1e-6) break;
    const double change = muNew[best] - mu[best];
    alpha[best] = alphaNew[best];
    S[best] = SNew[best];
    mu[best] = muNew[best];
    for (std::uint64_t s = 0; s < N; ++s) r[s] += X[best * N + s] * change;
    previous = objective;
  }
  return mu;
}

}  // namespace ZFN_KIB
