// The LDA model kept in host state (algorithm id 5): process() reads the
// three model tables (topic-word distribution, dictionary, general
// information) once; LDAInferenceWithStateModel infers the topics of new
// documents with it. A prediction reads the kept parameters, dictionary and
// probabilities and changes none of them, so predictions may share a model.
#pragma once

#include <memory>
#include <vector>

#include <qtk/allocator.h>

#include "StateEnabledFunctions/ModelState.h"
#include "TextAnalysis/LDA/Inference.h"
#include "TextAnalysis/LDA/Model.h"

namespace ZFN_KIB {

inline constexpr int kLdaStateAlgorithm = 5;

class LDAInferenceStateModel final : public PredictionModel {
public:
  explicit LDAInferenceStateModel(qtk::allocator& allocator)
      : PredictionModel(allocator, kLdaStateAlgorithm), m_corpus(allocator), m_fixed(allocator) {}
  // Fewer than three model tables raise ERR_KIB_COMM_ERROR; malformed model
  // tables the errors of the inference driver.
  void process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) override;

  const parameter_t& parameters() const { return m_parameters; }
  const data_t& corpus() const { return m_corpus; }
  const TopicTrainList& fixed() const { return m_fixed; }

private:
  // The kept driver on its own node "KibLDAInference", made by process();
  // released after the kept vectors.
  qtk::refcounted_handle<qtk::allocator> m_driverAllocator;
  qtk::smart_ptr<KIBLDAInferenceDriverPop> m_driver;
  parameter_t m_parameters;
  data_t m_corpus;
  TopicTrainList m_fixed;
};

class LDAInferenceWithStateModel final : public PredictorWithModel {
public:
  using PredictorWithModel::PredictorWithModel;
  // inputs: the documents; outputs: the document-topic table, then
  // optionally the statistics (or general information) table and the
  // word-topic assignment (in either order: the one with three columns is
  // the assignment).
  void predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
               const KIBTableList& resultTables) override;

private:
  std::unique_ptr<data_t> m_corpus;
  std::unique_ptr<LDAGibbsModel> m_lastModel;
};

}  // namespace ZFN_KIB
