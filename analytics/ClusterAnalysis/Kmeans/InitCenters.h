// Initial centres of the partition clustering engine, by INIT_TYPE:
// 1 the first K rows; 2 each centre the mean of K - 1 rows drawn with
// replacement; 3 K distinct rows drawn without replacement; 4 (and any
// other value) a random first row, then repeatedly the pool row with the
// largest summed distance to the centres so far, each chosen centre taking
// its nearest rows out of the pool. Random draws come from the host's
// Mersenne Twister seeded from the host's microsecond clock.
#pragma once

#include <cstdint>
#include <vector>

namespace ZFN_KIB {

class ClusteringBase;
struct PartitionControl;

// Fills centres (K x (d + W) doubles) from the data of `data`.
void chooseClusterInitCenters(const ClusteringBase& data, const PartitionControl& ctrl, std::vector<double>& centres);

}  // namespace ZFN_KIB
