/*
 * Runs the boosting loop and scores rows with the trees it yields. Training calls init with row
 * lists, then update once per iteration in order from 0: cached margins give gradients, the
 * updaters turn those into trees, and the trees reach the cache at the start of the next update.
 * Prediction sums routed leaf weights over the same tree list, so both paths share addMargins and
 * the iteration-by-class tree order.
 */
#include "Classification/GBT/Booster/GBTLearner.h"

#include <algorithm>
#include <cmath>

#include "Classification/GBT/DataStructure/GBTData.h"
#include "Classification/GBT/Metric/GBTMetric.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibDefines.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {
namespace gbt {

// Walks down from node 0, whose own predicate is not tested. A child is entered only when its
// predicate returns exactly 1, and left is tried before right, so a value matching both goes left.
// An empty tree contributes 0.
double routeRow(const TreeModel& tree, const Data& data, std::uint32_t row) {
  const auto& nodes = tree.nodes;
  if (nodes.empty()) return 0.0;
  std::size_t i = 0;
  while (true) {
    const Node& n = nodes[i];
    if (n.leaf()) return n.w;
    const auto c = static_cast<std::size_t>(n.split);
    const Node& L = nodes[static_cast<std::size_t>(n.left)];
    const Node& R = nodes[static_cast<std::size_t>(n.right)];
    if (isCategorical(data.types[c])) {
      const std::int32_t code = data.catCodes[c][row];
      if (L.pred.test(code) == 1)
        i = static_cast<std::size_t>(n.left);
      else if (R.pred.test(code) == 1)
        i = static_cast<std::size_t>(n.right);
      else
        return n.w;
    } else {
      const double v = data.contValues[c][row];
      if (L.pred.test(v) == 1)
        i = static_cast<std::size_t>(n.left);
      else if (R.pred.test(v) == 1)
        i = static_cast<std::size_t>(n.right);
      else
        return n.w;
    }
  }
}

Learner::Learner(const GBTCtrlArgs& args, qtk::allocator& allocator)
    : m_args(args),
      m_allocator(allocator),
      m_trees(qtk::stl_allocator<TreeModel>(allocator)),
      m_cache(qtk::stl_allocator<double>(allocator)) {}
Learner::~Learner() = default;

void Learner::init(const Data& data, const Indices* indices) {
  // Two classes need a single margin, so nclass 2 gives K = 1 while nclass 3 gives K = 3.
  m_K = m_args.nclass > 2 ? m_args.nclass : 1;
  m_trees.clear();
  m_importance.clear();
  m_updaters.clear();
  m_obj = findObjective(m_args.objective);
  if (!m_obj) KIB_RAISE(ERR_KIB_CLASSIFY_GBT, "MSG", "unknown objective " + m_args.objective);
  if (!indices) {
    // The prediction path stops here with no updaters made, so update, which reads the front
    // updater from iteration 1 on, needs an init with indices first.
    m_baseMargin = m_obj->y2F(m_args.predict ? m_args.predict->baseScore : 0.5);
    return;
  }
  const GBTCVArgs& cv = *m_args.cv;
  // the slots of every round's trees, asked for before they are taken
  const std::uint64_t slots = static_cast<std::uint64_t>(cv.iterNum) * static_cast<std::uint64_t>(m_K);
  kibRequireMemory(m_allocator, static_cast<long double>(slots) * sizeof(TreeModel),
                   "ITER_NUM " + std::to_string(cv.iterNum) + " (the slots of " + std::to_string(slots) + " trees)");
  m_trees.reserve(static_cast<std::size_t>(slots));
  if (m_args.train->calculateImportance) m_importance.assign(data.features(), 0.0);
  // The grower must go in first: update asks the front updater for the row sample, and the pruner
  // needs a tree already grown.
  m_updaters.push_back(kibMakeIn<Grower>(m_allocator, m_args, data, *indices));
  if (cv.gamma > kSetEps) m_updaters.push_back(kibMakeIn<Pruner>(m_allocator, m_args));
  m_cache.clear();
  for (const double y : data.y)
    if (!m_obj->validateY(y, m_args.nclass)) {
      KIB_TRACE(TRACE_KIB_GBT, 1) << m_obj->getLoss() << ": " << m_obj->getErrMsg();
      KIB_RAISE(ERR_KIB_CLASSIFY_GBT_INVALID_LOSS_FUNCTION, "LOSS", m_obj->getLoss(), "MSG", m_obj->getErrMsg());
    }
  m_baseMargin = m_obj->y2F(cv.baseScore);
  m_metrics.clear();
  for (const auto& name : m_args.train->metrics)
    if (const Metric* m = findMetric(name)) m_metrics.push_back(m);
}

// Iterations must run consecutively, since each call adds only the trees from iteration iter - 1
// on to the cache; a skipped one would leave its rows' margins stale.
void Learner::update(const Data& data, const RowList& rows, std::uint32_t iter) {
  const RowList* sample = iter > 0 ? m_updaters.front()->getIndex() : nullptr;
  const RowList& list = sample ? *sample : rows;
  const std::size_t n = list.size();
  const std::size_t stored = data.storedRows();
  if (m_cache.empty()) m_cache.assign(stored * m_K, 0.0);
  // the previous iteration's trees into the cached margins of the listed rows
  // (iteration 0 makes the same pass, over no trees yet)
  {
    // addMargins writes by list position while the cache is keyed by row id, hence the buffer and
    // the scatter below. With K = 3 and list[0] = 7, add[1] lands in m_cache[22].
    qtk::vector<double> add(n * m_K, 0.0, qtk::stl_allocator<double>(m_allocator));
    addMargins(data, list, iter > 0 ? iter - 1 : 0, add.data());
    for (std::size_t i = 0; i < n; ++i)
      for (std::uint32_t k = 0; k < m_K; ++k) m_cache[list[i] * m_K + k] += add[i * m_K + k];
  }
  qtk::vector<double> margins(n * m_K, 0.0, qtk::stl_allocator<double>(m_allocator));
  for (std::size_t i = 0; i < n; ++i)
    for (std::uint32_t k = 0; k < m_K; ++k) margins[i * m_K + k] = m_cache[list[i] * m_K + k] + m_baseMargin;
  // Sized by stored rows, not by the list, because gradients are addressed by row id; rows outside
  // the sample keep default values.
  qtk::vector<Gradients> grads(stored * m_K, Gradients{}, qtk::stl_allocator<Gradients>(m_allocator));
  const std::uint64_t jobs = std::min<std::uint64_t>(m_args.threads, n);
  if (jobs < 2)
    m_obj->calcGradient(data, list, margins, m_args.nclass, 0, n, grads);
  else
    runRanges(n, jobs, RangeJobTexts{"GradientJob", fixedDetails("Obj GradientJob")},
              [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
                m_obj->calcGradient(data, list, margins, m_args.nclass, b, e, grads);
              });
  std::vector<double>* imp = m_importance.empty() ? nullptr : &m_importance;
  // All K trees of an iteration use gradients computed before the first of them is grown, so class
  // order does not affect the margins they fit. Appending in class order keeps the tree number
  // equal to its position in m_trees.
  auto boost = [&](std::span<const Gradients> g, std::uint32_t k) {
    TreeModel tree(m_allocator);
    for (const auto& updater : m_updaters) updater->update(g, k + iter * m_K, tree, imp);
    m_trees.push_back(std::move(tree));
  };
  if (m_K == 1) {
    boost(grads, 0);
    return;
  }
  // The updaters take one gradient per row, so each class is copied out of the interleaved array;
  // a single output skips this copy.
  qtk::vector<Gradients> cls(stored, Gradients{}, qtk::stl_allocator<Gradients>(m_allocator));
  for (std::uint32_t k = 0; k < m_K; ++k) {
    for (std::size_t r = 0; r < stored; ++r) cls[r] = grads[r * m_K + k];
    boost(cls, k);
  }
}

// A non-empty out must already hold K values per row. The base goes onto every entry, so when sums
// are accumulated over several calls it should be requested just once.
void Learner::predictLink(const Data& data, const RowList& rows, std::uint32_t firstIter, bool addBase,
                          Values& out) const {
  if (out.empty()) out.assign(rows.size() * m_K, 0.0);
  addMargins(data, rows, firstIter, out.data());
  if (addBase)
    for (double& v : out) v += m_baseMargin;
}

void Learner::addMargins(const Data& data, const RowList& rows, std::uint32_t firstIter, double* out) const {
  const std::size_t n = rows.size();
  // Starting at a multiple of K makes t % K the output index: with K = 3 and firstIter 2, the scan
  // starts at tree 6 and tree 7 adds to output 1.
  const std::size_t first = static_cast<std::size_t>(firstIter) * m_K;
  // Each range writes only the entries of its own positions, so parallel jobs need no lock on out.
  auto body = [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
    for (std::uint64_t i = b; i < e; ++i) {
      if (i % 64 == 0) kibPollCancel();
      for (std::size_t t = first; t < m_trees.size(); ++t) {
        const double w = routeRow(m_trees[t], data, rows[i]);
        if (!std::isfinite(w)) m_trees[t].refuseWeight(w);
        out[i * m_K + t % m_K] += w;
      }
    }
  };
  // An empty list gives 0 jobs and takes the direct call, whose loop then does nothing.
  const std::uint64_t jobs = std::min<std::uint64_t>(m_args.threads, n);
  if (jobs < 2)
    body(0, n, 0);
  else
    runRanges(n, jobs, RangeJobTexts{"PredictJob", fixedDetails("Booster Predict Job")}, body);
}

void Learner::predict(const Data& data, const RowList& rows, std::uint32_t firstIter, Values& out,
                      bool outputMargin) const {
  predictLink(data, rows, firstIter, true, out);
  // The link is applied in place over the whole of out, so the result can no longer serve as
  // margins to add further trees to.
  if (!outputMargin) m_obj->F2y(m_args.nclass, out);
}

}  // namespace gbt
}  // namespace ZFN_KIB
