// Per-group execution: split, run the groups in host jobs, merge in group order.
#include "MassProcessingFunctions/MassProcessingBase.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <ostream>

#include <Basis/Timer.h>
#include <Execution/JobExecutor.h>
#include <KoltCommonObjects/InternalTable.h>
#include <ZFN/ZFNException.h>

#include "services/kibCommonFunction.h"
#include "services/kibJobs.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "services/kibRunItems.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

const char* const MASSIVE_PROCESSING_SPECIAL_GROUP_ID = "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID";
Synchronization::Mutex mass_mutex("ZFN_KIB::MassProcessing", 38);

namespace {

constexpr int kInternalNumber = 73001050;  // the number of per-group internal failures
const char* const kSplitFailed = "Internal error: encounter error when splitting internal tables.";
const char* const kWrapFailed = "Internal Error: call wrapExecute failed.";

// GROUP_THREAD_NUMBER: -1 (not given) or a positive count.
class GroupThreadChecker : public ParameterChecker<int> {
public:
  bool validate(const int& v) const override { return v == -1 || v > 0; }
};

InternalTable* newTable(std::string_view name) { return InternalTable::create(name); }

void addColumn(InternalTable* t, std::string_view name, int code) {
  t->addColumnNoAddRef(ColumnBase::create(name, KoltTypes::TypeDefinition(code)));
}

// The shared parameter rows of the per-group parameter table P, as an
// ordinary parameter table "name, intargs, doubleargs, strargs".
InternalTable* defaultParams(const InternalTable* p) {
  InternalTable* t = newTable(p->getName());
  addColumn(t, "name", KoltTypes::TYPE_STRING);
  addColumn(t, "intargs", KoltTypes::TYPE_INT);
  addColumn(t, "doubleargs", KoltTypes::TYPE_DOUBLE);
  addColumn(t, "strargs", KoltTypes::TYPE_STRING);
  if (p->getColumnCount() < 5) return t;
  const ColumnBase* group = p->getColumn(0);
  std::string id;
  std::uint64_t out = 0;
  for (std::uint64_t r = 0; r < p->size64(); ++r) {
    if (!group->get(r, id) || id != MASSIVE_PROCESSING_SPECIAL_GROUP_ID) continue;
    std::string s;
    std::int32_t i = 0;
    double d = 0.0;
    if (p->getColumn(1)->get(r, s))
      t->getColumn(0)->set(out, std::string_view(s));
    else
      t->getColumn(0)->setNull(out);
    if (p->getColumn(2)->get(r, i))
      t->getColumn(1)->set(out, i);
    else
      t->getColumn(1)->setNull(out);
    if (p->getColumn(3)->get(r, d))
      t->getColumn(2)->set(out, d);
    else
      t->getColumn(2)->setNull(out);
    if (p->getColumn(4)->get(r, s))
      t->getColumn(3)->set(out, std::string_view(s));
    else
      t->getColumn(3)->setNull(out);
    ++out;
  }
  return t;
}

InternalTable* emptyPlaceholder() {
  InternalTable* t = newTable("EMPTY");
  addColumn(t, "empty", KoltTypes::TYPE_STRING);
  addColumn(t, "empty", KoltTypes::TYPE_DOUBLE);
  addColumn(t, "empty", KoltTypes::TYPE_INT);
  return t;
}

// Owns a table reference for the duration of a scope.
struct TableRef {
  InternalTable* t = nullptr;
  explicit TableRef(InternalTable* p) : t(p) {}
  ~TableRef() {
    if (t) t->release();
  }
  TableRef(const TableRef&) = delete;
  TableRef& operator=(const TableRef&) = delete;
};

}  // namespace

std::string kibTimestampNow() {
  char buffer[48] = {};
  return Basis::Timer::formatTimestamp(Basis::Timer::s_fMicroTimer(), buffer, sizeof(buffer), 0);
}

