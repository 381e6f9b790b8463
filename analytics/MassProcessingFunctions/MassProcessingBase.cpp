// Per-group execution: split, run the groups in host jobs, merge in group order.
#include "MassProcessingFunctions/MassProcessingBase.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <ostream>

#include <Basis/Timer.h>
#include <Execution/JobExecutor.h>
#include <KoltCommonObjects/InternalTable.h>
#include <ZFN/ZFNException.h>

#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibJobs.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "Utilities/ColumnEncoding/SimpleVectorMem.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

const char* const MASSIVE_PROCESSING_SPECIAL_GROUP_ID = "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID";
Synchronization::Mutex mass_mutex("ZFN_KIB::MassProcessing", 38);

namespace {

constexpr int kInternalNumber = 73001050;  // the number of per-group internal failures
const char* const kSplitFailed = "Internal error: encounter error when splitting internal tables.";
const char* const kWrapFailed = "Internal Error: call wrapExecute failed.";

// GROUP_THREAD_NUMBER: -1 (not given), a positive count, or another negative
// value, which counts as a very large unsigned count: one job per group. 0 is
// refused: it would run no group and report an empty result as a success.
class GroupThreadChecker : public ParameterChecker<int> {
public:
  bool validate(const int& v) const override { return v != 0; }
};

const char* const kThreadNumber = "GROUP_THREAD_NUMBER";

int readThreadNumber(InternalTable* params) {
  KibParameters<int> ip(params);
  ip.registerParameter(kThreadNumber, -1, new GroupThreadChecker());
  return ip[kThreadNumber];
}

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

// A group's result tables.
using GroupTables = std::vector<InternalTable*, qtk::stl_allocator<InternalTable*>>;

// Lists of result-table sets, in the entry's node.
using GroupTableSets = qtk::vector<GroupTables>;

void releaseSets(GroupTableSets& sets) {
  for (auto& set : sets)
    for (InternalTable* t : set)
      if (t) t->release();
}

// Writes one group's block of result rows at row `at` of s: the group id,
// then the group's columns; false when a column does not fit (the others
// are still written). `codes` is scratch space.
bool writeGroupBlock(InternalTable& s, const InternalTable& o, std::uint64_t at, std::string_view id,
                     qtk::vector<std::uint32_t>& codes) {
  const std::uint64_t n = o.size64();
  ColumnBase* idColumn = s.getColumn(0);
  const std::string_view dictionary[] = {id};
  codes.assign(n, 0);
  if (!idColumn->setTexts(at, n, codes.data(), dictionary, 1))
    for (std::uint64_t r = 0; r < n; ++r) idColumn->set(at + r, dictionary[0]);  // a column of another kind
  bool fits = true;
  for (std::size_t k = 1; k < s.getColumnCount() && k - 1 < o.getColumnCount(); ++k) {
    const ColumnBase* from = o.getColumn(k - 1);
    if (from->size64() > 0 && !from->writeTo(0, from->size64(), *s.getColumn(k), at)) fits = false;
  }
  return fits;
}

// The merge failure of a group result that does not fit its result table.
std::string doesNotFit(std::string_view group, const InternalTable& table) {
  return "the result of group " + std::string(group) + " does not fit table " + std::string(table.getName());
}

// What the group jobs report to the host.
const char* const kGroupJobMethod = "MassProcessingJobNode for MassProcessingFunctions.";

}  // namespace

std::string kibTimestampNow() {
  char buffer[48] = {};
  return Basis::Timer::formatTimestamp(Basis::Timer::s_fMicroTimer(), buffer, sizeof(buffer), 0);
}

