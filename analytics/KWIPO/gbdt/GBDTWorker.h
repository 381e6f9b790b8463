// The boosting state of one partition of a distributed run: its columns, the
// row sample of the running iteration, every row's gradient, hessian and
// score per tree, and per tree the row order with the leaves grown so far
// (a leaf is a contiguous range of the row order, its sampled rows first).
// The coordinator names leaves by their position in a tree's leaf list; a
// split replaces a leaf by its left and then its right child.
//
// Every request is checked against the worker's trees, leaves and columns;
// a request that names none of them raises ERR_KIB_KWIPO_GBDT_WORKER.
#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <utility>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>

#include "KWIPO/gbdt/GBDTRecords.h"
#include "KWIPO/gbdt/QuantileSummary.h"
#include "Utilities/Matrix/HugePageArena.h"

namespace ZFN_KIB {
namespace kwipo {
namespace gbdt {

// The loaded, recoded and null-replaced columns a worker starts from, in
// the allocator they are made with (the worker keeps them there).
struct WorkerColumns {
  WorkerColumns() = default;
  explicit WorkerColumns(qtk::allocator& allocator) : kinds(allocator), cont(allocator), cate(allocator) {}
  std::uint64_t rowCount = 0;
  qtk::vector<std::int32_t> kinds;               // one per column, dependent last
  qtk::vector<qtk::vector<double>> cont;         // values of kinds 0 and 1 (empty otherwise)
  qtk::vector<qtk::vector<std::uint32_t>> cate;  // codes of kinds 2 and 3 (empty otherwise)
};

class WorkerBase {
public:
  struct Leaf {
    std::uint64_t begin = 0, sampledEnd = 0, end = 0;
  };
  // the worker's per-row arrays, taken from its arena
  template <class T>
  using Array = std::pmr::vector<T>;
  // the small lists that change with every split, in the worker's allocator
  template <class T>
  using List = qtk::vector<T>;
  struct PartialTree {
    Array<std::uint64_t> rows;
    List<Leaf> leaves;
  };

  virtual ~WorkerBase() = default;

  // task: 1 least squares, 2 logistic, 3 softmax; null for another value.
  // The worker, its columns and its arrays live in `allocator`; its
  // creation's temporaries (the columns' sorts) come from `work`, when given.
  static qtk::smart_ptr<WorkerBase> create(std::int64_t task, WorkerColumns&& columns,
                                           qtk::allocator& allocator = qtk::allocator::global_allocator(),
                                           qtk::allocator* work = nullptr);

  // While a step runs: the allocator its temporaries come from (the step's
  // call's), in place of the worker's own.
  class Step {
  public:
    Step(const WorkerBase& worker, qtk::allocator& work) : m_worker(worker), m_before(worker.m_work) {
      worker.m_work = &work;
    }
    ~Step() { m_worker.m_work = m_before; }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

  private:
    const WorkerBase& m_worker;
    qtk::allocator* m_before;
  };
  // About the bytes a worker over `columns` takes beside them.
  static std::size_t workingSetBytes(const WorkerColumns& columns);

  void Init(std::uint64_t K, double initScore);
  std::vector<std::pair<double, double>> InitIteration(std::uint64_t sampleCount, std::uint64_t seed);
  void AssignWeights(const std::vector<double>& weights);
  void Split(std::vector<SplitInfo>& splits);
  std::vector<QuantileSummary> GenSummariesBySize(const std::vector<SummaryRequest>& requests,
                                                  std::uint64_t size) const;
  // The summary of a leaf's sampled values with size max(2, floor(fraction x
  // sampled rows)); the list form gives one per request, in request order.
  QuantileSummary GenSummaryByPercentage(const SummaryRequest& request, double fraction) const;
  std::vector<QuantileSummary> GenSummariesByPercentage(const std::vector<SummaryRequest>& requests,
                                                        double fraction) const;
  std::vector<std::vector<BinElem>> GenContBins(const std::vector<ContBinRequest>& requests) const;
  std::vector<std::vector<BinElem>> GenCateBins(const std::vector<CateBinRequest>& requests) const;
  virtual std::vector<std::uint32_t> CalConfusionMatrix(std::uint64_t* K) const = 0;

