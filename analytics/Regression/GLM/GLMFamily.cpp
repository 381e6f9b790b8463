/*
 * Evaluates, for each response distribution, the sums over rows that a fit and its summary need.
 * Shared helpers read the response from the fit record and supply means, divisors and the Poisson
 * sums, which the negative binomial reuses when its alpha is near zero. The classes then differ
 * mainly in the term they add per row. Dispersion comes in two forms: the one-argument form
 * divides by the residual degrees, while the two-argument form serves the elastic net and, where
 * it divides at all, falls back to n. The negative-binomial alpha is the one value here that can
 * change during a fit.
 */
#include "Regression/GLM/GLMFamily.h"

#include <cmath>
#include <limits>

#include <boost/math/special_functions/gamma.hpp>

#include "Utilities/StatisticKernels/PValueCalc.h"

namespace ZFN_KIB {

namespace {

constexpr double kGlmTwoPi = 6.283185307179586;

// log Gamma(x), evaluated in extended precision (the library's promotion of
// double arguments); a value beyond the double range is its overflow error,
// raised as ERR_KIB_BOOST.
double glmLogGamma(double x) {
  return STAT::boostCall([&] { return boost::math::lgamma(x); });
}

// A view of the response, which must be non-null and outlive it. trials and successes have meaning
// for a grouped response alone: with n = 3, row 1 has its trials in y[1] and its successes in
// y[4].
struct Rows {
  const GLMVector& y;
  std::uint64_t n;
  explicit Rows(const GLMFitArgs& a) : y(*a.response), n(a.numRows) {}
  double trials(std::uint64_t i) const { return y[i]; }
  double successes(std::uint64_t i) const { return y[n + i]; }
};

double meanOf(const GLMVector& v, std::size_t first, std::size_t count) {
  if (count == 0) return 0.0;
  double s = 0.0;
  for (std::size_t i = first; i < first + count; ++i) s += v[i];
  return s / static_cast<double>(count);
}

// n - p - 1 (ordinal: n - p - K) as the one-argument dispersion divides.
double residualDivisor(const GLMFitArgs& a, std::uint64_t intercepts) {
  // Each count is converted before subtracting, so more parameters than rows give a negative
  // number and not a huge unsigned one.
  return static_cast<double>(a.numRows) - static_cast<double>(a.numCovariates) - static_cast<double>(intercepts);
}

// The elastic net's divisor: n - p - intercepts when positive, else n.
double enetDivisor(const GLMFitArgs& a, std::uint64_t intercepts) {
  // With n = 10 and one intercept, p = 3 divides by 6, while p = 9 leaves no residual degrees and
  // divides by 10.
  return a.numCovariates + intercepts < a.numRows ? residualDivisor(a, intercepts) : static_cast<double>(a.numRows);
}

// A count truncated to an unsigned integer (capped where no 64-bit integer
// holds it).
std::uint64_t countOf(double y) {
  // The negated test also sends NaN to 0. The limit below lies just under 2^64, since converting a
  // larger double would be undefined; 2.7 becomes 2.
  if (!(y > 0)) return 0;
  return y < 1.8e19 ? static_cast<std::uint64_t>(y) : std::numeric_limits<std::uint64_t>::max();
}

// Sum of term(y, ybar) over all response values, ybar their mean; 0 for an
// empty response or a mean below eps (the null deviances of the families
// with a positive mean).
template <class Term>
double nullDevianceSum(const GLMVector& y, Term term) {
  if (y.empty()) return 0.0;
  const double ybar = meanOf(y, 0, y.size());
  // The terms divide by ybar, so a mean of zero has to leave before the loop.
  if (ybar < kGlmEps) return 0.0;
  double s = 0.0;
  for (double v : y) s += term(v, ybar);
  return s;
}

// Adds y log y - y for the perfect fit and subtracts y log mu - mu for the actual one. A row with
// y = 0 leaves just mu. For y = 2 and mu = 1 the sum is 0.386, doubled to 0.773.
double poissonDeviance(const GLMFitArgs& a, const GLMVector& mu) {
  const Rows r(a);
  double s = 0.0;
  for (std::uint64_t i = 0; i < r.n; ++i) {
    const double y = r.y[i];
    if (y > kGlmEps) s += y * std::log(y) - y;
    if (mu[i] > kGlmEps) s -= y * std::log(mu[i]) - mu[i];
  }
  return 2.0 * s;
}

// The same row term as poissonDeviance with ybar as the fitted mean; a zero count contributes ybar
// before doubling.
double poissonNullDeviance(const GLMFitArgs& a) {
  return 2.0 * nullDevianceSum(*a.response, [](double v, double ybar) {
           return ybar + (v > kGlmEps ? v * std::log(v / ybar) - v : 0.0);
         });
}

double poissonLogLik(const GLMFitArgs& a, const GLMVector& mu) {
  const Rows r(a);
  double s = 0.0;
  for (std::uint64_t i = 0; i < r.n; ++i) {
    // The count is truncated first, so 2.7 is scored as 2; the log-gamma of k + 1 is then log k!.
    const double k = static_cast<double>(countOf(r.y[i]));
    s -= glmLogGamma(k + 1.0);
    if (mu[i] > kGlmEps) s += k * std::log(mu[i]) - mu[i];
  }
  return s;
}

}  // namespace

// ---- generic ----------------------------------------------------------------

template <class F>
void ExponentialFamily<F>::initmu(GLMVector& mu) const {
  const GLMVector& y = *m_args.response;
  const double ybar = meanOf(y, 0, y.size());
  mu.resize(m_args.numRows, 0.0);
  // Going halfway to the mean gives a zero response a positive start whenever ybar is positive: y
  // = 0 with ybar = 4 starts at 2.
  for (std::uint64_t i = 0; i < m_args.numRows; ++i) mu[i] = (y[i] + ybar) * 0.5;
}

// The member bodies are defined in this source file and the header declares these instantiations
// extern, so a new family needs a line in both places.
template class ExponentialFamily<Gaussian>;
template class ExponentialFamily<Poisson>;
template class ExponentialFamily<Binomial>;
template class ExponentialFamily<Gamma>;
template class ExponentialFamily<InverseGaussian>;
template class ExponentialFamily<NegativeBinomial>;
template class ExponentialFamily<Ordinal>;

// ---- Gaussian -------------------------------------------------------------------

void Gaussian::mu2V(const GLMVector&, GLMVector& V) const {
  for (double& v : V) v = 1.0;
}

// Lets EnetEstimator::summary undo the division made in the two-argument calcphi, so it must stay
// the same divisor as the one used there.
double enetDispersionDivisor(const GLMFitArgs& args) { return enetDivisor(args, 1); }

double Gaussian::calcDeviance(const GLMVector& mu) const {
  const Rows r(m_args);
  double s = 0.0;
  for (std::uint64_t i = 0; i < r.n; ++i) s += (r.y[i] - mu[i]) * (r.y[i] - mu[i]);
  return s;
}

double Gaussian::calcDeviance() const {
  const GLMVector& y = *m_args.response;
  const double ybar = meanOf(y, 0, y.size());
  double s = 0.0;
  for (double v : y) s += (v - ybar) * (v - ybar);
  return s;
}

// mu is unused because phi is taken to be RSS / n, which makes the squared residuals over phi add
// up to n. With n = 10 and RSS = 20, phi must be 2 and the result is about -17.66.
double Gaussian::calcloglik(const GLMVector&, double phi) const {
  const double n = static_cast<double>(m_args.numRows);
  return -0.5 * (n * std::log(kGlmTwoPi * phi) + n);
}

double Gaussian::calcphi(const GLMVector& mu) const { return calcDeviance(mu) / residualDivisor(m_args, 1); }

double Gaussian::calcphi(const GLMVector& y, const GLMVector& mu) const {
  double s = 0.0;
  for (std::uint64_t i = 0; i < m_args.numRows; ++i) s += (y[i] - mu[i]) * (y[i] - mu[i]);
  return s / enetDivisor(m_args, 1);
}

// ---- Poisson --------------------------------------------------------------------

void Poisson::mu2V(const GLMVector& mu, GLMVector& V) const {
  for (std::size_t i = 0; i < mu.size(); ++i) V[i] = mu[i];
}

double Poisson::calcDeviance(const GLMVector& mu) const { return poissonDeviance(m_args, mu); }

double Poisson::calcDeviance() const { return poissonNullDeviance(m_args); }

double Poisson::calcloglik(const GLMVector& mu, double) const { return poissonLogLik(m_args, mu); }

// Without quasi the dispersion is fixed at 1; with it, this is the Pearson statistic over the
// residual degrees.
double Poisson::calcphi(const GLMVector& mu) const {
  if (!m_args.quasi) return 1.0;
  const Rows r(m_args);
  double s = 0.0;
  // The negated guard skips means near zero, which would be divisors, but lets a NaN mean through
  // so that it shows in the result.
  for (std::uint64_t i = 0; i < r.n; ++i)
    if (!(mu[i] < kGlmEps)) s += (r.y[i] - mu[i]) * (r.y[i] - mu[i]) / mu[i];
  return s / residualDivisor(m_args, 1);
}

double Poisson::calcphi(const GLMVector&, const GLMVector&) const { return 1.0; }

// ---- binomial --------------------------------------------------------------------

void Binomial::initmu(GLMVector& mu) const {
  const Rows r(m_args);
  // Starts lie strictly between 0 and 1 even for extreme rows: y = 0 gives 0.25, y = 1 gives 0.75,
  // and 0 successes in 4 trials give 0.1.
  for (std::uint64_t i = 0; i < r.n; ++i)
    mu[i] = m_args.grouped ? (r.successes(i) + 0.5) / (r.trials(i) + 1.0) : (r.y[i] + 0.5) * 0.5;
}

// This is the variance of a single trial, for grouped rows too; the trial counts do not enter
// here. V must already have numRows entries.
void Binomial::mu2V(const GLMVector& mu, GLMVector& V) const {
  for (std::uint64_t i = 0; i < m_args.numRows; ++i) V[i] = (1.0 - mu[i]) * mu[i];
}

namespace {

// Deviance terms of one ungrouped row with fitted mean f.
double binomialTerm(double y, double f) {
  // The logs are kept apart so that each can be dropped where its argument nears 0. For y = 1 and
  // f = 0.8 just -log 0.8 = 0.223 remains.
  double s = 0.0;
  if (y > kGlmEps) s += y * std::log(y);
  if (f > kGlmEps) s -= y * std::log(f);
  if (y < kGlmOne) s += (1.0 - y) * std::log(1.0 - y);
  if (f < kGlmOne) s -= (1.0 - y) * std::log(1.0 - f);
  return s;
}

// Deviance terms of one grouped row: m trials, s successes, fitted count f.
double binomialGroupedTerm(double m, double s, double f) {
  // The guards work on counts, so the upper limit is m and not 1. With m = 10, s = 4 and f = 5 the
  // terms add up to 0.201, which the caller doubles.
  double t = 0.0;
  if (s > kGlmEps) t += s * std::log(s);
  if (f > kGlmEps) t -= s * std::log(f);
  if (m - kGlmEps > s) t += (m - s) * std::log(m - s);
  if (f < m - kGlmEps) t -= (m - s) * std::log(m - f);
  return t;
}

}  // namespace

double Binomial::calcDeviance(const GLMVector& mu) const {
  const Rows r(m_args);
  double s = 0.0;
  for (std::uint64_t i = 0; i < r.n; ++i)
    s += m_args.grouped ? binomialGroupedTerm(r.trials(i), r.successes(i), mu[i] * r.trials(i))
                        : binomialTerm(r.y[i], mu[i]);
  return 2.0 * s;
}

double Binomial::calcDeviance() const {
  const Rows r(m_args);
  double s = 0.0;
  if (m_args.grouped) {
    double trials = 0.0, successes = 0.0;
    for (std::uint64_t i = 0; i < r.n; ++i) {
      trials += r.trials(i);
      successes += r.successes(i);
    }
    if (!(trials > 0.0)) return 0.0;
    // Pooling weights rows by their trials: 1 of 1 and 9 of 19 give 10 / 20 = 0.5, whereas
    // averaging the two proportions would give about 0.74.
    const double pooled = successes / trials;
    for (std::uint64_t i = 0; i < r.n; ++i) s += binomialGroupedTerm(r.trials(i), r.successes(i), r.trials(i) * pooled);
  } else {
    const double ybar = meanOf(r.y, 0, r.n);
    for (std::uint64_t i = 0; i < r.n; ++i) s += binomialTerm(r.y[i], ybar);
  }
  return 2.0 * s;
}

double Binomial::calcloglik(const GLMVector& mu, double) const {
  const Rows r(m_args);
  double s = 0.0;
  for (std::uint64_t i = 0; i < r.n; ++i) {
    const double m = m_args.grouped ? r.trials(i) : 1.0;
    const double y = m_args.grouped ? r.successes(i) : r.y[i];
    if (mu[i] > kGlmEps) s += y * std::log(mu[i]);
    if (mu[i] < kGlmOne) s += (m - y) * std::log(1.0 - mu[i]);
    // Grouped rows add the log of the binomial coefficient. The other branch is the same
    // expression with m = 1, and is 0 when y is 0 or 1.
    if (m_args.grouped)
      s += glmLogGamma(m + 1.0) - glmLogGamma(y + 1.0) - glmLogGamma(m - y + 1.0);
    else
      s -= glmLogGamma(y + 1.0) + glmLogGamma(2.0 - y);
  }
  return s;
}

double Binomial::calcphi(const GLMVector& mu) const {
  if (!m_args.quasi) return 1.0;
  const Rows r(m_args);
  double s = 0.0;
  for (std::uint64_t i = 0; i < r.n; ++i) {
    const double u = mu[i];
    // Near 0 or 1 the divisor u(1 - u) vanishes, so such rows are left out of the sum but still
    // count in the divisor below.
    if (u < kGlmEps || u > kGlmOne) continue;
    if (m_args.grouped) {
      const double m = r.trials(i), y = r.successes(i);
      // The product equals m times the squared error of the proportion, so rows weigh by their
      // trials. With m = 10, y = 4 and u = 0.5 it is 0.1 / 0.25 = 0.4.
      s += (y / m - u) * (y - m * u) / (u * (1.0 - u));
    } else {
      s += (r.y[i] - u) * (r.y[i] - u) / (u * (1.0 - u));
    }
  }
  return s / residualDivisor(m_args, 1);
}

double Binomial::calcphi(const GLMVector&, const GLMVector&) const { return 1.0; }

// ---- gamma ---------------------------------------------------------------------

void Gamma::mu2V(const GLMVector& mu, GLMVector& V) const {
  for (std::uint64_t i = 0; i < m_args.numRows; ++i) V[i] = mu[i] * mu[i];
}

double Gamma::calcDeviance(const GLMVector& mu) const {
  const Rows r(m_args);
  double s = 0.0;
  // The term is 0 when y equals mu and grows as their ratio leaves 1; its logarithm needs a
  // positive response.
  for (std::uint64_t i = 0; i < r.n; ++i)
    if (!(mu[i] < kGlmEps)) s += r.y[i] / mu[i] - std::log(r.y[i] / mu[i]) - 1.0;
  return 2.0 * s;
}

double Gamma::calcDeviance() const {
  return 2.0 *
         nullDevianceSum(*m_args.response, [](double v, double ybar) { return v / ybar - std::log(v / ybar) - 1.0; });
}

double Gamma::calcloglik(const GLMVector& mu, double phi) const {
  const Rows r(m_args);
  // nu is the gamma shape, so phi must be positive; phi = 0.5 gives shape 2. The log-gamma of nu
  // is the same for all rows and is taken once, times n.
  const double nu = 1.0 / phi;
  double s = -static_cast<double>(r.n) * glmLogGamma(nu);
  for (std::uint64_t i = 0; i < r.n; ++i) {
    s += nu * std::log(nu);
    if (r.y[i] > kGlmEps) s += (nu - 1.0) * std::log(r.y[i]);
    if (mu[i] > kGlmEps) s -= nu * std::log(mu[i]) + nu * r.y[i] / mu[i];
  }
  return s;
}

double Gamma::calcphi(const GLMVector& mu) const {
  const Rows r(m_args);
  double s = 0.0;
  for (std::uint64_t i = 0; i < r.n; ++i)
    if (!(mu[i] < kGlmEps)) s += (r.y[i] / mu[i] - 1.0) * (r.y[i] / mu[i] - 1.0);
  return s / residualDivisor(m_args, 1);
}

double Gamma::calcphi(const GLMVector& y, const GLMVector& mu) const {
  double s = 0.0;
  for (std::uint64_t i = 0; i < m_args.numRows; ++i)
    if (mu[i] > kGlmEps) s += (y[i] - mu[i]) * (y[i] - mu[i]) / (mu[i] * mu[i]);
  return s / enetDivisor(m_args, 1);
}

// ---- inverse Gaussian ------------------------------------------------------------

void InverseGaussian::mu2V(const GLMVector& mu, GLMVector& V) const {
  for (std::uint64_t i = 0; i < m_args.numRows; ++i) V[i] = mu[i] * mu[i] * mu[i];
}

// Unlike the other deviances built from logarithms, this one takes no factor 2. y is a divisor, so
// it must not be zero.
double InverseGaussian::calcDeviance(const GLMVector& mu) const {
  const Rows r(m_args);
  double s = 0.0;
  for (std::uint64_t i = 0; i < r.n; ++i)
    if (!(mu[i] < kGlmEps)) s += (r.y[i] - mu[i]) * (r.y[i] - mu[i]) / (r.y[i] * mu[i] * mu[i]);
  return s;
}

double InverseGaussian::calcDeviance() const {
  return nullDevianceSum(*m_args.response,
                         [](double v, double ybar) { return (v - ybar) * (v - ybar) / (v * ybar * ybar); });
}

double InverseGaussian::calcloglik(const GLMVector& mu, double phi) const {
  const Rows r(m_args);
  const double lam = 1.0 / phi;
  double s = 0.0;
  for (std::uint64_t i = 0; i < r.n; ++i) {
    const double y = r.y[i];
    // Drops the whole row, its constant included, because the log term divides by y cubed.
    if (!(y > kGlmEps)) continue;
    s += std::log(lam / (kGlmTwoPi * y * y * y));
    if (mu[i] > kGlmEps) s -= (y - mu[i]) * (y - mu[i]) * lam / (y * mu[i] * mu[i]);
  }
  return 0.5 * s;
}

double InverseGaussian::calcphi(const GLMVector& mu) const {
  const Rows r(m_args);
  double s = 0.0;
  // The term is the squared residual over mu cubed, the variance function: y = 3 and mu = 2 give
  // 0.25 / 2 = 0.125.
  for (std::uint64_t i = 0; i < r.n; ++i)
    if (!(mu[i] < kGlmEps)) s += (r.y[i] / mu[i] - 1.0) * (r.y[i] / mu[i] - 1.0) / mu[i];
  return s / residualDivisor(m_args, 1);
}

double InverseGaussian::calcphi(const GLMVector& y, const GLMVector& mu) const {
  double s = 0.0;
  for (std::uint64_t i = 0; i < m_args.numRows; ++i)
    if (mu[i] > kGlmEps) s += (y[i] - mu[i]) * (y[i] - mu[i]) / (mu[i] * mu[i] * mu[i]);
  return s / enetDivisor(m_args, 1);
}

// ---- negative binomial -----------------------------------------------------------

void NegativeBinomial::mu2V(const GLMVector& mu, GLMVector& V) const {
  // Uses alpha as it stands at the call, so a change made through alpha() shows in the next V.
  // With alpha = 0.5 and mu = 4, V is 12.
  for (std::uint64_t i = 0; i < m_args.numRows; ++i) V[i] = (m_alpha * mu[i] + 1.0) * mu[i];
}

namespace {

// A null mu means that all rows share the mean common, which is how the null deviance is obtained.
// For y = 0, theta = 2 and m = 2 the row gives 2 log 4 - 2 log 2 = 1.386 before doubling.
double negativeBinomialDeviance(const GLMVector& y, std::uint64_t n, double theta, const double* mu, double common) {
  double s = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const double m = mu ? mu[i] : common;
    if (y[i] > kGlmEps) s += y[i] * std::log(y[i]);
    if (m > kGlmEps) s -= y[i] * std::log(m);
    if (y[i] + theta > kGlmEps) {
      if (m + theta > kGlmEps) s += (y[i] + theta) * std::log(m + theta);
      s -= (y[i] + theta) * std::log(y[i] + theta);
    }
  }
  return 2.0 * s;
}

}  // namespace