// A group's outcome, in the call's allocator: its failure or its results.
struct MassProcessingBase::GroupOutcome {
  explicit GroupOutcome(qtk::allocator& a) : message(std::string_view(), a), stamp(std::string_view(), a), outputs(a) {}
  GroupOutcome(GroupOutcome&& o) noexcept
      : failed(o.failed),
        number(o.number),
        message(std::move(o.message)),
        stamp(std::move(o.stamp)),
        outputs(std::move(o.outputs)) {
    o.outputs.clear();
  }
  GroupOutcome(const GroupOutcome&) = delete;
  GroupOutcome& operator=(const GroupOutcome&) = delete;
  bool failed = false;
  int number = 0;
  qtk::string message;
  qtk::string stamp;
  GroupTables outputs;
  ~GroupOutcome() { discardOutputs(); }
  void discardOutputs() {
    for (InternalTable* t : outputs)
      if (t) t->release();
    outputs.clear();
  }
  void fail(int n, std::string_view m) {
    failed = true;
    number = n;
    message.assign(m.data(), m.size());
    const std::string now = kibTimestampNow();
    stamp.assign(now.data(), now.size());
  }
};

// Emptied result tables of merged groups, shared by the call's jobs.
struct SpareOutputs {
  std::mutex mutex;
  GroupTableSets sets;
  explicit SpareOutputs(qtk::allocator& a) : sets(qtk::stl_allocator<GroupTables>(a)) {}
  SpareOutputs(const SpareOutputs&) = delete;
  SpareOutputs& operator=(const SpareOutputs&) = delete;
  ~SpareOutputs() { releaseSets(sets); }
  void put(GroupTables&& set) {
    std::lock_guard<std::mutex> lock(mutex);
    sets.push_back(std::move(set));
  }
  bool take(GroupTables& set) {
    std::lock_guard<std::mutex> lock(mutex);
    if (sets.empty()) return false;
    set = std::move(sets.back());
    sets.pop_back();
    return true;
  }
};

// What a job keeps between its groups: the merged groups' emptied result
// tables it may take, and the input tables of its last group.
struct MassProcessingBase::JobScratch {
  SpareOutputs* shared = nullptr;
  // the input tables of the job's last group, refilled for its next one
  qtk::vector<InternalTable*> inputs;
  explicit JobScratch(qtk::allocator& a) : inputs(qtk::stl_allocator<InternalTable*>(a)) {}
  JobScratch(const JobScratch&) = delete;
  JobScratch& operator=(const JobScratch&) = delete;
  ~JobScratch() {
    for (InternalTable* t : inputs)
      if (t) t->release();
  }
};

