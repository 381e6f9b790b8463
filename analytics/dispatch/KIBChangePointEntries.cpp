// Area methods of change-point detection: CPDETECTION_ANY runs the driver over
// the call's tables, MASSIVE_CPDETECTION once per group.
#include "frame/KIBObj.h"
#include "TimeSeries/ChangePointDetection/KIBCPDetectionDriverPop.h"
#include "TimeSeries/ChangePointDetection/MassiveKIBCPDetectionDriverPop.h"
#include "dispatch/KIBMethodFrame.h"

using namespace ZFN_KIB;

// Hands the tables behind the call's handles to a change-point driver, in signature order for the
// plain form. The grouped form goes through kibRunMassive, which takes a name and the error table
// ahead of the driver's own tables, so errors stands last in the signature but early in the call.
void CKIB::CPDETECTION_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& cpList,
                           KIBTableHandle& stats) const {
  kibRunDriver<cpd::KIBCPDetectionDriverPop>(data.get(), params.get(), cpList.get(), stats.get());
}

void CKIB::MASSIVE_CPDETECTION(const KIBTableHandle& data, const KIBTableHandle& args, KIBTableHandle& result,
                               KIBTableHandle& stats, KIBTableHandle& errors) const {
  kibRunMassive<cpd::MassiveKIBCPDetectionDriverPop>("KIB_MASSIVE_CPDETECTION", errors.get(), data.get(), args.get(),
                                                     result.get(), stats.get());
}
