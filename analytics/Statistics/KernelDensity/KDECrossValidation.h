// KDE_CV_ANY: chooses the bandwidth by k-fold (leave-one-out) cross-
// validation. Each candidate of BANDWIDTH (a value, a list or a range) is
// scored by the negative log-likelihood of every held-out row under a
// Gaussian KD-tree model of the other rows; the smallest mean wins, the
// earliest candidate on ties. The search core (Utilities/CrossValidation)
// runs the tasks; Cfg is what density estimation plugs into it.
#pragma once

#include <cstddef>
#include <memory>

#include <qtk/allocator.h>

#include "Statistics/KernelDensity/KDEModel.h"
#include "Utilities/CrossValidation/CVCore.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace tulm {
struct ZFNProgressIndicator;
}

namespace ZFN_KIB {
namespace KDE {

class KDECrossValidation {
public:
  struct Cfg {
    using LoadArgs = DataLoader::Data;
    using TrainArgs = ModelTrainer::Args;
    struct EvaluateArgs {
      CV::EvaluationMetric metric = CV::METRIC_NLL;
    };
    using Model = ModelPtr;
    static constexpr int LoadOption = 0;

    static Model train(const LoadArgs& data, const std::size_t* first, const std::size_t* last,
                       const KoltCommonObjects::InternalTable* params, const TrainArgs&, std::size_t threads);
    // The negated sum of the held-out rows' log densities.
    static double evaluate(const Model& model, const LoadArgs& data, const std::size_t* first, const std::size_t* last,
                           const EvaluateArgs& args, std::size_t threads);
  };

  KDECrossValidation(KoltCommonObjects::InternalTable* fitting, KoltCommonObjects::InternalTable* params,
                     KoltCommonObjects::InternalTable* statistics, KoltCommonObjects::InternalTable* cvParams,
                     tulm::ZFNProgressIndicator* progress)
      : m_fitting(fitting), m_params(params), m_statistics(statistics), m_cvParams(cvParams), m_progress(progress) {}
  void execute();

private:
  KoltCommonObjects::InternalTable* m_fitting;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_statistics;
  KoltCommonObjects::InternalTable* m_cvParams;
  tulm::ZFNProgressIndicator* m_progress;
  // the call's sub-allocator "KIBKDECVAllocator", held while execute() runs
  qtk::refcounted_handle<qtk::allocator> m_allocator;
};

}  // namespace KDE
}  // namespace ZFN_KIB
