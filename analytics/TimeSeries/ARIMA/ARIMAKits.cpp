/*
 * Supplies the arithmetic shared by ARIMA fitting and forecasting. Lag polynomials are plain
 * coefficient arrays, lowest power first, and the seasonal ones are spread out with zeros so that
 * a single multiplication routine serves them all. The sign of ARMASign is multiplied into the
 * coefficients, which lets AR and MA share the polynomial, root and transform code. The functions
 * keep no state between calls; working memory comes from the caller, an allocator or local
 * vectors.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "TimeSeries/ARIMA/ARIMAKits.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

#include <Eigen/QR>
#include <Eigen/SVD>

#include "Utilities/Matrix/PolledQR.h"
#include "Utilities/Matrix/EigenDecompositions.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB::kib_arima {

// Applies all orders in one pass with binomial weights. Order 2 at lag 1 has weights 1, -2, 1 and
// turns 1, 4, 9, 16 into 2, 2. Working in place is possible because each result lands at or before
// the oldest value it reads, and later results don't need the cells already overwritten.
std::size_t difference(const double* src, std::size_t length, std::size_t columns, double* dst, std::uint32_t lag,
                       std::uint32_t order) {
  if (lag == 0) lag = 1;
  const std::size_t shift = static_cast<std::size_t>(order) * lag;
  if (order == 0 || shift >= length) {
    if (dst != src)
      for (std::size_t i = 0; i < columns * length; ++i) dst[i] = src[i];
    return columns * length;
  }
  std::vector<double> c(order + 1, 0.0);  // (-1)^j binom(order, j)
  std::vector<long long> row(order + 1, 0);
  row[0] = 1;
  // Pascal's triangle in a single row; j runs downward so that row[j - 1] still belongs to the
  // previous order.
  for (std::uint32_t i = 1; i <= order; ++i)
    for (std::uint32_t j = i; j >= 1; --j) row[j] += row[j - 1];
  for (std::uint32_t j = 0; j <= order; ++j) c[j] = (j % 2 ? -1.0 : 1.0) * static_cast<double>(row[j]);
  const std::size_t outLen = length - shift;
  for (std::size_t col = 0; col < columns; ++col) {
    const double* x = src + col * length;
    double* out = dst + col * outLen;
    for (std::size_t t = 0; t < outLen; ++t) {
      double v = 0;
      for (std::uint32_t j = 0; j <= order; ++j) v += c[j] * x[t + shift - static_cast<std::size_t>(j) * lag];
      out[t] = v;
    }
  }
  return columns * outLen;
}

void differenceInPlace(std::vector<double>& v, std::size_t length, std::uint32_t lag, std::uint32_t order) {
  // Keeps the column count below from dividing by zero.
  if (length == 0) return;
  v.resize(difference(v.data(), length, v.size() / length, v.data(), lag, order));
}

void differenceInPlace(qtk::vector<double>& v, std::size_t length, std::uint32_t lag, std::uint32_t order) {
  if (length == 0) return;
  v.resize(difference(v.data(), length, v.size() / length, v.data(), lag, order));
}

void calcRes(const double* values, const double* A, const double* beta, std::size_t rows, std::size_t cols,
             double* out) {
  for (std::size_t i = 0; i < rows; ++i) out[i] = values[i];
  for (std::size_t j = 0; j < cols; ++j)
    for (std::size_t i = 0; i < rows; ++i) out[i] -= beta[j] * A[i + j * rows];
}

// Picks the decomposition by method and size. For method 0, 1000 rows by 4 columns stay below the
// limit and use pivoting, while 5 columns make 5000 cells and use Householder QR. Method 3 with
// more than 6 columns ends in pivoting too.
void linSolve(const double* b, const double* A, std::size_t rows, std::size_t cols, double* x, int method,
              qtk::allocator& allocator) {
  if (cols == 0) return;
  const Eigen::Map<const Eigen::MatrixXd> a(A, static_cast<Eigen::Index>(rows), static_cast<Eigen::Index>(cols));
  const Eigen::Map<const Eigen::VectorXd> rhs(b, static_cast<Eigen::Index>(rows));
  Eigen::Map<Eigen::VectorXd> out(x, static_cast<Eigen::Index>(cols));
  // Without observations the answer is defined as zero coefficients.
  if (rows == 0) {
    out.setZero();
    return;
  }
  if (cols <= 6 && method == 3) {
    // the decomposition's copy of the regressors, its preconditioning QR
    // and its thin factor, taken by the matrix library outside the
    // allocator tree
    kibRequireMemory(allocator, 4.0L * 8.0L * static_cast<long double>(rows) * static_cast<long double>(cols),
                     "the least-squares decomposition of " + std::to_string(rows) + " rows and " +
                         std::to_string(cols) + " regressors");
    out = Eigen::JacobiSVD<Eigen::MatrixXd>(a, Eigen::ComputeThinU | Eigen::ComputeThinV).solve(rhs);
    return;
  }
  // the QR decompositions work on a copy in the caller's allocator
  qtk::vector<double> copy(A, A + rows * cols, qtk::stl_allocator<double>(allocator));
  Eigen::Map<Eigen::MatrixXd> work(copy.data(), static_cast<Eigen::Index>(rows), static_cast<Eigen::Index>(cols));
  if (method == 1 || (method == 0 && rows * cols > 4096))
    eigen_decomp::solveByHouseholderQR(work, rhs, out, allocator);
  else
    eigen_decomp::solveByPivotingQR(work, rhs, out, allocator);
}

namespace {

// out = a b (out holds a.size() + b.size() - 1 zeros on entry).
void polyMultiplyInto(std::span<const double> a, std::span<const double> b, double* out) {
  for (std::size_t i = 0; i < b.size(); ++i)
    for (std::size_t j = 0; j < a.size(); ++j) out[i + j] += a[j] * b[i];
}

// The factors 1 + sign sum coef_i B^i and 1 + sign sum seasonal_j B^(j s).
template <class Vector>
void armaFactors(ARMASign sign, std::span<const double> coef, std::span<const double> seasonal, std::uint32_t s,
                 Vector& plain, Vector& seas) {
  const double sg = static_cast<double>(static_cast<int>(sign));
  plain.assign(coef.size() + 1, 0.0);
  plain[0] = 1.0;
  for (std::size_t i = 0; i < coef.size(); ++i) plain[i + 1] = sg * coef[i];
  // A period of 0 is treated as 1, which keeps the seasonal terms on distinct powers.
  const std::size_t step = s == 0 ? 1 : s;
  seas.assign(seasonal.size() * step + 1, 0.0);
  seas[0] = 1.0;
  // Only multiples of the period are filled: s = 4 with one AR seasonal 0.5 gives 1, 0, 0, 0,
  // -0.5.
  for (std::size_t j = 0; j < seasonal.size(); ++j) seas[(j + 1) * step] = sg * seasonal[j];
}

}  // namespace

// An empty operand gives an empty result; without the exit the size below would be wrong.
std::vector<double> polyMultiply(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.empty() || b.empty()) return {};
  std::vector<double> out(a.size() + b.size() - 1, 0.0);
  polyMultiplyInto(a, b, out.data());
  return out;
}

// out is refilled before the operands are read, so it must not share memory with a or b.
void polyMultiply(std::span<const double> a, std::span<const double> b, qtk::vector<double>& out) {
  out.assign(a.size() + b.size() - 1, 0.0);
  polyMultiplyInto(a, b, out.data());
}

std::vector<double> polyExp(const std::vector<double>& a, std::uint32_t power) {
  if (power == 0) return {1.0};
  std::vector<double> out = a;
  for (std::uint32_t i = 1; i < power; ++i) out = polyMultiply(out, a);
  return out;
}

// AR with 0.5, seasonal 0.3 and s = 4 gives 1, -0.5, 0, 0, -0.3, 0.15; the last value is the cross
// term at lag 5.
std::vector<double> calcMultiARMACoeff(ARMASign sign, const std::vector<double>& coef,
                                       const std::vector<double>& seasonal, std::uint32_t s) {
  std::vector<double> plain, seas;
  armaFactors(sign, coef, seasonal, s, plain, seas);
  return polyMultiply(seas, plain);
}

void calcMultiARMACoeff(ARMASign sign, std::span<const double> coef, std::span<const double> seasonal, std::uint32_t s,
                        qtk::vector<double>& plain, qtk::vector<double>& seas, qtk::vector<double>& out) {
  armaFactors(sign, coef, seasonal, s, plain, seas);
  polyMultiply(seas, plain, out);
}

// For d = 1, D = 1, s = 4 the result is 1, -1, 0, 0, -1, 1. Its degree d + D s is the number of
// past values an integration needs.
std::vector<double> differencingPolynomial(std::uint32_t d, std::uint32_t D, std::uint32_t s) {
  std::vector<double> delta = polyExp({1.0, -1.0}, d);
  if (D > 0) {
    const std::vector<double> f = polyExp({1.0, -1.0}, D);
    const std::size_t step = s == 0 ? 1 : s;
    std::vector<double> seas(static_cast<std::size_t>(D) * step + 1, 0.0);
    for (std::size_t i = 0; i < f.size(); ++i) seas[i * step] = f[i];
    delta = polyMultiply(seas, delta);
  }
  return delta;
}

bool rootsOutsideUnitCircle(const std::vector<double>& c, ARMASign sign) {
  if (c.empty()) return true;
  std::vector<double> poly(c.size() + 1, 1.0);
  for (std::size_t i = 0; i < c.size(); ++i) poly[i + 1] = static_cast<double>(static_cast<int>(sign)) * c[i];
  std::vector<std::complex<double>> roots;
  if (!eigen_decomp::polynomialRoots(poly.data(), c.size(), roots)) return false;
  for (const std::complex<double>& r : roots) {
    const double m = std::norm(r);
    // m is the squared modulus, and the negated comparison makes a NaN fail. An AR coefficient of
    // 0.9 has its root at 1.11 (m about 1.23) and passes; 0.999 gives m about 1.002 and fails.
    if (!(m >= 1.01)) return false;
  }
  return true;
}

InformationCriteria calcIC(double negLogLik, std::size_t n, std::size_t v) {
  const double dv = static_cast<double>(v), dn = static_cast<double>(n);
  InformationCriteria ic{};
  ic.aic = 2 * negLogLik + 2 * dv;
  // The test on unsigned counts keeps the denominator at 1 or more. With n = 10 and v = 3 the
  // correction is 24 / 6 = 4.
  ic.aicc = n > v + 1 ? ic.aic + 2 * dv * (dv + 1) / (dn - dv - 1) : std::numeric_limits<double>::infinity();
  // Adding v (ln n - 2) swaps the 2v penalty of the AIC for v ln n.
  ic.bic = ic.aic + dv * (std::log(dn) - 2);
  return ic;
}

void transform(std::vector<double>& v, ARMASign sign) {
  std::vector<double> work(v.size());
  transform(std::span<double>(v), sign, std::span<double>(work));
}

// Squashes each value into a partial autocorrelation, then builds the coefficients by the
// Durbin-Levinson recursion. AR partials 0.5, 0.5 become 0.25, 0.5.
void transform(std::span<double> v, ARMASign sign, std::span<double> work) {
  const std::size_t m = v.size();
  if (m == 0) return;
  const double sg = static_cast<double>(static_cast<int>(sign));
  for (double& x : v) x = (1 - std::exp(-x)) / (1 + std::exp(-x));
  std::copy(v.begin(), v.end(), work.begin());
  for (std::size_t j = 1; j < m; ++j) {
    // Goes through work because v[k] and its mirror v[j - 1 - k] both have to be read before
    // either changes.
    for (std::size_t k = 0; k < j; ++k) work[k] = v[k] + sg * v[j] * v[j - 1 - k];
    for (std::size_t k = 0; k < j; ++k) v[k] = work[k];
  }
}

// Runs the recursion backwards from the highest lag, where the last coefficient is itself the
// partial: 0.25, 0.5 for AR returns to 0.5, 0.5. On a false return v may already be partly
// converted, so the caller must not go on using it as coefficients.
bool invTransform(std::vector<double>& v, ARMASign sign) {
  const std::size_t m = v.size();
  const double sg = static_cast<double>(static_cast<int>(sign));
  std::vector<double> work(v);
  for (std::size_t jj = m; jj-- > 0;) {
    const double r = v[jj];
    const double d = 1 - r * r;
    // A partial of magnitude near 1 would make the division below blow up.
    if (std::fabs(d) < 1e-8) return false;
    for (std::size_t k = 0; k < jj; ++k) work[k] = (v[k] - sg * r * v[jj - 1 - k]) / d;
    for (std::size_t k = 0; k < jj; ++k) v[k] = work[k];
  }
  for (double& x : v) {
    if (std::fabs(x + 1) < 1e-8) return false;
    const double t = (1 - x) / (1 + x);
    // Inverse of tanh(x/2): 0.5 gives t = 1/3 and 1.0986. Where t is tiny or negative, for x close
    // to or above 1, the logarithm would be huge or undefined and 0.05 is used instead.
    x = t < 1e-8 ? 0.05 : -std::log(t);
  }
  return true;
}

}  // namespace ZFN_KIB::kib_arima
