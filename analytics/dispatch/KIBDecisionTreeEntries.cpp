// Area methods of the decision-tree entries: training (CREATEDT and
// CREATEDTWITHC45 grow C4.5 trees, CREATEDTWITHCHAID CHAID, CART CART,
// DECISIONTREE and DECISIONTREE_ANY the ALGORITHM parameter's), and scoring
// through the model table (PREDICTWITHDT, DTPREDICT_ANY) or a kept model
// state (DTPREDICT_ANY with a STATE_ID or an empty model table).
#include "frame/KIBObj.h"
#include "Classification/DecisionTree/Driver/DcCreateModelDriver.h"
#include "Classification/DecisionTree/Driver/DcScoringDriverPop.h"
#include <KoltCommonObjects/InternalTable.h>
#include <ZFN/ZFNProgressIndicator.h>

#include "services/kibCommonFunction.h"
#include "dispatch/KIBKeptModelPath.h"
#include "dispatch/KIBMethodFrame.h"

// Scores with decision trees and trains them, running a driver under a named allocator.
// PREDICTWITHDT goes straight to the scoring driver, while DTPREDICT_ANY first offers the call to
// the kept-model path and reaches the same driver only if that returns false. The training entries
// share DcCreateModelDriver and differ in the algorithm code, in which output slots hold a table
// or nullptr, and in the flag after them. DECISIONTREE_ANY builds its driver by hand and adds a
// progress indicator.
void CKIB::PREDICTWITHDT(const KIBTableHandle& data, const KIBTableHandle& params, const KIBTableHandle& model,
                         KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::DcScoringDriverPop>("KIB_ScoringWtTreeModel", data.get(), params.get(),
                                                                  model.get(), result.get());
}

void CKIB::DTPREDICT_ANY(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& params,
                         KIBTableHandle& result) const {
  if (ZFN_KIB::kibPredictWithKeptModel(this, 3, {data.get()}, {model.get()}, params.get(), {result.get()})) return;
  // The driver wants params before model, the reverse of this signature. Both handles have the
  // same type, so passing them in signature order would still compile.
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::DcScoringDriverPop>("KIB_ScoringWtTreeModel", data.get(), params.get(),
                                                                  model.get(), result.get());
}

namespace {

constexpr const char* kTrainAllocator = "KIB_DcCreateTreeModel";
// The codes are computed from the enum at compile time, so the entries hold no literal numbers
// that could drift from it.
constexpr int kTreeDriverC45 = ZFN_KIB::DT::driverCodeOf(ZFN_KIB::DT::DcTreeAlgorithm::C45);
constexpr int kTreeDriverChaid = ZFN_KIB::DT::driverCodeOf(ZFN_KIB::DT::DcTreeAlgorithm::CHAID);
constexpr int kTreeDriverCart = ZFN_KIB::DT::driverCodeOf(ZFN_KIB::DT::DcTreeAlgorithm::CART);
// Travels in the same argument as the three codes above, so it has to stay distinct from them or
// the driver could not tell it from a fixed algorithm.
constexpr int kTreeDriverFromParameter = ZFN_KIB::DT::kAlgorithmFromParameter;

}  // namespace

// Five output slots follow the parameter table. The first takes the model and the third the PMML;
// the second, which DECISIONTREE uses for rules, and the last two are null.
void CKIB::CREATEDT(const KIBTableHandle& training, const KIBTableHandle& args, KIBTableHandle& resultModel,
                    KIBTableHandle& resultPmml) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::DcCreateModelDriver>(kTrainAllocator, kTreeDriverC45, training.get(),
                                                                   args.get(), resultModel.get(), nullptr,
                                                                   resultPmml.get(), nullptr, nullptr, false);
}

// Makes the same driver call as CREATEDT, so the two have to be changed together.
void CKIB::CREATEDTWITHC45(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& jsonModel,
                           KIBTableHandle& pmmlModel) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::DcCreateModelDriver>(kTrainAllocator, kTreeDriverC45, data.get(),
                                                                   params.get(), jsonModel.get(), nullptr,
                                                                   pmmlModel.get(), nullptr, nullptr, false);
}

void CKIB::CREATEDTWITHCHAID(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& jsonModel,
                             KIBTableHandle& pmmlModel) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::DcCreateModelDriver>(kTrainAllocator, kTreeDriverChaid, data.get(),
                                                                   params.get(), jsonModel.get(), nullptr,
                                                                   pmmlModel.get(), nullptr, nullptr, false);
}

// The third output slot carries the statistics table here, where the C4.5 and CHAID entries pass
// PMML, so what that slot receives depends on the entry.
void CKIB::CART(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                KIBTableHandle& statistics) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::DcCreateModelDriver>(kTrainAllocator, kTreeDriverCart, data.get(),
                                                                   params.get(), model.get(), nullptr, statistics.get(),
                                                                   nullptr, nullptr, false);
}

// Fills the rules slot that the fixed-algorithm entries leave null. The closing true is passed by
// the two entries that take the algorithm from the parameters, and false by the others.
void CKIB::DECISIONTREE(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                        KIBTableHandle& rules, KIBTableHandle& statistics) const {
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::DcCreateModelDriver>(kTrainAllocator, kTreeDriverFromParameter,
                                                                   data.get(), params.get(), model.get(), rules.get(),
                                                                   statistics.get(), nullptr, nullptr, true);
}

void CKIB::DECISIONTREE_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& model,
                            KIBTableHandle& rules, KIBTableHandle& confusion, KIBTableHandle& stats,
                            KIBTableHandle& cv) const {
  ZFN_KIB::kibRunGuarded([&] {
    // Declared before the allocator and the driver: locals are destroyed in reverse order, so the
    // driver goes first while the indicator and allocator it was given still exist.
    auto progress = ZFN_KIB::kibHostProgressIndicator(this, "KIB_DECISION_TREE", params.get());
    ZFN_KIB::KIBSubAllocator sub(kTrainAllocator);
    // confusion goes where DECISIONTREE passes statistics; stats and cv fill the two slots that
    // are null in the other training entries.
    ZFN_KIB::DcCreateModelDriver driver(sub.get(), kTreeDriverFromParameter, data.get(), params.get(), model.get(),
                                        rules.get(), confusion.get(), stats.get(), cv.get(), true, progress.get());
    driver.execute();
  });
}
