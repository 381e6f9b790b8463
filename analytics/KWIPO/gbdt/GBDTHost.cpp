/*
 * Grows gradient-boosted trees by sending named steps through m_proxy and adding up the
 * per-partition sums that come back. In each iteration Execute() starts one tree per class and
 * grows them level by level: it collects (class, leaf, dimension) entries, TackleBatch() turns
 * them into histograms, and SplitLeaf() takes these off a queue. Nothing in the queue names a
 * leaf, so both sides must walk the leaves in the same order. Leaves are known to the steps by
 * their position in m_leaves. WriteOutputs() reads the finished trees and the confusion counts, so
 * it has to follow Execute().
 */
#include "KWIPO/gbdt/GBDTHost.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>
#include <json/json.h>

#include "Utilities/Kits/ModelTextWriter.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace kwipo {
namespace gbdt {

using KoltCommonObjects::InternalTable;

namespace {

// One partition's share of a sum (a tree's gradient sums, a bin).
struct Part {
  // For the gradient sums of an iteration, request is the tree index, while bin and n stay 0.
  std::uint64_t request = 0, bin = 0;
  double g = 0, h = 0;
  std::uint64_t n = 0;
};

// Adds the shares up in an order fixed by their values, so that the sums do
// not depend on the order in which the host returns the partitions' rows.
template <class F>
void addUp(std::vector<Part>& parts, F&& add) {
  // Floating-point sums depend on their order: (1e16 + 1) - 1e16 gives 0, but (1e16 - 1e16) + 1
  // gives 1. The comparison covers all fields, so parts that compare equal are identical and the
  // unstable sort cannot change the result.
  std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
    return std::tie(a.request, a.bin, a.g, a.h, a.n) < std::tie(b.request, b.bin, b.g, b.h, b.n);
  });
  for (const Part& p : parts) add(p);
}

// A bin's shares added in an order fixed by their values (gradient,
// hessian, rows), so that the sums do not depend on the order in which the
// host returns the partitions' rows.
struct Share {
  double g, h;
  std::int64_t n;
};
// Adds onto what the bin already holds, so the callers pass bins that start at zero. The bin's
// lower bound is left alone.
void addShares(std::vector<Share>& shares, BinElem& e) {
  auto before = [](const Share& a, const Share& b) { return std::tie(a.g, a.h, a.n) < std::tie(b.g, b.h, b.n); };
  // insertion in order (a bin has a share per partition)
  for (std::size_t i = 1; i < shares.size(); ++i)
    for (std::size_t j = i; j > 0 && before(shares[j], shares[j - 1]); --j) std::swap(shares[j], shares[j - 1]);
  for (const Share& x : shares) {
    e.count += static_cast<std::uint64_t>(x.n);
    e.gradSum += x.g;
    e.hessSum += x.h;
  }
}

// Adds the partitions' bin rows (request, bin, rows, gradient and hessian
// sums) into the bins of their requests; a row naming no request or bin of
// the step is an error (the first such row raises; nothing is added then).
void addBins(const StepColumns& out, const std::string& step, std::vector<Host::DimBin>& bins) {
  // the columns request, bin, rows, gradient and hessian sums
  // the bins of all requests numbered one after the other
  std::vector<std::uint64_t> starts(1, 0);
  // Requests with 3 and 2 bins give the starts 0, 3 and 5; bin 1 of request 1 is then slot 4, and
  // the last start is the number of slots.
  for (const auto& b : bins) starts.push_back(starts.back() + b.bins.size());
  const std::uint64_t slots = starts.back();
  const std::uint64_t rowCount = out.size();
  std::vector<Share> shares;
  // The usual answer: the five columns read at once without NULLs, and the
  // rows whole runs of all bins in order (every partition writes its bins so
  // and the host appends the partitions one after the other), so that bin s
  // has the rows s, s + slots, ... in row order. The rows are checked on the
  // buffers; any other answer goes the cell by cell way below.
  const std::int32_t *const request = out.ints(0), *const bin = out.ints(1), *const count = out.ints(2);
  const double *const grad = out.doubles(3), *const hess = out.doubles(4);
  // The test for zero slots has to come before the remainder, which would otherwise divide by
  // zero. An answer without rows passes as zero runs and leaves the bins as they are.
  bool runs = request != nullptr && bin != nullptr && count != nullptr && grad != nullptr && hess != nullptr &&
              slots != 0 && rowCount % slots == 0;
  for (std::size_t c = 0; runs && c < 5; ++c) runs = !out.anyNull(c);
  if (runs) {
    std::uint64_t expected = 0;
    bool inOrder = true;
    for (std::uint64_t r = 0; r < rowCount; ++r) {
      const std::int64_t u = request[r], k = bin[r];
      // The request is tested before it is used as an index into bins, and the bin after that. No
      // share has been added at this point, so an error leaves the bins untouched.
      if (u < 0 || static_cast<std::size_t>(u) >= bins.size() || k < 0 ||
          static_cast<std::size_t>(k) >= bins[static_cast<std::size_t>(u)].bins.size() || count[r] < 0)
        coordinatorError("a " + step + " row names a request or bin outside the step");
      // `expected` counts through the slots and starts again: with 5 slots, rows 0 to 9 must name
      // slots 0 to 4 twice. One row out of place sends the whole answer to the slower way below.
      inOrder = inOrder && starts[static_cast<std::size_t>(u)] + static_cast<std::uint64_t>(k) == expected;
      if (++expected == slots) expected = 0;
    }
    if (inOrder) {
      for (std::size_t u = 0; u < bins.size(); ++u)
        for (std::size_t k = 0; k < bins[u].bins.size(); ++k) {
          shares.clear();
          for (std::uint64_t row = starts[u] + k; row < rowCount; row += slots)
            shares.push_back({grad[row], hess[row], count[row]});
          addShares(shares, bins[u].bins[k]);
        }
      // Without this return the code below would add the same rows a second time.
      return;
    }
  }
  // every row checked first, its bin's number noted and counted
  std::vector<std::uint32_t> slotOf(rowCount);
  // Counts are kept one place further on, so that the running sum below turns them into start
  // positions.
  std::vector<std::uint32_t> counts(slots + 1, 0);
  for (std::uint64_t r = 0; r < rowCount; ++r) {
    std::int64_t u = 0, k = 0, n = 0;
    double g = 0, h = 0;
    if (!out.getInt(0, r, u) || !out.getInt(1, r, k) || !out.getInt(2, r, n) || !out.getDouble(3, r, g) ||
        !out.getDouble(4, r, h))
      coordinatorError("a " + step + " row with an empty cell");
    if (u < 0 || static_cast<std::size_t>(u) >= bins.size() || k < 0 ||
        static_cast<std::size_t>(k) >= bins[static_cast<std::size_t>(u)].bins.size() || n < 0)
      coordinatorError("a " + step + " row names a request or bin outside the step");
    const auto slot = static_cast<std::uint32_t>(starts[static_cast<std::size_t>(u)] + static_cast<std::uint64_t>(k));
    slotOf[r] = slot;
    ++counts[slot + 1];
  }
  // the rows grouped by bin (counting), in row order within a bin
  for (std::size_t i = 1; i < counts.size(); ++i) counts[i] += counts[i - 1];
  std::vector<std::uint32_t> rows(rowCount);
  {
    // A copy is advanced while the rows are placed, because the loop below still needs the start
    // positions in counts.
    std::vector<std::uint32_t> at(counts.begin(), counts.end() - 1);
    for (std::uint64_t r = 0; r < rowCount; ++r) rows[at[slotOf[r]]++] = static_cast<std::uint32_t>(r);
  }
  for (std::size_t u = 0; u < bins.size(); ++u)
    for (std::size_t k = 0; k < bins[u].bins.size(); ++k) {
      const std::size_t slot = starts[u] + k;
      shares.clear();
      for (std::uint32_t i = counts[slot]; i < counts[slot + 1]; ++i) {
        Share x{0, 0, 0};
        // The results of these reads are not tested, since the first pass has read the same cells
        // and raised for an empty one.
        out.getDouble(3, rows[i], x.g);
        out.getDouble(4, rows[i], x.h);
        out.getInt(2, rows[i], x.n);
        shares.push_back(x);
      }
      addShares(shares, bins[u].bins[k]);
    }
}

}  // namespace

