// The two implementations of KDTreeSearch (Utilities/KDTree/KDTreeSearch.h)
// for one code type and one metric:
//  - LinearKDTree scans every record;
//  - KDTree builds a bucket KD-tree (leaf size 16): every node splits its
//    records at the median of its widest dimension (MidPointSpliter); a search
//    prunes nodes with distance bounds of their boxes. With the cosine metric
//    a KDTree is a scan.
// Both keep pointers to the caller's arrays (a tree also copies the values
// into its leaf order). Instances: code types int and unsigned int, metrics
// 1 to 7 (KDTree.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "Utilities/KDTree/KDTreeMeasure.h"

namespace ZFN_KIB {
namespace KDT {

inline constexpr std::uint64_t kLeafSize = 16;

// The build and searches of the tree over an array of records. The build
// permutes pointers to the records; then the points are copied in that
// order (leaf order), so that every node covers one contiguous block of
// values, and the nodes sit in one array in depth-first order.
template <class Code, DistanceType M>
class KDTree_imp {
public:
  using RecordT = Record<Code>;
  using MeasureT = Measure<Code, M>;
  using BoundDist = typename MeasureT::BoundDist;

  // A node covers the points [first, last) of the leaf order. Its left
  // child follows it in the node array, its right child is at `right` (0
  // for a leaf: the root is no node's child). Along the split dimension,
  // lower and upper bound the node's own box and leftMin .. rightMax the
  // children's points (codes as doubles).
  struct alignas(64) Node {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t right = 0;
    std::uint64_t splitDimension = 0;
    double lower = 0.0;
    double upper = 0.0;
    double leftMin = 0.0;
    double leftMax = 0.0;
    double rightMin = 0.0;
    double rightMax = 0.0;
    bool isLeaf() const { return right == 0; }
  };

  explicit KDTree_imp(const MeasureT& measure) : m_measure(measure) {}
  KDTree_imp(const KDTree_imp&) = delete;
  KDTree_imp& operator=(const KDTree_imp&) = delete;

  // Builds the tree over the records, any number of them.
  void construct(const std::vector<RecordT>& records, std::uint64_t leafSize);

  void fixedRadiusNeighbors(const RecordT& query, double radius, std::vector<Neighbor<double>>& result) const;
  void kNearestNeighbors(const RecordT& query, std::uint64_t k, std::vector<Neighbor<double>>& result) const;

  // The root (null for a tree over no records) and the children of a node.
  const Node* root() const { return m_nodes.empty() ? nullptr : m_nodes.data(); }
  const Node* left(const Node* node) const { return node + 1; }
  const Node* right(const Node* node) const { return m_nodes.data() + node->right; }
  // Point i of the leaf order, its values in the tree's copy.
  RecordT point(std::uint64_t i) const {
    return {m_values.data() + i * m_measure.numContinuous, m_codes.data() + i * m_measure.numCategorical, m_index[i]};
  }

private:
  std::uint64_t buildTree(std::vector<const RecordT*>& data, std::uint64_t first, std::uint64_t last,
                          std::vector<double>& lower, std::vector<double>& upper, std::uint64_t leafSize);
  // Picks the split dimension of [first, last), reorders it and returns the
  // partition point.
  std::uint64_t split(std::vector<const RecordT*>& data, std::uint64_t first, std::uint64_t last,
                      std::uint64_t& dimension) const;
  void minMax(const std::vector<const RecordT*>& data, std::uint64_t first, std::uint64_t last, std::uint64_t d,
              const RecordT*& lo, const RecordT*& hi) const;
  template <GapType G>
  BoundDist rootBound(const RecordT& query) const;
  struct RadiusKeeper;
  void recursiveSearch(const Node* node, const BoundDist& nearest, const BoundDist& farthest,
                       RadiusKeeper& keeper) const;
  void radiusLeaf(const Node* node, RadiusKeeper& keeper) const;

  std::vector<Node> m_nodes;
  MeasureT m_measure;
  // the root box, per dimension
  std::vector<double> m_lowerBounds;
  std::vector<double> m_upperBounds;
  // the points in leaf order: nc values, nk codes and the input position each
  std::vector<double> m_values;
  std::vector<Code> m_codes;
  std::vector<std::uint64_t> m_index;
};

template <class T, class Code, DistanceType M>
class LinearKDTree : public KDTreeSearch<T, Code> {
public:
  using RecordT = Record<Code>;
  LinearKDTree(const std::vector<InputPoint<Code>>& points, const MeasureArgs& args);
  void fixedRadiusNeighbors(const T* point, const Code* codes, T radius,
                            std::vector<Neighbor<T>>& result) const override;
  void kNearestNeighbors(const T* point, const Code* codes, std::uint64_t k,
                         std::vector<Neighbor<T>>& result) const override;

private:
  Measure<Code, M> m_measure;
  std::vector<RecordT> m_records;
};

template <class T, class Code, DistanceType M>
class KDTree : public KDTreeSearch<T, Code> {
public:
  using RecordT = Record<Code>;
  KDTree(const std::vector<InputPoint<Code>>& points, const MeasureArgs& args);
  void fixedRadiusNeighbors(const T* point, const Code* codes, T radius,
                            std::vector<Neighbor<T>>& result) const override;
  void kNearestNeighbors(const T* point, const Code* codes, std::uint64_t k,
                         std::vector<Neighbor<T>>& result) const override;
  const KDTree_imp<Code, M>& tree() const { return m_tree; }

private:
  std::vector<RecordT> m_records;
  KDTree_imp<Code, M> m_tree;
};

// The cosine metric has no box bounds: its tree is a scan.
template <class T, class Code>
class KDTree<T, Code, DistanceType::Cosine> : public LinearKDTree<T, Code, DistanceType::Cosine> {
public:
  using LinearKDTree<T, Code, DistanceType::Cosine>::LinearKDTree;
};

#define KIB_KDT_EXTERN(CODE, M)                                      \
  extern template class LinearKDTree<double, CODE, DistanceType::M>; \
  extern template class KDTree<double, CODE, DistanceType::M>;
#define KIB_KDT_EXTERN_ALL(CODE)              \
  KIB_KDT_EXTERN(CODE, Manhattan)             \
  KIB_KDT_EXTERN(CODE, Euclidean)             \
  KIB_KDT_EXTERN(CODE, Minkowski)             \
  KIB_KDT_EXTERN(CODE, Chebyshev)             \
  KIB_KDT_EXTERN(CODE, StandardisedEuclidean) \
  KIB_KDT_EXTERN(CODE, Cosine)                \
  KIB_KDT_EXTERN(CODE, ContinuousEuclidean)
KIB_KDT_EXTERN_ALL(int)
KIB_KDT_EXTERN_ALL(unsigned)
#undef KIB_KDT_EXTERN_ALL
#undef KIB_KDT_EXTERN

}  // namespace KDT
}  // namespace ZFN_KIB
