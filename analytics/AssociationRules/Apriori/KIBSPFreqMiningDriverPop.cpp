/*
 * Turns the data table into baskets, passes them to SampleFreqMining and writes the pairs it finds
 * as rules. Baskets are moved, not copied, into a sample and a rest, and mine() then filters and
 * renumbers them in place, so the basket count n is taken before the move. Pairs come back in
 * dense numbers, which go through denseToItem() before a name or a PMML id is used. An empty data
 * table or an empty pair list ends the call with no rule written.
 */
#include "AssociationRules/Apriori/KIBSPFreqMiningDriverPop.h"

#include <string_view>

#include <Basis/Timer.h>
#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "AssociationRules/Apriori/SampleFreqMining.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

void KIBSPFreqMiningDriverPop::execute() {
  tableTypeCheck();
  TableVerifier("SSddd").verify(m_rules);
  if (m_data->getColumn(0)->size64() == 0) return;

  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  ip.registerParameter("OPTIMIZATION_TYPE", 0);
  ip.registerParameter("IS_RECALCULATE", 1);
  dp.registerParameter("OPTIMIZATION_TYPE", 0.5, new rangeChecker<double>(0.0, 1.0, false, true));
  dp.registerParameter("SAMPLE_PROPORTION", 1.0, new rangeChecker<double>(0.0, 1.0, false, true));
  const FreqMiningArguments args = getArguments(ip, dp);
  const TimeOutWatcher watcher(static_cast<std::uint64_t>(args.timeout));

  // Declared before the basket lists and the miner that use its allocator, so it is destroyed
  // after them.
  KIBSubAllocator sub("KibSampleFreqMining");
  Trans2BasketModel model(getTransTabType(m_data), &watcher, sub.get());
  model.trans2BasketFormat(m_data);
  watcher.assertTimeOut();

  const auto n = static_cast<std::uint32_t>(model.baskets.size());
  const auto items = static_cast<std::uint32_t>(model.itemNames.size());
  bool sampling = false;
  float proportion = 1.0f;
  // A SAMPLE_PROPORTION row in the parameter table overrides OPTIMIZATION_TYPE entirely, even when
  // its value of 1 turns sampling off. The comparison is made after the cast to float, so
  // 0.99999999 also counts as 1.
  if (!m_params->getColumn(0)->find(std::string_view("SAMPLE_PROPORTION")).empty()) {
    proportion = static_cast<float>(dp["SAMPLE_PROPORTION"]);
    sampling = proportion != 1.0f;
  } else {
    sampling = ip["OPTIMIZATION_TYPE"] != 0;
    proportion = static_cast<float>(dp["OPTIMIZATION_TYPE"]);
  }
  BasketList sample(sub.get()), rest(sub.get());
  if (sampling) {
    std::vector<std::uint32_t> drawn, left;
    drawSample(n, proportion, static_cast<long long>(rte::timer::us()), drawn, left);
    for (std::uint32_t b : drawn) sample.push_back(std::move(model.baskets[b]));
    for (std::uint32_t b : left) rest.push_back(std::move(model.baskets[b]));
  } else {
    sample = std::move(model.baskets);
  }
  model.baskets.clear();
  const bool recalculate = ip["IS_RECALCULATE"] != 0 && sampling;
  const std::uint32_t threads = impl_kib::readNumThreads(m_params, "THREAD_NUMBER", 1.0);
  SampleFreqMining mining(threads, recalculate, args.minSupport, &watcher, sub.get());
  mining.mine(sample, rest, items);
  if (mining.pairs().empty()) return;

  const auto& dense = mining.denseToItem();
  const auto& singles = mining.singleSupports();
  RuleWriter out = RuleWriter::oneTable(m_rules);
  if (args.pmmlExport == 0) {
    KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "SampleFreqMining: begin to extract association rules.";
    std::size_t k = 0;
    for (const SampledPair& p : mining.pairs()) {
      if (k++ % 64 == 0) pollCancelAndTimeOut(&watcher);
      // Supports are indexed by dense number, names by basket item number, so both forms are
      // needed. With pair support 0.2, sa 0.4 and sb 0.25, a => b has confidence 0.5 and b => a
      // has 0.8, both with lift 2; a minimum confidence of 0.6 writes only the second. No single
      // support is 0, since items with a zero count get no dense number.
      const std::uint32_t a = dense[p.a], b = dense[p.b];
      const double sa = singles[p.a], sb = singles[p.b];
      const double conf1 = p.support / sa;
      if (conf1 >= args.minConfidence) out.write(&a, 1, &b, 1, p.support, conf1, conf1 / sb, model.itemNames);
      const double conf2 = p.support / sb;
      if (conf2 >= args.minConfidence) out.write(&b, 1, &a, 1, p.support, conf2, conf2 / sa, model.itemNames);
    }
    KIB_TRACE(TRACE_KIB_APRIORIRULE, 3) << "SampleFreqMining: finished extracting association rules.";
    return;
  }
  std::vector<PmmlItemSetLevel> levels(2, PmmlItemSetLevel(sub.get()));
  levels[0].length = 1;
  for (std::size_t x = 0; x < dense.size(); ++x) {
    // Ids in the levels are the basket item numbers plus 1, and a level's ids lie flat, length per
    // set: dense items 0, 2, 3 give 1, 3, 4, and the pair of the first and last gives 1, 4.
    levels[0].ids.push_back(dense[x] + 1);
    levels[0].supports.push_back(singles[x]);
  }
  levels[1].length = 2;
  for (const SampledPair& p : mining.pairs()) {
    levels[1].ids.insert(levels[1].ids.end(), {dense[p.a] + 1, dense[p.b] + 1});
    levels[1].supports.push_back(p.support);
  }
  FreqMiningArguments pmmlArgs = args;
  pmmlArgs.minLift = 0.0;
  const RulesMiningFilter extract{100, 0, 0, 1.0, 1.0};
  pmmlRoad("LiteApriori", model.itemNames, levels, n, pmmlArgs, 2, 1, extract, RestrictItems(), out, sub.get());
}

}  // namespace ZFN_KIB