Host::Host(const HostSettings& settings, const std::vector<DimInfo>& dims, HostProxy& proxy)
    : m_settings(settings), m_dims(dims), m_proxy(proxy) {
  // Zero or a negative constraint means no limit, expressed as the largest double so that
  // CalWeight() needs no special case.
  m_maxWeight = settings.nodeWeightConstraint > 0 ? settings.nodeWeightConstraint : std::numeric_limits<double>::max();
}

// Gives the weight that minimises Objective(), with alpha pulling the gradient sum towards zero,
// then clamps it to the limit on both sides. For G = 5, H = 3, alpha = 1 and lambda = 1 it is -(5
// - 1) / (3 + 1) = -1; a G between -alpha and alpha gives 0.
double Host::CalWeight(double G, double H) const {
  const double a = m_settings.alpha, l = m_settings.lambda;
  double w = G > a ? -(G - a) / (H + l) : G < -a ? -(G + a) / (H + l) : 0.0;
  if (w > m_maxWeight) w = m_maxWeight;
  if (w < -m_maxWeight) w = -m_maxWeight;
  return w;
}

// Lower is better. With the numbers above and w = -1 it is -5 + 2 + 1 = -2, plus leafReg. The
// weight passed in must be the one before scaling by eta.
double Host::Objective(double G, double H, double w) const {
  return G * w + 0.5 * (H + m_settings.lambda) * w * w + m_settings.alpha * std::abs(w) + m_settings.leafReg;
}

std::uint32_t Host::draw() {
  const std::uint32_t r = m_rng.uRand0();
  return r == 0xFFFFFFFFu ? 0 : r;
}

// Moves a random choice without repeats into the first `count` places, drawn from the first
// `range` entries; later entries stay put. For count 2 and range 5, the first swap picks from
// places 0 to 4 and the second from 1 to 4. The loop bound keeps range - i at 1 or more.
void Host::partialShuffle(std::vector<std::uint64_t>& list, std::uint64_t count, std::uint64_t range) {
  for (std::uint64_t i = 0; i < count && i < range; ++i) std::swap(list[i], list[i + draw() % (range - i)]);
}

