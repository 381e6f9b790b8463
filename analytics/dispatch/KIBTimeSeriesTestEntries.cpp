// Area methods of the time-series tests and correlation functions: the plain
// and the _ANY entry of each run the same driver over the call's tables (in
// the driver's order), the MASSIVE_ entry runs it once per group.
#include "frame/KIBObj.h"
#include "TimeSeries/CorrelationFunction/KIBSampleCorrelationDriverPop.h"
#include "TimeSeries/SeasonalityTest/MassiveKIBSeasonalityTestDriverPop.h"
#include "TimeSeries/TrendTest/MassiveKIBTrendTestDriverPop.h"
#include "TimeSeries/WhiteNoiseTest/MassiveKIBWhiteNoiseTestDriverPop.h"
#include "dispatch/KIBMethodFrame.h"

using namespace ZFN_KIB;

// Each entry unwraps its handles and starts one driver, plainly through kibRunDriver or, for
// grouped data, through kibRunMassive. The driver classes hold the checks and the computation; no
// state is shared between calls. Correlation and white noise have one output table, trend and
// seasonality have two, and the grouped forms add errors. The correlation function has no grouped
// form here.
void CKIB::CORRELATIONFUNCTION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  kibRunDriver<KIBSampleCorrelationDriverPop>(data.get(), params.get(), result.get());
}

void CKIB::CORRELATIONFUNCTION_ANY(const KIBTableHandle& data, const KIBTableHandle& params,
                                   KIBTableHandle& result) const {
  kibRunDriver<KIBSampleCorrelationDriverPop>(data.get(), params.get(), result.get());
}

// The only output is the statistics table, because this test derives no second series.
void CKIB::WHITENOISETEST(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& stats) const {
  kibRunDriver<KIBWhiteNoiseTestDriverPop>(data.get(), params.get(), stats.get());
}

void CKIB::WHITENOISETEST_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& stats) const {
  // Identical to the plain call; the two entries differ only in the name the host reaches them by.
  kibRunDriver<KIBWhiteNoiseTestDriverPop>(data.get(), params.get(), stats.get());
}

void CKIB::MASSIVE_WHITENOISETEST(const KIBTableHandle& data, const KIBTableHandle& args, KIBTableHandle& result,
                                  KIBTableHandle& errors) const {
  // The errors table is handed to the wrapper straight after the operation name, ahead of the
  // inputs, though the signature lists it last. The grouped driver is a separate class from the
  // plain one.
  kibRunMassive<MassiveKIBWhiteNoiseTestDriverPop>("KIB_MASSIVE_WHITENOISETEST", errors.get(), data.get(), args.get(),
                                                   result.get());
}

void CKIB::TRENDTEST(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& stats,
                     KIBTableHandle& detrended) const {
  // Statistics go before the detrended series; both are handles of one type, so the compiler would
  // accept them reversed.
  kibRunDriver<KIBTrendTestDriverPop>(data.get(), params.get(), stats.get(), detrended.get());
}

void CKIB::TRENDTEST_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& stats,
                         KIBTableHandle& detrended) const {
  kibRunDriver<KIBTrendTestDriverPop>(data.get(), params.get(), stats.get(), detrended.get());
}

void CKIB::MASSIVE_TRENDTEST(const KIBTableHandle& data, const KIBTableHandle& args, KIBTableHandle& trend,
                             KIBTableHandle& detrended, KIBTableHandle& errors) const {
  // The outputs keep the plain driver's order, with trend in the place of stats.
  kibRunMassive<MassiveKIBTrendTestDriverPop>("KIB_MASSIVE_TRENDTEST", errors.get(), data.get(), args.get(),
                                              trend.get(), detrended.get());
}

void CKIB::SEASONALITYTEST(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& stats,
                           KIBTableHandle& decomposed) const {
  // The statistics come first and the decomposed series second, in the same pattern as the trend
  // test.
  kibRunDriver<KIBSeasonalityTestDriverPop>(data.get(), params.get(), stats.get(), decomposed.get());
}

void CKIB::SEASONALITYTEST_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& stats,
                               KIBTableHandle& decomposed) const {
  // Must stay in step with SEASONALITYTEST, since the driver call is written out in both.
  kibRunDriver<KIBSeasonalityTestDriverPop>(data.get(), params.get(), stats.get(), decomposed.get());
}

void CKIB::MASSIVE_SEASONALITYTEST(const KIBTableHandle& data, const KIBTableHandle& args, KIBTableHandle& seasonality,
                                   KIBTableHandle& decompose, KIBTableHandle& errors) const {
  // Here seasonality takes the place of stats, followed by decompose; errors goes to the wrapper
  // only and is not among the driver's tables.
  kibRunMassive<MassiveKIBSeasonalityTestDriverPop>("KIB_MASSIVE_SEASONALITYTEST", errors.get(), data.get(), args.get(),
                                                    seasonality.get(), decompose.get());
}
