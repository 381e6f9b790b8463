/*
 * Grows a decision tree from a container whose last field is the target, and derives rules, a
 * confusion matrix and statistics from it. Learner::training sets up class totals, priors and the
 * split criterion, lets treeGrowing recurse from the root, and then rescales the risk of the nodes
 * in one pass. Growing consumes the data: a node's rows are moved into its children, so row
 * numbers refer to what is left in the node at that moment. CART sends null rows through
 * surrogates or to the likelier side, while the other criteria split by code in one pass or by
 * filtering. Two helpers can prepare a container beforehand, by dropping useless fields or by
 * splitting off random rows.
 */
#include "DecisionTreeCreateTreeModel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>
#include <unordered_map>

#include <Basis/Timer.h>
#include <qtk/random.h>

#include "DataContainer/impl/CARTNullReplaceVisitor.h"
#include "Utilities/StatisticKernels/BasicStatFunc.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

// Draws k of the n row numbers without replacement and appends them to rows. With n = 5 and k = 2,
// i takes the values 5 and 4; each drawn slot is refilled with the last number still in play, so
// none comes twice. Asking for more rows than exist adds nothing.
void calcRandomRows(std::int32_t seed, std::uint32_t k, std::uint32_t n, RowList& rows) {
  if (n < k) return;
  RowList pool(n, 0u, rows.get_allocator());
  for (std::uint32_t i = 0; i < n; ++i) pool[i] = i;
  rows.reserve(rows.size() + k);
  // A positive seed makes the draw repeatable. Zero or a negative seed takes the clock instead.
  qtk::rng_mt rng(seed > 0 ? static_cast<long long>(seed) : static_cast<long long>(Basis::Timer::s_fMicroTimer()));
  for (std::uint32_t i = n; i > n - k; --i) {
    std::uint32_t u = rng.uRand0();
    if (u == 4294967295u) u = 0;
    const std::uint32_t j = u % i;
    rows.push_back(pool[j]);
    pool[j] = pool[i - 1];
  }
}

bool cartFilterFirstBranch(const DecisionTreePredicateBase* predicate, const FieldBase* field, RowList& rows) {
  const bool exhausted = field->filter(predicate, rows);
  // When the predicate on a categorical field accepts code 0, the rows go through
  // cartRemoveNullValues together with the null set, so that the null rows are left to the routing
  // in routeFirstBranch.
  if (field->getDefinition().opType == FieldTypes::CATEGORICAL && predicate->test(0) == 1)
    cartRemoveNullValues(rows, *field->getNullsIndexSet());
  return exhausted;
}

namespace {

template <class T>
void meanAndPopVariance(const T* v, std::size_t n, double& mean, double& var) {
  // No values give mean 0 and variance 0, and a single value gives variance 0. The sum of squares
  // is divided by n and not by n - 1.
  mean = 0.0;
  var = 0.0;
  if (n == 0) return;
  STAT::statMean(v, v + n, 1, mean);
  if (n < 2) return;
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(v[i]) - mean;
    s += d * d;
  }
  // Large values can push the sum of squares past the double range, and a NaN cell makes it NaN.
  // Both raise here instead of ending up in a node's risk.
  if (!std::isfinite(s)) KIB_RAISE(ERR_KIB_STATISTIC_SUM_OVERFLOW, "FUNCTION", "statVarianceWithPopulationMean");
  var = s / static_cast<double>(n);
}

// For a target that is not continuous this returns false and leaves both outputs untouched.
bool targetMoments(FieldBase* t, double& mean, double& popVar) {
  if (auto* d = dynamic_cast<ContinuousField<double>*>(t)) {
    meanAndPopVariance(d->data(), d->size(), mean, popVar);
    return true;
  }
  if (auto* i = dynamic_cast<ContinuousField<int>*>(t)) {
    meanAndPopVariance(i->data(), i->size(), mean, popVar);
    return true;
  }
  return false;
}