void Host::Execute() {
  m_trees.clear();
  // The last dimension is the one to be predicted; the others are the features.
  const DimInfo& dep = m_dims.back();
  if (!isCategorical(dep.kind)) {
    m_task = 0;
    m_K = 1;
  } else if (dep.categoryCount() <= 2) {
    m_task = 1;
    m_K = 1;
  } else {
    m_task = 2;
    m_K = dep.categoryCount();
  }
  // One tree per iteration serves a numeric target or up to two categories; with more there is a
  // tree for each category.
  m_leaves.assign(m_K, {});
  m_F = m_dims.size() - 1;
  // The conversion cuts off the fraction but leaves at least 1: 10 features at a rate of 0.25 give
  // 2 per tree, and 2 at a rate of 0.5 give 1 per split. The two minimums below keep m_S <= m_T <=
  // m_F, which the shuffles need to stay inside the lists.
  m_T = static_cast<std::uint64_t>(
      std::max<std::int32_t>(1, static_cast<std::int32_t>(static_cast<double>(m_F) * m_settings.colSampleRateByTree)));
  m_S = static_cast<std::uint64_t>(
      std::max<std::int32_t>(1, static_cast<std::int32_t>(static_cast<double>(m_T) * m_settings.colSampleRateBySplit)));
  m_T = std::min(m_T, m_F);
  m_S = std::min(m_S, m_T);
  // Each class has its own feature order. It is not reset between iterations, so a shuffle starts
  // from what the previous one left.
  m_features.assign(m_K, {});
  for (auto& f : m_features)
    for (std::uint64_t d = 0; d < m_F; ++d) f.push_back(d);
  // Seeded once for the run. The trees depend on the order of all later draws, so adding, dropping
  // or moving one changes what follows it.
  m_rng.sRand(m_settings.seed);

  m_proxy.beginStep();
  m_proxy.runStep("INIT",
                  {CtrlRow::ofInt("DEPD_VAR_NUM", static_cast<std::int64_t>(m_K)),
                   CtrlRow::ofDouble("INIT_SCORE", m_settings.baseScore), CtrlRow::ofInt("TASK_TYPE", m_task + 1)});
  const auto batchCap = static_cast<std::uint64_t>(m_settings.dimBatchSize);
  for (std::int64_t it = 0; it < m_settings.iterations; ++it) {
    kibPollCancel();
    // Both draws move the generator on, although the SEED row carries only the low 32 bits of the
    // joined value, which come from b.
    const std::uint64_t a = m_rng.uRand0(), b = m_rng.uRand0();
    std::uint64_t seed64 = (a << 32) + b;
    if (seed64 == ~std::uint64_t{0}) seed64 = 0;
    m_proxy.beginStep();
    m_proxy.runStep("INIT_ITERATION",
                    {CtrlRow::ofDouble("ROW_SAMPLE_RATE", m_settings.rowSampleRate),
                     CtrlRow::ofInt("SEED", static_cast<std::int32_t>(static_cast<std::uint32_t>(seed64)))});
    std::vector<double> G(m_K, 0.0), H(m_K, 0.0);
    m_N = 0;
    {
      std::vector<Part> parts;
      const InternalTable* out = m_proxy.results();
      for (std::uint64_t r = 0; r < out->size64(); ++r) {
        std::int64_t j = 0, n = 0;
        double g = 0, h = 0;
        if (!getInt(out, 0, r, j)) coordinatorError("an INIT_ITERATION row without a tree index");
        // A negative tree index marks a row that carries a partition's row count; the other rows
        // carry gradient sums for a tree.
        if (j < 0) {
          if (!getInt(out, 1, r, n) || n < 0) coordinatorError("an INIT_ITERATION row without a row count");
          m_N += static_cast<std::uint64_t>(n);
          continue;
        }
        if (static_cast<std::uint64_t>(j) >= m_K)
          coordinatorError("an INIT_ITERATION row names a tree outside the run");
        if (!getDouble(out, 3, r, g) || !getDouble(out, 4, r, h))
          coordinatorError("an INIT_ITERATION row without gradient sums");
        parts.push_back({static_cast<std::uint64_t>(j), 0, g, h, 0});
      }
      addUp(parts, [&](const Part& p) {
        G[p.request] += p.g;
        H[p.request] += p.h;
      });
    }
    // The trees of this iteration are m_trees[m_iterationBase + k] for class k, and m_leaves[k]
    // holds node ids of that tree.
    m_iterationBase = m_trees.size();
    for (std::uint64_t k = 0; k < m_K; ++k) {
      m_trees.emplace_back();
      Tree& tree = m_trees.back();
      tree.root = tree.CreateNode();
      NodeData& root = tree.nodes[static_cast<std::size_t>(tree.root)];
      // The node stores the weight scaled by eta, while its objective is computed from the
      // unscaled one: w = -1 with eta = 0.3 is stored as -0.3.
      const double w = CalWeight(G[k], H[k]);
      root.weight = w * m_settings.eta;
      root.rowCount = m_N;
      root.objective = Objective(G[k], H[k], w);
      // A split needs nodeSize rows on both sides, so with a nodeSize of 5 a root of 9 rows cannot
      // be split and no histogram is requested for it.
      root.done = H[k] < m_settings.minChildHessian || m_N < 2 * static_cast<std::uint64_t>(m_settings.nodeSize);
      m_leaves[k].assign(1, tree.root);
      // Chooses the tree's features, which end up in the first m_T places. If all are used, no
      // random number is drawn.
      if (m_T != m_F) partialShuffle(m_features[k], m_T, m_F);
    }
    for (std::int64_t level = 0; level < m_settings.maxDepth; ++level) {
      std::vector<SplitDim> batch;
      // The queue and the cursors outlive a flush because a leaf's dimensions can fall into two
      // batches. With m_S = 4 and a batch size of 3, the first flush leaves 3 histograms waiting;
      // the second makes 6, splits one leaf and keeps 2.
      std::deque<DimBin> queue;
      std::uint64_t cursorClass = 0, cursorLeaf = 0;
      auto flush = [&] {
        TackleBatch(batch, queue);
        SplitLeaf(cursorClass, cursorLeaf, queue);
        batch.clear();
      };
      for (std::uint64_t k = 0; k < m_K; ++k) {
        const Tree& tree = m_trees[m_iterationBase + k];
        for (std::uint64_t l = 0; l < m_leaves[k].size(); ++l) {
          // SplitLeaf() skips finished leaves by the same test. The two must agree, or histograms
          // would be credited to the wrong leaf. A flush inside this loop finishes only leaves
          // whose dimensions have already been queued.
          if (tree.nodes[static_cast<std::size_t>(m_leaves[k][l])].done) continue;
          // Chooses the leaf's dimensions from the tree's own features, the first m_T places, so
          // the tree's choice stays the same set.
          if (m_S != m_T) partialShuffle(m_features[k], m_S, m_T);
          for (std::uint64_t i = 0; i < m_S; ++i) {
            batch.push_back({k, l, m_features[k][i]});
            // A batch size of 0 means no limit, and the whole level goes out in the single flush
            // after the loops.
            if (batchCap != 0 && batch.size() == batchCap) flush();
          }
        }
      }
      if (!batch.empty()) flush();
      // the new leaf lists and the split orders for the workers
      m_proxy.beginStep();
      InternalTable* in = m_proxy.arguments();
      std::uint64_t splits = 0;
      for (std::uint64_t k = 0; k < m_K; ++k) {
        Tree& tree = m_trees[m_iterationBase + k];
        std::vector<std::int32_t> next;
        for (std::uint64_t l = 0; l < m_leaves[k].size(); ++l) {
          NodeData& node = tree.nodes[static_cast<std::size_t>(m_leaves[k][l])];
          // Leaves that found no split are finished too, so the next level does not try them
          // again.
          node.done = true;
          if (node.left < 0) {
            next.push_back(m_leaves[k][l]);
            continue;
          }
          // The children take their parent's place: if B splits in the list A, B, C, the new list
          // is A, left, right, C. Later requests name leaves by their positions in this list.
          next.push_back(node.left);
          next.push_back(node.right);
          const std::uint64_t r = appendRow(in);
          setInt(in, 0, r, static_cast<std::int64_t>(k));
          // This is the position in the old list, the numbering in force before this step.
          setInt(in, 1, r, static_cast<std::int64_t>(l));
          setInt(in, 2, r, static_cast<std::int64_t>(node.splitColumn));
          setInt(in, 3, r, static_cast<std::int64_t>(node.chosenCategory));
          setDouble(in, 5, r, node.threshold);
          ++splits;
        }
        m_leaves[k] = std::move(next);
      }
      // Runs even without a split order; only afterwards does an unsplit level end the growth.
      m_proxy.runStep("SPLIT");
      if (splits == 0) break;
    }
    // Pruning must come before the weights are sent, since it changes the weights of the leaves
    // below a collapsed node.
    if (m_settings.gamma > 0)
      for (std::uint64_t k = 0; k < m_K; ++k) Prune(m_trees[m_iterationBase + k], m_trees[m_iterationBase + k].root);
    m_proxy.beginStep();
    InternalTable* in = m_proxy.arguments();
    // Leaves are numbered across all trees of the iteration: if the first tree has 3 leaves, the
    // second starts at 3.
    std::uint64_t u = 0;
    for (std::uint64_t k = 0; k < m_K; ++k)
      for (const std::int32_t leaf : m_leaves[k]) {
        const std::uint64_t r = appendRow(in);
        setInt(in, 0, r, static_cast<std::int64_t>(u++));
        // m_leaves still lists the leaves cut off by pruning. ResetWeight() has given them the
        // weight of the node they were folded into, so the numbering can stay as it was.
        setDouble(in, 5, r, m_trees[m_iterationBase + k].nodes[static_cast<std::size_t>(leaf)].weight);
      }
    m_proxy.runStep("ASSIGN_WEIGHTS");
    // Comes last because it renumbers the nodes, after which the ids in m_leaves no longer fit.
    for (std::uint64_t k = 0; k < m_K; ++k) Compact(m_trees[m_iterationBase + k]);
  }
  if (m_task != 0 && m_settings.calculateConfusion) {
    // A binary run asks for two classes even if the target has a single category; WriteConfusion()
    // then shows only the categories that exist.
    m_confusionClasses = m_task == 1 ? 2 : m_dims.back().categoryCount();
    m_confusion = m_proxy.GetConfusionMatrix(m_confusionClasses);
  }
}

