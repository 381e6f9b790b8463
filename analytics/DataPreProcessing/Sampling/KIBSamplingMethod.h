// The nine sampling methods of SAMPLING: each chooses data rows (first,
// middle or last n, every k-th, simple random with or without replacement,
// systematic, stratified with or without replacement) on one MT19937
// generator (qtk::rng_mt), and the chosen rows are copied whole, in the order
// chosen, into the result.
#pragma once

#include <cstdint>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/random.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBSamplingMethod {
public:
  // Row lists in the sampler's allocator.
  using Rows = std::vector<std::uint32_t, qtk::stl_allocator<std::uint32_t>>;

  // The lists are made in `allocator` (the library allocator when null).
  KIBSamplingMethod(const KoltCommonObjects::InternalTable* data, std::uint32_t sampleSize, std::int64_t seed,
                    qtk::allocator* allocator = nullptr);

  // Method 0: rows 0 .. n-1.
  Rows firstN() const;
  // Method 1: n consecutive rows from an odd start near (N - n) / 2.
  Rows middleN() const;
  // Method 2: rows N-1, N-2, ..., N-n.
  Rows lastN() const;
  // Method 3: rows k-1, 2k-1, ... (floor(N / k) rows).
  Rows everyKth(std::uint32_t k) const;
  // Method 6: n rows N / n apart from a random start (n > 0).
  Rows systematic();
  // Methods 4 and 5.
  Rows simpleRandom(bool withReplacement);
  // Methods 7 and 8: strata by the 1-based data columns (distinct, ascending);
  // simple random sampling when there are none.
  Rows stratified(bool withReplacement, const std::vector<std::int32_t>& columns);

  // Copies the data rows into the result (same layout), in list order.
  static void copyRows(const KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* result,
                       const Rows& rows);

private:
  // The next draw, the value 2^32 - 1 counting as 0.
  std::uint32_t draw();

  Rows rowList(std::size_t n = 0) const { return Rows(n, 0u, qtk::stl_allocator<std::uint32_t>(*m_allocator)); }

  qtk::allocator* m_allocator;
  const KoltCommonObjects::InternalTable* m_data;
  std::uint32_t m_rows;
  std::uint32_t m_size;
  qtk::rng_mt m_generator;
};

}  // namespace ZFN_KIB
