// Scores one fold of the multi-class search: the fold model's coefficients
// placed in the predict data's layout (levels the model lacks score 0),
// softmax probabilities, then accuracy, macro F1, pairwise AUC or the
// negative log-likelihood summed over the rows whose class the model knows
// (each term the log-sum-exp of the row's scores minus its class's score).
// Predicted class: the first with the largest probability.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>

#include "Classification/LogisticRegressionMultipleClass/MCLRRecords.h"

namespace ZFN_KIB {
namespace mclr {

class MCLREvaluator {
public:
  struct Args {
    const MCLRArgs* args = nullptr;
    const CvtLabel2Int* coder = nullptr;
  };
  double operator()(const MCLRModel& model, const MCLRPredictData& predict, const MCLRCompareData& compare,
                    const Args& args, std::size_t threads) const;
};

}  // namespace mclr
}  // namespace ZFN_KIB