void Host::WriteOutputs(InternalTable* model, InternalTable* importance, InternalTable* confusion) const {
  // The same condition as at the end of Execute(), so the counts are read only when they were
  // fetched.
  if (m_task != 0 && m_settings.calculateConfusion) WriteConfusion(confusion);
  SaveModel(model);
  if (m_settings.calculateImportance) WriteImportance(importance);
}

// Appends one histogram to the queue for each batch entry, in batch order. Numeric dimensions
// first need quantile summaries, from which their cuts are taken, while categorical ones have a
// bin per category.
void Host::TackleBatch(const std::vector<SplitDim>& batch, std::deque<DimBin>& queue) {
  std::vector<SummaryRequest> summaryRequests;
  for (const SplitDim& s : batch)
    if (!isCategorical(m_dims[s.dim].kind)) summaryRequests.push_back({s.cls, s.leaf, s.dim});
  // A tiny SKETCH_EPS asks for more entries than a summary can count: the
  // largest size (every value kept) instead of an integer conversion that
  // overflows.
  const double wanted = (1.0 / m_settings.sketchEps + 1.0) * 3.0;
  const std::uint64_t size =
      wanted < 9.2e18 ? static_cast<std::uint64_t>(wanted) : std::numeric_limits<std::uint64_t>::max() / 2;
  const std::span<const QuantileSummary> summaries = m_proxy.GenSummariesBySize(summaryRequests, size);
  if (summaries.size() != summaryRequests.size()) coordinatorError("fewer summaries than requests");
  std::vector<ContBinRequest> cont;
  std::vector<CateBinRequest> cate;
  for (const SplitDim& s : batch) {
    if (isCategorical(m_dims[s.dim].kind)) {
      cate.push_back({s.cls, s.leaf, s.dim, m_dims[s.dim].categoryCount()});
      continue;
    }
    // Summaries exist only for the numeric entries, so the number of numeric requests built so far
    // is the index of the next summary.
    const QuantileSummary& summary = summaries[cont.size()];
    ContBinRequest q{s.cls, s.leaf, s.dim, {}};
    // Without fragments there are no cuts and just one bin, which SplitLeaf() passes over.
    if (!summary.fragments.empty()) {
      const auto* end = summary.fragments.data() + summary.fragments.size();
      std::uint64_t step = 0;
      // A SKETCH_EPS of 0.25 asks for the ranks 0.25, 0.5 and 0.75, so for at most three cuts.
      for (double rank = m_settings.sketchEps; rank < 1; rank += m_settings.sketchEps) {
        if (++step % 4096 == 0) kibPollCancel();  // 1 / SKETCH_EPS ranks
        const QuantileSummary::Fragment* cursor = summary.fragments.data();
        const double v = summary.QueryFrag(rank * summary.total, &cursor, end)->value;
        // Frequent values answer several ranks in a row; a repeated cut would only add a bin with
        // the same lower bound. Answers 3, 3, 7 give the cuts 3 and 7.
        if (q.cuts.empty() || q.cuts.back() != v) q.cuts.push_back(v);
      }
    }
    cont.push_back(std::move(q));
  }
  std::vector<DimBin> contBins(cont.size()), cateBins(cate.size());
  // Both bin steps go to the workers for every batch, with no request of
  // their kind too (as the summaries step does), so that every batch makes
  // the same round of steps.
  {
    m_proxy.beginStep();
    InternalTable* in = m_proxy.arguments();
    // a header row per request, then a row per cut: the request and cut
    // columns written at once (a header's cut cell NULL again after), the
    // tree, leaf and column cells of the header rows one by one; only the
    // columns the rows use grow
    const std::uint64_t first = in->size64();
    std::vector<std::int32_t> requestColumn;
    std::vector<double> cutColumn;
    std::vector<std::uint64_t> heads;
    for (std::size_t u = 0; u < cont.size(); ++u) {
      // Requests with 2 and 0 cuts fill the request column with 0, 0, 0, 1, and their header rows
      // are at first + 0 and first + 3. The 0.0 pushed for a header keeps the cut column aligned.
      heads.push_back(first + requestColumn.size());
      requestColumn.insert(requestColumn.end(), 1 + cont[u].cuts.size(), static_cast<std::int32_t>(u));
      cutColumn.push_back(0.0);
      cutColumn.insert(cutColumn.end(), cont[u].cuts.begin(), cont[u].cuts.end());
    }
    setInts(in, 0, first, requestColumn);
    setDoubles(in, 5, first, cutColumn);
    for (std::size_t c = 1; c <= 3; ++c) resizeColumn(in, c, first + requestColumn.size());
    for (std::size_t u = 0; u < cont.size(); ++u) {
      // The NULL tells a header row from a row whose cut really is 0.0.
      setNull(in, 5, heads[u]);
      setInt(in, 1, heads[u], static_cast<std::int64_t>(cont[u].tree));
      setInt(in, 2, heads[u], static_cast<std::int64_t>(cont[u].leaf));
      setInt(in, 3, heads[u], static_cast<std::int64_t>(cont[u].dim));
      contBins[u].dim = cont[u].dim;
      // One bin more than cuts: bin k takes cut k - 1 as its lower bound for k >= 1. Bin 0 gets no
      // cut, and SplitLeaf() does not use its bound as a threshold.
      contBins[u].bins.assign(cont[u].cuts.size() + 1, BinElem{});
      for (std::size_t k = 1; k <= cont[u].cuts.size(); ++k) contBins[u].bins[k].lowerBound = cont[u].cuts[k - 1];
    }
    m_proxy.runStep("GEN_CONT_BINS");
    addBins(m_proxy.resultColumns(5), "GEN_CONT_BINS", contBins);
  }
  {
    m_proxy.beginStep();
    InternalTable* in = m_proxy.arguments();
    in->resize(cate.size());
    for (std::size_t u = 0; u < cate.size(); ++u) {
      setInt(in, 0, u, static_cast<std::int64_t>(u));
      setInt(in, 1, u, static_cast<std::int64_t>(cate[u].tree));
      setInt(in, 2, u, static_cast<std::int64_t>(cate[u].leaf));
      setInt(in, 3, u, static_cast<std::int64_t>(cate[u].dim));
      setInt(in, 4, u, static_cast<std::int64_t>(cate[u].categoryCount));
      cateBins[u].dim = cate[u].dim;
      // The bin index is the category's code, which SplitLeaf() stores as the chosen category.
      cateBins[u].bins.assign(cate[u].categoryCount, BinElem{});
    }
    m_proxy.runStep("GEN_CATE_BINS");
    addBins(m_proxy.resultColumns(5), "GEN_CATE_BINS", cateBins);
  }
  // Puts the two kinds back into batch order: for numeric, categorical, numeric the queue receives
  // contBins[0], cateBins[0], contBins[1].
  std::size_t nextCont = 0, nextCate = 0;
  for (const SplitDim& s : batch)
    queue.push_back(isCategorical(m_dims[s.dim].kind) ? std::move(cateBins[nextCate++])
                                                      : std::move(contBins[nextCont++]));
}

