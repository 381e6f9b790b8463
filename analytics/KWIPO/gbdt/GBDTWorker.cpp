#include "KWIPO/gbdt/GBDTWorker.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace kwipo {
namespace gbdt {

namespace {

[[noreturn]] void requestError(const std::string& msg) { KIB_RAISE(ERR_KIB_KWIPO_GBDT_WORKER, "MSG", msg); }

// How a histogram request was served by the pass over its presorted column:
// not at all (its rows are searched one by one), its rows' bin codes, or
// the codes and the bins' row counts.
constexpr char kSearched = 0, kBinned = 1, kBinnedCounted = 2;

constexpr unsigned kDigitBits = 8, kDigits = 64 / kDigitBits;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;

// The sort's work space, kept from one column to the next.
struct SortSpace {
  explicit SortSpace(qtk::allocator& work) : key(work), keyNext(work), rowNext(work), counts(kDigits, {}, work) {}
  qtk::vector<std::uint64_t> key, keyNext;
  qtk::vector<std::uint32_t> rowNext;
  qtk::vector<std::array<std::uint64_t, kBuckets>> counts;
};

// The rows 0 .. n-1 (n below 2^32) in ascending order of value, NaN last
// (the order of equal values is free; here it is the row order, -0.0 before
// 0.0): a radix sort on keys that order as the values do, eight bits a
// pass, a pass skipped where every key has the same digit.
void sortByValue(const double* value, std::uint64_t n, qtk::vector<std::uint32_t>& order, SortSpace& space) {
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  auto& key = space.key;
  auto& keyNext = space.keyNext;
  auto& rowNext = space.rowNext;
  key.resize(n);
  keyNext.resize(n);
  rowNext.resize(n);
  order.resize(n);
  auto& counts = space.counts;
  for (auto& c : counts) c.fill(0);
  for (std::uint64_t r = 0; r < n; ++r) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value[r]);
    const std::uint64_t k = std::isnan(value[r]) ? ~std::uint64_t{0} : (bits & kSign) != 0 ? ~bits : bits | kSign;
    key[r] = k;
    order[r] = static_cast<std::uint32_t>(r);
    for (unsigned d = 0; d < kDigits; ++d) ++counts[d][(k >> (d * kDigitBits)) & (kBuckets - 1)];
  }
  for (unsigned d = 0; d < kDigits; ++d) {
    auto& c = counts[d];
    if (std::find(c.begin(), c.end(), n) != c.end()) continue;
    std::uint64_t start = 0;
    for (auto& x : c) start += std::exchange(x, start);
    const unsigned shift = d * kDigitBits;
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t at = c[(key[i] >> shift) & (kBuckets - 1)]++;
      keyNext[at] = key[i];
      rowNext[at] = order[i];
    }
    key.swap(keyNext);
    order.swap(rowNext);
  }
}

// Least squares: label = the dependent's value, g = s - y, h = 1.
class LeastSquaresWorker final : public WorkerBase {
public:
  LeastSquaresWorker(WorkerColumns&& columns, qtk::allocator& allocator, qtk::allocator& work)
      : WorkerBase(std::move(columns), allocator, work) {}
  std::vector<std::uint32_t> CalConfusionMatrix(std::uint64_t* K) const override {
    *K = 0;
    return {};
  }

protected:
  double initialScore(double initScore) const override { return initScore; }
  void gradients(std::uint64_t r, double) override {
    m_gradHess[2 * r] = m_score[r] - m_columns.cont.back()[r];
    m_gradHess[2 * r + 1] = 1.0;
  }
};

// Logistic: label = class code 0 or 1, p = 1 / (1 + e^-s), g = p - y,
// h = p (1 - p); the initial margin is the log-odds of the base score.
class LogisticWorker final : public WorkerBase {
public:
  LogisticWorker(WorkerColumns&& columns, qtk::allocator& allocator, qtk::allocator& work)
      : WorkerBase(std::move(columns), allocator, work) {}
  std::vector<std::uint32_t> CalConfusionMatrix(std::uint64_t* K) const override {
    *K = 2;
    std::vector<std::uint32_t> counts(4, 0);
    const auto& y = m_columns.cate.back();
    for (std::uint64_t r = 0; r < m_n; ++r) counts[2 * y[r] + (m_score[r] >= 0 ? 1 : 0)] += 1;
    return counts;
  }

protected:
  double initialScore(double initScore) const override { return std::log(initScore / (1.0 - initScore)); }
  void gradients(std::uint64_t r, double) override {
    const double p = 1.0 / (1.0 + std::exp(-m_score[r]));
    m_gradHess[2 * r] = p - static_cast<double>(m_columns.cate.back()[r]);
    m_gradHess[2 * r + 1] = p * (1.0 - p);
  }
};

// Softmax over the K trees: g = (p_t - 1) q for the row's class, p_t q
// otherwise; h = 2 p_t (1 - p_t) q.
class SoftmaxWorker final : public WorkerBase {
public:
  SoftmaxWorker(WorkerColumns&& columns, qtk::allocator& allocator, qtk::allocator& work)
      : WorkerBase(std::move(columns), allocator, work) {}
  std::vector<std::uint32_t> CalConfusionMatrix(std::uint64_t* K) const override {
    const std::uint64_t k = m_trees.size();
    *K = k;
    std::vector<std::uint32_t> counts(k * k, 0);
    const auto& y = m_columns.cate.back();
    for (std::uint64_t r = 0; r < m_n; ++r) {
      std::uint64_t best = 0;
      for (std::uint64_t t = 1; t < k; ++t)
        if (m_score[t * m_n + r] > m_score[best * m_n + r]) best = t;
      counts[y[r] * k + best] += 1;
    }
    return counts;
  }

protected:
  double initialScore(double initScore) const override { return initScore; }
  void gradients(std::uint64_t r, double q) override {
    const std::uint64_t k = m_trees.size();
    double m = -std::numeric_limits<double>::infinity();
    for (std::uint64_t t = 0; t < k; ++t) m = std::max(m, m_score[t * m_n + r]);
    double sum = 0;
    for (std::uint64_t t = 0; t < k; ++t) sum += std::exp(m_score[t * m_n + r] - m);
    const std::uint32_t y = m_columns.cate.back()[r];
    for (std::uint64_t t = 0; t < k; ++t) {
      const double p = std::exp(m_score[t * m_n + r] - m) / sum;
      m_gradHess[2 * (t * m_n + r)] = (t == y ? p - 1.0 : p) * q;
      m_gradHess[2 * (t * m_n + r) + 1] = 2.0 * p * (1.0 - p) * q;
    }
  }
};

}  // namespace

