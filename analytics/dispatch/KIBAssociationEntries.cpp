// Area methods of the association-rule entries: Apriori in the one-table and
// the three-table form (each output into its own driver field, whatever its
// position in the entry), lite Apriori, top-k rules (KORD) and FP-growth,
// per call or per group, and sequential patterns.
#include "AssociationRules/Apriori/KIBAprioriDriverPop.h"
#include "AssociationRules/Apriori/KIBSPFreqMiningDriverPop.h"
#include "AssociationRules/FPGrowth/KIBFPGrowthDriverPop.h"
#include "AssociationRules/KORD/KORDDriverPop.h"
#include "AssociationRules/LAPIN/SPMDriverPop.h"
#include "MassProcessingFunctions/MassiveDriverOf.h"
#include "dispatch/KIBMethodFrame.h"
#include "frame/KIBObj.h"

using ZFN_KIB::KIBAprioriDriverPop;
using ZFN_KIB::KIBFPGrowthDriverPop;
using ZFN_KIB::KORDDriverPop;

namespace ZFN_KIB {
// Per group: inputs (data, parameters), outputs (antecedents, consequents, statistics).
class MassiveKIBKORDDriverPop : public MassiveDriverOf<KORDDriverPop, 2, 3> {
  using MassiveDriverOf::MassiveDriverOf;
};
// Per group: the rule table, or the pre-rule, post-rule and statistics tables.
class MassiveKIBFPGrowthDriverPop : public MassiveDriverOf<KIBFPGrowthDriverPop, 2, 1> {
  using MassiveDriverOf::MassiveDriverOf;
};
// A second wrapper around the same FP-growth driver, needed because the number of outputs is a
// template argument: 2 inputs with 3 outputs here, against 2 with 1 for the single rule table.
class MassiveKIBFPGrowthRelationalDriverPop : public MassiveDriverOf<KIBFPGrowthDriverPop, 2, 3> {
  using MassiveDriverOf::MassiveDriverOf;
};
}  // namespace ZFN_KIB

void CKIB::APRIORIRULE(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& rules,
                       KIBTableHandle& model) const {
  // Four pointers, in the order data, parameters, rules, model, choose the one-table form of the
  // driver; six choose the split form used by APRIORIRULE2.
  ZFN_KIB::kibRunDriver<KIBAprioriDriverPop>(data.get(), params.get(), rules.get(), model.get());
}

void CKIB::APRIORIRULE_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& rules,
                           KIBTableHandle& model) const {
  // Forwards rather than repeating the driver call, which works because both entries declare their
  // tables in the same order. APRIORIRULE2_ANY cannot do this, as its outputs are ordered
  // differently.
  APRIORIRULE(data, params, rules, model);
}

void CKIB::APRIORIRULE__OVERLOAD_2_1(const KIBTableHandle& data, const KIBTableHandle& params,
                                     KIBTableHandle& rules) const {
  // The null stands in the model position, so the driver is still built from four arguments and
  // sees that no model table was supplied.
  ZFN_KIB::kibRunDriver<KIBAprioriDriverPop>(data.get(), params.get(), rules.get(), nullptr);
}

void CKIB::APRIORIRULE2(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& statistics,
                        KIBTableHandle& antecedents, KIBTableHandle& consequents, KIBTableHandle& model) const {
  // The split form takes statistics first, then antecedents, consequents and model, which is also
  // the order of this entry.
  ZFN_KIB::kibRunDriver<KIBAprioriDriverPop>(data.get(), params.get(), statistics.get(), antecedents.get(),
                                             consequents.get(), model.get());
}

void CKIB::APRIORIRULE2_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& antecedents,
                            KIBTableHandle& consequents, KIBTableHandle& statistics, KIBTableHandle& model) const {
  // This entry declares antecedents, consequents, statistics, but the driver wants statistics
  // first, so the third output moves to the front. All the handles share one type, so passing them
  // in declared order would compile and send the rows to the wrong tables.
  ZFN_KIB::kibRunDriver<KIBAprioriDriverPop>(data.get(), params.get(), statistics.get(), antecedents.get(),
                                             consequents.get(), model.get());
}

void CKIB::KORD(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& statistics,
                KIBTableHandle& antecedents, KIBTableHandle& consequents) const {
  // KORD's driver has the opposite convention to Apriori's: antecedents, consequents, then
  // statistics. Here the entry declares statistics first, so that table moves to the end.
  ZFN_KIB::kibRunDriver<KORDDriverPop>(data.get(), params.get(), antecedents.get(), consequents.get(),
                                       statistics.get());
}