// Works through the queue one whole leaf at a time and leaves an incomplete rest for the next
// call. The cursors belong to the caller and keep their place between the flushes of a level.
void Host::SplitLeaf(std::uint64_t& cls, std::uint64_t& leaf, std::deque<DimBin>& queue) {
  const auto nodeSize = static_cast<std::uint64_t>(m_settings.nodeSize);
  const double minHess = m_settings.minChildHessian;
  while (queue.size() >= m_S) {
    while (cls < m_K) {
      if (leaf >= m_leaves[cls].size()) {
        ++cls;
        leaf = 0;
        continue;
      }
      if (!m_trees[m_iterationBase + cls].nodes[static_cast<std::size_t>(m_leaves[cls][leaf])].done) break;
      ++leaf;
    }
    if (cls >= m_K) coordinatorError("histograms for more leaves than the level has");
    Tree& tree = m_trees[m_iterationBase + cls];
    const std::int32_t id = m_leaves[cls][leaf];
    struct Best {
      bool found = false;
      double score = 0;
      std::uint64_t dim = 0;
      double threshold = 0;
      std::uint64_t category = 0;
      std::vector<std::uint64_t> others;
      double GL = 0, HL = 0, GR = 0, HR = 0;
      std::uint64_t NL = 0, NR = 0;
    } best;
    // Copied as a value, because creating nodes further down may move the node array.
    const double leafObjective = tree.nodes[static_cast<std::size_t>(id)].objective;
    for (std::uint64_t s = 0; s < m_S; ++s) {
      DimBin bin = std::move(queue.front());
      queue.pop_front();
      const auto& bins = bin.bins;
      const std::size_t n = bins.size();
      if (n <= 1) continue;
      std::uint64_t N = 0;
      double Gt = 0, Ht = 0;
      // The totals come from this dimension's own bins, so that the right side, found by
      // subtraction below, matches the left.
      for (const auto& e : bins) {
        N += e.count;
        Gt += e.gradSum;
        Ht += e.hessSum;
      }
      Best col;
      auto consider = [&](std::uint64_t NL, double GL, double HL, std::size_t i, bool categorical) {
        const std::uint64_t NR = N - NL;
        const double GR = Gt - GL, HR = Ht - HL;
        if (NL < nodeSize || NR < nodeSize || HL < minHess || HR < minHess) return;
        const double wl = CalWeight(GL, HL), wr = CalWeight(GR, HR);
        const double score = Objective(GL, HL, wl) + Objective(GR, HR, wr);
        // A tie keeps the earlier candidate, here among the cuts of a dimension and below among
        // dimensions, so the order of the sampled features decides between equal scores.
        if (col.found && !(score < col.score)) return;
        col.found = true;
        col.score = score;
        col.dim = bin.dim;
        col.GL = GL, col.HL = HL, col.GR = GR, col.HR = HR, col.NL = NL, col.NR = NR;
        if (categorical)
          col.category = i;
        else
          col.threshold = bins[i].lowerBound;
      };
      const bool categorical = isCategorical(m_dims[bin.dim].kind);
      if (!categorical) {
        std::uint64_t NL = 0;
        double GL = 0, HL = 0;
        for (std::size_t i = 1; i < n; ++i) {
          NL += bins[i - 1].count;
          GL += bins[i - 1].gradSum;
          HL += bins[i - 1].hessSum;
          if (NL < nodeSize) continue;
          // The left side only grows along the loop, so once too few rows remain on the right no
          // later cut can do: with 10 rows and a nodeSize of 3, a left side of 8 ends the search.
          if (N - NL < nodeSize) break;
          consider(NL, GL, HL, i, false);
        }
      } else {
        // Tries each category alone on the left against the rest, so no running sums are needed.
        for (std::size_t i = 0; i < n; ++i) consider(bins[i].count, bins[i].gradSum, bins[i].hessSum, i, true);
        if (col.found)
          for (std::size_t j = 0; j < n; ++j)
            if (j != col.category && bins[j].count != 0) col.others.push_back(j);
      }
      // A split has to bring the objective strictly below that of the unsplit leaf.
      if (!col.found || !(col.score < leafObjective)) continue;
      if (best.found && !(col.score < best.score)) continue;
      best = std::move(col);
      best.found = true;
    }
    // Set whether or not a split was found, so that the cursor moves on to the next leaf.
    tree.nodes[static_cast<std::size_t>(id)].done = true;
    if (!best.found) continue;
    const std::int32_t left = tree.CreateNode(), right = tree.CreateNode();
    // The reference is taken only after both children exist, since adding a node may move the
    // array.
    NodeData& node = tree.nodes[static_cast<std::size_t>(id)];
    node.splitColumn = best.dim;
    if (isCategorical(m_dims[best.dim].kind)) {
      node.chosenCategory = best.category;
      node.otherCategories = best.others;
    } else {
      node.threshold = best.threshold;
    }
    // The second pair of links survives pruning and lets ResetWeight() find nodes that have been
    // cut off.
    node.left = node.oldLeft = left;
    node.right = node.oldRight = right;
    const double wl = CalWeight(best.GL, best.HL), wr = CalWeight(best.GR, best.HR);
    NodeData& l = tree.nodes[static_cast<std::size_t>(left)];
    l.weight = wl * m_settings.eta;
    l.objective = Objective(best.GL, best.HL, wl);
    l.rowCount = best.NL;
    NodeData& r = tree.nodes[static_cast<std::size_t>(right)];
    r.weight = wr * m_settings.eta;
    r.objective = Objective(best.GR, best.HR, wr);
    r.rowCount = best.NR;
  }
}

