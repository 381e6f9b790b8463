/*
 * Grows one decision tree of a random forest and finds the node a row ends in. growTree seeds a
 * generator, draws the bootstrap sample as a count per row and hands both to RFGrower, which
 * splits nodes recursively, left subtree before right. A split search yields two predicates and a
 * measure; the best one partitions the node's rows, and the predicates stay in the children.
 * retrieveNode later walks those predicates. Sampling and the choice of candidate features draw
 * from one generator, so changing the order of draws changes the tree.
 */
#include "Classification/RandomForests/DecisionTree/RFTree.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Basis/Timer.h>
#include <qtk/throw.h>

namespace ZFN_KIB {
namespace rf {

// Gives 1 for a match, 0 for none, and -1 when Equal meets a negative code, which stands for no
// known category. The caller accepts treats -1 like 0.
int RFPredicate::test(int code) const {
  switch (op) {
    case Op::True:
      return 1;
    case Op::LessThan:
      return code < threshold ? 1 : 0;
    case Op::GreaterOrEqual:
      return code < threshold ? 0 : 1;
    case Op::Equal:
      if (code < 0) return -1;
      return !codes.empty() && code == codes.front() ? 1 : 0;
    case Op::In:
      // The search relies on ascending codes, which rfCategoricalPredicates ensures by sorting.
      return std::binary_search(codes.begin(), codes.end(), code) ? 1 : 0;
  }
  return 0;
}

// GreaterOrEqual is written as the opposite of LessThan, so two children with one threshold split
// all values between them. A NaN is not less than the threshold and goes to the GreaterOrEqual
// side.
int RFPredicate::test(double value) const {
  switch (op) {
    case Op::True:
      return 1;
    case Op::LessThan:
      return value < threshold ? 1 : 0;
    case Op::GreaterOrEqual:
      return value < threshold ? 0 : 1;
    case Op::Equal:
      return !codes.empty() && std::fabs(codes.front() - value) <= kRfTolerance ? 1 : 0;
    case Op::In:
      return 0;
  }
  return 0;
}

// The predicate's field is used as an index into features. As the split search copies it from
// RFField::id, a feature's id has to equal its position in that list. Op::True is answered first,
// so a root predicate needs no field.
bool RFPredicate::accepts(const RFData& data, std::uint32_t row) const {
  if (op == Op::True) return true;
  const RFField& f = data.features[static_cast<std::size_t>(field)];
  return (f.categorical() ? test(f.code(row)) : test(f.values[row])) == 1;
}

// Returns the Gini impurity and the prior-weighted mass of a set of rows. Counts {2, 1} with class
// totals {4, 2} and weights {0.5, 0.5} give shares 0.25 and 0.25, a mass of 0.5 and an impurity of
// 1 - (0.25 + 0.25) = 0.5. An empty set gives impurity 1 and mass 0, so the product that the
// searches use is 0.
std::pair<double, double> giniIndex(const double* counts, const qtk::vector<std::uint32_t>& classCounts,
                                    const qtk::vector<double>& classWeights) {
  const std::size_t j = classCounts.size();
  if (j == 0) return {1.0, 0.0};
  // p_j is formed again in the second pass: the same value, no list to hold
  const auto share = [&](std::size_t c) {
    return classCounts[c] != 0 ? counts[c] * classWeights[c] / classCounts[c] : 0.0;
  };
  double mass = 0.0, squares = 0.0;
  for (std::size_t c = 0; c < j; ++c) mass += share(c);
  if (mass > 0.0)
    for (std::size_t c = 0; c < j; ++c) squares += (share(c) / mass) * (share(c) / mass);
  return {std::max(0.0, 1.0 - squares), mass};
}

std::uint64_t nodeBytes(const RFNode& node) {
  // a text of up to 15 characters lives in the string itself
  const std::uint64_t score = node.score.capacity() > 15 ? rfHeapBytes(node.score.capacity() + 1) : 0;
  // Capacities are counted, not sizes, since they are what the lists occupy. Children are left
  // out; grow charges them when it makes them.
  return rfHeapBytes(sizeof(RFNode)) + rfHeapBytes(node.classCounts.capacity() * sizeof(std::uint32_t)) +
         rfHeapBytes(node.predicate.codes.capacity() * sizeof(int)) + score;
}

// Adding the index gives the trees of a run different generators: seed 10 and tree 3 give 13. The
// sum is unsigned, so seed -1 with tree 1 wraps to 0.
std::uint64_t treeSeed(std::int32_t seed, std::uint32_t treeIndex) {
  // SEED 0: the host's clock (fixed clocks repeat a run exactly).
  const std::uint64_t base = seed != 0 ? static_cast<std::uint64_t>(seed) : rte::timer::s();
  return base + treeIndex;
}

namespace {

// Draws an index below m: for m = 5 a draw of 0.5 gives 2. The min guards against a product that
// rounds up to m. m must be at least 1, since m - 1 would wrap at 0.
inline std::uint32_t rfDrawIndex(qtk::rng_48& g, std::size_t m) {
  const auto i = static_cast<std::size_t>(g.dRand() * static_cast<double>(m));
  return static_cast<std::uint32_t>(std::min(i, m - 1));
}

}  // namespace

// Draws rows with replacement and returns how often each row was drawn; 0 means the row is out of
// the bag. Row weights take precedence over strata, and without either the draw is uniform.
qtk::vector<std::uint32_t> bootstrap(const RFGrowInputs& in, qtk::rng_48& generator) {
  const RFTreeArgs& a = *in.args;
  qtk::vector<std::uint32_t> counts(a.numRows, 0, *in.allocator);
  if (a.numRows == 0) return counts;
  if (in.weights != nullptr && !in.weights->empty()) {
    const auto& w = *in.weights;
    for (std::uint32_t d = 0; d < a.sampleSize; ++d) {
      const double u = generator.dRand();
      // The weights are running totals, so the first total above u names the row: with {0.2, 0.5,
      // 1.0} and u = 0.3 it is row 1. A draw at or above the last total goes to the last row.
      auto it = std::upper_bound(w.begin(), w.end(), u);
      const std::size_t r = it == w.end() ? w.size() - 1 : static_cast<std::size_t>(it - w.begin());
      ++counts[r];
    }
  } else if (in.hasStrata && in.strata != nullptr) {
    for (const auto& [code, rows] : *in.classRows) {
      auto s = in.strata->find(code);
      // A class in classRows without a sample size ends the run, even if its row list is empty,
      // because the lookup comes before that test.
      if (s == in.strata->end()) qtk::impl::throw_out_of_range(__FILE__, __LINE__, "key does not exist in the map");
      const std::uint32_t m = s->second;
      if (rows.empty()) continue;
      for (std::uint32_t d = 0; d < m; ++d) ++counts[rows[rfDrawIndex(generator, rows.size())]];
    }
  } else {
    for (std::uint32_t d = 0; d < a.sampleSize; ++d) ++counts[rfDrawIndex(generator, a.numRows)];
  }
  return counts;
}

namespace {

struct RFSplitResult {
  explicit RFSplitResult(qtk::allocator& a) : left(a), right(a) {}
  // Stays -1 when a search finds no split, which loses against the measure of a real split. The
  // two counts include repeated draws of a row.
  double measure = -1.0;
  RFPredicate left, right;
  std::uint32_t leftCount = 0, rightCount = 0;
};

// Mass times Gini impurity from unnormalised class shares, the same quantity as the product of
// giniIndex's two results. Mass 0.5 with squares 0.125 gives 0.5 * (1 - 0.125 / 0.25) = 0.25.
inline double rfImpurity(double mass, double squares) {
  if (mass <= 0.0) return 0.0;
  return mass * std::max(0.0, 1.0 - squares / (mass * mass));
}

// Squared deviations from the mean out of running sums: w the weight, y the sum, q the sum of
// squares. Targets 1 and 3 give 10 - 16 / 2 = 2.
inline double rfSse(double w, double y, double q) { return w > 0.0 ? q - y * y / w : 0.0; }

// Turns the two code sets into the children's predicates. A category that did not occur in the
// node is in neither set, so neither child accepts it and retrieveNode stops at the parent.
template <class Codes>
void rfCategoricalPredicates(std::int32_t field, const Codes& leftCodes, const Codes& rightCodes, RFSplitResult& out) {
  auto make = [field](const Codes& codes, RFPredicate& p) {
    p.field = field;
    p.op = codes.size() == 1 ? RFPredicate::Op::Equal : RFPredicate::Op::In;
    p.threshold = 0.0;
    p.codes.assign(codes.begin(), codes.end());
    std::sort(p.codes.begin(), p.codes.end());
  };
  make(leftCodes, out.left);
  make(rightCodes, out.right);
}

// Holds the state of one tree while it grows. A node is a range [lo, hi) that covers the same rows
// in m_rows and in each non-empty list of m_sorted; partitioning all of them alike keeps this true
// for the children. m_rows names a drawn row once, and m_mult tells how often it counts.
class RFGrower {
public:
  RFGrower(const RFGrowInputs& in, RFTree& tree, qtk::vector<double>& importance, qtk::rng_48& generator,
           const qtk::vector<std::uint32_t>& mult)
      : m_in(in),
        m_data(*in.data),
        m_args(*in.args),
        m_tree(tree),
        m_importance(importance),
        m_g(generator),
        m_mult(mult),
        m_alloc(*in.allocator),
        m_rows(m_alloc),
        m_sorted(m_alloc),
        m_side(m_alloc),
        m_parted(m_alloc),
        m_perm(m_alloc),
        m_candidates(m_alloc),
        m_weighted(m_alloc),
        m_n(m_alloc),
        m_lp(m_alloc),
        m_rp(m_alloc) {
    m_rows.reserve(static_cast<std::size_t>(
        std::count_if(mult.begin(), mult.begin() + m_args.numRows, [](std::uint32_t m) { return m > 0; })));
    for (std::uint32_t r = 0; r < m_args.numRows; ++r)
      if (mult[r] > 0) m_rows.push_back(r);
    // The sorted lists go by position in `valid`, not by feature id. Dropping the undrawn rows
    // keeps the value order, so no node has to sort again. A feature with an empty list stays
    // without one.
    const std::size_t p = m_data.valid.size();
    m_sorted.assign(p, qtk::vector<std::uint32_t>(m_alloc));
    for (std::size_t v = 0; v < p; ++v) {
      const auto& all = (*in.sorted)[v];
      if (all.empty()) continue;
      m_sorted[v].reserve(m_rows.size());
      for (std::uint32_t r : all)
        if (mult[r] > 0) m_sorted[v].push_back(r);
    }
    m_side.assign(m_args.numRows, 0);
    // Big enough for the root, hence for the range of any node below it.
    m_parted.resize(m_rows.size());
  }

