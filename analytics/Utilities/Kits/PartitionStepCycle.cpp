/*
 * Runs a worker entry on the partitions of a host table by calling the function slots of ZFNBase,
 * and turns a missing slot or a non-zero answer into a raised error record. The steps and the
 * abort share the run id, the input and output tables and the last error text, so run id and
 * tables have to be set before the first step. m_started tells guarded whether workers may still
 * have to be ended: start sets it, finish and endWorkers clear it.
 */
#include "Utilities/Kits/PartitionStepCycle.h"

#include <KoltCommonObjects/InternalTable.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

PartitionStepCycle::PartitionStepCycle(const ZFNBase& base, Record record, std::string abortSeparator)
    : PartitionStepCycle(base, record, std::move(abortSeparator), getGlobalKIBAllocator()) {}

PartitionStepCycle::PartitionStepCycle(const ZFNBase& base, Record record, std::string abortSeparator,
                                       qtk::allocator& texts, Policy policy)
    : m_base(base),
      m_record(record),
      m_separator(std::move(abortSeparator)),
      m_runId(qtk::stl_allocator<char>(texts)),
      m_error(qtk::stl_allocator<char>(texts)),
      m_policy(policy) {}

const qtk::string& PartitionStepCycle::keepError(const std::string& error) {
  m_error.assign(error.data(), error.size());
  return m_error;
}

void PartitionStepCycle::raise(const std::string& message) const {
  impl_kib::raise(__FILE__, __LINE__, m_record(), true, "MSG", message);
}

void PartitionStepCycle::assignRunId() {
  std::string id;
  // An empty id counts as a failure even when the slot answers 0, since every later call names the
  // run by it.
  if (m_base.AssignRunId == nullptr || m_base.AssignRunId(id) != 0 || id.empty()) {
    if (!m_policy.abortFailedRunId) raise("assign uuid failed");
    abort(keepError("assign uuid failed").std_string());
  }
  m_runId.assign(id.data(), id.size());
}

void PartitionStepCycle::setTables(std::vector<InternalTable*> inputs, InternalTable* output) {
  m_inputs = std::move(inputs);
  m_output = output;
}

void PartitionStepCycle::start(const char* worker, const std::string& dataSchema, const std::string& dataTable,
                               const std::string& cloneSchema, const std::string& cloneTable) {
  std::string error;
  if (m_base.StartPartitionRun == nullptr) {
    // No worker has been asked to run yet, so the error is raised without the abort step; a policy
    // with a null text goes through abort instead.
    if (m_policy.missingSlot != nullptr) raise(m_policy.missingSlot);
    m_started = true;
    abort(m_error.std_string());
  }
  // Set before the slot is called, so that an exception leaving the slot itself inside guarded
  // still ends the workers.
  m_started = true;
  if (m_base.StartPartitionRun("ZFNKIB", worker, dataSchema.c_str(), dataTable.c_str(), cloneSchema.c_str(),
                               cloneTable.c_str(), m_runId.c_str(), m_inputs.data(),
                               static_cast<std::uint32_t>(m_inputs.size()), m_output, error) != 0)
    abort(keepError(error).std_string());
}

void PartitionStepCycle::call(ZFNPartitionStepFn ZFNBase::*slot) {
  const ZFNPartitionStepFn fn = m_base.*slot;
  std::string error;
  if (fn == nullptr)
    abort(m_policy.missingSlot != nullptr ? std::string(m_policy.missingSlot) : m_error.std_string());
  else if (fn(m_runId.c_str(), m_inputs.data(), static_cast<std::uint32_t>(m_inputs.size()), m_output, error) != 0)
    abort(keepError(error).std_string());
}

void PartitionStepCycle::step() { call(&ZFNBase::RunPartitionStep); }

void PartitionStepCycle::finish() {
  call(&ZFNBase::FinishPartitionRun);
  // Reached after a successful last step only, as abort does not return. An exception later in a
  // guarded body is then rethrown without an abort step.
  m_started = false;
}

bool PartitionStepCycle::endWorkers() {
  // Cleared first: the exception that abort raises afterwards passes through guarded without
  // ending the workers a second time.
  m_started = false;
  if (m_prepareAbort) {
    m_prepareAbort();
  } else {
    for (InternalTable* t : m_inputs)
      if (t != nullptr) t->resize(0);
    if (m_output != nullptr) m_output->resize(0);
  }
  if (m_base.AbortPartitionRun == nullptr) {
    if (m_policy.missingAbort != nullptr) keepError(m_policy.missingAbort);
    return false;
  }
  std::string error;
  const bool ended = m_base.AbortPartitionRun(m_runId.c_str(), m_inputs.data(),
                                              static_cast<std::uint32_t>(m_inputs.size()), m_output, error) == 0;
  if (!ended) keepError(error);
  return ended;
}

void PartitionStepCycle::abort(const std::string& message) {
  // endWorkers may overwrite m_error, so the step's own text is copied before it runs.
  const std::string kept = message;
  if (!endWorkers()) raise(kept + m_separator + m_error.std_string());
  raise(kept);
}

void PartitionStepCycle::abortAfter(const qtk::exception& e) {
  if (!endWorkers()) raise(kibExceptionText(e) + m_separator + m_error.std_string());
  // Rethrows the exception being handled, which works because guarded calls this from its catch
  // block; outside a handler it would terminate the program.
  throw;
}

int partitionOfRun(const ZFNBase& base, const std::string& runId, PartitionStepCycle::Record record) {
  // Starting at -1 makes a slot that answers 0 without setting a partition end in the raise below.
  int partition = -1;
  std::string error;
  if (base.GetPartitionId == nullptr) error = "the host runs no partitions";
  if (base.GetPartitionId == nullptr || base.GetPartitionId(runId.c_str(), partition, error) != 0 || partition < 0)
    impl_kib::raise(__FILE__, __LINE__, record(), true, "MSG", error);
  return partition;
}

std::string partitionStateKey(const std::string& runId, int partition) {
  return runId + "_" + std::to_string(partition);
}

}  // namespace ZFN_KIB
