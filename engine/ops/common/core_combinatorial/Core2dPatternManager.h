// Entry point of the two-dimensional pattern search: one manager for a
// largest pattern size and a set of parameters; register every tile size,
// then ask for the best arrangement of a tile in a usable rectangle, or the
// best one of at most a number of tiles. One pattern provider per tile size
// (a tile and its rotation share one). Patterns handed out stay valid for the
// manager's life.
//
// Core2dPatternManagerOnDemand computes patterns when a counted request
// needs them.
#pragma once

#include <map>
#include <memory>

#include "core_combinatorial/Core2dPatternProvider.h"
#include "core_combinatorial/Core2dPatternTypes.h"

namespace CORE {

class Core2dPatternManager {
public:
  CORE_MEMMGR_OPERATORS

  // A new on-demand manager with copies of the size and parameters.
  static std::shared_ptr<Core2dPatternManager> createInstance(const CoreDim2D& maxPatternDims,
                                                              const Core2dPatternParam& params,
                                                              const Core2dPatternComparator& comparator);
  virtual ~Core2dPatternManager() = default;
  Core2dPatternManager(const Core2dPatternManager&) = delete;
  Core2dPatternManager& operator=(const Core2dPatternManager&) = delete;

  // The provider of the (normalised) tile, created and initialised once.
  // Tile sides must be positive (std::invalid_argument otherwise).
  Core2dPatternProvider& emplacePatternProvider(const CoreDim2D& tileDims);
  // The current pattern for the size, nothing computed. A tile never
  // registered raises std::out_of_range ("map::at").
  const Core2dPattern& get2dPattern(const CoreDim2D& usableDims, const CoreDim2D& tileDims) const;
  // The best pattern of at most tileCount tiles (computed as needed).
  const Core2dPattern& get2dPattern(const CoreDim2D& usableDims, const CoreDim2D& tileDims, CoreUInt tileCount);
  const Core2dPatternParam& getPatternParam() const { return m_patternParams; }

protected:
  Core2dPatternManager(const CoreDim2D& maxPatternDims, const Core2dPatternParam& params,
                       const Core2dPatternComparator& comparator);
  virtual void initializePatternProvider(Core2dPatternProvider& provider) = 0;
  virtual void initializeGetPattern(Core2dPatternProvider& provider, Core2dPattern& pattern,
                                    const CoreDim2D& usableDims) = 0;
  Core2dPatternProvider& createPatternProvider(const CoreDim2D& tileDims);
  // Among the provider's patterns inside the usable size with 1..tileCount
  // tiles: the smallest smaller border, then the higher density, then the
  // smaller larger border, then more tiles.
  const Core2dPattern& searchPattern(const CoreDim2D& usableDims, const Core2dPatternProvider& provider,
                                     CoreUInt tileCount) const;

private:
  Core2dPatternComparator m_comparator;
  const CoreDim2D m_maxPatternDims;
  const Core2dPatternParam m_patternParams;
  std::map<CoreDim2D, Core2dPatternProvider, std::less<CoreDim2D>,
           CoreAllocator<std::pair<const CoreDim2D, Core2dPatternProvider>>>
      m_patternsForTileDims;
};

class Core2dPatternManagerOnDemand : public Core2dPatternManager {
public:
  Core2dPatternManagerOnDemand(const CoreDim2D& maxPatternDims, const Core2dPatternParam& params,
                               const Core2dPatternComparator& comparator)
      : Core2dPatternManager(maxPatternDims, params, comparator) {}

protected:
  void initializePatternProvider(Core2dPatternProvider&) override {}
  void initializeGetPattern(Core2dPatternProvider& provider, Core2dPattern&, const CoreDim2D& usableDims) override {
    provider.computeEveryPatternContainedIn(usableDims);
  }
};

// Tiles per area in tenths of a percent (0 for an empty pattern).
CoreUInt computePatternDensity(const Core2dPattern& pattern);
// The smaller / larger of the two borders a pattern size leaves in a usable
// size (compared as unsigned).
CoreUInt getSmallerBorder(const CoreDim2D& patternDims, const CoreDim2D& usableDims);
CoreUInt getLargerBorder(const CoreDim2D& patternDims, const CoreDim2D& usableDims);
// Shrinks a pattern size towards holding tileCount tiles: its short side to
// what the count needs across the long side, at least one tile side.
CoreDim2D reducePatternDimsToTileCount(const CoreDim2D& patternDims, const CoreDim2D& tileDims, CoreInt tileCount);

}  // namespace CORE
