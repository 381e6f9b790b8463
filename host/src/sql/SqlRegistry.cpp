// The registry of SQL-visible tables and procedure providers, and the
// per-partition run of a catalogue entry on the job executor.
#include "zfnhost/SqlRegistry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <thread>

#include "Execution/JobExecutor.h"
#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "qtk/exception.h"
#include "qtk/throw.h"
#include "zfnhost/PluginLoader.h"
#include "zfnhost/TableIO.h"
#include "zfnhost/TableLayout.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace zfnhost {

namespace {

TableRef refTo(InternalTable* t) {
  TableRef r;
  if (t) {
    t->addReference();
    r.adopt(t);
  }
  return r;
}

std::string entryProperty(const CatalogueEntry& e, const std::string& key) {
  for (const auto& [k, v] : e.properties)
    if (k == key) return v;
  return {};
}

}  // namespace

InternalTable* RegisteredTable::whole() const {
  InternalTable* out = nullptr;
  if (partitions.empty()) return InternalTable::create(name);
  out = partitions.front()->clone();
  out->setName(name);
  for (size_t k = 1; k < partitions.size(); ++k) appendRows(out, partitions[k].get());
  return out;
}

// Never destroyed: a plug-in handle held in a static object of the caller
// may be released after this unit's statics are gone, and still unregisters.
SqlRegistry& SqlRegistry::instance() {
  static auto* registry = new SqlRegistry();
  return *registry;
}

void SqlRegistry::registerTable(const std::string& schema, const std::string& name,
                                const std::vector<InternalTable*>& partitions) {
  auto t = std::make_shared<RegisteredTable>();
  t->schema = schema;
  t->name = name;
  for (InternalTable* p : partitions) {
    if (!p) qtk::impl::throw_invalid_argument(__FILE__, __LINE__, "a partition of " + schema + "." + name + " is null");
    if (p->getColumnCount() != partitions.front()->getColumnCount())
      qtk::impl::throw_invalid_argument(__FILE__, __LINE__,
                                        "the partitions of " + schema + "." + name + " differ in their columns");
    t->partitions.push_back(refTo(p));
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_tables.erase(std::remove_if(m_tables.begin(), m_tables.end(),
                                [&](const auto& x) { return x->schema == schema && x->name == name; }),
                 m_tables.end());
  m_tables.push_back(std::move(t));
}

void SqlRegistry::registerPartitioned(const std::string& schema, const std::string& name, const InternalTable* table,
                                      size_t partitionColumn) {
  if (partitionColumn == InternalTable::npos || partitionColumn >= table->getColumnCount()) {
    TableRef copy;
    copy.adopt(table->clone());
    registerTable(schema, name, {copy.get()});
    return;
  }
  std::vector<std::string> order;
  std::map<std::string, std::vector<uint64_t>> rows;
  const ColumnBase* key = table->getColumn(partitionColumn);
  std::string v;
  for (uint64_t r = 0; r < table->size64(); ++r) {
    v.clear();
    key->get(r, v);
    auto [it, fresh] = rows.try_emplace(v);
    if (fresh) order.push_back(v);
    it->second.push_back(r);
  }
  std::vector<TableRef> parts;
  std::vector<InternalTable*> raw;
  for (const auto& id : order) {
    TableRef part;
    part.adopt(InternalTable::create(name));
    for (size_t c = 0; c < table->getColumnCount(); ++c) {
      const ColumnBase* src = table->getColumn(c);
      ColumnBase* col =
          ColumnBase::create(std::string_view(src->getName().data(), src->getName().size()), src->getTypeDefinition());
      const auto& list = rows[id];
      col->resize(list.size());
      for (size_t i = 0; i < list.size(); ++i) src->writeTo(list[i], 1, *col, i);
      part->addColumnNoAddRef(col);
    }
    raw.push_back(part.get());
    parts.push_back(std::move(part));
  }
  registerTable(schema, name, raw);
}

bool SqlRegistry::dropTable(const std::string& schema, const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const size_t before = m_tables.size();
  m_tables.erase(std::remove_if(m_tables.begin(), m_tables.end(),
                                [&](const auto& x) { return x->schema == schema && x->name == name; }),
                 m_tables.end());
  return m_tables.size() != before;
}

std::vector<std::string> SqlRegistry::schemasOf(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> out;
  for (const auto& t : m_tables)
    if (t->name == name) out.push_back(t->schema);
  return out;
}

std::shared_ptr<const RegisteredTable> SqlRegistry::find(const std::string& schema, const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& t : m_tables)
    if (t->schema == schema && t->name == name) return t;
  return nullptr;
}

