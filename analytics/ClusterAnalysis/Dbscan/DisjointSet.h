// Lock-free union-find over row positions for the parallel DBSCAN phase:
// parents only ever decrease, so the root of every set is its smallest
// position, and any number of jobs may call root() and merge() at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include <qtk/allocator.h>

namespace ZFN_KIB {
namespace dbscan {

class DisjointSet {
public:
  // The parents live in `allocator`.
  DisjointSet(std::uint64_t n, qtk::allocator& allocator) : m_parent(n, allocator) {
    for (std::uint64_t i = 0; i < n; ++i) m_parent[i].store(i, std::memory_order_relaxed);
  }

  // The root of x's set; links the nodes on the way to it straight to it.
  std::uint64_t root(std::uint64_t x) {
    std::uint64_t r = x;
    for (std::uint64_t p = m_parent[r].load(std::memory_order_acquire); p != r;
         p = m_parent[r].load(std::memory_order_acquire))
      r = p;
    std::uint64_t p = m_parent[x].load(std::memory_order_acquire);
    while (p > r) {
      if (m_parent[x].compare_exchange_weak(p, r, std::memory_order_acq_rel, std::memory_order_acquire)) {
        x = p;
        p = m_parent[x].load(std::memory_order_acquire);
      }
    }
    return r;
  }

  // Joins the sets of a and b: the larger root is linked under the smaller.
  void merge(std::uint64_t a, std::uint64_t b) {
    for (;;) {
      const std::uint64_t ra = root(a), rb = root(b);
      if (ra == rb) return;
      const std::uint64_t hi = ra > rb ? ra : rb, lo = ra > rb ? rb : ra;
      std::uint64_t expected = hi;
      if (m_parent[hi].compare_exchange_strong(expected, lo, std::memory_order_acq_rel, std::memory_order_acquire))
        return;
      a = expected;  // another merge linked hi meanwhile
      b = lo;
    }
  }

private:
  std::vector<std::atomic<std::uint64_t>, qtk::stl_allocator<std::atomic<std::uint64_t>>> m_parent;
};

}  // namespace dbscan
}  // namespace ZFN_KIB