struct MassProcessingBase::GroupOutcome {
  bool failed = false;
  int number = 0;
  std::string message;
  std::string stamp;
  std::vector<InternalTable*> outputs;
  ~GroupOutcome() { discardOutputs(); }
  void discardOutputs() {
    for (InternalTable* t : outputs)
      if (t) t->release();
    outputs.clear();
  }
  void fail(int n, std::string m) {
    failed = true;
    number = n;
    message = std::move(m);
    stamp = kibTimestampNow();
    discardOutputs();  // a failed group's partial results are not kept
  }
};

// ---- base ---------------------------------------------------------------------

MassProcessingBase::MassProcessingBase(qtk::allocator& allocator, InternalTable* errorTable)
    : m_allocator(allocator), m_errorTable(errorTable) {}

MassProcessingBase::~MassProcessingBase() {
  for (auto& list : m_groupInputs)
    if (list)
      for (InternalTable* t : *list)
        if (t) t->release();
  for (MassProcessingTabContainer* c : m_tabContainers) delete c;
  for (InternalTable* t : m_outputTemplates)
    if (t) t->release();
}

bool MassProcessingBase::getInputTables(qtk::vector<InternalTable*>&) { return false; }
bool MassProcessingBase::getOutputTables(qtk::vector<InternalTable*>&) { return false; }
unsigned MassProcessingBase::getParmTableIndex() { return 1; }
bool MassProcessingBase::wrapExecute(qtk::vector<InternalTable*>&, qtk::vector<InternalTable*>&) { return false; }

bool MassProcessingBase::splitInternalTables() {
  m_inputTables.clear();
  getInputTables(m_inputTables);
  if (m_inputTables.empty()) {
    KIB_TRACE(TRACE_KIB_MASS_PROCESSING_FUNCTIONS, 1) << "cannot get the input tables";
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal error: cannot get the input tables.");
  }
  m_parmTableIndex = getParmTableIndex();
  if (m_parmTableIndex >= m_inputTables.size() || m_inputTables[m_parmTableIndex] == nullptr)
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal error: cannot get the input tables.");
  TableRef defaults(defaultParams(m_inputTables[m_parmTableIndex]));

  // the parts of a table are copied in jobs
  const std::uint32_t splitThreads = static_cast<std::uint32_t>(std::max(1, getSysNumsCore()));
  for (std::size_t i = 0; i < m_inputTables.size(); ++i) {
    InternalTable* t = m_inputTables[i];
    const bool isParm = i == m_parmTableIndex;
    if (!isParm && (t == nullptr || t->size64() == 0)) {
      KIB_TRACE(TRACE_KIB_MASS_PROCESSING_FUNCTIONS, 1) << "The input data table is empty";
      return false;
    }
    auto* container = new MassProcessingTabContainer(m_allocator, t);
    m_tabContainers.push_back(container);
    // the caller's tables are only read: the groups get copies of their rows
    if (!container->splitTable(splitThreads) && !isParm) return false;
  }

  TableRef placeholder(emptyPlaceholder());
  std::size_t most = 0;
  for (const MassProcessingTabContainer* c : m_tabContainers) most = std::max(most, c->getNumGroups());
  m_groupInputs.reserve(static_cast<std::size_t>(most * 1.5));
  m_groupIds.reserve(static_cast<std::size_t>(most * 1.5));

  MassProcessingTabContainer* parm = m_tabContainers[m_parmTableIndex];
  for (;;) {
    const std::string* g = nullptr;
    for (std::size_t i = 0; i < m_tabContainers.size(); ++i) {
      if (i == m_parmTableIndex || m_tabContainers[i]->isEnd()) continue;
      const std::string& id = m_tabContainers[i]->getGroupId();
      if (g == nullptr || id < *g) g = &id;
    }
    if (g == nullptr) break;
    const std::string group = *g;
    auto list = std::make_shared<qtk::vector<InternalTable*>>(m_tabContainers.size(), nullptr);
    m_groupInputs.push_back(list);
    for (std::size_t i = 0; i < m_tabContainers.size(); ++i) {
      if (i == m_parmTableIndex) continue;
      MassProcessingTabContainer* c = m_tabContainers[i];
      (*list)[i] = (!c->isEnd() && c->getGroupId() == group) ? c->getTable() : placeholder.t->clone();
    }
    while (!parm->isEnd() && (parm->getGroupId() == MASSIVE_PROCESSING_SPECIAL_GROUP_ID || parm->getGroupId() < group))
      parm->nextIndex();
    if (!parm->isEnd() && parm->getGroupId() == group)
      (*list)[m_parmTableIndex] = parm->getTable();
    else
      (*list)[m_parmTableIndex] = defaults.t->clone();
    for (InternalTable* t : *list)
      if (t == nullptr) {
        KIB_TRACE(TRACE_KIB_MASS_PROCESSING_FUNCTIONS, 1) << "dynamic_cast InternalTable failded.";
        KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Dynamic cast of internal table failed. Check trace for details.");
      }
    m_groupIds.push_back(group);
  }

  m_outputTables.clear();
  getOutputTables(m_outputTables);
  if (m_outputTables.empty()) {
    KIB_TRACE(TRACE_KIB_MASS_PROCESSING_FUNCTIONS, 1) << "cannot get the output tables";
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal error: cannot get the output tables.");
  }
  for (InternalTable* out : m_outputTables) {
    if (out == nullptr || out->getColumnCount() < 2)
      KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal error: cannot get the output tables.");
    InternalTable* tmpl = out->clone();
    tmpl->clear();
    tmpl->removeColumn(0);
    m_outputTemplates.push_back(tmpl);
  }
  return true;
}

