/*
 * Prunes a grown tree in place with held-out rows, by one of two methods. Both first number the
 * nodes breadth-first, so that nodeId indexes their per-node tables, and copy the held-out
 * attributes into double columns on which the node predicates are tested. Reduced error counts the
 * classes of the rows passing through each node and collapses subtrees bottom-up. Cost complexity
 * first records a sequence of collapses without touching the tree, then replays it on the
 * hasChildren flags to score each candidate, and finally cuts the tree to the chosen prefix of
 * that sequence.
 */
#include "TreeModelPruning.h"

#include <cfloat>
#include <cmath>
#include <deque>
#include <limits>

#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {
// Numbers the nodes breadth-first (through nodes with the children flag).
std::vector<BasicDcTreeNode*> numberNodes(BasicDcTreeNode* root) {
  std::vector<BasicDcTreeNode*> nodes;
  if (!root) return nodes;
  std::deque<BasicDcTreeNode*> q{root};
  while (!q.empty()) {
    BasicDcTreeNode* n = q.front();
    q.pop_front();
    // The id is the node's index in the result. A parent is numbered before its children, so
    // walking the ids downwards meets every child before its parent.
    n->nodeId = static_cast<std::uint32_t>(nodes.size());
    nodes.push_back(n);
    if (n->hasChildren)
      for (BasicDcTreeNode* c : n->children)
        if (c) q.push_back(c);
  }
  return nodes;
}

// Follows the first child whose predicate gives exactly 1. When none does, the row stops at the
// inner node, which then acts as its leaf. A path, if given, receives every node passed, the start
// and the end included.
const BasicDcTreeNode* descend(const BasicDcTreeNode* n, unsigned row, const std::vector<const double*>& cols,
                               std::vector<const BasicDcTreeNode*>* path) {
  for (;;) {
    if (path) path->push_back(n);
    if (!n->hasChildren) return n;
    const BasicDcTreeNode* next = nullptr;
    for (const BasicDcTreeNode* c : n->children)
      if (c && c->predicate && c->predicate->test(row, cols) == 1) {
        next = c;
        break;
      }
    if (!next) return n;
    n = next;
  }
}
}  // namespace

std::size_t TreeModelPruning::copyTestDataFromKIBDataContainer() {
  const std::size_t nf = m_heldOut.size();
  std::uint32_t maxId = 0;
  // The last field is the target and is left out. Writing i + 1 < nf also keeps the loop from
  // wrapping when there are no fields.
  for (std::size_t i = 0; i + 1 < nf; ++i) maxId = std::max(maxId, m_heldOut.field(i)->getDefinition().id);
  m_storage.assign(nf > 1 ? maxId + 1 : 0, {});
  // Columns are indexed by field id, not by position; an id that no attribute uses keeps a null
  // pointer. The pointers refer into m_storage, which must not be resized while they are in use.
  m_columns.assign(m_storage.size(), nullptr);
  const std::size_t rows = m_heldOut.rowCount();
  for (std::size_t i = 0; i + 1 < nf; ++i) {
    const FieldBase* f = m_heldOut.field(i);
    std::vector<double>& col = m_storage[f->getDefinition().id];
    col.assign(f->size(), 0.0);
    if (auto* d = dynamic_cast<const ContinuousField<double>*>(f))
      for (std::size_t r = 0; r < col.size(); ++r) col[r] = d->values()[r];
    else if (auto* ci = dynamic_cast<const ContinuousField<int>*>(f))
      for (std::size_t r = 0; r < col.size(); ++r) col[r] = ci->values()[r];
    else if (auto* k = dynamic_cast<const CategoricalField<int>*>(f))
      for (std::size_t r = 0; r < col.size(); ++r) col[r] = k->values()[r];
    if (const NullsIndexSet* nulls = f->getNullsIndexSet())
      for (std::uint32_t r : *nulls)
        if (r < col.size()) col[r] = std::numeric_limits<double>::quiet_NaN();
    m_columns[f->getDefinition().id] = col.data();
  }
  return rows;
}

// ---- reduced error ----------------------------------------------------------------------

