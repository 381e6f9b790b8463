// Area methods of FFT and FFT_ANY: one body, the driver gets the data,
// parameter and result tables in that order under both names.
#include "frame/KIBObj.h"
#include "Utilities/FFT/KIBFFTDriverPop.h"
#include "dispatch/KIBMethodFrame.h"

void CKIB::FFT(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBFFTDriverPop>(data.get(), params.get(), result.get());
}

void CKIB::FFT_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBFFTDriverPop>(data.get(), params.get(), result.get());
}
