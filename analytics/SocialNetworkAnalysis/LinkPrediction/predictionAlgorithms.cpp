#include "Utilities/EigenCommon/EigenCommon.h"

#include "SocialNetworkAnalysis/LinkPrediction/predictionAlgorithms.h"

#include <cmath>

#include "SocialNetworkAnalysis/GraphNodeCoding.h"
#include "Utilities/Matrix/EigenDecompositions.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

void PredictAlgorithm::keep(std::uint32_t i, std::uint32_t j, double score) {
  if (!(score >= m_minScore)) return;
  m_result.node1.push_back(i);
  m_result.node2.push_back(j);
  m_result.score.push_back(score);
}

void PredictAlgorithm::mergeSets(const std::set<std::uint32_t>& a, const std::set<std::uint32_t>& b,
                                 std::uint64_t& both, std::uint64_t& either, std::vector<std::uint32_t>* common) {
  both = 0;
  either = 0;
  auto x = a.begin(), y = b.begin();
  while (x != a.end() && y != b.end()) {
    ++either;
    if (*x < *y) {
      ++x;
    } else if (*y < *x) {
      ++y;
    } else {
      ++both;
      if (common != nullptr) common->push_back(*x);
      ++x;
      ++y;
    }
  }
  either += static_cast<std::uint64_t>(std::distance(x, a.end()) + std::distance(y, b.end()));
}

void PredictAlgorithm::pollCancel() { kibPollCancel(); }

void CommonNeighbourMethod::predictBasedOnList(const AdjacencyList& graph) {
  const double n = graph.nodeCount();
  forCandidatePairs(graph, [&](std::uint32_t i, std::uint32_t j) {
    std::uint64_t both, either;
    mergeSets(graph.neighbours(i), graph.neighbours(j), both, either, nullptr);
    return static_cast<double>(both) / n;
  });
}

void JaccardMethod::predictBasedOnList(const AdjacencyList& graph) {
  forCandidatePairs(graph, [&](std::uint32_t i, std::uint32_t j) {
    std::uint64_t both, either;
    mergeSets(graph.neighbours(i), graph.neighbours(j), both, either, nullptr);
    return either == 0 ? 0.0 : static_cast<double>(both) / static_cast<double>(either);
  });
}

void AdamicAdarMethod::predictBasedOnList(const AdjacencyList& graph) {
  std::vector<std::uint32_t> common;
  forCandidatePairs(graph, [&](std::uint32_t i, std::uint32_t j) {
    std::uint64_t both, either;
    common.clear();
    mergeSets(graph.neighbours(i), graph.neighbours(j), both, either, &common);
    double score = 0.0;
    for (const std::uint32_t z : common) {
      const std::size_t d = graph.neighbours(z).size();
      score += d == 1 ? 1.0 : (d > 1 ? 1.0 / std::log(static_cast<double>(d)) : 0.0);
    }
    return score;
  });
}

void KatzBMethod::predictBasedOnMatrix(const GraphNodeCoding& nodes) {
  const std::uint32_t n = nodes.nodeCount();
  eigen_decomp::RowMatrix A = eigen_decomp::RowMatrix::Zero(n, n);
  for (std::uint64_t e = 0; e < nodes.edgeCount(); ++e) {
    A(nodes.from()[e], nodes.to()[e]) = 1.0;
    A(nodes.to()[e], nodes.from()[e]) = 1.0;
  }
  eigen_decomp::RowMatrix M = -m_beta * A;
  M.diagonal().array() += 1.0;
  kibPollCancel();
  const eigen_decomp::RowMatrix S = eigen_decomp::luInverse(M);
  if (!S.allFinite())
    KIB_RAISE(ERR_KIB_COMM_MATRIX_INTERNAL_ERR, "", "this square matrix can not decomposited by LU. ");
  for (std::uint32_t i = 0; i < n; ++i)
    for (std::uint32_t j = i + 1; j < n; ++j)
      if (A(i, j) < 1e-6) keep(i, j, S(i, j));
}

}  // namespace ZFN_KIB