void ReducedErrorPruning::pruning(BasicDcTreeNode* root) {
  if (!root || m_heldOut.size() == 0) return;
  const std::size_t rows = copyTestDataFromKIBDataContainer();
  const std::vector<BasicDcTreeNode*> nodes = numberNodes(root);
  m_errors.assign(nodes.size(), ErrorRatio());
  auto* target = dynamic_cast<const CategoricalField<int>*>(m_heldOut.field(m_heldOut.size() - 1));
  if (!target || m_classes <= 0) return;
  std::vector<const BasicDcTreeNode*> path;
  for (std::size_t r = 0; r < rows; ++r) {
    const int y = target->values()[r];
    // Rows whose class code is outside 0 .. m_classes - 1 are ignored, as the code indexes counts.
    if (y < 0 || y >= m_classes) continue;
    path.clear();
    descend(root, static_cast<unsigned>(r), m_columns, &path);
    // A row counts at every node on its path, so an inner node's counts describe how it would do
    // as a leaf.
    for (const BasicDcTreeNode* n : path)
      m_errors[n->nodeId].update(static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(m_classes));
  }
  recursionPruning(root);
}

// Returns the error of the better choice, subtree or leaf. The children are settled first, so a
// node is compared with its already pruned subtree. m_errors keeps its size during the recursion,
// which keeps the reference e valid.
double ReducedErrorPruning::recursionPruning(BasicDcTreeNode* node) {
  ErrorRatio& e = m_errors[node->nodeId];
  if (e.counts.empty()) e.counts.assign(static_cast<std::size_t>(m_classes), 0);
  std::size_t m = 0;
  for (std::size_t j = 1; j < e.counts.size(); ++j)
    if (e.counts[j] > e.counts[m]) m = j;
  const double N = e.total;
  if (!node->hasChildren) {
    // A leaf that no held-out row reached gets the worst error, 1; this also avoids dividing by
    // zero.
    e.error = e.total == 0 ? 1.0 : (N - e.counts[m]) / N;
    e.subtreeError = -1.0;
    e.chosenError = e.error;
    return e.chosenError;
  }
  const double k = static_cast<double>(node->children.size());
  // The error as a leaf is smoothed by the number of children. With 10 rows, 7 of them in the
  // majority class, and 2 children it is (10 + 2 - 1 - 7) / 12 = 0.33.
  e.error = (N + k - 1.0 - e.counts[m]) / (N + k);
  double s = 0.0;
  for (BasicDcTreeNode* c : node->children) {
    if (!c) continue;
    const double ce = recursionPruning(c);
    // Children weigh in by their share of the rows: errors 1/6 on 6 rows and 1/4 on 4 rows give
    // 0.1 + 0.1 = 0.2, below 0.33, so that subtree stays.
    if (e.total > 0) s += ce * m_errors[c->nodeId].total / N;
  }
  e.subtreeError = s;
  if (e.error > s) {
    e.chosenError = s;
  } else {
    // On a tie the node is collapsed too, which favours the smaller tree.
    node->hasChildren = false;
    node->clearChild();
    e.chosenError = e.error;
  }
  return e.chosenError;
}

// ---- minimal cost complexity ------------------------------------------------------------

void MinimalCostComplexity::updateMccAlgData(std::size_t id) {
  // Recomputes a node from its direct children, whose entries must be up to date. gMin is the
  // smallest g in the whole subtree, DBL_MAX standing for a leaf that has nothing to collapse.
  MccAlgData& d = m_data[id];
  BasicDcTreeNode* node = m_nodes[id];
  std::int32_t leaves = 0;
  double risk = 0.0, gMin = DBL_MAX;
  for (BasicDcTreeNode* c : node->children) {
    if (!c) continue;
    const MccAlgData& cd = m_data[c->nodeId];
    leaves += cd.leaves;
    risk += cd.subtreeRisk;
    gMin = std::min(gMin, cd.gMin);
  }
  d.leaves = leaves;
  d.subtreeRisk = risk;
  // g is the rise in risk per leaf saved by collapsing the node. Risk 0.4 against 0.25 over 3
  // leaves gives 0.15 / 2 = 0.075. Negative and tiny values become 0.
  d.g = leaves > 1 ? (node->risk - risk) / (leaves - 1) : 0.0;
  if (d.g < kDtZero) d.g = 0.0;
  d.gMin = std::min(d.g, gMin);
}

