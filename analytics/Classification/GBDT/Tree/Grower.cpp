// Exact greedy growth: every level scans each column's sorted values once,
// backward (missing values left) and, for sparse columns, forward (missing
// values right), keeping per node the best split of every column; a NaN
// cell is a value above every number (it counts in the sums and always goes
// right), never a split point; the best column wins with ties going to the
// lower column. The columns of a level are scanned in host jobs (one column
// per claim); each scan writes only its own column's candidates and the merge
// visits them in column order on the calling thread, so the tree does not
// depend on the thread count.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>

#include <Basis/Timer.h>

#include <qtk/random.h>

#include "Classification/GBDT/DataStructure/DMatrix.h"
#include "Classification/GBDT/Tree/RegressionTree.h"
#include "Classification/GBDT/Tree/TreeUpdater.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace gbdt {

// Copies the settings growth needs into one flat record. An absent learn or boost record leaves
// its fields at their present values. Two names change on the way: minLeafSampleWeight becomes
// minChildWeight and maxWInSplit becomes maxDeltaStep.
void TreeArgs::init(const GBDTCtrlArgs& args) {
  numThreads = args.numThreads;
  if (args.learnArgs) {
    defaultSplitDir = args.learnArgs->defaultSplitDir;
    seed = args.learnArgs->seed;
  }
  if (const GBDTBoostArgs* b = args.boostArgs) {
    maxTreeDepth = b->maxTreeDepth;
    learningRate = b->learningRate;
    minSplitLoss = b->minSplitLoss;
    minChildWeight = b->minLeafSampleWeight;
    alpha = b->alpha;
    lambda = b->lambda;
    maxDeltaStep = b->maxWInSplit;
    rowSampleRate = b->rowSampleRate;
    colSampleRateTree = b->colSampleRateTree;
    colSampleRateSplit = b->colSampleRateSplit;
  }
}

void TreeUpdater::init(const GBDTCtrlArgs& args) {
  if (args.learnArgs) {
    m_importance = args.learnArgs->importance;
    m_featureIndex = args.learnArgs->featureIndex;
  }
  m_args.init(args);
}

// Adds a split's gain to the slot of its feature. Coded columns are first mapped to their input
// column, so several coded columns of one feature add up in the same slot. An index outside either
// list is ignored.
void TreeUpdater::addImportance(std::int32_t columnId, double value) const {
  if (!m_importance || columnId < 0) return;
  std::size_t slot = static_cast<std::size_t>(columnId);
  if (m_featureIndex) {
    if (slot >= m_featureIndex->size()) return;
    slot = static_cast<std::size_t>((*m_featureIndex)[slot]);
  }
  if (slot < m_importance->size()) (*m_importance)[slot] += value;
}

namespace {

// Sums of gradient and hessian over a set of rows; the gain and the weight of a node are computed
// from these two numbers alone.
struct GbdtStats {
  double G = 0, H = 0;
  void add(const Gradients& g) { G += g.grad, H += g.hess; }
};

// A possible split. sindex holds the column number together with the default-left bit. The default
// has gain 0 and column 0, so a candidate must beat 0 by more than kTieEps to replace it.
struct GbdtCandidate {
  std::uint32_t sindex = 0;
  std::int32_t columnId = 0;
  double splitValue = 0;
  double lossChg = 0;