// About the bytes of a worker's arrays with one tree: per continuous column
// its presorted rows and values and a tree's segment of them (24 bytes a
// row with the values as doubles, 16 as floats), per feature column a byte
// code, and per row its pairs, score, places and work space; a quarter more
// for the work space's growth.
std::size_t WorkerBase::workingSetBytes(const WorkerColumns& columns) {
  std::size_t continuous = 0;
  for (std::size_t d = 0; d + 1 < columns.kinds.size(); ++d) continuous += isCategorical(columns.kinds[d]) ? 0 : 1;
  const std::size_t features = columns.kinds.empty() ? 0 : columns.kinds.size() - 1;
  const std::size_t bytes = static_cast<std::size_t>(columns.rowCount) * (24 * continuous + features + 81);
  return bytes + bytes / 4;
}

WorkerBase::WorkerBase(WorkerColumns&& columns, qtk::allocator& allocator, qtk::allocator& work)
    : m_allocator(&allocator),
      m_columns(std::move(columns)),
      m_arena(HugePageArena::forWorkingSet(workingSetBytes(m_columns), allocator)),
      m_memory(m_arena.get()) {
  m_n = m_columns.rowCount;
  const std::size_t features = m_columns.kinds.empty() ? 0 : m_columns.kinds.size() - 1;
  m_width = features;
  m_sorted.resize(m_columns.kinds.size());
  m_doubleValues.sorted.resize(m_columns.kinds.size());
  m_floatValues.sorted.resize(m_columns.kinds.size());
  if (m_n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    return;  // summaries sort each leaf instead
  m_narrowValues = true;
  for (std::size_t d = 0; d < features && m_narrowValues; ++d) {
    if (isCategorical(m_columns.kinds[d])) continue;
    for (const double v : m_columns.cont[d])
      if (!std::isnan(v) && static_cast<double>(static_cast<float>(v)) != v) {
        m_narrowValues = false;
        break;
      }
  }
  SortSpace space(work);
  qtk::vector<std::uint32_t> order(work);
  for (std::size_t d = 0; d < features; ++d) {
    if (isCategorical(m_columns.kinds[d])) continue;
    const double* v = m_columns.cont[d].data();
    sortByValue(v, m_n, order, space);
    m_sorted[d].assign(order.begin(), order.end());
    onValues([&](auto& values) {
      using V = typename std::decay_t<decltype(values)>::Value;
      auto& sorted = values.sorted[d];
      sorted.resize(m_n);
      for (std::uint64_t i = 0; i < m_n; ++i) sorted[i] = static_cast<V>(v[m_sorted[d][i]]);
    });
  }
  m_slot.assign(m_n, -1);
  m_binOf.assign(m_n * m_width, 0);
}

qtk::smart_ptr<WorkerBase> WorkerBase::create(std::int64_t task, WorkerColumns&& columns, qtk::allocator& allocator,
                                              qtk::allocator* work) {
  qtk::allocator& scratch = work != nullptr ? *work : allocator;
  if (columns.kinds.empty()) requestError("INIT without columns");
  const bool categoricalLabel = isCategorical(columns.kinds.back());
  if (task == 1) {
    if (categoricalLabel) requestError("TASK_TYPE 1 needs a continuous dependent column");
    return qtk::smart_ptr<LeastSquaresWorker>::make(allocator, std::move(columns), allocator, scratch);
  }
  if (task == 2 || task == 3) {
    if (!categoricalLabel) requestError("TASK_TYPE " + std::to_string(task) + " needs a categorical dependent column");
    if (task == 2) return qtk::smart_ptr<LogisticWorker>::make(allocator, std::move(columns), allocator, scratch);
    return qtk::smart_ptr<SoftmaxWorker>::make(allocator, std::move(columns), allocator, scratch);
  }
  return nullptr;
}

void WorkerBase::Init(std::uint64_t K, double initScore) {
  const std::uint64_t n = m_n;
  m_sampleCounts.assign(n, 0);
  m_gradHess.assign(2 * K * n, 0.0);
  m_score.assign(K * n, initialScore(initScore));
  m_trees.clear();
  for (std::uint64_t t = 0; t < K; ++t)
    m_trees.push_back(PartialTree{Array<std::uint64_t>(n, 0, m_memory), List<Leaf>(*m_allocator)});
  std::uint64_t continuous = 0;
  for (std::size_t d = 0; d < m_sorted.size(); ++d) continuous += m_sorted[d].empty() ? 0 : 1;
  constexpr std::uint64_t kSegmentBytes = std::uint64_t{1} << 30;
  m_segmented = continuous > 0 && m_slot.size() == n &&
                K * continuous * n * (sizeof(std::uint32_t) + sizeof(double)) <= kSegmentBytes;
  if (m_segmented) {
    m_segments.clear();
    m_segments.resize(K);
    for (auto& t : m_segments) t.resize(m_sorted.size());
    onValues([&](auto& values) {
      values.segments.clear();
      values.segments.resize(K);
      for (auto& t : values.segments) t.resize(m_sorted.size());
    });
    m_presorted.assign(K, List<char>(m_sorted.size(), 0, *m_allocator));
    m_segmentBegin.assign(K, List<std::uint64_t>(*m_allocator));
    m_newPlace.clear();
    m_newPlace.resize(K);
    for (auto& p : m_newPlace) p.assign(n, 0);
    m_moved.assign(K, List<Moved>(*m_allocator));
    m_behind.assign(K, List<char>(m_sorted.size(), 0, *m_allocator));
  }
}

std::uint64_t WorkerBase::leafCount() const {
  std::uint64_t n = 0;
  for (const auto& t : m_trees) n += t.leaves.size();
  return n;
}

std::vector<std::pair<double, double>> WorkerBase::InitIteration(std::uint64_t sampleCount, std::uint64_t seed) {
  Subsampling().Sampling(sampleCount, seed, m_sampleCounts, *m_work);
  std::vector<std::pair<double, double>> sums(m_trees.size(), {0.0, 0.0});
  if (m_trees.empty()) return sums;
  for (std::uint64_t r = 0; r < m_n; ++r)
    if (m_sampleCounts[r] != 0) gradients(r, static_cast<double>(m_sampleCounts[r]));
  PartialTree& first = m_trees.front();
  std::uint64_t front = 0, back = m_n;
  for (std::uint64_t r = 0; r < m_n; ++r) {
    if (m_sampleCounts[r] != 0)
      first.rows[front++] = r;
    else
      first.rows[--back] = r;
  }
  first.leaves.assign(1, Leaf{0, front, m_n});
  for (std::size_t t = 1; t < m_trees.size(); ++t) {
    m_trees[t].rows = first.rows;
    m_trees[t].leaves = first.leaves;
  }
  if (m_segmented) {
    // a sampled row's place in the root's row order (an unsampled row's is
    // beyond the places); without branches, every row is written and the
    // sampled ones kept
    constexpr std::uint32_t kUnsampled = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t* place = m_newPlace.front().data();
    if (front != m_n)
      for (std::uint64_t p = 0; p < m_n; ++p)
        place[first.rows[p]] = p < front ? static_cast<std::uint32_t>(p) : kUnsampled;
    for (std::size_t d = 0; d < m_sorted.size(); ++d) {
      if (m_sorted[d].empty()) continue;
      // every row sampled: a row's place is its number, every tree's
      // segment the presorted column until its first split
      for (auto& p : m_presorted) p[d] = front == m_n ? 1 : 0;
      if (front == m_n) continue;
      onValues([&](auto& values) {
        auto& seg = m_segments.front()[d];
        auto& segValues = values.segments.front()[d];
        seg.resize(m_n);
        segValues.resize(m_n);
        std::uint32_t* to = seg.data();
        auto* toValue = segValues.data();
        const std::uint32_t* sorted = m_sorted[d].data();
        const auto* sortedValue = values.sorted[d].data();
        std::uint64_t kept = 0;
        for (std::uint64_t i = 0; i < m_n; ++i) {
          const std::uint32_t q = place[sorted[i]];
          to[kept] = q;
          toValue[kept] = sortedValue[i];
          kept += q != kUnsampled ? 1 : 0;
        }
        seg.resize(kept);
        segValues.resize(kept);
        for (std::size_t t = 1; t < m_trees.size(); ++t) {
          m_segments[t][d] = seg;
          values.segments[t][d] = segValues;
        }
      });
    }
    for (auto& b : m_segmentBegin) b.assign(1, 0);
    for (auto& m : m_moved) m.clear();
    for (auto& b : m_behind) std::fill(b.begin(), b.end(), 0);
  }
  for (std::size_t t = 0; t < m_trees.size(); ++t) {
    const double* gh = m_gradHess.data() + 2 * t * m_n;
    for (std::uint64_t p = 0; p < front; ++p) {
      sums[t].first += gh[2 * first.rows[p]];
      sums[t].second += gh[2 * first.rows[p] + 1];
    }
  }
  return sums;
}

void WorkerBase::AssignWeights(const std::vector<double>& weights) {
  // one weight per leaf: fewer would be read past their end, more mean the
  // coordinator's leaves are not the worker's
  if (weights.size() != leafCount())
    requestError("ASSIGN_WEIGHTS sends " + std::to_string(weights.size()) + " weights for " +
                 std::to_string(leafCount()) + " leaves");
  std::size_t next = 0;
  for (std::size_t t = 0; t < m_trees.size(); ++t) {
    double* score = m_score.data() + t * m_n;
    for (const Leaf& leaf : m_trees[t].leaves) {
      const double w = weights[next++];
      for (std::uint64_t p = leaf.begin; p < leaf.end; ++p) score[m_trees[t].rows[p]] += w;
    }
  }
}

const WorkerBase::Leaf& WorkerBase::leafOf(std::uint64_t tree, std::uint64_t leaf) const {
  if (tree >= m_trees.size()) requestError("a request names tree " + std::to_string(tree) + ", which does not exist");
  if (leaf >= m_trees[tree].leaves.size())
    requestError("a request names leaf " + std::to_string(leaf) + " of tree " + std::to_string(tree) +
                 ", which does not exist");
  return m_trees[tree].leaves[leaf];
}

void WorkerBase::checkColumn(std::uint64_t dim, bool categorical) const {
  if (dim + 1 >= m_columns.kinds.size())
    requestError("a request names column " + std::to_string(dim) + ", which is no feature column");
  if (isCategorical(m_columns.kinds[dim]) != categorical)
    requestError("a request names column " + std::to_string(dim) + " as " +
                 (categorical ? "categorical" : "continuous") + ", which it is not");
}

QuantileSummary WorkerBase::GenSummaryBySize(const SummaryRequest& q, std::uint64_t size) const {
  const Leaf& leaf = leafOf(q.tree, q.leaf);
  checkColumn(q.dim, false);
  const std::uint64_t* rows = m_trees[q.tree].rows.data();
  return QuantileSummary::Summary(std::max<std::uint64_t>(2, size), rows + leaf.begin, rows + leaf.sampledEnd,
                                  m_columns.cont[q.dim].data(), *m_work);
}

QuantileSummary WorkerBase::GenSummaryByPercentage(const SummaryRequest& q, double fraction) const {
  const Leaf& leaf = leafOf(q.tree, q.leaf);
  // NaN and small fractions give size 2; a size beyond 2^62 is cut there.
  constexpr double kLargestSize = 4611686018427387904.0;
  const double size = std::floor(fraction * static_cast<double>(leaf.sampledEnd - leaf.begin));
  return GenSummaryBySize(q, size >= 2.0 ? static_cast<std::uint64_t>(std::min(size, kLargestSize)) : 2);
}

std::vector<QuantileSummary> WorkerBase::GenSummariesByPercentage(const std::vector<SummaryRequest>& requests,
                                                                  double fraction) const {
  std::vector<QuantileSummary> out;
  out.reserve(requests.size());
  for (const SummaryRequest& q : requests) out.push_back(GenSummaryByPercentage(q, fraction));
  return out;
}

void WorkerBase::summariesOfColumn(const std::vector<SummaryRequest>& requests, const List<std::size_t>& group,
                                   std::uint64_t size, std::vector<QuantileSummary>& out) const {
  const SummaryRequest& first = requests[group.front()];
  const auto& order = m_sorted[first.dim];
  if (m_segmented && hasSegment(first.tree, first.dim)) {
    catchUp(first.tree, first.dim);
    onValues([&](const auto& all) {
      const auto* values = segmentValues(all, first.tree, first.dim);
      for (const std::size_t i : group) {
        const Leaf& leaf = m_trees[first.tree].leaves[requests[i].leaf];
        out[i] = QuantileSummary::OfSorted(std::max<std::uint64_t>(2, size),
                                           values + m_segmentBegin[first.tree][requests[i].leaf],
                                           leaf.sampledEnd - leaf.begin);
      }
    });
    return;
  }
  // the distinct leaves of the group and their sampled rows
  List<std::uint64_t> leaves(*m_work);
  for (const std::size_t i : group) leaves.push_back(requests[i].leaf);
  std::sort(leaves.begin(), leaves.end());
  leaves.erase(std::unique(leaves.begin(), leaves.end()), leaves.end());
  std::uint64_t rows = 0;
  for (const std::uint64_t l : leaves) {
    const Leaf& leaf = m_trees[first.tree].leaves[l];
    rows += leaf.sampledEnd - leaf.begin;
  }
  // one pass over all n rows against a sort of each leaf's rows
  const double perLeaf = static_cast<double>(rows) / static_cast<double>(leaves.size());
  if (order.empty() || 4.0 * static_cast<double>(rows) * std::log2(perLeaf + 2.0) < static_cast<double>(m_n)) {
    for (const std::size_t i : group) out[i] = GenSummaryBySize(requests[i], size);
    return;
  }
  const std::uint64_t* rowOrder = m_trees[first.tree].rows.data();
  List<std::uint64_t> offsets(leaves.size() + 1, 0, *m_work);
  for (std::size_t s = 0; s < leaves.size(); ++s) {
    const Leaf& leaf = m_trees[first.tree].leaves[leaves[s]];
    offsets[s + 1] = offsets[s] + (leaf.sampledEnd - leaf.begin);
    for (std::uint64_t p = leaf.begin; p < leaf.sampledEnd; ++p) m_slot[rowOrder[p]] = static_cast<std::int32_t>(s);
  }
  qtk::vector<double> values(rows, 0.0, *m_work);
  qtk::vector<std::uint64_t> next(offsets.begin(), offsets.end() - 1, *m_work);
  const std::uint32_t* rowOf = order.data();
  const std::int32_t* slot = m_slot.data();
  onValues([&](const auto& all) {
    const auto* sorted = all.sorted[first.dim].data();
    for (std::uint64_t i = 0; i < m_n; ++i) {
      const std::int32_t s = slot[rowOf[i]];
      if (s >= 0) values[next[static_cast<std::size_t>(s)]++] = sorted[i];
    }
  });
  for (std::size_t s = 0; s < leaves.size(); ++s) {
    const Leaf& leaf = m_trees[first.tree].leaves[leaves[s]];
    for (std::uint64_t p = leaf.begin; p < leaf.sampledEnd; ++p) m_slot[rowOrder[p]] = -1;
  }
  const std::uint64_t bounded = std::max<std::uint64_t>(2, size);
  for (const std::size_t i : group) {
    const std::size_t s =
        static_cast<std::size_t>(std::lower_bound(leaves.begin(), leaves.end(), requests[i].leaf) - leaves.begin());
    out[i] = QuantileSummary::OfSorted(bounded, values.data() + offsets[s], offsets[s + 1] - offsets[s]);
  }
}

std::vector<QuantileSummary> WorkerBase::GenSummariesBySize(const std::vector<SummaryRequest>& requests,
                                                            std::uint64_t size) const {
  // every request checked first; then the requests grouped by tree and column
  List<std::size_t> byColumn(requests.size(), 0, *m_work);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    leafOf(requests[i].tree, requests[i].leaf);
    checkColumn(requests[i].dim, false);
    byColumn[i] = i;
  }
  std::stable_sort(byColumn.begin(), byColumn.end(), [&](std::size_t a, std::size_t b) {
    return std::tie(requests[a].tree, requests[a].dim) < std::tie(requests[b].tree, requests[b].dim);
  });
  std::vector<QuantileSummary> out(requests.size());
  List<std::size_t> group(*m_work);
  for (std::size_t k = 0; k < byColumn.size();) {
    group.clear();
    const SummaryRequest& q = requests[byColumn[k]];
    while (k < byColumn.size() && requests[byColumn[k]].tree == q.tree && requests[byColumn[k]].dim == q.dim)
      group.push_back(byColumn[k++]);
    summariesOfColumn(requests, group, size, out);
  }
  return out;
}

