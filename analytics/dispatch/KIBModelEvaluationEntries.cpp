// Area methods of the classifier scoring entries: the AUC and ROC points of
// one table or of a label table with class probabilities, and the confusion
// matrix with its classification report; model evaluation and parameter
// selection of a named trainer (PSME); the comparison of regression
// candidates on one split.
#include "ModelEvaluation/AUC/KIBAUCPop.h"
#include "ModelEvaluation/ConfusionMatrix/KIBCMPop.h"
#include "ModelEvaluation/ModelComparison/KIBModelCompDriverPop.h"
#include "ModelEvaluation/PSME/KIBPSMEDriverPop.h"
#include "Utilities/EvaluationMeasures/AucCalculator.h"
#include "Utilities/EvaluationMeasures/ConfusionMatrix.h"
#include "dispatch/KIBMethodFrame.h"
#include "frame/KIBObj.h"

namespace {

void runAuc(const KIBTableHandle& labels, const KoltCommonObjects::InternalTable* predicted,
            const KIBTableHandle& params, KIBTableHandle& auc, KIBTableHandle& roc) {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KIBAUCPop>(ZFN_KIB::kAucAllocatorName, labels.get(), predicted,
                                                         params.get(), auc.get(), roc.get());
}

void runConfusionMatrix(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& matrix,
                        KIBTableHandle& report) {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KIBCMPop>(ZFN_KIB::kConfusionMatrixAllocatorName, data.get(),
                                                        params.get(), matrix.get(), report.get());
}

using ModelComparison = ZFN_KIB::KIBModelCompRegressionDriverPop;

void runComparison(ModelComparison::Split split, const ModelComparison::Tables& tables) {
  ZFN_KIB::kibRunDriverWithAllocator<ModelComparison>("KIBModelCompDriverPop", split, tables);
}

// Partitioned by the function (PARTITION written) or by the caller's
// PARTITION: DATA, CONFIG, PARAMETERS, PARTITION, then the outputs.
void compareOnPartition(ModelComparison::Split split, const KIBTableHandle& data, const KIBTableHandle& config,
                        const KIBTableHandle& params, KoltCommonObjects::InternalTable* partition,
                        KIBTableHandle& model, KIBTableHandle& predict, KIBTableHandle& trainingStat,
                        KIBTableHandle& testingStat, KIBTableHandle& message) {
  ModelComparison::Tables t;
  t.data = data.get();
  t.config = config.get();
  t.parameters = params.get();
  t.partition = partition;
  t.model = model.get();
  t.predict = predict.get();
  t.trainingStat = trainingStat.get();
  t.testingStat = testingStat.get();
  t.message = message.get();
  runComparison(split, t);
}

void compareWithTesting(const KIBTableHandle& training, const KIBTableHandle& testing, const KIBTableHandle& config,
                        const KIBTableHandle& params, KIBTableHandle& model, KIBTableHandle& predict,
                        KIBTableHandle& trainingStat, KIBTableHandle& testingStat, KIBTableHandle& message) {
  ModelComparison::Tables t;
  t.data = training.get();
  t.testing = testing.get();
  t.config = config.get();
  t.parameters = params.get();
  t.model = model.get();
  t.predict = predict.get();
  t.trainingStat = trainingStat.get();
  t.testingStat = testingStat.get();
  t.message = message.get();
  runComparison(ModelComparison::Split::WithTestingTable, t);
}

}  // namespace

void CKIB::AUC(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& auc,
               KIBTableHandle& roc) const {
  runAuc(data, nullptr, params, auc, roc);
}

void CKIB::AUC_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& auc,
                   KIBTableHandle& roc) const {
  runAuc(data, nullptr, params, auc, roc);
}

void CKIB::ROC_AUC_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& auc,
                       KIBTableHandle& roc) const {
  runAuc(data, nullptr, params, auc, roc);
}

void CKIB::AUC__OVERLOAD_3_2(const KIBTableHandle& labels, const KIBTableHandle& predicted,
                             const KIBTableHandle& params, KIBTableHandle& auc, KIBTableHandle& roc) const {
  runAuc(labels, predicted.get(), params, auc, roc);
}

void CKIB::MULTICLASS_AUC_ANY(const KIBTableHandle& labels, const KIBTableHandle& predicted,
                              const KIBTableHandle& params, KIBTableHandle& auc, KIBTableHandle& roc) const {
  runAuc(labels, predicted.get(), params, auc, roc);
}

void CKIB::CONFUSIONMATRIX(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& matrix,
                           KIBTableHandle& report) const {
  runConfusionMatrix(data, params, matrix, report);
}

void CKIB::CONFUSIONMATRIX_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& matrix,
                               KIBTableHandle& report) const {
  runConfusionMatrix(data, params, matrix, report);
}

void CKIB::PSME(const KIBTableHandle& name, const KIBTableHandle& data, const KIBTableHandle& params,
                KIBTableHandle& evaluation, KIBTableHandle& selected, KIBTableHandle& output) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KIBPSMEDriverPop>(
      "KibKIBPSMEDriverPop", name.get(), data.get(), params.get(), evaluation.get(), selected.get(), output.get());
}