  // Sets the class totals and probabilities, or the root's mean and squared deviation, before the
  // recursion that reads them. Without priors a class's probability is its share of the sample: 30
  // of 100 draws give 0.3.
  void growRoot() {
    const std::size_t j = static_cast<std::size_t>(m_args.numClasses);
    if (j > 0) {
      m_tree.classCounts.assign(j, 0);
      for (std::uint32_t r : m_rows) m_tree.classCounts[static_cast<std::size_t>(m_data.target.code(r))] += m_mult[r];
      m_tree.classProbs.assign(j, 0.0);
      for (std::size_t k = 0; k < j; ++k) {
        if (m_in.priors != nullptr && !m_in.priors->empty()) {
          auto it = m_in.priors->find(static_cast<std::uint32_t>(k));
          // priors that add up to 1 leave the classes without one unknown to the tree
          if (it == m_in.priors->end())
            qtk::impl::throw_out_of_range(__FILE__, __LINE__, "key does not exist in the map");
          m_tree.classProbs[k] = it->second;
        } else {
          m_tree.classProbs[k] = m_args.sampleSize ? double(m_tree.classCounts[k]) / m_args.sampleSize : 0.0;
        }
      }
    } else {
      const auto [mean, ss] = sumVariance(0, m_rows.size(), m_args.sampleSize);
      m_rootMean = mean;
      // The floor keeps the regression measures, which divide by this value, defined when the
      // target is constant.
      m_rootSS = std::max(ss, kRfTolerance);
    }
    m_tree.root = grow(0, m_rows.size(), m_args.sampleSize, RFPredicate(m_alloc), nullptr);
  }

private:
  void account(const RFNode& node) const {
    if (m_in.charge != nullptr) (*m_in.charge)(nodeBytes(node));
  }

