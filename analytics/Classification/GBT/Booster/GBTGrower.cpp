// The grower and pruner of the second boosted-tree engine.
#include <Basis/Timer.h>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>

#include "Classification/GBT/Booster/GBTLearner.h"
#include "Classification/GBT/DataStructure/GBTData.h"
#include "Utilities/StatisticKernels/OrderSelection.h"
#include "services/kibDefines.h"
#include "Utilities/Matrix/ParallelRanges.h"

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

// One queued node: its slot in the tree, and whether it is searched.
struct Grower::Level {
  struct Item {
    std::int32_t node;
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
      m_alloc(data.allocator ? *data.allocator : qtk::allocator::adaptor_allocator()),
      m_gen(seedOf(args.train->seed)),
      m_sample(list<std::uint32_t>()),
      m_sampleMask(list<char>()),
      m_features(list<std::uint32_t>()),
      m_rows(list<std::uint32_t>()),
      m_ownLists(list<RowList>()),
      m_lists(list<const RowList*>()),
      m_keys(list<RowList>()),
      m_candidateKeys(list<RowList>()) {}

Grower::~Grower() = default;

RowList Grower::columnSample() {
  RowList f = m_master.features;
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
  std::vector<std::size_t> continuous;
  for (std::size_t c = 0; c < m_data.features(); ++c)
    if (!isCategorical(m_data.types[c])) continuous.push_back(c);
  const std::uint64_t jobs = std::min<std::uint64_t>(continuous.size(), m_args.threads);
  // One Bernoulli draw per row from the one generator (under the lock when
  // columns are sampled on several jobs, which then share the generator in
  // no fixed order).
  std::mutex genMutex;
  const auto sampleColumn = [&](std::size_t c, bool locked) {
    const auto& v = m_data.contValues[c];
    std::vector<double> drawn;
    for (std::size_t r = 0; r < N; ++r) {
      bool hit = false;
      if (locked) {
        const std::lock_guard<std::mutex> lock(genMutex);
        hit = static_cast<double>(gen()) <= threshold;
      } else {
        hit = static_cast<double>(gen()) <= threshold;
      }
      if (hit) drawn.push_back(v[r]);
    }
    // ascending, a NaN after every number; a NaN is no split point
    std::sort(drawn.begin(), drawn.end(), STAT::lessNanLast);
    if (m <= 1) return;
    const auto step = static_cast<std::size_t>(static_cast<double>(drawn.size()) / static_cast<double>(m) + 0.5);
    // only the positions inside a short sample
    for (std::size_t q = 1; q < m; ++q) {
      const std::size_t at = q * step;
      if (step == 0 || at >= drawn.size() || std::isnan(drawn[at])) break;
      m_candidates[c].push_back(drawn[at]);
    }
  };
  if (jobs < 2) {
    for (const std::size_t c : continuous) sampleColumn(c, false);
    return;
  }
  runClaimedItems(continuous.size(), jobs, RangeJobTexts{"Sampling Job", fixedDetails("Sample Feature Job")},
                  [&](std::uint64_t i, std::uint64_t) { sampleColumn(continuous[i], true); });
}

void Grower::prepareLists() {
  const std::size_t C = m_data.features();
  m_lists.assign(C, nullptr);
  m_keys.assign(C, list<std::uint32_t>());
  m_candidateKeys.assign(C, list<std::uint32_t>());
  if (m_hasSample) m_ownLists.assign(C, list<std::uint32_t>());
  const RowList& cols = m_master.features;
  auto one = [&](std::uint32_t t) {
    const std::uint32_t c = cols[t];
    const auto& src = m_master.sorted[c];
    if (m_hasSample) {
      auto& dst = m_ownLists[c];
      dst.reserve(m_sample.size());
      for (const auto r : src)
        if (m_sampleMask[r]) dst.push_back(r);
      m_lists[c] = &dst;
    } else {
      m_lists[c] = &src;
    }
    const auto& list = *m_lists[c];
    auto& keys = m_keys[c];
    keys.resize(list.size());
    if (isCategorical(m_data.types[c])) {
      const auto& codes = m_data.catCodes[c];
      for (std::size_t i = 0; i < list.size(); ++i) keys[i] = static_cast<std::uint32_t>(codes[list[i]]);
      return;
    }
    // A NaN stands after every number (the index sort's order) and shares
    // the key of the largest number before it: no boundary lies between
    // them, so a NaN always divides to the side at or above the threshold.
    const auto& v = m_data.contValues[c];
    for (std::size_t i = 0; i < list.size(); ++i)
      keys[i] = i == 0 || v[list[i - 1]] < v[list[i]] ? static_cast<std::uint32_t>(i) : keys[i - 1];
    if (m_candidates.size() > c)
      for (const double p : m_candidates[c]) {
        const auto it =
            std::lower_bound(list.begin(), list.end(), p, [&](std::uint32_t r, double x) { return v[r] < x; });
        m_candidateKeys[c].push_back(static_cast<std::uint32_t>(it - list.begin()));
      }
  };
  // One linear pass per list on the calling thread: the fit's lists were
  // sorted once on the driver's jobs, and the grower starts no jobs of its own
  // beyond the split search, the division and the candidate sampling.
  const auto n = static_cast<std::uint32_t>(cols.size());
  for (std::uint32_t t = 0; t < n; ++t) one(t);
  m_listsReady = true;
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
  if (!m_listsReady) prepareLists();
  const std::uint32_t K = m_args.nclass > 2 ? m_args.nclass : 1;
  if (m_hasSample && treeIndex + 1 == m_cv.iterNum * K) {
    m_hasSample = false;
    m_sample.clear();
    m_sampleMask.clear();
  }
}

namespace {

// The scan state of one node on one feature: the sums of its entries so
// far, the key and row of the last of them, and the best division found.
struct NodeScan {
  double G = 0, H = 0;  // the node's sums
  double GL = 0, HL = 0, last = 0, eps = 0, bestGain = 0;
  std::uint32_t n = 0, prevKey = 0, prevRow = 0, runs = 0, point = 0;
  bool on = false;
  Candidate best;
};

}  // namespace

// Every level scans each feature's whole sorted list once; an entry counts
// for the node its row is in (m_pos), so each node sees its rows in the
// list's order. The divisions then only move rows between nodes.
void Grower::update(std::span<const Gradients> g, std::uint32_t treeIndex, TreeModel& tree,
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
  const std::size_t stored = m_data.storedRows();
  // the level's position of each row's node, -1 for rows of no searched node
  qtk::vector<std::int32_t> pos(stored, -1, qtk::stl_allocator<std::int32_t>(m_alloc)), nextPos(list<std::int32_t>());
  for (const auto r : m_rows) pos[r] = 0;
  Level level;
  level.items.push_back({0, true});
  std::uint32_t depth = 0;
  RowList order = list<std::uint32_t>();
  const SplitMethod method = m_train.splitMethod;
  while (true) {
    // ---- split search of the level ----
    auto kSplit = static_cast<std::size_t>(static_cast<double>(F) * cv.colSampleRateBySplit + 0.5);
    if (kSplit == 0) kSplit = F;
    const std::size_t nodes = level.items.size();
    qtk::vector<RowList> sampled(nodes, list<std::uint32_t>(), qtk::stl_allocator<RowList>(m_alloc));
    qtk::vector<char> wanted(nodes * F, 0, qtk::stl_allocator<char>(m_alloc));  // (node, feature position) searched
    RowList tasks = list<std::uint32_t>();                                      // feature positions some node searches
    for (std::size_t q = 0; q < nodes; ++q) {
      if (!level.items[q].search) continue;
      order.resize(F);
      for (std::uint32_t i = 0; i < F; ++i) order[i] = i;
      if (kSplit != F) {
        std::shuffle(order.begin(), order.end(), m_gen);
        order.resize(kSplit);
      }
      sampled[q] = order;
      for (const auto p : order) wanted[q * F + p] = 1;
    }
    for (std::uint32_t p = 0; p < F; ++p)
      for (std::size_t q = 0; q < nodes; ++q)
        if (wanted[q * F + p]) {
          tasks.push_back(p);
          break;
        }
    qtk::vector<Candidate> found(nodes * F, qtk::stl_allocator<Candidate>(m_alloc));
    auto search = [&](std::uint32_t t) {
      const std::uint32_t fp = tasks[t];
      const std::uint32_t c = m_features[fp];
      const auto& list = *m_lists[c];
      const auto& keys = m_keys[c];
      const std::uint32_t* rows = list.data();
      const std::uint32_t* key = keys.data();
      const auto n = static_cast<std::uint32_t>(list.size());
      const std::int32_t* at = pos.data();
      const Gradients* gp = g.data();
      qtk::vector<NodeScan> st(nodes, qtk::stl_allocator<NodeScan>(m_alloc));
      for (std::size_t q = 0; q < nodes; ++q) {
        NodeScan& s = st[q];
        s.on = wanted[q * F + fp] != 0;
        const Node& nd = tree.nodes[static_cast<std::size_t>(level.items[q].node)];
        s.G = nd.G;
        s.H = nd.H;
        s.bestGain = nd.gain;
        s.eps = m_train.sketchEps * nd.H;
      }
      // calcGain, its common cases (no NODE_WEIGHT_CONSTRAINT) inline; without
      // ALPHA the soft threshold is the sum itself (0 for a NaN), which saves
      // the branches on its sign
      const bool plain = !(cv.nodeWeightConstraint > kSetEps);
      const bool noAlpha = cv.alpha == 0.0;
      const double minHessian = cv.minChildHessian, lambda = cv.lambda;
      auto gain = [&](double G, double H) __attribute__((always_inline)) {
        if (!plain) return cv.calcGain(G, H);
        if (H < minHessian) return 0.0;
        if (noAlpha) return (G == G ? G * G : 0.0) / (H + lambda);
        const double t = cv.l1regularise(G);
        return t * t / (H + lambda);
      };
      // value(): the division's value, read only for a better candidate. A
      // side below MIN_CHILD_HESSIAN gains 0 and may still be the best: the
      // node then stays a leaf (the level's split step refuses it).
      auto consider = [&](NodeScan& s, auto value) {
        const double gl = gain(s.GL, s.HL), gr = gain(s.G - s.GL, s.H - s.HL);
        if (gl + gr > s.bestGain) {
          s.bestGain = gl + gr;
          s.best = {true, s.n, s.GL, s.HL, gl, gr, value()};
        }
      };
      // step(s, key, row) for each entry of a searched node, in list order
      auto walk = [&](auto step) {
        constexpr std::uint32_t kAhead = 24;
        for (std::uint32_t i = 0; i < n; ++i) {
          if (i + kAhead < n) {
            __builtin_prefetch(at + rows[i + kAhead]);
            __builtin_prefetch(gp + rows[i + kAhead]);
          }
          const std::uint32_t r = rows[i];
          const std::int32_t q = at[r];
          if (q < 0) continue;
          NodeScan& s = st[static_cast<std::size_t>(q)];
          if (s.on) step(s, key[i], r);
        }
      };
      // the entry into its node's sums, and the node's last entry
      auto add = [&](NodeScan& s, std::uint32_t k, std::uint32_t r) {
        s.GL += gp[r].grad;
        s.HL += gp[r].hess;
        ++s.n;
        s.prevKey = k;
        s.prevRow = r;
      };
      if (isCategorical(m_data.types[c])) {
        // one candidate per run of equal codes: that code left, the rest right
        auto code = [](const NodeScan& s) { return static_cast<double>(static_cast<std::int32_t>(s.prevKey)); };
        walk([&](NodeScan& s, std::uint32_t k, std::uint32_t r) {
          if (s.runs == 0) {
            s.runs = 1;
          } else if (k != s.prevKey) {
            consider(s, [&] { return code(s); });
            ++s.runs;
            s.GL = s.HL = 0;
            s.n = 0;
          }
          add(s, k, r);
        });
        for (auto& s : st)
          if (s.on && s.runs > 1) consider(s, [&] { return code(s); });
      } else {
        const auto& v = m_data.contValues[c];
        if (method == SplitMethod::Sampling) {
          const auto& pts = m_candidateKeys[c];
          const auto np = static_cast<std::uint32_t>(pts.size());
          if (np != 0) {
            // a candidate where a split point lies in (previous, this] value
            walk([&](NodeScan& s, std::uint32_t k, std::uint32_t r) {
              if (s.n == 0) {
                while (s.point < np && pts[s.point] <= k) ++s.point;
              } else if (s.prevKey < k && s.point < np && pts[s.point] <= k) {
                consider(s, [&] { return (v[s.prevRow] + v[r]) / 2.0; });
                while (s.point < np && pts[s.point] <= k) ++s.point;
              }
              add(s, k, r);
            });
            // no division unless the first split point lies below the
            // node's largest number (its last key's value: a NaN after it
            // shares that key)
            const double first = m_candidates[c].front();
            for (auto& s : st)
              if (s.on && s.best.has && !(first < v[rows[s.prevKey]])) s.best = {};
          }
        } else if (method == SplitMethod::Sketch) {
          walk([&](NodeScan& s, std::uint32_t k, std::uint32_t r) {
            if (s.n != 0 && s.prevKey < k && s.HL + gp[r].hess > s.last + s.eps) {
              s.last = s.HL;
              consider(s, [&] { return (v[s.prevRow] + v[r]) / 2.0; });
            }
            add(s, k, r);
          });
        } else {
          walk([&](NodeScan& s, std::uint32_t k, std::uint32_t r) {
            if (s.n != 0 && s.prevKey < k) consider(s, [&] { return (v[s.prevRow] + v[r]) / 2.0; });
            add(s, k, r);
          });
        }
      }
      for (std::size_t q = 0; q < nodes; ++q)
        if (st[q].on) found[q * F + fp] = st[q].best;
    };
    // min(k x searched nodes, threads) jobs, one per (node, sampled feature)
    // task as far as there are threads; each scan serves every node of the
    // level that samples its feature, so jobs claim features and those left
    // without one end at once.
    const auto nTasks = static_cast<std::uint32_t>(tasks.size());
    std::uint64_t searched = 0;
    for (const auto& item : level.items) searched += item.search ? 1 : 0;
    const std::uint64_t searchJobs = std::min<std::uint64_t>(threads, kSplit * searched);
    if (searchJobs < 2) {
      for (std::uint32_t t = 0; t < nTasks; ++t) search(t);
    } else {
      runClaimedItems(nTasks, searchJobs,
                      RangeJobTexts{"SplitSearcherJob", fixedDetails("Search the optimal split for a node")},
                      [&](std::uint64_t i, std::uint64_t) { search(static_cast<std::uint32_t>(i)); });
    }

    // ---- splits ----
    Level next;
    // A division: the level node q on feature position fp, the first L
    // entries (a number) or the code's rows (a category) going left into
    // the next level's node `left`, the rest into `right` (-1: not queued).
    struct Division {
      std::uint32_t q, fp, L;
      bool categorical;
      std::int32_t code, left, right;
      std::size_t rightNode;  // the right child in the tree, for the codes of its set
    };
    std::vector<Division> divisions;
    bool stopped = false, anySplit = false;
    for (std::size_t q = 0; q < nodes; ++q) {
      const auto item = level.items[q];
      std::int32_t bestPos = -1;
      double bestSum = 0;
      if (item.search)
        for (const auto p : sampled[q]) {
          const Candidate& cd = found[q * F + p];
          if (!cd.has) continue;
          const double sum = cd.gainL + cd.gainR;
          if (bestPos < 0 || sum > bestSum || (sum == bestSum && static_cast<std::int32_t>(p) < bestPos)) {
            bestPos = static_cast<std::int32_t>(p);
            bestSum = sum;
          }
        }
      Node& nd = tree.nodes[static_cast<std::size_t>(item.node)];
      nd.split = -1;
      if (bestPos < 0) continue;
      const Candidate cd = found[q * F + static_cast<std::size_t>(bestPos)];
      const std::uint32_t count = nd.n;
      if (cd.L < cv.nodeSize || count - cd.L < cv.nodeSize || cd.HL < cv.minChildHessian ||
          nd.H - cd.HL < cv.minChildHessian)
        continue;
      const std::uint32_t c = m_features[static_cast<std::size_t>(bestPos)];
      const bool categorical = isCategorical(m_data.types[c]);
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
      if (categorical) {
        left.pred.kind = Predicate::Kind::EQ;
        left.pred.code = static_cast<std::int32_t>(cd.value);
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
      Division d{static_cast<std::uint32_t>(q),
                 static_cast<std::uint32_t>(bestPos),
                 cd.L,
                 categorical,
                 static_cast<std::int32_t>(cd.value),
                 -1,
                 -1,
                 static_cast<std::size_t>(li) + 1};
      if (!stopped && (le || re)) {
        if (depth + 1 == cv.maxDepth) {
          stopped = true;
        } else {
          // rows of a child that is not searched drop out of the scans
          const auto at = static_cast<std::int32_t>(next.items.size());
          next.items.push_back({li, le});
          next.items.push_back({li + 1, re});
          d.left = le ? at : -1;
          d.right = re ? at + 1 : -1;
        }
      }
      if (categorical || d.left >= 0 || d.right >= 0) divisions.push_back(d);
    }
    if (anySplit) ++depth;
    const bool more = !stopped && !next.items.empty();

    // ---- the divisions: rows to the next level's nodes, and the code sets
    // of the categorical right children ----
    std::vector<std::int32_t> divisionOf(nodes, -1);
    RowList byFeature = list<std::uint32_t>();  // feature positions with divisions
    for (std::size_t i = 0; i < divisions.size(); ++i) {
      const Division& d = divisions[i];
      if (!more && !d.categorical) continue;
      divisionOf[d.q] = static_cast<std::int32_t>(i);
      if (std::find(byFeature.begin(), byFeature.end(), d.fp) == byFeature.end()) byFeature.push_back(d.fp);
    }
    std::sort(byFeature.begin(), byFeature.end());
    std::vector<std::vector<std::int32_t>> others(divisions.size());
    if (more) nextPos.assign(stored, -1);
    auto divide = [&](std::uint32_t t) {
      const std::uint32_t fp = byFeature[t];
      const std::uint32_t c = m_features[fp];
      const auto& list = *m_lists[c];
      const auto& keys = m_keys[c];
      RowList taken(divisions.size(), 0, qtk::stl_allocator<std::uint32_t>(m_alloc));
      for (std::size_t i = 0; i < list.size(); ++i) {
        const std::uint32_t r = list[i];
        const std::int32_t q = pos[r];
        if (q < 0) continue;
        const std::int32_t di = divisionOf[static_cast<std::size_t>(q)];
        if (di < 0) continue;
        const Division& d = divisions[static_cast<std::size_t>(di)];
        if (d.fp != fp) continue;
        bool toLeft;
        if (d.categorical) {
          const auto code = static_cast<std::int32_t>(keys[i]);
          toLeft = code == d.code;
          auto& o = others[static_cast<std::size_t>(di)];
          if (!toLeft && (o.empty() || o.back() != code)) o.push_back(code);
        } else {
          toLeft = taken[static_cast<std::size_t>(di)]++ < d.L;
        }
        if (more) nextPos[r] = toLeft ? d.left : d.right;
      }
    };
    // Rows are divided only when child pairs were queued, on min(queued
    // pairs, threads) jobs; jobs claim the split features' lists, and those
    // left without one end at once. The code sets of the last level's
    // categorical right children are read on the calling thread.
    const auto nLists = static_cast<std::uint32_t>(byFeature.size());
    const std::uint64_t divideJobs = more ? std::min<std::uint64_t>(threads, next.items.size() / 2) : 0;
    if (divideJobs < 2) {
      for (std::uint32_t t = 0; t < nLists; ++t) divide(t);
    } else {
      runClaimedItems(nLists, divideJobs, RangeJobTexts{"AssignDataJob", fixedDetails("Assign data to left and right")},
                      [&](std::uint64_t i, std::uint64_t) { divide(static_cast<std::uint32_t>(i)); });
    }
    for (std::size_t i = 0; i < divisions.size(); ++i) {
      if (!divisions[i].categorical) continue;
      Predicate& pr = tree.nodes[divisions[i].rightNode].pred;
      if (others[i].size() == 1) {
        pr.kind = Predicate::Kind::EQ;
        pr.code = others[i][0];
      } else {
        pr.kind = Predicate::Kind::IN;
        pr.codes = tree.codeSet();  // ascending: the list is sorted by code
        pr.codes.assign(others[i].begin(), others[i].end());
      }
    }
    if (!more) break;
    pos.swap(nextPos);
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
