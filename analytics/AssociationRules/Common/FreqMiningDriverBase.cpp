/*
 * Checks the input tables, reads the mining parameters and turns mined item sets into association
 * rules by way of a PMML model. pmmlRoad takes the item sets level by level, numbers them into one
 * AssociationModel, has the model derive the rules, and hands those that pass the filters to the
 * rule writer. If a model table was given, it also writes the whole model there as XML. The model
 * lives in the call's allocator, so initAssociationModel and freeAssociationModel must be used as
 * a pair.
 */
#include "AssociationRules/Common/FreqMiningDriverBase.h"

#include <memory>
#include <sstream>
#include <string_view>

#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/PMML/Pmml.h"
#include "Utilities/PMML/PmmlAssociation.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

// One verifier serves all tables, its pattern replaced before each further check. The model table
// is optional and is checked only when present.
void FreqMiningDriverBase::tableTypeCheck() const {
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "FreqMining: Begin to check the type of tables !";
  TableVerifier v("[IS][IS]");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  if (m_model) {
    v.setRegExp("IS");
    v.verify(m_model);
  }
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "FreqMining: Finishd the type check !";
}

// Each parameter is registered before it is read. MIN_SUPPORT and MIN_CONFIDENCE are registered
// without a default value, unlike the others.
FreqMiningArguments FreqMiningDriverBase::getArguments(KibParameters<int>& ip, KibParameters<double>& dp) {
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "FreqMining: Begin to get arguments !";
  ip.registerParameter("MAXITEMLENGTH", 5, new btChecker<int>(1, false));
  ip.registerParameter("MAX_CONSEQUENT", 100, new btChecker<int>(0, false));
  ip.registerParameter("PMML_EXPORT", 0, new rangeChecker<int>(0, 2, true, true));
  ip.registerParameter("IS_USE_PREFIX_TREE", 0);
  ip.registerParameter("LHS_IS_COMPLEMENTARY_RHS", 0);
  ip.registerParameter("RHS_IS_COMPLEMENTARY_LHS", 0);
  ip.registerParameter("TIMEOUT", 3600, new btChecker<int>(0, true));
  dp.registerParameter("MIN_SUPPORT", new rangeChecker<double>(0.0, 1.0, false, false));
  dp.registerParameter("MIN_CONFIDENCE", new rangeChecker<double>(0.0, 1.0, false, false));
  dp.registerParameter("MIN_LIFT", 0.0);
  // Read ahead of the other values because it is the bound for UBIQUITOUS: with MIN_SUPPORT 0.1
  // that checker is built with 0.1.
  const double minSupport = dp["MIN_SUPPORT"];
  dp.registerParameter("UBIQUITOUS", 2.0, new btChecker<double>(minSupport, false));
  FreqMiningArguments a;
  a.maxItemLength = ip["MAXITEMLENGTH"];
  a.maxConsequent = ip["MAX_CONSEQUENT"];
  a.pmmlExport = ip["PMML_EXPORT"];
  a.isUsePrefixTree = ip["IS_USE_PREFIX_TREE"];
  a.lhsIsComplementaryRhs = ip["LHS_IS_COMPLEMENTARY_RHS"];
  a.rhsIsComplementaryLhs = ip["RHS_IS_COMPLEMENTARY_LHS"];
  a.timeout = ip["TIMEOUT"];
  a.minSupport = minSupport;
  a.minConfidence = dp["MIN_CONFIDENCE"];
  a.minLift = dp["MIN_LIFT"];
  a.ubiquitous = dp["UBIQUITOUS"];
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "FreqMining: Finished getting arguments !";
  return a;
}

// Returns null when pmmlExport is 0. Otherwise the caller owns the model and must release it with
// freeAssociationModel, since plain delete would not return the memory to its allocator.
AssociationModel* FreqMiningDriverBase::initAssociationModel(const std::int32_t& pmmlExport,
                                                             const std::string& algorithm,
                                                             PmmlDataDictionary& dictionary,
                                                             qtk::allocator& allocator) const {
  if (pmmlExport == 0) return nullptr;
  dictionary.fillFields(m_data, 0);
  void* mem =
      allocator.allocate(sizeof(AssociationModel), alignof(AssociationModel) < 16 ? 16 : alignof(AssociationModel));
  try {
    return ::new (mem) AssociationModel(0, &allocator, static_cast<int>(m_data->getColumnCount()),
                                        "Instance for association", "associationRules", algorithm, &dictionary);
  } catch (...) {
    // Placement new does not release the storage when the constructor throws, so it is given back
    // here before the error travels on.
    allocator.deallocate(mem);
    throw;
  }
}

// Finds the allocator from the model's address, so it can serve as a unique_ptr deleter that
// carries no allocator. Null is accepted.
void FreqMiningDriverBase::freeAssociationModel(AssociationModel* model) noexcept {
  if (model == nullptr) return;
  model->~AssociationModel();
  qtk::allocator::owner_of(model)->deallocate(model);
}

