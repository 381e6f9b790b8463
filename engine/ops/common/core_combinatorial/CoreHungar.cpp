#include "core_combinatorial/CoreHungar.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CORE_HUNGAR_AVX2 1
#endif

namespace COREHelpers {

namespace HungarDetail {

using CORE::CoreAllocator;
using Flags = std::vector<unsigned char, CoreAllocator<unsigned char>>;
using IndexVec = std::vector<std::uint32_t, CoreAllocator<std::uint32_t>>;

// Marks a node that the current search phase has not labelled.
constexpr CoreInt UNLABELLED = CORE::COREINT_MAX;

std::size_t checkedCount(CoreInt n) {
  if (n < 0) throw std::length_error("Hungar: the number of pairs is negative");
  return static_cast<std::size_t>(n);
}

// A circular FIFO of node numbers. Every node waits at most once at a time,
// so 2n+1 places never overflow.
class NodeQueue {
public:
  explicit NodeQueue(std::size_t places) : m_buf(places), m_waiting(places > 0 ? places - 1 : 0) {}
  bool empty() const { return m_head == m_tail; }
  bool waiting(CoreInt node) const { return m_waiting[static_cast<std::size_t>(node)] != 0; }
  void push(CoreInt node) {
    m_buf[m_tail] = node;
    if (++m_tail == m_buf.size()) m_tail = 0;
    m_waiting[static_cast<std::size_t>(node)] = 1;
  }
  CoreInt pop() {
    CoreInt node = m_buf[m_head];
    if (++m_head == m_buf.size()) m_head = 0;
    m_waiting[static_cast<std::size_t>(node)] = 0;
    return node;
  }

private:
  IntVec m_buf;
  Flags m_waiting;
  std::size_t m_head = 0;
  std::size_t m_tail = 0;
};

// The cheapest admissible arcs of every producer, at most NEAR_ARCS of them,
// in ascending consumer order. Every admissible arc of producer i outside its
// list costs at least bound[i], unless whole[i] says that the list holds all
// of them. A producer whose label plus that bound reaches every consumer
// label can improve no consumer outside its list, so its scan reads the list
// alone instead of the whole cost row; the search visits the same arcs in the
// same order with the same outcome.
constexpr std::size_t NEAR_ARCS = 32;

struct NearArcs {
  explicit NearArcs(std::size_t n) : consumer(n * NEAR_ARCS), cost(n * NEAR_ARCS), count(n), bound(n), whole(n) {}
  IndexVec consumer;
  IntVec cost;
  IndexVec count;
  IntVec bound;
  Flags whole;
};

// Whether label + bound >= limit, without overflow.
bool reaches(CoreInt label, CoreInt bound, CoreInt limit) {
  CoreInt sum = 0;
  if (__builtin_add_overflow(label, bound, &sum)) return bound > 0;
  return sum >= limit;
}

#ifdef CORE_HUNGAR_AVX2
bool haveAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// From j on, in blocks of 16 consumers: the start of the first block holding
// an arc with base + row[k] < dist[k] and arcs[k] set, or of the last block,
// which has fewer than 16 consumers (the caller checks it). A block found may
// hold no such arc only through an overflowing sum.
__attribute__((target("avx2"))) std::size_t candidateBlock(const CoreInt* row, const unsigned char* arcs,
                                                           const CoreInt* dist, CoreInt base, std::size_t j,
                                                           std::size_t n) {
  const __m256i vbase = _mm256_set1_epi64x(base);
  for (; j + 16 <= n; j += 16) {
    __m256i hit = _mm256_setzero_si256();
    for (std::size_t k = j; k < j + 16; k += 4) {
      const __m256i t = _mm256_add_epi64(vbase, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + k)));
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dist + k));
      std::int32_t four = 0;
      __builtin_memcpy(&four, arcs + k, sizeof four);
      const __m256i open = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(four));
      hit = _mm256_or_si256(hit, _mm256_and_si256(_mm256_cmpgt_epi64(d, t), open));
    }
    if (!_mm256_testz_si256(hit, hit)) return j;
  }
  return j;
}

