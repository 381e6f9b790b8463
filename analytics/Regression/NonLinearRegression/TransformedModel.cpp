/*
 * Carries a regression to the scale where it is linear, brings the solution back, and evaluates
 * forecasts. A fit builds the design, solves it, computes the fitted values and only then calls
 * backTransform; predict expects the coefficients that result. The row work goes to
 * RegressionHelper, with the kind's job factory supplying the arithmetic.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Regression/NonLinearRegression/TransformedModel.h"

#include <algorithm>
#include <cmath>

#include "Regression/NonLinearRegression/ParallelJobFactory.h"
#include "services/kibDefines.h"

namespace ZFN_KIB::transformed {

namespace {
qtk::allocator& jobsIn(qtk::allocator* jobs) { return jobs != nullptr ? *jobs : getGlobalKIBAllocator(); }
}  // namespace

void buildLinearisedDesign(Kind kind, const Eigen::MatrixXd& features, const Eigen::VectorXd& y,
                           std::uint32_t termCount, Eigen::MatrixXd& X, Eigen::VectorXd& response,
                           std::uint32_t threads) {
  // Sized here because the function called below takes references, which cannot be resized.
  X.resize(features.rows(), static_cast<Eigen::Index>(termCount) + 1);
  response.resize(y.size());
  buildLinearisedDesignInto(kind, features, y, termCount, X, response, threads);
}

void buildLinearisedDesignInto(Kind kind, const Eigen::Ref<const Eigen::MatrixXd>& features,
                               const Eigen::Ref<const Eigen::VectorXd>& y, std::uint32_t termCount,
                               Regression::DesignRef X, Regression::ColumnRef response, std::uint32_t threads,
                               qtk::allocator* jobs) {
  const Eigen::Index n = features.rows();
  X.col(0).setOnes();
  // The row jobs overwrite this copy, so the caller's y keeps its raw values.
  response = y;
  // Every independent column goes into the design after the intercept: a
  // design narrower than them fails the matrix's bounds check (ERR_KIB_EIGEN).
  if (kind == Kind::Exponential)
    X.middleCols(1, features.cols()) = features;
  else if (termCount >= 1)
    X.col(1) = features.col(0);
  // Until this call a polynomial design holds only the ones and x: at degree 3, columns 2 and 3
  // are still unfilled.
  RegressionHelper::parallelTransform(X, response, static_cast<std::uint32_t>(n), Regression::jobFactoryOf(kind),
                                      std::max<std::uint32_t>(threads, 1), jobsIn(jobs));
}

void backTransform(Kind kind, Regression::ConstDesignRef X, Eigen::VectorXd& beta, Regression::ColumnRef fitted,
                   std::uint32_t threads, qtk::allocator* jobs) {
  // The other two kinds are fitted on y itself, so their results are already on the data's scale.
  if (kind != Kind::Exponential && kind != Kind::Geometric) return;
  // Only the intercept was fitted as a logarithm: 0.693 becomes about 2, while the slopes stay as
  // solved. A second call would exponentiate it again.
  beta[0] = std::exp(beta[0]);
  RegressionHelper::parallelFittedRevise(X, beta, fitted, static_cast<std::uint32_t>(X.rows()),
                                         Regression::jobFactoryOf(kind), std::max<std::uint32_t>(threads, 1),
                                         jobsIn(jobs));
}

void predict(Kind kind, Regression::ConstDesignRef features, const Eigen::VectorXd& beta, Regression::ColumnRef out,
             std::uint32_t threads, qtk::allocator* jobs) {
  RegressionHelper::parallelForecast(features, beta, out, static_cast<std::uint32_t>(features.rows()),
                                     Regression::jobFactoryOf(kind), std::max<std::uint32_t>(threads, 1), jobsIn(jobs));
}

}  // namespace ZFN_KIB::transformed
