// The pattern table of one tile size: a Core2dPattern for every pair of
// raster values (the lengths and widths that combinations of the tile's
// sides produce) up to a maximum size, each improved by combining smaller
// patterns of the same table: straight (guillotine) cuts across the width or
// the length, and five-part pinwheels.
//
// A lookup with any size (L, W) gives the pattern at the largest raster
// values not above L and W; sizes beyond the table clamp to its last row or
// column. Patterns point into the table, which never moves once built.
#pragma once

#include <memory>
#include <vector>

#include "core_combinatorial/Core2dPatternTypes.h"
#include "core_common/CoreAllocator.h"

namespace CORE {

// Ascending, without duplicates, starting with 0.
using Core2dPatternRaster = std::vector<CoreInt, CoreAllocator<CoreInt>>;

// Every value i * l + j * w (i, j >= 0) up to max.
Core2dPatternRaster makePositiveCombinations(CoreInt max, const CoreDim2D& tile);

// A dense vector addressed by real values: element k belongs to the k-th
// listed value; a value maps to the largest listed value not above it, and
// values past the last one to the last element.
template <class T>
class SparseVectorBeta {
public:
  using Indices = std::vector<CoreSizeType, CoreAllocator<CoreSizeType>>;

  SparseVectorBeta() = default;
  // Index map of an ascending list starting with 0.
  explicit SparseVectorBeta(const Core2dPatternRaster& listed) {
    auto built = std::allocate_shared<Indices>(CoreAllocator<Indices>());
    Indices& idx = *built;
    idx.assign(std::size_t(listed.empty() ? 1 : listed.back() + 1), CORESIZETYPE_UNDEFINED);
    for (std::size_t k = 0; k < listed.size(); ++k) idx[std::size_t(listed[k])] = k;
    for (std::size_t r = 1; r < idx.size(); ++r)
      if (idx[r] == CORESIZETYPE_UNDEFINED) idx[r] = idx[r - 1];
    if (idx[0] == CORESIZETYPE_UNDEFINED) idx[0] = 0;
    m_indices = std::move(built);
  }
  // The same index map as another vector (rows of one table share theirs).
  explicit SparseVectorBeta(std::shared_ptr<const Indices> indices) : m_indices(std::move(indices)) {}

