// The working state of one hierarchical clustering call: the parameters
// (getArgs), the rows copied into a column-major numeric matrix and a
// column-major category-code matrix (readData: INTEGER categories are their
// own codes, text categories get codes by first appearance), the
// normalisation of the numeric columns, the distance array and the merge
// sequence. Every size is 64-bit. Text columns (every text kind) are always
// categorical.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/string.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace Utility {
class DataTableViewBase;
}

// CLUSTER_METHOD: the Lance-Williams update of a merge.
enum class HCLinkage : std::int32_t {
  SINGLE = 1,
  COMPLETE = 2,
  AVERAGE = 3,
  WEIGHTED = 4,
  CENTROID = 5,
  MEDIAN = 6,
  WARD = 7,
};

// NORMALIZE_TYPE of the numeric columns.
enum class HCNormalization : std::int32_t { NONE = 0, Z_SCORE = 1, RANGE_MINUS_ONE_TO_ONE = 2, RANGE_ZERO_TO_ONE = 3 };

// DISTANCE_FUNC 5 is refused (no distance has that code here).
constexpr std::int32_t kHCRefusedDistance = 5;

// A vector of the run's allocator.
template <class T>
using HcVector = std::vector<T, qtk::stl_allocator<T>>;

struct HClustering {
  // Every list and the category set in `allocator` (the run's named node).
  explicit HClustering(qtk::allocator& allocator)
      : ids(qtk::stl_allocator<qtk::string>(allocator)),
        first(qtk::stl_allocator<std::int32_t>(allocator)),
        second(qtk::stl_allocator<std::int32_t>(allocator)),
        distance(qtk::stl_allocator<double>(allocator)),
        assignment(qtk::stl_allocator<std::int32_t>(allocator)),
        categorical(qtk::stl_allocator<std::uint64_t>(allocator)),
        numeric(qtk::stl_allocator<double>(allocator)),
        codes(qtk::stl_allocator<std::int32_t>(allocator)),
        distances(qtk::stl_allocator<double>(allocator)) {}

  // Reads every parameter but EXCLUDED_FEATURE from the view's columns and
  // the parameter table; checks the distance rules.
  void getArgs(const Utility::DataTableViewBase& data, const KoltCommonObjects::InternalTable* params);
  // IDs as texts, the numeric and category-code matrices (the matrices in
  // `allocator`).
  void readData(const Utility::DataTableViewBase& data, qtk::allocator& allocator);
  // The numeric columns by NORMALIZE_TYPE (a constant column becomes 0).
  void normalize();
  // Bytes of the largest set of arrays the call holds at once.
  long double workingBytes() const;

  HcVector<qtk::string> ids;
  HcVector<std::int32_t> first, second;
  HcVector<double> distance;
  HcVector<std::int32_t> assignment;
  std::set<std::uint64_t, std::less<std::uint64_t>, qtk::stl_allocator<std::uint64_t>>
      categorical;  // view column positions
  // n x p and n x q, column-major, in the run's allocator (readData)
  HcVector<double> numeric;
  HcVector<std::int32_t> codes;
  // n (n - 1) / 2, condensed upper triangle, in the run's allocator
  HcVector<double> distances;

  std::int32_t clusterNumber = 1;
  std::uint32_t threads = 1;
  HCLinkage linkage = HCLinkage::CENTROID;
  std::int32_t distanceCode = 8;
  HCNormalization normalization = HCNormalization::NONE;
  double distanceDimension = 3.0;
  double categoryWeight = 1.0;
  std::uint64_t n = 0, p = 0, q = 0;
};

}  // namespace ZFN_KIB