__attribute__((target("avx2"))) CoreInt largestAvx2(const CoreInt* v, std::size_t n) {
  CoreInt most = CORE::COREINT_UNDEFINED;
  std::size_t j = 0;
  if (n >= 4) {
    __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
    for (j = 4; j + 4 <= n; j += 4) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + j));
      m = _mm256_blendv_epi8(m, x, _mm256_cmpgt_epi64(x, m));
    }
    alignas(32) CoreInt lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), m);
    most = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
  }
  for (; j < n; ++j) most = std::max(most, v[j]);
  return most;
}
#endif

CoreInt largest(const IntVec& v) {
#ifdef CORE_HUNGAR_AVX2
  if (haveAvx2()) return largestAvx2(v.data(), v.size());
#endif
  CoreInt most = CORE::COREINT_UNDEFINED;
  for (CoreInt x : v) most = std::max(most, x);
  return most;
}

}  // namespace HungarDetail

using namespace HungarDetail;

Hungar::Hungar(CoreInt nbPairs_)
    : nbPairs(nbPairs_),
      cost(checkedCount(nbPairs_), IntVec(checkedCount(nbPairs_), 0)),
      isAdmissible(checkedCount(nbPairs_), CharVec(checkedCount(nbPairs_), 1)),
      consumer(checkedCount(nbPairs_), 0) {}

Hungar::~Hungar() = default;

void Hungar::setCost(CoreInt nProducer, CoreInt nConsumer, CoreInt nCost) {
  if (nProducer < 0 || nProducer >= nbPairs || nConsumer < 0 || nConsumer >= nbPairs) return;
  cost[static_cast<std::size_t>(nProducer)][static_cast<std::size_t>(nConsumer)] = nCost;
}

void Hungar::setForbiddenArc(CoreInt nProducer, CoreInt nConsumer) {
  if (nProducer < 0 || nProducer >= nbPairs || nConsumer < 0 || nConsumer >= nbPairs) return;
  isAdmissible[static_cast<std::size_t>(nProducer)][static_cast<std::size_t>(nConsumer)] = 0;
}

CoreInt Hungar::getConsumer(CoreInt producer) const {
  if (producer < 0 || producer >= nbPairs) return 0;
  return consumer[static_cast<std::size_t>(producer)];
}

CoreInt Hungar::getTotalCost() const {
  CoreInt total = 0;
  for (CoreInt i = 0; i < nbPairs; ++i) {
    const std::size_t r = static_cast<std::size_t>(i);
    total += cost[r][static_cast<std::size_t>(consumer[r])];
  }
  return total;
}

CoreInt Hungar::optimize1() { return solve(false); }

CoreInt Hungar::optimize2() { return solve(true); }