unsigned MassProcessingBase::getNumThreads() {
  for (auto& list : m_groupInputs) {
    KibParameters<int> ip((*list)[m_parmTableIndex]);
    ip.registerParameter("GROUP_THREAD_NUMBER", -1, new GroupThreadChecker());
    const int v = ip["GROUP_THREAD_NUMBER"];
    if (v != -1) return static_cast<unsigned>(v);
  }
  const unsigned k = static_cast<unsigned>(getSysNumsCore());
  const unsigned g = static_cast<unsigned>(m_groupInputs.size());
  return std::max(2u, std::min(k / 2u, g >> 2));
}

void MassProcessingBase::runGroup(std::size_t g, GroupOutcome& outcome) {
  qtk::vector<InternalTable*>& inputs = *m_groupInputs[g];
  qtk::vector<InternalTable*> outputs;
  for (InternalTable* tmpl : m_outputTemplates) {
    outcome.outputs.push_back(tmpl->clone());
    outputs.push_back(outcome.outputs.back());
  }
  try {
    if (!wrapExecute(inputs, outputs)) outcome.fail(kInternalNumber, kWrapFailed);
  } catch (const qtk::bad_alloc&) {
    throw;  // out of memory ends the call
  } catch (...) {
    try {
      try {
        throw;
      } catch (const tulm::ZFNTech::ZFNBaseException2& fe) {
        KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", fe.what());
      } catch (...) {
        impl_kib::rethrowAsHostException();
      }
    } catch (const qtk::exception& e) {
      outcome.fail(e.error_no(), kibExceptionText(e));
    }
  }
  for (InternalTable* t : inputs)
    if (t != nullptr) t->clear();
}

// Groups finish in any order; their results go to the caller's tables in
// group order as soon as every group before them has finished: a job that
// finishes a group merges the finished groups from the next unmerged one on,
// unless another job is merging (which looks again before it stops). The
// first failure of a merge stops the merging; execute() raises it.
struct MassProcessingBase::OrderedMerge {
  MassProcessingBase& base;
  std::vector<GroupOutcome>& outcomes;
  std::unique_ptr<std::atomic<bool>[]> ready;
  std::atomic<bool> merging{false};
  std::size_t next = 0;  // read and changed only by the holder of `merging`
  std::exception_ptr failure;