// Codes outside 0 to k - 1 are skipped, which keeps a null code of -1 or k out of the counts. The
// codes 0, 2, 2, 3 with k = 3 give 1, 0, 2. Entries of rows must be valid positions in t, as they
// are not checked.
std::vector<std::uint32_t> countClasses(const CategoricalField<int>* t, std::size_t k, const RowList* rows = nullptr) {
  std::vector<std::uint32_t> c(k, 0);
  const qtk::vector<int>& v = t->values();
  if (rows) {
    for (std::uint32_t r : *rows)
      if (v[r] >= 0 && static_cast<std::size_t>(v[r]) < k) ++c[static_cast<std::size_t>(v[r])];
    return c;
  }
  for (int x : v)
    if (x >= 0 && static_cast<std::size_t>(x) < k) ++c[static_cast<std::size_t>(x)];
  return c;
}

// A parent is visited before its children, and the depth never falls during the walk; extractRules
// and statTreeModelInfo depend on this order. Children are read after f has run on their parent,
// and null child slots are skipped.
template <class F>
void breadthFirst(BasicDcTreeNode* root, F f) {
  if (!root) return;
  std::deque<BasicDcTreeNode*> q{root};
  while (!q.empty()) {
    BasicDcTreeNode* n = q.front();
    q.pop_front();
    f(n);
    if (n->hasChildren)
      for (BasicDcTreeNode* c : n->children)
        if (c) q.push_back(c);
  }
}
}  // namespace

// The share of rows with a known split value that went left, which routeFirstBranch compares with
// 0.5. For a continuous target it is a plain ratio: 10 rows with 2 nulls and 6 on the left give 6
// / 8 = 0.75. A categorical target weighs the class counts by the priors instead. An empty
// denominator gives 0, which sends nothing left.
double DecisionTreeCreateTreeModel::approximateLeftNodeProb(KIBDataContainer& rows, const NullsIndexSet& nulls,
                                                            const RowList& left) const {
  FieldBase* t = rows.field(rows.size() - 1);
  if (t->getDefinition().opType != FieldTypes::CATEGORICAL) {
    const double den = static_cast<double>(t->size()) - static_cast<double>(nulls.size());
    return den > 0 ? static_cast<double>(left.size()) / den : 0.0;
  }
  auto* target = dynamic_cast<CategoricalField<int>*>(t);
  if (!target) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Null int categorical field");
  const std::size_t K = priors.size();
  std::vector<std::uint32_t> all = countClasses(target, K);
  const RowList nullRows(nulls.begin(), nulls.end(), qtk::stl_allocator<std::uint32_t>(rows.getAllocator()));
  const std::vector<std::uint32_t> nc = countClasses(target, K, &nullRows);
  // The null rows are part of the node's rows, so this unsigned subtraction cannot go below zero.
  for (std::size_t j = 0; j < K; ++j) all[j] -= nc[j];
  const std::vector<std::uint32_t> lc = countClasses(target, K, &left);
  const double den = calcSumProbability(priors, classTotals, all);
  return den > 0 ? calcSumProbability(priors, classTotals, lc) / den : 0.0;
}

// Collects the left rows of a CART split. The primary predicate decides the rows with a known
// value, the surrogates try the null rows in turn, and what is still undecided goes left as one
// group if that side is the likelier one. Rows not listed in out stay in the node and become the
// second branch.
void DecisionTreeCreateTreeModel::routeFirstBranch(KIBDataContainer& rows, FieldBase* split,
                                                   DecisionTreePredicateBase* p0, RowList& out) {
  const NullsIndexSet& nulls = *split->getNullsIndexSet();
  auto* sur = dynamic_cast<DecisionTreeSurrogateCompoundPredicate*>(p0);
  if (sur && !sur->members().empty()) {
    // Member 0 is the primary test on the split field itself, so the surrogates start at index 1.
    cartFilterFirstBranch(sur->members()[0], split, out);
    const qtk::stl_allocator<std::uint32_t> inNode(rows.getAllocator());
    RowList undecided(nulls.begin(), nulls.end(), inNode);
    for (std::size_t j = 1; j < sur->members().size() && !undecided.empty(); ++j) {
      const DecisionTreePredicateBase* s = sur->members()[j];
      FieldBase* f = rows.getFieldByID(static_cast<std::uint32_t>(s->getFieldID()));
      if (!f)
        KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG",
                  "cannot find fieldID " + std::to_string(s->getFieldID()) + " when surrogates");
      RowList still{inNode};
      for (std::uint32_t r : undecided) {
        // a row that is null in the surrogate's own field cannot be decided by it
        const int t = f->hasNulls() && f->isNull(r) ? -1 : f->testAdaptor(r, s);
        // A result of 1 sends the row left and -1 passes it to the next surrogate. Any other
        // result settles it for the other side, so it is in neither list.
        if (t == 1)
          out.push_back(r);
        else if (t == -1)
          still.push_back(r);
      }
      undecided.swap(still);
    }
    if (!undecided.empty() && approximateLeftNodeProb(rows, nulls, out) > 0.5)
      out.insert(out.end(), undecided.begin(), undecided.end());
  } else {
    cartFilterFirstBranch(p0, split, out);
    if (approximateLeftNodeProb(rows, nulls, out) > 0.5) out.insert(out.end(), nulls.begin(), nulls.end());
  }
  // The filter, the surrogates and the null list each append in their own order, and a row may
  // arrive twice. Sorting and dropping duplicates gives the slice each row once, in row order.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

