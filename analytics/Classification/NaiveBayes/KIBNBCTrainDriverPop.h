// NBCTRAIN_ANY (data, parameters, model, statistics, optimal parameters) and
// NBCTRAIN (data, parameters, model): checks the tables, reads the
// parameters, optionally cross-validates and searches LAPLACE, trains the
// naive Bayes engine on the whole data and writes the JSON or PMML model
// (pieces of 5000 characters unless IS_SPLIT_MODEL is 0). The model
// evaluation function (PSME) runs the same driver with crossValidate set.
//
// The caller's tables are only read: the ID column is dropped and the
// dependent column moved in a private copy of the data table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Classification/NaiveBayes/KIBNBCCrossValidation.h"
#include "services/kibDefines.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace tulm {
struct ZFNProgressIndicator;
}

namespace ZFN_KIB {

class KIBNBCTrainDriverPop {
  // The call's "kib-nbc-allocator", taken by execute(): the engine, the
  // search and the evaluation's label lists (evaluationResults too) live in
  // it, so it ends with the driver, after them.
  std::optional<KIBSubAllocator> m_node;

public:
  KIBNBCTrainDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* parameters,
                       KoltCommonObjects::InternalTable* model, KoltCommonObjects::InternalTable* statistics = nullptr,
                       KoltCommonObjects::InternalTable* optimal = nullptr)
      : m_data(data), m_parameters(parameters), m_model(model), m_statistics(statistics), m_optimal(optimal) {}

  void execute();

  std::int32_t threadCount = 1;
  bool isSplitModel = false;
  bool discretization = false;
  std::int32_t modelFormat = 0;
  double laplace = 0.0;
  std::vector<NBC::EvaluationResult> evaluationResults;
  bool crossValidate = false;
  bool searchParameters = false;
  // The search's fold reports go here (none: not reported).
  tulm::ZFNProgressIndicator* progress = nullptr;

private:
  void readCrossValidation(std::uint32_t rows, NBCCrossValidation_t& settings);
  void runParameterSelect(const KoltCommonObjects::InternalTable* data, NBCCrossValidation_t& settings,
                          const std::vector<bool>& categorical, qtk::allocator& allocator);
  void runModelEvaluation(const KoltCommonObjects::InternalTable* data, NBCCrossValidation_t& settings,
                          const std::vector<bool>& categorical, qtk::allocator& allocator);

  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_parameters;
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_statistics;
  KoltCommonObjects::InternalTable* m_optimal;
};

}  // namespace ZFN_KIB