void MinimalCostComplexity::pruning(BasicDcTreeNode* root) {
  if (!root) return;
  m_root = root;
  m_nodes = numberNodes(root);
  const std::size_t n = m_nodes.size();
  m_data.assign(n, MccAlgData());
  for (std::size_t i = 0; i < n; ++i) {
    m_data[i].nodeId = static_cast<std::uint32_t>(i);
    // n, one past the last id, means no parent and ends the upward walk below.
    m_data[i].parentId = static_cast<std::uint32_t>(n);
  }
  // Reverse breadth-first order fills the children's entries before updateMccAlgData reads them.
  for (std::size_t i = n; i-- > 0;) {
    BasicDcTreeNode* node = m_nodes[i];
    MccAlgData& d = m_data[i];
    d.parentId = node->parent && node != root ? node->parent->nodeId : static_cast<std::uint32_t>(n);
    if (!node->hasChildren) {
      d.leaves = 1;
      d.subtreeRisk = node->risk;
      d.gMin = DBL_MAX;
    } else {
      updateMccAlgData(i);
    }
  }
  double alpha = m_minAlpha;
  while (m_data[0].leaves != 1) {
    std::size_t w = 0;
    // Finds the weakest link: from the root, follow the child carrying the same gMin until a
    // node's own g is that minimum within m_epsilon. If the root itself qualifies, w stays 0.
    if (m_data[0].g - m_epsilon > m_data[0].gMin) {
      std::size_t cur = 0;
      while (m_data[cur].g - m_epsilon > m_data[cur].gMin) {
        std::size_t next = n;
        for (BasicDcTreeNode* c : m_nodes[cur]->children)
          if (c && std::fabs(m_data[c->nodeId].gMin - m_data[cur].gMin) < kDtZero) {
            next = c->nodeId;
            break;
          }
        if (next == n) break;  // no child carries the minimum: stop here
        cur = next;
      }
      w = cur;
    }
    if (m_data[0].gMin > alpha + m_epsilon) {
      // A candidate is the tree before this collapse, stored as a prefix length of m_sequence.
      // Starting at alpha 0, collapses at 0.02, 0.02 and 0.05 record lengths 0 and 2, so equal
      // steps share one candidate.
      m_candidates.push_back({m_sequence.size(), m_data[0].leaves, alpha, m_data[0].subtreeRisk});
      alpha = m_data[0].gMin;
    }
    m_sequence.push_back(static_cast<std::uint32_t>(w));
    MccAlgData& wd = m_data[w];
    // The collapse happens only in m_data. With gMin at DBL_MAX the search does not enter this
    // subtree again, and only the ancestors need refreshing, from the nearest one up.
    wd.leaves = 1;
    wd.subtreeRisk = m_nodes[w]->risk;
    wd.gMin = DBL_MAX;
    for (std::size_t a = wd.parentId; a < n; a = m_data[a].parentId) updateMccAlgData(a);
  }
  chooseBestTreeModel();
}

std::vector<double> MinimalCostComplexity::scoring() const {
  const std::size_t rows = m_heldOut.rowCount();
  std::vector<double> p(rows);
  for (std::size_t r = 0; r < rows; ++r) p[r] = descend(m_root, static_cast<unsigned>(r), m_columns, nullptr)->value;
  return p;
}

