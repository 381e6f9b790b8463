/*
 * Builds the pattern table of one tile and fills it by dynamic programming. The constructor lays
 * out a row per raster length and a cell per raster width. computeEveryPatternContainedIn then
 * visits cells in growing size, and for each one the guillotine and pinwheel searches propose part
 * sizes to evaluate, which stores a composition in the cell when it is an improvement. Parts are
 * cells of the same table held by pointer, so smaller cells must be finished first and the table
 * must not be resized after construction.
 */
#include "core_combinatorial/Core2dPatternProvider.h"

#include <algorithm>
#include <cmath>

namespace CORE {

Core2dPatternRaster makePositiveCombinations(CoreInt max, const CoreDim2D& tile) {
  // The sums i * l + j * w that stay within max, found by one pass over the
  // lengths (a length is a sum when it is l or w more than one) rather than
  // by listing every (i, j): the same values in linear time.
  Core2dPatternRaster raster;
  // Even a negative maximum yields the value 0, so a table built from the raster has a first row
  // and column.
  if (max < 0) return Core2dPatternRaster{0};
  const CoreInt l = tile.getLength(), w = tile.getWidth();
  std::vector<char, CoreAllocator<char>> reachable(std::size_t(max) + 1, 0);
  // Zero seeds the pass. With sides 5 and 3 and max 10 the result is 0, 3, 5, 6, 8, 9, 10; 7 is
  // left out because neither 7 - 5 = 2 nor 7 - 3 = 4 is reachable.
  reachable[0] = 1;
  for (CoreInt v = 1; v <= max; ++v)
    reachable[std::size_t(v)] = (v >= l && reachable[std::size_t(v - l)]) || (v >= w && reachable[std::size_t(v - w)]);
  for (CoreInt v = 0; v <= max; ++v)
    if (reachable[std::size_t(v)]) raster.push_back(v);
  return raster;
}

// ---------------------------------------------------------------- reduced raster points

CoreRasterIteratorReduced::CoreRasterIteratorReduced(const Core2dPatternRaster& raster, CoreInt bound)
    : CoreRasterIterator(raster, 0), m_nMaxIndex(0), m_nProjectedIndex(0), m_nRasterBound(bound) {
  // Finds the position of the largest raster value within the bound. Iteration ends on reaching
  // it, so the bound's own position is never offered as a cut.
  CoreSizeType h = raster.empty() ? 0 : raster.size() - 1;
  while (h > 0 && raster[std::size_t(h)] > bound) --h;
  m_nMaxIndex = h;
  m_nProjectedIndex = h;
  ++*this;
}

// Walks the projected index down, which widens the room left beside r[p], and moves on to the
// largest raster value fitting that room. Steps that do not advance are skipped, so values do not
// repeat. For raster 0, 3, 5, 6, 8, 9, 10 and bound 10 the values are 3, 5, 6; 8 and 9 never
// appear, as what they leave is below the smallest side.
CoreInt CoreRasterIteratorReduced::operator++() {
  const Core2dPatternRaster& r = *m_raster;
  while (m_nCurrentIndex < m_nMaxIndex && m_nProjectedIndex > 0) {
    --m_nProjectedIndex;
    const CoreInt room = m_nRasterBound - r[std::size_t(m_nProjectedIndex)];
    if (m_nCurrentIndex + 1 < r.size() && r[std::size_t(m_nCurrentIndex + 1)] <= room) {
      while (m_nCurrentIndex + 1 < r.size() && r[std::size_t(m_nCurrentIndex + 1)] <= room) ++m_nCurrentIndex;
      return r[std::size_t(m_nCurrentIndex)];
    }
  }
  // Nothing left: past the bound's position.
  m_nCurrentIndex = std::max(m_nCurrentIndex, m_nMaxIndex);
  return r.empty() ? 0 : r[std::size_t(std::min<CoreSizeType>(m_nCurrentIndex, r.size() - 1))];
}

// ---------------------------------------------------------------- cutters

CoreDim2D Core2dPatternCutterGuillotine::computeActualDimsUsingSubPatterns(const Core2dPatternPointers& parts) const {
  // Sizes add up along the cut dimension and the largest counts across it: actual sizes 3 x 4 and
  // 2 x 5 joined along the length give 5 x 5.
  CoreDim2D box(0, 0);
  for (const Core2dPattern* p : parts) {
    getCutDim(box) += getCutDim(p->actualDims);
    getUncutDim(box) = std::max(getUncutDim(box), getUncutDim(p->actualDims));
  }
  return box;
}

const Core2dPatternRaster& Core2dPatternCutterHorizontal::getRaster(const Core2dPatternProvider& p) const {
  return p.getRasterY();
}

const Core2dPatternRaster& Core2dPatternCutterVertical::getRaster(const Core2dPatternProvider& p) const {
  return p.getRasterX();
}

// Each sum is a row or column of parts that a straight line through the wheel crosses: two along
// either edge, three through the centre. The longest on each axis sets the box.
CoreDim2D Core2dPatternCutterPinwheel::computeActualDimsUsingSubPatterns(const Core2dPatternPointers& parts) const {
  auto len = [&](int i) { return parts[std::size_t(i)]->actualDims.getLength(); };
  auto wid = [&](int i) { return parts[std::size_t(i)]->actualDims.getWidth(); };
  const CoreInt length = std::max({CoreInt(0), len(0) + len(1), len(0) + len(2) + len(4), len(4) + len(3)});
  const CoreInt width = std::max({CoreInt(0), wid(3) + wid(0), wid(1) + wid(2) + wid(3), wid(1) + wid(4)});
  return CoreDim2D(length, width);
}

// ---------------------------------------------------------------- provider

Core2dPatternProvider::Core2dPatternProvider(const Core2dPatternRaster& rasterX, const Core2dPatternRaster& rasterY,
                                             const CoreDim2D& tileDims, const Core2dPatternParam& params,
                                             const Core2dPatternComparator& comparator)
    : SparseVectorBeta<Core2dPatternRow>(rasterX),
      m_comparator(comparator),
      m_patternParams(params),
      m_rasterX(rasterX),
      m_rasterY(rasterY),
      m_tileDims(tileDims) {
  // A temporary row that only builds the index map of rasterY, which the table's rows then share.
  const Core2dPatternRow yIndex(rasterY);
  auto& rows = data();
  rows.reserve(rasterX.size());
  for (CoreInt x : rasterX) {
    rows.emplace_back(yIndex.indices());
    auto& row = rows.back().data();
    row.reserve(rasterY.size());
    for (CoreInt y : rasterY) row.emplace_back(CoreDim2D(x, y), tileDims);
  }
}

Core2dPattern& Core2dPatternProvider::operator[](const CoreDim2D& usable) {
  // The base operator is named explicitly because the overloads taking a CoreDim2D hide it.
  return SparseVectorBeta<Core2dPatternRow>::operator[](usable.getLength())[usable.getWidth()];
}

const Core2dPattern& Core2dPatternProvider::operator[](const CoreDim2D& usable) const {
  return SparseVectorBeta<Core2dPatternRow>::operator[](usable.getLength())[usable.getWidth()];
}

bool Core2dPatternProvider::evaluate(const CoreDim2D* parts, std::size_t nParts, Core2dPattern& pattern,
                                     const Core2dPatternCutter& cutter) {
  Core2dPatternPointers subs;
  subs.reserve(nParts);
  CoreUInt n = 0;
  for (std::size_t i = 0; i < nParts; ++i) {
    const Core2dPattern& p = (*this)[parts[i]];
    n += p.lowerBound;
    subs.push_back(&p);
  }
  // Fewer tiles can never replace the current composition, so the box is not computed.
  if (n < pattern.lowerBound) return pattern.terminated;
  const CoreDim2D box = cutter.computeActualDimsUsingSubPatterns(subs);
  const CoreUInt tileArea = CoreUInt(m_tileDims.getArea());
  // The density test is cross-multiplied to avoid dividing by the box area: 4 tiles of 3 x 2 in a
  // 5 x 5 box give 24000 against 25 times the threshold, so thresholds up to 960 pass.
  const bool denseEnough =
      tileArea * 1000u * n >= CoreUInt(box.getArea()) * m_patternParams.nPatternThresholdMinDensity;
  // With equal tile counts the comparator decides between the current box and the new one.
  const bool better = n > pattern.lowerBound || m_comparator(pattern.actualDims, box);
  if (denseEnough && better) {
    pattern.lowerBound = n;
    pattern.actualDims = box;
    pattern.subPatterns.assign(subs.begin(), subs.end());
    pattern.update();
  }
  return pattern.terminated;
}

bool Core2dPatternProvider::guillotineSearch(Core2dPattern& pattern, const Core2dPatternCutterGuillotine& cutter) {
  const CoreDim2D usable = pattern.maxUsableDims;
  const CoreInt D = cutter.getCutDim(usable);
  for (CoreRasterIteratorReduced it(cutter.getRaster(*this), D); it.ok(); ++it) {
    const CoreInt v = it.value();
    // Beyond half the side the same two parts would return in swapped order. For D = 10 and sides
    // 5 and 3 the cuts tried are 3 + 7 and 5 + 5; the part of 7 is looked up as raster value 6.
    if (v > D / 2) break;
    const CoreDim2D parts[2] = {cutter.createSubPatternDims(v, usable), cutter.createSubPatternDims(D - v, usable)};
    if (evaluate(parts, 2, pattern, cutter)) return true;
  }
  return false;
}

bool Core2dPatternProvider::pinwheelSearch(Core2dPattern& pattern) {
  static const Core2dPatternCutterPinwheel pinwheel;
  const CoreInt L = pattern.maxUsableDims.getLength(), W = pattern.maxUsableDims.getWidth();
  for (CoreRasterIteratorReduced x1it(m_rasterX, L); x1it.ok() && x1it.value() <= L / 2; ++x1it) {
    const CoreInt x1 = x1it.value();
    // Copying the iterator keeps its projection state, so x2 continues from x1 and is strictly
    // larger.
    CoreRasterIteratorReduced x2it = x1it;
    for (++x2it; x2it.ok() && x1 + x2it.value() <= L; ++x2it) {
      const CoreInt x2 = x2it.value();
      for (CoreRasterIteratorReduced y1it(m_rasterY, W); y1it.ok() && y1it.value() < W; ++y1it) {
        const CoreInt y1 = y1it.value();
        CoreRasterIteratorReduced y2it = y1it;
        for (++y2it; y2it.ok(); ++y2it) {
          const CoreInt y2 = y2it.value();
          // A half turn maps x1, x2 to L - x2, L - x1, and likewise for y, so one wheel of each
          // such pair has x1 + x2 <= L and the loops try only that one. When the sum equals L both
          // qualify, and the y sums break the tie. In 5 x 5, x1 = y1 = 2 and x2 = y2 = 3 pass,
          // giving four parts of 2 x 3 or 3 x 2 around a 1 x 1 centre.
          if (!(x1 + x2 < L || y1 + y2 <= W)) continue;
          const CoreDim2D parts[5] = {CoreDim2D(x1, W - y1), CoreDim2D(L - x1, W - y2), CoreDim2D(x2 - x1, y2 - y1),
                                      CoreDim2D(x2, y1), CoreDim2D(L - x2, y2)};
          if (evaluate(parts, 5, pattern, pinwheel)) return true;
        }
      }
    }
  }
  return false;
}

bool Core2dPatternProvider::hasTimeForPinwheels(const CoreDim2D& usable) const {
  if (!m_patternParams.bComputeNonGuillotineCuts) return false;
  if (!m_patternParams.bDynamicRuntime) return true;
  const CoreSizeType row = positionOf(usable.getLength());
  const CoreSizeType col = data().empty() ? 0 : data().front().positionOf(usable.getWidth());
  const double n = double(std::max(row, col));
  // Position 0 gives a logarithm of minus infinity and passes the first test. Position 9 gives 4 *
  // 2.197 = 8.79 and passes; position 10 gives 9.21 and does not.
  return std::log(n) < 1.0 || 4.0 * std::log(n) < 8.922658299524402;
}

Core2dPattern& Core2dPatternProvider::compute2dPatternInternal(const CoreDim2D& usable) {
  static const Core2dPatternCutterHorizontal horizontal;
  static const Core2dPatternCutterVertical vertical;
  Core2dPattern& pattern = (*this)[usable];
  pattern.initialize();
  if (pattern.terminated) return pattern;
  guillotineSearch(pattern, horizontal);
  guillotineSearch(pattern, vertical);
  // The pinwheel search has four nested loops, so it comes last and is skipped if the cuts already
  // terminated the pattern.
  if (!pattern.terminated && m_patternParams.bComputeNonGuillotineCuts &&
      (!m_patternParams.bDynamicRuntime || hasTimeForPinwheels(pattern.maxUsableDims)))
    pinwheelSearch(pattern);
  // Set even if no search stopped early, so that compute2dPattern does not overwrite this cell
  // when it later handles the twin.
  pattern.terminated = true;
  return pattern;
}

Core2dPattern& Core2dPatternProvider::compute2dPattern(const CoreDim2D& usable) {
  Core2dPattern& p = compute2dPatternInternal(usable);
  const CoreInt L = p.maxUsableDims.getLength(), W = p.maxUsableDims.getWidth();
  // The twin exists only if both swapped sides lie within the other raster; otherwise the clamped
  // lookup would return an unrelated cell. With rasters up to 20 and 10, cell 15 x 5 has no twin,
  // as 15 exceeds 10.
  if (m_rasterX.empty() || m_rasterY.empty() || W > m_rasterX.back() || L > m_rasterY.back()) return p;
  Core2dPattern& t = (*this)[p.maxUsableDims.getTransposedDims()];
  if (t.terminated || &t == &p) return p;
  t.actualArea = p.actualArea;
  t.actualDims = p.actualDims.getTransposedDims();
  t.initialized = true;
  t.lowerBound = p.lowerBound;
  t.terminated = p.terminated;
  t.upperBound = p.upperBound;
  t.subPatterns.clear();
  // The twin must refer to the transposed cells of the parts, found by their usable sizes rather
  // than their actual ones.
  for (const Core2dPattern* s : p.subPatterns) t.subPatterns.push_back(&(*this)[s->maxUsableDims.getTransposedDims()]);
  if (t.subPatterns.size() == 5) {
    // Keeps the pinwheel's bounding-box rule true for the mirrored parts.
    const Core2dPatternPointers old(t.subPatterns.begin(), t.subPatterns.end());
    // Transposing turns the wheel's handedness, so the roles change: old part 1 becomes part 0, 4
    // becomes 1, 0 becomes 3 and 3 becomes 4. The old width sums, such as parts 1 and 4, then
    // appear as length sums of parts 0 and 1.
    const int order[5] = {1, 4, 2, 0, 3};
    for (int i = 0; i < 5; ++i) t.subPatterns[std::size_t(i)] = old[std::size_t(order[i])];
  }
  return p;
}

void Core2dPatternProvider::computeEveryPatternContainedIn(const CoreDim2D& maxDims) {
  auto lastPosition = [](const Core2dPatternRaster& r, CoreInt bound) -> CoreSizeType {
    // Also covers a bound below the first positive raster value, including a negative one, which
    // maps to position 0.
    if (r.size() < 2 || bound < r[1]) return 0;
    return CoreSizeType(std::upper_bound(r.begin(), r.end(), bound) - r.begin()) - 1;
  };
  const CoreSizeType i = lastPosition(m_rasterX, maxDims.getLength());
  const CoreSizeType j = lastPosition(m_rasterY, maxDims.getWidth());
  // The outer loop follows the side with more positions, and the inner one stops at the diagonal.
  // Cells beyond it are filled as twins: with i = 2 and j = 4, cell (2, 1) comes from (1, 2). This
  // order finishes the parts of a cell, directly or as twins, before the cell itself.
  if (i < j) {
    for (CoreSizeType k = 0; k <= j; ++k)
      for (CoreSizeType x = 0; x <= std::min(i, k); ++x)
        compute2dPattern(CoreDim2D(m_rasterX[std::size_t(x)], m_rasterY[std::size_t(k)]));
  } else {
    for (CoreSizeType k = 0; k <= i; ++k)
      for (CoreSizeType y = 0; y <= std::min(j, k); ++y)
        compute2dPattern(CoreDim2D(m_rasterX[std::size_t(k)], m_rasterY[std::size_t(y)]));
  }
}

}  // namespace CORE
