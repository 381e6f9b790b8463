// Area methods of naive Bayes: training with one or three output tables,
// prediction from a model table or a kept model (NBCPREDICT_ANY with a
// STATE_ID or an empty model table), and the trainer that the model
// evaluation function runs for "NBCTRAIN".
#include "frame/KIBObj.h"
#include "Classification/NaiveBayes/KIBNBCPredictDriverPop.h"
#include "Classification/NaiveBayes/KIBNBCTrainDriverPop.h"
#include "Classification/NaiveBayes/NBCPredictStateModel.h"
#include "Utilities/EvaluationMeasures/PsmeTrainers.h"
#include <KoltCommonObjects/InternalTable.h>

#include "dispatch/KIBKeptModelPath.h"
#include "dispatch/KIBMethodFrame.h"

namespace {

// Naive Bayes training reports no progress to the host.
void runNaiveBayesTraining(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                           KoltCommonObjects::InternalTable* model, KoltCommonObjects::InternalTable* statistics,
                           KoltCommonObjects::InternalTable* optimal) {
  ZFN_KIB::kibRunGuarded([&] {
    ZFN_KIB::KIBNBCTrainDriverPop driver(data, params, model, statistics, optimal);
    driver.execute();
  });
}

void runNaiveBayesPrediction(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                             KoltCommonObjects::InternalTable* model, KoltCommonObjects::InternalTable* result) {
  ZFN_KIB::kibRunGuarded([&] {
    ZFN_KIB::KIBNBCPredictDriverPop driver(data, params, model, result);
    driver.execute();
  });
}

// The model evaluation function's run: evaluation always, the LAPLACE
// search with PARAM_SELECTION 1; its evaluation and selected-parameter
// tables take the three-column layout.
void runNaiveBayesForPsme(const ZFN_KIB::PsmeCall& call) {
  ZFN_KIB::KIBNBCTrainDriverPop driver(call.data, call.parameters, call.output, call.evaluation, call.selected);
  driver.crossValidate = true;
  driver.searchParameters = call.parameterSelection;
  driver.execute();
}

const bool kNaiveBayesPsmeRegistered = ZFN_KIB::registerPsmeTrainer("NBCTRAIN", &runNaiveBayesForPsme);

}  // namespace

void CKIB::NBCTRAIN(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model) const {
  (void)kNaiveBayesPsmeRegistered;
  runNaiveBayesTraining(data.get(), params.get(), model.get(), nullptr, nullptr);
}

void CKIB::NBCTRAIN_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                        KIBTableHandle& statistic, KIBTableHandle& selected) const {
  runNaiveBayesTraining(data.get(), params.get(), model.get(), statistic.get(), selected.get());
}

void CKIB::NBCPREDICT(const KIBTableHandle& data, const KIBTableHandle& params, const KIBTableHandle& model,
                      KIBTableHandle& result) const {
  runNaiveBayesPrediction(data.get(), params.get(), model.get(), result.get());
}

void CKIB::NBCPREDICT_ANY(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& params,
                          KIBTableHandle& result) const {
  if (ZFN_KIB::kibPredictWithKeptModel(this, ZFN_KIB::kNaiveBayesAlgorithm, {data.get()}, {model.get()}, params.get(),
                                       {result.get()}))
    return;
  runNaiveBayesPrediction(data.get(), params.get(), model.get(), result.get());
}
