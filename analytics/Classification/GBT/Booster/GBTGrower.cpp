// The grower and pruner of the second boosted-tree engine.
#include <Basis/Timer.h>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>

#include "Classification/GBT/Booster/GBTLearner.h"
#include "Classification/GBT/DataStructure/GBTData.h"
#include "services/kibDefines.h"
#include "services/kibRunItems.h"

namespace ZFN_KIB {
namespace gbt {

namespace {

std::uint32_t seedOf(std::int32_t seed) {
  return seed < 1 ? static_cast<std::uint32_t>(rte::timer::s()) : static_cast<std::uint32_t>(seed);
}

// The best division of one node on one feature.
struct Candidate {
  bool has = false;
  std::uint32_t L = 0;
  double GL = 0, HL = 0, gainL = 0, gainR = 0, value = 0;
};

}  // namespace

// One queued node: its slot in the tree, its part [b, e) of every sorted
// list, and whether it is searched.
struct Grower::Level {
  struct Item {
    std::int32_t node;
    std::uint32_t b, e;
    bool search;
  };
  std::vector<Item> items;
};

Grower::Grower(const GBTCtrlArgs& args, const Data& data, const Indices& master)
    : m_args(args),
      m_cv(*args.cv),
      m_train(*args.train),
      m_data(data),
      m_master(master),
      m_gen(seedOf(args.train->seed)) {}

Grower::~Grower() = default;

std::vector<std::uint32_t> Grower::columnSample() {
  std::vector<std::uint32_t> f = m_master.features;
  const std::size_t F = f.size();
  const auto k = static_cast<std::size_t>(static_cast<double>(F) * m_cv.colSampleRateByTree + 0.5);
  if (k != 0 && k != F) {
    std::shuffle(f.begin(), f.end(), m_gen);
    f.resize(k);
    std::sort(f.begin(), f.end());
  }
  return f;
}

void Grower::sampleFeatures() {
  const std::size_t N = m_data.nrows;
  m_candidates.assign(m_data.features(), {});
  const auto s = static_cast<std::size_t>(std::floor(std::sqrt(static_cast<double>(N))));
  const double p = N ? static_cast<double>(s) / static_cast<double>(N) : 0.0;
  std::mt19937 gen(seedOf(m_train.seed));
  const double threshold = p * 4294967295.0;
  const std::size_t m =
      std::min<std::size_t>(static_cast<std::size_t>(std::floor(std::sqrt(static_cast<double>(s)))), 128);
  // Columns in column order on this thread: the draws of one generator
  // then belong to fixed columns.
  for (std::size_t c = 0; c < m_data.features(); ++c) {
    if (isCategorical(m_data.types[c])) continue;
    const auto& v = m_data.contValues[c];
    std::vector<double> drawn;
    for (std::size_t r = 0; r < N; ++r)
      if (static_cast<double>(gen()) <= threshold) drawn.push_back(v[r]);
    std::sort(drawn.begin(), drawn.end());
    if (m <= 1) continue;
    const auto step = static_cast<std::size_t>(static_cast<double>(drawn.size()) / static_cast<double>(m) + 0.5);
    // only the positions inside a short sample
    for (std::size_t q = 1; q < m; ++q) {
      const std::size_t at = q * step;
      if (step == 0 || at >= drawn.size()) break;
      m_candidates[c].push_back(drawn[at]);
    }
  }
}

void Grower::initTree(std::uint32_t treeIndex) {
  m_features = columnSample();
  if (treeIndex == 0) {
    const std::size_t N = m_master.rows.size();
    const auto m = static_cast<std::size_t>(static_cast<double>(N) * m_cv.rowSampleRate + 0.5);
    if (m != 0 && m != N) {
      m_sampleMask.assign(m_data.storedRows(), 0);
      std::mt19937 gen(seedOf(m_train.seed));
      const double threshold = m_cv.rowSampleRate * 4294967295.0;
      m_sample.clear();
      for (const auto r : m_master.rows)
        if (static_cast<double>(gen()) <= threshold) {
          m_sample.push_back(r);
          m_sampleMask[r] = 1;
        }
      m_hasSample = true;
    }
  }
  m_rows = m_hasSample ? m_sample : m_master.rows;
  m_lists.assign(m_features.size(), {});
  for (std::size_t pos = 0; pos < m_features.size(); ++pos) {
    const auto& src = m_master.sorted[m_features[pos]];
    auto& dst = m_lists[pos];
    if (!m_hasSample) {
      dst = src;
      continue;
    }
    dst.reserve(m_sample.size());
    for (const auto r : src)
      if (m_sampleMask[r]) dst.push_back(r);
  }
  const std::uint32_t K = m_args.nclass > 2 ? m_args.nclass : 1;
  if (m_hasSample && treeIndex + 1 == m_cv.iterNum * K) {
    m_hasSample = false;
    m_sample.clear();
    m_sampleMask.clear();
  }
}

void Grower::update(const std::vector<Gradients>& g, std::uint32_t treeIndex, TreeModel& tree,
                    std::vector<double>* importance) {
  if (treeIndex == 0 && m_train.splitMethod == SplitMethod::Sampling) sampleFeatures();
  initTree(treeIndex);
  const GBTCVArgs& cv = m_cv;
  tree.nodes.clear();
  Node root;
  for (const auto r : m_rows) {
    root.G += g[r].grad;
    root.H += g[r].hess;
  }
  root.n = static_cast<std::uint32_t>(m_rows.size());
  root.gain = cv.calcGain(root.G, root.H);
  root.w = cv.eta * cv.calcWeight(root.G, root.H);
  tree.nodes.push_back(root);
  tree.height = 0;
  tree.nnode = 1;
  auto expandable = [&](const Node& n) { return n.n >= 2ull * cv.nodeSize && n.H >= 2.0 * cv.minChildHessian; };
  if (m_features.empty() || cv.maxDepth == 0 || !expandable(root)) return;

  const std::size_t F = m_features.size();
  const std::uint32_t threads = m_args.threads;
  std::vector<char> mask(m_data.storedRows(), 0);
  Level level;
  level.items.push_back({0, 0, static_cast<std::uint32_t>(m_rows.size()), true});
  std::uint32_t depth = 0;
  std::vector<std::uint32_t> order;
  while (true) {
    // ---- split search of the level ----
    auto kSplit = static_cast<std::size_t>(static_cast<double>(F) * cv.colSampleRateBySplit + 0.5);
    if (kSplit == 0) kSplit = F;
    const std::size_t nodes = level.items.size();
    std::vector<std::vector<std::uint32_t>> sampled(nodes);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tasks;  // (node, feature position)
    for (std::size_t q = 0; q < nodes; ++q) {
      if (!level.items[q].search) continue;
      order.resize(F);
      for (std::uint32_t i = 0; i < F; ++i) order[i] = i;
      if (kSplit != F) {
        std::shuffle(order.begin(), order.end(), m_gen);
        order.resize(kSplit);
      }
      sampled[q] = order;
      for (const auto pos : order) tasks.emplace_back(static_cast<std::uint32_t>(q), pos);
    }
    std::vector<Candidate> found(nodes * F);
    auto search = [&](std::uint32_t t) {
      const auto [q, pos] = tasks[t];
      const auto& item = level.items[q];
      const Node& nd = tree.nodes[static_cast<std::size_t>(item.node)];
      const auto& list = m_lists[pos];
      const std::uint32_t b = item.b, e = item.e;
      const std::uint32_t c = m_features[pos];
      const char kind = m_data.types[c];
      Candidate best;
      double bestGain = nd.gain;
      auto consider = [&](std::uint32_t L, double GL, double HL, double value) {
        const double gl = cv.calcGain(GL, HL), gr = cv.calcGain(nd.G - GL, nd.H - HL);
        if (gl + gr > bestGain) {
          bestGain = gl + gr;
          best = {true, L, GL, HL, gl, gr, value};
        }
      };
      if (isCategorical(kind)) {
        const auto& codes = m_data.catCodes[c];
        if (codes[list[b]] != codes[list[e - 1]]) {
          std::uint32_t s = b;
          while (s < e) {
            const std::int32_t code = codes[list[s]];
            double GL = 0, HL = 0;
            std::uint32_t t2 = s;
            for (; t2 < e && codes[list[t2]] == code; ++t2) {
              GL += g[list[t2]].grad;
              HL += g[list[t2]].hess;
            }
            consider(t2 - s, GL, HL, code);
            s = t2;
          }
        }
      } else {
        const auto& v = m_data.contValues[c];
        if (v[list[b]] < v[list[e - 1]]) {
          double GL = 0, HL = 0;
          if (m_train.splitMethod == SplitMethod::Sampling) {
            static const std::vector<double> kNone;
            const auto& pts = m_candidates.empty() ? kNone : m_candidates[c];
            const double lo = v[list[b]], hi = v[list[e - 1]];
            if (!pts.empty() && lo < pts.back() && pts.front() < hi) {
              std::uint32_t at = b;
              for (const double p : pts) {
                if (!(lo < p && p <= hi)) continue;
                // rows below p, found by binary search from the previous boundary
                const auto it = std::lower_bound(list.begin() + at, list.begin() + e, p,
                                                 [&](std::uint32_t r, double x) { return v[r] < x; });
                const auto to = static_cast<std::uint32_t>(it - list.begin());
                for (; at < to; ++at) {
                  GL += g[list[at]].grad;
                  HL += g[list[at]].hess;
                }
                if (at > b && at < e) consider(at - b, GL, HL, (v[list[at - 1]] + v[list[at]]) / 2.0);
              }
            }
          } else {
            const bool sketch = m_train.splitMethod == SplitMethod::Sketch;
            const double eps = m_train.sketchEps * nd.H;
            double last = 0;
            for (std::uint32_t i = b; i + 1 < e; ++i) {
              const std::uint32_t r = list[i];
              GL += g[r].grad;
              HL += g[r].hess;
              const double vi = v[r], vn = v[list[i + 1]];
              if (!(vi < vn)) continue;
              if (sketch) {
                if (!(HL + g[list[i + 1]].hess > last + eps)) continue;
                last = HL;
              }
              consider(i + 1 - b, GL, HL, (vi + vn) / 2.0);
            }
          }
        }
      }
      found[static_cast<std::size_t>(q) * F + pos] = best;
    };
    const auto nTasks = static_cast<std::uint32_t>(tasks.size());
    if (std::min<std::uint32_t>(nTasks, threads) < 2) {
      for (std::uint32_t t = 0; t < nTasks; ++t) search(t);
    } else {
      kibRunItems("SplitSearcherJob", threads, nTasks, getGlobalKIBAllocator(), search);
    }

    // ---- splits ----
    Level next;
    struct Pair {
      std::int32_t parent;
      std::uint32_t pos, b, e, L;
      bool categorical;
      std::int32_t code;
    };
    std::vector<Pair> pairs;
    bool stopped = false, anySplit = false;
    for (std::size_t q = 0; q < nodes; ++q) {
      const auto item = level.items[q];
      std::int32_t bestPos = -1;
      double bestSum = 0;
      if (item.search)
        for (const auto pos : sampled[q]) {
          const Candidate& cd = found[q * F + pos];
          if (!cd.has) continue;
          const double sum = cd.gainL + cd.gainR;
          if (bestPos < 0 || sum > bestSum || (sum == bestSum && static_cast<std::int32_t>(pos) < bestPos)) {
            bestPos = static_cast<std::int32_t>(pos);
            bestSum = sum;
          }
        }
      Node& nd = tree.nodes[static_cast<std::size_t>(item.node)];
      nd.split = -1;
      if (bestPos < 0) continue;
      const Candidate cd = found[q * F + static_cast<std::size_t>(bestPos)];
      const std::uint32_t count = item.e - item.b;
      if (cd.L < cv.nodeSize || count - cd.L < cv.nodeSize || cd.HL < cv.minChildHessian ||
          nd.H - cd.HL < cv.minChildHessian)
        continue;
      const std::uint32_t c = m_features[static_cast<std::size_t>(bestPos)];
      Node left, right;
      left.parent = right.parent = item.node;
      left.n = cd.L;
      left.G = cd.GL;
      left.H = cd.HL;
      left.gain = cd.gainL;
      left.w = cv.eta * cv.calcWeight(cd.GL, cd.HL);
      right.n = count - cd.L;
      right.G = nd.G - cd.GL;
      right.H = nd.H - cd.HL;
      right.gain = cd.gainR;
      right.w = cv.eta * cv.calcWeight(right.G, right.H);
      if (importance) (*importance)[c] += cd.gainL + cd.gainR - nd.gain;
      if (isCategorical(m_data.types[c])) {
        const auto code = static_cast<std::int32_t>(cd.value);
        left.pred.kind = Predicate::Kind::EQ;
        left.pred.code = code;
        const auto& codes = m_data.catCodes[c];
        const auto& list = m_lists[static_cast<std::size_t>(bestPos)];
        std::vector<std::int32_t> others;
        for (std::uint32_t i = item.b; i < item.e; ++i) {
          const std::int32_t x = codes[list[i]];
          if (x != code && (others.empty() || others.back() != x)) others.push_back(x);
        }
        if (others.size() == 1) {
          right.pred.kind = Predicate::Kind::EQ;
          right.pred.code = others[0];
        } else {
          right.pred.kind = Predicate::Kind::IN;
          right.pred.codes = others;  // ascending: the list is sorted by code
        }
      } else {
        left.pred.kind = Predicate::Kind::LT;
        right.pred.kind = Predicate::Kind::GE;
        left.pred.x = right.pred.x = cd.value;
      }
      const auto li = static_cast<std::int32_t>(tree.nodes.size());
      const bool le = expandable(left), re = expandable(right);
      tree.nodes.push_back(std::move(left));
      tree.nodes.push_back(std::move(right));
      Node& parent = tree.nodes[static_cast<std::size_t>(item.node)];
      parent.split = static_cast<std::int32_t>(c);
      parent.left = li;
      parent.right = li + 1;
      tree.nnode += 2;
      anySplit = true;
      if (stopped || !(le || re)) continue;
      if (depth + 1 == cv.maxDepth) {
        stopped = true;
        continue;
      }
      next.items.push_back({li, item.b, item.b + cd.L, le});
      next.items.push_back({li + 1, item.b + cd.L, item.e, re});
      pairs.push_back({item.node, static_cast<std::uint32_t>(bestPos), item.b, item.e, cd.L,
                       isCategorical(m_data.types[c]), static_cast<std::int32_t>(cd.value)});
    }
    if (anySplit) ++depth;
    if (stopped || next.items.empty()) break;

    // ---- division of the queued pairs' rows ----
    for (const Pair& p : pairs) {
      const auto& list = m_lists[p.pos];
      if (p.categorical) {
        const auto& codes = m_data.catCodes[m_features[p.pos]];
        for (std::uint32_t i = p.b; i < p.e; ++i) mask[list[i]] = codes[list[i]] == p.code ? 0 : 1;
      } else {
        for (std::uint32_t i = p.b; i < p.e; ++i) mask[list[i]] = i - p.b < p.L ? 0 : 1;
      }
    }
    auto divide = [&](std::uint32_t pos) {
      auto& list = m_lists[pos];
      std::vector<std::uint32_t> right;
      for (const Pair& p : pairs) {
        if (pos == p.pos && !p.categorical) continue;  // already in order: the first L rows go left
        right.clear();
        std::uint32_t w = p.b;
        for (std::uint32_t i = p.b; i < p.e; ++i) {
          const std::uint32_t r = list[i];
          if (mask[r])
            right.push_back(r);
          else
            list[w++] = r;
        }
        std::copy(right.begin(), right.end(), list.begin() + w);
      }
    };
    const auto nLists = static_cast<std::uint32_t>(F);
    if (std::min<std::uint32_t>(nLists, threads) < 2) {
      for (std::uint32_t pos = 0; pos < nLists; ++pos) divide(pos);
    } else {
      kibRunItems("AssignDataJob", threads, nLists, getGlobalKIBAllocator(), divide);
    }
    level = std::move(next);
  }
  tree.height = depth;
}

void pruneTree(TreeModel& tree, double gamma, std::vector<double>* importance) {
  auto& nodes = tree.nodes;
  if (nodes.empty() || nodes[0].leaf()) return;
  std::vector<std::int32_t> list;
  list.reserve(tree.nnode / 2 + 1);
  {
    std::vector<std::int32_t> stack{0};
    while (!stack.empty()) {
      const std::int32_t i = stack.back();
      stack.pop_back();
      const Node& n = nodes[static_cast<std::size_t>(i)];
      if (n.leaf()) {
        list.push_back(i);
        continue;
      }
      stack.push_back(n.right);
      stack.push_back(n.left);
    }
  }
  if (list.size() < 2) return;
  std::uint32_t removed = 0;
  while (true) {
    bool pruned = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::int32_t x = list[i];
      if (x < 0) continue;
      const std::int32_t P = nodes[static_cast<std::size_t>(x)].parent;
      if (P < 0) continue;
      Node& parent = nodes[static_cast<std::size_t>(P)];
      const std::int32_t y = parent.left == x ? parent.right : parent.left;
      const auto it = std::find(list.begin(), list.end(), y);
      if (it == list.end()) continue;
      const double d = nodes[static_cast<std::size_t>(parent.left)].gain +
                       nodes[static_cast<std::size_t>(parent.right)].gain - parent.gain;
      list[i] = -1;
      *it = -1;
      if (d < gamma) {
        removed += 2;
        if (importance && parent.split >= 0 && static_cast<std::size_t>(parent.split) < importance->size())
          (*importance)[static_cast<std::size_t>(parent.split)] -= d;
        parent.left = parent.right = -1;
        if (P != 0) list[i] = P;
        pruned = true;
      }
    }
    if (!pruned) break;
    list.erase(std::remove(list.begin(), list.end(), -1), list.end());
    if (list.size() < 2) break;
  }
  tree.nnode -= removed;
  if (removed) tree.height = tree.retrieveHeight();
}

}  // namespace gbt
}  // namespace ZFN_KIB
