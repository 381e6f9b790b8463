/*
 * Fills and reads the shuffle table: each output picks the entry to hand out next, and that entry
 * is then replaced by a fresh word.
 */
#include "Utilities/AheadOptimizer/ParkMillerRandom.h"

#include <limits>

namespace ZFN_KIB {

namespace {
constexpr double kParkMillerUniformCap = 0.9999999999999;
// Maps an output to a table index: the largest, 2147483646, divided by 67108864 gives 31.
constexpr std::int64_t kParkMillerShuffleDivisor =
    1 + (kParkMillerModulus - 1) / ParkMillerShuffle::kTableSize;  // 67108864
}  // namespace

void ParkMillerShuffle::fill(std::int32_t& word) {
  for (int j = kTableSize + kWarmUp - 1; j >= 0; --j) {
    word = parkMillerStep(word);
    if (j < kTableSize) m_table[static_cast<std::size_t>(j)] = word;
  }
  m_output = m_table[0];
}

namespace {
double parkMillerCapped(std::int64_t value) {
  const double u = static_cast<double>(value) / static_cast<double>(kParkMillerModulus);
  return u > kParkMillerUniformCap ? kParkMillerUniformCap : u;
}
}  // namespace

double ParkMillerShuffle::peek() const {
  return parkMillerCapped(m_table[static_cast<std::size_t>(m_output / kParkMillerShuffleDivisor)]);
}

double ParkMillerShuffle::next(std::int32_t& word) {
  if (word <= 0) {
    word = word == 0 ? 1 : (word == std::numeric_limits<std::int32_t>::min() ? 1 : -word);
    fill(word);
  } else if (m_output == 0) {
    // Zero marks an unfilled table, since a step from a valid word does not yield 0.
    fill(word);
  }
  word = parkMillerStep(word);
  // The index comes from the previous output, so it must be taken before m_output is replaced.
  const std::size_t j = static_cast<std::size_t>(m_output / kParkMillerShuffleDivisor);
  m_output = m_table[j];
  m_table[j] = word;
  return parkMillerCapped(m_output);
}

}  // namespace ZFN_KIB