void CKIB::PSME__OVERLOAD_3_4(const KIBTableHandle& name, const KIBTableHandle& data, const KIBTableHandle& params,
                              KIBTableHandle& evaluation, KIBTableHandle& selected, KIBTableHandle& output,
                              KIBTableHandle& specified1) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KIBPSMEDriverPop>("KibKIBPSMEDriverPop", name.get(), data.get(),
                                                                params.get(), evaluation.get(), selected.get(),
                                                                output.get(), specified1.get());
}

void CKIB::PSME__OVERLOAD_3_5(const KIBTableHandle& name, const KIBTableHandle& data, const KIBTableHandle& params,
                              KIBTableHandle& evaluation, KIBTableHandle& selected, KIBTableHandle& output,
                              KIBTableHandle& specified1, KIBTableHandle& specified2) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KIBPSMEDriverPop>("KibKIBPSMEDriverPop", name.get(), data.get(),
                                                                params.get(), evaluation.get(), selected.get(),
                                                                output.get(), specified1.get(), specified2.get());
}

void CKIB::PSME__OVERLOAD_3_6(const KIBTableHandle& name, const KIBTableHandle& data, const KIBTableHandle& params,
                              KIBTableHandle& evaluation, KIBTableHandle& selected, KIBTableHandle& output,
                              KIBTableHandle& specified1, KIBTableHandle& specified2,
                              KIBTableHandle& specified3) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KIBPSMEDriverPop>(
      "KibKIBPSMEDriverPop", name.get(), data.get(), params.get(), evaluation.get(), selected.get(), output.get(),
      specified1.get(), specified2.get(), specified3.get());
}

void CKIB::MODEL_COMPARISON_REGRESSION(const KIBTableHandle& data, const KIBTableHandle& config,
                                       const KIBTableHandle& params, KIBTableHandle& model, KIBTableHandle& predict,
                                       KIBTableHandle& trainingStat, KIBTableHandle& testingStat,
                                       KIBTableHandle& partition, KIBTableHandle& message) const {
  compareOnPartition(ModelComparison::Split::Partitioned, data, config, params, partition.get(), model, predict,
                     trainingStat, testingStat, message);
}

void CKIB::MODEL_COMPARISON_REGRESSION_ANY(const KIBTableHandle& data, const KIBTableHandle& config,
                                           const KIBTableHandle& params, KIBTableHandle& model, KIBTableHandle& predict,
                                           KIBTableHandle& trainingStat, KIBTableHandle& testingStat,
                                           KIBTableHandle& partition, KIBTableHandle& message) const {
  compareOnPartition(ModelComparison::Split::Partitioned, data, config, params, partition.get(), model, predict,
                     trainingStat, testingStat, message);
}

void CKIB::MODEL_COMPARISON_REGRESSION_WITH_PARTITION_TABLE(const KIBTableHandle& data, const KIBTableHandle& config,
                                                            const KIBTableHandle& params,
                                                            const KIBTableHandle& partition, KIBTableHandle& model,
                                                            KIBTableHandle& predict, KIBTableHandle& trainingStat,
                                                            KIBTableHandle& testingStat,
                                                            KIBTableHandle& message) const {
  compareOnPartition(ModelComparison::Split::WithPartitionTable, data, config, params, partition.get(), model, predict,
                     trainingStat, testingStat, message);
}

void CKIB::MODEL_COMPARISON_REGRESSION_WITH_PARTITION_TABLE_ANY(
    const KIBTableHandle& data, const KIBTableHandle& config, const KIBTableHandle& params,
    const KIBTableHandle& partition, KIBTableHandle& model, KIBTableHandle& predict, KIBTableHandle& trainingStat,
    KIBTableHandle& testingStat, KIBTableHandle& message) const {
  compareOnPartition(ModelComparison::Split::WithPartitionTable, data, config, params, partition.get(), model, predict,
                     trainingStat, testingStat, message);
}

void CKIB::MODEL_COMPARISON_REGRESSION_WITH_TESTING_TABLE(const KIBTableHandle& training, const KIBTableHandle& testing,
                                                          const KIBTableHandle& config, const KIBTableHandle& params,
                                                          KIBTableHandle& model, KIBTableHandle& predict,
                                                          KIBTableHandle& trainingStat, KIBTableHandle& testingStat,
                                                          KIBTableHandle& message) const {
  compareWithTesting(training, testing, config, params, model, predict, trainingStat, testingStat, message);
}

void CKIB::MODEL_COMPARISON_REGRESSION_WITH_TESTING_TABLE_ANY(
    const KIBTableHandle& training, const KIBTableHandle& testing, const KIBTableHandle& config,
    const KIBTableHandle& params, KIBTableHandle& model, KIBTableHandle& predict, KIBTableHandle& trainingStat,
    KIBTableHandle& testingStat, KIBTableHandle& message) const {
  compareWithTesting(training, testing, config, params, model, predict, trainingStat, testingStat, message);
}
