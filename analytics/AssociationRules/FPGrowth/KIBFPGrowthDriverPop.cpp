#include "AssociationRules/FPGrowth/KIBFPGrowthDriverPop.h"

#include <algorithm>
#include <set>
#include <string_view>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "AssociationRules/Common/Baskets.h"
#include "AssociationRules/Common/RuleTables.h"
#include "AssociationRules/FPGrowth/FPGrowth.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "services/kibRunItems.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

namespace {

struct FPGrowthArguments {
  double minSupport = 0, minConfidence = 0, ubiquitous = 1.0, minLift = 0;
  std::uint32_t maxItemLength = 10;
  std::int32_t timeout = 3600, maxConsequent = 10;
  bool rhsIsComplementaryLhs = false, lhsIsComplementaryRhs = false;
};

FPGrowthArguments readFPGrowthArguments(const InternalTable* params) {
  KibParameters<int> ip(params);
  KibParameters<double> dp(params);
  dp.registerParameter("MIN_SUPPORT", 0.0, new rangeChecker<double>(0.0, 1.0, true, true));
  dp.registerParameter("MIN_CONFIDENCE", 0.0, new rangeChecker<double>(0.0, 1.0, true, true));
  dp.registerParameter("UBIQUITOUS", 1.0, new rangeChecker<double>(0.0, 1.0, true, true));
  dp.registerParameter("MIN_LIFT", 0.0, new btChecker<double>(0.0, true));
  ip.registerParameter("MAXITEMLENGTH", 10, new btChecker<int>(1, true));
  ip.registerParameter("TIMEOUT", 3600, new btChecker<int>(0, true));
  ip.registerParameter("MAX_CONSEQUENT", 10, new btChecker<int>(1, true));
  ip.registerParameter("LHS_IS_COMPLEMENTARY_RHS", 0, new btChecker<int>(0, true));
  ip.registerParameter("RHS_IS_COMPLEMENTARY_LHS", 0, new btChecker<int>(0, true));
  FPGrowthArguments a;
  a.minSupport = dp["MIN_SUPPORT"];
  a.minConfidence = dp["MIN_CONFIDENCE"];
  a.ubiquitous = dp["UBIQUITOUS"];
  a.minLift = dp["MIN_LIFT"];
  const int maxLength = ip["MAXITEMLENGTH"];
  a.maxItemLength = maxLength == 1 ? 0xffffffffu : static_cast<std::uint32_t>(maxLength);
  a.timeout = ip["TIMEOUT"];
  a.maxConsequent = ip["MAX_CONSEQUENT"];
  a.lhsIsComplementaryRhs = (ip["LHS_IS_COMPLEMENTARY_RHS"] & 0xff) != 0;
  a.rhsIsComplementaryLhs = (ip["RHS_IS_COMPLEMENTARY_LHS"] & 0xff) != 0;
  return a;
}

// Inner ids of the rows of a restriction; an item that is not frequent
// stands as -1 (matches nothing, the restriction still counts as given).
std::set<std::uint32_t> restrictionOf(const InternalTable* params, const char* name, const FPGrowth& fp) {
  std::set<std::uint32_t> ids;
  for (std::uint32_t r : params->getColumn(0)->find(std::string_view(name))) {
    std::string text;
    if (params->getColumn(3)->isNull(r) || !params->getColumn(3)->get(r, text)) {
      ids.insert(0xffffffffu);
      continue;
    }
    const std::int64_t id = fp.innerId(text);
    ids.insert(id < 0 ? 0xffffffffu : static_cast<std::uint32_t>(id));
  }
  return ids;
}

struct FPRule {
  std::vector<std::uint32_t> ante, cons;
  double support, confidence, lift;
};

std::string tableName(const InternalTable* t) {
  return t->getName().empty() ? std::string("DataTable") : std::string(t->getName());
}

}  // namespace