  // A working list of the split search in the run's allocator.
  template <class T>
  qtk::vector<T> scratch(std::size_t n = 0, T v = T()) const {
    return qtk::vector<T>(n, v, m_alloc);
  }

  // Moves the rows of [first, last) whose side is 0 to the front, keeping
  // the order inside each part (a stable partition through the grower's
  // buffer); returns the boundary.
  std::uint32_t* partitionBySide(std::uint32_t* first, std::uint32_t* last) {
    // Working in place is possible because the left write position does not overtake the read
    // position, so no unread row is overwritten.
    std::uint32_t* left = first;
    std::uint32_t* right = m_parted.data();
    for (std::uint32_t* r = first; r != last; ++r) {
      if (m_side[*r] == 0)
        *left++ = *r;
      else
        *right++ = *r;
    }
    std::copy(m_parted.data(), right, left);
    return left;
  }

  double targetValue(std::uint32_t r) const { return m_data.target.values[r]; }

  // Weighted mean and squared deviations of the target. The count has to be the sum of the
  // multiplicities in the range, not its length, or the mean is off.
  std::pair<double, double> sumVariance(std::size_t lo, std::size_t hi, std::uint32_t count) const {
    if (count == 0) return {0.0, 0.0};
    double sum = 0.0;
    for (std::size_t i = lo; i < hi; ++i) sum += m_mult[m_rows[i]] * targetValue(m_rows[i]);
    const double mean = sum / count;
    double ss = 0.0;
    for (std::size_t i = lo; i < hi; ++i) {
      const double d = targetValue(m_rows[i]) - mean;
      ss += m_mult[m_rows[i]] * d * d;
    }
    return {mean, ss};
  }

