// The sparse design of a factorized regression model: the interaction block
// R (one row per data row: user and item one-hots, the row's own features),
// the user block U and the item block V (one row per side-table row plus a
// last row of column means), the link of every sample to its side rows and,
// in training, the ratings. Its arrays, and the builder's, live in the
// allocator they are made with (the call's).
#pragma once

#include <cstdint>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>

namespace ZFN_KIB {

// Per-row counts and flags of the builders, in the call's allocator.
using FRMRowCounts = qtk::vector<std::uint32_t>;
using FRMRowFlags = qtk::vector<std::int32_t>;
// Row positions of a table (a model table's sorted order, DATA's rated rows).
using FRMRowList = qtk::vector<std::uint64_t>;

// Compressed sparse rows: the entries of row r are [offsets[r], offsets[r+1])
// of index/value, in ascending column order.
struct FRMSparseRows {
  explicit FRMSparseRows(qtk::allocator& a) : offsets(1, 0, a), index(a), value(a) {}
  std::uint64_t cols = 0;
  qtk::vector<std::uint64_t> offsets;
  qtk::vector<std::int32_t> index;
  qtk::vector<double> value;

  std::uint64_t rows() const { return offsets.size() - 1; }
};

// Builds FRMSparseRows: each row reserves room for an upper bound of its
// entries (reserve), rows are filled independently (insert; a row is
// written by one job at a time) and compress() orders and packs them.
class FRMSparseBuilder {
public:
  explicit FRMSparseBuilder(qtk::allocator& a) : m_start(1, 0, a), m_used(a), m_index(a), m_value(a) {}
  // Row r reserves bound[r] entries.
  void reserve(std::uint64_t cols, const FRMRowCounts& bound);
  // Appends (col, value) to row r; a full row, or a column outside the
  // block, is an internal error.
  void insert(std::uint64_t r, std::uint64_t col, double value);
  // Sorts every row by column (entries of one column are added up) into out.
  void compress(FRMSparseRows& out) const;
  qtk::allocator& allocator() const { return m_value.get_allocator().get_allocator(); }

private:
  std::uint64_t m_cols = 0;
  qtk::vector<std::uint64_t> m_start;
  qtk::vector<std::uint32_t> m_used;
  qtk::vector<std::int32_t> m_index;
  qtk::vector<double> m_value;
};

// Made in the call's allocator (qtk::make_smart), as its arrays.
struct FRMData {
  explicit FRMData(qtk::allocator& a)
      : interactionFeatures(a),
        userRowIndex(a),
        itemRowIndex(a),
        userFeatures(a),
        itemFeatures(a),
        target(a),
        interactionCategoricalNum(a),
        userCategoricalNum(a),
        itemCategoricalNum(a) {}
  FRMSparseRows interactionFeatures;       // R
  qtk::vector<std::int32_t> userRowIndex;  // row of U per sample, -1: none
  qtk::vector<std::int32_t> itemRowIndex;  // row of V per sample, -1: none
  FRMSparseRows userFeatures;              // U
  FRMSparseRows itemFeatures;              // V
  qtk::vector<double> target;              // ratings (training only)
  std::uint64_t userNum = 0;
  std::uint64_t itemNum = 0;
  std::uint64_t interactionNumericalNum = 0;
  std::uint64_t userNumericalNum = 0;
  std::uint64_t itemNumericalNum = 0;
  qtk::vector<std::uint64_t> interactionCategoricalNum;
  qtk::vector<std::uint64_t> userCategoricalNum;
  qtk::vector<std::uint64_t> itemCategoricalNum;

  std::uint64_t sampleCount() const { return interactionFeatures.rows(); }
};

}  // namespace ZFN_KIB
