#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/GLM/Enet.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Regression/GLM/GLMDispatch.h"
#include "Regression/GLM/GLMPreliminary.h"
#include "Regression/GLM/GLMSerialisation.h"
#include "Utilities/Kits/TableProcess.h"
#include "Utilities/Matrix/EigenDecompositions.h"
#include "Utilities/Matrix/EigenMatrixVectorOperation.h"
#include "services/kibDefines.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

namespace enet_impl {

// The working data of one fit, all of it from the solver's allocator.
struct State {
  std::uint64_t n = 0, p = 0;
  GLMVector y, pw;  // response (proportions when grouped), prior weights
  GLMVector Xs;     // standardised covariates, column-major
  GLMVector means, scales;
  GLMVector w, r, dedm, V;  // working weights, residual, d eta / d mu, variance
  GLMVector xv, g;
  qtk::vector<std::uint64_t> strong, active, pos;
  GLMVector betaOld;
  GLMVector dmde, U;  // d mu / d eta and the covariates' score at the point under test
  double b0 = 0.0, b0Old = 0.0, wbar = 0.0, thr = 0.0, dispersion = 1.0;
  double loglik = 0.0, loglikOld = 0.0;
  // penalty norms of the last point the line search accepted by its test,
  // kept across outer iterations and penalty values (0 at the start point)
  Enet::PenaltyNorms kept;

  explicit State(qtk::allocator& a)
      : y(a),
        pw(a),
        Xs(a),
        means(a),
        scales(a),
        w(a),
        r(a),
        dedm(a),
        V(a),
        xv(a),
        g(a),
        strong(a),
        active(a),
        pos(a),
        betaOld(a),
        dmde(a),
        U(a) {}

  double column(std::uint64_t j, std::uint64_t i) const { return Xs[i + j * n]; }
};

double dotColumn(const State& s, std::uint64_t j, const GLMVector& v) {
  const double* col = s.Xs.data() + j * s.n;
  double t = 0.0;
  for (std::uint64_t i = 0; i < s.n; ++i) t += col[i] * v[i];
  return t;
}

// w_i = pw_i / ((d eta/d mu)^2 V phi), r_i = (y_i - mu_i) (d eta/d mu) w_i / n.
void weightsAndResidual(State& s, const GLMVector& mu) {
  const double n = static_cast<double>(s.n);
  for (std::uint64_t i = 0; i < s.n; ++i) {
    s.w[i] = s.pw[i] / (((s.dedm[i] * s.dedm[i]) * s.V[i]) * s.dispersion);
    s.r[i] = (((s.y[i] - mu[i]) * s.dedm[i]) * s.w[i]) / n;
  }
}

}  // namespace enet_impl

Enet::PenaltyNorms Enet::normsOf(const GLMVector& beta) {
  PenaltyNorms t;
  for (std::size_t j = 1; j < beta.size(); ++j) {
    t.l1 += std::fabs(beta[j]);
    t.l2 += beta[j] * beta[j];
  }
  return t;
}

bool Enet::sufficientDecrease(double loglik, double loglikOld, std::uint64_t n, const GLMVector& U,
                              const GLMVector& beta, const GLMVector& betaOld, double b0, double lasso, double ridge,
                              const PenaltyNorms& kept) {
  const PenaltyNorms t = normsOf(beta);
  const double dP = lasso * (t.l1 - kept.l1) + (0.5 * ridge) * (t.l2 - kept.l2);
  double delta = (-0.0) * b0;
  for (std::size_t j = 1; j < beta.size(); ++j) delta -= U[j - 1] * (beta[j] - betaOld[j]);
  const double nd = static_cast<double>(n);
  const double q = (-(loglik - loglikOld) / nd + dP) - 0.01 * (delta / nd + dP);
  return q <= 0.0;
}

