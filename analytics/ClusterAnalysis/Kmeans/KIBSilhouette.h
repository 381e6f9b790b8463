// Silhouettes of a clustering of encoded rows (continuous block, one-hot
// block, cluster numbers 0 ... K-1): s(i) = (b - a) / max(a, b), 0 when
// max(a, b) < 1e-8. The exact form takes a and b as mean distances to the
// rows of a cluster (the row itself left out of its own cluster), the
// slight form as distances to the cluster means. Distances by
// DISTANCE_LEVEL 1 to 4 (any other level Euclidean), continuous part plus
// the weighted one-hot part.
#pragma once

#include <cstdint>
#include <vector>

#include <qtk/allocator.h>

namespace ZFN_KIB {

class ClusteringBase;

enum class SilhouetteMethod : int { EXACT = 1, SLIGHT = 2 };

struct SilhouetteSetup {
  std::uint32_t K = 0;
  int distanceLevel = 2;
  double minkowskiPower = 3.0;
  double categoryWeight = 0.707;
  SilhouetteMethod method = SilhouetteMethod::SLIGHT;
  // How the slight form's centres are found: 1 the cluster means; 2 (the
  // cluster modes) and every other value are refused.
  std::uint32_t calcCenterType = 1;
};

class KIBSilhouette {
public:
  using Values = std::vector<double, qtk::stl_allocator<double>>;
  // The row values and the cluster sizes are taken from `allocator`, or
  // without one from the data's allocator.
  KIBSilhouette(const ClusteringBase& data, const std::uint32_t* clusters, const SilhouetteSetup& setup,
                qtk::allocator* allocator = nullptr);
  // The mean silhouette; 0 (and no row values) for K = 1.
  double validate();
  const Values& rowSilhouettes() const noexcept { return m_rows; }

private:
  const ClusteringBase& m_data;
  const std::uint32_t* m_clusters;
  SilhouetteSetup m_setup;
  qtk::allocator& m_alloc;
  Values m_rows;
};

}  // namespace ZFN_KIB
