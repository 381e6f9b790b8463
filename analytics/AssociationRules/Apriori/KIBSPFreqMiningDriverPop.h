// The lite Apriori (LITEAPRIORIRULE, LITEAPRIORIRULE_ANY): rules between
// single items from the frequent pairs, optionally mined on a random sample
// of the transactions (SAMPLE_PROPORTION, or OPTIMIZATION_TYPE's switch and
// proportion; the draw is seeded from the microsecond clock) and recounted
// on the rest (IS_RECALCULATE). Rules a => b then b => a per pair, kept by
// MIN_CONFIDENCE alone, written directly or through the PMML model. The
// data table is only read; without rows the call returns at once.
#pragma once

#include "AssociationRules/Common/FreqMiningDriverBase.h"

namespace ZFN_KIB {

class KIBSPFreqMiningDriverPop : public FreqMiningDriverBase {
public:
  using FreqMiningDriverBase::FreqMiningDriverBase;
  void execute();
};

}  // namespace ZFN_KIB
