/*
 * Starts over with one empty set per node, so every node index is valid, then enters each edge
 * from both of its ends.
 */
#include "SocialNetworkAnalysis/LinkPrediction/adjacencyList.h"

#include "SocialNetworkAnalysis/GraphNodeCoding.h"

namespace ZFN_KIB {

void AdjacencyList::loadGraph(const GraphNodeCoding& nodes) {
  m_sets.assign(nodes.nodeCount(), Set(qtk::stl_allocator<std::uint32_t>(m_sets.get_allocator())));
  for (std::uint64_t e = 0; e < nodes.edgeCount(); ++e) {
    m_sets[nodes.from()[e]].insert(nodes.to()[e]);
    m_sets[nodes.to()[e]].insert(nodes.from()[e]);
  }
}

}  // namespace ZFN_KIB
