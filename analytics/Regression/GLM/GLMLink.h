// The eight link functions of the GLM. A link class L supplies the per-value
// functions (mean from linear predictor and back, both derivatives, the IRLS
// working response and the squared derivative of the mean that the working
// weights use); LinkFunction<L> turns them into the vector operations the
// solvers call. Links hold no data; L::instance() is the one object of L.
//
// A response vector twice as long as the rows of a call is a grouped binomial
// response (trials, then successes): its rows use the proportion s / m, and
// the working weights carry the trials as a factor.
#pragma once

#include <cmath>
#include <cstdint>

#include "Regression/GLM/GLMFitArgs.h"

namespace ZFN_KIB {

template <class L>
class LinkFunction {
public:
  virtual ~LinkFunction() = default;

  static const L& instance() {
    static const L link;
    return link;
  }

  static void eta2mu(const GLMVector& eta, GLMVector& mu) {
    for (std::size_t i = 0; i < eta.size(); ++i) mu[i] = L::eta2muOf(eta[i]);
  }
  // In place: every eta becomes its mean.
  static void eta2mu(GLMVector& values) {
    for (double& v : values) v = L::eta2muOf(v);
  }
  static void mu2eta(const GLMVector& mu, GLMVector& eta) {
    for (std::size_t i = 0; i < mu.size(); ++i) eta[i] = L::mu2etaOf(mu[i]);
  }
  static void detadmu(const GLMVector& mu, GLMVector& d) {
    for (std::size_t i = 0; i < mu.size(); ++i) d[i] = L::detadmuOf(mu[i]);
  }
  static void dmudeta(const GLMVector& eta, GLMVector& d) {
    for (std::size_t i = 0; i < eta.size(); ++i) d[i] = L::dmudetaOf(eta[i]);
  }

  // The score of the covariates: for every row i in order, c_i = m_i (y_i -
  // mu_i) (d mu / d eta)_i / (V_i phi), added as x_ij c_i to U_j, j = 1 .. p.
  // X is n x p column-major, U has p entries and is zero on entry, m holds
  // the rows' prior weights (all 1 but for a grouped binomial response,
  // whose rows carry their trials). No intercept entry; nothing is divided
  // by n. It does not depend on the link.
  static void calcDL(const double* X, const GLMVector& y, const GLMVector& mu, const GLMVector& dmde,
                     const GLMVector& V, const GLMVector& m, double phi, std::uint64_t n, std::uint64_t p, double* U) {
    for (std::uint64_t i = 0; i < n; ++i) {
      const double c = (m[i] * ((y[i] - mu[i]) * dmde[i])) / (V[i] * phi);
      for (std::uint64_t j = 0; j < p; ++j) U[j] += X[i + j * n] * c;
    }
  }

  // Means that leave the link's domain at the start of a fit are moved
  // back into it (log: below 1e-10; inverse: magnitude below 1e-10); true
  // when a value changed.
  static bool tunemu(GLMVector&) { return false; }

  // IRLS working response z_i = eta_i + (y_i - mu_i) d eta / d mu.
  static void calcZ(const GLMVector& y, const GLMVector& mu, const GLMVector& eta, GLMVector& z) {
    const std::size_t n = mu.size();
    const bool grouped = y.size() == 2 * n && n > 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double r = grouped ? y[n + i] / y[i] : y[i];
      z[i] = L::zOf(r, mu[i], eta[i]);
    }
  }

  // IRLS working weights w_i = m_i (d mu / d eta)^2 / V_i; a one-entry V
  // divides every row and carries no trials factor.
  static void calcW(const GLMVector& y, const GLMVector& eta, const GLMVector& V, GLMVector& w) {
    const std::size_t n = eta.size();
    const bool single = V.size() < 2;
    const bool grouped = !single && y.size() == 2 * n && n > 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double v = single ? V[0] : V[i];
      const double m = grouped ? y[i] : 1.0;
      w[i] = m * L::dmuSquaredOf(eta[i]) / v;
    }
  }
};

struct IdentityLink : LinkFunction<IdentityLink> {
  static constexpr LinkFunc code = LINK_IDENTITY;
  static double eta2muOf(double eta) { return eta; }
  static double mu2etaOf(double mu) { return mu; }
  static double detadmuOf(double) { return 1.0; }
  static double dmudetaOf(double) { return 1.0; }
  static double dmudeta2Of(double) { return 0.0; }
  static double zOf(double r, double, double) { return r; }
  static double dmuSquaredOf(double) { return 1.0; }
};

struct LogLink : LinkFunction<LogLink> {
  static constexpr LinkFunc code = LINK_LOG;
  static double eta2muOf(double eta) { return std::exp(eta); }
  static double mu2etaOf(double mu) { return std::log(mu); }
  static double detadmuOf(double mu) { return 1.0 / mu; }
  static double dmudetaOf(double eta) { return std::exp(eta); }
  static double dmudeta2Of(double eta) { return std::exp(eta); }
  static double zOf(double r, double mu, double eta) { return r / mu + eta - 1.0; }
  static double dmuSquaredOf(double eta) {
    const double e = std::exp(eta);
    return e * e;
  }
  static bool tunemu(GLMVector& mu) {
    bool changed = false;
    for (double& v : mu)
      if (v < 1e-10) {
        v = 1e-10;
        changed = true;
      }
    return changed;
  }
};