double NegativeBinomial::calcDeviance(const GLMVector& mu) const {
  // Tested before 1 / alpha is formed; the negated comparison sends a NaN alpha to the Poisson
  // form as well.
  if (!(m_alpha > kGlmEps)) return poissonDeviance(m_args, mu);
  return negativeBinomialDeviance(*m_args.response, m_args.numRows, 1.0 / m_alpha, mu.data(), 0.0);
}

double NegativeBinomial::calcDeviance() const {
  if (!(m_alpha > kGlmEps)) return poissonNullDeviance(m_args);
  const GLMVector& y = *m_args.response;
  const double ybar = meanOf(y, y.size() - m_args.numRows, m_args.numRows);
  return negativeBinomialDeviance(y, m_args.numRows, 1.0 / m_alpha, nullptr, ybar);
}

double NegativeBinomial::calcloglik(const GLMVector& mu, double theta) const {
  if (!(theta >= kGlmEps) || std::isinf(theta)) return poissonLogLik(m_args, mu);
  const Rows r(m_args);
  double s = 0.0;
  for (std::uint64_t i = 0; i < r.n; ++i) {
    const double y = r.y[i];
    const std::uint64_t k = countOf(y);
    // For a whole count this sum replaces a difference of two log-gammas: y = 3 adds log(1 +
    // 1/theta) and log(1 + 2/theta). The power of theta left over is in the log term below. The
    // work grows with the size of the counts.
    for (std::uint64_t j = 1; j < k; ++j) s += std::log1p(static_cast<double>(j) / theta);
    s -= glmLogGamma(y + 1.0);
    if (mu[i] > kGlmEps) s += y * std::log(theta * mu[i] / (theta + mu[i])) - theta * std::log1p(mu[i] / theta);
  }
  return s;
}