  // Score distribution of a classification node; true when the node is pure.
  bool scoreDistribution(std::size_t lo, std::size_t hi, RFNode& node) const {
    const std::size_t j = static_cast<std::size_t>(m_args.numClasses);
    node.classCounts.assign(j, 0);
    for (std::size_t i = lo; i < hi; ++i)
      node.classCounts[static_cast<std::size_t>(m_data.target.code(m_rows[i]))] += m_mult[m_rows[i]];
    qtk::vector<double>& weighted = m_weighted;
    // Class counts are weighted by the class probabilities, so the predicted class need not be the
    // most frequent one. With root counts {90, 10} and priors 0.5 each, a node with {9, 5} weighs
    // 9 * 0.5 / 90 = 0.05 against 5 * 0.5 / 10 = 0.25 and predicts class 1.
    weighted.assign(j, 0.0);
    double total = 0.0;
    for (std::size_t k = 0; k < j; ++k) {
      if (node.count == 0)
        weighted[k] = m_tree.classProbs[k];
      else if (m_tree.classCounts[k] != 0)
        weighted[k] = node.classCounts[k] * m_tree.classProbs[k] / m_tree.classCounts[k];
      total += weighted[k];
    }
    node.predicted = 0;
    // If there is practically no mass, class 0 stays predicted. The strict comparison below gives
    // ties to the lower class.
    if (total >= kRfTolerance) {
      double best = weighted[0] / total;
      for (std::size_t k = 1; k < j; ++k)
        if (weighted[k] / total > best) {
          best = weighted[k] / total;
          node.predicted = static_cast<std::uint32_t>(k);
        }
    }
    if (j > 0)
      node.score.assign(m_data.target.categories[node.predicted]);
    else
      node.score.clear();
    // Pure means that one class holds the whole count, such as {0, 7, 0} of 7, or that no row is
    // there at all.
    bool allZero = true;
    for (std::size_t k = 0; k < j; ++k) {
      if (node.classCounts[k] == static_cast<std::uint32_t>(node.count)) return true;
      if (node.classCounts[k] != 0) allZero = false;
    }
    return allZero;
  }

  // Makes the node for [lo, hi), scores it, and splits it unless a stop rule holds. The score is
  // set before the leaf test, so inner nodes carry a prediction too, which is needed when
  // retrieveNode stops halfway.
  KibInPtr<RFNode> grow(std::size_t lo, std::size_t hi, std::uint32_t count, RFPredicate predicate,
                        const RFNode* parent) {
    const std::size_t p = m_data.valid.size();
    // Below twice nodeSize, two children of the minimum size cannot exist: with nodeSize 5 a count
    // of 9 is a leaf.
    bool leaf = count < 2u * static_cast<std::uint32_t>(m_args.nodeSize) || p == 0;
    KibInPtr<RFNode> node = kibMakeIn<RFNode>(m_alloc, m_alloc);
    node->count = static_cast<std::int32_t>(count);
    node->predicate = std::move(predicate);
    node->depth = parent ? parent->depth + 1 : 0;
    // The root has depth 0, so maxDepth 0 leaves just the root. The test is for equality, so a
    // negative maxDepth sets no limit.
    if (node->depth == m_args.maxDepth) leaf = true;
    m_tree.deepest = std::max(m_tree.deepest, node->depth);
    if (m_args.numClasses == 0) {
      const auto [mean, ss] = parent ? sumVariance(lo, hi, count) : std::make_pair(m_rootMean, m_rootSS);
      if (ss < kRfTolerance) leaf = true;
      node->mean = mean;
      node->score.assign(numberText(mean));
    } else if (scoreDistribution(lo, hi, *node)) {
      leaf = true;
    }
    account(*node);
    if (leaf) return node;

    // TRY_NUM random candidates among the valid features
    qtk::vector<std::uint32_t>& perm = m_perm;
    perm.resize(p);
    for (std::size_t i = 0; i < p; ++i) perm[i] = static_cast<std::uint32_t>(i);
    qtk::random_shuffle(perm.begin(), perm.end(),
                        [this](std::ptrdiff_t k) { return rfDrawIndex(m_g, std::size_t(k)); });
    // the candidates are taken before a child's search reuses the list
    qtk::vector<std::uint32_t>& candidates = m_candidates;
    candidates.assign(perm.begin(), perm.begin() + std::min<std::size_t>(p, m_args.tryNum));
    // Searching in ascending order makes the result independent of the shuffle's order: of splits
    // within the tolerance, the feature with the lower position is kept.
    std::sort(candidates.begin(), candidates.end());
    RFSplitResult best(m_alloc);
    for (std::uint32_t v : candidates) {
      RFSplitResult r(m_alloc);
      search(v, lo, hi, count, r);
      if (r.measure > best.measure + kRfTolerance) best = std::move(r);
    }
    double gain = best.measure;
    if (m_args.numClasses == 0 && best.left.field >= 0) gain /= m_args.sampleSize;
    // Also catches the case of no split: both counts are then 0, so with nodeSize of 1 or more the
    // node stays a leaf before best.left.field is used as an index.
    if (gain < m_args.splitThreshold || m_args.nodeSize > static_cast<std::int32_t>(best.leftCount) ||
        m_args.nodeSize > static_cast<std::int32_t>(best.rightCount))
      return node;
    // Adds to the caller's list, indexed by feature id. For regression the gain was divided by the
    // sample size above, for classification it is the impurity decrease itself.
    m_importance[static_cast<std::size_t>(best.left.field)] += gain;

    // partition every row list of the node: the left child's rows first
    for (std::size_t i = lo; i < hi; ++i) m_side[m_rows[i]] = best.left.accepts(m_data, m_rows[i]) ? 0 : 1;
    // All sides are set before a list is moved, so the row list and the sorted lists are cut at
    // the same place and `split` holds for all of them.
    const std::size_t split =
        static_cast<std::size_t>(partitionBySide(m_rows.data() + lo, m_rows.data() + hi) - m_rows.data());
    for (auto& list : m_sorted)
      if (!list.empty()) partitionBySide(list.data() + lo, list.data() + hi);
    m_tree.nodeCount += 2;
    // The left subtree is finished, with all its draws, before the right one starts. The shared
    // working lists are overwritten during this call, so nothing after it may read the candidates.
    node->children[0] = grow(lo, split, best.leftCount, std::move(best.left), node.get());
    node->children[1] = grow(split, hi, best.rightCount, std::move(best.right), node.get());
    return node;
  }

