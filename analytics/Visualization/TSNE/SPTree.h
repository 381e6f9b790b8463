// The space-partitioning tree of the Barnes-Hut method over an embedding Y
// (N points in d = 2 or 3 dimensions): every node splits its box into 2^d
// equal children until a node holds one point. A node whose points all
// coincide (or whose box can no longer be halved) stays a leaf and acts as
// one mass. The tree answers, per point, the attractive forces over the
// sparse P and the repulsive forces with the normalisation sum Z, where
// cells small against their distance (theta criterion) act as their centre of
// mass. Built in parallel by its constructor, read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <qtk/allocator.h>

#include "Visualization/TSNE/TSNETypes.h"

namespace ZFN_KIB {
namespace TSNE {

class SPTree {
public:
  // Builds the tree over the rows of Y (N x d, row-major, d at most 3) with
  // `threads` threads for the splitting; every node, index list and job
  // comes from `allocator`.
  SPTree(std::uint32_t dimension, const double* Y, std::uint64_t N, double theta, std::uint32_t threads,
         qtk::allocator& allocator);
  // An empty child box (made by its parent's split with kibNewIn).
  using Point = std::array<double, 3>;
  SPTree(const SPTree* parent, std::uint32_t dimension, const double* Y, const Point& centre, const Point& halfWidth,
         double theta, std::uint32_t threads, qtk::allocator& allocator);
  ~SPTree();
  SPTree(const SPTree&) = delete;
  SPTree& operator=(const SPTree&) = delete;

  // Adds point n's attractive force (row n of P) to row n of F.
  void computeEdgeForces(std::uint64_t n, const RowSpRef& P, double* F) const;
  // Adds the repulsive contributions of this subtree on point i to row i of
  // F and to *Z.
  void computeNonEdgeForces(std::uint64_t i, double* F, double* Z) const;
  // Both for all points, in parallel; the partial sums of Z are added in
  // job order.
  void parallelComputePosF(std::uint64_t N, double* F, const RowSpRef& P, std::uint32_t threads) const;
  void parallelComputeNegF(std::uint64_t N, double* F, double* Z, std::uint32_t threads) const;

  bool isLeaf() const { return m_isLeaf; }
  std::uint64_t cumulativeSize() const { return m_cumulativeSize; }
  const TsneIndexBuffer& indices() const { return m_indices; }
  const SPTree* child(std::uint32_t b) const { return m_children.boxes ? m_children.boxes + b : nullptr; }
  std::uint32_t childCount() const { return m_childCount; }
  const double* centreOfMass() const { return m_centreOfMass.data(); }

private:
  void parallelDecompose();
  bool indivisible() const;

  qtk::allocator& m_allocator;
  const SPTree* m_parent;
  std::uint32_t m_dimension;
  bool m_isLeaf = true;
  double m_theta;
  std::uint32_t m_childCount;
  std::uint32_t m_threads;
  std::uint64_t m_cumulativeSize = 0;
  // The 2^d children of a split, made side by side in one block of the
  // allocator.
  struct Children {
    qtk::allocator* allocator = nullptr;
    SPTree* boxes = nullptr;
    std::uint32_t count = 0;
    ~Children();
  };
  Children m_children;
  TsneIndexBuffer m_indices;
  Point m_centreOfMass{};
  const double* m_data;
  Point m_centre{};
  Point m_halfWidth{};
};

}  // namespace TSNE
}  // namespace ZFN_KIB