void SqlRegistry::clearTables() {
  std::vector<std::shared_ptr<const RegisteredTable>> gone;
  std::lock_guard<std::mutex> lock(m_mutex);
  gone.swap(m_tables);
}

size_t SqlRegistry::tableCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_tables.size();
}

void SqlRegistry::addProvider(const Plugin* plugin) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (std::find(m_providers.begin(), m_providers.end(), plugin) == m_providers.end()) m_providers.push_back(plugin);
}

void SqlRegistry::removeProvider(const Plugin* plugin) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_providers.erase(std::remove(m_providers.begin(), m_providers.end(), plugin), m_providers.end());
}

const Plugin* SqlRegistry::providerOfEntry(const std::string& name, const CatalogueEntry*& entry) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const Plugin* p : m_providers)
    if ((entry = p->find(name)) != nullptr) return p;
  entry = nullptr;
  return nullptr;
}

const Plugin* SqlRegistry::providerOfProcedure(const std::string& procedure, const CatalogueEntry*& entry) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const Plugin* p : m_providers)
    for (const auto& e : p->catalogue())
      if (entryProperty(e, "ANY_PROCEDURE_NAME") == procedure) {
        entry = &e;
        return p;
      }
  entry = nullptr;
  return nullptr;
}

namespace {

// The first `add` rows of src (fewer when it is shorter) into rows base ..
// of dst, which has them already.
void appendColumnRows(ColumnBase* dst, const ColumnBase* src, uint64_t base, uint64_t add) {
  const uint64_t have = std::min<uint64_t>(src->size64(), add);
  if (have > 0 && !src->writeTo(0, have, *dst, base)) {
    // different types: cell by cell through text or number
    for (uint64_t r = 0; r < have; ++r) {
      if (src->isNull(r)) {
        dst->setNull(base + r);
        continue;
      }
      double d = 0;
      std::string s;
      if (src->get(r, d))
        dst->set(base + r, d);
      else if (src->get(r, s))
        dst->set(base + r, std::string_view(s));
    }
  }
}

}  // namespace

void appendRows(InternalTable* to, const InternalTable* from) {
  if (to->getColumnCount() == 0)
    for (size_t c = 0; c < from->getColumnCount(); ++c) {
      const ColumnBase* src = from->getColumn(c);
      to->addColumnNoAddRef(
          ColumnBase::create(std::string_view(src->getName().data(), src->getName().size()), src->getTypeDefinition()));
    }
  const uint64_t base = to->size64(), add = from->size64();
  if (add == 0) return;
  to->resize(base + add);
  for (size_t c = 0; c < to->getColumnCount() && c < from->getColumnCount(); ++c) {
    ColumnBase* dst = to->getColumn(c);
    dst->resize(base + add);
    appendColumnRows(dst, from->getColumn(c), base, add);
  }
}

