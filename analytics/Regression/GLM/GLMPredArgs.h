// The in-memory GLM model that prediction works on: the codes and counts of
// the MODEL table, the ordinal response levels, and references to the
// coefficient vector (intercepts first), the full symmetric covariance matrix
// in coefficient order and the column-major design of the rows to predict.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Regression/GLM/GLMFitArgs.h"

namespace ZFN_KIB {

// predictType values.
enum GLMPredictType : std::int32_t {
  GLM_PREDICT_RESPONSE = 1,  // the predicted mean ("response")
  GLM_PREDICT_LINK = 2,      // the linear predictor ("link")
};

struct GLMPredArgs {
  std::int32_t family = FAMILY_INVALID;
  std::int32_t link = LINK_INVALID;
  std::int32_t solver = SOLVER_IRLS;
  std::int32_t predictType = GLM_PREDICT_RESPONSE;
  bool quasi = false;
  bool grouped = false;
  bool outputConfidence = false;
  bool outputPrediction = false;
  std::uint64_t numRows = 0;
  std::uint64_t numVariables = 0;
  std::uint64_t numCovariates = 0;
  std::uint64_t numThresholds = 1;
  std::uint64_t residualDegree = 0;
  double phi = 1.0;
  double significanceLevel = 0.05;
  std::int32_t factorType = 0;  // 0 integer levels, 1 string levels
  std::vector<std::string> factorLevels;
  const GLMVector* coefficients = nullptr;
  const GLMVector* covariance = nullptr;  // (c + p)^2 entries
  const GLMVector* design = nullptr;      // numRows x numCovariates, column-major
};

}  // namespace ZFN_KIB