std::vector<std::vector<BinElem>> WorkerBase::GenContBins(const std::vector<ContBinRequest>& requests) const {
  for (const auto& q : requests) {
    leafOf(q.tree, q.leaf);
    checkColumn(q.dim, false);
  }
  std::vector<std::vector<BinElem>> out(requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    auto& bins = out[i];
    bins.assign(requests[i].cuts.size() + 1, BinElem{});
    for (std::size_t k = 1; k < bins.size(); ++k) bins[k].lowerBound = requests[i].cuts[k - 1];
  }
  // a request's bin of a row is the number of its cuts not above the row's
  // value (upper_bound over the ascending cuts; a value that is no number
  // lands in the last bin). For the requests of one tree and column whose
  // leaves hold enough rows, one pass over the column's presorted rows finds
  // every row's bin (a leaf's cut cursor only moves forward); the others
  // search per row. The bins then add up the rows of their leaf in the
  // tree's row order.
  List<char> walked(requests.size(), kSearched, *m_work);
  List<std::size_t> byColumn(requests.size(), 0, *m_work);
  std::iota(byColumn.begin(), byColumn.end(), std::size_t{0});
  std::stable_sort(byColumn.begin(), byColumn.end(), [&](std::size_t a, std::size_t b) {
    return std::tie(requests[a].tree, requests[a].dim) < std::tie(requests[b].tree, requests[b].dim);
  });
  List<std::size_t> order(requests.size(), 0, *m_work);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return requests[a].tree < requests[b].tree; });
  List<std::size_t> group(*m_work);
  std::size_t nextColumn = 0, nextLeaf = 0;
  while (nextColumn < byColumn.size()) {
    const std::uint64_t tree = requests[byColumn[nextColumn]].tree;
    // the passes over the presorted columns of this tree
    while (nextColumn < byColumn.size() && requests[byColumn[nextColumn]].tree == tree) {
      group.clear();
      const std::uint64_t dim = requests[byColumn[nextColumn]].dim;
      while (nextColumn < byColumn.size() && requests[byColumn[nextColumn]].tree == tree &&
             requests[byColumn[nextColumn]].dim == dim)
        group.push_back(byColumn[nextColumn++]);
      binsOfColumn(requests, group, walked, out);
    }
    // the sums, leaf by leaf (consecutive requests of one leaf share a pass)
    while (nextLeaf < order.size() && requests[order[nextLeaf]].tree == tree) {
      group.clear();
      const std::uint64_t leaf = requests[order[nextLeaf]].leaf;
      while (nextLeaf < order.size() && requests[order[nextLeaf]].tree == tree &&
             requests[order[nextLeaf]].leaf == leaf)
        group.push_back(order[nextLeaf++]);
      sumsOfLeaf(requests, group, walked, out);
    }
  }
  return out;
}