namespace {

// A result table a group wrote into can serve the next group once emptied
// when nothing else holds it or its columns and it still has the template's
// name and columns.
bool reusableLike(const InternalTable* t, const InternalTable* tmpl) {
  if (t == nullptr || t->getReferenceCount() != 1 || t->getName() != tmpl->getName() ||
      t->getColumnCount() != tmpl->getColumnCount())
    return false;
  for (std::size_t c = 0; c < t->getColumnCount(); ++c) {
    const ColumnBase* a = t->getColumn(c);
    const ColumnBase* b = tmpl->getColumn(c);
    if (a == nullptr || a->getReferenceCount() != 1 || a->isReadOnly() || a->getName() != b->getName() ||
        a->getValueType() != b->getValueType() || a->getTypeDefinition().scale != b->getTypeDefinition().scale ||
        a->getTypeDefinition().length != b->getTypeDefinition().length)
      return false;
  }
  return true;
}

// Empties a group's result tables for another group when each can serve
// (true), else releases them; the list is empty afterwards either way
// unless true.
bool emptiedForReuse(GroupTables& outputs, const std::vector<InternalTable*>& templates) {
  bool reusable = outputs.size() == templates.size();
  for (std::size_t i = 0; reusable && i < outputs.size(); ++i) reusable = reusableLike(outputs[i], templates[i]);
  if (!reusable) {
    for (InternalTable* t : outputs)
      if (t) t->release();
    outputs.clear();
    return false;
  }
  for (InternalTable* t : outputs) t->clear();
  return true;
}

bool sameColumn(const ColumnBase* a, const ColumnBase* b) {
  return a != nullptr && b != nullptr && a->getReferenceCount() == 1 && !a->isReadOnly() &&
         a->getName() == b->getName() && a->getValueType() == b->getValueType() &&
         a->getTypeDefinition().scale == b->getTypeDefinition().scale &&
         a->getTypeDefinition().length == b->getTypeDefinition().length;
}

// Refills `t`, a table an earlier group of the job read, with rows[0..count)
// of `src` (all its first `count` rows when rows is null), the columns from
// `first` on: what selectRows would make. False (t then unusable) when
// something else holds t or its columns or they are no longer src's.
bool refillLike(InternalTable& t, const InternalTable& src, const std::uint32_t* rows, std::size_t count,
                std::size_t first) {
  if (t.getReferenceCount() != 1 || t.getName() != src.getName() || t.getColumnCount() + first != src.getColumnCount())
    return false;
  for (std::size_t k = 0; k < t.getColumnCount(); ++k)
    if (!sameColumn(t.getColumn(k), src.getColumn(first + k))) return false;
  for (std::size_t k = 0; k < t.getColumnCount(); ++k) {
    ColumnBase& to = *t.getColumn(k);
    const ColumnBase& from = *src.getColumn(first + k);
    if (!to.resize(0) || !to.resize(count)) return false;  // every cell NULL
    const std::uint64_t have = from.size64();              // rows past the end stay NULL
    if (rows == nullptr) {
      if (!from.writeTo(0, std::min<std::uint64_t>(count, have), to, 0)) return false;
      continue;
    }
    // runs of consecutive rows in one copy each
    for (std::size_t i = 0; i < count;) {
      std::size_t j = i + 1;
      while (j < count && rows[j] == rows[j - 1] + 1) ++j;
      if (rows[i] < have && !from.writeTo(rows[i], std::min<std::uint64_t>(j - i, have - rows[i]), to, i)) return false;
      i = j;
    }
  }
  return true;
}

}  // namespace

// ---- base ---------------------------------------------------------------------

MassProcessingBase::MassProcessingBase(qtk::allocator& allocator, InternalTable* errorTable)
    : m_allocator(allocator),
      m_groupIds(allocator),
      m_groupParts(allocator),
      m_inputTables(allocator),
      m_outputTables(allocator),
      m_errorTable(errorTable),
      m_tabContainers(allocator) {}

MassProcessingBase::~MassProcessingBase() {
  for (MassProcessingTabContainer* c : m_tabContainers) kibDeleteIn(m_allocator, c);
  for (InternalTable* t : m_outputTemplates)
    if (t) t->release();
  for (InternalTable* t : m_ownedTables)
    if (t) t->release();
  if (m_defaults) m_defaults->release();
  if (m_placeholder) m_placeholder->release();
}

bool MassProcessingBase::getInputTables(qtk::vector<InternalTable*>&) { return false; }
bool MassProcessingBase::getOutputTables(qtk::vector<InternalTable*>&) { return false; }
unsigned MassProcessingBase::getParmTableIndex() { return 1; }
bool MassProcessingBase::wrapExecute(qtk::vector<InternalTable*>&, qtk::vector<InternalTable*>&) { return false; }