  void search(std::uint32_t v, std::size_t lo, std::size_t hi, std::uint32_t count, RFSplitResult& out) const {
    const RFField& f = m_data.features[m_data.valid[v]];
    // Counts different rows, not draws: one row drawn five times cannot be divided.
    if (hi - lo < 2) return;
    if (f.categorical())
      m_args.numClasses > 0 ? classifyCategorical(f, lo, hi, count, out) : regressCategorical(f, lo, hi, count, out);
    else
      m_args.numClasses > 0 ? classifyContinuous(f, m_sorted[v], lo, hi, count, out)
                            : regressContinuous(f, m_sorted[v], lo, hi, count, out);
  }

  // Prior mass of `weight` draws of a class, the same share that giniIndex forms, so that both can
  // be compared in one measure.
  double classMass(std::size_t cls, double weight) const {
    const std::uint32_t n = m_tree.classCounts[cls];
    return n ? weight * m_tree.classProbs[cls] / n : 0.0;
  }

  void continuousPredicates(const RFField& f, double threshold, RFSplitResult& out) const {
    out.left.op = RFPredicate::Op::LessThan;
    out.right.op = RFPredicate::Op::GreaterOrEqual;
    out.left.field = out.right.field = f.id;
    out.left.threshold = out.right.threshold = threshold;
  }

  // Sweeps the sorted rows once, moving them from right to left. With values 1, 2, 3, 4, classes
  // A, A, B, B and probabilities 0.5, a row weighs 0.25. After two rows both sides are pure and
  // the cost is 0, so the measure is 0.5 * 1 - 0 = 0.5 and the threshold 2.5.
  void classifyContinuous(const RFField& f, const qtk::vector<std::uint32_t>& list, std::size_t lo, std::size_t hi,
                          std::uint32_t count, RFSplitResult& out) const {
    const double largest = f.values[list[hi - 1]];
    if (f.values[list[lo]] == largest) return;
    const std::size_t j = static_cast<std::size_t>(m_args.numClasses);
    qtk::vector<double>&n = m_n, &lp = m_lp, &rp = m_rp;
    n.assign(j, 0.0);
    lp.assign(j, 0.0);
    rp.assign(j, 0.0);
    for (std::size_t i = lo; i < hi; ++i) n[static_cast<std::size_t>(m_data.target.code(list[i]))] += m_mult[list[i]];
    const auto [g0, m0] = giniIndex(n.data(), m_tree.classCounts, m_tree.classProbs);
    double ml = 0.0, mr = 0.0, sql = 0.0, sqr = 0.0;
    for (std::size_t c = 0; c < j; ++c) {
      rp[c] = classMass(c, n[c]);
      mr += rp[c];
      sqr += rp[c] * rp[c];
    }
    double best = std::numeric_limits<double>::max();
    std::size_t bestAt = 0;
    std::uint32_t leftWeight = 0, bestLeft = 0;
    for (std::size_t i = lo; i + 1 < hi; ++i) {
      const std::uint32_t r = list[i];
      const std::size_t c = static_cast<std::size_t>(m_data.target.code(r));
      const double p = classMass(c, m_mult[r]);
      // Replaces the class's old square by its new one, which avoids summing over the classes at
      // each row. Both lines need lp and rp as they were before the row moves.
      sql += (lp[c] + p) * (lp[c] + p) - lp[c] * lp[c];
      sqr += (rp[c] - p) * (rp[c] - p) - rp[c] * rp[c];
      lp[c] += p;
      rp[c] -= p;
      ml += p;
      mr -= p;
      leftWeight += m_mult[r];
      // A cut is possible between two different values alone, since equal values cannot be told
      // apart by a threshold.
      if (f.values[list[i + 1]] > f.values[r]) {
        const double cost = rfImpurity(ml, sql) + rfImpurity(mr, sqr);
        if (best > cost + kRfTolerance) {
          best = cost;
          bestAt = i + 1;
          bestLeft = leftWeight;
        }
      }
      // The rows that remain all hold the largest value, so no further cut exists.
      if (f.values[list[i + 1]] == largest) break;
    }
    if (bestAt == 0) return;
    continuousPredicates(f, (f.values[list[bestAt - 1]] + f.values[list[bestAt]]) / 2.0, out);
    out.measure = g0 * m0 - best;
    out.leftCount = bestLeft;
    out.rightCount = count - bestLeft;
  }

