// The two implementations of KDTreeSearch (Utilities/KDTree/KDTreeSearch.h)
// for one code type and one metric:
//  - LinearKDTree scans every record;
//  - KDTree builds a bucket KD-tree (leaf size 16): every node splits its
//    records at the median of its widest dimension (MidPointSpliter); a search
//    prunes nodes with distance bounds of their boxes. With the cosine metric
//    a KDTree is a scan.
// Both keep pointers to the caller's arrays. Instances: code types int and
// unsigned int, metrics 1 to 7 (KDTree.cpp).
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "Utilities/KDTree/KDTreeMeasure.h"

namespace ZFN_KIB {
namespace KDT {

inline constexpr std::uint64_t kLeafSize = 16;

// The build and searches of the tree over an array of records.
template <class Code, DistanceType M>
class KDTree_imp {
public:
  using RecordT = Record<Code>;
  using MeasureT = Measure<Code, M>;
  using BoundDist = typename MeasureT::BoundDist;

  // A node covers data[first, last); a leaf has no children. lower/upper
  // bound the node's own box along the split dimension, leftMin .. rightMax
  // the children's records there.
  struct Node {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    Node* left = nullptr;
    Node* right = nullptr;
    std::uint64_t splitDimension = 0;
    const RecordT* lower = nullptr;
    const RecordT* upper = nullptr;
    const RecordT* leftMin = nullptr;
    const RecordT* leftMax = nullptr;
    const RecordT* rightMin = nullptr;
    const RecordT* rightMax = nullptr;
    bool isLeaf() const { return left == nullptr; }
  };

  explicit KDTree_imp(const MeasureT& measure) : m_measure(measure) {}
  KDTree_imp(const KDTree_imp&) = delete;
  KDTree_imp& operator=(const KDTree_imp&) = delete;

  // Builds the tree over the records (which must not move afterwards).
  void construct(const std::vector<RecordT>& records, std::uint64_t leafSize);

  void fixedRadiusNeighbors(const RecordT& query, double radius, std::vector<Neighbor<double>>& result) const;
  void kNearestNeighbors(const RecordT& query, std::uint64_t k, std::vector<Neighbor<double>>& result) const;

  const Node* root() const { return m_root; }
  const std::vector<const RecordT*>& data() const { return m_data; }

private:
  Node* buildTree(std::uint64_t first, std::uint64_t last, std::vector<const RecordT*>& lower,
                  std::vector<const RecordT*>& upper, std::uint64_t leafSize);
  // Picks the split dimension of [first, last), reorders it and returns the
  // partition point.
  std::uint64_t split(std::uint64_t first, std::uint64_t last, std::uint64_t& dimension);
  void minMax(std::uint64_t first, std::uint64_t last, std::uint64_t d, const RecordT*& lo, const RecordT*& hi) const;
  template <GapType G>
  BoundDist rootBound(const RecordT& query) const;
  struct RadiusKeeper;
  void recursiveSearch(const Node* node, const BoundDist& nearest, const BoundDist& farthest,
                       RadiusKeeper& keeper) const;

  std::vector<const RecordT*> m_data;
  std::deque<Node> m_nodes;
  Node* m_root = nullptr;
  MeasureT m_measure;
  std::vector<const RecordT*> m_lowerBounds;
  std::vector<const RecordT*> m_upperBounds;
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