void WorkerBase::binsOfColumn(const std::vector<ContBinRequest>& requests, const List<std::size_t>& group,
                              List<char>& walked, std::vector<std::vector<BinElem>>& out) const {
  const ContBinRequest& first = requests[group.front()];
  const auto& order = m_sorted[first.dim];
  if (order.empty()) return;
  // a leaf asked twice in the group (the second time), and a request of
  // more cuts than a bin code holds, are searched per row
  List<std::size_t> slots(group);
  std::stable_sort(slots.begin(), slots.end(),
                   [&](std::size_t a, std::size_t b) { return requests[a].leaf < requests[b].leaf; });
  slots.erase(std::unique(slots.begin(), slots.end(),
                          [&](std::size_t a, std::size_t b) { return requests[a].leaf == requests[b].leaf; }),
              slots.end());
  slots.erase(std::remove_if(slots.begin(), slots.end(),
                             [&](std::size_t i) { return requests[i].cuts.size() > kMaxBinnedCuts; }),
              slots.end());
  if (slots.empty()) return;
  std::uint64_t rows = 0;
  for (const std::size_t i : slots) {
    const Leaf& leaf = m_trees[first.tree].leaves[requests[i].leaf];
    rows += leaf.sampledEnd - leaf.begin;
  }
  if (m_segmented && hasSegment(first.tree, first.dim)) {
    // the leaf's places ascending by value: bin k is the range between the
    // first places not below cut k - 1 and cut k (a cut below an earlier
    // one gives an empty bin). The searches for all cuts step together,
    // without branches, so that their reads of the values overlap.
    catchUp(first.tree, first.dim);
    const std::uint32_t* seg = segmentPlaces(first.tree, first.dim);
    std::uint8_t* bins = m_binOf.data() + first.dim * m_n;
    onValues([&](const auto& all) {
      using V = typename std::decay_t<decltype(all)>::Value;
      const V* segValues = segmentValues(all, first.tree, first.dim);
      std::array<const V*, kMaxBinnedCuts> bound;
      for (const std::size_t i : slots) {
        const ContBinRequest& q = requests[i];
        const Leaf& leaf = m_trees[first.tree].leaves[q.leaf];
        const std::uint64_t at = m_segmentBegin[first.tree][q.leaf];
        const std::uint32_t* places = seg + at;
        const V* begin = segValues + at;
        const V* end = begin + (leaf.sampledEnd - leaf.begin);
        const double* cuts = q.cuts.data();
        const std::size_t cutCount = q.cuts.size();
        std::fill(bound.begin(), bound.begin() + cutCount, begin);
        if (begin < end) {
          std::size_t width = static_cast<std::size_t>(end - begin);
          for (; width > 1; width -= width / 2) {
            const std::size_t half = width / 2;
            for (std::size_t k = 0; k < cutCount; ++k)
              bound[k] += static_cast<std::size_t>(bound[k][half] < cuts[k]) * half;
          }
          for (std::size_t k = 0; k < cutCount; ++k) bound[k] += *bound[k] < cuts[k] ? 1 : 0;
        }
        const V* from = begin;
        for (std::size_t k = 0; k <= cutCount; ++k) {
          const V* to = k < cutCount ? std::max(bound[k], from) : end;
          const std::uint32_t* last = places + (to - begin);
          for (const std::uint32_t* p = places + (from - begin); p < last; ++p) bins[*p] = static_cast<std::uint8_t>(k);
          out[i][k].count = static_cast<std::uint64_t>(to - from);
          from = to;
        }
        walked[i] = kBinnedCounted;
      }
    });
    return;
  }
  if (4 * rows < m_n) return;
  const std::uint64_t* rowOrder = m_trees[first.tree].rows.data();
  m_placeOf.resize(m_n);
  for (std::size_t s = 0; s < slots.size(); ++s) {
    const Leaf& leaf = m_trees[first.tree].leaves[requests[slots[s]].leaf];
    for (std::uint64_t p = leaf.begin; p < leaf.sampledEnd; ++p) {
      m_slot[rowOrder[p]] = static_cast<std::int32_t>(s);
      m_placeOf[rowOrder[p]] = static_cast<std::uint32_t>(p);
    }
  }
  struct Cursor {
    const double* cuts;
    std::size_t count, at;
  };
  List<Cursor> cursors(slots.size(), Cursor{}, *m_work);
  for (std::size_t s = 0; s < slots.size(); ++s)
    cursors[s] = {requests[slots[s]].cuts.data(), requests[slots[s]].cuts.size(), 0};
  const std::uint32_t* rowOf = order.data();
  const std::int32_t* slot = m_slot.data();
  std::uint8_t* bins = m_binOf.data() + first.dim * m_n;
  onValues([&](const auto& all) {
    const auto* sorted = all.sorted[first.dim].data();
    for (std::uint64_t i = 0; i < m_n; ++i) {
      const std::uint32_t r = rowOf[i];
      const std::int32_t s = slot[r];
      if (s < 0) continue;
      Cursor& c = cursors[static_cast<std::size_t>(s)];
      const double v = sorted[i];
      while (c.at < c.count && !(v < c.cuts[c.at])) ++c.at;
      bins[m_placeOf[r]] = static_cast<std::uint8_t>(c.at);
    }
  });
  for (std::size_t s = 0; s < slots.size(); ++s) {
    const Leaf& leaf = m_trees[first.tree].leaves[requests[slots[s]].leaf];
    for (std::uint64_t p = leaf.begin; p < leaf.sampledEnd; ++p) m_slot[rowOrder[p]] = -1;
    walked[slots[s]] = kBinned;
  }
}