void DecisionTreeCreateTreeModel::partitionByCodes(KIBDataContainer& rows, FieldBase* split,
                                                   const DECISIONTREE_SPLIT_INFO::Predicates& branches,
                                                   std::vector<std::unique_ptr<KIBDataContainer>>& children,
                                                   std::vector<bool>& exhausted) {
  auto* field = dynamic_cast<CategoricalField<int>*>(split);
  // Leaving children empty tells treeGrowing to filter branch by branch. That happens for a field
  // without integer codes, for fewer than two branches, and for a branch that is neither an
  // equality nor a set of codes.
  if (field == nullptr || branches.size() < 2) return;
  // code -> first branch holding it: an equality holds its code (as the
  // field's filter compares it), a set its codes from 0 on (as its test does)
  std::unordered_map<int, std::uint32_t> branchOf;
  std::vector<bool> equality(branches.size(), false);
  for (std::size_t i = 0; i < branches.size(); ++i) {
    const DecisionTreePredicateBase* p = branches[i].get();
    if (auto* eq = dynamic_cast<const DecisionTreeEqualSimplePredicate*>(p)) {
      // try_emplace keeps the first entry, so if branch 0 holds the codes 1 and 2 and branch 1
      // holds 2 and 3, rows with code 2 go to branch 0.
      branchOf.try_emplace(eq->m_code, static_cast<std::uint32_t>(i));
      equality[i] = true;
    } else if (auto* any = dynamic_cast<const DecisionTreeORCompoundPredicate*>(p)) {
      for (std::int32_t c : any->codes())
        if (c >= 0) branchOf.try_emplace(c, static_cast<std::uint32_t>(i));
    } else {
      return;  // another kind of branch: filtered one by one
    }
  }
  const qtk::vector<int>& codes = field->values();
  const std::uint32_t none = static_cast<std::uint32_t>(branches.size());
  // Rows whose code no branch holds keep the value branches.size(), which is the index of no
  // target.
  RowList partOfRow(codes.size(), none, qtk::stl_allocator<std::uint32_t>(rows.getAllocator()));
  for (std::size_t r = 0; r < codes.size(); ++r) {
    const auto it = branchOf.find(codes[r]);
    if (it != branchOf.end()) partOfRow[r] = it->second;
  }
  std::vector<KIBDataContainer*> targets;
  for (std::size_t i = 0; i < branches.size(); ++i) {
    children.push_back(makeContainer("SliceData", rows.getAllocator()));
    targets.push_back(children.back().get());
  }
  rows.partition(partOfRow, targets);
  // The rows of an equality branch share one code, so the field cannot divide them again and
  // counts as used up. A set of codes may still be divided further down.
  exhausted = equality;
}