  std::uint64_t rowCount() const { return m_n; }
  std::uint64_t treeCount() const { return m_trees.size(); }
  std::uint64_t leafCount() const;

  // Checks of a request; raise when the tree, leaf or column does not exist
  // or the column has the other kind.
  const Leaf& leafOf(std::uint64_t tree, std::uint64_t leaf) const;
  void checkColumn(std::uint64_t dim, bool categorical) const;

protected:
  WorkerBase(WorkerColumns&& columns, qtk::allocator& allocator, qtk::allocator& work);
  virtual double initialScore(double initScore) const = 0;
  // Gradients and hessians of row r for all trees (sample count q), into
  // m_gradHess.
  virtual void gradients(std::uint64_t r, double q) = 0;

  QuantileSummary GenSummaryBySize(const SummaryRequest& request, std::uint64_t size) const;
  // Every row's bin of the requests `group` (one tree, one column) in one
  // pass over the column's presorted rows, when their leaves hold enough
  // rows; marks the requests so served in `walked` (and, where the pass
  // counts a bin's rows, sets the counts in `out`).
  void binsOfColumn(const std::vector<ContBinRequest>& requests, const List<std::size_t>& group, List<char>& walked,
                    std::vector<std::vector<BinElem>>& out) const;
  // The histograms of the requests `group` of one leaf, in one pass over its
  // rows.
  void sumsOfLeaf(const std::vector<ContBinRequest>& requests, const List<std::size_t>& group, const List<char>& walked,
                  std::vector<std::vector<BinElem>>& out) const;
  std::vector<BinElem> GenCateBin(const CateBinRequest& request) const;
  void partition(std::uint64_t tree, const SplitInfo& s, const Leaf& leaf, Leaf& left, Leaf& right);
  // Brings a column's segment up to its tree's last split (and with it the
  // tree's other columns behind, split leaf by split leaf, so that a leaf's
  // new places are read from the nearest caches for all of them).
  void catchUp(std::uint64_t tree, std::size_t dim) const;

  // Summaries of the requests of one tree and one column: built from the
  // column's presorted rows in one pass when the leaves hold enough rows,
  // else by sorting each leaf's values.
  void summariesOfColumn(const std::vector<SummaryRequest>& requests, const List<std::size_t>& group,
                         std::uint64_t size, std::vector<QuantileSummary>& out) const;