  // Replaces the current best by a better one; a tie within kTieEps goes to
  // the lower column.
  void update(const GbdtCandidate& c) {
    // The direction bit is masked out so that only the column number decides a tie, not where
    // missing values go.
    const std::uint32_t mine = sindex & ~kDefaultLeftBit, theirs = c.sindex & ~kDefaultLeftBit;
    if ((mine > theirs && c.lossChg > lossChg - kTieEps) || (mine <= theirs && c.lossChg > lossChg + kTieEps))
      *this = c;
  }
};

// A row as the scans of one level see it: its gradient pair and the position
// of its node in the level's expand list (-1: left out of all sums). One
// record per row keeps the scan's only random access to one cache line.
struct alignas(32) GbdtRowStat {
  double grad = 0, hess = 0;
  std::int32_t slot = -1;
};

// What one column's scan knows about one node: the sums of the rows passed so far, the last value
// seen there, and the best split, which is kept across both scan directions.
struct GbdtScanEntry {
  double last = 0;
  GbdtStats stats;
  GbdtCandidate best;
};

// Kept for every node of the tree, indexed by node id; rootGain is the node's gain unsplit, which
// a split must improve on.
struct GbdtNodeEntry {
  double rootGain = 0, weight = 0;
  GbdtStats stats;
  GbdtCandidate best;
};

// An excluded row stores ~node, which is negative, so it drops out of the sums yet still tells its
// node: -4 decodes to 3, and 3 stays 3. Complement is used because node 0 has no distinct
// negative.
std::int32_t gbdtDecode(std::int32_t p) { return p ^ (p >> 31); }
bool gbdtExcluded(std::int32_t p) { return p < 0; }

// The working state of one tree, in the allocator the builder is made over.
class GbdtTreeBuilder {
public:
  GbdtTreeBuilder(const TreeArgs& args, double learningRate, const GradientList& gpair, const DMatrix& matrix,
                  RegressionTree& tree, const TreeUpdater& owner, qtk::allocator& allocator)
      : m_args(args),
        m_lr(learningRate),
        m_gpair(gpair),
        m_matrix(matrix),
        m_tree(tree),
        m_owner(owner),
        m_alloc(allocator),
        m_position(list<std::int32_t>()),
        m_nodes(list<GbdtNodeEntry>()),
        m_expand(list<std::int32_t>()),
        m_rowStats(list<GbdtRowStat>()),
        m_levelNodes(list<GbdtNodeEntry>()),
        m_colBest(list<qtk::vector<GbdtCandidate>>()),
        m_colUsed(list<char>()),
        m_treeSample(list<std::uint32_t>()),
        m_nodeCols(list<char>()) {}

  // Grows level by level. initNode must come first, since the search needs the node sums;
  // applySplits creates the children that reposition then moves rows into; and the next expand
  // list is read from the tree after that.
  void grow() {
    initData();
    for (std::int32_t depth = 0;;) {
      initNode();
      trySplit();
      applySplits();
      reposition();
      qtk::vector<std::int32_t> next = list<std::int32_t>();
      for (std::int32_t nid : m_expand) {
        const RegressionNode& n = m_tree.nodes[static_cast<std::size_t>(nid)];
        if (!n.isLeaf()) next.push_back(n.left), next.push_back(n.right);
      }
      m_expand.swap(next);
      if (m_expand.empty()) break;
      ++depth;
      // With maxTreeDepth 1, levels 0 and 1 are searched for splits and level 2 is turned into
      // leaves. The unsigned comparison makes a negative depth a very large one, so -1 in effect
      // sets no limit.
      if (static_cast<std::uint32_t>(m_args.maxTreeDepth) >= static_cast<std::uint32_t>(depth)) continue;
      // The last level has no sums yet; makeLeaf needs the weights computed here.
      initNode();
      for (std::int32_t nid : m_expand) makeLeaf(nid);
      break;
    }
    // Every node has an entry by now: the loop ends after a level that added no nodes or after the
    // initNode of the final level.
    for (std::uint32_t i = 0; i < m_tree.param.numNodes; ++i) {
      m_tree.stats[i].lossChg = m_nodes[i].best.lossChg;
      m_tree.stats[i].sumHess = m_nodes[i].stats.H;
      m_tree.stats[i].baseWeight = m_nodes[i].weight;
    }
  }

private:
  static std::uint32_t timeSeed() { return static_cast<std::uint32_t>(rte::timer::s()); }

  // An empty list of the builder's allocator.
  template <class T>
  qtk::vector<T> list() const {
    return qtk::vector<T>(qtk::stl_allocator<T>(m_alloc));
  }