// Turns the rows into one node and then grows a child for each branch. The node's prediction is
// set before a split is sought, so an early return hands back a complete leaf. The call takes
// ownership of the predicate and gives the returned node to the caller; w is the divisor for
// regression scores and is passed down unchanged.
BasicDcTreeNode* DecisionTreeCreateTreeModel::treeGrowing(KIBDataContainer& rows, DecisionTreePredicateBase* predicate,
                                                          BasicDcTreeNode* parent, double w) {
  std::unique_ptr<DecisionTreePredicateBase> pred(predicate);
  // every node polls the cancel before it counts its rows and seeks its
  // split: a deep tree over many rows grows for seconds
  kibPollCancel();
  const bool classification = !args.isRegression;
  std::unique_ptr<DecisionTreeScoreDistribution> dist;
  const std::size_t r = rows.rowCount();
  bool pure = false;
  if (classification) {
    auto* target = targetCodes(rows);
    if (!target) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Null int categorical field");
    const std::size_t K = priors.size();
    dist.reset(new (rows.getAllocator()) DecisionTreeScoreDistribution(rows.getAllocator()));
    dist->allocMemory(K);
    const std::vector<std::uint32_t> counts = countClasses(target, K);
    dist->recordCounts.assign(counts.begin(), counts.end());
    double weight = 0.0;
    for (std::size_t i = 0; i < K; ++i) {
      // The class's prior times the share of its training rows that reached this node: prior 0.5
      // and 20 of 100 rows give 0.1. The sum over the classes is the node's weight. Without rows
      // the priors themselves are used, and a class absent from training gets 0 instead of a
      // division by zero.
      double wc;
      if (r == 0)
        wc = priors[i];
      else
        wc = classTotals[i] == 0
                 ? 0.0
                 : priors[i] * static_cast<double>(dist->recordCounts[i]) / static_cast<double>(classTotals[i]);
      dist->weightedCounts[i] = wc;
      weight += wc;
      if (r > 0 && dist->recordCounts[i] == r) pure = true;
    }
    dist->weight = weight;
    for (std::size_t i = 0; i < K; ++i)
      dist->probabilities[i] = weight < kDtZero ? 0.0 : dist->weightedCounts[i] / weight;
    dist->updatePredictedClass();
  }
  const std::int32_t depth = parent ? parent->depth + 1 : 0;
  deepestDepth = std::max(deepestDepth, depth);
  // One remaining field means that just the target is left. The depth starts at 0 and grows by one
  // per level, so the equality test cannot be jumped over, and a negative maximum never matches.
  const bool leaf = r == 0 || rows.size() <= 1 || depth == args.maxDepth ||
                    static_cast<std::int64_t>(r) < args.minRecordsOfParent || pure;
  std::unique_ptr<BasicDcTreeNode> node(new (rows.getAllocator()) BasicDcTreeNode(rows.getAllocator()));
  node->hasChildren = false;
  node->nodeId = 0;
  node->recordCount = static_cast<std::uint32_t>(r);
  node->depth = depth;
  node->value = 0.0;
  node->score = "UNKNOW";
  node->risk = 1.0;
  node->setPredicate(pred.release());
  node->parent = parent;
  if (!classification) {
    double m = 0.0, v = 0.0;
    targetMoments(rows.field(rows.size() - 1), m, v);
    node->value = m;
    convert(m, node->score);
    // This is the plain population variance of the node; Learner::training turns it into a
    // relative risk once the tree is complete. A target that is constant within the node cannot
    // gain from a split, hence the early leaf.
    node->risk = v;
    if (v < kDtZero) return node.release();
  } else {
    const std::size_t pc = static_cast<std::size_t>(dist->predictedClass);
    node->score = pc < classLabels.size() ? classLabels[pc] : std::string();
    node->setScoreDistribution(dist.release());
  }
  if (leaf) return node.release();

  DECISIONTREE_SPLIT_INFO info = criterion->calcOptimizationField(rows, args.threads);
  // Regression scores are divided by w, which was computed once from the whole target, so the
  // threshold means the same at every depth.
  const double score = classification ? info.score : info.score / w;
  if (info.predicates.empty() || !info.predicates[0] || criterion->isStopSplit(args.splitThreshold, score))
    return node.release();
  const std::size_t n = info.predicates.size();
  node->hasChildren = true;
  node->setNumOfChild(n);
  nodeCount += static_cast<std::int32_t>(n);
  // The field is looked up by id and not by position, because positions shift when used-up fields
  // are removed from a child's container.
  FieldBase* split = rows.getFieldByID(static_cast<std::uint32_t>(info.predicates[0]->getFieldID()));
  if (!split) {
    node->hasChildren = false;
    node->clearChild();
    nodeCount -= static_cast<std::int32_t>(n);
    return node.release();
  }
  const std::uint32_t splitId = split->getDefinition().id;
  // Null routing is for CART alone and relies on two branches: the first is routed, and the second
  // takes the remainder.
  const bool withNulls = split->hasNulls() && DT::isCartCriterion(criterion->code());
  // Branches that test codes for equality (one code, or any of a set) take
  // their rows in one pass over the node: each row goes to the first branch
  // that holds its code, as branch by branch filtering and slicing would
  // send it, without one pass over the node's remaining rows per branch.
  std::int64_t leftOver = static_cast<std::int64_t>(rows.rowCount());
  std::vector<std::unique_ptr<KIBDataContainer>> byCode;
  std::vector<bool> byCodeExhausted;
  if (!withNulls) partitionByCodes(rows, split, info.predicates, byCode, byCodeExhausted);
  for (std::size_t i = 0; i < n; ++i) {
    std::unique_ptr<DecisionTreePredicateBase> pi(info.predicates[i].release());
    KIBDataContainer sliced("SliceData", rows.getAllocator());
    KIBDataContainer& work = byCode.empty() ? sliced : *byCode[i];
    bool exhausted = false;
    if (!byCode.empty()) {
      exhausted = byCodeExhausted[i];
    } else {
      RowList childRows{qtk::stl_allocator<std::uint32_t>(rows.getAllocator())};
      if (!withNulls) {
        exhausted = split->filter(pi.get(), childRows);
      } else if (i == 1) {
        // The slice for branch 0 has already moved its rows out, so all rows still in the
        // container belong to this branch.
        childRows.resize(rows.rowCount());
        for (std::size_t k = 0; k < childRows.size(); ++k) childRows[k] = static_cast<std::uint32_t>(k);
      } else {
        routeFirstBranch(rows, split, pi.get(), childRows);
      }
      rows.slice(childRows, &work, args.threads);
    }
    const std::int64_t got = static_cast<std::int64_t>(work.rowCount());
    // A slice has just shrunk the node's container, so its row count is the remainder. partition
    // distributed the rows before the loop, so there the remainder is counted down per branch.
    leftOver = byCode.empty() ? static_cast<std::int64_t>(rows.rowCount()) : leftOver - got;
    // The split is given up as soon as this branch is too small or the rest cannot fill the
    // others. With a minimum of 5 and three branches, 8 rows left after the first are too few, as
    // 2 * 5 > 8. The node then becomes a leaf with the prediction it already has.
    if (got < args.minRecordsOfLeaf || static_cast<std::int64_t>(n - 1 - i) * args.minRecordsOfLeaf > leftOver) {
      node->hasChildren = false;
      node->clearChild();
      nodeCount -= static_cast<std::int32_t>(n);
      return node.release();
    }
    if (exhausted) {
      // A used-up field is deleted from the child's container, so that the nodes below do not
      // consider it again. remove gives up the field, which is why it is deleted here.
      for (std::size_t k = 0; k < work.size(); ++k)
        if (work.field(k)->getDefinition().id == splitId) {
          delete work.remove(k);
          break;
        }
    }
    BasicDcTreeNode* child = treeGrowing(work, pi.release(), node.get(), w);
    node->setChild(i, child);
  }
  return node.release();
}