// Lines the groups of the data tables up, in ascending id order: every
// group's list holds one part (or none) per input table.
void MassProcessingBase::lineUpGroups(std::size_t room) {
  const std::size_t inputs = m_tabContainers.size();
  m_groupParts.reserve(room * inputs);
  m_groupIds.reserve(room);
  KibCancelCounter poll(std::uint64_t{1} << 16);  // millions of groups take seconds
  for (;;) {
    poll.add(1);
    const qtk::string* g = nullptr;
    for (std::size_t i = 0; i < inputs; ++i) {
      if (i == m_parmTableIndex || m_tabContainers[i]->isEnd()) continue;
      const qtk::string& id = m_tabContainers[i]->getGroupId();
      if (g == nullptr || id < *g) g = &id;
    }
    if (g == nullptr) break;
    qtk::string group = *g;
    for (std::size_t i = 0; i < inputs; ++i) {
      MassProcessingTabContainer* c = m_tabContainers[i];
      std::uint32_t part = kNoPart;
      if (i == m_parmTableIndex) {
        while (!c->isEnd() && (c->getGroupId() == MASSIVE_PROCESSING_SPECIAL_GROUP_ID || c->getGroupId() < group))
          c->nextIndex();
        if (!c->isEnd() && c->getGroupId() == group) part = static_cast<std::uint32_t>(c->takePart());
      } else if (!c->isEnd() && c->getGroupId() == group) {
        part = static_cast<std::uint32_t>(c->takePart());
      }
      m_groupParts.push_back(part);
    }
    m_groupIds.push_back(std::move(group));
  }
}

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
  if (m_defaults) m_defaults->release();
  m_defaults = defaultParams(m_inputTables[m_parmTableIndex]);

  for (std::size_t i = 0; i < m_inputTables.size(); ++i) {
    InternalTable* t = m_inputTables[i];
    const bool isParm = i == m_parmTableIndex;
    if (!isParm && (t == nullptr || t->size64() == 0)) {
      KIB_TRACE(TRACE_KIB_MASS_PROCESSING_FUNCTIONS, 1) << "The input data table is empty";
      if (t != nullptr) m_emptyInput.assign(t->getName().data(), t->getName().size());
      return false;
    }
    m_tabContainers.reserve(m_tabContainers.size() + 1);
    m_tabContainers.push_back(kibNewIn<MassProcessingTabContainer>(m_allocator, m_allocator, t));
    MassProcessingTabContainer* container = m_tabContainers.back();
    // the caller's tables are only read: each group gets a copy of its rows
    if (!container->splitTable() && !isParm) return false;
  }

  if (m_placeholder) m_placeholder->release();
  m_placeholder = emptyPlaceholder();
  std::size_t most = 0;
  for (const MassProcessingTabContainer* c : m_tabContainers) most = std::max(most, c->getNumGroups());
  // room for 1.5 times the most groups of any table, the parameter table's included
  const auto room = static_cast<std::size_t>(static_cast<unsigned>(static_cast<double>(most) * 1.5));
  // group lists that cannot be allocated end the call with the memory error
  try {
    lineUpGroups(room);
  } catch (const std::bad_alloc&) {
    KIB_RAISE(ERR_KIB_MEMORY_ERROR, "TYPE", "In mass processing during splitting input tables", "VAL",
              "In mass processing during splitting input tables");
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
  // The groups read their rows while the results of others are written: an
  // input that is also a result or the error table is read from a copy.
  for (MassProcessingTabContainer* c : m_tabContainers) {
    const InternalTable* t = c->table();
    if (t == nullptr) continue;
    const bool written =
        t == m_errorTable || std::find(m_outputTables.begin(), m_outputTables.end(), t) != m_outputTables.end();
    if (!written) continue;
    InternalTable* copy = t->clone();
    m_ownedTables.push_back(copy);
    c->readFrom(copy);
  }
  return true;
}

int MassProcessingBase::groupThreadNumber() const {
  // Only a group's parameter rows named GROUP_THREAD_NUMBER can give a value
  // (or a refusal); a parameter table without a name or an integer column is
  // refused by the reader whatever its rows.
  const MassProcessingTabContainer* parm = m_tabContainers[m_parmTableIndex];
  const InternalTable* p = parm->table();
  qtk::vector<char> mayHold(parm->getNumGroups(), 1, m_allocator);
  if (p != nullptr && p->getColumnCount() >= 3) {
    const ColumnBase* names = p->getColumn(1);
    std::string name;
    for (std::size_t part = 0; part < mayHold.size(); ++part) {
      std::size_t count = 0;
      const std::uint32_t* rows = parm->partRows(part, count);
      bool found = false;
      for (std::size_t k = 0; k < count && !found; ++k) found = names->get(rows[k], name) && name == kThreadNumber;
      mayHold[part] = found ? 1 : 0;
    }
  }
  constexpr int kUnread = -2;
  int shared = kUnread;
  const std::size_t n = m_tabContainers.size();
  for (std::size_t g = 0; g < m_groupIds.size(); ++g) {
    const std::uint32_t part = m_groupParts[g * n + m_parmTableIndex];
    int v = -1;
    if (part == kNoPart) {
      if (shared == kUnread) shared = readThreadNumber(m_defaults);
      v = shared;
    } else if (mayHold[part]) {
      TableRef t(parm->makePart(part));
      v = readThreadNumber(t.t);
    }
    if (v != -1) return v;
  }
  return -1;
}

