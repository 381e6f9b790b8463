// The step-and-abort cycle of a coordinator that runs a worker entry on the
// partitions of a host table through the ZFNBase partition-runner slots, and
// the worker's side of it (its partition and state key).
//
// The coordinator owns its exchange tables; the cycle only calls the slots:
// assignRunId(), start() (the first step, on every partition of the data
// table), step() (every later step), finish() (the last step of a normal
// run). A missing slot or a non-zero answer aborts the run: the tables are
// prepared for the abort step (prepareAbort), AbortPartitionRun ends the
// workers (the host drops their states) and the family's error record is
// raised with "MSG" = the step's error text (and, when the abort itself
// fails, the separator and the abort's text). guarded(body) does the same
// for any host exception that leaves body after the run started, and then
// rethrows that exception unchanged. The run id and the error texts the
// host hands back live in the allocator the cycle is made with.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <ZFN/ZFNBase.h>
#include <qtk/allocator.h>
#include <qtk/exception.h>
#include <qtk/string.h>

namespace ZFN_KIB {

// How a family's cycle meets a missing slot and a failed run id.
struct PartitionStepPolicy {
  // The error text of a missing step slot (start, step, finish) and of a
  // missing abort slot; null keeps the run's last error text (so a missing
  // abort slot repeats the step's text after the separator).
  const char* missingSlot = "the host runs no partitions";
  const char* missingAbort = "the host cannot abort the run";
  // A run id that cannot be had ends the workers too (the abort step with
  // the empty run id) before the error is raised.
  bool abortFailedRunId = false;
};

class PartitionStepCycle {
public:
  using Record = qtk::impl::ErrorCodeImpl& (*)();

  using Policy = PartitionStepPolicy;

  // record: the family's error record (its template takes "MSG"); texts:
  // the allocator of the run id and the error texts (the library's when
  // not given).
  PartitionStepCycle(const ZFNBase& base, Record record, std::string abortSeparator);
  PartitionStepCycle(const ZFNBase& base, Record record, std::string abortSeparator, qtk::allocator& texts,
                     Policy policy = Policy());

  // Raises "assign uuid failed" when the slot is missing or fails (after
  // the abort step with Policy::abortFailedRunId; the tables must be set
  // then).
  void assignRunId();
  std::string_view runId() const { return m_runId; }

  // The tables passed to every step and the table that receives all
  // partitions' result rows.
  void setTables(std::vector<KoltCommonObjects::InternalTable*> inputs, KoltCommonObjects::InternalTable* output);
  // Fills the exchange tables for the abort step (default: all emptied).
  void setPrepareAbort(std::function<void()> prepare) { m_prepareAbort = std::move(prepare); }

  void start(const char* worker, const std::string& dataSchema, const std::string& dataTable,
             const std::string& cloneSchema, const std::string& cloneTable);
  void step();
  void finish();
  bool started() const { return m_started; }

  // Ends the workers and raises the record with MSG = message.
  [[noreturn]] void abort(const std::string& message);

  // Runs body; a host exception after start() ends the workers first (the
  // exception itself is rethrown when the abort succeeds).
  template <class F>
  void guarded(F&& body) {
    try {
      body();
    } catch (const qtk::exception& e) {
      if (!m_started) throw;
      abortAfter(e);
    }
  }

private:
  [[noreturn]] void abortAfter(const qtk::exception& e);
  bool endWorkers();
  // The text a host slot gave back, kept as the run's last error text.
  const qtk::string& keepError(const std::string& error);
  void call(ZFNPartitionStepFn ZFNBase::*slot);
  [[noreturn]] void raise(const std::string& message) const;

  const ZFNBase& m_base;
  Record m_record;
  std::string m_separator;
  qtk::string m_runId, m_error;
  std::vector<KoltCommonObjects::InternalTable*> m_inputs;
  KoltCommonObjects::InternalTable* m_output = nullptr;
  std::function<void()> m_prepareAbort;
  Policy m_policy;
  bool m_started = false;
};

// The worker's side: the partition the calling worker runs on (raises the
// record with the slot's error text when GetPartitionId is missing or
// fails) and the key of its state, "<run id>_<partition>".
int partitionOfRun(const ZFNBase& base, const std::string& runId, PartitionStepCycle::Record record);
std::string partitionStateKey(const std::string& runId, int partition);

}  // namespace ZFN_KIB
