// The seven response distributions of the GLM: starting means, variance
// function, deviances, log-likelihood, dispersion, ordinal starting
// thresholds and the negative-binomial dispersion step. The solvers are
// templates over a family class F (derived from ExponentialFamily<F>) and call
// these operations on the static type; each operation is one pass over the
// rows.
//
// The response is read through the fit record: numRows values, or trials then
// successes for a grouped binomial response. Guards: eps = 1e-10, one =
// 0.9999999999 (a term whose guard fails contributes 0).
#pragma once

#include <cstdint>

#include "Regression/GLM/GLMFitArgs.h"

namespace qtk {
class allocator;
}

namespace ZFN_KIB {

inline constexpr double kGlmEps = 1e-10;
inline constexpr double kGlmOne = 0.9999999999;

template <class F>
class ExponentialFamily {
public:
  ExponentialFamily(const GLMFitArgs& args, qtk::allocator& alloc) : m_args(args), m_alloc(alloc) {}
  virtual ~ExponentialFamily() = default;
  ExponentialFamily(const ExponentialFamily&) = delete;
  ExponentialFamily& operator=(const ExponentialFamily&) = delete;

  const GLMFitArgs& args() const { return m_args; }
  qtk::allocator& allocator() const { return m_alloc; }

  // Starting means: mu resized to numRows, mu_i = (y_i + ybar) / 2 with
  // ybar the mean of all response values.
  void initmu(GLMVector& mu) const;

protected:
  const GLMFitArgs& m_args;
  qtk::allocator& m_alloc;
};

// The divisor of the two-argument dispersion (the elastic net's) of the
// Gaussian, gamma and inverse Gaussian families: n - p - 1 when positive,
// else n.
double enetDispersionDivisor(const GLMFitArgs& args);

class Gaussian : public ExponentialFamily<Gaussian> {
public:
  static constexpr ExpFml code = FAMILY_GAUSSIAN;
  using ExponentialFamily::ExponentialFamily;
  void mu2V(const GLMVector& mu, GLMVector& V) const;
  double calcDeviance(const GLMVector& mu) const;
  double calcDeviance() const;
  double calcloglik(const GLMVector& mu, double phi) const;
  double calcphi(const GLMVector& mu) const;
  double calcphi(const GLMVector& y, const GLMVector& mu) const;
};

class Poisson : public ExponentialFamily<Poisson> {
public:
  static constexpr ExpFml code = FAMILY_POISSON;
  using ExponentialFamily::ExponentialFamily;
  void mu2V(const GLMVector& mu, GLMVector& V) const;
  double calcDeviance(const GLMVector& mu) const;
  double calcDeviance() const;
  double calcloglik(const GLMVector& mu, double unused) const;
  double calcphi(const GLMVector& mu) const;
  // The elastic net's dispersion: 1.
  double calcphi(const GLMVector& y, const GLMVector& mu) const;
};

class Binomial : public ExponentialFamily<Binomial> {
public:
  static constexpr ExpFml code = FAMILY_BINOMIAL;
  using ExponentialFamily::ExponentialFamily;
  // Grouped: (s_i + 0.5) / (m_i + 1); otherwise (y_i + 0.5) / 2; not resized.
  void initmu(GLMVector& mu) const;
  void mu2V(const GLMVector& mu, GLMVector& V) const;
  double calcDeviance(const GLMVector& mu) const;
  // Grouped: the null fit gives every row the pooled proportion (sum of
  // successes over sum of trials), that is m_i times it as fitted count.
  double calcDeviance() const;
  double calcloglik(const GLMVector& mu, double unused) const;
  double calcphi(const GLMVector& mu) const;
  // The elastic net's dispersion: 1.
  double calcphi(const GLMVector& y, const GLMVector& mu) const;
};

class Gamma : public ExponentialFamily<Gamma> {
public:
  static constexpr ExpFml code = FAMILY_GAMMA;
  using ExponentialFamily::ExponentialFamily;
  void mu2V(const GLMVector& mu, GLMVector& V) const;
  double calcDeviance(const GLMVector& mu) const;
  double calcDeviance() const;
  double calcloglik(const GLMVector& mu, double phi) const;
  double calcphi(const GLMVector& mu) const;
  double calcphi(const GLMVector& y, const GLMVector& mu) const;
};

class InverseGaussian : public ExponentialFamily<InverseGaussian> {
public:
  static constexpr ExpFml code = FAMILY_INVERSE_GAUSSIAN;
  using ExponentialFamily::ExponentialFamily;
  void mu2V(const GLMVector& mu, GLMVector& V) const;
  double calcDeviance(const GLMVector& mu) const;
  double calcDeviance() const;
  double calcloglik(const GLMVector& mu, double phi) const;
  double calcphi(const GLMVector& mu) const;
  double calcphi(const GLMVector& y, const GLMVector& mu) const;
};

// V = mu + alpha mu^2; theta = 1 / alpha is the size of the log-likelihood.
// alpha <= 1e-10 is the Poisson limit: deviance and log-likelihood are the
// Poisson ones there.
class NegativeBinomial : public ExponentialFamily<NegativeBinomial> {
public:
  static constexpr ExpFml code = FAMILY_NEGATIVE_BINOMIAL;
  NegativeBinomial(const GLMFitArgs& args, qtk::allocator& alloc, double alpha = 1.0)
      : ExponentialFamily(args, alloc), m_alpha(alpha) {}
  // Writable on a const object: the dispersion step changes it during a fit.
  double& alpha() const { return m_alpha; }
  void mu2V(const GLMVector& mu, GLMVector& V) const;
  double calcDeviance(const GLMVector& mu) const;
  double calcDeviance() const;
  // With size theta; theta < 1e-10 is the Poisson limit.
  double calcloglik(const GLMVector& mu, double theta) const;
  // theta = 1 / alpha, 0 when alpha <= 1e-10.
  double calcphi(const GLMVector& mu) const;
  // The elastic net's dispersion: 1.
  double calcphi(const GLMVector& y, const GLMVector& mu) const;
  // First and second derivative in alpha of the log-likelihood at mu.
  double calcScoring(const GLMVector& mu, double a) const;
  double calcDiffScoring(const GLMVector& mu, double a) const;

private:
  mutable double m_alpha;
};

// Cumulative-link model: the response holds category codes 0 .. K, mu the
// probability of each row's observed category.
class Ordinal : public ExponentialFamily<Ordinal> {
public:
  static constexpr ExpFml code = FAMILY_ORDINAL;
  using ExponentialFamily::ExponentialFamily;
  double calcDeviance() const { return 0.0; }
  double calcloglik(const GLMVector& mu, double unused) const;
  double calcphi(const GLMVector& mu) const;
  double calcphi(const GLMVector& y, const GLMVector& mu) const;
  // theta_k = k for the first K entries.
  void inittheta(GLMVector& theta) const;
};

extern template class ExponentialFamily<Gaussian>;
extern template class ExponentialFamily<Poisson>;
extern template class ExponentialFamily<Binomial>;
extern template class ExponentialFamily<Gamma>;
extern template class ExponentialFamily<InverseGaussian>;
extern template class ExponentialFamily<NegativeBinomial>;
extern template class ExponentialFamily<Ordinal>;

}  // namespace ZFN_KIB
