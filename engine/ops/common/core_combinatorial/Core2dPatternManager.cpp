/*
 * Keeps one pattern provider per tile size in a map and answers pattern requests from it. Public
 * calls normalise the tile first, so both orientations reach the same provider. A tile has to be
 * registered with emplacePatternProvider before get2dPattern, which only looks it up. A counted
 * request has the derived class prepare the patterns, then returns the one at the usable size or,
 * if that holds too many tiles, the result of searchPattern.
 */
#include "core_combinatorial/Core2dPatternManager.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace CORE {

namespace PatternManagerDetail {
// Puts the longer side first: 2 x 3 becomes 3 x 2, and both use one map key.
CoreDim2D normalised(const CoreDim2D& tile) {
  return tile.getLength() < tile.getWidth() ? tile.getTransposedDims() : tile;
}
}  // namespace PatternManagerDetail

using PatternManagerDetail::normalised;

std::shared_ptr<Core2dPatternManager> Core2dPatternManager::createInstance(const CoreDim2D& maxPatternDims,
                                                                           const Core2dPatternParam& params,
                                                                           const Core2dPatternComparator& comparator) {
  return std::allocate_shared<Core2dPatternManagerOnDemand>(CoreAllocator<Core2dPatternManagerOnDemand>(),
                                                            maxPatternDims, params, comparator);
}

// Providers keep references to m_comparator and m_patternParams. The map is declared after both
// and so destroyed before them, which keeps those references valid for each provider's whole life.
Core2dPatternManager::Core2dPatternManager(const CoreDim2D& maxPatternDims, const Core2dPatternParam& params,
                                           const Core2dPatternComparator& comparator)
    : m_comparator(comparator), m_maxPatternDims(maxPatternDims), m_patternParams(params) {}

Core2dPatternProvider& Core2dPatternManager::createPatternProvider(const CoreDim2D& tileDims) {
  auto found = m_patternsForTileDims.find(tileDims);
  if (found != m_patternsForTileDims.end()) return found->second;
  // A negative side would make makePositiveCombinations index past its array, since v - l then
  // exceeds v.
  if (tileDims.getLength() <= 0 || tileDims.getWidth() <= 0)
    throw std::invalid_argument("pattern tile sides must be positive");
  const Core2dPatternRaster x = makePositiveCombinations(m_maxPatternDims.getLength(), tileDims);
  const Core2dPatternRaster y = makePositiveCombinations(m_maxPatternDims.getWidth(), tileDims);
  // Built in place because a provider cannot be copied. Map nodes do not move, so the returned
  // reference survives later insertions.
  auto [it, inserted] = m_patternsForTileDims.try_emplace(tileDims, x, y, tileDims, m_patternParams, m_comparator);
  (void)inserted;
  return it->second;
}

Core2dPatternProvider& Core2dPatternManager::emplacePatternProvider(const CoreDim2D& tileDims) {
  const CoreDim2D tile = normalised(tileDims);
  // Checked here too, because createPatternProvider does not tell a new provider from an existing
  // one and initialisation must not be repeated.
  auto found = m_patternsForTileDims.find(tile);
  if (found != m_patternsForTileDims.end()) return found->second;
  Core2dPatternProvider& p = createPatternProvider(tile);
  initializePatternProvider(p);
  return p;
}

const Core2dPattern& Core2dPatternManager::get2dPattern(const CoreDim2D& usableDims, const CoreDim2D& tileDims) const {
  return m_patternsForTileDims.at(normalised(tileDims))[usableDims];
}

const Core2dPattern& Core2dPatternManager::get2dPattern(const CoreDim2D& usableDims, const CoreDim2D& tileDims,
                                                        CoreUInt tileCount) {
  Core2dPatternProvider& provider = m_patternsForTileDims.at(normalised(tileDims));
  Core2dPattern& pattern = provider[usableDims];
  initializeGetPattern(provider, pattern, usableDims);
  if (tileCount >= pattern.lowerBound) return pattern;
  return searchPattern(usableDims, provider, tileCount);
}

