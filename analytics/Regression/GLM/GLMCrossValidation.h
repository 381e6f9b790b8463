// Search of the GLM link and, for the elastic net, of ENET_ALPHA and
// ENET_LAMBDA by k-fold cross-validation or bootstrap on the fit's own rows
// (the search core of Utilities/CrossValidation with the GLM configuration
// below). Each (candidate, fold) task fits its training rows with a copy of
// the fit record and scores the evaluation rows with the GLM prediction by
// RMSE, MAE or ERROR_RATE (a grouped binomial response is scored against
// the success proportion). The best candidate's parameters go into the
// optimal-parameter table, its fold values and the statistics JSON into the
// statistics table.
#pragma once

#include <cstdint>
#include <memory>

#include "Regression/GLM/GLMFitArgs.h"
#include "Utilities/CrossValidation/SearchRegistration.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace tulm {
struct ZFNProgressIndicator;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class GLMEstimation;

class GLMCrossValidation {
public:
  using Table = KoltCommonObjects::InternalTable;

  // `allocator` is the call's: the search's lists and jobs and every fold's
  // rows, estimator and prediction work in it.
  GLMCrossValidation(const Table* data, const Table* parameters, const GLMFitArgs& args, Table* statistics,
                     Table* optimalParameters, const CV::SearchSettings& settings, tulm::ZFNProgressIndicator* progress,
                     qtk::allocator& allocator)
      : m_data(data),
        m_parameters(parameters),
        m_args(args),
        m_statistics(statistics),
        m_optimalParameters(optimalParameters),
        m_settings(settings),
        m_progress(progress),
        m_allocator(allocator) {}

  void execute();

  // name + "_VALUES": a brace list; values outside `allowed` (when given)
  // or outside [bounds.first, bounds.second] (when lo <= hi) are dropped.
  static void registerPrmValues(const std::string& name, const Table* parameters, const std::vector<double>& allowed,
                                const std::pair<double, double>* bounds, CV::CandidateMap& candidates);
  // name + "_RANGE": [min, step, max] (braces accepted), min raised to 0,
  // max lowered to `upper`; without a step: max - min (random) or 1.0.
  static void registerPrmRange(const std::string& name, const Table* parameters, double upper, bool random,
                               CV::CandidateMap& candidates);

  // The search core's configuration.
  struct Config {
    struct FoldFit;
    struct LoadArgs {
      const GLMFitArgs* args;
      qtk::allocator* allocator;
    };
    using TrainArgs = int;
    using EvaluateArgs = CV::EvaluationMetric;
    struct Model {
      Model();
      Model(Model&&) noexcept;
      ~Model();
      std::unique_ptr<FoldFit> fit;
    };
    static constexpr int LoadOption = 0;
    static Model train(const LoadArgs& load, const std::size_t* trnBegin, const std::size_t* trnEnd,
                       const Table* params, const TrainArgs& train, std::size_t threads);
    static double evaluate(const Model& model, const LoadArgs& load, const std::size_t* evaBegin,
                           const std::size_t* evaEnd, const EvaluateArgs& metric, std::size_t threads);
  };

private:
  std::size_t workers() const;
  void registerCandidates(CV::CandidateMap& candidates) const;

  const Table* m_data;
  const Table* m_parameters;
  const GLMFitArgs& m_args;
  Table* m_statistics;
  Table* m_optimalParameters;
  CV::SearchSettings m_settings;
  tulm::ZFNProgressIndicator* m_progress;
  qtk::allocator& m_allocator;
};

}  // namespace ZFN_KIB