namespace {

// The bodies of one runAsJobs: how many have begun and ended, and the
// thread that waits for them.
struct JobsProgress {
  size_t count = 0;
  std::atomic<size_t> started{0}, done{0};
  std::thread::id caller;
};

// One body of runAsJobs, run as a host job. When the thread that waits for
// the bodies ends one and every other one has begun, it waits a little for
// them before it goes back to the job wait: the bodies of a step end close
// together, and a thread put to sleep and woken again costs more than that.
class PartitionRunJob final : public Execution::JobNode {
public:
  PartitionRunJob(qtk::allocator& a, int inheritance, const std::function<void()>* body, JobsProgress* progress)
      : JobNode(a, inheritance), m_body(body), m_progress(progress) {}
  void run(Execution::Context&, Execution::JobObject&) override {
    m_progress->started.fetch_add(1);
    (*m_body)();
    m_progress->done.fetch_add(1, std::memory_order_release);
    if (std::this_thread::get_id() != m_progress->caller || m_progress->started.load() < m_progress->count) return;
    constexpr auto kWait = std::chrono::microseconds(500);
    const auto until = std::chrono::steady_clock::now() + kWait;
    for (unsigned i = 1; m_progress->done.load(std::memory_order_acquire) < m_progress->count; ++i)
      if (i % 64 == 0 && std::chrono::steady_clock::now() > until) break;
  }
  void getMethod(std::ostream& os) const override { os << "zfnhost::PartitionRunJob"; }

private:
  const std::function<void()>* m_body;
  JobsProgress* m_progress;
};

// Runs every body (none may throw) as a host job of one context and waits
// for all of them.
void runAsJobs(const char* contextName, const std::vector<std::function<void()>>& bodies) {
  Execution::JobExecutor& executor = Execution::JobExecutor::getInstance();
  Execution::JobContext* context = executor.createContext(contextName);
  qtk::allocator& alloc = KoltCommonObjects::getItabAllocator();
  JobsProgress progress;
  progress.count = bodies.size();
  progress.caller = std::this_thread::get_id();
  try {
    for (const auto& body : bodies) {
      auto* node = qtk::create_refcounted<PartitionRunJob>(alloc, 0, &body, &progress);
      Execution::JobObjectForHandle* job = executor.createJob(node, 0);
      context->addJob(job, 0);
      job->release();
    }
    context->startExecution(4, 3);
    context->waitFinalize();
  } catch (...) {
    context->release();
    throw;
  }
  context->release();
}

// appendRows of every table of `from` in turn, the columns filled side by
// side in host jobs: each column grows once and takes every table's rows at
// their place. The first column grows to the whole row count; another one
// only as far as the tables' columns hold cells (a cell past a column's end
// reads as NULL, as it did in its table), so that a column no table wrote
// costs nothing and gets no job. Few cells in all are copied on the calling
// thread, one column after the other. A table whose columns are not all
// distinct is filled by appendRows itself. A column of `from` that nothing
// else holds (its table and itself referenced once) is emptied by its job
// once copied, so that the tables' cells are dropped side by side too.
void appendRowsInJobs(InternalTable* to, const std::vector<InternalTable*>& from) {
  constexpr uint64_t kCellsInJobs = 16384;
  size_t first = 0;
  if (to->getColumnCount() == 0 && !from.empty()) appendRows(to, from[first++]);  // makes the columns
  std::vector<ColumnBase*> cols;
  for (size_t c = 0; c < to->getColumnCount(); ++c) cols.push_back(to->getColumn(c));
  std::vector<ColumnBase*> unique(cols);
  std::sort(unique.begin(), unique.end());
  if (cols.size() < 2 || std::adjacent_find(unique.begin(), unique.end()) != unique.end()) {
    for (size_t k = first; k < from.size(); ++k) appendRows(to, from[k]);
    return;
  }
  const uint64_t base = to->size64();
  std::vector<uint64_t> at(from.size() + 1, base);
  for (size_t k = first; k < from.size(); ++k) at[k + 1] = at[k] + from[k]->size64();
  if (at.back() == base) return;
  // per column its new end and the cells it takes
  std::vector<uint64_t> ends(cols.size()), cells(cols.size(), 0);
  uint64_t allCells = 0;
  for (size_t c = 0; c < cols.size(); ++c) {
    ends[c] = c == 0 ? at.back() : base;
    for (size_t k = first; k < from.size(); ++k) {
      if (c >= from[k]->getColumnCount()) continue;
      const uint64_t have = std::min(from[k]->getColumn(c)->size64(), at[k + 1] - at[k]);
      if (have == 0) continue;
      ends[c] = std::max(ends[c], at[k] + have);
      cells[c] += have;
    }
    allCells += cells[c];
  }
  std::vector<std::exception_ptr> failed(cols.size());
  auto fill = [&](size_t c) {
    try {
      ColumnBase* dst = cols[c];
      if (ends[c] > dst->size64()) dst->resize(ends[c]);
      for (size_t k = first; k < from.size() && cells[c] != 0; ++k) {
        if (c >= from[k]->getColumnCount()) continue;
        ColumnBase* src = from[k]->getColumn(c);
        appendColumnRows(dst, src, at[k], at[k + 1] - at[k]);
        if (from[k]->getReferenceCount() == 1 && src->getReferenceCount() == 1) src->clear();
      }
    } catch (...) {
      failed[c] = std::current_exception();
    }
  };
  std::vector<std::function<void()>> bodies;
  for (size_t c = 0; c < cols.size(); ++c) {
    if (cells[c] == 0 || allCells < kCellsInJobs)
      fill(c);
    else
      bodies.emplace_back([&fill, c] { fill(c); });
  }
  if (!bodies.empty()) runAsJobs("zfnhost::appendRows", bodies);
  for (const auto& e : failed)
    if (e) std::rethrow_exception(e);
}

// The lane a thread takes first (see runPartitionsInLanes); -1 until the
// thread has run one.
thread_local int t_partitionLane = -1;
std::atomic<int> g_nextPartitionLane{0};

// Runs the bodies of the partitions in as many jobs as the executor has
// threads (a lane each: partitions j, j + lanes, ...). A thread takes the
// lane it took before where it is free, so that a partition runs on the same
// thread from one step to the next and finds its state in that core's cache;
// a thread that finds its lane taken runs another free one, so a late thread
// leaves nothing undone.
void runPartitionsInLanes(const std::vector<std::function<void()>>& bodies) {
  const size_t lanes =
      std::min<size_t>(bodies.size(), std::max(1u, Execution::JobExecutor::getInstance().concurrencyHint()));
  if (lanes < 2) {
    for (const auto& body : bodies) body();
    return;
  }
  std::vector<std::atomic<bool>> taken(lanes);
  for (auto& t : taken) t.store(false);
  auto runLane = [&] {
    if (t_partitionLane < 0) t_partitionLane = g_nextPartitionLane.fetch_add(1);
    size_t lane = static_cast<size_t>(t_partitionLane) % lanes;
    for (size_t i = 0; i < lanes && taken[lane].exchange(true); ++i) lane = (lane + 1) % lanes;
    for (size_t k = lane; k < bodies.size(); k += lanes) bodies[k]();
  };
  std::vector<std::function<void()>> laneBodies(lanes, runLane);
  runAsJobs("zfnhost::runEntryPerPartition", laneBodies);
}

}  // namespace

