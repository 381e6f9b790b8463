// Area methods of SCALINGRANGE (three forms).
#include "DataPreProcessing/ScalingRange/KIBPosteriorScaling.h"
#include "DataPreProcessing/ScalingRange/KIBScalingRange.h"
#include "frame/KIBObj.h"
#include "dispatch/KIBMethodFrame.h"

using KoltCommonObjects::InternalTable;

void CKIB::SCALINGRANGE(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBScalingRange>(data.get(), params.get(), result.get(),
                                                  static_cast<InternalTable*>(nullptr));
}

void CKIB::SCALINGRANGE__OVERLOAD_2_2(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                      KIBTableHandle& model) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBScalingRange>(data.get(), params.get(), result.get(), model.get());
}

void CKIB::SCALINGRANGE_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                            KIBTableHandle& model, KIBTableHandle& statistics, KIBTableHandle& placeholder) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBScalingRange>(data.get(), params.get(), result.get(), model.get(), statistics.get(),
                                                  placeholder.get());
}

void CKIB::POSTERIORSCALING(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& params,
                            KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBPosteriorScalingDriverPop>(data.get(), model.get(), params.get(), result.get());
}

void CKIB::POSTERIORSCALING_ANY(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& params,
                                KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBPosteriorScalingDriverPop>(data.get(), model.get(), params.get(), result.get());
}
