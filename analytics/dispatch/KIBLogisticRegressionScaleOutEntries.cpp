// Area methods of logistic regression on partitioned data: the procedure-call
// coordinator LOGISTIC_REGRESSION_SCALEOUT with its per-partition steps
// (PGD_INNER_*), and the distributed coordinator
// DISTRIBUTED_LOGISTIC_REGRESSION_ANY with its worker
// LOGISTIC_REGRESSION_WORKER.
#include "frame/KIBObj.h"
#include "Utilities/EigenCommon/EigenCommon.h"
#include "Classification/LogisticRegression/ScaleOut/LogisticRegressionOuterDriverPop.h"
#include "Classification/LogisticRegression/ScaleOut/LogRScaleOutControl.h"
#include "Classification/LogisticRegression/ScaleOut/LogRScaleOutWorker.h"
#include "Classification/LogisticRegression/ScaleOut/PGDState.h"
#include <KoltCommonObjects/InternalTable.h>

#include "dispatch/KIBMethodFrame.h"
#include "services/kibDefines.h"

namespace {

std::string scaleOutText(const qtk::string* s) {
  return s == nullptr ? std::string() : std::string(s->data(), s->size());
}

}  // namespace

// The state is created, and the later steps find theirs, before the guarded
// section: a host exception there reaches the host as it is.
void CKIB::PGD_INNER_SUM_COUNT_ANY(const KIBTableHandle& data, const KIBTableHandle& params,
                                   KIBTableHandle& result) const {
  ZFN_KIB::KIBSubAllocator sub("PGD_Inner_Sum_Count");
  ZFNStateExclusivePtr<ZFN_KIB::PGD_State> state = CreateState<ZFN_KIB::PGD_State>("Inner_Sum_Count_State", sub.get());
  ZFN_KIB::kibRunGuarded([&] { ZFN_KIB::PGDInner::sumCount(*this, state, data.get(), params.get(), result.get()); });
}

void CKIB::PGD_INNER_STD_ANY(const KIBTableHandle& partition, const KIBTableHandle& mapping,
                             const KIBTableHandle& means, KIBTableHandle& result) const {
  const auto found = ZFN_KIB::PGDInner::findShared(*this, partition.get(), mapping.get());
  ZFN_KIB::kibRunGuarded([&] { ZFN_KIB::PGDInner::std_(found, means.get(), result.get()); });
}

void CKIB::PGD_INNER_STANDARDIZE_ANY(const KIBTableHandle& partition, const KIBTableHandle& mapping,
                                     const KIBTableHandle& means, const KIBTableHandle& stds,
                                     KIBTableHandle& result) const {
  auto found = ZFN_KIB::PGDInner::findExclusive(*this, partition.get(), mapping.get());
  ZFN_KIB::kibRunGuarded([&] { ZFN_KIB::PGDInner::standardize(found, means.get(), stds.get(), result.get()); });
}

void CKIB::PGD_INNER_FVAL_ANY(const KIBTableHandle& partition, const KIBTableHandle& mapping,
                              const KIBTableHandle& coefficients, KIBTableHandle& result) const {
  const auto found = ZFN_KIB::PGDInner::findShared(*this, partition.get(), mapping.get());
  ZFN_KIB::kibRunGuarded([&] { ZFN_KIB::PGDInner::fval(found, coefficients.get(), result.get(), false); });
}

void CKIB::PGD_INNER_FVAL_GRAD_ANY(const KIBTableHandle& partition, const KIBTableHandle& mapping,
                                   const KIBTableHandle& coefficients, KIBTableHandle& result) const {
  const auto found = ZFN_KIB::PGDInner::findShared(*this, partition.get(), mapping.get());
  ZFN_KIB::kibRunGuarded([&] { ZFN_KIB::PGDInner::fval(found, coefficients.get(), result.get(), true); });
}

void CKIB::PGD_INNER_DELETE_STATE_ANY(const KIBTableHandle& partition, const KIBTableHandle& mapping,
                                      KIBTableHandle&) const {
  ZFN_KIB::kibRunGuarded([&] { ZFN_KIB::PGDInner::deleteState(*this, partition.get(), mapping.get()); });
}

void CKIB::LOGISTIC_REGRESSION_SCALEOUT(const qtk::string* partitionSchema, const qtk::string* partitionTable,
                                        const qtk::string* dataSchema, const qtk::string* dataTable,
                                        const qtk::string* paramSchema, const qtk::string* paramTable,
                                        KIBTableHandle& result, KIBTableHandle& statistic) const {
  ZFN_KIB::kibRunGuarded([&] {
    ZFN_KIB::LogisticRegression_Outer_DriverPop driver(
        scaleOutText(partitionSchema), scaleOutText(dataSchema), scaleOutText(paramSchema),
        scaleOutText(partitionTable), scaleOutText(dataTable), scaleOutText(paramTable), result.get(), statistic.get());
    driver.execute();
  });
}

void CKIB::DISTRIBUTED_LOGISTIC_REGRESSION_ANY(const KIBTableHandle& config, const KIBTableHandle& params,
                                               KIBTableHandle& model, KIBTableHandle& statistic,
                                               KIBTableHandle&) const {
  ZFN_KIB::kibRunGuarded([&] {
    ZFN_KIB::LogR::LogRScaleOutControl control(*this, config.get(), params.get(), model.get(), statistic.get());
    control.execute();
  });
}

void CKIB::LOGISTIC_REGRESSION_WORKER(const KIBTableHandle& data, const KIBTableHandle& step,
                                      const KIBTableHandle& input, KIBTableHandle& output) const {
  ZFN_KIB::kibRunGuarded([&] {
    ZFN_KIB::LogR::LogRScaleOut_Worker worker(*this, data.get(), step.get(), input.get(), output.get());
    worker.execute();
  });
}