  qtk::allocator* m_allocator;
  // where a step's temporaries come from (Step)
  mutable qtk::allocator* m_work = m_allocator;
  WorkerColumns m_columns;
  // the arena of the arrays below, its blocks from the worker's allocator
  std::unique_ptr<HugePageArena> m_arena;
  std::pmr::memory_resource* m_memory;
  // The continuous feature columns' values as the presorted columns and the
  // segments hold them: per column in ascending order of value, per tree
  // and column beside the segment's places, and a segment update's right
  // values. Kept as floats when every value of those columns is one (a REAL
  // column's are): half the bytes to read and move, the same comparisons.
  template <class V>
  struct Values {
    using Value = V;
    explicit Values(std::pmr::memory_resource* memory) : sorted(memory), segments(memory), spare(memory) {}
    std::pmr::vector<Array<V>> sorted;
    std::pmr::vector<std::pmr::vector<Array<V>>> segments;
    Array<V> spare;
  };
  // f(the worker's values), the doubles or the floats
  template <class F>
  decltype(auto) onValues(F&& f) const {
    return m_narrowValues ? f(m_floatValues) : f(m_doubleValues);
  }
  // per continuous feature column its rows in ascending order of value
  std::pmr::vector<Array<std::uint32_t>> m_sorted{m_memory};
  bool m_narrowValues = false;
  mutable Values<double> m_doubleValues{m_memory};
  mutable Values<float> m_floatValues{m_memory};
  std::size_t m_width = 0;                           // feature columns
  mutable Array<std::int32_t> m_slot{m_memory};      // -1, or a row's place in a pass (kept at -1 between passes)
  mutable Array<std::uint32_t> m_placeOf{m_memory};  // in such a pass: a row's place in the tree's row order
  // column by column (m_n per column): the bin of a column of the row at
  // each place of a tree's row order (so that a leaf's codes lie side by
  // side), for requests of at most kMaxBinnedCuts cuts (the others search
  // per row)
  static constexpr std::size_t kMaxBinnedCuts = 255;
  // how many rows ahead the histogram pass asks for a row's data, and how
  // many places ahead a segment update asks for a place's new place
  static constexpr std::uint64_t kAhead = 16;
  static constexpr std::uint64_t kUpdateAhead = 32;
  mutable Array<std::uint8_t> m_binOf{m_memory};
  mutable Array<double> m_leafPairs{m_memory};  // a leaf's gradient pairs in its rows' order
  Array<double> m_gradHess{m_memory};           // K * n pairs (gradient, hessian), tree-major, row by row
  // When they fit in memory: per tree and continuous feature column the
  // places of the sampled rows in the tree's row order, leaf by leaf (in
  // the tree's leaf order), each leaf's places in ascending order of the
  // column's value; per tree where each leaf starts. Kept through the
  // iteration's splits, so that a leaf's summary and bins need no pass over
  // other rows. Beside each place the column's value of its row (the
  // summaries, cut searches and split tests read the values side by side).
  bool m_segmented = false;
  mutable std::pmr::vector<std::pmr::vector<Array<std::uint32_t>>> m_segments{m_memory};
  // per tree and column: 1 while the segment is the column's presorted rows
  // and values themselves (every row sampled, the root not split yet), read
  // there rather than copied
  mutable List<List<char>> m_presorted{*m_allocator};
  bool hasSegment(std::uint64_t tree, std::size_t dim) const {
    return m_presorted[tree][dim] != 0 || !m_segments[tree][dim].empty();
  }
  const std::uint32_t* segmentPlaces(std::uint64_t tree, std::size_t dim) const {
    return m_presorted[tree][dim] != 0 ? m_sorted[dim].data() : m_segments[tree][dim].data();
  }
  template <class V>
  const V* segmentValues(const Values<V>& values, std::uint64_t tree, std::size_t dim) const {
    return m_presorted[tree][dim] != 0 ? values.sorted[dim].data() : values.segments[tree][dim].data();
  }
  List<List<std::uint64_t>> m_segmentBegin{*m_allocator};
  // A split leaf's places in the segments: where they start, how many go
  // left, how many in all, the end of the left child's sampled places in
  // the row order, and where the leaf's sampled places started there.
  struct Moved {
    std::uint64_t begin, left, count, leftEnd, placeBegin;
  };
  // per tree the leaves of its last split, each moved place's new place,
  // and the columns whose segments do not follow them yet
  List<List<Moved>> m_moved{*m_allocator};
  std::pmr::vector<Array<std::uint32_t>> m_newPlace{m_memory};
  mutable List<List<char>> m_behind{*m_allocator};
  // a split's work space: the sampled rows' tests and their new order; the
  // right places of a segment update (their values in the Values)
  Array<std::uint8_t> m_goesLeft{m_memory};
  Array<std::uint64_t> m_rowSpare{m_memory};
  mutable Array<std::uint32_t> m_spare{m_memory};
  std::uint64_t m_n = 0;
  Array<std::uint64_t> m_sampleCounts{m_memory};
  Array<double> m_score{m_memory};  // K * n, tree-major
  List<PartialTree> m_trees{*m_allocator};
};

}  // namespace gbdt
}  // namespace kwipo
}  // namespace ZFN_KIB