// Lower is better: mean squared error for a continuous target, otherwise the per-class error rate
// weighted by the priors. With priors 0.7 and 0.3, 2 of 10 and 2 of 5 wrong give 0.14 + 0.12 =
// 0.26.
double MinimalCostComplexity::evaluate(const std::vector<double>& pred) const {
  const FieldBase* t = m_heldOut.field(m_heldOut.size() - 1);
  if (t->getDefinition().opType != FieldTypes::CATEGORICAL) {
    if (pred.empty()) return 0.0;
    double s = 0.0;
    for (std::size_t r = 0; r < pred.size(); ++r) {
      double y = 0.0;
      if (auto* d = dynamic_cast<const ContinuousField<double>*>(t))
        y = d->values()[r];
      else if (auto* i = dynamic_cast<const ContinuousField<int>*>(t))
        y = i->values()[r];
      s += (pred[r] - y) * (pred[r] - y);
    }
    return s / static_cast<double>(pred.size());
  }
  auto* target = dynamic_cast<const CategoricalField<int>*>(t);
  const std::size_t K = m_priors.size();
  std::vector<double> tot(K, 0.0), right(K, 0.0);
  for (std::size_t r = 0; r < pred.size(); ++r) {
    const int y = target->values()[r];
    if (y < 0 || static_cast<std::size_t>(y) >= K) continue;
    tot[static_cast<std::size_t>(y)] += 1.0;
    if (std::fabs(pred[r] - y) < 0.001) right[static_cast<std::size_t>(y)] += 1.0;
  }
  double e = 0.0;
  for (std::size_t j = 0; j < K; ++j)
    if (tot[j] > 0) e += (tot[j] - right[j]) * m_priors[j] / tot[j];
  return e;
}

void MinimalCostComplexity::chooseBestTreeModel() {
  // scoring reads value, so for a categorical target it must hold the predicted class code before
  // evaluate compares it with the row's code.
  if (m_heldOut.size() && m_heldOut.field(m_heldOut.size() - 1)->getDefinition().opType == FieldTypes::CATEGORICAL)
    for (BasicDcTreeNode* nd : m_nodes)
      if (nd->scoreDistribution) nd->value = nd->scoreDistribution->predictedClass;
  copyTestDataFromKIBDataContainer();
  double best = evaluate(scoring());
  std::size_t chosen = 0;
  std::size_t cleared = 0;
  for (std::size_t j = 0; j < m_candidates.size(); ++j) {
    // Candidate lengths do not decrease, so each candidate only adds collapses to the one before.
    // The children stay linked, which lets the flags be restored later.
    for (; cleared < m_candidates[j].length; ++cleared) m_nodes[m_sequence[cleared]]->hasChildren = false;
    const double e = evaluate(scoring());
    if (e < best) {
      best = e;
      chosen = j;
    }
  }
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "test error for tree model: " << best;
  std::vector<char> present(m_nodes.size(), 1);
  if (!m_candidates.empty()) {
    // Now the chosen prefix is applied for good. Descendants are marked absent before clearChild
    // drops the links, because later steps must not touch them through m_nodes.
    for (std::size_t i = 0; i < m_candidates[chosen].length; ++i) {
      const std::uint32_t id = m_sequence[i];
      if (!present[id]) continue;
      BasicDcTreeNode* nd = m_nodes[id];
      std::deque<BasicDcTreeNode*> q(nd->children.begin(), nd->children.end());
      while (!q.empty()) {
        BasicDcTreeNode* c = q.front();
        q.pop_front();
        if (!c) continue;
        if (c->nodeId < present.size() && m_nodes[c->nodeId] == c) present[c->nodeId] = 0;
        q.insert(q.end(), c->children.begin(), c->children.end());
      }
      nd->clearChild();
      nd->hasChildren = false;
    }
  }
  // Scoring switched off flags beyond the chosen prefix as well; surviving nodes that still have
  // children get theirs back.
  for (std::size_t i = 0; i < m_nodes.size(); ++i)
    if (present[i] && !m_nodes[i]->children.empty()) m_nodes[i]->hasChildren = true;
}

namespace DT {
// A fresh pruner is built per call, since its sequence and candidates are appended to and not
// cleared. The final numberNodes also gives the remaining nodes consecutive ids.
void pruningTreeModel(const DC_CR_TREE_ARGS& args, const KIBDataContainer& heldOut, DecisionTreeCreateTreeModel& tree) {
  if (args.pruningMethod != 0) {
    MinimalCostComplexity p(heldOut, args.mccMinAlpha, args.mccEpsilon, tree.priors);
    p.pruning(tree.root);
  } else if (!args.isRegression) {
    ReducedErrorPruning p(heldOut, args.numClasses);
    p.pruning(tree.root);
  }
  // the node count follows the nodes that pruning removed
  tree.nodeCount = static_cast<std::int32_t>(numberNodes(tree.root).size());
}
}  // namespace DT

}  // namespace ZFN_KIB