  OrderedMerge(MassProcessingBase& b, std::vector<GroupOutcome>& o)
      : base(b), outcomes(o), ready(new std::atomic<bool>[o.size()]) {
    for (std::size_t g = 0; g < o.size(); ++g) ready[g].store(false);
  }
  void finished(std::size_t g) {
    ready[g].store(true);
    drain();
  }
  void drain() {
    for (;;) {
      bool idle = false;
      if (!merging.compare_exchange_strong(idle, true)) return;
      std::size_t n = next;
      if (!failure) try {
          for (; n < outcomes.size() && ready[n].load(); ++n) {
            base.mergeGroup(n, outcomes[n]);
            outcomes[n].discardOutputs();
          }
        } catch (...) {
          failure = std::current_exception();
        }
      next = n;
      const bool more = !failure && n < outcomes.size();
      merging.store(false);
      if (!more || !ready[n].load()) return;
    }
  }
};

// One host job: takes groups from the shared cursor until none is left.
class MassProcessingJobNode : public Execution::JobNode {
public:
  MassProcessingJobNode(qtk::allocator& a, std::atomic<std::uint64_t>* cursor, std::uint64_t end,
                        MassProcessingBase* base, std::vector<MassProcessingBase::GroupOutcome>* outcomes,
                        MassProcessingBase::OrderedMerge* merge)
      : Execution::JobNode(a, 0), m_cursor(cursor), m_end(end), m_base(base), m_outcomes(outcomes), m_merge(merge) {}
  void run(Execution::Context&, Execution::JobObject&) override {
    KIB_TRACE(TRACE_KIB_MASS_PROCESSING_FUNCTIONS, 3) << "begin MassProcessingJobeNode";
    for (;;) {
      const std::uint64_t g = m_cursor->fetch_add(1, std::memory_order_relaxed);
      if (g >= m_end) return;
      KibInlineJobsScope inlineSteps;  // the groups are the parallel work
      m_base->runGroup(static_cast<std::size_t>(g), (*m_outcomes)[static_cast<std::size_t>(g)]);
      m_merge->finished(static_cast<std::size_t>(g));
    }
  }
  void getMethod(std::ostream& os) const override { os << "MassProcessingJobNode for MassProcessingFunctions."; }
  void getDetails(std::ostream&) const override {}

private:
  std::atomic<std::uint64_t>* m_cursor;
  std::uint64_t m_end;
  MassProcessingBase* m_base;
  std::vector<MassProcessingBase::GroupOutcome>* m_outcomes;
  MassProcessingBase::OrderedMerge* m_merge;
};

void MassProcessingBase::writeErrorRow(const std::string& groupId, const std::string& stamp, int number,
                                       const std::string& message) {
  if (m_errorTable == nullptr || m_errorTable->getColumnCount() < 4)
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "group " + groupId + ": " + message);
  const std::uint64_t r = m_errorTable->getColumn(0)->size64();
  m_errorTable->getColumn(0)->set(r, std::string_view(groupId));
  m_errorTable->getColumn(1)->set(r, std::string_view(stamp));
  m_errorTable->getColumn(2)->set(r, static_cast<std::int32_t>(number));
  m_errorTable->getColumn(3)->set(r, std::string_view(message));
}

