/*
 * Runs one Apriori call from the table checks to the output: the input is converted to baskets,
 * the baskets are mined, and the levels become rules. The rules are either written directly or the
 * levels are copied and passed to pmmlRoad. Baskets, miner and copied levels share one
 * sub-allocator, and one watcher serves all the long steps. Empty input, or fewer than two
 * frequent items, ends the call before any rule is written.
 */
#include "AssociationRules/Apriori/KIBAprioriDriverPop.h"

#include <sstream>

#include <Basis/Timer.h>
#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "AssociationRules/Apriori/AprioriFreqMiner.h"
#include "AssociationRules/Apriori/AprioriRules.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "services/kibStepCharge.h"

namespace ZFN_KIB {

namespace {

double secondsSince(std::uint64_t startUs) { return static_cast<double>(rte::timer::us() - startUs) * 1e-6; }

// Codes 240 to 242 are folded into 66; any other code passes unchanged.
int itemTypeCode(const KoltCommonObjects::ColumnBase* c) {
  const int code = c->getValueType();
  return code >= 240 && code <= 242 ? 66 : code;
}

}  // namespace

void KIBAprioriDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "KIBAprioriDriverPop: Begin to check the type of tables !";
  tableTypeCheck();
  TableVerifier v("SSddd");
  if (m_threeTableForm) {
    // One verifier serves all tables, so its pattern has to be set before the verify calls that
    // depend on it; the constructor's pattern is used only for the single rules table.
    v.setRegExp("Iddd");
    v.verify(m_statistics);
    v.setRegExp("I[IS]");
    v.verify(m_antecedents);
    v.verify(m_consequents);
    const KoltCommonObjects::ColumnBase* item = m_data->getColumn(1);
    // Only an item column of code 83 binds the output: column 1 of both item tables must then have
    // code 83 too. Otherwise the pattern check above is enough.
    if (itemTypeCode(item) == 83) {
      for (const KoltCommonObjects::InternalTable* t : {m_antecedents, m_consequents})
        if (t->getColumn(1)->getValueType() != 83)
          KIB_RAISE(ERR_KIB_COMM_COL_TYPE_NOT_MATCH, "COL1", item->getName(), "COL2", t->getColumn(1)->getName());
    }
  } else {
    v.verify(m_rules);
  }
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "KIBAprioriDriverPop: finished the type check!";
  // Tested after the type checks, so unsuitable tables are reported even for empty input, but
  // before the parameters are read.
  if (m_data->getColumn(0)->size64() == 0) return;

  // Declared ahead of the baskets, miner and levels that allocate from it, so it is destroyed
  // after them.
  KIBSubAllocator sub("KibAprioriAlloc");
  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  const FreqMiningArguments args = getArguments(ip, dp);
  const TimeOutWatcher watcher(static_cast<std::uint64_t>(args.timeout));
  RestrictItems restrict;
  restrict.read(m_params);

  AprioriSetup setup;
  std::uint64_t start = rte::timer::us();
  // Converted on the calling thread, without jobs.
  Trans2BasketModel baskets(getTransTabType(m_data), &watcher, sub.get());
  baskets.trans2BasketFormat(m_data);
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "convert to basket format time: " << secondsSince(start) << " seconds";

  // the thread count is read after the conversion
  setup.threads = impl_kib::readNumThreads(m_params, "THREAD_NUMBER", 1.0);
  setup.minSupport = args.minSupport;
  setup.ubiquitous = args.ubiquitous;
  setup.maxItemLength = static_cast<std::uint32_t>(args.maxItemLength);
  setup.prefixTree = args.isUsePrefixTree != 0;
  setup.watcher = &watcher;
  start = rte::timer::us();
  // Taken before mining, which consumes the baskets; the supports and the export still need the
  // number afterwards.
  const auto transactions = static_cast<std::uint32_t>(baskets.baskets.size());
  // The miner keeps a reference to the item names, so the basket model has to outlive it.
  AprioriFreqMiner miner(setup, transactions, baskets.itemNames, sub.get());
  if (!miner.calcLargeItemSets(baskets.baskets)) return;
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "frequent itemsets mining time: " << secondsSince(start) << " seconds";
  kibPollCancel();

  // Without a model table the export setting is ignored and the rules are written directly.
  const std::int32_t pmmlExport = m_withoutModelTable ? 0 : args.pmmlExport;
  const RulesMiningFilter filter = args.filter();
  RuleWriter out = m_threeTableForm ? RuleWriter::threeTables(m_statistics, m_antecedents, m_consequents)
                                    : RuleWriter::oneTable(m_rules);
  std::ostringstream support;
  support << args.minSupport;
  // The lambda holds out by reference, so its text gives the number of rules written at the time
  // it is called.
  KibStepCharge charge(sub.get(), [&] {
    return "MIN_SUPPORT " + support.str() + " (the " + std::to_string(out.written()) + " rules written)";
  });
  out.setCharge(&charge);
  start = rte::timer::us();
  if (pmmlExport == 0) {
    KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "Apriori: Begin to extract the association rules ...";
    genAssociationRules(miner.rep(), filter, restrict, miner.freqNames(), out, &watcher);
    KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "Apriori: OK, finished extracting the association rules !";
  } else {
    std::vector<PmmlItemSetLevel> levels;
    const auto& newToOld = miner.newToOld();
    for (const FreqLevel& level : miner.rep().levels()) {
      // Only the last level can be empty, since the miner stops extending after a level with fewer
      // than two sets; breaking here loses nothing.
      if (level.size() == 0) break;
      PmmlItemSetLevel& l = levels.emplace_back(sub.get());
      l.length = level.length();
      for (std::size_t s = 0; s < level.size(); ++s) {
        // The ids go back from the miner's numbering to basket item numbers, counted from 1: new
        // item 0 with newToOld[0] = 4 becomes id 5. The sets lie end to end in ids, length entries
        // each.
        for (std::uint32_t i = 0; i < level.length(); ++i) l.ids.push_back(newToOld[level.at(s)[i]] + 1);
        l.supports.push_back(miner.rep().support(level, s));
        l.counts.push_back(level.count(s));
      }
    }
    // The names passed here are those of the baskets, matching the mapped ids, while the direct
    // way uses freqNames() with the miner's own numbers.
    pmmlRoad("Apriori", baskets.itemNames, levels, transactions, args, args.maxItemLength, args.maxConsequent, filter,
             restrict, out, sub.get());
  }
  KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "extract rules time: " << secondsSince(start) << " seconds";
}

}  // namespace ZFN_KIB