void WorkerBase::sumsOfLeaf(const std::vector<ContBinRequest>& requests, const List<std::size_t>& group,
                            const List<char>& walked, std::vector<std::vector<BinElem>>& out) const {
  const ContBinRequest& q = requests[group.front()];
  const Leaf& leaf = m_trees[q.tree].leaves[q.leaf];
  struct Column {
    const std::uint8_t* code;  // null: searched per row
    const double* value;
    const double* cuts;
    std::size_t cutCount;
    bool counted;
    BinElem* bins;
  };
  List<Column> cols(*m_work);
  cols.reserve(group.size());
  for (const std::size_t i : group) {
    const std::uint64_t dim = requests[i].dim;
    cols.push_back({walked[i] != kSearched ? m_binOf.data() + dim * m_n : nullptr, m_columns.cont[dim].data(),
                    requests[i].cuts.data(), requests[i].cuts.size(), walked[i] == kBinnedCounted, out[i].data()});
  }
  const double* gh = m_gradHess.data() + 2 * q.tree * m_n;
  const std::uint64_t* rows = m_trees[q.tree].rows.data();
  // the leaf's gradient pairs side by side first (its rows come in no order
  // of their own: a later row's pair is asked for early), then the sums
  // column by column, each bin's in the rows' order
  const std::uint64_t count = leaf.sampledEnd - leaf.begin;
  m_leafPairs.resize(2 * count);
  double* pairs = m_leafPairs.data();
  const std::uint64_t* leafRows = rows + leaf.begin;
  for (std::uint64_t j = 0; j < count; ++j) {
    if (j + kAhead < count) __builtin_prefetch(gh + 2 * leafRows[j + kAhead]);
    pairs[2 * j] = gh[2 * leafRows[j]];
    pairs[2 * j + 1] = gh[2 * leafRows[j] + 1];
  }
  // the columns whose bins count their rows already go through the pairs
  // four and then two together (each bin's additions still in the rows'
  // order)
  List<const Column*> counted(*m_work);
  for (const Column& c : cols)
    if (c.code != nullptr && c.counted) counted.push_back(&c);
  std::size_t k = 0;
  for (; k + 4 <= counted.size(); k += 4) {
    const std::uint8_t* code[4];
    BinElem* bins[4];
    for (std::size_t c = 0; c < 4; ++c) {
      code[c] = counted[k + c]->code + leaf.begin;
      bins[c] = counted[k + c]->bins;
    }
    for (std::uint64_t j = 0; j < count; ++j) {
      const double g = pairs[2 * j], h = pairs[2 * j + 1];
      for (std::size_t c = 0; c < 4; ++c) {
        BinElem& bin = bins[c][code[c][j]];
        bin.gradSum += g;
        bin.hessSum += h;
      }
    }
  }
  for (; k + 2 <= counted.size(); k += 2) {
    const std::uint8_t* codeA = counted[k]->code + leaf.begin;
    const std::uint8_t* codeB = counted[k + 1]->code + leaf.begin;
    BinElem* binsA = counted[k]->bins;
    BinElem* binsB = counted[k + 1]->bins;
    for (std::uint64_t j = 0; j < count; ++j) {
      const double g = pairs[2 * j], h = pairs[2 * j + 1];
      BinElem& a = binsA[codeA[j]];
      BinElem& b = binsB[codeB[j]];
      a.gradSum += g;
      a.hessSum += h;
      b.gradSum += g;
      b.hessSum += h;
    }
  }
  const Column* unpaired = k < counted.size() ? counted[k] : nullptr;
  for (const Column& c : cols) {
    if (c.code != nullptr && c.counted && &c != unpaired) continue;
    BinElem* bins = c.bins;
    if (c.code == nullptr) {
      for (std::uint64_t j = 0; j < count; ++j) {
        const double v = c.value[leafRows[j]];
        std::size_t k = 0;
        for (std::size_t i = 0; i < c.cutCount; ++i) k += !(v < c.cuts[i]) ? 1 : 0;
        bins[k].gradSum += pairs[2 * j];
        bins[k].hessSum += pairs[2 * j + 1];
        bins[k].count += 1;
      }
      continue;
    }
    const std::uint8_t* code = c.code + leaf.begin;
    if (c.counted) {
      for (std::uint64_t j = 0; j < count; ++j) {
        const double g = pairs[2 * j], h = pairs[2 * j + 1];
        BinElem& bin = bins[code[j]];
        bin.gradSum += g;
        bin.hessSum += h;
      }
    } else {
      for (std::uint64_t j = 0; j < count; ++j) {
        const double g = pairs[2 * j], h = pairs[2 * j + 1];
        BinElem& bin = bins[code[j]];
        bin.gradSum += g;
        bin.hessSum += h;
        bin.count += 1;
      }
    }
  }
}