void Enet::updatebeta(const qtk::vector<std::uint64_t>& strong, const double* Xs, const GLMVector& xv,
                      const GLMVector& w, double lasso, double ridge, double& dlx, std::uint64_t& activeCount,
                      qtk::vector<std::uint64_t>& pos, qtk::vector<std::uint64_t>& active, GLMVector& beta,
                      GLMVector& eta, GLMVector& r) {
  const std::uint64_t n = eta.size();
  if (beta.size() < 2) return;
  const std::uint64_t p = beta.size() - 1;
  const double nd = static_cast<double>(n);
  for (std::uint64_t j = 1; j <= p; ++j) {
    if (strong[j - 1] == 0) continue;
    const double* col = Xs + (j - 1) * n;
    const double b = beta[j];
    double g = 0.0;
    for (std::uint64_t i = 0; i < n; ++i) g += col[i] * r[i];
    const double u = g + xv[j - 1] * b;
    beta[j] = +0.0;
    const double t = std::fabs(u) - lasso;
    if (t > 0) beta[j] = (u >= 0 ? 1.0 : -1.0) * t / (ridge + xv[j - 1]);
    const double d = beta[j] - b;
    if (std::fabs(d) < 1e-10) continue;
    const double change = (xv[j - 1] * d) * d;
    if (change > dlx) dlx = change;
    for (std::uint64_t i = 0; i < n; ++i) {
      r[i] -= ((w[i] * col[i]) * d) / nd;
      eta[i] += col[i] * d;
    }
    if (pos[j - 1] == 0) {
      ++activeCount;
      if (activeCount > p) {
        --activeCount;
        return;
      }
      pos[j - 1] = activeCount;
      active[activeCount - 1] = j;
    }
  }
}

double Enet::pathFactor(std::uint64_t K, double ratio) {
  return std::pow(ratio > 1e-6 ? ratio : 1e-6, 1.0 / static_cast<double>(K - 1));
}

void Enet::fit() {
  const GLMFitArgs& a = args();
  const bool fitted = glmDispatchNonOrdinal(a.family, a.link, [&]<class F, class L>() {
    // the fit's family object, in the solver's allocator
    const qtk::smart_ptr<F> family = qtk::make_smart<F>(allocator(), a, allocator());
    solve(*family, L::instance());
  });
  if (!fitted)
    GLMPreliminary::throwError(a, std::string("GLM: coordinate descent cannot fit the family ") +
                                      GLMSerialisation::getFamilyName(a.family) + " with the link " +
                                      GLMSerialisation::getLinkName(a.link));
}

namespace enet_impl {

// The fit at one penalty value: outer iterations of sweeps with intercept
// steps, reweighting, line search and the convergence tests, until no
// coordinate outside the strong set violates the optimality condition or the
// sweep budget runs out.
template <class F, class L>
class PenaltyFit {
public:
  PenaltyFit(Enet& solver, const F& family, State& s) : m_solver(solver), m_family(family), m_s(s) {}

  void run(double lasso, double ridge) {
    const GLMFitArgs& a = m_solver.args();
    const std::uint64_t budget = static_cast<std::uint64_t>(a.maxIteration);
    State& s = m_s;
    s.loglik = logLikelihood();
    while (true) {
      kibPollCancel();
      s.b0Old = s.b0;
      s.loglikOld = s.loglik;
      for (std::uint64_t k = 0; k < m_solver.activeCount; ++k) s.betaOld[s.active[k]] = m_solver.coef[s.active[k]];
      for (std::uint64_t j = 0; j < s.p; ++j) {
        if (s.strong[j] != 1) continue;
        double t = 0.0;
        for (std::uint64_t i = 0; i < s.n; ++i) t += s.w[i] * s.column(j, i) * s.column(j, i);
        s.xv[j] = t / static_cast<double>(s.n);
      }
      sweeps(lasso, ridge, budget);
      refresh();
      lineSearch(lasso, ridge);
      weightsAndResidual(s, m_solver.mu);
      if (!m_solver.converged) return;
      double sw = 0.0;
      for (double v : s.w) sw += v;
      s.wbar = sw / static_cast<double>(s.n);
      if (!settled()) continue;
      if (s.p == 0 || !admitViolators(lasso)) return;
    }
  }

private:
  // The family's log-likelihood at mu: with the working dispersion; the
  // negative binomial with the size 1 / alpha its variance (and so the
  // score) uses.
  double logLikelihood() const {
    if constexpr (std::is_same_v<F, NegativeBinomial>)
      return m_family.calcloglik(m_solver.mu, m_family.calcphi(m_solver.mu));
    else
      return m_family.calcloglik(m_solver.mu, m_s.dispersion);
  }

