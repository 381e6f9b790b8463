#include "Utilities/EigenCommon/EigenCommon.h"

#include "SocialNetworkAnalysis/LinkPrediction/predictionAlgorithms.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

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

void PredictAlgorithm::mergeSets(const AdjacencyList::Set& a, const AdjacencyList::Set& b, std::uint64_t& both,
                                 std::uint64_t& either, Nodes* common) {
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
  Nodes common{qtk::stl_allocator<std::uint32_t>(allocator())};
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

namespace {

using KatzMatrix = Eigen::Map<eigen_decomp::RowMatrix>;
using KatzCells = std::vector<double, qtk::stl_allocator<double>>;

// The inverse S of M by LU decomposition in W (a copy of M), exchanging rows
// only where a pivot is (nearly) zero. A column without a usable pivot and a
// nearly zero last pivot are the two ways the decomposition fails, each
// with its text. W, S and the pivots live in the caller's buffers.
void katzInverse(const KatzMatrix& M, KatzMatrix& W, KatzMatrix& S, qtk::allocator& a) {
  const Eigen::Index n = M.rows();
  W = M;
  std::vector<Eigen::Index, qtk::stl_allocator<Eigen::Index>> p(static_cast<std::size_t>(n), 0,
                                                                qtk::stl_allocator<Eigen::Index>(a));
  for (Eigen::Index i = 0; i < n; ++i) p[static_cast<std::size_t>(i)] = i;
  constexpr double kTiny = 1e-12;
  for (Eigen::Index k = 0; k + 1 < n; ++k) {
    kibPollCancel();
    if (std::fabs(W(k, k)) <= kTiny) {
      Eigen::Index i = k + 1;
      while (i < n && std::fabs(W(i, k)) <= kTiny) ++i;
      if (i == n) KIB_RAISE(ERR_KIB_COMM_MATRIX_INTERNAL_ERR, "", "this square matrix can not decomposited by LU. ");
      W.row(k).swap(W.row(i));
      std::swap(p[static_cast<std::size_t>(k)], p[static_cast<std::size_t>(i)]);
    }
    // Row l below k: its multiplier f = W(l, k) / W(k, k) in column k, and
    // f times row k taken from the rest of it.
    const Eigen::Index m = n - k - 1;
    W.col(k).tail(m) /= W(k, k);
    W.bottomRightCorner(m, m).noalias() -= W.col(k).tail(m) * W.row(k).tail(m);
  }
  // The last pivot is judged as every other one: a singular M (BETA the
  // inverse of an eigenvalue of A) leaves rounding there, not always 0, and
  // its "inverse" would be that rounding's reciprocal.
  if (n > 0 && std::fabs(W(n - 1, n - 1)) <= kTiny)
    KIB_RAISE(ERR_KIB_COMM_MATRIX_INTERNAL_ERR, "", " this square matrix can not decomposited by LU. ");
  // S = U^-1 L^-1 P, solved a block of columns at a time between cancel polls.
  S.setZero();
  for (Eigen::Index l = 0; l < n; ++l) S(l, p[static_cast<std::size_t>(l)]) = 1.0;
  constexpr Eigen::Index kColumnsPerPoll = 32;
  for (Eigen::Index c = 0; c < n; c += kColumnsPerPoll) {
    kibPollCancel();
    auto block = S.middleCols(c, std::min(kColumnsPerPoll, n - c));
    W.triangularView<Eigen::UnitLower>().solveInPlace(block);
    W.triangularView<Eigen::Upper>().solveInPlace(block);
  }
}

}  // namespace

void KatzBMethod::predictBasedOnMatrix(const GraphNodeCoding& nodes) {
  const std::uint32_t n = nodes.nodeCount();
  // A, M = I - beta A, its factors and its inverse: n x n each, in the call's node
  qtk::allocator& a = allocator();
  const std::size_t cells = static_cast<std::size_t>(n) * n;
  KatzCells aCells(cells, 0.0, a), mCells(cells, 0.0, a), wCells(cells, 0.0, a), sCells(cells, 0.0, a);
  KatzMatrix A(aCells.data(), n, n), M(mCells.data(), n, n), W(wCells.data(), n, n), S(sCells.data(), n, n);
  for (std::uint64_t e = 0; e < nodes.edgeCount(); ++e) {
    A(nodes.from()[e], nodes.to()[e]) = 1.0;
    A(nodes.to()[e], nodes.from()[e]) = 1.0;
  }
  M = -m_beta * A;
  M.diagonal().array() += 1.0;
  kibPollCancel();
  katzInverse(M, W, S, a);
  for (std::uint32_t i = 0; i < n; ++i)
    for (std::uint32_t j = i + 1; j < n; ++j)
      if (A(i, j) < 1e-6) keep(i, j, S(i, j));
}

}  // namespace ZFN_KIB
