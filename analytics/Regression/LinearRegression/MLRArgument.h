// The settings of one multiple-linear-regression call, filled by the
// training driver and read by the data loader, the trainer and the result
// writer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ZFN_KIB::MLR {

// Solver codes of the ALG parameter.
enum MLRAlgorithm : std::int32_t {
  MLR_ALG_LU = 0,
  MLR_ALG_QR = 1,
  MLR_ALG_SVD = 2,
  MLR_ALG_ENET_CD = 4,
  MLR_ALG_LDLT = 5,
  MLR_ALG_ENET_ADMM = 6,
  MLR_ALG_ENET_ADMM_2 = 7,
  MLR_ALG_ENET_CD_2 = 8,
};

inline bool mlrIsElasticNet(std::int32_t alg) {
  return alg == MLR_ALG_ENET_CD || alg == MLR_ALG_ENET_ADMM || alg == MLR_ALG_ENET_ADMM_2 || alg == MLR_ALG_ENET_CD_2;
}

struct MLR_ARGUMENT {
  std::int32_t algorithm = MLR_ALG_QR;
  std::int32_t adjustedR2 = 0;
  std::int32_t pmmlExport = 0;
  std::int32_t hasId = 1;
  std::int32_t variableNum = 0;  // design columns besides the intercept (after the load)
  std::int32_t independentCount = 0;
  std::int32_t variableSelection = 0;  // 0 none, 1 forward, 2 backward
  double alphaToEnter = 0.05;
  double alphaToRemove = 0.1;
  std::int32_t statInf = 0;
  std::int32_t noIntercept = 0;
  std::int32_t ignoreConstCol = 0;
  std::uint32_t threadNumber = 1;
  // Elastic net (ALG 4, 6, 7, 8).
  double enetLambda = 0.0;
  double enetAlpha = 1.0;
  std::int32_t maxIteration = 100000;
  double threshold = 1e-5;
  double pho = 1.8;
};

// Dense mode (indicator columns in the dense part) for QR and SVD; the other
// solvers take the indicator columns as sparse columns.
inline bool mlrDenseMode(const MLR_ARGUMENT& a) {
  return a.variableSelection != 0 || a.algorithm == MLR_ALG_QR || a.algorithm == MLR_ALG_SVD;
}

// Coefficient names in design order: (name, dropped); dropped names have no
// design column and get the value 0 (reference levels, constant columns).
using MLRFeatureNames = std::vector<std::pair<std::string, bool>>;

}  // namespace ZFN_KIB::MLR
