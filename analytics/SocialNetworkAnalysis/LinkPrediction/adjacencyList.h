// The undirected neighbour sets of a coded edge list: each edge (s, t) puts
// t into the set of s and s into the set of t (a self-loop puts a node into
// its own set; repeated edges add nothing). Sets are ordered.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

namespace ZFN_KIB {

class GraphNodeCoding;

class AdjacencyList {
public:
  void loadGraph(const GraphNodeCoding& nodes);
  const std::set<std::uint32_t>& neighbours(std::uint32_t k) const { return m_sets[k]; }
  std::uint32_t nodeCount() const { return static_cast<std::uint32_t>(m_sets.size()); }

private:
  std::vector<std::set<std::uint32_t>> m_sets;
};

}  // namespace ZFN_KIB