unsigned MassProcessingBase::getNumThreads() {
  const int v = groupThreadNumber();
  if (v != -1) return static_cast<unsigned>(v);
  const unsigned k = static_cast<unsigned>(getSysNumsCore());
  const unsigned g = static_cast<unsigned>(m_groupIds.size());
  return std::max(2u, std::min(k / 2u, g >> 2));
}

void MassProcessingBase::useGroupInputs(std::size_t g, JobScratch& scratch, qtk::vector<InternalTable*>& inputs) const {
  const std::size_t n = m_tabContainers.size();
  if (scratch.inputs.size() != n) scratch.inputs.assign(n, nullptr);
  inputs.assign(n, nullptr);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t part = m_groupParts[g * n + i];
    const MassProcessingTabContainer* c = m_tabContainers[i];
    const InternalTable* src = part != kNoPart ? c->table() : i == m_parmTableIndex ? m_defaults : m_placeholder;
    const std::uint32_t* rows = nullptr;
    std::size_t count = part != kNoPart ? 0 : static_cast<std::size_t>(src->size64());
    if (part != kNoPart) rows = c->partRows(part, count);
    InternalTable*& kept = scratch.inputs[i];
    if (kept != nullptr && !refillLike(*kept, *src, rows, count, part != kNoPart ? 1 : 0)) {
      kept->release();
      kept = nullptr;
    }
    if (kept == nullptr) kept = part != kNoPart ? c->makePart(part) : src->clone();
    if (kept == nullptr) {
      KIB_TRACE(TRACE_KIB_MASS_PROCESSING_FUNCTIONS, 1) << "dynamic_cast InternalTable failded.";
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Dynamic cast of internal table failed. Check trace for details.");
    }
    inputs[i] = kept;
  }
}

std::string MassProcessingBase::withTableRow(std::size_t g, const std::string& message) const {
  // the first "row N" (or "Row N") of the text: a row of the group's table, counted from 1
  std::size_t at = std::string::npos, digits = 0;
  for (std::size_t k = message.find("ow "); k != std::string::npos && at == std::string::npos;
       k = message.find("ow ", k + 1)) {
    if (k == 0 || (message[k - 1] != 'r' && message[k - 1] != 'R')) continue;
    if (k >= 2 && std::isalpha(static_cast<unsigned char>(message[k - 2]))) continue;
    std::size_t d = k + 3;
    while (d < message.size() && std::isdigit(static_cast<unsigned char>(message[d]))) ++d;
    if (d > k + 3 && (d == message.size() || !std::isalnum(static_cast<unsigned char>(message[d])))) {
      at = k + 3;
      digits = d - at;
    }
  }
  if (at == std::string::npos || digits > 9) return message;
  const std::size_t row = std::stoul(message.substr(at, digits));
  // the table it names ("... of table data", "in table DATA"), else the first data table
  const std::size_t n = m_tabContainers.size();
  std::size_t input = n;
  for (std::size_t i = 0; i < n && input == n; ++i) {
    const InternalTable* t = m_tabContainers[i]->table();
    if (i == m_parmTableIndex || t == nullptr) continue;
    const std::string name = "table " + std::string(t->getName().data(), t->getName().size());
    const std::size_t found = message.find(name);
    if (found != std::string::npos && (found + name.size() == message.size() ||
                                       !std::isalnum(static_cast<unsigned char>(message[found + name.size()]))))
      input = i;
  }
  for (std::size_t i = 0; i < n && input == n; ++i)
    if (i != m_parmTableIndex && m_tabContainers[i]->table() != nullptr) input = i;
  if (input == n) return message;
  const std::uint32_t part = m_groupParts[g * n + input];
  if (part == kNoPart) return message;
  std::size_t count = 0;
  const std::uint32_t* rows = m_tabContainers[input]->partRows(part, count);
  if (row < 1 || row > count) return message;
  const InternalTable* t = m_tabContainers[input]->table();
  return message + " (group " + std::string(m_groupIds[g].data(), m_groupIds[g].size()) + ": its row " +
         std::to_string(row) + " is row " + std::to_string(static_cast<std::uint64_t>(rows[row - 1]) + 1) +
         " of table " + std::string(t->getName().data(), t->getName().size()) + ")";
}

