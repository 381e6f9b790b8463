/*
 * Turns the gradient and the history kept in the State records into current.direction. The
 * quasi-Newton methods first learn from the last step, the difference between current and
 * previous, and then apply their inverse Hessian estimate to a gradient. The orthant-wise classes
 * replace only that last gradient, through a virtual method; the history is still built from plain
 * gradients. So previous must still hold the start of the last step when a direction is updated.
 */
#include "Utilities/Optimization/SearchDirection.h"

#include <algorithm>
#include <cmath>

namespace ZFN_KIB {

bool GradientDescent::updateDirection(State&, State& current) {
  current.direction.resize(current.gradient.size());
  for (std::size_t i = 0; i < current.gradient.size(); ++i) current.direction[i] = -current.gradient[i];
  return true;
}

bool ConjugateGradient::updateDirection(State& previous, State& current) {
  const OptimVector& g1 = current.gradient;
  OptimVector& d = current.direction;
  d.resize(g1.size(), 0.0);
  if (previous.gradient.empty()) {
    for (std::size_t i = 0; i < g1.size(); ++i) d[i] = -g1[i];
    return true;
  }
  // d still holds the last direction here. Squared norms of 4 now and 16 before give beta = 0.25;
  // the floor of 1e-8 keeps a vanished old gradient from causing a division by zero.
  const double beta = dot(g1, g1) / std::max(1e-8, dot(previous.gradient, previous.gradient));
  for (std::size_t i = 0; i < g1.size(); ++i) d[i] = beta * d[i] - g1[i];
  return true;
}

bool QuasiNewtonBFGS::updateDirection(State& previous, State& current) {
  const std::size_t n = current.point.size();
  OptimVector& H = current.inverseHessian;
  if (H.size() != n * n) {
    H.assign(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) H[i + i * n] = 1.0;
  }
  OptimVector s = current.point, y = current.gradient;
  if (!previous.point.empty() && previous.point.size() == n) {
    for (std::size_t i = 0; i < n; ++i) {
      s[i] -= previous.point[i];
      y[i] -= previous.gradient[i];
    }
  }
  const double sy = dot(s, y);
  // Must be read before the end of this method overwrites the direction of the step just taken.
  const double dd = dot(current.direction, current.direction);
  // Every pair with |s.y| above 1e-6 after a step of non-zero direction
  // updates H, whatever the sign of its curvature; a smaller |s.y| (s.y = 0
  // among them, where the update would divide by zero) leaves H as it is.
  if (std::fabs(sy) > 1e-6 && dd > 1e-12) {
    OptimVector Hy = current.vector(n);
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t i = 0; i < n; ++i) Hy[i] += H[i + j * n] * y[j];
    const double yHy = dot(y, Hy);
    // In one dimension, H = 1, s = 1 and y = 2 give sy = 2, yHy = 4 and a = 1.5; H changes by 1.5
    // - 2 and becomes 0.5 = s / y, the inverse of the observed curvature.
    const double a = (sy + yHy) / (sy * sy);
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t i = 0; i < n; ++i) H[i + j * n] += a * s[i] * s[j] - (Hy[i] * s[j] + s[i] * Hy[j]) / sy;
  }
  updateDirection(H, current.gradient, current.direction);
  return true;
}

void QuasiNewtonBFGS::updateDirection(const OptimVector& H, const OptimVector& g, OptimVector& d) const {
  const std::size_t n = g.size();
  d.assign(n, 0.0);
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < n; ++i) d[i] -= H[i + j * n] * g[j];
}

// Until the first line search fills the pseudo-gradient it is empty, and the plain gradient
// serves.
void OWQN::updateDirection(const OptimVector& H, const OptimVector& g, OptimVector& d) const {
  QuasiNewtonBFGS::updateDirection(H, (m_pg != nullptr && !m_pg->empty()) ? *m_pg : g, d);
}