// Handles the children first, so a node whose children have just become leaves can be collapsed in
// the same pass. Returns the number of nodes cut off.
std::uint64_t Host::Prune(Tree& tree, std::int32_t id) {
  NodeData* node = &tree.nodes[static_cast<std::size_t>(id)];
  if (node->left < 0) return 0;
  std::uint64_t removed = Prune(tree, node->left) + Prune(tree, node->right);
  node = &tree.nodes[static_cast<std::size_t>(id)];
  const NodeData& l = tree.nodes[static_cast<std::size_t>(node->left)];
  const NodeData& r = tree.nodes[static_cast<std::size_t>(node->right)];
  // The bracketed sum is the objective after the split. A parent at -4 with children at -3 and -2
  // gains 1, so a gamma of 1.5 collapses it; an equal gain is kept.
  if (l.left < 0 && r.left < 0 && m_settings.gamma > node->objective - (l.objective + r.objective)) {
    ResetWeight(tree, id, node->weight);
    // Only the current links are cleared. The old ones stay, because m_leaves still refers to
    // nodes below this one.
    node->left = node->right = -1;
    removed += 2;
  }
  return removed;
}

// Gives the whole original subtree one weight. It follows the old links, so it also reaches nodes
// detached by an earlier collapse further down; the current links would miss those.
void Host::ResetWeight(Tree& tree, std::int32_t id, double weight) {
  std::vector<std::int32_t> stack{id};
  while (!stack.empty()) {
    const std::int32_t n = stack.back();
    stack.pop_back();
    NodeData& node = tree.nodes[static_cast<std::size_t>(n)];
    node.weight = weight;
    if (node.oldLeft >= 0) {
      stack.push_back(node.oldLeft);
      stack.push_back(node.oldRight);
    }
  }
}