  void sweeps(double lasso, double ridge, std::uint64_t budget) {
    State& s = m_s;
    const double nd = static_cast<double>(s.n);
    while (true) {
      kibPollCancel();
      ++m_solver.iterations;
      double dlx = 0.0;
      Enet::updatebeta(s.strong, s.Xs.data(), s.xv, s.w, lasso, ridge, dlx, m_solver.activeCount, s.pos, s.active,
                       m_solver.coef, m_solver.eta, s.r);
      double sr = 0.0;
      for (double v : s.r) sr += v;
      const double G = sr / s.wbar;
      if (std::fabs(G) > 1e-10) {
        s.b0 += G;
        dlx = std::max(dlx, (s.wbar * G) * G);
        for (std::uint64_t i = 0; i < s.n; ++i) {
          s.r[i] -= (s.w[i] * G) / nd;
          m_solver.eta[i] += G;
        }
      }
      // with a threshold of 0 (a null deviance of 0) only the budget ends
      // the sweeps
      if (dlx < s.thr) return;
      if (m_solver.iterations > budget) {
        --m_solver.iterations;
        m_solver.converged = false;
        return;
      }
    }
  }

  // Means, link derivative, variance, dispersion and log-likelihood at the
  // current eta.
  void refresh() {
    State& s = m_s;
    L::eta2mu(m_solver.eta, m_solver.mu);
    L::detadmu(m_solver.mu, s.dedm);
    m_family.mu2V(m_solver.mu, s.V);
    s.dispersion = m_family.calcphi(s.y, m_solver.mu);
    s.loglik = logLikelihood();
  }

  // d mu / d eta and the score U at the current point, for its test.
  void score() {
    State& s = m_s;
    L::dmudeta(m_solver.eta, s.dmde);
    std::fill(s.U.begin(), s.U.end(), 0.0);
    LinkFunction<IdentityLink>::calcDL(s.Xs.data(), s.y, m_solver.mu, s.dmde, s.V, s.pw, s.dispersion, s.n, s.p,
                                       s.U.data());
  }

  // The test of the current point; on success its norms are kept.
  bool passes(double lasso, double ridge) {
    State& s = m_s;
    if (!Enet::sufficientDecrease(s.loglik, s.loglikOld, s.n, s.U, m_solver.coef, s.betaOld, s.b0, lasso, ridge,
                                  s.kept))
      return false;
    s.kept = Enet::normsOf(m_solver.coef);
    return true;
  }

  // Keeps the trial point when it passes the test; otherwise halves the
  // step towards the start of the outer iteration until a halved point
  // passes, the 100th halved point standing untested.
  void lineSearch(double lasso, double ridge) {
    State& s = m_s;
    GLMVector& beta = m_solver.coef;
    s.dmde.assign(s.n, 0.0);
    s.U.assign(s.p, 0.0);
    score();
    if (passes(lasso, ridge)) return;
    for (int left = 100;;) {
      for (std::uint64_t j = 1; j <= s.p; ++j) beta[j] = (s.betaOld[j] + beta[j]) * 0.5;
      s.b0 = (s.b0 + s.b0Old) * 0.5;
      // eta moves by X (beta_old - beta) + (b0_old - b0): the halved point
      // lies midway, so that is the move from the previous point
      const double d0 = s.b0Old - s.b0;
      for (std::uint64_t i = 0; i < s.n; ++i) m_solver.eta[i] += d0;
      for (std::uint64_t j = 1; j <= s.p; ++j) {
        const double d = s.betaOld[j] - beta[j];
        if (d == 0.0) continue;
        const double* col = s.Xs.data() + (j - 1) * s.n;
        for (std::uint64_t i = 0; i < s.n; ++i) m_solver.eta[i] += col[i] * d;
      }
      refresh();
      score();
      if (--left == 0) return;
      if (passes(lasso, ridge)) return;
    }
  }

