// Value types of the two-dimensional pattern search: how many identical
// rectangular tiles (either orientation) fit into a usable rectangle, and in
// which arrangement.
//
// CoreDim2D is a (length, width) pair. Core2dPattern is the best arrangement
// known for one usable rectangle and one tile: a block of tiles, or a
// composition of smaller patterns (two parts of a straight cut, five of a
// pinwheel) with bounds on the count. Core2dPatternParam holds the search's
// switches, read from a profile section.
#pragma once

#include <array>
#include <ostream>
#include <vector>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreTypes.h"

namespace CORE {

class CoreDim2D {
public:
  CoreDim2D() = default;
  CoreDim2D(CoreInt length, CoreInt width) : m_v{length, width} {}

  CoreInt& getLength() { return m_v[0]; }
  CoreInt getLength() const { return m_v[0]; }
  CoreInt& getWidth() { return m_v[1]; }
  CoreInt getWidth() const { return m_v[1]; }
  CoreInt getArea() const { return m_v[0] * m_v[1]; }
  CoreInt computeAndGetDimensionalProduct() const { return getArea(); }
  CoreInt getMin() const { return m_v[0] < m_v[1] ? m_v[0] : m_v[1]; }
  CoreInt getMax() const { return m_v[0] < m_v[1] ? m_v[1] : m_v[0]; }
  CoreDim2D getTransposedDims() const { return CoreDim2D(m_v[1], m_v[0]); }
  bool isContainedIn(const CoreDim2D& o) const { return m_v[0] <= o.m_v[0] && m_v[1] <= o.m_v[1]; }

  CoreInt& operator[](std::size_t i) { return m_v[i]; }
  CoreInt operator[](std::size_t i) const { return m_v[i]; }
  auto begin() { return m_v.begin(); }
  auto end() { return m_v.end(); }
  auto begin() const { return m_v.begin(); }
  auto end() const { return m_v.end(); }

  CoreDim2D& operator+=(const CoreDim2D& o) {
    return apply(o, [](CoreInt& a, CoreInt b) { a += b; });
  }
  CoreDim2D& operator-=(const CoreDim2D& o) {
    return apply(o, [](CoreInt& a, CoreInt b) { a -= b; });
  }
  CoreDim2D& operator*=(const CoreDim2D& o) {
    return apply(o, [](CoreInt& a, CoreInt b) { a *= b; });
  }
  CoreDim2D& operator/=(const CoreDim2D& o) {
    return apply(o, [](CoreInt& a, CoreInt b) { a /= b; });
  }
  CoreDim2D& operator+=(CoreInt s) { return *this += CoreDim2D(s, s); }
  CoreDim2D& operator-=(CoreInt s) { return *this -= CoreDim2D(s, s); }
  CoreDim2D& operator*=(CoreInt s) { return *this *= CoreDim2D(s, s); }
  CoreDim2D& operator/=(CoreInt s) { return *this /= CoreDim2D(s, s); }

  bool operator==(const CoreDim2D& o) const { return m_v == o.m_v; }
  bool operator!=(const CoreDim2D& o) const { return m_v != o.m_v; }
  // Length first, then width.
  bool operator<(const CoreDim2D& o) const { return m_v < o.m_v; }

private:
  template <class F>
  CoreDim2D& apply(const CoreDim2D& o, F f) {
    f(m_v[0], o.m_v[0]);
    f(m_v[1], o.m_v[1]);
    return *this;
  }
  std::array<CoreInt, 2> m_v{0, 0};
};

std::wostream& operator<<(std::wostream& os, const CoreDim2D& d);

// Room reserved in every pattern for the parts of a composition.
extern const CoreSizeType MAX_SUBPATTERNS;

class Core2dPattern {
public:
  CORE_MEMMGR_OPERATORS

  // An upper bound not computed yet: (2^64 - 1) / 5 - 2.
  static constexpr CoreUInt UNKNOWN_UPPER_BOUND = 3689348814741910321ull;

  Core2dPattern(const CoreDim2D& maxUsableDims, const CoreDim2D& tileDims);

  // The block arrangement (tiles all one way, the better orientation) and
  // both bounds, once.
  void initialize();
  // After the arrangement changed: terminated once the bounds meet; the
  // area of actualDims again.
  void update();

  CoreInt actualArea = 0;
  CoreDim2D actualDims;  // bounding box of the best arrangement so far
  bool initialized = false;
  CoreUInt lowerBound = 0;  // tiles of the best arrangement so far
  const CoreDim2D maxUsableDims;
  // The parts of a composition (2: straight cut, 5: pinwheel); patterns of
  // the same table. Empty for a block.
  std::vector<const Core2dPattern*, CoreAllocator<const Core2dPattern*>> subPatterns;
  bool terminated = false;
  const CoreDim2D tileDims;
  CoreUInt upperBound = UNKNOWN_UPPER_BOUND;
};

// The strip bound of a usable size for tile side s across and the other side
// t: ((area - unusable corner) / s) / t.
CoreUInt computeStripBound(const CoreDim2D& usable, CoreInt t, CoreInt s);

// Orders sizes by area: true when the left one is larger.
struct Core2dPatternComparator {
  bool operator()(const CoreDim2D& left, const CoreDim2D& right) const { return left.getArea() > right.getArea(); }
};

enum Core2dPatternMode { ON_DEMAND = 1, UP_FRONT = 2 };

class Core2dPatternParam {
public:
  // Defaults (true, true, true, ON_DEMAND, 975), then the section's keys.
  explicit Core2dPatternParam(const CoreChar* section);
  // Reads "bComputeNonGuillotineCuts", "bComputePattern",
  // "bDynamicPatternRuntime" and "nPatternThresholdMinDensity" (0 to 1000)
  // from the current session's profile; absent or out-of-range values leave
  // the field as it is.
  void updateParameters(const CoreChar* section);

  bool bComputeNonGuillotineCuts = true;
  bool bComputePattern = true;  // carried for the caller
  bool bDynamicRuntime = true;  // pinwheels only on small rasters
  Core2dPatternMode mode = ON_DEMAND;
  CoreUInt nPatternThresholdMinDensity = 975;  // tenths of a percent
};

}  // namespace CORE
