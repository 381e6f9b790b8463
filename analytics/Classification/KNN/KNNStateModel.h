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

struct KnnStateTraits {
  static constexpr int kAlgorithm = kKnnStateAlgorithm;
  static constexpr const char* kFamily = "KNN";
  static constexpr const char* kNoModelTable = "no training table for the nearest-neighbour model";
  static constexpr const char* kNoDataTable = "predict with state: query or result table missing";
  static Diagnose::TraceTopic& topic() { return TRACE_KIB_KNN; }
};

using PredictStateModel = AdapterStateModel<ModelAdapter, KnnStateTraits>;
// Raises "predict with state: wrong model type" for a model of another algorithm.
using PredictWithStateModel = AdapterStatePredictor<ModelAdapter, KnnStateTraits>;

}  // namespace KNN
}  // namespace ZFN_KIB
