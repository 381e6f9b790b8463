// The four transformed-linear regressions and what is particular to each:
//
//   kind         model                          fitted by least squares on
//   exponential  y = b0 exp(b1 x1 + ... + bp xp)  ln y = ln b0 + b1 x1 + ...
//   geometric    y = b0 x^b1                      ln y = ln b0 + b1 ln x
//   logarithmic  y = b0 + b1 ln x                 y = b0 + b1 ln x
//   polynomial   y = b0 + b1 x + ... + bd x^d     the powers of x
//
// The stored coefficients are those of the data's scale (b0 = exp of the
// fitted intercept for the exponential and geometric kinds).
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>
#include <string>

#include <Eigen/Core>

namespace ZFN_KIB::transformed {

enum class Kind { Exponential, Geometric, Logarithmic, Polynomial };

// "ExponentialRegression", "GeometricRegression", "LogarithmicRegression",
// "PolynomialRegression".
const char* algorithmName(Kind kind);

// One information line on the kind's trace topic (level 3).
void traceInfo(Kind kind, const std::string& message);

// The design of a fit from the raw values: column 0 all ones, then the
// feature columns (exponential) or x, ..., x^degree (polynomial) or x; y is
// copied. termCount: the non-intercept columns (the degree of a polynomial).
// The design and the response then go to the linearised scale: ln y
// (exponential, geometric), ln x (geometric, logarithmic). A value that is
// not above zero raises ERR_KIB_CLASSIFY_NON_POSITIVE_VAL with "COL" "Y" or
// "X" and the row counted from 1, the first in row order, before anything
// is changed.
void buildLinearisedDesign(Kind kind, const Eigen::MatrixXd& features, const Eigen::VectorXd& y,
                           std::uint32_t termCount, Eigen::MatrixXd& X, Eigen::VectorXd& response);

// Turns the least-squares solution and its fitted values (both on the
// linearised scale) to the data's scale in place.
void backTransform(Kind kind, const Eigen::MatrixXd& X, Eigen::VectorXd& beta, Eigen::VectorXd& fitted);

// Predictions from raw features (n x k, no intercept column; the polynomial
// and the one-variable kinds read column 0) and coefficients on the data's
// scale. A logarithmic x not above zero raises
// ERR_KIB_CLASSIFY_NON_POSITIVE_VAL ("COL" 2); a geometric power of a
// negative x to a non-integral exponent raises ERR_KIB_CLASSIFY_GEO_FORECAST
// ("COL" 1).
void predict(Kind kind, const Eigen::MatrixXd& features, const Eigen::VectorXd& beta, Eigen::VectorXd& out);

}  // namespace ZFN_KIB::transformed

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB::transformed {

// The thread count of a call: "THREAD_RATIO" when the table has it (training:
// 0 one thread, r in (0, 1] ceil(r x cores), any other value all cores;
// forecast: r in (0, 1] ceil(r x cores), any other value one thread), else
// "THREAD_NUMBER" (1 to 512; default all cores for training, 1 for a
// forecast).
std::uint32_t readThreadNumber(const KoltCommonObjects::InternalTable* params, bool forecast);

// Raises ERR_KIB_COMM_TABLE_COL_SIZE when the table has fewer columns.
void requireColumns(const KoltCommonObjects::InternalTable* table, std::size_t columns);

}  // namespace ZFN_KIB::transformed
