// The scores of link prediction for every unordered pair (i, j), i < j, of
// nodes that are not linked, in order of i then j; a pair is kept when its
// score is at least the minimum score.
//   common neighbours  |N(i) n N(j)| / n
//   Jaccard            |N(i) n N(j)| / |N(i) u N(j)|   (0 for an empty union)
//   Adamic/Adar        sum over common neighbours z of 1 / ln |N(z)| (1 for
//                      |N(z)| = 1)
//   Katz               ((I - beta A)^-1)(i, j), the sum of beta^k (A^k)(i, j)
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <qtk/containers.h>

#include "SocialNetworkAnalysis/LinkPrediction/adjacencyList.h"

namespace ZFN_KIB {

class GraphNodeCoding;

struct LinkPredictionResult {
  explicit LinkPredictionResult(qtk::allocator& allocator) : node1(allocator), node2(allocator), score(allocator) {}
  qtk::vector<std::uint32_t> node1;
  qtk::vector<std::uint32_t> node2;
  qtk::vector<double> score;
};

class PredictAlgorithm {
public:
  PredictAlgorithm(int threads, double minScore, LinkPredictionResult& result)
      : m_threads(threads), m_minScore(minScore), m_result(result) {}
  virtual ~PredictAlgorithm() = default;
  virtual void predictBasedOnMatrix(const GraphNodeCoding& /*nodes*/) {}
  virtual void predictBasedOnList(const AdjacencyList& /*graph*/) {}

protected:
  void keep(std::uint32_t i, std::uint32_t j, double score);
  // Calls score(i, j) for the unlinked pairs i < j in order: every pair when
  // the minimum score is 0 or below, else only the pairs with a common
  // neighbour (the others score 0).
  template <class Score>
  void forCandidatePairs(const AdjacencyList& graph, Score&& score);
  // |N(i) n N(j)| and |N(i) u N(j)| by merging the ordered sets; with
  // `common` the common neighbours as well.
  static void pollCancel();
  using Nodes = std::vector<std::uint32_t, qtk::stl_allocator<std::uint32_t>>;
  static void mergeSets(const AdjacencyList::Set& a, const AdjacencyList::Set& b, std::uint64_t& both,
                        std::uint64_t& either, Nodes* common);
  // The call's node: the result's allocator.
  qtk::allocator& allocator() const { return m_result.score.get_allocator().get_allocator(); }

  int m_threads;
  double m_minScore;
  LinkPredictionResult& m_result;
};

template <class Score>
void PredictAlgorithm::forCandidatePairs(const AdjacencyList& graph, Score&& score) {
  const std::uint32_t n = graph.nodeCount();
  Nodes candidates{qtk::stl_allocator<std::uint32_t>(allocator())};
  std::vector<char, qtk::stl_allocator<char>> seen(m_minScore > 0 ? n : 0, 0, qtk::stl_allocator<char>(allocator()));
  for (std::uint32_t i = 0; i < n; ++i) {
    pollCancel();
    const auto& near = graph.neighbours(i);
    if (m_minScore <= 0) {
      for (std::uint32_t j = i + 1; j < n; ++j)
        if (near.count(j) == 0) keep(i, j, score(i, j));
      continue;
    }
    candidates.clear();
    for (const std::uint32_t z : near)
      for (const std::uint32_t j : graph.neighbours(z))
        if (j > i && seen[j] == 0 && near.count(j) == 0) {
          seen[j] = 1;
          candidates.push_back(j);
        }
    std::sort(candidates.begin(), candidates.end());
    for (const std::uint32_t j : candidates) {
      seen[j] = 0;
      keep(i, j, score(i, j));
    }
  }
}

class CommonNeighbourMethod final : public PredictAlgorithm {
public:
  using PredictAlgorithm::PredictAlgorithm;
  void predictBasedOnList(const AdjacencyList& graph) override;
};

class JaccardMethod final : public PredictAlgorithm {
public:
  using PredictAlgorithm::PredictAlgorithm;
  void predictBasedOnList(const AdjacencyList& graph) override;
};

class AdamicAdarMethod final : public PredictAlgorithm {
public:
  using PredictAlgorithm::PredictAlgorithm;
  void predictBasedOnList(const AdjacencyList& graph) override;
};

class KatzBMethod final : public PredictAlgorithm {
public:
  KatzBMethod(int threads, double minScore, LinkPredictionResult& result, double beta)
      : PredictAlgorithm(threads, minScore, result), m_beta(beta) {}
  // Raises ERR_KIB_COMM_MATRIX_INTERNAL_ERR when I - beta A is singular.
  void predictBasedOnMatrix(const GraphNodeCoding& nodes) override;

private:
  double m_beta;
};

}  // namespace ZFN_KIB