void DecisionTreeCreateTreeModel::extractRules(qtk::vector<qtk::string>& texts, qtk::vector<double>& values,
                                               const DcFieldsInformation& info) {
  const qtk::stl_allocator<char> inTexts(texts.get_allocator());
  // each rule holds the rules above it: the texts of a deep tree take
  // seconds, with the cancel polled every 1024 nodes
  KibCancelCounter polls(1024);
  // Each rule extends its parent's text, which the walk has completed by then. The root adds no
  // predicate, so a rule does not begin with the joining sign. Just leaves append the arrow and
  // the score, which keeps them out of other rules: a leaf at depth 2 reads p1 && p2 => score.
  breadthFirst(root, [&](BasicDcTreeNode* n) {
    polls.add(1);
    n->ruleText = qtk::string(inTexts);
    if (n != root) {
      std::string p;
      if (n->predicate) n->predicate->genPredicate(p, info);
      if (n->parent) n->ruleText.append(n->parent->ruleText);
      if (!n->ruleText.empty()) n->ruleText += " && ";
      n->ruleText += p;
    }
    if (!n->hasChildren) {
      n->ruleText += " => ";
      n->ruleText += n->score;
    }
  });
  const bool classes = !classLabels.empty();
  // Texts and values are appended in step, one pair per leaf in the order of the walk. Without
  // class labels or a distribution the value is 0.0.
  breadthFirst(root, [&](BasicDcTreeNode* n) {
    polls.add(1);
    if (n->hasChildren) return;
    texts.emplace_back(std::string_view(n->ruleText), inTexts);
    values.push_back(classes && n->scoreDistribution ? n->scoreDistribution->probability(static_cast<std::size_t>(
                                                           n->scoreDistribution->predictedClass))
                                                     : 0.0);
  });
}