void CKIB::KORD_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& antecedents,
                    KIBTableHandle& consequents, KIBTableHandle& statistics) const {
  // The entry's order already matches the driver's, so nothing moves. The resulting call is the
  // same as in KORD, though forwarding the handles to KORD by position would mix up the outputs.
  ZFN_KIB::kibRunDriver<KORDDriverPop>(data.get(), params.get(), antecedents.get(), consequents.get(),
                                       statistics.get());
}

void CKIB::MASSIVE_KORD(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& statistics,
                        KIBTableHandle& antecedents, KIBTableHandle& consequents, KIBTableHandle& errors) const {
  // The three outputs follow the order of the ungrouped KORD driver, not that of this signature.
  // The error table is given to the runner ahead of them and is not among the 3 outputs the
  // wrapper class counts.
  ZFN_KIB::kibRunMassive<ZFN_KIB::MassiveKIBKORDDriverPop>("KIB_MASSIVE_KORD", errors.get(), data.get(), params.get(),
                                                           antecedents.get(), consequents.get(), statistics.get());
}

void CKIB::FPGROWTH(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& rules) const {
  // With three pointers the driver writes a single rule table; the relational form below gives the
  // same class five.
  ZFN_KIB::kibRunDriver<KIBFPGrowthDriverPop>(data.get(), params.get(), rules.get());
}

void CKIB::FPGROWTH_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& rules) const {
  FPGROWTH(data, params, rules);
}

void CKIB::FPGROWTH__OVERLOAD_2_3(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& preRules,
                                  KIBTableHandle& postRules, KIBTableHandle& statistics) const {
  // Pre-rules, post-rules and statistics are passed in declared order, with no reordering as in
  // KORD.
  ZFN_KIB::kibRunDriver<KIBFPGrowthDriverPop>(data.get(), params.get(), preRules.get(), postRules.get(),
                                              statistics.get());
}

void CKIB::FPGROWTH__OVERLOAD_2_3_ANY(const KIBTableHandle& data, const KIBTableHandle& params,
                                      KIBTableHandle& preRules, KIBTableHandle& postRules,
                                      KIBTableHandle& statistics) const {
  FPGROWTH__OVERLOAD_2_3(data, params, preRules, postRules, statistics);
}

void CKIB::MASSIVE_FPGROWTH(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& rules,
                            KIBTableHandle& errors) const {
  // Uses the wrapper with one output, so exactly one table may follow the parameters.
  ZFN_KIB::kibRunMassive<ZFN_KIB::MassiveKIBFPGrowthDriverPop>("KIB_MASSIVE_FPGROWTH", errors.get(), data.get(),
                                                               params.get(), rules.get());
}

void CKIB::MASSIVE_FPGROWTH__OVERLOAD_2_4(const KIBTableHandle& data, const KIBTableHandle& params,
                                          KIBTableHandle& preRules, KIBTableHandle& postRules,
                                          KIBTableHandle& statistics, KIBTableHandle& errors) const {
  // Uses the wrapper with three outputs, matching the three tables after the parameters. The label
  // is the same as in the single-table form, so the two cannot be told apart by it.
  ZFN_KIB::kibRunMassive<ZFN_KIB::MassiveKIBFPGrowthRelationalDriverPop>("KIB_MASSIVE_FPGROWTH", errors.get(),
                                                                         data.get(), params.get(), preRules.get(),
                                                                         postRules.get(), statistics.get());
}

void CKIB::SPM(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  // Sequential patterns go through the runner that also takes an allocator name, unlike the other
  // entries of this group, which use the plain or per-group runners.
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::SPMDriverPop>("KIBSPMAllocator", data.get(), params.get(), result.get());
}

void CKIB::SPM_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  SPM(data, params, result);
}

void CKIB::SPM__OVERLOAD_2_2(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& patternItems,
                             KIBTableHandle& statistics) const {
  // The same driver and allocator name as the one-table form; the fourth table pointer splits the
  // result into pattern items and statistics.
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::SPMDriverPop>("KIBSPMAllocator", data.get(), params.get(),
                                                            patternItems.get(), statistics.get());
}

void CKIB::SPM__OVERLOAD_2_2_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& patternItems,
                                 KIBTableHandle& statistics) const {
  SPM__OVERLOAD_2_2(data, params, patternItems, statistics);
}

void CKIB::LITEAPRIORIRULE(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& rules,
                           KIBTableHandle& model) const {
  // The lite variant has its own driver class but keeps the table order of APRIORIRULE: data,
  // parameters, rules, model.
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBSPFreqMiningDriverPop>(data.get(), params.get(), rules.get(), model.get());
}

void CKIB::LITEAPRIORIRULE_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& rules,
                               KIBTableHandle& model) const {
  LITEAPRIORIRULE(data, params, rules, model);
}
