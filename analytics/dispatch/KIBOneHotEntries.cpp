// Area method of one-hot encoding.
#include "frame/KIBObj.h"
#include "DataPreProcessing/OneHotEncoding/KIBConv2BinaryVector.h"
#include "dispatch/KIBMethodFrame.h"

using namespace ZFN_KIB;

void CKIB::CONV2BINARYVECTOR(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  kibRunDriver<KIBConv2BinaryVector>(data.get(), params.get(), result.get());
}