// Drops the nodes pruning has detached and numbers the rest in preorder, with the root as 0. If 0
// has the children 1 and 2, and 1 has 3 and 4, the order is 0, 1, 3, 4, 2 and old node 2 becomes
// node 4.
void Host::Compact(Tree& tree) {
  std::vector<std::int32_t> order;
  std::vector<std::int32_t> stack{tree.root};
  while (!stack.empty()) {
    const std::int32_t n = stack.back();
    stack.pop_back();
    order.push_back(n);
    const NodeData& node = tree.nodes[static_cast<std::size_t>(n)];
    if (node.left >= 0) {
      // The right child is pushed first so that the left one is popped first.
      stack.push_back(node.right);
      stack.push_back(node.left);
    }
  }
  // Dropped nodes keep -1. A kept node's children are themselves in the order, so the lookups
  // below find real ids.
  std::vector<std::int32_t> newId(tree.nodes.size(), -1);
  for (std::size_t i = 0; i < order.size(); ++i)
    newId[static_cast<std::size_t>(order[i])] = static_cast<std::int32_t>(i);
  std::vector<NodeData> nodes;
  nodes.reserve(order.size());
  for (const std::int32_t n : order) {
    NodeData node = std::move(tree.nodes[static_cast<std::size_t>(n)]);
    if (node.left >= 0) {
      node.left = newId[static_cast<std::size_t>(node.left)];
      node.right = newId[static_cast<std::size_t>(node.right)];
    }
    // The old ids mean nothing after renumbering, so the second pair of links is set to the new
    // children.
    node.oldLeft = node.left;
    node.oldRight = node.right;
    nodes.push_back(std::move(node));
  }
  tree.nodes = std::move(nodes);
  tree.root = 0;
}

// Writes a node and its subtree and returns the first id still free. Siblings get neighbouring
// ids: the root is 0 and its children 1 and 2; if the left child splits, its children are 3 and 4,
// and the right subtree continues from 5.
std::uint64_t Host::ConvertTreeToJson(const Tree& tree, std::int32_t id, std::int32_t parent, std::uint64_t jsonId,
                                      std::uint64_t next, Json::Value& nodes, std::uint64_t& height,
                                      std::uint64_t& count) const {
  const NodeData& node = tree.nodes[static_cast<std::size_t>(id)];
  Json::Value o(Json::objectValue);
  o["id"] = Json::UInt64(jsonId);
  o["sp"] = Json::UInt64(node.splitColumn);
  o["n"] = Json::UInt64(node.rowCount);
  o["gn"] = node.objective;
  o["w"] = node.weight;
  // A node carries the condition that leads into it, so the operator and value come from its
  // parent's split; the root has none.
  if (parent < 0) {
    o["op"] = "nil";
  } else {
    const NodeData& p = tree.nodes[static_cast<std::size_t>(parent)];
    const bool left = p.left == id;
    if (!isCategorical(m_dims[p.splitColumn].kind)) {
      o["op"] = left ? "lt" : "ge";
      o["x"] = p.threshold;
    } else if (left) {
      o["op"] = "eq";
      o["x"] = Json::UInt64(p.chosenCategory);
    } else {
      o["op"] = "in";
      Json::Value xs(Json::arrayValue);
      for (const auto c : p.otherCategories) xs.append(Json::UInt64(c));
      o["xs"] = xs;
    }
  }
  Json::Value ch(Json::arrayValue);
  height = 0;
  count = 1;
  if (node.left >= 0) {
    ch.append(Json::UInt64(next));
    ch.append(Json::UInt64(next + 1));
  }
  o["ch"] = ch;
  // Stored by id rather than appended, since the right sibling is written after the left subtree
  // although its id is lower.
  nodes[static_cast<Json::ArrayIndex>(jsonId)] = o;
  if (node.left < 0) return next;
  std::uint64_t hl = 0, hr = 0, cl = 0, cr = 0;
  const std::uint64_t afterLeft = ConvertTreeToJson(tree, node.left, id, next, next + 2, nodes, hl, cl);
  const std::uint64_t afterRight = ConvertTreeToJson(tree, node.right, id, next + 1, afterLeft, nodes, hr, cr);
  // A leaf has height 0 and count 1; a root with two leaves has height 1 and count 3.
  height = 1 + std::max(hl, hr);
  count = 1 + cl + cr;
  return afterRight;
}

