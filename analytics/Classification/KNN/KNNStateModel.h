// The nearest-neighbour model kept in host state (algorithm id 10):
// PredictStateModel holds one adapter trained once by process() from the
// training table and the state's parameters (k, distance, voting, ... are
// fixed then); PredictWithStateModel predicts with it (STAT_INFO and the
// thread count come from the predicting call). The kept route runs no
// missing-value step.
#pragma once

#include "Classification/KNN/KNNModelAdapter.h"
#include "StateEnabledFunctions/AdapterStateModel.h"

namespace ZFN_KIB {
namespace KNN {

inline constexpr int kKnnStateAlgorithm = 10;

inline constexpr AdapterStateTexts kKnnStateTexts{kKnnStateAlgorithm, &TRACE_KIB_KNN, "KNN",
                                                  "no training table for the nearest-neighbour model",
                                                  "predict with state: query or result table missing"};

using PredictStateModel = AdapterStateModel<ModelAdapter, kKnnStateTexts>;
// Raises "predict with state: wrong model type" for a model of another algorithm.
using PredictWithStateModel = AdapterStatePredictor<ModelAdapter, kKnnStateTexts>;

}  // namespace KNN
}  // namespace ZFN_KIB