void MassProcessingBase::runGroup(std::size_t g, GroupOutcome& outcome, JobScratch& scratch) {
  qtk::vector<InternalTable*> inputs;  // held by the scratch
  useGroupInputs(g, scratch, inputs);
  qtk::vector<InternalTable*> outputs;
  if (scratch.shared == nullptr || !scratch.shared->take(outcome.outputs)) {
    for (InternalTable* tmpl : m_outputTemplates) outcome.outputs.push_back(tmpl->clone());
  }
  for (InternalTable* t : outcome.outputs) outputs.push_back(t);
  try {
    if (!wrapExecute(inputs, outputs)) outcome.fail(kInternalNumber, kWrapFailed);
  } catch (const qtk::bad_alloc&) {
    throw;  // out of memory ends the call
  } catch (const qtk::exception& e) {
    if (e.error_no() == ZFN_KIB__ERR_KIB_COMM_CANCEL().number) throw;  // so does a cancel
    outcome.fail(e.error_no(), withTableRow(g, kibExceptionText(e)));
  }  // any other exception is no group's error row: it ends the call unchanged
  // a failed group's results written so far are merged after its error row
}

// Groups finish in any order; their results go to the caller's tables in
// group order as soon as every group before them has finished: a job that
// finishes a group merges the finished groups from the next unmerged one on,
// unless another job is merging (which looks again before it stops). The
// first failure of a merge stops the merging; execute() raises it.
struct MassProcessingBase::OrderedMerge {
  MassProcessingBase& base;
  qtk::vector<GroupOutcome>& outcomes;
  qtk::vector<std::atomic<bool>> ready;
  std::atomic<bool> merging{false};
  std::size_t next = 0;  // read and changed only by the holder of `merging`
  std::exception_ptr failure;
  SpareOutputs* spares = nullptr;  // where merged groups' result tables go

  OrderedMerge(MassProcessingBase& b, qtk::vector<GroupOutcome>& o)
      : base(b), outcomes(o), ready(o.size(), b.m_allocator) {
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
            if (spares != nullptr && emptiedForReuse(outcomes[n].outputs, base.m_outputTemplates))
              spares->put(std::move(outcomes[n].outputs));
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
                        MassProcessingBase* base, qtk::vector<MassProcessingBase::GroupOutcome>* outcomes,
                        MassProcessingBase::OrderedMerge* merge)
      : Execution::JobNode(a, 0), m_cursor(cursor), m_end(end), m_base(base), m_outcomes(outcomes), m_merge(merge) {}
  void run(Execution::Context&, Execution::JobObject&) override {
    KIB_TRACE(TRACE_KIB_MASS_PROCESSING_FUNCTIONS, 3) << "begin MassProcessingJobeNode";
    MassProcessingBase::JobScratch scratch(getAllocator());  // the entry's node the job is made in
    scratch.shared = m_merge->spares;
    for (;;) {
      const std::uint64_t g = m_cursor->fetch_add(1, std::memory_order_relaxed);
      if (g >= m_end) return;
      kibPollCancel();  // a cancelled call starts no further group
      m_base->runGroup(static_cast<std::size_t>(g), (*m_outcomes)[static_cast<std::size_t>(g)], scratch);
      m_merge->finished(static_cast<std::size_t>(g));
    }
  }
  void getMethod(std::ostream& os) const override { os << kGroupJobMethod; }
  void getDetails(std::ostream&) const override {}

private:
  std::atomic<std::uint64_t>* m_cursor;
  std::uint64_t m_end;
  MassProcessingBase* m_base;
  qtk::vector<MassProcessingBase::GroupOutcome>* m_outcomes;
  MassProcessingBase::OrderedMerge* m_merge;
};