std::vector<std::uint64_t> DecisionTreeCreateTreeModel::confusionCounts() const {
  const std::size_t k = classLabels.size();
  std::vector<std::uint64_t> m(k * k, 0);
  if (k == 0) return m;
  // Rows of the matrix are actual classes and columns are predicted ones. With two classes, a leaf
  // that predicts class 1 and holds the counts 3 and 7 adds 3 to m[1] and 7 to m[3].
  breadthFirst(root, [&](BasicDcTreeNode* n) {
    if (n->hasChildren || !n->scoreDistribution) return;
    const std::size_t p = static_cast<std::size_t>(n->scoreDistribution->predictedClass);
    for (std::size_t a = 0; a < k && a < n->scoreDistribution->recordCounts.size(); ++a)
      m[a * k + p] += n->scoreDistribution->recordCounts[a];
  });
  return m;
}

void DecisionTreeCreateTreeModel::statTreeModelInfo() const {
  std::int64_t leaves = 0, inner = 0;
  std::int32_t minDepth = 0, maxDepth = 0;
  double risk = 0.0;
  breadthFirst(root, [&](BasicDcTreeNode* n) {
    if (n->hasChildren) {
      ++inner;
      return;
    }
    ++leaves;
    risk += n->risk;
    // Leaves come in order of depth, so the first one gives the minimum and the last one the
    // maximum. If the root is the single leaf, both stay 0.
    if (minDepth == 0) minDepth = n->depth;
    maxDepth = n->depth;
  });
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "=========================================";
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "# of leaf: " << leaves;
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "# of internal node: " << inner;
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "minimum depth: " << minDepth;
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "maximum depth: " << maxDepth;
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "R-star error: " << risk;
  KIB_TRACE(TRACE_KIB_DECISIONTREE, 3) << "=========================================";
}

