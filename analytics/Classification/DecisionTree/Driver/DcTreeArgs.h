// Settings of one decision-tree training: filled by the training driver from
// the parameter table, copied whole into the grower, each search task and
// the pruning. A plain value; owns nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "Classification/DecisionTree/DcTreeAlgorithm.h"

namespace ZFN_KIB {
namespace DT {

struct DC_CR_TREE_ARGS {
  bool isRegression = true;         // the dependent is continuous
  bool needDiscretization = false;  // C4.5 / CHAID with a continuous column
  DcTreeAlgorithm algorithm = DcTreeAlgorithm::C45;
  std::int32_t discretizationType = 0;  // 0 MDLPC, 1 equal frequency
  std::int32_t pruningMethod = 0;       // 0 reduced error, 1 minimal cost complexity
  std::int32_t threads = 1;
  std::int32_t minRecordsOfLeaf = 0;
  std::int32_t minRecordsOfParent = 1;
  std::int32_t maxDepth = 0;
  std::int32_t maxBranch = 10;
  std::int32_t useSurrogate = 1;
  std::int32_t numClasses = 0;  // 0 for regression
  std::int32_t numRecords = 1;
  double splitThreshold = 1e-5;
  double mergeThreshold = 0.05;
  double percentage = 0.0;  // share of rows kept for growing
  double mccMinAlpha = 0.001;
  double mccEpsilon = 0.0;
  std::int32_t splitCriterion = splitCriterionOf(DcTreeAlgorithm::C45);
};

// Records two leaves of `leaf` records need, computed in 64 bits (a leaf
// minimum near 2^31 would overflow 32) and capped at the largest 32-bit
// count: no node holds more records than that, so the cap changes no tree.
inline std::int32_t twoLeavesRecords(std::int32_t leaf) {
  const std::int64_t two = 2 * static_cast<std::int64_t>(leaf);
  return static_cast<std::int32_t>(std::min<std::int64_t>(two, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace DT
}  // namespace ZFN_KIB
