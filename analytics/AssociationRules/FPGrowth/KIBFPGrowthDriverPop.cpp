#include "AssociationRules/FPGrowth/KIBFPGrowthDriverPop.h"

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <functional>
#include <new>
#include <ostream>
#include <set>
#include <sstream>
#include <string_view>

#include <Basis/Timer.h>
#include <Diagnose/Profiler.h>
#include <Execution/CancelPoll.h>
#include <KoltUtils/Parallel.h>
#include <Synchronization/Mutex.h>
#include <qtk/exception.h>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "AssociationRules/Common/Baskets.h"
#include "AssociationRules/Common/RuleTables.h"
#include "AssociationRules/Common/StopFlagJobs.h"
#include "AssociationRules/FPGrowth/FPGrowth.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "services/kibRunItems.h"
#include "services/kibStepCharge.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

namespace {

// The memory error of a rule mining job whose rule record cannot be allocated.
constexpr const char* kRuleJobMemory = "In FP Growth when executing rule mining job";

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
// stands as -1 (matches nothing, the restriction still counts as given). On
// an integer item column the text is read as a base-10 integer (leading
// blanks and a sign allowed, reading stops at the first other character, no
// digits give 0), so "03" and "3x" name item 3.
std::set<std::uint32_t> restrictionOf(const InternalTable* params, const char* name, const FPGrowth& fp,
                                      bool integerItems) {
  std::set<std::uint32_t> ids;
  for (std::uint32_t r : params->getColumn(0)->find(std::string_view(name))) {
    std::string text;
    if (params->getColumn(3)->isNull(r) || !params->getColumn(3)->get(r, text)) {
      ids.insert(0xffffffffu);
      continue;
    }
    if (integerItems) text = std::to_string(std::strtoll(text.c_str(), nullptr, 10));
    const std::int64_t id = fp.innerId(text);
    ids.insert(id < 0 ? 0xffffffffu : static_cast<std::uint32_t>(id));
  }
  return ids;
}

// The rules one job found in one level: their items in one block (each
// rule's antecedent, then its consequent), so that a list of millions of
// rules is a few blocks to release when the call is cancelled.
struct FPRules {
  struct Rule {
    std::uint64_t first;  // of its items in `items`
    std::uint32_t nAnte, nCons;
    double support, confidence, lift;
  };
  std::vector<std::uint32_t> items;
  std::vector<Rule> rules;
};

// Patterns a rule job splits between two looks at the cancel.
constexpr std::uint64_t kRulePollStride = 256;

// The cells of an output row of a rule: numbers and item texts.
constexpr std::uint64_t kRuleRowBytes = 64;

std::string tableName(const InternalTable* t) {
  return t->getName().empty() ? std::string("DataTable") : std::string(t->getName());
}

// The process-wide lock of the rule jobs' join into a call's rule list.
Synchronization::Mutex& ruleMiningMutex() {
  static Synchronization::Mutex mutex("ZFN_KIB::RuleMining");
  return mutex;
}

bool isError(const qtk::exception& e, const qtk::impl::ErrorCodeImpl& record) { return e.error_no() == record.number; }

// The stop flag of one call, 0 at the start, set once: by the poller on a
// cancel request or the time limit, by the pipeline job when it ends. Every
// job of the call reads it; the first to see a cancel or the time limit
// writes its trace lines.
struct FPGrowthStop {
  std::atomic<bool> flag{false};
  std::atomic<bool> traced{false};

  bool stopped() const { return flag.load(); }
  void noteCancel() {
    flag.store(true);
    if (traced.exchange(true)) return;
    KIB_TRACE(TRACE_KIB_FPGROWTH, 1) << "---- get cancel request ----";
    KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "-----get cancel request----- ";
  }
  void noteTimeout() {
    flag.store(true);
    if (traced.exchange(true)) return;
    KIB_TRACE(TRACE_KIB_FPGROWTH, 1) << "---- is timeout ----";
    KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "-----is timeout----- ";
  }
};

namespace FPGROWTH {

// The poller: while the stop flag is 0, one look at the transaction's cancel
// request and at the time limit per run; either sets the flag and fails the
// call.
class CheckParallel final : public StopFlagJob {
public:
  CheckParallel(FPGrowthStop& stop, const TimeOutWatcher& watcher)
      : StopFlagJob("CheckParallel ", StopFlagJob::watcher, stop.flag, [&stop, &watcher] {
          if (Execution::pollCancelFlag()) {
            stop.noteCancel();
            KIB_RAISE(ERR_KIB_COMM_CANCEL);
          }
          if (rte::timer::s() - watcher.start() >= watcher.limit()) {
            stop.noteTimeout();
            watcher.assertTimeOut();
          }
          return false;
        }) {}
};

}  // namespace FPGROWTH

// The pipeline: transactions, frequent item sets, rules, output tables. When
// its own polls meet the cancel request or the time limit first, it writes
// their trace lines.
class FPGrowthJob final : public StopFlagJob {
public:
  FPGrowthJob(const std::function<void()>& pipeline, FPGrowthStop& stop)
      : StopFlagJob("FPGrowthJob", StopFlagJob::work, stop.flag, [pipeline, &stop] {
          try {
            pipeline();
          } catch (const qtk::exception& e) {
            if (isError(e, ZFN_KIB__ERR_KIB_COMM_CANCEL()))
              stop.noteCancel();
            else if (isError(e, ZFN_KIB__ERR_KIB_COMM_TIMEOUT()))
              stop.noteTimeout();
            throw;
          }
          return true;
        }) {}
};

// The rules of the patterns [first, end) of one level, each pattern split
// by the masks 1 .. 2^n - 2 in ascending order.
struct RuleMinerJobNode {
  const std::vector<FPLevel>& levels;
  const FPGrowthArguments& args;
  const std::set<std::uint32_t>& lhs;
  const std::set<std::uint32_t>& rhs;
  double n;
  const FPGrowthStop& stop;
  KibStepCharge& charge;