  // The intercept and every active coefficient moved by less than the
  // threshold (weighted squared change).
  bool settled() const {
    const State& s = m_s;
    const double d0 = s.b0 - s.b0Old;
    if ((s.wbar * d0) * d0 >= s.thr) return false;
    for (std::uint64_t k = 0; k < m_solver.activeCount; ++k) {
      const std::uint64_t j = s.active[k];
      const double d = m_solver.coef[j] - s.betaOld[j];
      if (!((s.xv[j - 1] * d) * d < s.thr)) return false;
    }
    return true;
  }

  // Coordinates outside the strong set whose statistic exceeds the lasso
  // weight join it; true when one did.
  bool admitViolators(double lasso) {
    State& s = m_s;
    bool joined = false;
    for (std::uint64_t j = 0; j < s.p; ++j) {
      if (s.strong[j] == 1) continue;
      s.g[j] = std::fabs(dotColumn(s, j, s.r));
      if (!(lasso >= s.g[j])) {
        s.strong[j] = 1;
        joined = true;
      }
    }
    return joined;
  }

  Enet& m_solver;
  const F& m_family;
  State& m_s;
};

}  // namespace enet_impl

template <class F, class L>
void Enet::solve(const F& family, const L&) {
  using namespace enet_impl;
  constexpr bool negativeBinomial = std::is_same_v<F, NegativeBinomial>;
  const GLMFitArgs& a = args();
  enet_impl::State s(allocator());
  s.n = a.numRows;
  s.p = a.numCovariates;
  const std::uint64_t n = s.n, p = s.p;
  const GLMVector& response = *a.response;

  // response (grouped binomial: proportions, weighted by the trials)
  s.y.assign(response.begin(), response.begin() + static_cast<std::ptrdiff_t>(n));
  s.pw.assign(n, 1.0);
  if (a.family == FAMILY_BINOMIAL && a.grouped)
    for (std::uint64_t i = 0; i < n; ++i) {
      s.pw[i] = response[i];
      s.y[i] = response[n + i] / response[i];
    }
  s.Xs.assign(n * p, 0.0);
  s.means.assign(p, 0.0);
  s.scales.assign(p, 0.0);
  impl_kib::standarise(a.design->data(), n, p, s.Xs.data(), s.means.data(), s.scales.data());

  // starting fit: the intercept-only model at the (weighted) mean response
  double aPrev = 0.618;
  if constexpr (negativeBinomial) family.alpha() = 1.0;
  coef.assign(p + 1, 0.0);
  double sy = 0.0, sw = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) {
    sy += s.pw[i] * s.y[i];
    sw += s.pw[i];
  }
  const double ybar = sy / sw;
  mu.assign(n, ybar);
  eta.assign(n, 0.0);
  L::mu2eta(mu, eta);
  s.dedm.assign(n, 0.0);
  s.V.assign(n, 0.0);
  s.w.assign(n, 0.0);
  s.r.assign(n, 0.0);
  L::detadmu(mu, s.dedm);
  family.mu2V(mu, s.V);
  s.dispersion = family.calcphi(s.y, mu);
  weightsAndResidual(s, mu);
  // the first weight, read through the matrix library's index check: a fit
  // without rows ends here with its assertion error
  s.wbar = Eigen::Map<const Eigen::VectorXd>(s.w.data(), static_cast<Eigen::Index>(n))(0);
  s.g.assign(p, 0.0);
  for (std::uint64_t j = 0; j < p; ++j) s.g[j] = std::fabs(dotColumn(s, j, s.r));
  s.xv.assign(p, 0.0);
  s.strong.assign(p, 0);
  s.active.assign(p, 0);
  s.pos.assign(p, 0);
  s.betaOld.assign(p + 1, 0.0);
  activeCount = 0;

  // path: K values lambda_max q^1 .. q^K, or the given lambda alone
  alpha = a.enetAlpha;
  const std::uint64_t K = static_cast<std::uint64_t>(std::max<std::int64_t>(a.numLambda, 0));
  double q = 1.0, lambdaMax = a.enetLambda;
  std::uint64_t kMin = 1;
  if (K >= 2) {
    q = pathFactor(K, a.lambdaMinRatio);
    kMin = std::min<std::uint64_t>(K, 5);
    // the largest statistic through the matrix library: without covariates
    // its empty-matrix check ends the fit
    lambdaMax =
        Eigen::Map<const Eigen::VectorXd>(s.g.data(), static_cast<Eigen::Index>(p)).maxCoeff() / std::max(alpha, 0.001);
  }
  iterations = 0;
  converged = true;
  nullDeviance = family.calcDeviance();
  s.thr = std::fabs(nullDeviance / static_cast<double>(n)) * a.tolerance;
  s.b0 = eta[0];
  double ratioPrev = nullDeviance;
  lambda = lambdaMax;
  PenaltyFit<F, L> penaltyFit(*this, family, s);
  for (std::uint64_t i = 0; i < K; ++i) {
    lambda *= q;
    const double lasso = alpha * lambda, ridge = (1.0 - alpha) * lambda;
    double reference = ratioPrev;
    const auto screen = [&] {
      for (std::uint64_t j = 0; j < p; ++j)
        if (s.strong[j] != 1 && s.g[j] > (2.0 * lambda - lambdaMax) * alpha) s.strong[j] = 1;
    };
    if constexpr (negativeBinomial) {
      nullDeviance = family.calcDeviance();
      reference = nullDeviance;
      s.thr = std::fabs(nullDeviance / static_cast<double>(n)) * a.tolerance;
      const std::uint64_t cycleLimit = static_cast<std::uint64_t>(a.maxIteration) + 1;
      std::uint64_t cycles = 0;
      while (true) {
        screen();
        penaltyFit.run(lasso, ridge);
        if (secondIterate(family, mu, aPrev, family.alpha())) break;
        nullDeviance = family.calcDeviance();
        reference = nullDeviance;
        s.thr = std::fabs(nullDeviance / static_cast<double>(n)) * a.tolerance;
        if (++cycles >= cycleLimit) {
          converged = false;
          break;
        }
        // the next cycle's passes work with the new alpha from their first
        // sweep: weights left from the old alpha would make that sweep stand
        // still and the line search judge it under the new likelihood
        family.mu2V(mu, s.V);
        weightsAndResidual(s, mu);
        double sw = 0.0;
        for (double v : s.w) sw += v;
        s.wbar = sw / static_cast<double>(n);
      }
      phi = family.alpha() > kGlmEps ? 1.0 / family.alpha() : 0.0;
    } else {
      screen();
      penaltyFit.run(lasso, ridge);
      phi = s.dispersion;
    }
    coef[0] = s.b0;
    lastDeviance = family.calcDeviance(mu);
    if (!converged) break;
    if (i >= kMin) {
      const double ratio = 1.0 - lastDeviance / nullDeviance;
      if ((std::fabs(ratio) + 1e-8) * 1e-5 > std::fabs(ratio - reference) || ratio > 1.0) break;
      ratioPrev = ratio;
    }
  }

  // back to the covariates' own scale
  for (std::uint64_t j = 1; j <= p; ++j) {
    coef[j] = s.scales[j - 1] > 0.0 ? coef[j] / s.scales[j - 1] : 0.0;
    coef[0] -= s.means[j - 1] * coef[j];
  }
  // covariance pinv(Z' W Z), Z = [1 | X], at the final weights
  using Idx = Eigen::Index;
  GLMVector block(n * (p + 1), 0.0, allocator());
  Eigen::Map<Eigen::MatrixXd> Z(block.data(), static_cast<Idx>(n), static_cast<Idx>(p + 1));
  Z.col(0).setOnes();
  std::copy(a.design->begin(), a.design->begin() + static_cast<std::ptrdiff_t>(n * p), Z.data() + n);
  const Eigen::Map<const Eigen::VectorXd> wv(s.w.data(), static_cast<Idx>(n));
  Eigen::MatrixXd H;
  eigen_matrix_impl::matrixProductATWA(Z, wv, H, 1, &allocator());
  const eigen_decomp::RowMatrix omega = eigen_decomp::pseudoInverse(eigen_decomp::RowMatrix(H));
  packCovariance(
      p + 1, [&](std::uint64_t r, std::uint64_t c) { return omega(static_cast<Idx>(r), static_cast<Idx>(c)); }, 1.0,
      covariance, stdErr);
}

}  // namespace ZFN_KIB