namespace DT {

// The target has to be the last field of the container. A classification target that is not an
// integer code field yields a null pointer, whereas an empty container raises. The caller owns the
// returned model.
DecisionTreeCreateTreeModel* Learner::training(KIBDataContainer& container,
                                               const std::map<std::string, double>* priorMap,
                                               const DC_CR_TREE_ARGS& args, const DcFieldsInformation& info) {
  auto model = std::make_unique<DecisionTreeCreateTreeModel>(args);
  if (container.size() == 0) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Empty field");
  FieldBase* targetField = container.field(container.size() - 1);
  if (!args.isRegression) {
    auto* target = dynamic_cast<CategoricalField<int>*>(targetField);
    if (!target) return nullptr;
    const std::size_t K = static_cast<std::size_t>(std::max(args.numClasses, 0));
    const std::vector<std::uint32_t> counts = countClasses(target, K);
    double total = 0.0;
    for (std::uint32_t c : counts) total += c;
    std::vector<double> pr(K);
    double sum = 0.0;
    for (std::size_t i = 0; i < K; ++i) {
      const std::string label =
          info.getFieldValue(static_cast<std::int32_t>(target->getDefinition().id), static_cast<std::int32_t>(i));
      // The prior defaults to the class frequency, and an entry in the map replaces it for that
      // class alone. Given and derived priors can therefore be mixed until the normalization
      // below.
      double p = total > 0 ? static_cast<double>(counts[i]) / total : 0.0;
      if (priorMap) {
        auto it = priorMap->find(label + "_PRIOR_");
        if (it != priorMap->end()) p = it->second;
      }
      // Written as a negated comparison so that NaN is rejected along with negative values.
      if (!(p >= 0.0))
        KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", std::to_string(p), "PARA", label + "_PRIOR_", "APPEND", "");
      pr[i] = p;
      sum += p;
      model->classLabels.push_back(label);
      model->classTotals.push_back(counts[i]);
    }
    // priors that sum to 0 cannot be normalized: the class frequencies serve instead
    if (!(sum > 0.0))
      for (std::size_t i = 0; i < K; ++i) {
        pr[i] = total > 0 ? static_cast<double>(counts[i]) / total : 0.0;
        sum += pr[i];
      }
    // Priors of 2 and 6 become 0.25 and 0.75. If no row has a countable class, the sum is still 0
    // here and the priors are all 0.
    for (std::size_t i = 0; i < K; ++i) model->priors.push_back(sum > 0 ? pr[i] / sum : 0.0);
  }
  const auto algorithm = DT::algorithmOfSplitCriterion(args.splitCriterion);
  if (!algorithm)
    KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "cannot support best_split_criterion: " + std::to_string(args.splitCriterion));
  switch (*algorithm) {
    case DT::DcTreeAlgorithm::CHAID:
      model->criterion = std::make_unique<CHAIDCriterion>(args.maxBranch, args.useSurrogate, args.splitThreshold,
                                                          args.mergeThreshold, container.getAllocator());
      break;
    case DT::DcTreeAlgorithm::CART: {
      model->criterion = std::make_unique<DecisionTreeGINICriterion>(
          args.maxBranch, args.useSurrogate, args.splitThreshold, args.mergeThreshold, model->classTotals,
          model->priors, container.getAllocator());
      // Null cells of the features get their sentinels before growing starts; the target is left
      // out. The pairs point into pos, so pos must keep its size and live until accept returns.
      // The visitor raises on text and ordinal features, so those cannot reach a CART tree.
      CARTNullReplaceVisitor v;
      std::vector<std::uint32_t> pos(container.size() - 1);
      std::vector<KIBDataContainer::Pair> pairs(pos.size());
      for (std::size_t i = 0; i < pos.size(); ++i) {
        pos[i] = static_cast<std::uint32_t>(i);
        pairs[i] = KIBDataContainer::Pair(pos[i], &pos[i]);
      }
      container.accept(&v, pairs, args.threads);
      break;
    }
    case DT::DcTreeAlgorithm::C45:
      model->criterion = std::make_unique<C45Criterion>(model->classTotals, model->priors, container.getAllocator());
      break;
  }
  double w = 0.0;
  if (args.isRegression) {
    double mean = 0.0, popVar = 0.0;
    if (!targetMoments(targetField, mean, popVar)) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Null continuous target field");
    const std::size_t n = targetField->size();
    if (n > 1) {
      double s = 0.0;
      if (auto* d = dynamic_cast<ContinuousField<double>*>(targetField))
        STAT::statVarianceWithSampleMean(d->data(), d->data() + n, 1, mean, s);
      else if (auto* i = dynamic_cast<ContinuousField<int>*>(targetField))
        STAT::statVarianceWithSampleMean(i->data(), i->data() + n, 1, mean, s);
      model->sampleVariance = s;
    }
    w = model->sampleVariance * static_cast<double>(n);
  }
  // Keeps the divisor used in treeGrowing above zero when the target is constant. Classification
  // also arrives with 0, but it does not divide by w.
  if (w < kDtZero) w = 1.9984014443252818e-14;
  model->root = model->treeGrowing(
      container, DecisionTreePredicateBase::makeIn<DecisionTreeTruePredicate>(container.getAllocator()), nullptr, w);
  const double denom = static_cast<double>(args.numRecords) * model->sampleVariance;
  // Classification risk is the error share times the node's weight: probability 0.75 and weight
  // 0.2 give 0.25 * 0.2 = 0.05. Regression compares the node with the whole data: 40 of 100 rows
  // with node variance 3 and sample variance 6 give 120 / 600 = 0.2. A zero denominator gives risk
  // 0.
  breadthFirst(model->root, [&](BasicDcTreeNode* n) {
    if (!args.isRegression) {
      if (n->scoreDistribution)
        n->risk =
            (1.0 - n->scoreDistribution->probability(static_cast<std::size_t>(n->scoreDistribution->predictedClass))) *
            n->scoreDistribution->weight;
    } else {
      n->risk = denom != 0.0 ? static_cast<double>(n->recordCount) * n->risk / denom : 0.0;
    }
  });
  return model.release();
}

