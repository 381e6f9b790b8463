/*
 * Runs one top-k rule search from tables to tables. execute() checks the column types, reads the
 * parameters and restriction texts, and turns the data into baskets. It then builds a prefix tree
 * index over them, wraps it in a caching support oracle and lets the miner fill a rule set. The
 * rules are written last, from the finished rule set. The index, oracle, rule set and miner refer
 * to one another, so they are built in that order and all live until the results are written.
 */
#include "AssociationRules/KORD/KORDDriverPop.h"

#include <limits>
#include <string_view>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "AssociationRules/Apriori/Searchers.h"
#include "AssociationRules/Common/Baskets.h"
#include "AssociationRules/KORD/KORDMiner.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

namespace {

// Collects the non-null texts of the rows whose first column equals the name. Without such rows
// the list is empty, and an empty restriction list excludes no item.
std::vector<std::string> textsOf(const InternalTable* params, const char* name) {
  kibTraceParameterLookup(name, 3, params);  // item texts in STRINGARGS, one row each
  std::vector<std::string> texts;
  for (std::uint32_t r : params->getColumn(0)->find(std::string_view(name))) {
    std::string t;
    if (!params->getColumn(3)->isNull(r) && params->getColumn(3)->get(r, t)) texts.push_back(std::move(t));
  }
  return texts;
}

KORDParameter readKordParameters(const InternalTable* params) {
  KibParameters<int> ip(params);
  KibParameters<double> dp(params);
  ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
  ip.registerParameter("TOPK", 10, new btChecker<int>(0, false));
  ip.registerParameter("MAX_ANTECEDENT", 4, new btChecker<int>(0, false));
  ip.registerParameter("MEASURE_TYPE", 0, new rangeChecker<int>(0, 3, true, true));
  ip.registerParameter("IS_USE_EPSILON", 0);
  dp.registerParameter("MIN_SUPPORT", 1e-7, new rangeChecker<double>(0.0, 1.0, false, false));
  // Read before MIN_COVERAGE is registered because it serves as that parameter's default. With
  // MIN_SUPPORT 0.2 and no MIN_COVERAGE row, the minimum coverage is 0.2 too.
  const double minSupport = dp["MIN_SUPPORT"];
  dp.registerParameter("MIN_COVERAGE", minSupport, new rangeChecker<double>(0.0, 1.0, false, false));
  dp.registerParameter("MIN_CONFIDENCE", 1e-7, new rangeChecker<double>(0.0, 1.0, false, false));
  dp.registerParameter("MIN_MEASURE", 0.0);
  dp.registerParameter("EPSILON", 0.0);
  KORDParameter p;
  p.topK = static_cast<std::uint32_t>(ip["TOPK"]);
  p.maxAntecedent = static_cast<std::uint32_t>(ip["MAX_ANTECEDENT"]);
  p.measureType = ip["MEASURE_TYPE"];
  p.useEpsilon = ip["IS_USE_EPSILON"] != 0;
  p.minSupport = minSupport;
  p.minCoverage = dp["MIN_COVERAGE"];
  p.minConfidence = dp["MIN_CONFIDENCE"];
  p.minMeasure = dp["MIN_MEASURE"];
  p.epsilon = dp["EPSILON"];
  return p;
}

}  // namespace

void KORDDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_KORD, 3) << "KORDDriverPop: begin execute()";
  KIB_TRACE(TRACE_KIB_KORD, 3) << "KORDDriverPop: begin tableTypeCheck()";
  TableVerifier v("[IS][IS]");
  v.verify(m_data);
  // One verifier serves all the tables: a pattern holds for the verify calls that follow it, so
  // the order of these lines decides which table is tested against what.
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("IS");
  v.verify(m_ante);
  v.verify(m_cons);
  v.setRegExp("Iddddd");
  v.verify(m_stats);
  KIB_TRACE(TRACE_KIB_KORD, 3) << "KORDDriverPop: end tableTypeCheck()";
  // Tested after the type checks, so wrong column types are reported even for an empty table.
  // Returning here also keeps the basket count, later a divisor, from being zero.
  if (m_data->getColumn(0)->size64() == 0) return;

  // Declared before the model, index, rule set and miner, which take memory from it, so it is
  // destroyed after them.
  KIBSubAllocator sub("KIBKORD");
  KIB_TRACE(TRACE_KIB_KORD, 3) << "KORDDriverPop: begin getArguments()";
  const KORDParameter p = readKordParameters(m_params);
  KIB_TRACE(TRACE_KIB_KORD, 3) << "KORDDriverPop: end getArguments()";
  KORDRestrictions restrictions{textsOf(m_params, "LHS_RESTRICT"), textsOf(m_params, "RHS_RESTRICT"),
                                textsOf(m_params, "LHS_RESTRICT_PREFIX"), textsOf(m_params, "RHS_RESTRICT_PREFIX")};

  KIB_TRACE(TRACE_KIB_KORD, 3) << "KORDWrapSearcher: begin create()";
  Trans2BasketModel model(getTransTabType(m_data), nullptr, sub.get());
  model.trans2BasketFormat(m_data);
  const auto n = static_cast<std::uint32_t>(model.baskets.size());
  PrefixTreeSearcher index(sub.get());  // its nodes in its own "PrefixTree"
  // The minimum support becomes a basket count here. The largest 64-bit value as upper limit means
  // no item is dropped for being too common.
  index.createIndex(model.baskets, model.itemNames, minSupportCount(n, p.minSupport),
                    std::numeric_limits<std::uint64_t>::max(), nullptr);
  KIBSubAllocator cacheAllocator(sub.get(), "PrefixTreeCache");
  KORDWrapSearcher searcher(index, n, cacheAllocator.get());
  KIB_TRACE(TRACE_KIB_KORD, 3) << "KORDWrapSearcher: end create()";

  KORDRuleSets rules(p.topK, p.useEpsilon, sub.get());
  // The restrictions are moved into the miner and must not be read afterwards. The names come from
  // the index, because the miner works with the index's item numbers.
  KORDMiner miner(p, searcher, rules, std::move(restrictions), index.items().names, sub.get());
  miner.calcTopKRules();

  KIB_TRACE(TRACE_KIB_KORD, 3) << "KORDDriverPop: begin saveResult()";
  // Rule antecedents and consequents hold item numbers of the index; this list turns them back
  // into texts.
  const auto& names = index.items().names;
  std::uint64_t anteRow = 0;
  // The id is both the rule id and the row number in the consequent and statistics tables.
  // Antecedents need their own row counter, since a rule takes one row per item: rules with 2 and
  // 1 items fill rows 0 and 1 with id 0 and row 2 with id 1.
  std::int32_t id = 0;
  for (const auto& [consequent, list] : rules.ruleLookup())
    for (const auto& r : list) {
      m_cons->getColumn(0)->set(id, id);
      m_cons->getColumn(1)->set(id, std::string_view(names[consequent]));
      m_stats->getColumn(0)->set(id, id);
      m_stats->getColumn(1)->set(id, r->support);
      m_stats->getColumn(2)->set(id, r->confidence);
      m_stats->getColumn(3)->set(id, r->lift);
      m_stats->getColumn(4)->set(id, r->leverage);
      m_stats->getColumn(5)->set(id, r->measure);
      for (std::uint32_t item : r->antecedent.values()) {
        m_ante->getColumn(0)->set(anteRow, id);
        m_ante->getColumn(1)->set(anteRow, std::string_view(names[item]));
        ++anteRow;
      }
      ++id;
    }
  KIB_TRACE(TRACE_KIB_KORD, 3) << "KORDDriverPop: end saveResult()";
  KIB_TRACE(TRACE_KIB_KORD, 3) << "KORDDriverPop: end execute()";
}

}  // namespace ZFN_KIB
