// Area methods of Croston's intermittent-demand forecast in all its forms.
#include "TimeSeries/Croston/MassiveKIBCrostonDriverPop.h"
#include "dispatch/KIBMethodFrame.h"
#include "frame/KIBObj.h"

using namespace ZFN_KIB;

// Runs Croston forecasts by passing data, params, result and stats, in that order, to a driver.
// CROSTON and CROSTON_ANY have the same body, so a change to one belongs in the other.
// CROSTONNOEXCEPT uses the same driver through kibRunDriverWithErrorRow, which takes the error
// table ahead of the driver's arguments. MASSIVE_CROSTON switches to the grouped driver and puts a
// name before the error table.
void CKIB::CROSTON(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                   KIBTableHandle& stats) const {
  kibRunDriver<KIBCrostonDriverPop>(data.get(), params.get(), result.get(), stats.get());
}

void CKIB::CROSTON_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                       KIBTableHandle& stats) const {
  kibRunDriver<KIBCrostonDriverPop>(data.get(), params.get(), result.get(), stats.get());
}

void CKIB::CROSTONNOEXCEPT(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                           KIBTableHandle& stats, KIBTableHandle& errors) const {
  kibRunDriverWithErrorRow<KIBCrostonDriverPop>(errors.get(), data.get(), params.get(), result.get(), stats.get());
}

void CKIB::MASSIVE_CROSTON(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                           KIBTableHandle& stats, KIBTableHandle& errors) const {
  kibRunMassive<MassiveKIBCrostonDriverPop>("KIB_MASSIVE_CROSTON", errors.get(), data.get(), params.get(), result.get(),
                                            stats.get());
}