std::vector<BinElem> WorkerBase::GenCateBin(const CateBinRequest& q) const {
  const Leaf& leaf = leafOf(q.tree, q.leaf);
  checkColumn(q.dim, true);
  // as many bins as asked for, more than the column's categories included
  // (those stay empty); only a row whose code has no bin is refused
  std::vector<BinElem> bins(q.categoryCount);
  const std::uint32_t* c = m_columns.cate[q.dim].data();
  const double* gh = m_gradHess.data() + 2 * q.tree * m_n;
  const auto& rows = m_trees[q.tree].rows;
  for (std::uint64_t p = leaf.begin; p < leaf.sampledEnd; ++p) {
    const std::uint64_t r = rows[p];
    if (c[r] >= bins.size())
      requestError("a row of column " + std::to_string(q.dim) + " has a category code beyond the requested bins");
    bins[c[r]].gradSum += gh[2 * r];
    bins[c[r]].hessSum += gh[2 * r + 1];
    bins[c[r]].count += 1;
  }
  return bins;
}

std::vector<std::vector<BinElem>> WorkerBase::GenCateBins(const std::vector<CateBinRequest>& requests) const {
  std::vector<std::vector<BinElem>> out;
  out.reserve(requests.size());
  for (const auto& q : requests) out.push_back(GenCateBin(q));
  return out;
}