bool QuasiNewtonLBFGS::updateDirection(State& previous, State& current) {
  const std::size_t n = current.point.size();
  OptimVector& d = current.direction;
  const int m = std::max(1, current.memorySize);
  if (current.sList.size() != static_cast<std::size_t>(m)) {
    current.sList.assign(m, current.vector(n));
    current.yList.assign(m, current.vector(n));
    current.rho.assign(m, 0.0);
    current.alpha.assign(m, 0.0);
  }
  if (current.pairCount == 0) {
    d.resize(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = -current.gradient[i];
    current.pairCount = 1;
    return true;
  }
  // Every pair is stored, whatever the sign of its curvature, except one of
  // y's = 0 (y = 0 among them), by which the two passes would divide.
  {
    OptimVector& s = current.sList[current.pairHead];
    OptimVector& y = current.yList[current.pairHead];
    OptimVector sNew = current.vector(n), yNew = current.vector(n);
    for (std::size_t i = 0; i < n; ++i) {
      sNew[i] = current.point[i] - previous.point[i];
      yNew[i] = current.gradient[i] - previous.gradient[i];
    }
    const double ys = dot(yNew, sNew);
    // A rejected pair stays in the temporaries, so the slot at pairHead keeps its contents; an
    // accepted one replaces the oldest pair once m are stored.
    if (ys != 0) {
      s.swap(sNew);
      y.swap(yNew);
      current.rho[current.pairHead] = ys;
      current.pairHead = current.pairHead + 1 == m ? 0 : current.pairHead + 1;
      current.pairsStored = std::min(current.pairsStored + 1, m);
    }
  }
  current.pairCount += 1;
  // The minus sign goes in here, so the two passes below yield -H g directly.
  initDirection(current.gradient, d);
  const int q = current.pairsStored;
  if (q == 0) return true;
  int j = current.pairHead;
  for (int t = 0; t < q; ++t) {
    // Walks from newest to oldest and leaves j on the oldest for the second pass: with m = 3,
    // pairHead = 1 and all slots filled it visits 0, 2, 1, and the second pass 1, 2, 0.
    j = j == 0 ? m - 1 : j - 1;
    const double a = dot(current.sList[j], d) / current.rho[j];
    current.alpha[j] = a;
    const OptimVector& y = current.yList[j];
    for (std::size_t i = 0; i < n; ++i) d[i] -= a * y[i];
  }
  // Scale by y's / y'y of the newest stored pair.
  const int newest = current.pairHead == 0 ? m - 1 : current.pairHead - 1;
  const double gamma = current.rho[newest] / dot(current.yList[newest], current.yList[newest]);
  for (std::size_t i = 0; i < n; ++i) d[i] *= gamma;
  for (int t = 0; t < q; ++t) {
    // rho holds y's itself, not its inverse, hence the division.
    const double b = dot(current.yList[j], d) / current.rho[j];
    const OptimVector& s = current.sList[j];
    for (std::size_t i = 0; i < n; ++i) d[i] += (current.alpha[j] - b) * s[i];
    j = j + 1 == m ? 0 : j + 1;
  }
  return true;
}

void QuasiNewtonLBFGS::initDirection(const OptimVector& g, OptimVector& d) const {
  d.resize(g.size());
  for (std::size_t i = 0; i < g.size(); ++i) d[i] = -g[i];
}

void OWLQN::initDirection(const OptimVector& g, OptimVector& d) const {
  QuasiNewtonLBFGS::initDirection((m_pg != nullptr && !m_pg->empty()) ? *m_pg : g, d);
}

namespace impl_kib {
void updateGradient(const OptimVector& g, const OptimVector& x, double lambda, std::uint32_t begin, std::uint32_t end,
                    OptimVector& pg) {
  const std::size_t n = x.size();
  pg.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (i < begin || i >= end) {
      pg[i] = g[i];
    } else if (x[i] < 0) {
      pg[i] = g[i] - lambda;
    } else if (x[i] > 0) {
      pg[i] = g[i] + lambda;
    } else {
      // At zero the penalty absorbs a slope of up to lambda: with lambda = 0.5, g = -0.8 gives
      // -0.3, 0.2 gives 0 and 0.8 gives 0.3.
      pg[i] = g[i] < -lambda ? g[i] + lambda : (g[i] > lambda ? g[i] - lambda : 0.0);
    }
  }
}
}  // namespace impl_kib

}  // namespace ZFN_KIB
