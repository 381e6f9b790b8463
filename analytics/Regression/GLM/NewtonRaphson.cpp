/*
 * Fits the ordinal cumulative-link model by Newton steps on the log-likelihood. fit() picks the
 * family and link types at run time and hands them to solve(), which repeats one pass: evaluate
 * Gradients at coef, solve the Hessian system, subtract the step. The vector coef holds the q
 * thresholds first and the p slopes after them, and the index arithmetic here relies on that
 * order. After the loop a standardised fit is brought back to the data's own units and evaluated
 * again before the probabilities and the covariance are formed.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/GLM/NewtonRaphson.h"

#include <cmath>
#include <limits>

#include "Regression/GLM/GLMDispatch.h"
#include "Regression/GLM/GLMPreliminary.h"
#include "Regression/GLM/GLMSerialisation.h"
#include "Utilities/Kits/TableProcess.h"
#include "Utilities/Matrix/EigenDecompositions.h"
#include "Utilities/Matrix/EigenMatrixVectorOperation.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

namespace glm {

// The work buffers of one Newton-Raphson fit, in the solver's allocator: the
// gradient (thresholds, then coefficients) and the Hessian (column-major) of
// the ordinal log-likelihood, seen by Eigen in place, and the sums of one
// evaluation over the n rows of the fit.
class GradBase {
public:
  // The maps look into m_gradient and m_hessian, so those vectors must stay declared before the
  // maps and keep their size. With 2 thresholds and 3 slopes m_blocks has 3 * 6 = 18 entries: 6
  // for the cross block, 3 for the slopes' gradient, 9 for their Hessian.
  GradBase(std::uint64_t intercepts, std::uint64_t coefficients, std::uint64_t rows, qtk::allocator& alloc)
      : numIntercepts(intercepts),
        numCoefficients(coefficients),
        m_alloc(alloc),
        m_gradient(intercepts + coefficients, 0.0, alloc),
        m_hessian((intercepts + coefficients) * (intercepts + coefficients), 0.0, alloc),
        m_rows(3 * rows, 0.0, alloc),
        m_blocks(coefficients * (intercepts + coefficients + 1), 0.0, alloc),
        gradient(m_gradient.data(), static_cast<Eigen::Index>(intercepts + coefficients)),
        hessian(m_hessian.data(), static_cast<Eigen::Index>(intercepts + coefficients),
                static_cast<Eigen::Index>(intercepts + coefficients)) {}
  // A copied map would still point into the buffers of the source object.
  GradBase(const GradBase&) = delete;
  GradBase& operator=(const GradBase&) = delete;
  std::uint64_t numIntercepts;
  std::uint64_t numCoefficients;

protected:
  qtk::allocator& m_alloc;

private:
  GLMVector m_gradient, m_hessian;

protected:
  // the rows' linear predictors and gradient and Hessian weights (n each),
  // then the threshold-by-coefficient block (q x p), the coefficients'
  // gradient (p) and Hessian (p x p)
  GLMVector m_rows, m_blocks;

public:
  Eigen::Map<Eigen::VectorXd> gradient;
  Eigen::Map<Eigen::MatrixXd> hessian;
};

// Gradient and Hessian of sum_i log P_i, P_i = F(U_i - eta_i) - F(L_i - eta_i)
// with U_i, L_i the thresholds around row i's category (+-the largest double
// outside). A row whose |P| is below 1e-10 contributes nothing.
template <class L>
class Gradients : public GradBase {
public:
  using GradBase::GradBase;

  // Overwrites gradient and hessian with their values at coef. X is column-major with n rows, and
  // n must not exceed the row count given to the constructor. Threshold entries are summed row by
  // row, slope entries come from per-row weights through matrix products, and only the upper
  // triangle is filled until the final mirroring.
  void operator()(const double* X, std::uint64_t n, const GLMVector& response, const GLMVector& coef) {
    using Idx = Eigen::Index;
    const std::uint64_t q = numIntercepts, p = numCoefficients;
    constexpr double maxd = std::numeric_limits<double>::max();
    gradient.setZero();
    hessian.setZero();
    const Eigen::Map<const Eigen::MatrixXd> Xm(X, static_cast<Idx>(n), static_cast<Idx>(p));
    const Eigen::Map<const Eigen::VectorXd> beta(coef.data() + q, static_cast<Idx>(p));
    const auto rows = static_cast<Idx>(n);
    Eigen::Map<Eigen::VectorXd> eta(m_rows.data(), rows), gb(m_rows.data() + n, rows), hb(m_rows.data() + 2 * n, rows);
    Eigen::Map<Eigen::MatrixXd> cross(m_blocks.data(), static_cast<Idx>(q), static_cast<Idx>(p));
    // A row skipped in the loop keeps these zeros as its weights, so it drops out of the matrix
    // products too; without slopes eta stays 0.
    m_rows.assign(m_rows.size(), 0.0);
    cross.setZero();
    if (p > 0) eigen_matrix_impl::matrixProduct(Xm, beta, eta, 1);
    for (std::uint64_t i = 0; i < n; ++i) {
      // Responses must be category numbers 0 to q. With q = 2, category 0 has only the upper
      // threshold coef[0], category 1 lies between coef[0] and coef[1], and category 2 has only
      // the lower threshold coef[1].
      const std::uint64_t k = response[i] > 0 ? static_cast<std::uint64_t>(response[i]) : 0;
      const double upper = k < q ? coef[k] : maxd;
      const double lower = k >= 1 ? coef[k - 1] : -maxd;
      const double ahi = upper - eta[static_cast<Idx>(i)], alo = lower - eta[static_cast<Idx>(i)];
      const double Fhi = L::eta2muOf(ahi), fhi = L::dmudetaOf(ahi), dhi = L::dmudeta2Of(ahi);
      const double Flo = L::eta2muOf(alo), flo = L::dmudetaOf(alo), dlo = L::dmudeta2Of(alo);
      const double P = Fhi - Flo, R = fhi - flo, P2 = P * P;
      if (1e-10 > std::fabs(P)) continue;
      const Idx kk = static_cast<Idx>(k);
      if (k < q) {
        gradient[kk] += fhi / P;
        hessian(kk, kk) += (P * dhi - fhi * fhi) / P2;
      }
      if (k >= 1) {
        gradient[kk - 1] -= flo / P;
        hessian(kk - 1, kk - 1) += (-dlo * P - flo * flo) / P2;
      }
      if (k >= 1 && k < q) hessian(kk - 1, kk) += flo * fhi / P2;
      gb[static_cast<Idx>(i)] = R / P;
      hb[static_cast<Idx>(i)] = (P * (dhi - dlo) - R * R) / P2;
      const double aHi = k < q ? (P * dhi - R * fhi) / P2 : 0.0;
      const double aLo = k >= 1 ? (flo * R - dlo * P) / P2 : 0.0;
      // eta enters both bounds with a minus sign, hence the subtraction in the mixed threshold and
      // slope derivatives.
      for (std::uint64_t j = 0; j < p; ++j) {
        const double x = X[i + j * n];
        if (k < q) cross(kk, static_cast<Idx>(j)) -= aHi * x;
        if (k >= 1) cross(kk - 1, static_cast<Idx>(j)) -= aLo * x;
      }
    }
    if (p > 0) {
      Eigen::Map<Eigen::VectorXd> gbeta(m_blocks.data() + q * p, static_cast<Idx>(p));
      eigen_matrix_impl::matrixProductATB(Xm, gb, gbeta, 1);
      gradient.tail(static_cast<Idx>(p)) = -gbeta;
      Eigen::Map<Eigen::MatrixXd> hbb(m_blocks.data() + (q + 1) * p, static_cast<Idx>(p), static_cast<Idx>(p));
      eigen_matrix_impl::matrixProductATWA(Xm, hb, hbb, 1, &m_alloc);
      hessian.bottomRightCorner(static_cast<Idx>(p), static_cast<Idx>(p)) = hbb;
      hessian.topRightCorner(static_cast<Idx>(q), static_cast<Idx>(p)) = cross;
    }
    // mirror the upper triangle
    for (Idx u = 0; u < hessian.rows(); ++u)
      for (Idx v = 0; v < u; ++v) hessian(u, v) = hessian(v, u);
  }
};

}  // namespace glm

void NewtonRaphson::revert(const double* means, const double* scales, std::uint64_t intercepts,
                           std::uint64_t covariates, int sign, GLMVector& coefficients) {
  // With scale 2, mean 5 and sign -1, a scaled slope of 6 becomes 3 and a threshold of 1 becomes 1
  // + 3 * 5 = 16. The slope must be divided first, as the shift uses the unscaled value. A column
  // with scale 0 gets slope 0 and shifts nothing.
  for (std::uint64_t j = 0; j < covariates; ++j) {
    double& b = coefficients[intercepts + j];
    b = scales[j] > 0.0 ? b / scales[j] : 0.0;
    for (std::uint64_t t = 0; t < intercepts; ++t) coefficients[t] -= (b * sign) * means[j];
  }
}

void NewtonRaphson::fit() {
  const GLMFitArgs& a = args();
  // The dispatch calls the lambda with the concrete types for a supported pair; a false result
  // means that no fit was run.
  const bool fitted = glmDispatchOrdinal(a.family, a.link, [&]<class F, class L>() {
    // the fit's family object, in the solver's allocator
    const qtk::smart_ptr<F> family = qtk::make_smart<F>(allocator(), a, allocator());
    solve(*family, L::instance());
  });
  if (!fitted)
    GLMPreliminary::throwError(a, std::string("GLM: Newton-Raphson cannot fit the family ") +
                                      GLMSerialisation::getFamilyName(a.family) + " with the link " +
                                      GLMSerialisation::getLinkName(a.link));
}

template <class F, class L>
void NewtonRaphson::solve(const F& family, const L&) {
  using Idx = Eigen::Index;
  const GLMFitArgs& a = args();
  const GLMVector& y = *a.response;
  const std::uint64_t n = y.size(), p = a.numCovariates, q = a.numThresholds, m = q + p;
  coef.assign(m, 0.0);
  mu.assign(a.numRows, 0.0);
  const bool standardised = a.standardise == 1 && p > 0;
  GLMVector Xs(allocator()), means(p, 0.0, allocator()), sds(p, 0.0, allocator());
  const double* X = a.design->data();
  if (standardised) {
    Xs.assign(n * p, 0.0);
    impl_kib::standarise(a.design->data(), n, p, Xs.data(), means.data(), sds.data());
    X = Xs.data();
  }
  family.inittheta(coef);
  glm::Gradients<L> work(q, p, n, allocator());
  eigen_decomp::LdltSolver ldlt(static_cast<Idx>(m), allocator());
  GLMVector step(m, 0.0, allocator());
  Eigen::Map<Eigen::VectorXd> d(step.data(), static_cast<Idx>(m));

  const std::uint64_t maxIt = static_cast<std::uint64_t>(a.maxIteration);
  iterations = 0;
  converged = false;
  if (a.maxIteration == -1) {
    iterations = maxIt;
  } else {
    while (true) {
      kibPollCancel();
      work(X, n, y, coef);
      // Checked before the solve, so coef keeps the values of the previous step.
      if (!work.gradient.allFinite()) break;  // not converged: the step would carry the non-finite values on
      ldlt.compute(work.hessian);
      ldlt.solve(work.gradient, d);
      for (std::uint64_t j = 0; j < m; ++j) coef[j] -= d[static_cast<Idx>(j)];
      // The gradient tested here was taken before the step just made. The step is kept all the
      // same, and a converging pass is not counted in iterations.
      if (work.gradient.cwiseAbs().maxCoeff() <= a.tolerance) {
        converged = true;
        break;
      }
      ++iterations;
      if (iterations > maxIt) {
        iterations = maxIt;
        break;
      }
    }
  }
  // Comparisons with NaN are false, so NaN entries are passed over. For a standardised fit this
  // value and the condition number refer to the scaled columns, since both are taken before the
  // coefficients are reverted.
  for (Idx j = 0; j < work.gradient.size(); ++j)
    if (std::fabs(work.gradient[j]) > maxGradient) maxGradient = std::fabs(work.gradient[j]);
  Eigen::VectorXd sv;
  eigen_decomp::singularValues(work.hessian, sv);
  conditionNumber = sv[0] / sv[sv.size() - 1];
  // Evaluating again on the raw design puts the Hessian in the units of the reverted coefficients;
  // the covariance below would otherwise belong to the scaled ones.
  if (a.standardise == 1) {
    revert(means.data(), sds.data(), q, p, -1, coef);
    work(a.design->data(), n, y, coef);
  }

  // fitted probability of each row's observed category
  constexpr double maxd = std::numeric_limits<double>::max();
  // With the logit link, thresholds 0 and 2, eta 0 and category 1, the result is F(2) - F(0) =
  // 0.881 - 0.5 = 0.381.
  for (std::uint64_t i = 0; i < n && i < mu.size(); ++i) {
    double eta = 0.0;
    for (std::uint64_t j = 0; j < p; ++j) eta += (*a.design)[i + j * n] * coef[q + j];
    const std::uint64_t k = y[i] > 0 ? static_cast<std::uint64_t>(y[i]) : 0;
    const double upper = k < q ? coef[k] : maxd;
    const double lower = k >= 1 ? coef[k - 1] : -maxd;
    mu[i] = L::eta2muOf(upper - eta) - L::eta2muOf(lower - eta);
  }
  phi = family.calcphi(mu);
  // The Hessian of a log-likelihood is negative definite at a regular maximum, so the sign change
  // gives positive variances. The pseudo-inverse also has a result for a singular Hessian.
  const eigen_decomp::RowMatrix S = -eigen_decomp::pseudoInverse(eigen_decomp::RowMatrix(work.hessian));
  packCovariance(
      m, [&](std::uint64_t r, std::uint64_t c) { return S(static_cast<Idx>(r), static_cast<Idx>(c)); }, 1.0, covariance,
      stdErr);
  // The last step is applied after the gradient check and can itself produce a non-finite value.
  if (!std::isfinite(coef[0])) converged = false;
}

}  // namespace ZFN_KIB