namespace {

// The partition of a leaf's rows {b, s, e} by a row test: the sampled rows
// going left, then the unsampled ones going left, then the sampled ones
// going right, then the unsampled ones going right.
//
// The sampled rows are ordered as by exchanges from both ends: a scan from
// the front passes a row going left and swaps a row going right with the
// last row not yet tested, which is tested next. Here every sampled row is
// tested first (`test`, one mark per sampled place, given by the caller),
// then the scan is followed into a work space, so that every sampled row's new place is
// known: a row going left takes the next place from the front and the row
// tested after it is the next one from the front; a row going right takes
// the next place from the back and the row tested after it is the one that
// stood there. The unsampled rows then follow in place: each one going left
// moves to the end of the rows going left, and the first sampled row going
// right to the end of those (their block turns by one place).
//
// newPlace, when not null: the new place of the row at each sampled place.
template <class GoesLeft>
void partitionRows(std::uint64_t* rows, const WorkerBase::Leaf& leaf, GoesLeft goesLeft, WorkerBase::Leaf& left,
                   WorkerBase::Leaf& right, const std::uint8_t* test, WorkerBase::Array<std::uint64_t>& spare,
                   std::uint32_t* newPlace) {
  const std::uint64_t b = leaf.begin, count = leaf.sampledEnd - leaf.begin;
  spare.resize(count);
  std::uint64_t* order = spare.data();
  std::uint64_t front = 0, back = count - 1, at = 0;
  for (std::uint64_t step = 0; step < count; ++step) {
    // without branches: the place and the next row chosen by masks
    const std::uint64_t goes = test[at], mask = 0 - goes;
    const std::uint64_t to = (front & mask) | (back & ~mask);
    order[to] = rows[b + at];
    if (newPlace != nullptr) newPlace[b + at] = static_cast<std::uint32_t>(b + to);
    front += goes;
    at = (front & mask) | (back & ~mask);
    back -= 1 - goes;
  }
  std::copy(order, order + count, rows + b);
  const std::uint64_t k = b + front;
  std::uint64_t m = k, i = leaf.sampledEnd;
  for (std::uint64_t p = leaf.sampledEnd; p < leaf.end; ++p) {
    const std::uint64_t x = rows[p];
    if (goesLeft(x)) {
      rows[p] = rows[i];
      rows[i] = rows[m];
      rows[m] = x;
      ++m;
      ++i;
    }
  }
  left = WorkerBase::Leaf{leaf.begin, k, m};
  right = WorkerBase::Leaf{m, i, leaf.end};
  // the sampled rows going right moved by m - k places and turned by as
  // many within their block
  const std::uint64_t block = leaf.sampledEnd - k;
  if (newPlace == nullptr || m == k || block == 0) return;
  const std::uint64_t turn = (m - k) % block;
  for (std::uint64_t q = 0; q < count; ++q) {
    const std::uint64_t place = newPlace[b + q];
    if (place < k) continue;
    const std::uint64_t offset = place - k;
    newPlace[b + q] = static_cast<std::uint32_t>(m + (offset >= turn ? offset - turn : offset + block - turn));
  }
}

}  // namespace

void WorkerBase::partition(std::uint64_t tree, const SplitInfo& s, const Leaf& leaf, Leaf& left, Leaf& right) {
  // a categorical row goes left on its code, a continuous one below the
  // threshold (NaN goes right); the column's kind decided once. The sampled
  // rows of a continuous column with a segment are tested through it: the
  // places going left come first there.
  std::uint64_t* rows = m_trees[tree].rows.data();
  std::uint32_t* newPlace = m_segmented ? m_newPlace[tree].data() : nullptr;
  const std::uint64_t b = leaf.begin, count = leaf.sampledEnd - leaf.begin;
  m_goesLeft.resize(count);
  std::uint8_t* test = m_goesLeft.data();
  if (isCategorical(m_columns.kinds[s.dim])) {
    const std::uint32_t* code = m_columns.cate[s.dim].data();
    const std::int64_t category = s.category;
    const auto goesLeft = [code, category](std::uint64_t r) { return static_cast<std::int64_t>(code[r]) == category; };
    for (std::uint64_t q = 0; q < count; ++q) test[q] = goesLeft(rows[b + q]) ? 1 : 0;
    partitionRows(rows, leaf, goesLeft, left, right, test, m_rowSpare, newPlace);
    return;
  }
  const double* value = m_columns.cont[s.dim].data();
  const double threshold = s.value;
  const auto goesLeft = [value, threshold](std::uint64_t r) { return value[r] < threshold; };
  if (m_segmented && hasSegment(tree, s.dim)) {
    const std::uint64_t at = m_segmentBegin[tree][s.leaf];
    const std::uint32_t* seg = segmentPlaces(tree, s.dim) + at;
    const std::uint64_t lefts = onValues([&](const auto& all) {
      const auto* segValues = segmentValues(all, tree, s.dim) + at;
      return static_cast<std::uint64_t>(
          std::partition_point(segValues, segValues + count, [threshold](double v) { return v < threshold; }) -
          segValues);
    });
    std::fill(test, test + count, std::uint8_t{0});
    for (std::uint64_t j = 0; j < lefts; ++j) test[seg[j] - b] = 1;
  } else {
    for (std::uint64_t q = 0; q < count; ++q) test[q] = goesLeft(rows[b + q]) ? 1 : 0;
  }
  partitionRows(rows, leaf, goesLeft, left, right, test, m_rowSpare, newPlace);
}

