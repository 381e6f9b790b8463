// Settings of binary logistic regression, shared by the training driver, the
// data loader, the trainer and the fold evaluator, and the method codes of
// the METHOD parameter with their statistics labels.
#pragma once

#include "Utilities/Kits/Constants.h"

#include <cstdint>
#include <string>

#include "Utilities/CrossValidation/CVCore.h"

namespace ZFN_KIB {
namespace LOGR {

// Reserved coefficient names (INTERCEPT and DELIMIT in Utilities/Kits/Constants.h).
inline constexpr const char* EMPTY_STRING = "__KIB_EMPTY_STRING__";

// METHOD codes. 1 ("gradient descent") is trained as Newton by the driver;
// 5 and 8 train like 3.
enum LogRMethod : std::int32_t {
  METHOD_AUTO = -1,
  METHOD_NEWTON = 0,
  METHOD_GRADIENT_DESCENT = 1,
  METHOD_COORDINATE_DESCENT = 2,
  METHOD_LBFGS = 3,
  METHOD_SGD = 4,
  METHOD_BFGS = 5,
  METHOD_PROXIMAL_GRADIENT = 6,
  METHOD_OWLQN = 7,
  METHOD_UNLABELLED = 8,
};

// The "method" statistic of a code; empty for 8 (no row).
std::string methodLabel(std::int32_t method);

// Fold-evaluator metric codes (mapped from EVALUATION_METRIC by the driver).
enum LogREvalMetric : std::int32_t {
  EVAL_ACCURACY = 0,
  EVAL_F1_SCORE = 1,
  EVAL_AUC = 2,
  EVAL_NLL = 3,
};

// The fold-evaluator code of a search's EVALUATION_METRIC (ACCURACY, F1_SCORE,
// AUC, NLL); any other metric raises ERR_KIB_INVALID_PARAMETER "not supported
// evaluation metric". Shared with the multi-class trainer.
LogREvalMetric evalMetricOf(CV::EvaluationMetric metric);

struct LogROptions {
  std::int32_t variableNum = 1;
  std::int32_t maxIteration = 100;
  std::int32_t threads = 1;
  std::int32_t pmmlExport = 0;
  std::int32_t method = METHOD_NEWTON;
  std::int32_t statInf = 0;
  std::int32_t sgdType = 0;
  std::int32_t seed = 0;
  std::int32_t forcePass = 0;
  std::int32_t maxPassNumber = 1;
  std::int32_t hasId = 0;
  std::int32_t standardize = 1;
  double enetAlpha = 0.0;
  double enetLambda = 0.0;
  double exitThreshold = 1e-5;
  double epsilon = 1e-6;
  double alpha = 0.0;  // SGD base learning rate (ALPHA)
  double gamma = 0.0;  // SGD decay rate (GAMMA)
  std::int32_t sgdBatchNumber = 0;
  double c = 1.0;  // SGD decay exponent (C)
  double lbfgsM = 6.0;
  bool searchStrategyIsZero = false;
  std::int32_t searchedParametersPresent = 0;
  std::int32_t evalMetric = EVAL_ACCURACY;
  std::int32_t precompute = 0;
  bool handleMissing = false;
  CV::SearchSettings search;
};

}  // namespace LOGR
}  // namespace ZFN_KIB