void FreqMiningDriverBase::pmmlRoad(const std::string& algorithm, const ItemNames& itemNames,
                                    const std::vector<PmmlItemSetLevel>& levels, std::uint32_t transactions,
                                    const FreqMiningArguments& args, std::int32_t maxItemLength,
                                    std::int32_t maxConsequent, const RulesMiningFilter& extractFilter,
                                    const RestrictItems& restrict, RuleWriter& out, qtk::allocator& allocator) const {
  // Declared before the model, which is given its address, so that it is destroyed after it.
  PmmlDataDictionary dictionary(0);
  const std::unique_ptr<AssociationModel, void (*)(AssociationModel*) noexcept> made(
      initAssociationModel(args.pmmlExport, algorithm, dictionary, allocator), &freeAssociationModel);
  // With pmmlExport 0 there is no model, and this method then writes no rules to out either.
  if (!made) return;
  AssociationModel& model = *made;
  model.m_items.reserve(itemNames.size());
  // Model item ids start at 1, basket item numbers at 0.
  for (std::size_t i = 0; i < itemNames.size(); ++i)
    model.addItem(static_cast<std::uint32_t>(i + 1), std::string_view(itemNames[i]));
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << algorithm << ": Begin to generate PMML model ...";
  AssociationModel::Statistics& st = model.m_stats;
  st.numberOfTransactions = transactions;
  st.numberOfItems = static_cast<std::uint32_t>(itemNames.size());
  st.maximumItemSetLength = maxItemLength;
  st.maximumConsequent = maxConsequent;
  st.minimumSupport = args.minSupport;
  st.minimumConfidence = args.minConfidence;
  st.minimumLift = args.minLift;
  std::uint32_t total = 0;
  for (const PmmlItemSetLevel& level : levels) {
    const auto n = static_cast<std::uint32_t>(level.supports.size());
    // Stops at the first empty level, so count l always belongs to levels[l]. Level sizes 4, 3, 0,
    // 2 give counts 4, 3, running totals 4, 7 and 7 item sets; the last level is ignored.
    if (n == 0) break;
    model.pushBackImSetsCount(n);
    total += n;
    model.pushBackAccCount(total);
  }
  st.numberOfItemsets = total;
  model.m_itemSets.assign(total, nullptr);
  std::uint32_t slot = 0;
  for (std::size_t l = 0; l < model.m_itemSetCounts.size(); ++l) {
    const PmmlItemSetLevel& level = levels[l];
    for (std::size_t s = 0; s < level.supports.size(); ++s, ++slot) {
      // A level's ids lie end to end: with length 2, set 3 starts at ids[6]. The set in slot k
      // gets id k + 1, which the rules use to refer to it. Where counts is shorter than supports,
      // -1.0 is passed instead.
      model.m_itemSets[slot] = model.makeItemSet(slot + 1, level.ids.data() + s * level.length, level.length,
                                                 level.supports[s], s < level.counts.size() ? level.counts[s] : -1.0);
    }
  }
  // Must follow the loop above, as until then slots of m_itemSets are still null.
  st.numberOfRules = static_cast<std::uint32_t>(model.genAssociationRules());
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << algorithm << ": OK, finished the PMML model generate !";

  // Rules out, through the restrictions (model item id - 1 = basket item number).
  const ItemSetFilter filter(restrict, extractFilter, itemNames);
  // Shared by all rules and cleared for each, so their memory is reused.
  qtk::vector<std::uint32_t> ante(allocator), cons(allocator);
  auto toItems = [](const PmmlItemSet& set, qtk::vector<std::uint32_t>& to) {
    to.clear();
    for (std::uint32_t id : set.m_items) to.push_back(id - 1);
  };
  if (out.threeTables()) {
    KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "FreqMining: Begin to extract rules from pmml model...";
  }
  for (const PmmlAssRule* r : model.m_rules) {
    toItems(*model.m_itemSets[static_cast<std::size_t>(r->m_antecedent - 1)], ante);
    toItems(*model.m_itemSets[static_cast<std::size_t>(r->m_consequent - 1)], cons);
    // Both sides must pass. A rejected rule is only kept from out; it stays in the model and so in
    // the exported document.
    if (!filter.antecedentAllowed(ante.data(), ante.size()) || !filter.consequentAllowed(cons.data(), cons.size()))
      continue;
    out.write(ante.data(), ante.size(), cons.data(), cons.size(), r->m_support, r->m_confidence, r->m_lift, itemNames);
  }
  if (out.threeTables()) {
    KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "FreqMining: finished extractting rules!";
  }

  if (m_model) {
    PmmlHeader header(0, -1);
    PmmlTransformation transformation(0);
    PmmlDoc doc(0, &header, &dictionary, &transformation, &model);
    std::ostringstream os;
    doc.toXML(os);
    // pmmlExport is not 0 here, so the accepted values 1 and 2 become 0 and 1.
    writeToITab(m_model, os.str(), args.pmmlExport - 1);
  }
}

}  // namespace ZFN_KIB
