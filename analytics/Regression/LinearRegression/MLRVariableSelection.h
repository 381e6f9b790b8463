// Stepwise choice of the design columns of a multiple linear regression
// (VARIABLE_SELECTION 1 forward, 2 backward) by partial F tests, worked on
// the correlation matrix of the response and the candidate columns with the
// sweep operator. Column 0 of the design is the intercept and always stays.
//
// Forward: each step sweeps in the candidate of the largest partial F; it
// stops when that F's p-value (1 and n - k - 1 degrees of freedom, k the
// terms before the step) exceeds alphaToEnter. Backward: starting from all
// columns, each step sweeps out the column of the smallest partial F; it
// stops when that F's p-value (1 and n - k degrees of freedom) is at most
// alphaToRemove. A candidate that is a linear combination of the columns in
// the model (a negligible pivot) cannot enter and is the first to leave.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Core>

namespace ZFN_KIB::MLR {

class MLRTrainData;
struct MLR_ARGUMENT;

// The selected design columns: 0, then the entered columns in the order they
// entered (forward) or the kept columns in ascending order (backward).
// Raises ERR_KIB_STATISTIC_LOGIC_ERROR (FUNCTION "pvalueFdist") when a test
// has no residual degree of freedom, ERR_KIB_LOGIC_ERROR for a constant
// response.
std::vector<std::uint64_t> mlrStepwiseColumns(const Eigen::Ref<const Eigen::MatrixXd>& X,
                                              const Eigen::Ref<const Eigen::VectorXd>& y, int direction,
                                              double alphaToEnter, double alphaToRemove);

// Runs the selection on the dense design of `data` (dense mode, intercept in
// column 0): keeps the selected columns in selection order and records them
// in data.selectedColumns; when every column is selected the design does not
// change and the list is 0 .. P - 1.
void mlrSelectVariables(MLRTrainData& data, const MLR_ARGUMENT& argument);

}  // namespace ZFN_KIB::MLR
