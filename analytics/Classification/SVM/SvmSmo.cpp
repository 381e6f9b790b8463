/*
 * Solves the SVM dual by moving two variables at a time until no pair violates the optimality
 * conditions by the tolerance or more. Each pass of SMO lets selectB pick a pair, takes a clipped
 * step along it and updates the gradient m_G of the active variables. From time to time shrink
 * moves variables stuck at a bound behind m_activeSize, where their gradient goes stale;
 * adjustGradient rebuilds it from m_Gbar before those variables count again. Swaps reorder all
 * arrays together with the kernel, and m_active leads back to the starting order at the end.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/SVM/SvmSmo.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace SVM {

namespace {
// Replaces a curvature that is zero or negative, as duplicate samples or a sigmoid kernel can
// give, so that the step divides by a positive number.
constexpr double kTau = 1e-12;
}

// Exact comparisons suffice because the clipping in SMO assigns 0 and C themselves to a variable
// that hits a bound.
void Csmo::updateStatus(std::size_t t) {
  if (m_alpha[t] <= 0)
    m_status[t] = LOWER;
  else if (m_alpha[t] >= m_C)
    m_status[t] = UPPER;
  else
    m_status[t] = FREE;
}

// Holds for variables whose y * alpha can still grow, isLowerSet for those where it can fall; a
// free variable is in both sets.
bool Csmo::isUpperSet(std::size_t t) const {
  return (m_y[t] == 1 && m_alpha[t] < m_C) || (m_y[t] == -1 && m_alpha[t] > 0);
}

bool Csmo::isLowerSet(std::size_t t) const {
  return (m_y[t] == 1 && m_alpha[t] > 0) || (m_y[t] == -1 && m_alpha[t] < m_C);
}

// The arrays must move together with the kernel's own, or gradients and Q rows would refer to
// different samples.
void Csmo::swapIndex(std::size_t t, std::size_t u, CkernelFunction& kernel) {
  std::swap(m_alpha[t], m_alpha[u]);
  std::swap(m_status[t], m_status[u]);
  std::swap(m_G[t], m_G[u]);
  std::swap(m_Gbar[t], m_Gbar[u]);
  std::swap(m_QD[t], m_QD[u]);
  std::swap(m_y[t], m_y[u]);
  std::swap(m_p[t], m_p[u]);
  std::swap(m_active[t], m_active[u]);
  kernel.getSwap(static_cast<std::int64_t>(t), static_cast<std::int64_t>(u));
}

// Takes i as the largest -y G of the upper set, then j from the lower set by the estimated gain b
// * b / q, not by the violation b alone: b = 2 with q = 4 gives -1, while b = 1 with q = 0.5 gives
// -2 and wins. Ties go to the later index.
void Csmo::selectB(std::int64_t& i, std::int64_t& j, CkernelFunction& kernel) {
  const auto a = static_cast<std::size_t>(m_activeSize);
  double gmax = -std::numeric_limits<double>::infinity();
  i = -1;
  for (std::size_t t = 0; t < a; ++t)
    if (isUpperSet(t) && -m_y[t] * m_G[t] >= gmax) {
      gmax = -m_y[t] * m_G[t];
      i = static_cast<std::int64_t>(t);
    }
  j = -1;
  const double* Qi = i >= 0 ? kernel.getKernelEach(i, m_activeSize) : nullptr;
  double gmin = std::numeric_limits<double>::infinity();
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t t = 0; t < a; ++t) {
    if (!isLowerSet(t)) continue;
    gmin = std::min(gmin, -m_y[t] * m_G[t]);
    const double b = gmax + m_y[t] * m_G[t];
    if (b > 0 && i >= 0) {
      const auto ii = static_cast<std::size_t>(i);
      double q = m_QD[ii] + m_QD[t] - 2 * m_y[ii] * m_y[t] * Qi[t];
      if (q <= 0) q = kTau;
      const double value = -b * b / q;
      if (value <= best) {
        best = value;
        j = static_cast<std::int64_t>(t);
      }
    }
  }
  // An empty set leaves an infinite gmax or gmin, which makes the difference minus infinity and so
  // also ends in -1.
  if (gmax - gmin < m_eps) i = j = -1;
}

// For inactive t the gradient is p plus the share of variables at C, kept in m_Gbar, plus the
// share of the free ones. Summing over active s is enough, since shrink never removes a free
// variable.
void Csmo::adjustGradient(CkernelFunction& kernel) {
  const std::int64_t a = m_activeSize, l = m_l;
  if (a == l) return;
  std::int64_t freeCount = 0;
  for (std::int64_t s = 0; s < a; ++s)
    if (m_status[static_cast<std::size_t>(s)] == FREE) ++freeCount;
  for (std::int64_t t = a; t < l; ++t)
    m_G[static_cast<std::size_t>(t)] = m_Gbar[static_cast<std::size_t>(t)] + m_p[static_cast<std::size_t>(t)];
  // Picks the cheaper way to read Q: a short row per inactive variable or a full row per free one.
  // With l = 1000, a = 900 and 100 free, 180,000 is not below 100,000, so free rows are read; with
  // 300 free the limit is 300,000 and inactive rows are read.
  if (2 * a * (l - a) < l * freeCount) {
    for (std::int64_t t = a; t < l; ++t) {
      const double* Qt = kernel.getKernelEach(t, a);
      for (std::int64_t s = 0; s < a; ++s)
        if (m_status[static_cast<std::size_t>(s)] == FREE)
          m_G[static_cast<std::size_t>(t)] += m_alpha[static_cast<std::size_t>(s)] * Qt[s];
    }
  } else {
    for (std::int64_t s = 0; s < a; ++s) {
      if (m_status[static_cast<std::size_t>(s)] != FREE) continue;
      const double* Qs = kernel.getKernelEach(s, l);
      const double as = m_alpha[static_cast<std::size_t>(s)];
      for (std::int64_t t = a; t < l; ++t) m_G[static_cast<std::size_t>(t)] += as * Qs[t];
    }
  }
}

// A variable at a bound belongs to one set only and can go when no partner would violate with it.
// For y = -1, alpha = 0, v = 0.8 and gmax1 = 0.5, the violation would be -0.3, so it is shrunk.
bool Csmo::tobeShrunk(std::size_t t, double gmax1, double gmax2) const {
  const double v = -m_y[t] * m_G[t];
  if ((m_y[t] == 1 && m_alpha[t] >= m_C) || (m_y[t] == -1 && m_alpha[t] <= 0)) return v > gmax1;
  if ((m_y[t] == 1 && m_alpha[t] <= 0) || (m_y[t] == -1 && m_alpha[t] >= m_C)) return gmax2 > v;
  return false;
}

void Csmo::shrink(CkernelFunction& kernel) {
  double gmax1 = -std::numeric_limits<double>::infinity();
  double gmax2 = std::numeric_limits<double>::infinity();
  for (std::size_t t = 0; t < static_cast<std::size_t>(m_activeSize); ++t) {
    const double v = -m_y[t] * m_G[t];
    if (isUpperSet(t)) gmax1 = std::max(gmax1, v);
    if (isLowerSet(t)) gmax2 = std::min(gmax2, v);
  }
  // Once per run, when the gap first falls to ten tolerances, all variables return, so that wrong
  // early removals are corrected before the end. The gradient must be rebuilt before m_activeSize
  // grows.
  if (!m_unshrink && 10 * m_eps >= gmax1 - gmax2) {
    m_unshrink = true;
    adjustGradient(kernel);
    m_activeSize = m_l;
  }
  // Fills each gap from the back with a variable worth keeping. If 1 and 4 of five are to go, 4 is
  // cut off, 3 trades places with 1, and 0, 3, 2 stay active.
  for (std::int64_t t = 0; t < m_activeSize; ++t) {
    if (!tobeShrunk(static_cast<std::size_t>(t), gmax1, gmax2)) continue;
    --m_activeSize;
    while (m_activeSize > t) {
      if (!tobeShrunk(static_cast<std::size_t>(m_activeSize), gmax1, gmax2)) {
        swapIndex(static_cast<std::size_t>(t), static_cast<std::size_t>(m_activeSize), kernel);
        break;
      }
      --m_activeSize;
    }
  }
}

void Csmo::SMO(CkernelFunction& kernel, std::int64_t l) {
  if (!legacy) {
    KIB_TRACE(TRACE_KIB_SVM, 3) << "begin to execute smo algorithm...... ";
  }
  const parameters& prm = kernel.param();
  m_l = l;
  m_C = prm.svm_c;
  m_eps = prm.error_tol;
  const std::int64_t n = kernel.samples();
  const auto L = static_cast<std::size_t>(l);
  m_alpha.assign(L, 0.0);
  m_status.assign(L, LOWER);
  if (prm.svm_type == SVM_ONE_CLASS) {
    // The start must already satisfy the sum constraint, as steps preserve it: nu = 0.5 and l = 5
    // give 2.5, hence 1, 1, 0.5, 0, 0.
    const double nl = prm.nu * static_cast<double>(l);
    const auto m = static_cast<std::int64_t>(static_cast<std::int32_t>(nl));
    for (std::int64_t t = 0; t < m && t < l; ++t) m_alpha[static_cast<std::size_t>(t)] = 1;
    if (m < l && m >= 0) m_alpha[static_cast<std::size_t>(m)] = nl - static_cast<double>(m);
    m_y.assign(L, 1.0);
  } else {
    m_y.assign(kernel.labels().begin(), kernel.labels().end());
    m_y.resize(L, 0.0);
  }
  for (std::size_t t = 0; t < L; ++t) updateStatus(t);
  if (prm.svm_type == SVM_ONE_CLASS) {
    m_p.assign(L, 0.0);
    m_G.assign(L, 0.0);
  } else if (prm.svm_type == SVM_REGRESSION) {
    const qtk::vector<double>& z = kernel.labels();
    m_p.assign(L, 0.0);
    for (std::int64_t t = 0; t < n && t < l; ++t) {
      m_p[static_cast<std::size_t>(t)] = prm.regression_eps - z[static_cast<std::size_t>(t)];
      if (t + n < l) m_p[static_cast<std::size_t>(t + n)] = prm.regression_eps + z[static_cast<std::size_t>(t)];
    }
    m_G = m_p;
    for (std::size_t t = 0; t < L; ++t) m_y[t] = static_cast<std::int64_t>(t) < n ? 1.0 : -1.0;
  } else {
    m_p.assign(L, -1.0);
    m_G.assign(L, -1.0);
  }
  m_Gbar.assign(L, 0.0);
  // Brings m_G to p + Q alpha for a nonzero start, which only one-class has; the other types start
  // at zero.
  for (std::size_t t = 0; t < L; ++t) {
    if (m_alpha[t] == 0) continue;
    const double* Qt = kernel.getKernelEach(static_cast<std::int64_t>(t), l);
    for (std::size_t s = 0; s < L; ++s) m_G[s] += m_alpha[t] * Qt[s];
    if (m_alpha[t] == m_C)
      for (std::size_t s = 0; s < L; ++s) m_Gbar[s] += m_C * Qt[s];
  }
  m_QD.assign(kernel.diagonal().begin(), kernel.diagonal().end());
  m_QD.resize(L, 0.0);
  m_activeSize = l;
  m_active.resize(L);
  for (std::size_t t = 0; t < L; ++t) m_active[t] = static_cast<std::int64_t>(t);
  m_unshrink = false;

  const std::int64_t maxIter = std::max<std::int64_t>(10000000, 100 * l);
  // The extra 1 offsets the decrement before the first step: for l = 300 the first shrink follows
  // 300 steps.
  std::int64_t counter = std::min<std::int64_t>(l, 1000) + 1;
  std::int64_t iter = 0;
  while (true) {
    kibPollCancel();
    if (--counter == 0) {
      counter = std::min<std::int64_t>(l, 1000);
      if (prm.shrink != 0) shrink(kernel);
    }
    std::int64_t i = -1, j = -1;
    selectB(i, j, kernel);
    // The pair test passed on the active variables only, so it is repeated over all of them with a
    // rebuilt gradient. If a violation remains, counter = 1 makes the next pass shrink again at
    // once.
    if (j == -1) {
      adjustGradient(kernel);
      m_activeSize = l;
      selectB(i, j, kernel);
      if (j == -1) break;
      counter = 1;
    }
    const auto a = static_cast<std::size_t>(m_activeSize);
    const auto ii = static_cast<std::size_t>(i), jj = static_cast<std::size_t>(j);
    const double* Qi = kernel.getKernelEach(i, m_activeSize);
    const double* Qj = kernel.getKernelEach(j, m_activeSize);
    double quad = m_QD[ii] + m_QD[jj] - 2 * m_y[ii] * m_y[jj] * Qi[jj];
    if (quad <= 0) quad = kTau;
    // This is the violation b from selectB. Moving alpha i by y d / quad and alpha j by the
    // opposite amount keeps y'alpha constant.
    const double d = m_y[jj] * m_G[jj] - m_y[ii] * m_G[ii];
    const double oldI = m_alpha[ii], oldJ = m_alpha[jj];
    double ai = oldI + m_y[ii] * d / quad;
    double aj = oldJ - m_y[jj] * d / quad;
    const double C = m_C;
    // With opposite labels alpha i - alpha j is constant. For C = 1 and old values 0.2 and 0.5, a
    // step to 1.1 and 1.4 is cut to 0.7 and 1.
    if (m_y[ii] != m_y[jj]) {
      const double diff = legacy ? ai - aj : oldI - oldJ;
      if (diff < 0) {
        if (ai < 0) {
          ai = 0;
          aj = -diff;
        }
        if (aj > C) {
          aj = C;
          ai = C + diff;
        }
      } else {
        if (aj < 0) {
          aj = 0;
          ai = diff;
        }
        if (ai > C) {
          ai = C;
          aj = C - diff;
        }
      }
    } else {
      // With equal labels the sum is constant: 0.7 and 0.6 stepping to 1.2 and 0.1 become 1 and
      // 0.3 for C = 1.
      const double sum = legacy ? ai + aj : oldI + oldJ;
      if (sum > C) {
        if (ai > C) {
          ai = C;
          aj = sum - C;
        }
        if (aj > C) {
          aj = C;
          ai = sum - C;
        }
      } else {
        if (aj < 0) {
          aj = 0;
          ai = sum;
        }
        if (ai < 0) {
          ai = 0;
          aj = sum;
        }
      }
    }
    m_alpha[ii] = ai;
    m_alpha[jj] = aj;
    const double di = ai - oldI, dj = aj - oldJ;
    // Has to come before the getKernelEach calls below, which may evict or overwrite the rows
    // behind Qi and Qj.
    for (std::size_t k = 0; k < a; ++k) m_G[k] += Qi[k] * di + Qj[k] * dj;
    const bool upperI = m_status[ii] == UPPER, upperJ = m_status[jj] == UPPER;
    updateStatus(ii);
    updateStatus(jj);
    for (int which = 0; which < 2; ++which) {
      const std::size_t t = which == 0 ? ii : jj;
      const bool was = which == 0 ? upperI : upperJ;
      const bool now = m_status[t] == UPPER;
      if (was == now) continue;
      const double* Qt = kernel.getKernelEach(static_cast<std::int64_t>(t), l);
      const double f = now ? C : -C;
      // Runs over all l entries, because the inactive ones are later rebuilt from m_Gbar.
      for (std::size_t s = 0; s < L; ++s) m_Gbar[s] += f * Qt[s];
    }
    if (++iter >= maxIter) break;
  }
  kernel.writeBackIndex();
  iterations = iter;
  reachedLimit = iter >= maxIter;
  // The limit ends the loop quietly: the result is the current point with a
  // full gradient.
  if (reachedLimit && m_activeSize < l) {
    adjustGradient(kernel);
    m_activeSize = l;
  }
  // Free variables give the bias directly as their mean y G. Without any, it is the middle of the
  // interval the bounded ones allow: 0.4 to 0.8 gives 0.6.
  double sum = 0, ub = std::numeric_limits<double>::infinity(), lb = -std::numeric_limits<double>::infinity();
  std::int64_t freeCount = 0;
  for (std::size_t t = 0; t < static_cast<std::size_t>(m_activeSize); ++t) {
    const double yG = m_y[t] * m_G[t];
    if (m_alpha[t] > 0 && m_alpha[t] < m_C) {
      sum += yG;
      ++freeCount;
    } else if (m_alpha[t] >= m_C) {
      if (m_y[t] == 1)
        lb = std::max(lb, yG);
      else
        ub = std::min(ub, yG);
    } else {
      if (m_y[t] == -1)
        lb = std::max(lb, yG);
      else
        ub = std::min(ub, yG);
    }
  }
  if (m_activeSize == 0 || l == 0)
    bias = std::numeric_limits<double>::quiet_NaN();
  else
    bias = freeCount > 0 ? sum / static_cast<double>(freeCount) : (ub + lb) * 0.5;
  double obj = 0;
  // As G = Q alpha + p, half of alpha'(G + p) is the dual objective. It needs the gradient of all
  // variables and the unsigned alpha, so it precedes the label multiplication.
  for (std::size_t t = 0; t < L; ++t) obj += m_alpha[t] * (m_G[t] + m_p[t]);
  objective = 0.5 * obj;
  if (prm.svm_type == SVM_CLASSIFICATION || prm.svm_type == SVM_RANKING)
    for (std::size_t t = 0; t < L; ++t) m_alpha[t] *= m_y[t];
  qtk::vector<double> ordered(L, 0.0, m_alpha.get_allocator());
  // Undoes the swaps: with m_active = {2, 0, 1} the first value goes to place 2.
  for (std::size_t t = 0; t < L; ++t) ordered[static_cast<std::size_t>(m_active[t])] = m_alpha[t];
  m_alpha.swap(ordered);
  if (!legacy) {
    KIB_TRACE(TRACE_KIB_SVM, 3) << "smo algorithm execution finished...... ";
  }
}

}  // namespace SVM
}  // namespace ZFN_KIB
