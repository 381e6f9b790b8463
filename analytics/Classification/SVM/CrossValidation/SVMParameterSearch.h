// The parameter search of SVMTRAIN_ANY: TYPE, SHRINK, ERROR_TOL, KERNEL_TYPE
// (or KERNEL_TYPE_VALUES), REGRESSION_EPS (regression), NU (one-class) or
// SVM_C, and the kernel's POLY_DEGREE, COEF_LIN, COEF_CONST or RBF_GAMMA as
// fixed, listed (_VALUES) or ranged (_RANGE) candidates; k-fold or bootstrap
// resampling of the loaded (unscaled) data set, each fold scaled by its own
// training rows; accuracy, F1 score or AUC (classification), RMSE
// (regression), the discordant-pair error rate (ranking) or accuracy
// (one-class). Writes "timeout", the chosen candidate's fold rows and the
// EVAL_RESULTS_ rows into STATISTICS, the searched values into CV_PARAMETERS
// and the whole chosen set into the (working copy of) PARAMETERS.
//
// Include Utilities/EigenCommon/EigenCommon.h first.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include <qtk/string.h>

#include "Classification/SVM/basicStruct.h"
#include "Utilities/CrossValidation/CVCore.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace tulm {
struct ZFNProgressIndicator;
}

namespace ZFN_KIB {
namespace SVM {

struct SearchInput {
  qtk::allocator* allocator = nullptr;  // the call's: fold data and the candidates' trainers
  const document* data = nullptr;       // all training rows, features unscaled
  std::int32_t type = 1;                // TYPE 1 to 4
  std::int32_t scaleInfo = 1;
  double categoryWeight = 0.707;
  double defaultGamma = 1;  // the fixed RBF_GAMMA candidate: the given value, or 1 / (feature columns)
  // RBF_GAMMA of a candidate whose parameters leave it out (a listed kernel):
  // the given value, or 0.005.
  double candidateGamma = 0.005;
  std::int32_t kernelType = 2;
  std::int32_t polyDegree = 3;
  double coefLin = 0, coefConst = 0, svmC = 100, nu = 0.5, regressionEps = 0.1, errorTol = 0.001;
  std::int32_t shrink = 1;
};

// The metric text of EVALUATION_METRIC checked against the type; raises the
// "not supported evaluation metric for ..." errors.
void checkSearchMetric(std::int32_t type, const CV::SearchSettings& settings);

// The candidates and their chain, built from the parameter table as soon as
// a resampling method is set (also when no search will run): raises the
// "Only one of ..." and "Step must be provided ..." errors.
struct SearchPlan;
struct SearchPlanDelete {
  void operator()(SearchPlan* plan) const;
};
using SearchPlanPtr = std::unique_ptr<SearchPlan, SearchPlanDelete>;
SearchPlanPtr buildSvmSearchPlan(const CV::SearchSettings& settings, const SearchInput& input,
                                 const KoltCommonObjects::InternalTable* params);

// Runs the search over the plan's candidates; true when it ended by its time
// limit (no model is then trained). `table` is the prepared working table
// (its last column the label) used for the stratified forms.
bool runSvmParameterSearch(const CV::SearchSettings& settings, const SearchPlan& plan, const SearchInput& input,
                           const KoltCommonObjects::InternalTable* table, KoltCommonObjects::InternalTable* params,
                           KoltCommonObjects::InternalTable* statistics, KoltCommonObjects::InternalTable* cvParameters,
                           std::uint32_t threads, tulm::ZFNProgressIndicator* progress = nullptr);

// Ranking error of scores p against grades y over the ordered pairs of rows
// of one query (j = k included; rows are of one query when their query-id
// texts are equal): the share of pairs with (y_j - y_k)(p_j - p_k) < 0; 1
// when there is no pair. p holds one score per grade.
double rankingErrorRate(std::span<const double> y, const double* p, std::span<const qtk::string> queries);

}  // namespace SVM
}  // namespace ZFN_KIB
