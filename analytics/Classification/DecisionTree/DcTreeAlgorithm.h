// The decision-tree algorithm and its three encodings, each mapped here once:
//
//   encoding                                         C4.5  CHAID  CART
//   driver code (entries' DcCreateModelDriver arg)     0     1      2
//   ALGORITHM parameter, DC_CR_TREE_ARGS::algorithm    1     2      3   (the enum's value)
//   split-criterion code (SPLIT_CRITERIA, the tree's
//   and the stored model's algorithm code)            101   102   103 (104 also CART)
#pragma once

#include <cstdint>
#include <optional>

namespace ZFN_KIB {
namespace DT {

enum class DcTreeAlgorithm : std::int32_t { C45 = 1, CHAID = 2, CART = 3 };

// The any-form entries' driver code: the algorithm comes from ALGORITHM.
inline constexpr int kAlgorithmFromParameter = -1;

// Driver code 0, 1, 2 (callers pass only these).
constexpr DcTreeAlgorithm algorithmOfDriverCode(int code) noexcept { return static_cast<DcTreeAlgorithm>(code + 1); }
constexpr int driverCodeOf(DcTreeAlgorithm a) noexcept { return static_cast<int>(a) - 1; }

// ALGORITHM parameter 1, 2, 3 (checked by the parameter reader).
constexpr DcTreeAlgorithm algorithmOfParameter(int value) noexcept { return static_cast<DcTreeAlgorithm>(value); }

// 101 C4.5, 102 CHAID, 103 CART; the tree's criterion code.
constexpr std::int32_t splitCriterionOf(DcTreeAlgorithm a) noexcept { return 100 + static_cast<std::int32_t>(a); }

// The algorithm of a split-criterion code (103 and 104 are CART); none for
// any other code.
constexpr std::optional<DcTreeAlgorithm> algorithmOfSplitCriterion(std::int32_t code) noexcept {
  switch (code) {
    case 101:
      return DcTreeAlgorithm::C45;
    case 102:
      return DcTreeAlgorithm::CHAID;
    case 103:
    case 104:
      return DcTreeAlgorithm::CART;
    default:
      return std::nullopt;
  }
}

constexpr bool isCartCriterion(std::int32_t code) noexcept {
  return algorithmOfSplitCriterion(code) == DcTreeAlgorithm::CART;
}

// "C4.5", "CHAID", "CART".
constexpr const char* algorithmName(DcTreeAlgorithm a) noexcept {
  switch (a) {
    case DcTreeAlgorithm::C45:
      return "C4.5";
    case DcTreeAlgorithm::CHAID:
      return "CHAID";
    case DcTreeAlgorithm::CART:
      return "CART";
  }
  return "UnKnown";
}

}  // namespace DT
}  // namespace ZFN_KIB
