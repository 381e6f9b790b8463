#include "core_combinatorial/CoreHungar.h"

#include <cstddef>
#include <stdexcept>

namespace COREHelpers {

namespace HungarDetail {

using CORE::CoreAllocator;
using Flags = std::vector<unsigned char, CoreAllocator<unsigned char>>;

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
    m_tail = (m_tail + 1) % m_buf.size();
    m_waiting[static_cast<std::size_t>(node)] = 1;
  }
  CoreInt pop() {
    CoreInt node = m_buf[m_head];
    m_head = (m_head + 1) % m_buf.size();
    m_waiting[static_cast<std::size_t>(node)] = 0;
    return node;
  }

private:
  IntVec m_buf;
  Flags m_waiting;
  std::size_t m_head = 0;
  std::size_t m_tail = 0;
};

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
  if (m_failed) return NO_ASSIGNMENT;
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
  for (std::size_t i = 0; i < un; ++i)
    for (std::size_t j = 0; j < un; ++j) edgeLR[i * un + j] = isAdmissible[i][j] != 0;
  CoreInt activeProducerCnt = n;

  auto fail = [this] {
    m_failed = true;
    return CoreInt(0);
  };

  // Greedy start: each producer takes its lowest free consumer of least cost.
  for (std::size_t i = 0; i < un; ++i) {
    const CharVec& admissible = isAdmissible[i];
    const IntVec& row = cost[i];
    bool any = false;
    CoreInt least = 0;
    for (std::size_t j = 0; j < un; ++j) {
      if (!admissible[j]) continue;
      if (!any || row[j] < least) least = row[j];
      any = true;
    }
    if (!any) return fail();
    for (std::size_t j = 0; j < un; ++j) {
      if (edgeLR[i * un + j] && activeConsumer[j] && row[j] == least) {
        consumer[i] = CoreInt(j);
        activeProducer[i] = 0;
        activeConsumer[j] = 0;
        edgeLR[i * un + j] = 0;
        producerOf[j] = CoreInt(i);
        --activeProducerCnt;
        break;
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

    while (!queue1.empty() || (twoQueues && !queue2.empty())) {
      const CoreInt node = !queue1.empty() ? queue1.pop() : queue2.pop();
      if (node < n) {
        const std::size_t i = static_cast<std::size_t>(node);
        const CoreInt base = distL[i];
        const IntVec& row = cost[i];
        const unsigned char* arcs = &edgeLR[i * un];
        for (std::size_t j = 0; j < un; ++j) {
          if (!arcs[j]) continue;
          const CoreInt t = base + row[j];
          if (t < distR[j]) {
            const bool first = distR[j] == UNLABELLED;
            distR[j] = t;
            pred[un + j] = node;
            enqueue(n + CoreInt(j), first);
          }
        }
      } else {
        const std::size_t j = static_cast<std::size_t>(node - n);
        const CoreInt k = producerOf[j];
        if (k < 0) continue;
        const std::size_t pk = static_cast<std::size_t>(k);
        const CoreInt t = distR[j] - cost[pk][j];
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