void runEntryPerPartition(const Plugin& plugin, const CatalogueEntry& entry, const std::vector<TableRef>& partitions,
                          const std::vector<InternalTable*>& inputs, const std::vector<InternalTable*>& outputTemplates,
                          const std::vector<InternalTable*>& results, const std::function<void(size_t)>& beforeRun) {
  const size_t parts = partitions.size();
  std::vector<std::vector<TableRef>> outputs(parts);
  std::vector<CallOutcome> outcomes(parts);
  std::vector<std::string> setupErrors(parts);
  std::vector<std::function<void()>> bodies(parts);
  for (size_t k = 0; k < parts; ++k) {
    bodies[k] = [&, k] {
      try {
        if (beforeRun) beforeRun(k);
        CallArgs args;
        std::map<std::string, Layout> layouts;
        size_t nextInput = 0, nextOutput = 0;
        std::vector<size_t> outCells;
        for (const Parameter& p : entry.parameters) {
          if (!p.table) {
            qtk::impl::throw_invalid_argument(__FILE__, __LINE__,
                                              entry.name + ": only table parameters can run per partition");
          }
          if (p.input) {
            InternalTable* t = nextInput == 0 ? partitions[k].get() : inputs.at(nextInput - 1);
            ++nextInput;
            t->addReference();
            args.addTable(t);
            layouts[p.name] = tableLayout(t);
          } else {
            const size_t idx = static_cast<size_t>(&p - entry.parameters.data());
            InternalTable* out = nullptr;
            if (nextOutput < outputTemplates.size() && outputTemplates[nextOutput] != nullptr)
              out = createTable(p.name, tableLayout(outputTemplates[nextOutput]));
            else
              out = createTable(p.name, deriveOutputLayout(entry, idx, layouts));
            ++nextOutput;
            outCells.push_back(args.addTable(out));
          }
        }
        outcomes[k] = plugin.call(entry.name, args);
        for (size_t c : outCells) {
          InternalTable* t = args.table(c);
          outputs[k].push_back(refTo(t));
        }
      } catch (const qtk::exception& e) {
        setupErrors[k] = e.what();
      } catch (const std::exception& e) {
        setupErrors[k] = e.what();
      } catch (...) {
        // the body runs as a host job, which must not throw
        setupErrors[k] = "a partition run failed with an exception of an unknown type";
      }
    };
  }
  runPartitionsInLanes(bodies);
  for (size_t k = 0; k < parts; ++k) {
    if (!setupErrors[k].empty()) qtk::impl::throw_invalid_argument(__FILE__, __LINE__, setupErrors[k]);
    if (!outcomes[k].ok()) qtk::impl::throw_invalid_argument(__FILE__, __LINE__, outcomes[k].message);
  }
  // every result gets the partitions' rows in partition order
  for (size_t j = 0; j < results.size(); ++j) {
    if (results[j] == nullptr) continue;
    std::vector<InternalTable*> from;
    for (size_t k = 0; k < parts; ++k)
      if (j < outputs[k].size()) from.push_back(outputs[k][j].get());
    appendRowsInJobs(results[j], from);
  }
}

bool parseSqlIdentifier(const std::string& text, std::string& unquoted) {
  unquoted.clear();
  if (text.empty()) return false;
  if (text.front() == '"') {
    if (text.size() < 3 || text.back() != '"') return false;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
      if (text[i] != '"') {
        unquoted += text[i];
        continue;
      }
      if (i + 2 < text.size() && text[i + 1] == '"') {
        unquoted += '"';
        ++i;
        continue;
      }
      return false;
    }
    return true;
  }
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(text.front())) return false;
  for (char c : text)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '#' && c != '$') return false;
  unquoted = text;
  return true;
}

}  // namespace zfnhost
