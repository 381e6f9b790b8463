// Area methods of data partition and sampling.
#include "frame/KIBObj.h"
#include "DataPreProcessing/Partition/KIBPartitionDriverPop.h"
#include "DataPreProcessing/Sampling/KIBSampling.h"
#include "dispatch/KIBMethodFrame.h"

using namespace ZFN_KIB;

void CKIB::PARTITION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& output) const {
  kibRunDriver<KIBPartitionDriverPop>(data.get(), params.get(), output.get());
}

void CKIB::PARTITION_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& output) const {
  kibRunDriver<KIBPartitionDriverPop>(data.get(), params.get(), output.get());
}

void CKIB::SAMPLING(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  kibRunDriver<KIBSampling>(data.get(), params.get(), result.get());
}

void CKIB::SAMPLING_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& output) const {
  kibRunDriver<KIBSampling>(data.get(), params.get(), output.get());
}
