// The undirected neighbour sets of a coded edge list: each edge (s, t) puts
// t into the set of s and s into the set of t (a self-loop puts a node into
// its own set; repeated edges add nothing). Sets are ordered.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include <qtk/allocator.h>

namespace ZFN_KIB {

class GraphNodeCoding;

// The sets and their entries live in the allocator the list is made with
// (the call's node).
class AdjacencyList {
public:
  using Set = std::set<std::uint32_t, std::less<std::uint32_t>, qtk::stl_allocator<std::uint32_t>>;

  explicit AdjacencyList(qtk::allocator& allocator) : m_sets(qtk::stl_allocator<Set>(allocator)) {}
  void loadGraph(const GraphNodeCoding& nodes);
  const Set& neighbours(std::uint32_t k) const { return m_sets[k]; }
  std::uint32_t nodeCount() const { return static_cast<std::uint32_t>(m_sets.size()); }

private:
  std::vector<Set, qtk::stl_allocator<Set>> m_sets;
};

}  // namespace ZFN_KIB
