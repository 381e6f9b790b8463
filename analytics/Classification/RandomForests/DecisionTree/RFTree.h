// The trees of a random forest: split predicates, nodes, the arguments of a
// run, growing one tree on its bootstrap sample (Gini or squared-error
// splits over TRY_NUM random candidate fields per node) and routing a row
// down a grown tree.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "Classification/RandomForests/DataContainer/RFData.h"
#include "Utilities/ColumnEncoding/SimpleVectorMem.h"

namespace ZFN_KIB {
namespace rf {

struct RFTreeArgs {
  std::int32_t seed = 0;
  std::int32_t numClasses = 0;  // 0: regression
  std::uint32_t numRows = 0;
  std::uint32_t sampleSize = 0;
  std::int32_t threadNum = 1;
  std::int32_t treesNum = 0;
  std::int32_t tryNum = 1;
  std::int32_t nodeSize = 1;
  std::int32_t maxDepth = 0;
  double splitThreshold = 0.0;
};

// The predicate a row must satisfy to enter a node. `field` indexes
// RFData::features (the column position of the feature).
struct RFPredicate {
  enum class Op { True, LessThan, GreaterOrEqual, Equal, In };
  explicit RFPredicate(qtk::allocator& a) : codes(a) {}
  Op op = Op::True;
  std::int32_t field = -1;
  double threshold = 0.0;  // LessThan, GreaterOrEqual
  qtk::vector<int> codes;  // Equal (one code), In (ascending)

  // Categorical test: 1 true, 0 false, -1 unknown (negative code).
  int test(int code) const;
  // Continuous test: a NaN is not less than anything.
  int test(double value) const;
  bool accepts(const RFData& data, std::uint32_t row) const;
};

// A node, its texts and lists, and its children live in the allocator it
// is made in (kibNewIn: the run's).
struct RFNode {
  explicit RFNode(qtk::allocator& a) : score("UNKNOW", a), predicate(a), classCounts(a) {}
  std::int32_t count = 0;  // weight of the node's rows (bootstrap multiplicities)
  std::int32_t depth = 0;
  double mean = 0.0;  // regression
  qtk::string score;  // label of the predicted class, or the mean as text
  RFPredicate predicate;
  qtk::vector<std::uint32_t> classCounts;  // classification
  std::uint32_t predicted = 0;
  KibInPtr<RFNode> children[2];

  bool split() const noexcept { return children[0] != nullptr; }
};

struct RFTree {
  explicit RFTree(qtk::allocator& a) : classCounts(a), classProbs(a) {}
  KibInPtr<RFNode> root;
  std::int32_t deepest = 0;
  std::int32_t nodeCount = 1;
  qtk::vector<std::uint32_t> classCounts;  // bootstrap weight per class
  qtk::vector<double> classProbs;          // prior or sample frequency per class
};

// What every tree of a run reads (shared, read-only while trees grow).
struct RFGrowInputs {
  const RFData* data = nullptr;
  const RFTreeArgs* args = nullptr;
  // Per valid feature (position in RFData::valid): all rows ordered by value
  // (continuous fields), empty for categorical fields.
  const qtk::vector<qtk::vector<std::uint32_t>>* sorted = nullptr;
  const qtk::vector<double>* weights = nullptr;  // cumulative, last 1; empty: unweighted
  const RFGroups* classRows = nullptr;
  const std::map<std::uint32_t, std::uint32_t>* strata = nullptr;  // used when hasStrata
  bool hasStrata = false;
  const std::map<std::uint32_t, double>* priors = nullptr;  // empty: sample frequencies
  // Told the heap bytes of every node a tree grows (nodeBytes), before the
  // tree grows on from it; it raises to refuse the forest's memory.
  const std::function<void(std::uint64_t)>* charge = nullptr;
  // Holds the trees, their nodes and a tree's draws, rows and lists while
  // it grows (the run's allocator).
  qtk::allocator* allocator = &qtk::allocator::adaptor_allocator();
};

// The heap bytes a block of `bytes` bytes takes (the allocator's header, its
// 16-byte steps, 32 bytes at least; 0 for none).
inline std::uint64_t rfHeapBytes(std::uint64_t bytes) {
  return bytes == 0 ? 0 : std::max<std::uint64_t>(32, (bytes + 8 + 15) / 16 * 16);
}
// The heap bytes of one node with its class counts, split codes and score.
std::uint64_t nodeBytes(const RFNode& node);

// The generator of tree i: SEED + i (clock seconds + i when SEED is 0).
std::uint64_t treeSeed(std::int32_t seed, std::uint32_t treeIndex);

// Draw counts of the bootstrap sample (one per row), from `generator`.
qtk::vector<std::uint32_t> bootstrap(const RFGrowInputs& in, qtk::rng_48& generator);

// Grows tree `treeIndex`; adds its split gains to `importance` (indexed by
// field id) and, when `oobMarker` is given, marks the rows it did not draw.
KibInPtr<RFTree> growTree(const RFGrowInputs& in, std::uint32_t treeIndex, qtk::vector<double>& importance,
                          qtk::vector<char>* oobMarker);

// The node a row reaches: the first child whose predicate holds, down to a
// leaf (or a split node none of whose children takes the row).
const RFNode* retrieveNode(const RFNode* node, const RFData& data, std::uint32_t row);

// Gini index and mass of a set: p_j = n_j * w_j / N_j (0 when N_j = 0),
// M = sum p_j, G = max(0, 1 - sum (p_j / M)^2); {1, 0} without classes.
std::pair<double, double> giniIndex(const double* counts, const qtk::vector<std::uint32_t>& classCounts,
                                    const qtk::vector<double>& classWeights);

}  // namespace rf
}  // namespace ZFN_KIB
