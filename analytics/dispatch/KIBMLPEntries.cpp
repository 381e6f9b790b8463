// Area methods of the multilayer perceptron: training (CREATEMLP_ANY, with
// an optional parameter search), scoring from the model table or a kept
// model (PREDICTWITHMLP_ANY with a STATE_ID or an empty model table), and
// the older pair CREATEBPNN / PREDICTWITHBPNN with their overloads.
#include "frame/KIBObj.h"
#include "Classification/NeuralNetwork/MLP/MLPCreateModelDriver.h"
#include "Classification/NeuralNetwork/MLP/MLPModelText.h"
#include "Classification/NeuralNetwork/MLP/MLPStateModel.h"
#include <KoltCommonObjects/InternalTable.h>
#include <ZFN/ZFNProgressIndicator.h>

#include "services/kibDefines.h"
#include "dispatch/KIBKeptModelPath.h"
#include "dispatch/KIBMethodFrame.h"

namespace {

using KoltCommonObjects::InternalTable;

void runBpnnTraining(InternalTable* data, InternalTable* params, InternalTable* results, InternalTable* model,
                     InternalTable* iterations) {
  ZFN_KIB::kibRunGuarded([&] {
    ZFN_KIB::KIBSubAllocator sub("ZFN_KIB_NN_MLP_CreateModel_old");
    ZFN_KIB::NN_MLP::CreateModelDriver_old(data, params, results, model, iterations, sub.get()).execute();
  });
}

void runBpnnPrediction(InternalTable* data, InternalTable* model, InternalTable* params, InternalTable* result,
                       InternalTable* softmax) {
  ZFN_KIB::kibRunGuarded([&] {
    ZFN_KIB::KIBSubAllocator sub("ZFN_KIB_NN_MLP_PredictDriver_old");
    ZFN_KIB::NN_MLP::ModelInternalTableAdapter adapter;
    adapter.loadOld(model, params, sub.get());
    adapter.predictOld(data, params, result, softmax, sub.get());
  });
}

}  // namespace

void CKIB::CREATEMLP_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                         KIBTableHandle& trainingLog, KIBTableHandle& statistic, KIBTableHandle& selParams) const {
  ZFN_KIB::kibRunGuarded([&] {
    std::unique_ptr<tulm::ZFNProgressIndicator> progress =
        ZFN_KIB::kibHostProgressIndicator(this, "KIB_MULTILAYER_PERCEPTRON", params.get());
    ZFN_KIB::KIBSubAllocator sub("ZFN_KIB_NN_MLP_CreateModel");
    ZFN_KIB::NN_MLP::CreateModelDriver driver(data.get(), params.get(), model.get(), trainingLog.get(), statistic.get(),
                                              selParams.get(), progress.get(), sub.get());
    driver.execute();
  });
}

void CKIB::PREDICTWITHMLP_ANY(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& params,
                              KIBTableHandle& result, KIBTableHandle& softmax) const {
  if (ZFN_KIB::kibPredictWithKeptModel(this, ZFN_KIB::NN_MLP::kMLPAlgorithm, {data.get()}, {model.get()}, params.get(),
                                       {result.get(), softmax.get()}))
    return;
  ZFN_KIB::kibRunGuarded([&] {
    ZFN_KIB::KIBSubAllocator sub("ZFN_KIB_NN_MLP_PredictDriver");
    ZFN_KIB::NN_MLP::ModelInternalTableAdapter adapter;
    adapter.load(model.get(), params.get(), sub.get());
    adapter.predict(data.get(), params.get(), result.get(), softmax.get(), sub.get());
  });
}

void CKIB::CREATEBPNN(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& results,
                      KIBTableHandle& model) const {
  runBpnnTraining(data.get(), params.get(), results.get(), model.get(), nullptr);
}

void CKIB::CREATEBPNN__OVERLOAD_2_3(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& results,
                                    KIBTableHandle& model, KIBTableHandle& iterations) const {
  runBpnnTraining(data.get(), params.get(), results.get(), model.get(), iterations.get());
}

void CKIB::PREDICTWITHBPNN(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& params,
                           KIBTableHandle& result) const {
  runBpnnPrediction(data.get(), model.get(), params.get(), result.get(), nullptr);
}

void CKIB::PREDICTWITHBPNN__OVERLOAD_3_2(const KIBTableHandle& data, const KIBTableHandle& model,
                                         const KIBTableHandle& params, KIBTableHandle& result,
                                         KIBTableHandle& softmax) const {
  runBpnnPrediction(data.get(), model.get(), params.get(), result.get(), softmax.get());
}