  void initData() {
    const std::uint64_t n = m_matrix.getInfo().num_row;
    m_position.assign(n, 0);
    // A seed below 1 selects the clock, so such runs are not repeatable.
    const std::uint32_t seed = m_args.seed < 1 ? timeSeed() : static_cast<std::uint32_t>(m_args.seed);
    // Sampling is skipped only if the truncated row count equals n: with 10 rows a rate of 0.95
    // gives 9 and samples. Each row is drawn on its own, so the number kept varies around the rate
    // rather than matching it.
    if (static_cast<std::uint64_t>(std::trunc(static_cast<double>(n) * m_args.rowSampleRate)) < n) {
      qtk::mt19937 gen(seed);
      const double limit = m_args.rowSampleRate * 4294967295.0;
      for (std::uint64_t i = 0; i < n; ++i) {
        if (i < m_gpair.size() && m_gpair[i].hess < 0) continue;
        // At rate 0.5 the limit is about half the 32-bit range, and rows drawing above it are
        // excluded: position 0 becomes -1.
        if (static_cast<double>(gen()) > limit) m_position[i] = ~m_position[i];
      }
    }
    // Columns holding a value; the tree's sample of them.
    const std::uint64_t cols = m_matrix.getInfo().num_col;
    m_colUsed.assign(cols, 0);
    qtk::vector<std::uint32_t> present = list<std::uint32_t>();
    for (std::uint32_t c = 0; c < cols; ++c)
      if (m_matrix.getColSize(c) > 0) present.push_back(c);
    m_colGen.seed(seed);
    const auto keep =
        static_cast<std::size_t>(std::trunc(static_cast<double>(present.size()) * m_args.colSampleRateTree));
    // Seven columns at rate 0.5 keep 3, and at least one is kept. If no column holds a value, keep
    // equals the size 0 and the branch is not entered, so resize never invents a column.
    if (keep != present.size()) {
      shuffle(present);
      present.resize(std::max<std::size_t>(keep, 1));
    }
    m_treeSample = present;
    for (std::uint32_t c : present) m_colUsed[c] = 1;
    m_expand.clear();
    for (std::uint32_t r = 0; r < m_tree.param.numRoots; ++r) m_expand.push_back(static_cast<std::int32_t>(r));
  }

  // Fisher-Yates from the back: the last open position is swapped with a random one at or before
  // it. The draws advance m_colGen, so the order of calls affects every later sample.
  void shuffle(qtk::vector<std::uint32_t>& v) {
    for (std::size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[m_colGen() % i]);
  }

  // Recomputes the sums from the row positions, but stores them only for the nodes being expanded;
  // entries of earlier levels stay as they were for the final statistics. Excluded rows and rows
  // of finished leaves are negative and are not counted.
  void initNode() {
    m_nodes.resize(m_tree.param.numNodes);
    qtk::vector<GbdtStats> sums(m_tree.param.numNodes, qtk::stl_allocator<GbdtStats>(m_alloc));
    for (std::size_t i = 0; i < m_position.size(); ++i)
      if (m_position[i] >= 0 && i < m_gpair.size()) sums[static_cast<std::size_t>(m_position[i])].add(m_gpair[i]);
    for (std::int32_t nid : m_expand) {
      GbdtNodeEntry& e = m_nodes[static_cast<std::size_t>(nid)];
      e.stats = sums[static_cast<std::size_t>(nid)];
      e.weight = m_args.calcWeight(e.stats.G, e.stats.H);
      e.rootGain = m_args.calcGain(e.stats.G, e.stats.H);
    }
  }

  // Per node of the level, the columns it may split on (COL_SAMPLE_RATE_SPLIT).
  void drawSplitColumns() {
    // An empty m_nodeCols means that every column is permitted. The draws run on the calling
    // thread before the scan jobs start, so they do not depend on scheduling.
    m_nodeCols.clear();
    const auto keep =
        static_cast<std::size_t>(std::trunc(static_cast<double>(m_treeSample.size()) * m_args.colSampleRateSplit));
    if (keep == m_treeSample.size()) return;
    const std::uint64_t cols = m_matrix.getInfo().num_col;
    m_nodeCols.assign(m_expand.size() * cols, 0);
    for (std::size_t p = 0; p < m_expand.size(); ++p) {
      // Each node shuffles a fresh copy of the tree's sample, so its columns are always a subset
      // of that sample, at least one of them.
      qtk::vector<std::uint32_t> s = m_treeSample;
      shuffle(s);
      s.resize(std::max<std::size_t>(keep, 1));
      for (std::uint32_t c : s) m_nodeCols[p * cols + c] = 1;
    }
  }

