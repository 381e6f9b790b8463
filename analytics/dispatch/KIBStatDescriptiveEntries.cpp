// Area methods of UNIVARSTAT, MULTIVARSTAT(_ANY) and DATASUMMARY(_ANY).
#include "frame/KIBObj.h"
#include "Statistics/Descriptive/DataSummary.h"
#include "Statistics/Descriptive/MultivariateStat.h"
#include "Statistics/Descriptive/UnivariateStat.h"
#include "dispatch/KIBMethodFrame.h"

// Each entry passes the raw tables to a descriptive-statistics driver run by kibRunDriver, with
// data and params first and the outputs after them. The univariate, multivariate and summary forms
// use separate driver classes.
void CKIB::UNIVARSTAT(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBUnivariateStatPop>(data.get(), params.get(), result.get());
}

void CKIB::MULTIVARSTAT(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBMultivariateStatPop>(data.get(), params.get(), result.get());
}

// Runs the same driver with the same arguments as MULTIVARSTAT, so the two must be changed
// together.
void CKIB::MULTIVARSTAT_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBMultivariateStatPop>(data.get(), params.get(), result.get());
}

void CKIB::DATASUMMARY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& continuousResult,
                       KIBTableHandle& categoricalResult) const {
  // Continuous results come before categorical ones in the driver's order. The handles have one
  // type, so an exchange of the two would not be caught by the compiler.
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBDataSummaryPop>(data.get(), params.get(), continuousResult.get(),
                                                    categoricalResult.get());
}

void CKIB::DATASUMMARY_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& continuousResult,
                           KIBTableHandle& categoricalResult) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBDataSummaryPop>(data.get(), params.get(), continuousResult.get(),
                                                    categoricalResult.get());
}
