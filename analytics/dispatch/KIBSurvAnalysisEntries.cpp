// Area methods of the Kaplan-Meier entries KMSURV and KMSURV_ANY (one
// behaviour): survival estimates per group and the log-rank test.
#include "frame/KIBObj.h"
#include "SurvAnalysis/KMSurv/KMSurvDriverPop.h"
#include <KoltCommonObjects/InternalTable.h>

#include "dispatch/KIBMethodFrame.h"

void CKIB::KMSURV(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& estimates,
                  KIBTableHandle& logRankGroups, KIBTableHandle& logRankTest) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KMSurvDriverPop>(data.get(), params.get(), estimates.get(), logRankGroups.get(),
                                                  logRankTest.get());
}

void CKIB::KMSURV_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& estimates,
                      KIBTableHandle& logRankGroups, KIBTableHandle& logRankTest) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KMSurvDriverPop>(data.get(), params.get(), estimates.get(), logRankGroups.get(),
                                                  logRankTest.get());
}