  // Finds the best split of each node in the expand list. The per-row records and node copies are
  // prepared first, the scans then only read them, and the results are merged when the scans are
  // done.
  void trySplit() {
    qtk::vector<std::int32_t> nodePos(m_tree.param.numNodes, -1, qtk::stl_allocator<std::int32_t>(m_alloc));
    m_levelNodes.clear();
    for (std::size_t p = 0; p < m_expand.size(); ++p) {
      // Scans index nodes by their place in the expand list, not by id: for the list 3, 4 a row in
      // node 4 gets slot 1.
      nodePos[static_cast<std::size_t>(m_expand[p])] = static_cast<std::int32_t>(p);
      m_levelNodes.push_back(m_nodes[static_cast<std::size_t>(m_expand[p])]);
    }
    m_rowStats.resize(m_position.size());
    for (std::size_t r = 0; r < m_position.size(); ++r) {
      GbdtRowStat& rs = m_rowStats[r];
      const std::int32_t pos = m_position[r];
      rs.slot = pos < 0 ? -1 : nodePos[static_cast<std::size_t>(pos)];
      rs.grad = r < m_gpair.size() ? m_gpair[r].grad : 0.0;
      rs.hess = r < m_gpair.size() ? m_gpair[r].hess : 0.0;
    }
    drawSplitColumns();
    const std::uint64_t cols = m_matrix.getInfo().num_col;
    // Every column gets a list with one candidate per node before the jobs start, so no job has to
    // resize shared storage.
    m_colBest.assign(cols, qtk::vector<GbdtCandidate>(m_expand.size(), qtk::stl_allocator<GbdtCandidate>(m_alloc)));
    // min(columns, threads) jobs of the parallel context take every column
    // position in turn; a column left out of this tree's sample is passed
    // over.
    const std::uint64_t threads = static_cast<std::uint64_t>(std::max(1, m_args.numThreads));
    runClaimedItems(
        cols, std::min(cols, threads),
        RangeJobTexts{"SplitSearcherJob", fixedDetails("Search the optimal split for each feature"), nullptr, &m_alloc},
        [&](std::uint64_t c, std::uint64_t) {
          if (m_colUsed[c]) searchColumn(static_cast<std::uint32_t>(c));
        });
    for (std::size_t p = 0; p < m_expand.size(); ++p) {
      GbdtCandidate& best = m_nodes[static_cast<std::size_t>(m_expand[p])].best;
      // Starting from the default candidate means a node without a useful split keeps gain 0 and
      // becomes a leaf in applySplits.
      best = GbdtCandidate{};
      for (std::uint32_t c = 0; c < cols; ++c)
        if (m_colUsed[c]) best.update(m_colBest[c][p]);
    }
  }

  // Scans one column in one or both directions and stores its best candidate per node. entries and
  // bestGains are shared by the two scans, so the backward scan replaces a forward result only
  // with a higher gain.
  void searchColumn(std::uint32_t c) {
    const ColData& col = m_matrix.getCol(c);
    const std::uint64_t count = m_matrix.getColSize(c);
    // The count is tested first because front() and back() need a value to read.
    bool constant = count <= 1;
    if (!constant) constant = std::fabs(col.sorted_values.back() - col.sorted_values.front()) < 1e-10;
    qtk::vector<GbdtScanEntry> entries(m_expand.size(), qtk::stl_allocator<GbdtScanEntry>(m_alloc));
    Doubles bestGains(m_expand.size(), -DBL_MAX, qtk::stl_allocator<double>(m_alloc));
    // defaultSplitDir 2 scans forward only and 0 scans backward, adding a forward scan for sparse
    // columns that are not constant; any other value scans backward only.
    const bool forward =
        m_args.defaultSplitDir == 2 ||
        (m_args.defaultSplitDir == 0 && m_matrix.getColDensity(c) < m_args.denseThreshold - kTieEps && !constant);
    if (forward) scan(c, entries, bestGains, +1);
    if (m_args.defaultSplitDir != 2) scan(c, entries, bestGains, -1);
    for (std::size_t p = 0; p < m_expand.size(); ++p) m_colBest[c][p] = entries[p].best;
  }

  bool allowed(std::size_t pos, std::uint32_t c) const {
    return m_nodeCols.empty() || m_nodeCols[pos * m_matrix.getInfo().num_col + c];
  }

  // The gain of the scanned side plus that of the rest, less the unsplit gain. The rest is found
  // by subtraction from the node's sums, so it includes the rows whose value is missing.
  double splitGain(const GbdtScanEntry& e, const GbdtNodeEntry& n) const {
    return m_args.calcGain(e.stats.G, e.stats.H) + m_args.calcGain(n.stats.G - e.stats.G, n.stats.H - e.stats.H) -
           n.rootGain;
  }