void MassProcessingBase::mergeGroup(std::size_t g, GroupOutcome& outcome) {
  // One block of rows per result table: the group id, then the group's
  // columns copied whole.
  const std::string& id = m_groupIds[g];
  Synchronization::Mutex::ScopedLock lock(mass_mutex);
  if (outcome.failed) {
    writeErrorRow(id, outcome.stamp, outcome.number, outcome.message);
    return;
  }
  for (std::size_t i = 0; i < m_outputTables.size() && i < outcome.outputs.size(); ++i) {
    InternalTable* s = m_outputTables[i];
    const InternalTable* o = outcome.outputs[i];
    if (s == nullptr || o == nullptr || o->getColumnCount() == 0) continue;
    const std::uint64_t start = s->getColumn(0)->size64();
    const std::uint64_t n = o->size64();
    if (n == 0) continue;
    // the row count first, so every column of the block exists
    s->resize(start);
    s->resize(start + n);
    ColumnBase* idColumn = s->getColumn(0);
    const std::string_view dictionary[] = {id};
    const std::vector<std::uint32_t> codes(n, 0);
    if (!idColumn->setTexts(start, n, codes.data(), dictionary, 1))
      for (std::uint64_t r = 0; r < n; ++r) idColumn->set(start + r, dictionary[0]);  // a column of another kind
    for (std::size_t k = 1; k < s->getColumnCount() && k - 1 < o->getColumnCount(); ++k) {
      const ColumnBase* from = o->getColumn(k - 1);
      if (from->size64() > 0 && !from->writeTo(0, from->size64(), *s->getColumn(k), start) && m_mergeFailure.empty())
        m_mergeFailure = "the result of group " + id + " does not fit table " + std::string(s->getName());
    }
  }
}

void MassProcessingBase::execute() {
  using Clock = std::chrono::steady_clock;
  auto millisSince = [](Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  };
  m_phaseTimes = PhaseTimes{};
  const Clock::time_point splitStart = Clock::now();
  if (!splitInternalTables()) {
    KIB_TRACE(TRACE_KIB_MASS_PROCESSING_FUNCTIONS, 1) << "encounter error when splitting internal tables.";
    if (m_errorTable == nullptr) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", kSplitFailed);
    Synchronization::Mutex::ScopedLock lock(mass_mutex);
    writeErrorRow(MASSIVE_PROCESSING_SPECIAL_GROUP_ID, kibTimestampNow(), kInternalNumber, kSplitFailed);
    return;
  }
  const std::size_t groups = m_groupIds.size();
  KIB_TRACE(TRACE_KIB_MASS_PROCESSING_FUNCTIONS, 5) << "# of groups is: " << groups;
  const unsigned threads = getNumThreads();
  m_lastThreadCount = threads;
  m_phaseTimes.splitMs = millisSince(splitStart);
  if (groups == 0) return;

  const unsigned jobs = static_cast<unsigned>(std::min<std::size_t>(threads, groups));
  m_lastJobCount = jobs;
  std::vector<GroupOutcome> outcomes(groups);
  OrderedMerge merge(*this, outcomes);
  m_mergeFailure.clear();
  std::atomic<std::uint64_t> cursor{0};
  const Clock::time_point groupStart = Clock::now();
  kibRunNamedJobs("KIB_MASS_PROCESSING_FUNCTIONS", jobs, [&](std::size_t) {
    return qtk::refcounted_handle<MassProcessingJobNode>(
        qtk::create_refcounted<MassProcessingJobNode>(m_allocator, &cursor, groups, this, &outcomes, &merge));
  });
  m_phaseTimes.groupMs = millisSince(groupStart);

  // what the jobs left unmerged (nothing, unless a job ended early)
  const Clock::time_point mergeStart = Clock::now();
  merge.drain();
  m_phaseTimes.mergeMs = millisSince(mergeStart);
  if (merge.failure) std::rethrow_exception(merge.failure);
  if (!m_mergeFailure.empty()) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", m_mergeFailure);
  KIB_TRACE(TRACE_KIB_MASS_PROCESSING_FUNCTIONS, 5)
      << "split " << m_phaseTimes.splitMs << " ms, " << groups << " groups in " << jobs << " jobs "
      << m_phaseTimes.groupMs << " ms, results " << m_phaseTimes.mergeMs << " ms";
}

}  // namespace ZFN_KIB