void KIBFPGrowthDriverPop::execute() {
  const bool relational = m_rules == nullptr;
  TableVerifier v("[IS][IS]");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  if (relational) {
    v.setRegExp("I[IS]");
    v.verify(m_pre);
    v.verify(m_post);
    v.setRegExp("Iddd");
    v.verify(m_stats);
  } else {
    v.setRegExp("[IS][IS]ddd");
    v.verify(m_rules);
  }
  impl_kib::checkNulls(m_data);
  if (m_data->getColumn(0)->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", tableName(m_data));
  const FPGrowthArguments args = readFPGrowthArguments(m_params);
  const std::uint32_t threads = impl_kib::readNumThreads(m_params, "THREAD_NUMBER", 1.0);
  KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "FPGROWTH: number of threads = " << threads;
  KIBSubAllocator sub("KIB_FPGrowth");
  const TimeOutWatcher watcher(static_cast<std::uint64_t>(args.timeout));
  watcher.assertTimeOut();

  KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "processing transactions start";
  Trans2BasketModel model(getTransTabType(m_data), &watcher, threads);
  model.trans2BasketFormat(m_data);
  KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "FPGROWTH: convert into a vector of vectors, threads = " << threads
                                   << ", jobs = " << model.jobs << ", step = " << model.step;
  FPGrowthSetup setup;
  setup.minSupport = args.minSupport;
  setup.ubiquitous = args.ubiquitous;
  setup.maxItemLength = args.maxItemLength;
  setup.threads = threads;
  setup.watcher = &watcher;
  FPGrowth fp(setup, sub.get());
  KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "finding frequent itemsets start";
  fp.mine(model.baskets, model.itemNames);
  KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "finding frequent itemsets done";
  const auto& levels = fp.levels();
  if (levels.size() < 2) return;

  KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "finding association rule start";
  const std::set<std::uint32_t> lhs = restrictionOf(m_params, "LHS_RESTRICT", fp);
  const std::set<std::uint32_t> rhs = restrictionOf(m_params, "RHS_RESTRICT", fp);
  const double n = static_cast<double>(fp.transactions());
  std::vector<FPRule> rules;
  for (std::size_t l = 1; l < levels.size(); ++l) {
    const std::vector<FPPattern>& level = levels[l];
    const std::uint32_t items = static_cast<std::uint32_t>(l + 1);
    if (!level.empty()) assertSplittable(items);
    const auto nodes = static_cast<std::uint32_t>(std::min<std::size_t>(level.size(), threads));
    const std::size_t share = nodes ? (level.size() + nodes - 1) / nodes : 0;
    std::vector<std::vector<FPRule>> perNode(nodes);
    kibRunItems("FPGrowthRuleMinerJobNode", threads, nodes, sub.get(), [&](std::uint32_t j) {
      std::vector<std::uint32_t> ante, cons;
      for (std::size_t p = j * share; p < std::min(level.size(), (j + 1) * share); ++p) {
        watcher.assertTimeOut();
        const FPPattern& pat = level[p];
        const double s = pat.count;
        const std::uint64_t masks = (std::uint64_t{1} << items) - 2;
        for (std::uint64_t k = 1; k <= masks; ++k) {
          ante.clear();
          cons.clear();
          bool dropped = false;
          for (std::uint32_t i = 0; i < items && !dropped; ++i) {
            const std::uint32_t x = pat.items[i];
            if ((k >> i) & 1u) {
              dropped = (!lhs.empty() && !lhs.count(x)) || (args.lhsIsComplementaryRhs && !rhs.empty() && rhs.count(x));
              ante.push_back(x);
            } else {
              dropped = (!rhs.empty() && !rhs.count(x)) || (args.rhsIsComplementaryLhs && !lhs.empty() && lhs.count(x));
              cons.push_back(x);
            }
          }
          if (dropped || cons.size() > static_cast<std::size_t>(args.maxConsequent)) continue;
          const double x = getItemSupport(levels[ante.size() - 1], ante);
          const double y = getItemSupport(levels[cons.size() - 1], cons);
          if (x < 1e-6 || y < 1e-6) continue;
          const double confidence = s / x;
          const double lift = (n * s / x) / y;
          if (confidence >= args.minConfidence && lift >= args.minLift)
            perNode[j].push_back({ante, cons, s / n, confidence, lift});
        }
      }
    });
    for (auto& part : perNode)
      for (FPRule& r : part) rules.push_back(std::move(r));
  }

  const std::vector<std::string>& names = fp.names();
  if (relational) {
    RuleWriter out = RuleWriter::threeTables(m_stats, m_pre, m_post);
    for (const FPRule& r : rules)
      out.write(r.ante.data(), r.ante.size(), r.cons.data(), r.cons.size(), r.support, r.confidence, r.lift, names);
  } else {
    RuleWriter out = RuleWriter::oneTable(m_rules);
    for (const FPRule& r : rules)
      out.write(r.ante.data(), r.ante.size(), r.cons.data(), r.cons.size(), r.support, r.confidence, r.lift, names);
  }
  KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "finding association rule done";
}

}  // namespace ZFN_KIB
