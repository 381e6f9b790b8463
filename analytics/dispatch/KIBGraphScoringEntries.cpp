// Area methods of the graph and scoring utilities: link prediction,
// PageRank, ABC analysis and the weighted score table. The plain and the
// _ANY entry of each run the same driver over the call's tables.
#include "frame/KIBObj.h"
#include "OtherAlgorithms/AbcAnalysis/abcAnalysis.h"
#include "OtherAlgorithms/ScoreWeightedTable/kibCalWeightTable.h"
#include "SocialNetworkAnalysis/LinkPrediction/kibLinkPrediction.h"
#include "SocialNetworkAnalysis/PageRank/PageRankDriverPop.h"
#include "dispatch/KIBMethodFrame.h"

using namespace ZFN_KIB;

namespace {
// Runs four small utilities, each offered as a plain and an _ANY entry with identical behaviour.
// Link prediction and PageRank go straight to kibRunDriver, and the weighted score table also gets
// a named sub-allocator. ABC analysis takes its allocator in the constructor and its tables in
// calculateABC, so it does not fit those wrappers; both ABC entries share a helper that makes the
// guarded call itself.
void runAbcAnalysis(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) {
  kibRunGuarded([&] {
    // Must be declared before the analysis object, which works on this allocator. The object is a
    // temporary that ends with its statement, so the allocator outlives it, also when calculateABC
    // throws.
    KIBSubAllocator sub("KIBAbcAnalysisAllocator");
    AbcAnalysis(sub.get()).calculateABC(data.get(), params.get(), result.get());
  });
}
}  // namespace

void CKIB::LINKPREDICTION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  kibRunDriver<KIBLinkPredictionDriverPop>(data.get(), params.get(), result.get());
}

// Same driver and table order as LINKPREDICTION, so a change to one call belongs in the other too.
void CKIB::LINKPREDICTION_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  kibRunDriver<KIBLinkPredictionDriverPop>(data.get(), params.get(), result.get());
}

void CKIB::PAGERANK(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  kibRunDriver<KIBPageRankDriverPop>(data.get(), params.get(), result.get());
}

void CKIB::PAGERANK_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  kibRunDriver<KIBPageRankDriverPop>(data.get(), params.get(), result.get());
}

// Goes through the helper so that this entry and ABC_ANY cannot drift apart.
void CKIB::ABC(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  runAbcAnalysis(data, params, result);
}

void CKIB::ABC_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  runAbcAnalysis(data, params, result);
}

// Takes four inputs and one output; mapFunction and weights sit between the data and the
// parameters, and the driver expects them in just that order.
void CKIB::WEIGHTEDTABLE(const KIBTableHandle& data, const KIBTableHandle& mapFunction, const KIBTableHandle& weights,
                         const KIBTableHandle& params, KIBTableHandle& result) const {
  kibRunDriverWithAllocator<CalWeightTable>("KIBWeightTableAllocator", data.get(), mapFunction.get(), weights.get(),
                                            params.get(), result.get());
}

// Repeats the call of WEIGHTEDTABLE, including the allocator name, rather than delegating to it.
void CKIB::WEIGHTEDTABLE_ANY(const KIBTableHandle& data, const KIBTableHandle& mapFunction,
                             const KIBTableHandle& weights, const KIBTableHandle& params,
                             KIBTableHandle& result) const {
  kibRunDriverWithAllocator<CalWeightTable>("KIBWeightTableAllocator", data.get(), mapFunction.get(), weights.get(),
                                            params.get(), result.get());
}