// Producer i is node i, consumer j node n+j. The residual graph holds the arc
// i -> j (cost c[i][j]) while the arc is admissible and not a pair, and j -> i
// (cost -c[i][j]) while i and j are paired; a consumer has at most one such
// arc, kept as producerOf[j].
CoreInt Hungar::solve(bool twoQueues) {
  const CoreInt n = nbPairs;
  const std::size_t un = static_cast<std::size_t>(n);

  // Working arrays first: a failed allocation leaves the last result as it was.
  NodeQueue queue1(2 * un + 1);
  NodeQueue queue2(twoQueues ? 2 * un + 1 : 0);
  Flags activeProducer(un, 1);
  Flags activeConsumer(un, 1);
  IntVec distL(un), distR(un), pred(2 * un);
  Flags edgeLR(un * un);
  IntVec producerOf(un, -1);
  IntVec pairCost(un);  // cost of the pair of consumer j while producerOf[j] >= 0
  IntVec least(un);
  NearArcs nearArcs(un);
  CoreInt activeProducerCnt = n;

  auto fail = [this] {
    m_failed = true;
    return CoreInt(0);
  };

  // One pass over each row: the residual arcs, the least admissible cost and
  // the list of the cheapest arcs (a max-heap of the NEAR_ARCS + 1 smallest
  // costs gives its bound).
  for (std::size_t i = 0; i < un; ++i) {
    const CharVec& admissible = isAdmissible[i];
    const IntVec& row = cost[i];
    unsigned char* arcs = &edgeLR[i * un];
    CoreInt heap[NEAR_ARCS + 1];
    std::size_t held = 0;
    for (std::size_t j = 0; j < un; ++j) {
      arcs[j] = admissible[j] != 0;
      if (!arcs[j]) continue;
      const CoreInt c = row[j];
      if (held <= NEAR_ARCS) {
        heap[held++] = c;
        std::push_heap(heap, heap + held);
      } else if (c < heap[0]) {
        std::pop_heap(heap, heap + held);
        heap[NEAR_ARCS] = c;
        std::push_heap(heap, heap + held);
      }
    }
    least[i] = held > 0 ? *std::min_element(heap, heap + held) : UNLABELLED;
    const bool whole = held <= NEAR_ARCS;
    const CoreInt bound = whole ? UNLABELLED : heap[0];
    nearArcs.whole[i] = whole;
    nearArcs.bound[i] = bound;
    std::uint32_t* listed = &nearArcs.consumer[i * NEAR_ARCS];
    CoreInt* listedCost = &nearArcs.cost[i * NEAR_ARCS];
    std::uint32_t count = 0;
    for (std::size_t j = 0; j < un; ++j) {
      if (!arcs[j] || (!whole && row[j] >= bound)) continue;
      listed[count] = static_cast<std::uint32_t>(j);
      listedCost[count] = row[j];
      ++count;
    }
    nearArcs.count[i] = count;
    if (held == 0) break;  // the greedy start fails on this row
  }

  // Greedy start: each producer takes its lowest free consumer of least cost.
  for (std::size_t i = 0; i < un; ++i) {
    if (nearArcs.whole[i] && nearArcs.count[i] == 0) return fail();  // no admissible arc
    const CoreInt m = least[i];
    const IntVec& row = cost[i];
    auto take = [&](std::size_t j) {
      consumer[i] = CoreInt(j);
      activeProducer[i] = 0;
      activeConsumer[j] = 0;
      edgeLR[i * un + j] = 0;
      producerOf[j] = CoreInt(i);
      pairCost[j] = row[j];
      --activeProducerCnt;
    };
    if (nearArcs.whole[i] || m < nearArcs.bound[i]) {
      // Every consumer of least cost is listed.
      const std::uint32_t* listed = &nearArcs.consumer[i * NEAR_ARCS];
      for (std::uint32_t k = 0; k < nearArcs.count[i]; ++k) {
        const std::size_t j = listed[k];
        if (activeConsumer[j] && row[j] == m) {
          take(j);
          break;
        }
      }
    } else {
      for (std::size_t j = 0; j < un; ++j) {
        if (edgeLR[i * un + j] && activeConsumer[j] && row[j] == m) {
          take(j);
          break;
        }
      }
    }
  }

  // A node whose label fell is queued unless it waits already; with two
  // queues, first labels of the phase wait behind improved ones.
  auto enqueue = [&](CoreInt node, bool firstLabel) {
    if (!twoQueues) {
      if (!queue1.waiting(node)) queue1.push(node);
      return;
    }
    if (queue1.waiting(node) || queue2.waiting(node)) return;
    if (firstLabel)
      queue2.push(node);
    else
      queue1.push(node);
  };

  // No consumer label exceeds labelCap (stale caps stay valid: labels only
  // fall within a phase); the exact largest label is taken again when a stale
  // cap would force a whole-row scan.
  CoreInt labelCap = UNLABELLED;
  bool capStale = false;
  std::size_t unlabelled = un;

  auto lowerConsumer = [&](std::size_t j, CoreInt t, CoreInt producer) {
    const bool first = distR[j] == UNLABELLED;
    unlabelled -= first;
    distR[j] = t;
    pred[un + j] = producer;
    capStale = true;
    enqueue(n + CoreInt(j), first);
  };

  auto scanProducer = [&](std::size_t i) {
    const CoreInt base = distL[i];
    bool listOnly = nearArcs.whole[i] != 0 || reaches(base, nearArcs.bound[i], labelCap);
    if (!listOnly && capStale && unlabelled == 0) {
      labelCap = largest(distR);
      capStale = false;
      listOnly = reaches(base, nearArcs.bound[i], labelCap);
    }
    if (listOnly) {
      const std::uint32_t* listed = &nearArcs.consumer[i * NEAR_ARCS];
      const CoreInt* listedCost = &nearArcs.cost[i * NEAR_ARCS];
      const std::uint32_t count = nearArcs.count[i];
      std::uint64_t hits = 0;
      for (std::uint32_t k = 0; k < count; ++k) hits |= std::uint64_t(base + listedCost[k] < distR[listed[k]]) << k;
      // A listed arc is admissible; it is a residual arc unless it is the
      // producer's own pair.
      const std::size_t paired = activeProducer[i] ? un : static_cast<std::size_t>(consumer[i]);
      while (hits != 0) {
        const unsigned k = static_cast<unsigned>(__builtin_ctzll(hits));
        hits &= hits - 1;
        const std::size_t j = listed[k];
        if (j == paired) continue;
        const CoreInt t = base + listedCost[k];
        if (t < distR[j]) lowerConsumer(j, t, CoreInt(i));
      }
      return;
    }
    const CoreInt* row = cost[i].data();
    const unsigned char* arcs = &edgeLR[i * un];
    std::size_t j = 0;
    while (j < un) {
      std::size_t end = un;
#ifdef CORE_HUNGAR_AVX2
      if (haveAvx2()) {
        j = candidateBlock(row, arcs, distR.data(), base, j, un);
        end = std::min(j + 16, un);
      }
#endif
      for (; j < end; ++j) {
        if (!arcs[j]) continue;
        const CoreInt t = base + row[j];
        if (t < distR[j]) lowerConsumer(j, t, CoreInt(i));
      }
    }
  };

  for (;;) {
    for (std::size_t i = 0; i < un; ++i) {
      if (activeProducer[i]) {
        distL[i] = 0;
        pred[i] = CoreInt(i);
        queue1.push(CoreInt(i));
      } else {
        distL[i] = UNLABELLED;
      }
    }
    for (std::size_t j = 0; j < un; ++j) distR[j] = UNLABELLED;
    labelCap = UNLABELLED;
    capStale = false;
    unlabelled = un;

    while (!queue1.empty() || (twoQueues && !queue2.empty())) {
      const CoreInt node = !queue1.empty() ? queue1.pop() : queue2.pop();
      if (node < n) {
        scanProducer(static_cast<std::size_t>(node));
      } else {
        const std::size_t j = static_cast<std::size_t>(node - n);
        const CoreInt k = producerOf[j];
        if (k < 0) continue;
        const std::size_t pk = static_cast<std::size_t>(k);
        const CoreInt t = distR[j] - pairCost[j];
        if (t < distL[pk]) {
          const bool first = distL[pk] == UNLABELLED;
          distL[pk] = t;
          pred[pk] = node;
          enqueue(k, first);
        }
      }
    }

    bool anyActive = false;
    bool anyReached = false;
    for (std::size_t j = 0; j < un; ++j) {
      if (!activeConsumer[j]) continue;
      anyActive = true;
      if (distR[j] != UNLABELLED) anyReached = true;
    }
    if (anyActive && !anyReached) return fail();

    // Augment along the path to every reached free consumer whose root is
    // still free; paths of one phase with distinct roots share no node.
    for (std::size_t j = 0; j < un; ++j) {
      if (!activeConsumer[j] || distR[j] == UNLABELLED) continue;
      CoreInt root = n + CoreInt(j);
      while (pred[static_cast<std::size_t>(root)] != root) root = pred[static_cast<std::size_t>(root)];
      const std::size_t r = static_cast<std::size_t>(root);
      if (!activeProducer[r]) continue;
      activeProducer[r] = 0;
      activeConsumer[j] = 0;
      --activeProducerCnt;
      CoreInt v = n + CoreInt(j);
      for (CoreInt w = pred[static_cast<std::size_t>(v)]; v != w; v = w, w = pred[static_cast<std::size_t>(v)]) {
        if (w < n) {
          const std::size_t p = static_cast<std::size_t>(w);
          const std::size_t c = static_cast<std::size_t>(v - n);
          consumer[p] = CoreInt(c);
          edgeLR[p * un + c] = 0;
          producerOf[c] = w;
          pairCost[c] = cost[p][c];
        } else {
          const std::size_t c = static_cast<std::size_t>(w - n);
          const std::size_t p = static_cast<std::size_t>(v);
          if (producerOf[c] == v) producerOf[c] = -1;
          edgeLR[p * un + c] = 1;
        }
      }
    }

    if (activeProducerCnt == 0) {
      m_failed = false;
      return 1;
    }
  }
}

}  // namespace COREHelpers