  // The same sweep with sums of weight, target and squared target. Sorted targets 1, 1, 5, 5 give
  // y = 12, q = 52 and 52 - 144 / 4 = 16 for the node; cutting in the middle leaves 0, so at the
  // root the measure is 16 / 16 = 1.
  void regressContinuous(const RFField& f, const qtk::vector<std::uint32_t>& list, std::size_t lo, std::size_t hi,
                         std::uint32_t count, RFSplitResult& out) const {
    const double largest = f.values[list[hi - 1]];
    if (f.values[list[lo]] == largest) return;
    double y = 0.0, q = 0.0;
    for (std::size_t i = lo; i < hi; ++i) {
      const double w = m_mult[list[i]], t = targetValue(list[i]);
      y += w * t;
      q += w * t * t;
    }
    const double w0 = count;
    const double sse0 = rfSse(w0, y, q);
    double lw = 0.0, ly = 0.0, lq = 0.0, best = std::numeric_limits<double>::max();
    std::size_t bestAt = 0;
    double bestLeft = 0.0;
    for (std::size_t i = lo; i + 1 < hi; ++i) {
      const std::uint32_t r = list[i];
      const double w = m_mult[r], t = targetValue(r);
      lw += w;
      ly += w * t;
      lq += w * t * t;
      if (f.values[list[i + 1]] > f.values[r]) {
        const double cost = rfSse(lw, ly, lq) + rfSse(w0 - lw, y - ly, q - lq);
        if (best > cost + kRfTolerance) {
          best = cost;
          bestAt = i + 1;
          bestLeft = lw;
        }
      }
      if (f.values[list[i + 1]] == largest) break;
    }
    if (bestAt == 0) return;
    continuousPredicates(f, (f.values[list[bestAt - 1]] + f.values[list[bestAt]]) / 2.0, out);
    // Expressed as a share of the root's squared deviation, so gains do not depend on the unit of
    // the target.
    out.measure = (sse0 - best) / m_rootSS;
    out.leftCount = static_cast<std::uint32_t>(bestLeft);
    out.rightCount = count - out.leftCount;
  }

