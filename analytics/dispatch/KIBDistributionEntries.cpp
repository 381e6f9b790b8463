// Area methods of the probability distributions: probabilities, quantiles,
// random numbers (univariate and multinomial) and fits of plain and
// censored samples. The plain and the _ANY entry of each run the same
// driver over the call's tables.
#include "frame/KIBObj.h"
#include "Statistics/DistributionFitting/DistributionFitInterface.h"
#include "Statistics/DistributionProbability/DistrProbabilityPop.h"
#include "Statistics/DistributionQuantile/DistrQuantilePop.h"
#include "Statistics/DistributionRandom/KIBRandomGenerator.h"
#include "Statistics/DistributionRandom/KIBRandomGeneratorMvar.h"
#include "dispatch/KIBMethodFrame.h"

using namespace ZFN_KIB;

namespace {
// Passes the tables of each distribution call to a driver in signature order. Quantiles also run
// under a named allocator, and fits put a sample code ahead of the tables. The two codes below are
// all that separates a plain from a censored fit here, as both use the same driver and the same
// list of tables. The bodies of a plain entry and its _ANY twin are repeated, not shared, so a
// change to one belongs in the other as well.
constexpr int kDistrFitPlainSample = 1;
constexpr int kDistrFitCensoredSample = 2;
}  // namespace

// The three inputs share one handle type and go in by position, so the compiler would not notice
// data, distribution and params in the wrong order.
void CKIB::DISTRPROB(const KIBTableHandle& data, const KIBTableHandle& distribution, const KIBTableHandle& params,
                     KIBTableHandle& result) const {
  kibRunDriver<DistrProbabilityPop>(data.get(), distribution.get(), params.get(), result.get());
}

void CKIB::DISTRPROB_ANY(const KIBTableHandle& data, const KIBTableHandle& distribution, const KIBTableHandle& params,
                         KIBTableHandle& result) const {
  kibRunDriver<DistrProbabilityPop>(data.get(), distribution.get(), params.get(), result.get());
}

// The allocator name is an argument of the run helper and comes before the driver's tables;
// DISTRQUANTILE_ANY uses the same name.
void CKIB::DISTRQUANTILE(const KIBTableHandle& data, const KIBTableHandle& distribution, const KIBTableHandle& params,
                         KIBTableHandle& result) const {
  kibRunDriverWithAllocator<DistrQuantilePop>("KibDistrQuantilePopAlloc", data.get(), distribution.get(), params.get(),
                                              result.get());
}

void CKIB::DISTRQUANTILE_ANY(const KIBTableHandle& data, const KIBTableHandle& distribution,
                             const KIBTableHandle& params, KIBTableHandle& result) const {
  kibRunDriverWithAllocator<DistrQuantilePop>("KibDistrQuantilePopAlloc", data.get(), distribution.get(), params.get(),
                                              result.get());
}

// Takes no data table: the distribution and the parameters are the only inputs to the generator.
void CKIB::DISTRRANDOM(const KIBTableHandle& distribution, const KIBTableHandle& params, KIBTableHandle& result) const {
  kibRunDriver<KIBRandomGeneratorDriverPop>(distribution.get(), params.get(), result.get());
}

void CKIB::DISTRRANDOM_ANY(const KIBTableHandle& distribution, const KIBTableHandle& params,
                           KIBTableHandle& result) const {
  kibRunDriver<KIBRandomGeneratorDriverPop>(distribution.get(), params.get(), result.get());
}

// Has the same table list as DISTRRANDOM, so only the driver type sets the multinomial generator
// apart from the univariate one.
void CKIB::DISTRRANDOMMVAR(const KIBTableHandle& distribution, const KIBTableHandle& params,
                           KIBTableHandle& result) const {
  kibRunDriver<KIBRandomGeneratorMvarDriverPop>(distribution.get(), params.get(), result.get());
}

void CKIB::DISTRRANDOMMVAR_ANY(const KIBTableHandle& distribution, const KIBTableHandle& params,
                               KIBTableHandle& result) const {
  kibRunDriver<KIBRandomGeneratorMvarDriverPop>(distribution.get(), params.get(), result.get());
}

// The driver receives 1, then data, params, result and statistics.
void CKIB::DISTRFIT(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                    KIBTableHandle& statistics) const {
  kibRunDriver<KIBDistributionFitDriverPop>(kDistrFitPlainSample, data.get(), params.get(), result.get(),
                                            statistics.get());
}

void CKIB::DISTRFIT_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                        KIBTableHandle& statistics) const {
  kibRunDriver<KIBDistributionFitDriverPop>(kDistrFitPlainSample, data.get(), params.get(), result.get(),
                                            statistics.get());
}

// Sends 2 in front of the same four tables. With 1 in its place the call would compile and ask for
// a plain fit of a censored sample.
void CKIB::DISTRFITCENSORED(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                            KIBTableHandle& statistics) const {
  kibRunDriver<KIBDistributionFitDriverPop>(kDistrFitCensoredSample, data.get(), params.get(), result.get(),
                                            statistics.get());
}

void CKIB::DISTRFITCENSORED_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                KIBTableHandle& statistics) const {
  kibRunDriver<KIBDistributionFitDriverPop>(kDistrFitCensoredSample, data.get(), params.get(), result.get(),
                                            statistics.get());
}