// The 0 marks the Poisson limit for its readers: calcloglik treats it as Poisson and
// GLMEstimation::summary turns it back into alpha = 0.
double NegativeBinomial::calcphi(const GLMVector&) const { return m_alpha > kGlmEps ? 1.0 / m_alpha : 0.0; }

double NegativeBinomial::calcphi(const GLMVector&, const GLMVector&) const { return 1.0; }

double NegativeBinomial::calcScoring(const GLMVector& mu, double a) const {
  // The formula divides by a squared, so the limit reports a slope of 0. For y = 1, mu = 1 and a =
  // 1 a row gives log 2 - 1 = -0.307.
  if (a < kGlmEps) return 0.0;
  const Rows r(m_args);
  double s = 0.0;
  for (std::uint64_t i = 0; i < r.n; ++i) {
    const std::uint64_t k = countOf(r.y[i]);
    for (std::uint64_t j = 1; j < k; ++j) s += static_cast<double>(j) / (1.0 + a * static_cast<double>(j));
    s += std::log1p(a * mu[i]) / (a * a) - (r.y[i] + 1.0 / a) * mu[i] / (1.0 + a * mu[i]);
  }
  return s;
}

// Differentiates calcScoring term by term, so the two must change together. It divides by a cubed
// and has no limit case, so a must not be zero.
double NegativeBinomial::calcDiffScoring(const GLMVector& mu, double a) const {
  const Rows r(m_args);
  double h = 0.0;
  for (std::uint64_t i = 0; i < r.n; ++i) {
    const std::uint64_t k = countOf(r.y[i]);
    for (std::uint64_t j = 1; j < k; ++j) {
      const double t = static_cast<double>(j) / (1.0 + a * static_cast<double>(j));
      h -= t * t;
    }
    const double q = mu[i] / (1.0 + a * mu[i]);
    h += -2.0 * std::log1p(a * mu[i]) / (a * a * a) + 2.0 * mu[i] / (a * a * (1.0 + a * mu[i])) +
         (r.y[i] + 1.0 / a) * q * q;
  }
  return h;
}