  void run(const FPLevel& level, std::size_t first, std::size_t end, std::uint32_t items, const TimeOutWatcher& watcher,
           FPRules& out) const {
    std::vector<std::uint32_t> ante, cons;
    // the job's own look at the cancel: the call's poller may wait for the
    // worker this job holds
    KibPointCancelPoll poll(kRulePollStride);
    for (std::size_t p = first; p < end; ++p) {
      if (stop.stopped()) return;
      poll.point();
      watcher.assertTimeOut();
      const std::uint32_t* pattern = level.set(p);
      const double s = level.counts[p];
      const std::uint64_t masks = (std::uint64_t{1} << items) - 2;
      for (std::uint64_t k = 1; k <= masks; ++k) {
        ante.clear();
        cons.clear();
        bool dropped = false;
        for (std::uint32_t i = 0; i < items && !dropped; ++i) {
          const std::uint32_t x = pattern[i];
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
        if (confidence >= args.minConfidence && lift >= args.minLift) {
          // the rule and its items (twice: the blocks grow by doubling) and
          // its output row (or rows)
          charge(2 * (sizeof(FPRules::Rule) + sizeof(std::uint32_t) * items) + kRuleRowBytes * (items + 1));
          out.rules.push_back({out.items.size(), static_cast<std::uint32_t>(ante.size()),
                               static_cast<std::uint32_t>(cons.size()), s / n, confidence, lift});
          out.items.insert(out.items.end(), ante.begin(), ante.end());
          out.items.insert(out.items.end(), cons.begin(), cons.end());
        }
      }
    }
  }
};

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
  // A NULL anywhere in DATA names the table as the empty table does ("DataTable"
  // for a table without a name), and the column: a refusal fills every
  // placeholder of its message, so that it says where the NULL is.
  for (std::size_t c = 0; c < m_data->getColumnCount(); ++c)
    if (m_data->getColumn(c)->size64() < m_data->size64() || m_data->getColumn(c)->hasNulls())
      KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "COL", std::string(m_data->getColumn(c)->getName()), "TAB",
                tableName(m_data));
  if (m_data->getColumn(0)->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", tableName(m_data));
  const FPGrowthArguments args = readFPGrowthArguments(m_params);
  const std::uint32_t threads = impl_kib::readNumThreads(m_params, "THREAD_NUMBER", 1.0);
  KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "FPGROWTH: number of threads = " << threads;
  KIBSubAllocator sub("KIB_FPGrowth");
  const TimeOutWatcher watcher(static_cast<std::uint64_t>(args.timeout));
  FPGrowthStop stop;

  auto stages = [&] {
    KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "processing transactions start";
    FPGrowthSetup setup;
    setup.minSupport = args.minSupport;
    setup.ubiquitous = args.ubiquitous;
    setup.maxItemLength = args.maxItemLength;
    setup.threads = threads;
    setup.watcher = &watcher;
    setup.stop = &stop.flag;
    FPGrowth fp(setup, sub.get());
    {
      const Diagnose::ProfilerSection section("Transaction Pre-Processing");
      Trans2BasketModel model(getTransTabType(m_data), &watcher, sub.get(), threads);
      model.sliceJobs();
      {
        const Diagnose::ProfilerSection convert("convert from internaltable to transactions");
        const std::uint64_t rows = std::min(m_data->getColumn(0)->size64(), m_data->getColumn(1)->size64());
        const std::uint64_t jobs = basketJobCount(rows, threads);
        KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "FPGROWTH: convert into a vector of vectors, threads = " << threads
                                         << ", jobs = " << jobs << ", step = " << rows / jobs;
        model.trans2BasketFormat(m_data);
      }
      if (stop.stopped()) return;
      fp.prepare(model.baskets, model.itemNames);
    }
    if (stop.stopped()) return;
    KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "processing transactions done";
    KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "finding frequent itemsets start";
    fp.mine();
    if (stop.stopped()) return;
    KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "finding frequent itemsets done";
    const auto& levels = fp.levels();
    if (levels.empty()) return;

    KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "finding association rule start";
    const bool integerItems = getTransTabType(m_data).second == ColumnKind::Integer;
    const std::set<std::uint32_t> lhs = restrictionOf(m_params, "LHS_RESTRICT", fp, integerItems);
    const std::set<std::uint32_t> rhs = restrictionOf(m_params, "RHS_RESTRICT", fp, integerItems);
    std::ostringstream support;
    support << args.minSupport;
    std::atomic<std::size_t> setItems{0};
    KibStepCharge charge(sub.get(), [&] {
      return "MIN_SUPPORT " + support.str() + " (the rules of the item sets of " + std::to_string(setItems.load()) +
             " items)";
    });
    const RuleMinerJobNode miner{levels, args, lhs, rhs, static_cast<double>(fp.transactions()), stop, charge};
    // The shared rule list: one block per node and level, joined under the
    // process-wide lock; blocks in level and node order.
    std::vector<FPRules> rules;
    std::uint64_t total = 0;
    {
      const Diagnose::ProfilerSection section("FPGrowth RuleMining::execute()");
      for (std::size_t l = 1; l < levels.size() && !stop.stopped(); ++l) {
        const FPLevel& level = levels[l];
        const std::uint32_t items = static_cast<std::uint32_t>(l + 1);
        setItems.store(items);
        if (!level.empty()) assertSplittable(items);
        const auto nodes = static_cast<std::uint32_t>(std::min<std::size_t>(level.size(), threads));
        const std::size_t share = nodes ? (level.size() + nodes - 1) / nodes : 0;
        KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "# of threads:" << nodes << " # of freqItemSets:" << level.size() << " ("
                                         << l + 1 << ")";
        std::vector<FPRules> perNode(nodes);
        kibRunItems(
            KibJobTexts{"FPGrowthRuleMinerJobNode", "FPGrowthRuleMinerJobNode", ""}, threads, nodes, sub.get(),
            [&](std::uint32_t j) {
              FPRules own;
              // a rule record the heap cannot give (the limit's refusals are
              // the charge's, naming MIN_SUPPORT)
              kibAllocating(
                  [&] { miner.run(level, j * share, std::min(level.size(), (j + 1) * share), items, watcher, own); },
                  [] { KIB_RAISE(ERR_KIB_MEMORY_ERROR, "TYPE", kRuleJobMemory, "VAL", kRuleJobMemory); });
              const Synchronization::Mutex::ScopedLock lock(ruleMiningMutex());
              total += own.rules.size();
              perNode[j] = std::move(own);
            });
        for (FPRules& part : perNode) rules.push_back(std::move(part));
      }
    }
    if (stop.stopped()) return;

    const std::vector<std::string>& names = fp.names();
    // the rules in list order, the stop flag checked every 4096 of them
    const auto write = [&](RuleWriter out) {
      for (const FPRules& part : rules)
        for (std::size_t k = 0; k < part.rules.size(); ++k) {
          if (k % 4096 == 0 && stop.stopped()) return;
          if (k % 4096 == 0) kibPollCancel();
          const FPRules::Rule& r = part.rules[k];
          out.write(part.items.data() + r.first, r.nAnte, part.items.data() + r.first + r.nAnte, r.nCons, r.support,
                    r.confidence, r.lift, names);
        }
    };
    if (relational) {
      const Diagnose::ProfilerSection section("writeResultToRelationTable");
      write(RuleWriter::threeTables(m_stats, m_pre, m_post));
    } else {
      const Diagnose::ProfilerSection section("writeResultToTable");
      write(RuleWriter::oneTable(m_rules));
    }
    KIB_TRACE(TRACE_KIB_FPGROWTH, 3) << "finding association rule done";
  };

  // Most of the pipeline's lists live on the heap: where the process cannot
  // give them more memory, the call fails with the memory error, naming the
  // support that made them.
  auto pipeline = [&] {
    // (the heap's failure and the call's allocator's, where the system gives it no block)
    const auto refuse = [&] {
      std::ostringstream support;
      support << args.minSupport;
      KIB_RAISE(
          ERR_KIB_MEMORY_ERROR, "VAL",
          "MIN_SUPPORT " + support.str() +
              " (the transactions, item sets and rules of the call) needs more memory than the process could take");
    };
    kibAllocating(stages, refuse);
  };

  // The poller and the pipeline side by side; the first failure (the
  // poller's cancel or time-out, or the pipeline's own) is the call's.
  // A per-group call starts both jobs too: the poller asks to be run again
  // after each short look, so it never holds the worker the pipeline needs.
  KoltUtils::Parallel::Context context(3);
  // (both jobs in the call's allocator)
  pushStopFlagJob(context, StopFlagJob::makeIn<FPGROWTH::CheckParallel>(sub.get(), stop, watcher));
  pushStopFlagJob(context, StopFlagJob::makeIn<FPGrowthJob>(sub.get(), pipeline, stop));
  context.runThrows(4);
}

}  // namespace ZFN_KIB
