// DISTRIBUTED_GBDT_WORKER: one step of a distributed run on one partition.
// The step's name and run id come from the control table; the partition's
// data and boosting state live in the host's state store under
// "<run id>_<partition>" from "LOAD" to "FINALIZE". "LOAD" reads the
// partition (the caller's table is not changed) and reports its columns'
// kinds and categories, "REFINE" recodes categories with the merged lists and
// reports medians and most frequent codes, "REPLACE_NULL" fills the nulls,
// "INIT" turns the loaded data into the boosting state; the boosting steps
// answer with sums, quantile summaries and histograms or apply splits and
// leaf weights. Every malformed or out-of-order step raises
// ERR_KIB_KWIPO_GBDT_WORKER.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <ZFN/ZFNBase.h>
#include <qtk/allocator.h>
#include <qtk/containers.h>
#include <qtk/string.h>

#include "KWIPO/gbdt/GBDTWorker.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace kwipo {
namespace gbdt {

// A partition as loaded: one entry per kept column, dependent last; only rows
// whose dependent value is not null. Held in the allocator it is made with
// (the state's).
struct SemiData {
  struct Column {
    explicit Column(qtk::allocator& allocator) : cont(allocator), cate(allocator), text(allocator), nulls(allocator) {}
    std::int32_t kind = kContDouble;
    std::string name;
    qtk::vector<double> cont;         // kinds 0 and 1
    qtk::vector<std::int32_t> cate;   // kinds 2 and 3 (the integer values, codes after REFINE)
    qtk::vector<qtk::string> text;    // kind 3
    qtk::vector<std::uint8_t> nulls;  // 1 = the value was null
    std::uint64_t categoryCount = 0;  // after REFINE
    bool dropped = false;
  };
  explicit SemiData(qtk::allocator& allocator) : columns(allocator) {}
  std::uint64_t rowCount = 0;
  qtk::vector<Column> columns;
  bool refined = false, replaced = false;
};

// Both parts are made in the state's allocator and freed into it.
class State final : public ZFNState {
public:
  explicit State(qtk::allocator& allocator) { m_allocator = &allocator; }
  ~State() override = default;
  qtk::allocator& allocator() const { return *m_allocator; }
  qtk::smart_ptr<SemiData> data;      // from LOAD until INIT
  qtk::smart_ptr<WorkerBase> worker;  // from INIT on
};

class WorkerProxy {
public:
  WorkerProxy(const ZFNBase& base, const KoltCommonObjects::InternalTable* data,
              const KoltCommonObjects::InternalTable* control, const KoltCommonObjects::InternalTable* arguments,
              KoltCommonObjects::InternalTable* result)
      : m_base(base),
        m_data(data),
        m_control(control),
        m_args(arguments),
        m_argColumns(arguments, 6),
        m_result(result) {}
  void execute();

  static double GetMedian(std::span<const std::uint64_t> idx, std::span<const double> values, std::size_t b,
                          std::size_t e);

private:
  void BuildSemiData(State& state);
  void RefineSemiData(SemiData& d);
  void ReplaceNull(SemiData& d);
  void Init(State& state);
  void InitIteration(WorkerBase& w);
  void GenSummaries(const WorkerBase& w);
  void GenContBins(const WorkerBase& w);
  // The bins are asked of `allocator` before they are made: a request may
  // ask for more bins than its column has categories.
  void GenCateBins(const WorkerBase& w, const qtk::allocator& allocator);
  void Split(WorkerBase& w);
  void AssignWeights(WorkerBase& w);
  void Confusion(const WorkerBase& w);

  std::int64_t argInt(std::size_t col, std::uint64_t row) const;
  std::uint64_t argIndex(std::size_t col, std::uint64_t row, std::uint64_t bound, const char* what) const;

  const ZFNBase& m_base;
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_control;
  const KoltCommonObjects::InternalTable* m_args;
  const StepColumns m_argColumns;  // the argument table's number columns, read at once
  KoltCommonObjects::InternalTable* m_result;
  // the call's named allocator, for the step's temporaries
  qtk::allocator* m_allocator = nullptr;
  int m_partition = -1;
  std::string m_key;
};

}  // namespace gbdt
}  // namespace kwipo
}  // namespace ZFN_KIB