void Host::SaveModel(InternalTable* model) const {
  if (model == nullptr) return;
  Json::Value header(Json::objectValue);
  header["ver"] = "1.8.4";
  const DimInfo& dep = m_dims.back();
  header["nclass"] = Json::UInt64(isCategorical(dep.kind) ? dep.categoryCount() : 1);
  Json::Value var(Json::objectValue), names(Json::arrayValue), types(Json::arrayValue), maps(Json::arrayValue),
      repl(Json::arrayValue);
  // Indexed by the dimension's kind, so the order must follow the values of that enumeration.
  static const int kTypeCode[] = {100, 105, 73, 83};
  for (std::size_t d = 0; d < m_dims.size(); ++d) {
    const DimInfo& info = m_dims[d];
    names.append(info.name);
    types.append(kTypeCode[info.kind]);
    if (info.kind == kCateInt) {
      Json::Value m(Json::arrayValue);
      for (const auto v : info.intCategories) m.append(v);
      // Numeric dimensions add no entry, so the n-th map belongs to the n-th categorical dimension
      // and not to dimension n.
      maps.append(m);
    } else if (info.kind == kCateText) {
      Json::Value m(Json::arrayValue);
      for (const auto& v : info.textCategories) m.append(v);
      maps.append(m);
    }
    // Replacement values are written for the features only; the target, which is last, is left
    // out.
    if (d + 1 == m_dims.size()) continue;
    for (const double v : info.contReplacements) repl.append(v);
    for (const auto c : info.cateReplacements) repl.append(Json::UInt64(c));
  }
  var["name"] = names;
  var["typ"] = types;
  var["map"] = maps;
  var["repl"] = repl;
  header["var"] = var;
  Json::Value param(Json::objectValue);
  param["obj"] = m_task == 0 ? "reg:linear" : m_task == 1 ? "binary:logistic" : "multi:softmax";
  param["bs"] = m_settings.baseScore;
  header["param"] = param;

  // ROW_INDEX, TREE_INDEX, MODEL_CONTENT; a model table whose second column
  // holds text (DISTRIBUTED_GBDT's two columns) gets ROW_INDEX and the text
  const bool full = model->getColumnCount() >= 3 && !KoltTypes::isTextCode(model->getColumn(1)->getValueType());
  const std::size_t contentColumn = full ? 2 : 1;
  // the trees' texts on the coordinator's thread (it starts no jobs), then
  // the rows in order
  std::vector<std::string> texts(m_trees.size() + 1);
  texts[0] = ModelTextWriter::writeCompactJson(header);
  for (std::size_t t = 0; t < m_trees.size(); ++t) {
    kibPollCancel();
    Json::Value nodes(Json::arrayValue);
    std::uint64_t height = 0, nodeCount = 0;
    ConvertTreeToJson(m_trees[t], m_trees[t].root, -1, 0, 1, nodes, height, nodeCount);
    Json::Value tree(Json::objectValue);
    tree["nodes"] = nodes;
    tree["height"] = Json::UInt64(height);
    tree["nnode"] = Json::UInt64(nodeCount);
    texts[t + 1] = ModelTextWriter::writeCompactJson(tree);
  }
  model->resize(m_trees.size() + 1);
  for (std::uint64_t row = 0; row < texts.size(); ++row) {
    setInt(model, 0, row, static_cast<std::int64_t>(row + 1));
    // The header row gets tree index -1, and the first tree, in row 1, gets 0.
    if (full) setInt(model, 1, row, static_cast<std::int64_t>(row) - 1);
    setText(model, contentColumn, row, texts[row]);
  }
}

void Host::WriteImportance(InternalTable* importance) const {
  if (importance == nullptr) return;
  std::vector<double> imp(m_F, 0.0);
  for (const Tree& tree : m_trees) {
    const auto R = static_cast<double>(tree.nodes[static_cast<std::size_t>(tree.root)].rowCount);
    if (!(R > 0)) continue;
    for (const NodeData& v : tree.nodes) {
      if (v.left < 0) continue;
      const NodeData& l = tree.nodes[static_cast<std::size_t>(v.left)];
      const NodeData& r = tree.nodes[static_cast<std::size_t>(v.right)];
      // Adds the drop in objective, weighted by the share of the tree's rows that reach the node:
      // a drop of 2 at a node with 50 of 100 rows counts 1.
      imp[v.splitColumn] += (v.objective - l.objective - r.objective) * static_cast<double>(v.rowCount) / R;
    }
  }
  double sum = 0;
  for (const double x : imp) sum += x;
  // Scales the values to a sum of 1; a sum of 0, as when no tree has a split, is left undivided.
  if (sum != 0)
    for (double& x : imp) x /= sum;
  // Rows are appended after those already in the table.
  const std::uint64_t first = importance->size64();
  importance->resize(first + m_F);
  for (std::uint64_t f = 0; f < m_F; ++f) {
    setText(importance, 0, first + f, m_dims[f].name);
    setDouble(importance, 1, first + f, imp[f]);
  }
}

void Host::WriteConfusion(InternalTable* confusion) const {
  const DimInfo& dep = m_dims.back();
  const std::uint64_t count = dep.categoryCount();
  const std::uint64_t Q = m_confusionClasses;
  const std::vector<std::uint32_t>& counts = m_confusion;
  if (confusion == nullptr) return;
  std::uint64_t row = confusion->size64();
  // With a single category Q is still 2, so one row is shown instead of reading a category that
  // does not exist.
  const std::uint64_t shown = std::min(Q, count);
  confusion->resize(row + shown * shown);
  for (std::uint64_t i = 0; i < shown; ++i)
    for (std::uint64_t j = 0; j < shown; ++j, ++row) {
      if (dep.kind == kCateInt) {
        setInt(confusion, 0, row, dep.intCategories[i]);
        setInt(confusion, 1, row, dep.intCategories[j]);
      } else {
        setText(confusion, 0, row, dep.textCategories[i]);
        setText(confusion, 1, row, dep.textCategories[j]);
      }
      // The matrix is stored row by row with width Q, not with the number of categories shown: for
      // Q = 3, i = 1 and j = 2 the cell is 5.
      setInt(confusion, 2, row, counts[i * Q + j]);
    }
}

}  // namespace gbdt
}  // namespace kwipo
}  // namespace ZFN_KIB