// ---- ordinal ----------------------------------------------------------------------

double Ordinal::calcloglik(const GLMVector& mu, double) const {
  // mu already holds the probability of the observed category, so the response is not read: rows
  // with 0.5 and 0.25 give log 0.125 = -2.079.
  double s = 0.0;
  for (double v : mu) s += std::log(v);
  return s;
}

double Ordinal::calcphi(const GLMVector& mu) const {
  double s = 0.0;
  for (double v : mu) s += (1.0 - v) * (1.0 - v);
  return s / residualDivisor(m_args, m_args.numThresholds);
}

// The response argument is ignored for the same reason; the residual is 1 minus the probability of
// what was observed.
double Ordinal::calcphi(const GLMVector&, const GLMVector& mu) const {
  double s = 0.0;
  for (double v : mu) s += (1.0 - v) * (1.0 - v);
  return s / enetDivisor(m_args, m_args.numThresholds);
}

void Ordinal::inittheta(GLMVector& theta) const {
  // The starting thresholds must increase strictly, since category probabilities are differences
  // of cumulative ones. Entries of theta past the thresholds are left as they are.
  for (std::uint64_t k = 0; k < m_args.numThresholds && k < theta.size(); ++k) theta[k] = static_cast<double>(k);
}

}  // namespace ZFN_KIB