// Deletes features that cannot produce a split: those flagged in invalid, categorical ones without
// a mapping or with at most one distinct value, and continuous ones that are constant. The last
// field is the target and is never dropped. The flags go by position, and the list may be shorter
// than the container.
void removeInvalidFields(KIBDataContainer& container, const std::vector<std::int8_t>& invalid) {
  if (container.size() == 0) return;
  std::vector<char> drop(container.size(), 0);
  for (std::size_t i = 0; i + 1 < container.size(); ++i) {
    FieldBase* f = container.field(i);
    if (i < invalid.size() && invalid[i] == 1) {
      drop[i] = 1;
      continue;
    }
    const FieldDefinition& d = f->getDefinition();
    if (d.opType == FieldTypes::CATEGORICAL) {
      if (!f->getTransformation() || getDistinct(f->getTransformation()) <= 1) drop[i] = 1;
    } else if (d.opType == FieldTypes::CONTINUOUS) {
      const std::size_t n = f->size();
      const std::size_t z = f->getNullsIndexSet() ? f->getNullsIndexSet()->size() : 0;
      // At most one non-null value is left: 5 rows with 4 nulls meet 5 <= 4 + 1.
      if (n <= 1 || n <= z + 1) {
        drop[i] = 1;
        continue;
      }
      // Values are compared with the first non-null one and not with their neighbour, so a slow
      // drift is still noticed. Integers must match exactly, while doubles closer than 1e-10 count
      // as equal.
      auto constant = [&](auto* typed, double tol) {
        const auto& v = typed->values();
        const NullsIndexSet& nulls = typed->nulls();
        bool have = false;
        double first = 0.0;
        for (std::size_t r = 0; r < n; ++r) {
          if (!nulls.empty() && nulls.count(static_cast<std::uint32_t>(r))) continue;
          const double x = static_cast<double>(v[r]);
          if (!have) {
            first = x;
            have = true;
          } else if (tol == 0.0 ? x != first : std::fabs(x - first) >= tol) {
            return false;
          }
        }
        return true;
      };
      if (auto* fi = dynamic_cast<ContinuousField<int>*>(f))
        drop[i] = constant(fi, 0.0);
      else if (auto* fd = dynamic_cast<ContinuousField<double>*>(f))
        drop[i] = constant(fd, 1e-10);
    }
  }
  // Going backwards keeps the positions still to be visited in line with drop while fields are
  // removed.
  for (std::size_t i = container.size(); i-- > 0;)
    if (drop[i]) delete container.remove(i);
}

}  // namespace DT

// Moves a random part of the rows into a new container that the caller owns; the source keeps the
// rest. The result is null when there is no data or when either part would be empty.
KIBDataContainer* splitKIBDataContainer(std::int32_t seed, double fraction, KIBDataContainer* container) {
  if (!(fraction > 0.0) || !container || container->size() == 0) return nullptr;
  const std::size_t n = container->rowCount();
  const double kd = static_cast<double>(n) * fraction;
  // Ten rows and a fraction of 0.25 give 2.5, cut to 2. Comparing as doubles first keeps a huge
  // fraction from overflowing the conversion.
  const std::size_t k = kd >= static_cast<double>(n) ? n : static_cast<std::size_t>(kd);
  if (k == 0 || k >= n) return nullptr;
  RowList rows{qtk::stl_allocator<std::uint32_t>(container->getAllocator())};
  calcRandomRows(seed, static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(n), rows);
  // Sorting keeps the drawn rows in the order they had in the source.
  std::sort(rows.begin(), rows.end());
  auto held = makeContainer("SliceData", container->getAllocator());
  container->slice(rows, held.get(), 2);
  return held.release();
}

}  // namespace ZFN_KIB
