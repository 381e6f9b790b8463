// The space-partitioning tree of the Barnes-Hut method over an embedding Y
// (N points in d = 2 or 3 dimensions): every node splits its box into 2^d
// equal children until a node holds one point. A node whose points all
// coincide (or whose box can no longer be halved) stays a leaf and acts as
// one mass. The tree answers, per point, the attractive forces over the
// sparse P and the repulsive forces with the normalisation sum Z, where
// cells small against their distance (theta criterion) act as their centre of
// mass. Built in parallel by its constructor, read-only afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Visualization/TSNE/TSNETypes.h"

namespace ZFN_KIB {
namespace TSNE {

class SPTree {
public:
  // Builds the tree over the rows of Y (N x d, row-major) with `threads`
  // threads for the splitting.
  SPTree(std::uint32_t dimension, const double* Y, std::uint64_t N, double theta, std::uint32_t threads);
  ~SPTree();
  SPTree(const SPTree&) = delete;
  SPTree& operator=(const SPTree&) = delete;

  // Adds point n's attractive force (row n of P) to row n of F.
  void computeEdgeForces(std::uint64_t n, const RowSpMatrixXd& P, double* F) const;
  // Adds the repulsive contributions of this subtree on point i to row i of
  // F and to *Z.
  void computeNonEdgeForces(std::uint64_t i, double* F, double* Z) const;
  // Both for all points, in parallel; the partial sums of Z are added in
  // job order.
  void parallelComputePosF(std::uint64_t N, double* F, const RowSpMatrixXd& P, std::uint32_t threads) const;
  void parallelComputeNegF(std::uint64_t N, double* F, double* Z, std::uint32_t threads) const;

  bool isLeaf() const { return m_isLeaf; }
  std::uint64_t cumulativeSize() const { return m_cumulativeSize; }
  const std::vector<std::uint32_t>& indices() const { return m_indices; }
  const SPTree* child(std::uint32_t b) const { return m_children ? m_children[b].get() : nullptr; }
  std::uint32_t childCount() const { return m_childCount; }
  const double* centreOfMass() const { return m_centreOfMass.data(); }

private:
  SPTree(const SPTree* parent, std::uint32_t dimension, const double* Y, std::vector<double> centre,
         std::vector<double> halfWidth, double theta, std::uint32_t threads);
  void parallelDecompose();
  bool indivisible() const;

  const SPTree* m_parent;
  std::uint32_t m_dimension;
  bool m_isLeaf = true;
  double m_theta;
  std::uint32_t m_childCount;
  std::uint32_t m_threads;
  std::uint64_t m_cumulativeSize = 0;
  std::unique_ptr<std::unique_ptr<SPTree>[]> m_children;
  std::vector<std::uint32_t> m_indices;
  std::vector<double> m_centreOfMass;
  const double* m_data;
  std::vector<double> m_centre;
  std::vector<double> m_halfWidth;
};

}  // namespace TSNE
}  // namespace ZFN_KIB