  // Walks the column's sorted values once and evaluates a split before adding each row, so the
  // sums cover only rows already passed. Going backward over 1, 3, 5, at value 3 the threshold is
  // 4, the sums hold the row of 5 as the right side, and the left side is the rest with the
  // missing rows. Going forward, the missing rows fall to the right.
  void scan(std::uint32_t c, qtk::vector<GbdtScanEntry>& entries, Doubles& bestGains, int step) {
    const ColData& col = m_matrix.getCol(c);
    const auto count = static_cast<std::int64_t>(m_matrix.getColSize(c));
    // sorted_rows lists the rows with missing values first, while sorted_values has no entries for
    // them; the shift lines the two up.
    const std::uint32_t* rows = col.sorted_rows.data() + col.num_missing;
    const double* values = col.sorted_values.data();
    const GbdtRowStat* rowStats = m_rowStats.data();
    const std::uint32_t sindex = c | (step < 0 ? kDefaultLeftBit : 0u);
    // Only the sums are reset. last may still hold a value of the previous scan, but the first row
    // of a node has H = 0 and is not evaluated, after which last is set anew.
    for (auto& e : entries) e.stats = GbdtStats{};
    qtk::vector<char> blocked(m_expand.size(), 0, qtk::stl_allocator<char>(m_alloc));
    const double minChild = m_args.minChildWeight;
    constexpr std::int64_t kAhead = 16;  // rows whose record is fetched ahead of the scan
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t k = step > 0 ? i : count - 1 - i;
      if (i + kAhead < count) __builtin_prefetch(rowStats + rows[step > 0 ? k + kAhead : k - kAhead]);
      const GbdtRowStat& rs = rowStats[rows[k]];
      if (rs.slot < 0) continue;
      const auto p = static_cast<std::size_t>(rs.slot);
      const double x = values[k];
      GbdtScanEntry& e = entries[p];
      const GbdtNodeEntry& n = m_levelNodes[p];
      // Equal values cannot be separated, and no split point lies at a NaN
      // cell: a threshold of NaN would send every value right, not the rows
      // the candidate's gain was counted for.
      if (!(std::fabs(e.stats.H) < 1e-10 || blocked[p] || !(std::fabs(x - e.last) >= 1e-10) || e.stats.H < minChild ||
            !allowed(p, c))) {
        // The unscanned side only shrinks while hessians are not negative, so once it is too light
        // the node is closed for the rest of this scan.
        if (n.stats.H - e.stats.H < minChild) {
          blocked[p] = 1;
        } else {
          const double gain = splitGain(e, n);
          if (gain > bestGains[p]) {
            bestGains[p] = gain;
            e.best.update({sindex, static_cast<std::int32_t>(c), (e.last + x) * 0.5, gain});
          }
        }
      }
      // Done for skipped split points as well: a row that offers no threshold still belongs to the
      // scanned side of the next one.
      e.stats.G += rs.grad;
      e.stats.H += rs.hess;
      e.last = x;
    }
    // What follows tries the split of all present values against the missing rows, which exists
    // only if the column has missing rows.
    if (col.num_missing == 0) return;
    for (std::size_t p = 0; p < m_expand.size(); ++p) {
      GbdtScanEntry& e = entries[p];
      const GbdtNodeEntry& n = m_levelNodes[p];
      // Here the sums hold all of the node's present rows, and the remainder is its missing rows;
      // both sides must reach minChild. A last value of NaN can give no threshold.
      if (blocked[p] || !allowed(p, c) || e.stats.H < minChild || n.stats.H - e.stats.H < minChild || e.last != e.last)
        continue;
      const double gain = splitGain(e, n);
      // The threshold lies just beyond the last value: if a forward scan ended at 9 it is 9 +
      // 1e-10, so 9 goes left and the missing rows go right. A backward scan places it just below
      // the smallest value.
      if (gain > bestGains[p])
        e.best.update({sindex, static_cast<std::int32_t>(c), e.last + (step > 0 ? 1e-10 : -1e-10), gain});
    }
  }

  // In a leaf, info holds the output value instead of a threshold. The right = -1 set here is also
  // what reposition looks for to retire the leaf's rows.
  void makeLeaf(std::int32_t nid) {
    RegressionNode& n = m_tree.nodes[static_cast<std::size_t>(nid)];
    n.left = n.right = -1;
    n.info = m_nodes[static_cast<std::size_t>(nid)].weight * m_lr;
  }

  void applySplits() {
    for (std::int32_t nid : m_expand) {
      const GbdtCandidate best = m_nodes[static_cast<std::size_t>(nid)].best;
      // Nodes whose best gain is 1e-10 or less are closed as leaves instead of gaining two
      // children.
      if (best.lossChg > 1e-10) {
        m_tree.addChilds(nid);
        m_owner.addImportance(best.columnId, best.lossChg);
        // The reference is taken only after addChilds has added to the tree, so it cannot be left
        // pointing at moved nodes.
        RegressionNode& n = m_tree.nodes[static_cast<std::size_t>(nid)];
        n.columnId = best.columnId;
        n.sindex = best.sindex;
        n.info = best.splitValue;
      } else {
        makeLeaf(nid);
      }
    }
  }