struct LogitLink : LinkFunction<LogitLink> {
  static constexpr LinkFunc code = LINK_LOGIT;
  static double eta2muOf(double eta) { return 1.0 / (1.0 + std::exp(-eta)); }
  static double mu2etaOf(double mu) { return std::log(mu / (1.0 - mu)); }
  static double detadmuOf(double mu) { return 1.0 / ((1.0 - mu) * mu); }
  static double dmudetaOf(double eta) {
    if (std::fabs(eta) > 1e9) return 0.0;
    const double e = std::exp(eta);
    return e / ((1.0 + e) * (1.0 + e));
  }
  static double dmudeta2Of(double eta) {
    if (std::fabs(eta) > 1e9) return 0.0;
    const double e = 1.0 + std::exp(eta);
    return -1.0 / e + 3.0 / (e * e) - 2.0 / (e * e * e);
  }
  static double zOf(double r, double mu, double eta) { return (r - mu) / ((1.0 - mu) * mu) + eta; }
  static double dmuSquaredOf(double eta) {
    const double e = std::exp(-eta);
    const double d = e / ((1.0 + e) * (1.0 + e));
    return d * d;
  }
};

// The standard normal distribution function and quantile (Boost.Math; their
// domain and overflow errors leave the call as ERR_KIB_BOOST).
struct ProbitLink : LinkFunction<ProbitLink> {
  static constexpr LinkFunc code = LINK_PROBIT;
  static double eta2muOf(double eta);
  static double mu2etaOf(double mu);
  static double detadmuOf(double mu);
  static double dmudetaOf(double eta) {
    if (std::fabs(eta) > 1e9) return 0.0;
    return 1.0 / (std::exp(eta * eta * 0.5) * 2.5066282746310002);
  }
  static double dmudeta2Of(double eta) {
    if (std::fabs(eta) > 1e9) return 0.0;
    return (-std::exp(-eta * eta * 0.5) * eta) / 2.5066282746310002;
  }
  static double zOf(double r, double mu, double eta) {
    return std::exp(eta * eta * 0.5) * 2.5066282746310002 * (r - mu) + eta;
  }
  static double dmuSquaredOf(double eta) { return std::exp(-eta * eta) / 6.283185307179586; }
};

struct CloglogLink : LinkFunction<CloglogLink> {
  static constexpr LinkFunc code = LINK_CLOGLOG;
  static double eta2muOf(double eta) { return 1.0 - std::exp(-std::exp(eta)); }
  static double mu2etaOf(double mu) { return std::log(-std::log(1.0 - mu)); }
  static double detadmuOf(double mu) { return 1.0 / (std::log(1.0 - mu) * (mu - 1.0)); }
  static double dmudetaOf(double eta) {
    if (std::fabs(eta) > 1e9) return 0.0;
    return std::exp(eta - std::exp(eta));
  }
  static double dmudeta2Of(double eta) {
    if (std::fabs(eta) > 1e9) return 0.0;
    return (1.0 - std::exp(eta)) * std::exp(eta - std::exp(eta));
  }
  static double zOf(double r, double mu, double eta) { return eta + (r - mu) / (std::log(1.0 - mu) * (mu - 1.0)); }
  static double dmuSquaredOf(double eta) { return std::exp(2.0 * (eta - std::exp(eta))); }
};

struct InverseLink : LinkFunction<InverseLink> {
  static constexpr LinkFunc code = LINK_INVERSE;
  static double eta2muOf(double eta) { return 1.0 / eta; }
  static double mu2etaOf(double mu) { return 1.0 / mu; }
  static double detadmuOf(double mu) { return -1.0 / (mu * mu); }
  static double dmudetaOf(double eta) {
    const double t = 1.0 / eta;
    return -t * t;
  }
  static double dmudeta2Of(double eta) { return 2.0 / (eta * eta * eta); }
  static double zOf(double r, double, double eta) { return 2.0 * eta - r * eta * eta; }
  static double dmuSquaredOf(double eta) { return 1.0 / std::pow(eta, 4.0); }
  static bool tunemu(GLMVector& mu) {
    bool changed = false;
    for (double& v : mu)
      if (std::fabs(v) < 1e-10) {
        v = 1e-10;
        changed = true;
      }
    return changed;
  }
};

struct InvSqLink : LinkFunction<InvSqLink> {
  static constexpr LinkFunc code = LINK_INVSQ;
  static double eta2muOf(double eta) { return 1.0 / std::sqrt(eta); }
  static double mu2etaOf(double mu) { return 1.0 / (mu * mu); }
  static double detadmuOf(double mu) { return -2.0 / ((mu * mu) * mu); }
  static double dmudetaOf(double eta) { return -1.0 / ((eta + eta) * std::sqrt(eta)); }
  static double dmudeta2Of(double eta) { return 3.0 / (std::pow(eta, 2.5) * 4.0); }
  static double zOf(double r, double mu, double eta) { return 3.0 * eta - 2.0 * r * eta / mu; }
  static double dmuSquaredOf(double eta) { return 1.0 / (std::pow(eta, 3.0) * 4.0); }
};

struct SqrtLink : LinkFunction<SqrtLink> {
  static constexpr LinkFunc code = LINK_SQRT;
  static double eta2muOf(double eta) { return eta * eta; }
  static double mu2etaOf(double mu) { return std::sqrt(mu); }
  static double detadmuOf(double mu) { return 0.5 / std::sqrt(mu); }
  static double dmudetaOf(double eta) { return eta + eta; }
  static double dmudeta2Of(double) { return 2.0; }
  static double zOf(double r, double mu, double eta) { return (r - mu) * 0.5 / std::sqrt(mu) + eta; }
  static double dmuSquaredOf(double eta) { return eta * 4.0 * eta; }
};

// The mean of eta under a link code, and |d mu / d eta| there (0 for a code
// outside 1 .. 8).
double glmInverseLink(LinkFunc link, double eta);
double glmMeanDerivative(LinkFunc link, double eta);

}  // namespace ZFN_KIB