  // Chooses a search by the number of classes and of categories present: an ordered sweep for two
  // classes, all splits for up to five categories, and a greedy search beyond that. The costs are
  // comparable because they all come from impurityOf.
  void classifyCategorical(const RFField& f, std::size_t lo, std::size_t hi, std::uint32_t count,
                           RFSplitResult& out) const {
    const std::size_t k = f.categories.size(), j = static_cast<std::size_t>(m_args.numClasses);
    qtk::vector<double> table = scratch<double>(k * j), node = scratch<double>(j), totals = scratch<double>(k);
    for (std::size_t i = lo; i < hi; ++i) {
      const std::uint32_t r = m_rows[i];
      const std::size_t code = static_cast<std::size_t>(f.code(r)), c = static_cast<std::size_t>(m_data.target.code(r));
      table[code * j + c] += m_mult[r];
      node[c] += m_mult[r];
      totals[code] += m_mult[r];
    }
    // Categories without a row in this node are left out of the search and end up in neither
    // child.
    qtk::vector<int> nonEmpty = scratch<int>();
    for (std::size_t c = 0; c < k; ++c)
      if (totals[c] > 0) nonEmpty.push_back(static_cast<int>(c));
    if (nonEmpty.size() < 2) return;
    const auto& weights = m_tree.classProbs;
    const auto [g0, m0] = giniIndex(node.data(), m_tree.classCounts, weights);
    qtk::vector<double> sums = scratch<double>(j);
    auto impurityOf = [&](const qtk::vector<int>& codes) {
      qtk::vector<double>& n = sums;
      n.assign(j, 0.0);
      for (int code : codes)
        for (std::size_t c = 0; c < j; ++c) n[c] += table[static_cast<std::size_t>(code) * j + c];
      const auto [g, m] = giniIndex(n.data(), m_tree.classCounts, weights);
      return g * m;
    };
    qtk::vector<int> left = scratch<int>(), right = scratch<int>();
    double best = std::numeric_limits<double>::max();
    // With two classes it is enough to order the categories by their share of class 1 and try the
    // cuts in that order, a known property of the Gini index. That is n - 1 costs instead of
    // 2^(n-1) - 1.
    if (j == 2) {
      qtk::vector<double> share = scratch<double>(k);
      for (std::size_t c = 0; c < k; ++c) {
        const double m = table[2 * c], o = table[2 * c + 1];
        // The class totals are missing from the share, but they would scale the ratio o / m alike
        // for all categories, so the order is the same.
        const double denom = m * weights[0] + o * weights[1];
        share[c] = denom > kRfTolerance ? o * weights[1] / denom : 0.0;
      }
      qtk::vector<int> order = nonEmpty;
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return share[a] < share[b]; });
      std::size_t bestAt = 0;
      qtk::vector<int> prefix = scratch<int>(), rest = scratch<int>();
      for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        prefix.push_back(order[i]);
        rest.assign(order.begin() + static_cast<std::ptrdiff_t>(i) + 1, order.end());
        const double cost = impurityOf(prefix) + impurityOf(rest);
        if (best > cost + kRfTolerance) {
          best = cost;
          bestAt = i + 1;
        }
      }
      left.assign(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(bestAt));
      right.assign(order.begin() + static_cast<std::ptrdiff_t>(bestAt), order.end());
    } else if (nonEmpty.size() <= 5) {
      const std::size_t n = nonEmpty.size();
      std::uint32_t bestMask = 0;
      qtk::vector<int> l = scratch<int>(), r = scratch<int>();
      // The highest bit is never set, so the last category stays on the left and no split is tried
      // again as its mirror image. Mask 0 would leave the right side empty. Three categories give
      // masks 1 to 3, five give 15.
      for (std::uint32_t mask = 1; mask < (1u << (n - 1)); ++mask) {
        l.clear();
        r.clear();
        for (std::size_t b = 0; b < n; ++b) ((mask >> b) & 1u ? r : l).push_back(nonEmpty[b]);
        const double cost = impurityOf(l) + impurityOf(r);
        if (best > cost + kRfTolerance) {
          best = cost;
          bestMask = mask;
        }
      }
      for (std::size_t b = 0; b < n; ++b) ((bestMask >> b) & 1u ? right : left).push_back(nonEmpty[b]);
    } else {
      // Starts with all categories on the left and moves one per round, the one whose move costs
      // least. This needs far fewer costs than trying all splits but may miss the best one.
      left = nonEmpty;
      double previous = std::numeric_limits<double>::max();
      qtk::vector<int> rest = scratch<int>(), moved = scratch<int>();
      while (left.size() > 1) {
        double round = std::numeric_limits<double>::max();
        std::size_t pick = 0;
        for (std::size_t i = 0; i < left.size(); ++i) {
          rest.assign(left.begin(), left.end());
          rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
          moved.assign(right.begin(), right.end());
          moved.push_back(left[i]);
          const double cost = impurityOf(rest) + impurityOf(moved);
          if (round > cost + kRfTolerance) {
            round = cost;
            pick = i;
          }
        }
        // Stops when the round gains no more than the tolerance, before its move is made, so left
        // and right still match `previous`. The first round passes since `previous` starts at the
        // largest double.
        if (!(previous > round + kRfTolerance)) break;
        right.push_back(left[pick]);
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(pick));
        previous = round;
      }
      best = previous;
    }
    if (left.empty() || right.empty()) return;
    double leftWeight = 0.0;
    for (int code : left) leftWeight += totals[static_cast<std::size_t>(code)];
    rfCategoricalPredicates(f.id, left, right, out);
    out.measure = g0 * m0 - best;
    out.leftCount = static_cast<std::uint32_t>(leftWeight);
    out.rightCount = count - out.leftCount;
  }

  // Orders the categories by their mean target and tries the cuts in that order, which is known to
  // contain the best two-way split for squared error. Means A 5, B 1, C 4 are tried as {B} against
  // {C, A}, then {B, C} against {A}.
  void regressCategorical(const RFField& f, std::size_t lo, std::size_t hi, std::uint32_t count,
                          RFSplitResult& out) const {
    const std::size_t k = f.categories.size();
    qtk::vector<double> w = scratch<double>(k), y = scratch<double>(k), q = scratch<double>(k);
    double ty = 0.0, tq = 0.0;
    for (std::size_t i = lo; i < hi; ++i) {
      const std::uint32_t r = m_rows[i];
      const std::size_t c = static_cast<std::size_t>(f.code(r));
      const double m = m_mult[r], t = targetValue(r);
      w[c] += m;
      y[c] += m * t;
      q[c] += m * t * t;
      ty += m * t;
      tq += m * t * t;
    }
    qtk::vector<int> order = scratch<int>();
    for (std::size_t c = 0; c < k; ++c)
      if (w[c] > 0) order.push_back(static_cast<int>(c));
    if (order.size() < 2) return;
    // Means can be NaN, and operator< over NaN is not the strict weak order that the sort
    // requires. Categories of equal mean stay in code order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lessNanLast(y[a] / w[a], y[b] / w[b]); });
    double lw = 0.0, ly = 0.0, lq = 0.0, best = std::numeric_limits<double>::max(), bestLeft = 0.0;
    std::size_t bestAt = 0;
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
      const std::size_t c = static_cast<std::size_t>(order[i]);
      lw += w[c];
      ly += y[c];
      lq += q[c];
      const double cost = rfSse(lw, ly, lq) + rfSse(count - lw, ty - ly, tq - lq);
      if (best > cost + kRfTolerance) {
        best = cost;
        bestAt = i + 1;
        bestLeft = lw;
      }
    }
    qtk::vector<int> left = scratch<int>(), right = scratch<int>();
    left.assign(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(bestAt));
    right.assign(order.begin() + static_cast<std::ptrdiff_t>(bestAt), order.end());
    rfCategoricalPredicates(f.id, left, right, out);
    out.measure = (tq - ty * ty / count - best) / m_rootSS;
    out.leftCount = static_cast<std::uint32_t>(bestLeft);
    out.rightCount = count - out.leftCount;
  }

  const RFGrowInputs& m_in;
  const RFData& m_data;
  const RFTreeArgs& m_args;
  RFTree& m_tree;
  qtk::vector<double>& m_importance;
  qtk::rng_48& m_g;
  const qtk::vector<std::uint32_t>& m_mult;
  qtk::allocator& m_alloc;
  qtk::vector<std::uint32_t> m_rows;
  qtk::vector<qtk::vector<std::uint32_t>> m_sorted;
  qtk::vector<char> m_side;
  qtk::vector<std::uint32_t> m_parted;  // the right part of a partition while it is made
  // reused lists of a node's candidates and class sums
  qtk::vector<std::uint32_t> m_perm, m_candidates;
  // Mutable because the const scoring and search methods use them as working space; a grower must
  // therefore not be shared between threads.
  mutable qtk::vector<double> m_weighted, m_n, m_lp, m_rp;
  double m_rootMean = 0.0;
  double m_rootSS = kRfTolerance;
};

}  // namespace

