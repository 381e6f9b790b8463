// The partition runner behind the six ZFNBase slots: a run is started on the
// partitions of a registered table and keeps them until it is finished or
// aborted; every step runs the worker entry once per partition on the job
// executor (zfnhost::runEntryPerPartition) with the step's input tables and
// a fresh output table of the output's columns, and appends the runs' rows
// to the output in partition order. A worker learns its partition through
// GetPartitionId. Aborting a run removes the states its workers keep under
// "<run id>_<partition>". A test setting returns the rows of every step
// shuffled (zfnhost::test::setShuffledPartitionResults).
#include <algorithm>
#include <atomic>
#include <map>
#include <numeric>
#include <random>
#include <mutex>
#include <string>

#include <uuid/uuid.h>

#include "KoltCommonObjects/InternalTable.h"
#include "ZFN/ZFNBase.h"
#include "qtk/exception.h"
#include "zfnhost/PluginLoader.h"
#include "zfnhost/SqlRegistry.h"
#include "zfnhost/TestHooks.h"

using KoltCommonObjects::InternalTable;

namespace zfnhost {
namespace detail {
const ZFNStateServices& stateServices();
void* stateStoreHost();
}  // namespace detail

namespace {

struct PartitionRun {
  const Plugin* plugin = nullptr;
  const CatalogueEntry* entry = nullptr;
  std::vector<TableRef> partitions;
};

std::mutex g_runMutex;
std::map<std::string, std::shared_ptr<PartitionRun>> g_runs;

struct CurrentPartition {
  std::string runId;
  int partition = -1;
};
thread_local CurrentPartition t_current;

std::atomic<uint64_t> g_shuffleSeed{0};
std::atomic<uint64_t> g_shuffleStep{0};

// The rows of `table` in an order drawn from the shuffle seed.
void shuffleRows(InternalTable* table) {
  const uint64_t n = table->size64();
  if (n < 2) return;
  std::vector<uint64_t> order(n);
  std::iota(order.begin(), order.end(), uint64_t{0});
  std::mt19937_64 gen(g_shuffleSeed.load() * 0x9E3779B97F4A7C15ull + g_shuffleStep.fetch_add(1));
  std::shuffle(order.begin(), order.end(), gen);
  TableRef copy;
  copy.adopt(table->clone());
  // a column that ends before the table's last row: its missing cells NULL
  table->resize(n);
  for (size_t c = 0; c < table->getColumnCount(); ++c)
    for (uint64_t r = 0; r < n; ++r)
      if (!copy->getColumn(c)->writeTo(order[r], 1, *table->getColumn(c), r)) table->getColumn(c)->setNull(r);
}

std::shared_ptr<PartitionRun> findRun(const char* runId) {
  std::lock_guard<std::mutex> lock(g_runMutex);
  auto it = g_runs.find(runId ? runId : "");
  return it == g_runs.end() ? nullptr : it->second;
}

// One step of a run; false with `error` filled on failure.
bool runStep(const std::string& runId, const PartitionRun& run, InternalTable* const* inputs, uint32_t inputCount,
             InternalTable* output, std::string& error) {
  try {
    if (output == nullptr) {
      error = "the step has no output table";
      return false;
    }
    std::vector<InternalTable*> in(inputs, inputs + inputCount);
    output->resize(0);
    runEntryPerPartition(*run.plugin, *run.entry, run.partitions, in, {output}, {output}, [runId](size_t k) {
      t_current.runId = runId;
      t_current.partition = static_cast<int>(k);
    });
    if (g_shuffleSeed.load() != 0) shuffleRows(output);
    return true;
  } catch (const qtk::exception& e) {
    error = e.what();
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown failure of a partition run";
  }
  return false;
}

int assignRunId(std::string& runId) {
  uuid_t u;
  uuid_generate(u);
  char text[37];
  uuid_unparse_lower(u, text);
  runId = text;
  return 0;
}

int startPartitionRun(const char* component, const char* workerName, const char* dataSchema, const char* dataTable,
                      const char*, const char*, const char* runId, InternalTable* const* inputs, uint32_t inputCount,
                      InternalTable* output, std::string& error) {
  const std::string id = runId ? runId : "";
  if (id.empty()) {
    error = "a partition run needs a run id";
    return 1;
  }
  auto data = SqlRegistry::instance().find(dataSchema ? dataSchema : "", dataTable ? dataTable : "");
  if (!data) {
    error =
        std::string("table ") + (dataSchema ? dataSchema : "") + "." + (dataTable ? dataTable : "") + " does not exist";
    return 1;
  }
  auto run = std::make_shared<PartitionRun>();
  run->plugin = SqlRegistry::instance().providerOfEntry(workerName ? workerName : "", run->entry);
  if (!run->plugin) {
    error = std::string("no plug-in of ") + (component ? component : "") + " has the function " +
            (workerName ? workerName : "");
    return 1;
  }
  run->partitions = data->partitions;
  {
    std::lock_guard<std::mutex> lock(g_runMutex);
    if (!g_runs.emplace(id, run).second) {
      error = "run " + id + " exists already";
      return 1;
    }
  }
  return runStep(id, *run, inputs, inputCount, output, error) ? 0 : 1;
}

int runPartitionStep(const char* runId, InternalTable* const* inputs, uint32_t inputCount, InternalTable* output,
                     std::string& error) {
  auto run = findRun(runId);
  if (!run) {
    error = std::string("run ") + (runId ? runId : "") + " does not exist";
    return 1;
  }
  return runStep(runId, *run, inputs, inputCount, output, error) ? 0 : 1;
}

void forgetRun(const char* runId) {
  std::lock_guard<std::mutex> lock(g_runMutex);
  g_runs.erase(runId ? runId : "");
}

int finishPartitionRun(const char* runId, InternalTable* const* inputs, uint32_t inputCount, InternalTable* output,
                       std::string& error) {
  auto run = findRun(runId);
  if (!run) {
    error = std::string("run ") + (runId ? runId : "") + " does not exist";
    return 1;
  }
  const bool ok = runStep(runId, *run, inputs, inputCount, output, error);
  forgetRun(runId);
  return ok ? 0 : 1;
}

int abortPartitionRun(const char* runId, InternalTable* const*, uint32_t, InternalTable*, std::string& error) {
  auto run = findRun(runId);
  if (!run) {
    error = std::string("run ") + (runId ? runId : "") + " does not exist";
    return 1;
  }
  const ZFNStateServices& svc = detail::stateServices();
  for (size_t k = 0; k < run->partitions.size(); ++k) {
    const std::string stateId = std::string(runId) + "_" + std::to_string(k);
    ZFNStateTicket* t = svc.acquire(detail::stateStoreHost(), stateId.c_str(), true);
    if (t != nullptr && !svc.remove(t)) svc.release(t);
  }
  forgetRun(runId);
  return 0;
}

int getPartitionId(const char* runId, int& partition, std::string& error) {
  if (t_current.partition < 0 || t_current.runId != (runId ? runId : "")) {
    error = std::string("the caller runs no partition of run ") + (runId ? runId : "");
    return 1;
  }
  partition = t_current.partition;
  return 0;
}

}  // namespace

namespace test {
void setShuffledPartitionResults(uint64_t seed) { g_shuffleSeed.store(seed); }
}  // namespace test

void installPartitionRunner(ZFNBase* base) {
  base->AssignRunId = &assignRunId;
  base->StartPartitionRun = &startPartitionRun;
  base->RunPartitionStep = &runPartitionStep;
  base->FinishPartitionRun = &finishPartitionRun;
  base->AbortPartitionRun = &abortPartitionRun;
  base->GetPartitionId = &getPartitionId;
}

}  // namespace zfnhost
