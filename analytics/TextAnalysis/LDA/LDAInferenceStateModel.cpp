/*
 * Splits LDA inference into a model part done once and a document part done per call. process()
 * reads the model tables into the state; predict() copies the parameters and the dictionary,
 * points a new sampler at the kept probabilities and writes the results. Both use the static steps
 * of KIBLDAInferenceDriverPop, so the tables pass the same checks as in execute(). The two
 * factories at the end are registered under algorithm id 5.
 */
#include "TextAnalysis/LDA/LDAInferenceStateModel.h"

#include <KoltCommonObjects/InternalTable.h>

#include "TextAnalysis/LDA/Inference.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

void LDAInferenceStateModel::process(const KIBTableList& modelTables, KoltCommonObjects::InternalTable* paramTable) {
  KIB_TRACE(TRACE_KIB_LDA_INFERENCE, 3) << "LDAInferenceStateModel::process BEGIN";
  standardOutputLine("LDAInferenceStateModel::process BEGIN");
  if (modelTables.size() < 3 || modelTables[0] == nullptr || modelTables[1] == nullptr || modelTables[2] == nullptr)
    KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Three model tables are required for LDA Inference\n");
  // The kept driver and its node live as long as the state. It keeps no
  // table of this call: they are the caller's and end with the call.
  m_driver = nullptr;
  // The old driver was made in the old node, so it has to be released before this assignment drops
  // the handle to that node.
  m_driverAllocator = KIBSubAllocator("KibLDAInference").handle();
  m_driver = qtk::make_smart<KIBLDAInferenceDriverPop>(*m_driverAllocator, *m_driverAllocator, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true);
  parameter_t p;
  KIBLDAInferenceDriverPop::getInputModelParameter(paramTable, modelTables[2], p);
  // the kept dictionary and probabilities live in the kept driver's node
  data_t corpus(*m_driverAllocator);
  TopicTrainList fixed(*m_driverAllocator);
  KIBLDAInferenceDriverPop::readModel(modelTables[0], modelTables[1], p, corpus, fixed);
  // The members are replaced only once readModel has returned, so a refused table leaves no
  // half-read dictionary or probabilities in them.
  m_parameters = std::move(p);
  m_corpus = std::move(corpus);
  m_fixed = std::move(fixed);
  standardOutputLine("LDAInferenceStateModel::process END");
  KIB_TRACE(TRACE_KIB_LDA_INFERENCE, 3) << "LDAInferenceStateModel::process END";
}

void LDAInferenceWithStateModel::predict(KIBTableList& dataTables, KoltCommonObjects::InternalTable* paramTable,
                                         const KIBTableList& resultTables) {
  KIB_TRACE(TRACE_KIB_LDA_INFERENCE, 3) << "LDAInferenceWithStateModel::predict BEGIN";
  standardOutputLine("LDAInferenceWithStateModel::predict BEGIN");
  // The cast gives null both when there is no model and when the state belongs to another
  // algorithm.
  const auto* kept = dynamic_cast<const LDAInferenceStateModel*>(m_model.get());
  if (kept == nullptr) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "predict with state: the state holds no LDA model");
  if (dataTables.empty() || dataTables[0] == nullptr || resultTables.empty() || resultTables[0] == nullptr)
    KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "predict with state: data or document-topic table missing");
  KoltCommonObjects::InternalTable* docTopic = resultTables[0];
  KoltCommonObjects::InternalTable* info = nullptr;
  KoltCommonObjects::InternalTable* assign = nullptr;
  if (resultTables.size() >= 3) {
    info = resultTables[1];
    assign = resultTables[2];
    // The column count decides, not the position: if the second table has three columns and the
    // third has two, the swap makes the second the assignment and the third the statistics.
    if (assign == nullptr || assign->getColumnCount() != 3) std::swap(info, assign);
  }
  const KoltCommonObjects::InternalTable* data = dataTables[0];
  KIBLDAInferenceDriverPop::verifyDataTbl(data);
  // A copy, so the call's parameters override the kept values for this prediction only.
  parameter_t p = kept->parameters();
  KIBLDAInferenceDriverPop::getInputParameter(paramTable, true, p);
  // Sampling writes topics into the tokens of its corpus, so the prediction needs its own. It
  // lives on the heap because the model refers to it and is kept after the call; moving the
  // pointer does not move the corpus.
  auto corpus = std::make_unique<data_t>(m_allocator);
  corpus->dictionary = kept->corpus().dictionary;
  DocIDMap ids(m_allocator);
  ids.idType = ldaNormalisedType(data->getColumn(0)->getValueType());
  KIBLDAInferenceDriverPop::loadInferenceData(data, p, *corpus, ids);
  LDAGibbsModel::requireMemory(m_allocator, p.K, *corpus, false);
  auto model = std::make_unique<LDAGibbsModel>(m_allocator, p, *corpus, &kept->fixed());
  model->init();
  model->sample(true);
  model->getInferenceOutput(docTopic, info, assign, ids);
  // The model is replaced before the corpus, so the previous model is gone by the time the corpus
  // it refers to is freed.
  m_lastModel = std::move(model);
  m_corpus = std::move(corpus);
  standardOutputLine("LDAInferenceWithStateModel::predict END");
  KIB_TRACE(TRACE_KIB_LDA_INFERENCE, 3) << "LDAInferenceWithStateModel::predict END";
}

namespace {

// make_smart uses the first allocator for the object itself and passes the second on to the
// constructor.
qtk::smart_ptr<PredictionModel> ldaMakeStateModel(qtk::allocator& a, bool) {
  return qtk::make_smart<LDAInferenceStateModel>(a, a);
}

qtk::smart_ptr<PredictorWithModel> ldaMakeStatePredictor(qtk::allocator& a, qtk::smart_ptr<PredictionModel> m, bool) {
  return qtk::make_smart<LDAInferenceWithStateModel>(a, a, std::move(m));
}

}  // namespace

}  // namespace ZFN_KIB

KIB_REGISTER_STATE_ALGORITHM(5, ZFN_KIB::ldaMakeStateModel, ZFN_KIB::ldaMakeStatePredictor);