// Grows tree treeIndex and adds its split gains to `importance`, which is not cleared here. The
// marker, if asked for, gets 1 for rows that were not drawn and 0 for the others.
KibInPtr<RFTree> growTree(const RFGrowInputs& in, std::uint32_t treeIndex, qtk::vector<double>& importance,
                          qtk::vector<char>* oobMarker) {
  qtk::rng_48 generator;
  generator.sRand(treeSeed(in.args->seed, treeIndex));
  // The grower keeps a reference to these counts, so they have to live until growRoot has
  // returned.
  const qtk::vector<std::uint32_t> mult = bootstrap(in, generator);
  KibInPtr<RFTree> tree = kibMakeIn<RFTree>(*in.allocator, *in.allocator);
  RFGrower grower(in, *tree, importance, generator, mult);
  grower.growRoot();
  if (oobMarker != nullptr) {
    oobMarker->assign(in.args->numRows, 0);
    for (std::uint32_t r = 0; r < in.args->numRows; ++r) (*oobMarker)[r] = mult[r] == 0 ? 1 : 0;
  }
  return tree;
}

// Goes down to the first child that accepts the row. If neither does, as with a category unknown
// to the split, the inner node reached so far is returned and its own score applies. A null start
// gives null.
const RFNode* retrieveNode(const RFNode* node, const RFData& data, std::uint32_t row) {
  while (node != nullptr && node->split()) {
    const RFNode* next = nullptr;
    for (const auto& child : node->children)
      if (child && child->predicate.accepts(data, row)) {
        next = child.get();
        break;
      }
    if (next == nullptr) break;
    node = next;
  }
  return node;
}

}  // namespace rf
}  // namespace ZFN_KIB
