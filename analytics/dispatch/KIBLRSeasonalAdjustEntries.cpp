// Area methods of the linear regression with seasonal adjustment in all its
// forms.
#include "TimeSeries/LinearRegressionWithSeasonalAdjust/MassiveKIBLRSeasonalAdjustDriver.h"
#include "dispatch/KIBMethodFrame.h"
#include "frame/KIBObj.h"

using namespace ZFN_KIB;

// Offers one regression driver in plain, error-reporting and per-group form. The drivers take
// data, parameters, statistics and forecast in that order, whatever order the entry lists them in.
// Where an entry has an error table, it goes to the wrapper ahead of these four and is not one of
// the driver's tables.
void CKIB::LRWITHSEASONALADJUST(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& stats,
                                KIBTableHandle& forecast) const {
  kibRunDriver<KIBLRWithSeasonalAdjustDriverPop>(data.get(), params.get(), stats.get(), forecast.get());
}

// The _ANY form lists the forecast before the statistics.
void CKIB::LRWITHSEASONALADJUST_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& forecast,
                                    KIBTableHandle& stats) const {
  // Swaps the two outputs back into driver order; passing them as listed would compile but write
  // each into the other's table.
  kibRunDriver<KIBLRWithSeasonalAdjustDriverPop>(data.get(), params.get(), stats.get(), forecast.get());
}

void CKIB::LRWITHSEASONALADJUSTNOEXCEPT(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& stats,
                                        KIBTableHandle& forecast, KIBTableHandle& errors) const {
  // Uses the same driver as the plain entry; only the wrapper differs, and it takes errors first
  // although the signature has it last.
  kibRunDriverWithErrorRow<KIBLRWithSeasonalAdjustDriverPop>(errors.get(), data.get(), params.get(), stats.get(),
                                                             forecast.get());
}

void CKIB::MASSIVE_LRWITHSEASONALADJUST(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& stats,
                                        KIBTableHandle& forecast, KIBTableHandle& errors) const {
  // Runs the massive driver class rather than the single-series one, with a label that the other
  // entries do not need.
  kibRunMassive<MassiveKIBLRSeasonalAdjustDriver>("KIB_MASSIVE_LRWITHSEASONALADJUST", errors.get(), data.get(),
                                                  params.get(), stats.get(), forecast.get());
}