void WorkerBase::Split(std::vector<SplitInfo>& splits) {
  // An entry for a leaf the worker does not have, or a second entry for a
  // leaf, is refused rather than passed over: passed over, it would keep the
  // entries after it from being applied too, and the worker's leaves would
  // no longer be the coordinator's, so that later steps answer for other rows.
  for (const SplitInfo& s : splits) {
    leafOf(s.tree, s.leaf);
    if (s.dim + 1 >= m_columns.kinds.size())
      requestError("a split names column " + std::to_string(s.dim) + ", which is no feature column");
  }
  std::sort(splits.begin(), splits.end(), [](const SplitInfo& a, const SplitInfo& b) {
    return a.tree != b.tree ? a.tree < b.tree : a.leaf < b.leaf;
  });
  for (std::size_t i = 1; i < splits.size(); ++i)
    if (splits[i].tree == splits[i - 1].tree && splits[i].leaf == splits[i - 1].leaf)
      requestError("two splits of leaf " + std::to_string(splits[i].leaf) + " of tree " +
                   std::to_string(splits[i].tree));
  // the segments follow the last split before the places change again
  if (m_segmented)
    for (std::uint64_t t = 0; t < m_trees.size(); ++t)
      for (std::size_t d = 0; d < m_segments[t].size(); ++d) catchUp(t, d);
  for (auto& m : m_moved) m.clear();
  std::size_t at = 0;
  for (std::uint64_t t = 0; t < m_trees.size(); ++t) {
    List<Leaf> next(*m_allocator);
    List<std::uint64_t> nextBegin(*m_allocator);
    next.reserve(m_trees[t].leaves.size() + splits.size());
    for (std::uint64_t j = 0; j < m_trees[t].leaves.size(); ++j) {
      const Leaf leaf = m_trees[t].leaves[j];
      const std::uint64_t begin = m_segmented ? m_segmentBegin[t][j] : 0;
      if (at < splits.size() && splits[at].tree == t && splits[at].leaf == j) {
        Leaf left, right;
        partition(t, splits[at], leaf, left, right);
        next.push_back(left);
        next.push_back(right);
        ++at;
        if (m_segmented) {
          const std::uint64_t l = left.sampledEnd - left.begin, r = right.sampledEnd - right.begin;
          nextBegin.push_back(begin);
          nextBegin.push_back(begin + l);
          m_moved[t].push_back({begin, l, l + r, left.sampledEnd, leaf.begin});
        }
      } else {
        next.push_back(leaf);
        if (m_segmented) nextBegin.push_back(begin);
      }
    }
    m_trees[t].leaves = std::move(next);
    if (!m_segmented) continue;
    m_segmentBegin[t] = std::move(nextBegin);
    // the columns' segments follow when they are next read (after the last
    // level of a tree, never)
    for (std::size_t d = 0; d < m_segments[t].size(); ++d)
      m_behind[t][d] = !m_moved[t].empty() && hasSegment(t, d) ? 1 : 0;
  }
}

void WorkerBase::catchUp(std::uint64_t tree, std::size_t dim) const {
  if (!m_behind[tree][dim]) return;
  // every split leaf's places: its left places, then its right places, each
  // in the order they had (so still ascending by value), each place
  // replaced by its new one; the leaf's new places asked for in order
  // first, then read for every column behind
  List<std::size_t> behind(*m_work);
  for (std::size_t d = 0; d < m_behind[tree].size(); ++d)
    if (m_behind[tree][d]) behind.push_back(d);
  // a segment still the presorted column (only the root was split, all
  // its places move) is read there and written to its own
  onValues([&](auto& values) {
    using V = typename std::decay_t<decltype(values)>::Value;
    List<const std::uint32_t*> fromPlaces(m_behind[tree].size(), nullptr, *m_work);
    List<const V*> fromValues(m_behind[tree].size(), nullptr, *m_work);
    for (const std::size_t d : behind) {
      fromPlaces[d] = segmentPlaces(tree, d);
      fromValues[d] = segmentValues(values, tree, d);
      if (m_presorted[tree][d] == 0) continue;
      m_segments[tree][d].resize(m_n);
      values.segments[tree][d].resize(m_n);
      m_presorted[tree][d] = 0;
    }
    const std::uint32_t* newPlace = m_newPlace[tree].data();
    constexpr std::uint64_t kPlacesPerLine = 64 / sizeof(std::uint32_t);
    for (const Moved& m : m_moved[tree]) {
      for (std::uint64_t p = 0; p < m.count; p += kPlacesPerLine) __builtin_prefetch(newPlace + m.placeBegin + p);
      m_spare.resize(m.count - m.left + 1);
      values.spare.resize(m.count - m.left + 1);
      std::uint32_t* spare = m_spare.data();
      V* spareValues = values.spare.data();
      for (const std::size_t d : behind) {
        const std::uint32_t* from = fromPlaces[d] + m.begin;
        const V* fromValue = fromValues[d] + m.begin;
        std::uint32_t* s = m_segments[tree][d].data() + m.begin;
        V* sv = values.segments[tree][d].data() + m.begin;
        std::uint64_t l = 0, r = 0;
        for (std::uint64_t p = 0; p < m.count; ++p) {
          // without branches: the place and its value are written to both
          // sides, one cursor moves (the left cursor never passes p, the
          // spare has room)
          if (p + kUpdateAhead < m.count) __builtin_prefetch(newPlace + from[p + kUpdateAhead]);
          const std::uint32_t place = newPlace[from[p]];
          const V value = fromValue[p];
          const std::uint64_t left = place < m.leftEnd ? 1 : 0;
          s[l] = place;
          sv[l] = value;
          spare[r] = place;
          spareValues[r] = value;
          l += left;
          r += 1 - left;
        }
        std::copy(spare, spare + r, s + l);
        std::copy(spareValues, spareValues + r, sv + l);
      }
    }
  });
  for (const std::size_t d : behind) m_behind[tree][d] = 0;
}

}  // namespace gbdt
}  // namespace kwipo
}  // namespace ZFN_KIB
