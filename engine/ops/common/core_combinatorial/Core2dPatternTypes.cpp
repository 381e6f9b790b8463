/*
 * Finds the starting block arrangement of a pattern and brackets its tile count between two
 * bounds. The constructor stores the two sizes, and initialize() derives the counts once. Later
 * changes to the public fields are followed by update(), which settles the flag and the area. The
 * parameter class overlays profile values on its defaults.
 */
#include "core_combinatorial/Core2dPatternTypes.h"

#include <algorithm>

#include "core_supervisor/CoreOptions.h"
#include "core_supervisor/CoreProfileHelpers.h"

namespace CORE {

const CoreSizeType MAX_SUBPATTERNS = 5;

std::wostream& operator<<(std::wostream& os, const CoreDim2D& d) {
  return os << L'(' << d.getLength() << L", " << d.getWidth() << L')';
}

Core2dPattern::Core2dPattern(const CoreDim2D& maxUsable, const CoreDim2D& tile)
    : maxUsableDims(maxUsable), tileDims(tile) {
  subPatterns.reserve(std::size_t(MAX_SUBPATTERNS));
}

// Both divisions round down and their order matters. Usable 5 x 5, s = 3, t = 2: a = b = 2 and 4 >
// 3, so the corner is 1 * 1, and 24 / 3 / 2 = 4.
CoreUInt computeStripBound(const CoreDim2D& usable, CoreInt t, CoreInt s) {
  const CoreInt L = usable.getLength(), W = usable.getWidth();
  const CoreInt a = L % s, b = W % s;
  const CoreInt unusable = a + b > s ? (s - a) * (s - b) : a * b;
  return CoreUInt(((L * W - unusable) / s) / t);
}

void Core2dPattern::initialize() {
  if (initialized) return;
  const CoreInt L = maxUsableDims.getLength(), W = maxUsableDims.getWidth();
  const CoreInt l = tileDims.getLength(), w = tileDims.getWidth();
  const CoreInt straight = (L / l) * (W / w);
  const CoreInt rotated = (L / w) * (W / l);
  // On equal counts the way with the thinner leftover strip wins, and a second tie goes to
  // straight.
  const bool isStraight =
      straight > rotated || (straight == rotated && std::min(L % l, W % w) <= std::min(L % w, W % l));
  if (isStraight) {
    lowerBound = CoreUInt(straight);
    actualDims = CoreDim2D(L - L % l, W - W % w);
  } else {
    lowerBound = CoreUInt(rotated);
    actualDims = CoreDim2D(L - L % w, W - W % l);
  }
  // The strip bound can be positive where nothing fits: usable 1 x 10 with tile 2 x 2 gives 2.
  // Setting 0 makes the bounds meet.
  if (lowerBound == 0) {
    upperBound = 0;
  } else {
    upperBound = std::min(computeStripBound(maxUsableDims, w, l), computeStripBound(maxUsableDims, l, w));
    actualArea = actualDims.getArea();
  }
  initialized = true;
  terminated = lowerBound == upperBound;
}

void Core2dPattern::update() {
  if (upperBound == lowerBound) terminated = true;
  actualArea = actualDims.getArea();
}

Core2dPatternParam::Core2dPatternParam(const CoreChar* section) { updateParameters(section); }

void Core2dPatternParam::updateParameters(const CoreChar* section) {
  const CoreOptions& profile = currentProfile();
  bComputeNonGuillotineCuts = profile.getProfileValue(section, L"bComputeNonGuillotineCuts", bComputeNonGuillotineCuts);
  bComputePattern = profile.getProfileValue(section, L"bComputePattern", bComputePattern);
  bDynamicRuntime = profile.getProfileValue(section, L"bDynamicPatternRuntime", bDynamicRuntime);
  const CoreInt density = profile.getProfileValue(section, L"nPatternThresholdMinDensity",
                                                  CoreInt(nPatternThresholdMinDensity), -COREINT_MAX, COREINT_MAX);
  // A negative value wraps to a huge unsigned one, so this single comparison rejects both ends.
  if (CoreUInt(density) <= 1000) nPatternThresholdMinDensity = CoreUInt(density);
}

}  // namespace CORE