  // Moves rows to the children in two steps: rows with a value in the split column are compared
  // with the threshold, and those still on a split node afterwards have a missing value and take
  // the default branch.
  void reposition() {
    qtk::vector<std::uint32_t> splitCols = list<std::uint32_t>();
    for (std::int32_t nid : m_expand) {
      const RegressionNode& n = m_tree.nodes[static_cast<std::size_t>(nid)];
      if (!n.isLeaf()) splitCols.push_back(n.feature());
    }
    std::sort(splitCols.begin(), splitCols.end());
    // Several nodes may split on the same column; one pass over that column serves them all.
    splitCols.erase(std::unique(splitCols.begin(), splitCols.end()), splitCols.end());
    // Keeps the exclusion mark while moving, so rows left out by sampling follow the splits
    // without entering any sum.
    auto moveTo = [](std::int32_t& pos, std::int32_t target) { pos = gbdtExcluded(pos) ? ~target : target; };
    for (std::uint32_t c : splitCols) {
      const ColData& col = m_matrix.getCol(c);
      for (std::uint64_t k = 0; k < col.sorted_values.size(); ++k) {
        const std::uint32_t r = col.sorted_rows[col.num_missing + k];
        const std::int32_t v = gbdtDecode(m_position[r]);
        const RegressionNode& n = m_tree.nodes[static_cast<std::size_t>(v)];
        // The column lists rows of all nodes; only those whose node splits on this column are
        // moved in this pass.
        if (n.isLeaf() || n.feature() != c) continue;
        // A NaN cell fails the comparison and therefore goes right, as the scans assumed.
        moveTo(m_position[r], col.sorted_values[k] < n.info ? n.left : n.right);
      }
    }
    // Rows on a node closed by makeLeaf are complemented here, which takes them out of the sums
    // and scans of later levels.
    for (std::size_t i = 0; i < m_position.size(); ++i) {
      const std::int32_t v = gbdtDecode(m_position[i]);
      const RegressionNode& n = m_tree.nodes[static_cast<std::size_t>(v)];
      if (!n.isLeaf())
        moveTo(m_position[i], n.defaultLeft() ? n.left : n.right);
      else if (n.right == -1)
        m_position[i] = ~v;
    }
  }

  const TreeArgs& m_args;
  double m_lr;
  const GradientList& m_gpair;
  const DMatrix& m_matrix;
  RegressionTree& m_tree;
  const TreeUpdater& m_owner;
  qtk::allocator& m_alloc;
  // Node of each row, by row number; stored complemented when the row is excluded or its leaf is
  // finished.
  qtk::vector<std::int32_t> m_position;
  qtk::vector<GbdtNodeEntry> m_nodes;
  qtk::vector<std::int32_t> m_expand;
  qtk::vector<GbdtRowStat> m_rowStats;
  qtk::vector<GbdtNodeEntry> m_levelNodes;  // the node entries of the expand list, by position
  qtk::vector<qtk::vector<GbdtCandidate>> m_colBest;
  qtk::vector<char> m_colUsed;
  qtk::vector<std::uint32_t> m_treeSample;
  // One flag per expand position and column, stored as position * columns + column; empty when
  // nothing is restricted.
  qtk::vector<char> m_nodeCols;
  qtk::mt19937 m_colGen;
};

}  // namespace

// Grows each tree in the list from the same gradient pairs. Without trees or columns there is
// nothing to do.
void Grower::update(const GradientList& gpair, DMatrix& matrix, TreeList& trees) {
  if (trees.empty() || matrix.getInfo().num_col == 0) return;
  // The scans read sorted columns, so they are built here if the matrix does not have them yet.
  if (!matrix.columnsBuilt()) matrix.init(true);
  // The trees of one call share the learning rate: at 0.3 with three trees, each leaf weight is
  // scaled by 0.1.
  const double lr = m_args.learningRate / static_cast<double>(trees.size());
  for (auto& tree : trees) GbdtTreeBuilder(m_args, lr, gpair, matrix, *tree, *this, *m_allocator).grow();
}

}  // namespace gbdt
}  // namespace ZFN_KIB
