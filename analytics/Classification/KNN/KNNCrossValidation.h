// KNN_CV_ANY: searches K_NEAREST_NEIGHBOURS, CATEGORY_WEIGHTS, VOTING_TYPE
// (or AGGREGATE_TYPE), DISTANCE_LEVEL and MINKOWSKI_POWER by k-fold or
// bootstrap resampling. Minkowski is a composite candidate: DISTANCE_LEVEL 3
// carries its own MINKOWSKI_POWER group, the other levels none. Accuracy and
// F1 (classification) take the largest mean, RMSE (regression) the smallest;
// ties keep the earlier candidate. The search core (Utilities/CrossValidation)
// runs the tasks; Cfg is what the nearest neighbours plug into it.
#pragma once

#include <cstddef>
#include <memory>

#include "Classification/KNN/KNNData.h"
#include "Classification/KNN/KNNModel.h"
#include "Utilities/CrossValidation/CVCore.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace tulm {
struct ZFNProgressIndicator;
}

namespace ZFN_KIB {
namespace KNN {

class KNNCrossValidation {
public:
  struct Cfg {
    struct LoadArgs {
      const TrainingData* data = nullptr;
      qtk::allocator* allocator = nullptr;
    };
    struct TrainArgs {
      Functionality functionality = CLASSIFICATION;
    };
    struct EvaluateArgs {
      CV::EvaluationMetric metric = CV::METRIC_ACCURACY;
      Functionality functionality = CLASSIFICATION;
    };
    using Model = qtk::smart_ptr<KNN::Model>;
    static constexpr int LoadOption = 0;

    static Model train(const LoadArgs& data, const std::size_t* first, const std::size_t* last,
                       const KoltCommonObjects::InternalTable* params, const TrainArgs& args, std::size_t threads);
    static double evaluate(const Model& model, const LoadArgs& data, const std::size_t* first, const std::size_t* last,
                           const EvaluateArgs& args, std::size_t threads);
  };

  KNNCrossValidation(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                     KoltCommonObjects::InternalTable* statistics, KoltCommonObjects::InternalTable* optimal,
                     tulm::ZFNProgressIndicator* progress)
      : m_data(data), m_params(params), m_statistics(statistics), m_optimal(optimal), m_progress(progress) {}
  void execute();

private:
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_statistics;
  KoltCommonObjects::InternalTable* m_optimal;
  tulm::ZFNProgressIndicator* m_progress;
};

}  // namespace KNN
}  // namespace ZFN_KIB
