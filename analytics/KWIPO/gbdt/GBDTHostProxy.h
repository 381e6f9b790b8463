// The coordinator's end of the distributed boosting steps: the run id, the
// three step tables (control, arguments, results) and the partition-runner
// cycle (PartitionStepCycle). Every step clears the tables, writes the
// control rows ("UUID", "STEP", then the step's own) and the argument rows,
// and has the host run the workers; a failing step ends the workers with
// "FINALIZE" through AbortPartitionRun and raises ERR_KIB_KWIPO_GBDT.
// The steps whose answers need merging across partitions (REFINE, the
// quantile summaries, the confusion matrix) are operations of their own.
// Result rows that name no record raise ERR_KIB_KWIPO_GBDT.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <ZFN/ZFNBase.h>
#include <qtk/allocator.h>
#include <qtk/smartptr_handle.h>

#include "KWIPO/gbdt/GBDTRecords.h"
#include "KWIPO/gbdt/QuantileSummary.h"
#include "Utilities/Kits/PartitionStepCycle.h"

namespace ZFN_KIB {
namespace kwipo {
namespace gbdt {

// One training column as the workers report it (dependent last).
struct DimInfo {
  std::int32_t kind = kContDouble;
  std::string name;
  std::vector<std::int32_t> intCategories;      // kind 2, ascending
  std::vector<std::string> textCategories;      // kind 3, ascending
  std::vector<double> contReplacements;         // kinds 0 and 1
  std::vector<std::uint64_t> cateReplacements;  // kinds 2 and 3
  std::uint64_t categoryCount() const {
    return kind == kCateInt ? intCategories.size() : kind == kCateText ? textCategories.size() : 0;
  }
};

// A control row: name, then an integer, a double or a text.
struct CtrlRow {
  std::string name;
  enum { Int, Double, Text } kind = Int;
  std::int64_t i = 0;
  double d = 0;
  std::string s;
  static CtrlRow ofInt(std::string n, std::int64_t v) { return {std::move(n), Int, v, 0, {}}; }
  static CtrlRow ofDouble(std::string n, double v) { return {std::move(n), Double, 0, v, {}}; }
  static CtrlRow ofText(std::string n, std::string v) { return {std::move(n), Text, 0, 0, std::move(v)}; }
};

class HostProxy {
public:
  // The run id and the error texts live in `texts` (the call's allocator).
  HostProxy(const ZFNBase& base, qtk::allocator& texts);

  // Assigns the run id and builds the step tables.
  void prepare();
  std::string_view uuid() const { return m_cycle.runId(); }

  // The argument table, cleared for the next step's rows.
  KoltCommonObjects::InternalTable* arguments() { return m_in.get(); }
  // The result rows of the last step.
  const KoltCommonObjects::InternalTable* results() const { return m_out.get(); }
  // Their first `count` columns read at once, into buffers kept from step to
  // step (valid until the next step).
  const StepColumns& resultColumns(std::size_t count);

  // LOAD (StartPartitionRun); the argument table is empty.
  void load(const std::vector<CtrlRow>& rows, const std::string& dataSchema, const std::string& dataTable,
            const std::string& cloneSchema, const std::string& cloneTable);
  // A step whose argument rows are already in arguments() (written after
  // beginStep()).
  void beginStep();
  void runStep(const std::string& step, const std::vector<CtrlRow>& rows = {});
  void finalize();

  void Refine(std::vector<DimInfo>& dims);
  // The partitions' summaries of each request merged, in request order (held
  // by the proxy until its next GenSummariesBySize, which reuses their room).
  std::span<const QuantileSummary> GenSummariesBySize(const std::vector<SummaryRequest>& requests, std::uint64_t size);
  std::vector<std::uint32_t> GetConfusionMatrix(std::uint64_t K);
  [[noreturn]] void CleanUp(const std::string& message) { m_cycle.abort(message); }

  // Runs body; a failure after LOAD ends the workers first.
  template <class F>
  void guarded(F&& body) {
    m_cycle.guarded(std::forward<F>(body));
  }

private:
  void writeControl(const std::string& step, const std::vector<CtrlRow>& rows, bool stepFirst);

  using TableRef = qtk::smartptr_handle<KoltCommonObjects::InternalTable>;
  PartitionStepCycle m_cycle;
  TableRef m_ctrl, m_in, m_out;
  // Kept from step to step, so that the steps' large buffers do not take
  // fresh memory every time: the read result columns and the summary rows'
  // keys and order.
  StepColumns m_results;
  std::vector<std::uint32_t> m_requestOf, m_order;
  std::vector<std::uint64_t> m_orderKey;
  // the merged summaries, as many as the most requests of a step so far
  std::vector<QuantileSummary> m_merged;
};

[[noreturn]] void coordinatorError(const std::string& msg);

}  // namespace gbdt
}  // namespace kwipo
}  // namespace ZFN_KIB
