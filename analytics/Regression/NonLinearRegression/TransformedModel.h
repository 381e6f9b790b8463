// The arithmetic of the transformed-linear kinds (TransformedKind.h): the
// linearised design and response of a fit, the way back to the data's
// scale, and the predictions.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>

#include <Eigen/Core>

#include "Regression/NonLinearRegression/ParallelJobFactory.h"
#include "Regression/NonLinearRegression/TransformedKind.h"

namespace ZFN_KIB::transformed {

// The design of a fit from the raw values: column 0 all ones, then the
// feature columns (exponential: all of them, a design with fewer
// non-intercept columns fails the matrix's bounds check, ERR_KIB_EIGEN) or
// x, ..., x^degree (polynomial) or x; y is copied. termCount: the
// non-intercept columns (the degree of a polynomial).
// The design and the response then go to the linearised scale: ln y
// (exponential, geometric), ln x (geometric, logarithmic). A value that is
// not above zero raises ERR_KIB_CLASSIFY_NON_POSITIVE_VAL with "COL" "Y" or
// "X" and the row counted from 1, the first failing row in row order (in a
// row of the geometric kind x before y). The transform runs in the jobs of
// ParallelJobFactory.h over `threads` row ranges.
void buildLinearisedDesign(Kind kind, const Eigen::MatrixXd& features, const Eigen::VectorXd& y,
                           std::uint32_t termCount, Eigen::MatrixXd& X, Eigen::VectorXd& response,
                           std::uint32_t threads = 1);
// The row jobs of the functions below are made in `jobs` (the calling
// driver's node; the library allocator when null).
// The same into a design (n x (termCount + 1)) and a response (n) the
// caller has sized, such as maps over buffers of the call's allocator.
void buildLinearisedDesignInto(Kind kind, const Eigen::Ref<const Eigen::MatrixXd>& features,
                               const Eigen::Ref<const Eigen::VectorXd>& y, std::uint32_t termCount,
                               Regression::DesignRef X, Regression::ColumnRef response, std::uint32_t threads = 1,
                               qtk::allocator* jobs = nullptr);

// Turns the least-squares solution and its fitted values (both on the
// linearised scale) to the data's scale in place, the fitted values in
// fitted-value revision jobs.
// The fitted values are sized by the caller (X.rows()).
void backTransform(Kind kind, Regression::ConstDesignRef X, Eigen::VectorXd& beta, Regression::ColumnRef fitted,
                   std::uint32_t threads = 1, qtk::allocator* jobs = nullptr);

// Predictions from raw features (n x k, no intercept column; the polynomial
// and the one-variable kinds read column 0) and coefficients on the data's
// scale. A logarithmic x not above zero raises
// ERR_KIB_CLASSIFY_NON_POSITIVE_VAL ("COL" 2); a geometric power of a
// negative x to a non-integral exponent raises ERR_KIB_CLASSIFY_GEO_FORECAST
// ("COL" 1).
// Rows run in `threads` jobs of contiguous ranges (one job below 1000 rows).
// out has one entry per row of features (sized by the caller).
void predict(Kind kind, Regression::ConstDesignRef features, const Eigen::VectorXd& beta, Regression::ColumnRef out,
             std::uint32_t threads = 1, qtk::allocator* jobs = nullptr);

}  // namespace ZFN_KIB::transformed
