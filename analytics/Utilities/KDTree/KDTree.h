// The two implementations of KDTreeSearch (Utilities/KDTree/KDTreeSearch.h)
// for one code type and one metric:
//  - LinearKDTree scans every record;
//  - KDTree builds a bucket KD-tree (leaf size 16): every node splits its
//    records at the median of its widest dimension (MidPointSpliter); a search
//    prunes nodes with distance bounds of their boxes. With the cosine metric
//    a KDTree is a scan.
// Both keep pointers to the caller's arrays (a tree also copies the values
// into its leaf order); their own arrays live in the allocator they are given
// (the library's root when none is). Instances: code types int and unsigned int, metrics
// 1 to 7 (KDTree.cpp).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Utilities/KDTree/KDTreeMeasure.h"

namespace ZFN_KIB {
namespace KDT {

inline constexpr std::uint64_t kLeafSize = 16;

// An array of a search, held by its allocator.
template <class T>
using KdtVector = std::vector<T, qtk::stl_allocator<T>>;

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

  KDTree_imp(const MeasureT& measure, qtk::allocator& allocator)
      : m_nodes(allocator),
        m_measure(measure),
        m_lowerBounds(allocator),
        m_upperBounds(allocator),
        m_values(allocator),
        m_codes(allocator),
        m_index(allocator) {}
  KDTree_imp(const KDTree_imp&) = delete;
  KDTree_imp& operator=(const KDTree_imp&) = delete;

  // Builds the tree over the records, any number of them.
  void construct(const KdtVector<RecordT>& records, std::uint64_t leafSize);

  void fixedRadiusNeighbors(const RecordT& query, double radius, Neighbors<double>& result) const;
  void kNearestNeighbors(const RecordT& query, std::uint64_t k, Neighbors<double>& result) const;

  // The root (null for a tree over no records) and the children of a node.
  const Node* root() const { return m_nodes.empty() ? nullptr : m_nodes.data(); }
  const Node* left(const Node* node) const { return node + 1; }
  const Node* right(const Node* node) const { return m_nodes.data() + node->right; }
  // Point i of the leaf order, its values in the tree's copy.
  RecordT point(std::uint64_t i) const {
    return {m_values.data() + i * m_measure.numContinuous, m_codes.data() + i * m_measure.numCategorical, m_index[i]};
  }

private:
  std::uint64_t buildTree(KdtVector<const RecordT*>& data, std::uint64_t first, std::uint64_t last,
                          KdtVector<double>& lower, KdtVector<double>& upper, std::uint64_t leafSize);
  // Picks the split dimension of [first, last), reorders it and returns the
  // partition point.
  std::uint64_t split(KdtVector<const RecordT*>& data, std::uint64_t first, std::uint64_t last,
                      std::uint64_t& dimension) const;
  void minMax(const KdtVector<const RecordT*>& data, std::uint64_t first, std::uint64_t last, std::uint64_t d,
              const RecordT*& lo, const RecordT*& hi) const;
  template <GapType G>
  BoundDist rootBound(const RecordT& query) const;
  struct RadiusKeeper;
  void recursiveSearch(const Node* node, const BoundDist& nearest, const BoundDist& farthest,
                       RadiusKeeper& keeper) const;
  void radiusLeaf(const Node* node, RadiusKeeper& keeper) const;

  KdtVector<Node> m_nodes;
  MeasureT m_measure;
  // the root box, per dimension
  KdtVector<double> m_lowerBounds;
  KdtVector<double> m_upperBounds;
  // the points in leaf order: nc values, nk codes and the input position each
  KdtVector<double> m_values;
  KdtVector<Code> m_codes;
  KdtVector<std::uint64_t> m_index;
};

template <class T, class Code, DistanceType M>
class LinearKDTree : public KDTreeSearch<T, Code> {
public:
  using RecordT = Record<Code>;
  LinearKDTree(std::span<const InputPoint<Code>> points, const MeasureArgs& args,
               qtk::allocator& allocator = qtk::allocator::global_allocator());
  void fixedRadiusNeighbors(const T* point, const Code* codes, T radius, Neighbors<T>& result) const override;
  void kNearestNeighbors(const T* point, const Code* codes, std::uint64_t k, Neighbors<T>& result) const override;

private:
  Measure<Code, M> m_measure;
  KdtVector<RecordT> m_records;
};

template <class T, class Code, DistanceType M>
class KDTree : public KDTreeSearch<T, Code> {
public:
  using RecordT = Record<Code>;
  KDTree(std::span<const InputPoint<Code>> points, const MeasureArgs& args,
         qtk::allocator& allocator = qtk::allocator::global_allocator());
  void fixedRadiusNeighbors(const T* point, const Code* codes, T radius, Neighbors<T>& result) const override;
  void kNearestNeighbors(const T* point, const Code* codes, std::uint64_t k, Neighbors<T>& result) const override;
  const KDTree_imp<Code, M>& tree() const { return m_tree; }

private:
  KdtVector<RecordT> m_records;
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