  CoreSizeType positionOf(CoreInt value) const {
    const Indices& idx = *m_indices;
    if (value <= 0) return idx[0];
    return idx[std::min<std::size_t>(std::size_t(value), idx.size() - 1)];
  }
  T& operator[](CoreInt value) { return m_data[std::size_t(positionOf(value))]; }
  const T& operator[](CoreInt value) const { return m_data[std::size_t(positionOf(value))]; }
  std::vector<T, CoreAllocator<T>>& data() { return m_data; }
  const std::vector<T, CoreAllocator<T>>& data() const { return m_data; }
  const std::shared_ptr<const Indices>& indices() const { return m_indices; }

private:
  std::vector<T, CoreAllocator<T>> m_data;
  std::shared_ptr<const Indices> m_indices;
};

// Steps through the raster values that can end a part of a side of length
// bound: the distinct positive values <bound - R[p]> (the largest raster value
// not above it) for p from below the bound's position down to 0, ascending,
// below the bound's own position.
class CoreRasterIterator {
public:
  CoreRasterIterator(const Core2dPatternRaster& raster, CoreSizeType index)
      : m_raster(&raster), m_nCurrentIndex(index) {}
  virtual ~CoreRasterIterator() = default;
  virtual CoreInt operator++() {
    ++m_nCurrentIndex;
    return value();
  }
  virtual bool ok() const { return m_nCurrentIndex < m_raster->size(); }
  CoreInt value() const { return (*m_raster)[std::size_t(m_nCurrentIndex)]; }

protected:
  const Core2dPatternRaster* m_raster;
  CoreSizeType m_nCurrentIndex;
};

class CoreRasterIteratorReduced : public CoreRasterIterator {
public:
  // Positioned on the first reduced raster point (if any).
  CoreRasterIteratorReduced(const Core2dPatternRaster& raster, CoreInt bound);
  CoreInt operator++() override;
  bool ok() const override { return m_nCurrentIndex < m_nMaxIndex; }

private:
  CoreSizeType m_nMaxIndex;
  CoreSizeType m_nProjectedIndex;
  CoreInt m_nRasterBound;
};

class Core2dPatternProvider;
using Core2dPatternPointers = std::vector<const Core2dPattern*, CoreAllocator<const Core2dPattern*>>;

class Core2dPatternCutter {
public:
  virtual ~Core2dPatternCutter() = default;
  virtual CoreDim2D computeActualDimsUsingSubPatterns(const Core2dPatternPointers& parts) const = 0;
};

// Two parts side by side along the cut dimension.
class Core2dPatternCutterGuillotine : public Core2dPatternCutter {
public:
  CoreDim2D computeActualDimsUsingSubPatterns(const Core2dPatternPointers& parts) const override;
  virtual CoreDim2D createSubPatternDims(CoreInt v, const CoreDim2D& usable) const = 0;
  virtual CoreInt& getCutDim(CoreDim2D& d) const = 0;
  virtual CoreInt getCutDim(const CoreDim2D& d) const = 0;
  virtual const Core2dPatternRaster& getRaster(const Core2dPatternProvider& p) const = 0;
  virtual CoreInt& getUncutDim(CoreDim2D& d) const = 0;
  virtual CoreInt getUncutDim(const CoreDim2D& d) const = 0;
};

// Cuts across the width: parts (length, v) and (length, width - v).
class Core2dPatternCutterHorizontal : public Core2dPatternCutterGuillotine {
public:
  CoreDim2D createSubPatternDims(CoreInt v, const CoreDim2D& usable) const override {
    return CoreDim2D(usable.getLength(), v);
  }
  CoreInt& getCutDim(CoreDim2D& d) const override { return d.getWidth(); }
  CoreInt getCutDim(const CoreDim2D& d) const override { return d.getWidth(); }
  const Core2dPatternRaster& getRaster(const Core2dPatternProvider& p) const override;
  CoreInt& getUncutDim(CoreDim2D& d) const override { return d.getLength(); }
  CoreInt getUncutDim(const CoreDim2D& d) const override { return d.getLength(); }
};

// Cuts across the length: parts (v, width) and (length - v, width).
class Core2dPatternCutterVertical : public Core2dPatternCutterGuillotine {
public:
  CoreDim2D createSubPatternDims(CoreInt v, const CoreDim2D& usable) const override {
    return CoreDim2D(v, usable.getWidth());
  }
  CoreInt& getCutDim(CoreDim2D& d) const override { return d.getLength(); }
  CoreInt getCutDim(const CoreDim2D& d) const override { return d.getLength(); }
  const Core2dPatternRaster& getRaster(const Core2dPatternProvider& p) const override;
  CoreInt& getUncutDim(CoreDim2D& d) const override { return d.getWidth(); }
  CoreInt getUncutDim(const CoreDim2D& d) const override { return d.getWidth(); }
};

// Five parts p0..p4 around a centre: in the usable rectangle L x W, p3
// covers [0, x2] x [0, y1], p4 [x2, L] x [0, y2], p1 [x1, L] x [y2, W],
// p0 [0, x1] x [y1, W] and p2 [x1, x2] x [y1, y2].
class Core2dPatternCutterPinwheel : public Core2dPatternCutter {
public:
  CoreDim2D computeActualDimsUsingSubPatterns(const Core2dPatternPointers& parts) const override;
};

using Core2dPatternRow = SparseVectorBeta<Core2dPattern>;

class Core2dPatternProvider : public SparseVectorBeta<Core2dPatternRow> {
public:
  CORE_MEMMGR_OPERATORS

  // Every pattern constructed, none computed.
  Core2dPatternProvider(const Core2dPatternRaster& rasterX, const Core2dPatternRaster& rasterY,
                        const CoreDim2D& tileDims, const Core2dPatternParam& params,
                        const Core2dPatternComparator& comparator);
  Core2dPatternProvider(const Core2dPatternProvider&) = delete;
  Core2dPatternProvider& operator=(const Core2dPatternProvider&) = delete;

  Core2dPattern& operator[](const CoreDim2D& usable);
  const Core2dPattern& operator[](const CoreDim2D& usable) const;

  // The pattern for a size, computed; its transposed twin filled in.
  Core2dPattern& compute2dPattern(const CoreDim2D& usable);
  // Every pattern of the table up to the size, each after the patterns its
  // compositions can use.
  void computeEveryPatternContainedIn(const CoreDim2D& maxDims);
  // Whether the pinwheel search may run for the size (the parameters'
  // switches; at most 9 raster values at or below either side).
  bool hasTimeForPinwheels(const CoreDim2D& usable) const;

  const Core2dPatternComparator& getComparator() const { return m_comparator; }
  const Core2dPatternParam& getPatternParams() const { return m_patternParams; }
  const Core2dPatternRaster& getRasterX() const { return m_rasterX; }
  const Core2dPatternRaster& getRasterY() const { return m_rasterY; }
  const CoreDim2D& getTileDims() const { return m_tileDims; }

private:
  Core2dPattern& compute2dPatternInternal(const CoreDim2D& usable);
  // Whether the pattern is terminated after trying the composition.
  bool evaluate(const CoreDim2D* parts, std::size_t nParts, Core2dPattern& pattern, const Core2dPatternCutter& cutter);
  bool guillotineSearch(Core2dPattern& pattern, const Core2dPatternCutterGuillotine& cutter);
  bool pinwheelSearch(Core2dPattern& pattern);

  const Core2dPatternComparator& m_comparator;
  const Core2dPatternParam& m_patternParams;
  Core2dPatternRaster m_rasterX;
  Core2dPatternRaster m_rasterY;
  CoreDim2D m_tileDims;
};

}  // namespace CORE