void MassProcessingBase::writeErrorRow(std::string_view groupId, std::string_view stamp, int number,
                                       std::string_view message) {
  if (m_errorTable == nullptr || m_errorTable->getColumnCount() < 4)
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "group " + std::string(groupId) + ": " + std::string(message));
  const std::uint64_t r = m_errorTable->getColumn(0)->size64();
  m_errorTable->getColumn(0)->set(r, groupId);
  m_errorTable->getColumn(1)->set(r, stamp);
  m_errorTable->getColumn(2)->set(r, static_cast<std::int32_t>(number));
  m_errorTable->getColumn(3)->set(r, message);
}

void MassProcessingBase::mergeGroup(std::size_t g, GroupOutcome& outcome) {
  // One block of rows per result table: the group id, then the group's
  // columns copied whole.
  const qtk::string& id = m_groupIds[g];
  Synchronization::Mutex::ScopedLock lock(mass_mutex);
  if (outcome.failed) writeErrorRow(id, outcome.stamp, outcome.number, outcome.message);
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
    qtk::vector<std::uint32_t> codes{qtk::stl_allocator<std::uint32_t>(m_allocator)};
    if (!writeGroupBlock(*s, *o, start, id, codes) && m_mergeFailure.empty()) m_mergeFailure = doesNotFit(id, *s);
  }
}

void MassProcessingBase::execute() {
  using Clock = std::chrono::steady_clock;
  auto millisSince = [](Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  };
  m_phaseTimes = PhaseTimes{};
  const Clock::time_point splitStart = Clock::now();
  m_emptyInput.clear();
  if (!splitInternalTables()) {
    KIB_TRACE(TRACE_KIB_MASS_PROCESSING_FUNCTIONS, 1) << "encounter error when splitting internal tables.";
    // A data table without rows is the caller's input, not an internal failure: it is
    // refused as the plain forms refuse it, with the empty-table error naming it.
    int number = kInternalNumber;
    std::string message = kSplitFailed;
    if (!m_emptyInput.empty()) {
      if (m_errorTable == nullptr) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_emptyInput);
      try {
        KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_emptyInput);
      } catch (const qtk::exception& e) {
        number = e.error_no();
        message = kibExceptionText(e);
      }
    }
    if (m_errorTable == nullptr) KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", kSplitFailed);
    Synchronization::Mutex::ScopedLock lock(mass_mutex);
    writeErrorRow(MASSIVE_PROCESSING_SPECIAL_GROUP_ID, kibTimestampNow(), number, message);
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
  SpareOutputs spares(m_allocator);  // outlives the outcomes and the merge
  kibRequireMemory(m_allocator, static_cast<long double>(groups) * (sizeof(GroupOutcome) + 1),
                   "the outcomes of " + std::to_string(groups) + " groups");
  qtk::vector<GroupOutcome> outcomes(m_allocator);
  outcomes.reserve(groups);
  for (std::size_t g = 0; g < groups; ++g) outcomes.emplace_back(m_allocator);
  OrderedMerge merge(*this, outcomes);
  merge.spares = &spares;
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