const Core2dPattern& Core2dPatternManager::searchPattern(const CoreDim2D& usableDims,
                                                         const Core2dPatternProvider& provider,
                                                         CoreUInt tileCount) const {
  const Core2dPattern* best = nullptr;
  // (smaller border, -density, larger border, -tiles): smaller is preferred.
  CoreUInt bestSmall = CORESIZETYPE_MAX, bestDensity = 0, bestLarge = 0, bestTiles = 0;
  for (CoreInt x : provider.getRasterX()) {
    if (x > usableDims.getLength()) break;
    for (CoreInt y : provider.getRasterY()) {
      if (y > usableDims.getWidth()) break;
      const Core2dPattern& c = provider[CoreDim2D(x, y)];
      if (c.lowerBound == 0) continue;
      if (c.lowerBound > tileCount) break;
      const CoreUInt small = getSmallerBorder(c.actualDims, usableDims);
      const CoreUInt large = getLargerBorder(c.actualDims, usableDims);
      const CoreUInt density = computePatternDensity(c);
      bool replace;
      // The tighter side decides first: in a usable 10 x 10, a 10 x 6 pattern has borders 0 and 4
      // and beats a 9 x 9 one with borders 1 and 1, whatever their densities.
      if (small != bestSmall)
        replace = small < bestSmall;
      else if (density != bestDensity)
        replace = density > bestDensity;
      else if (large != bestLarge)
        replace = large < bestLarge;
      else
        replace = c.lowerBound > bestTiles;
      if (!best) replace = true;
      if (replace) {
        best = &c;
        std::tie(bestSmall, bestDensity, bestLarge, bestTiles) = std::make_tuple(small, density, large, c.lowerBound);
      }
    }
  }
  // Returns the cell at the winner's used size, not the winner's own cell: a winner in cell 10 x
  // 10 that uses 9 x 10 yields cell 9 x 10. If no cell holds 1..tileCount tiles, as with a count
  // of 0, the 0 x 0 cell is returned.
  return best ? provider[best->actualDims] : provider[CoreDim2D(0, 0)];
}

CoreUInt computePatternDensity(const Core2dPattern& pattern) {
  if (pattern.actualArea == 0) return 0;
  // Multiplies before dividing to keep the fraction: 4 tiles of 3 x 2 in an area of 25 give 24000
  // / 25 = 960.
  return pattern.lowerBound * 1000u * CoreUInt(pattern.tileDims.getArea()) / CoreUInt(pattern.actualArea);
}

CoreUInt getSmallerBorder(const CoreDim2D& patternDims, const CoreDim2D& usableDims) {
  return std::min(CoreUInt(usableDims.getLength() - patternDims.getLength()),
                  CoreUInt(usableDims.getWidth() - patternDims.getWidth()));
}

CoreUInt getLargerBorder(const CoreDim2D& patternDims, const CoreDim2D& usableDims) {
  return std::max(CoreUInt(usableDims.getLength() - patternDims.getLength()),
                  CoreUInt(usableDims.getWidth() - patternDims.getWidth()));
}

CoreDim2D reducePatternDimsToTileCount(const CoreDim2D& patternDims, const CoreDim2D& tileDims, CoreInt tileCount) {
  const CoreInt shortTile = tileDims.getMin(), longTile = tileDims.getMax();
  CoreDim2D r = patternDims;
  const bool lengthIsShort = r.getLength() < r.getWidth();
  CoreInt& shortSide = lengthIsShort ? r.getLength() : r.getWidth();
  CoreInt& longSide = lengthIsShort ? r.getWidth() : r.getLength();
  // Rounds down. For a 20 x 10 pattern and 3 x 2 tiles, a count of 10 needs 60 / 20 = 3, giving 20
  // x 3. A count of 5 needs 1, below the tile's 2, so the result is one row of 3 * min(6, 5) = 15
  // by 2.
  const CoreInt needed = longSide == 0 ? 0 : tileDims.getLength() * tileDims.getWidth() * tileCount / longSide;
  if (needed < shortTile) {
    shortSide = shortTile;
    longSide = longTile * std::min(longSide / longTile, tileCount);
  } else {
    shortSide = needed;
    if (needed == shortTile) longSide = longTile * std::min(longSide / longTile, tileCount);
  }
  return r;
}

}  // namespace CORE
