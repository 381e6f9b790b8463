// The Park-Miller minimal standard generator (multiplier 16807, modulus
// 2^31 - 1, Schrage's factorisation) and the two streams built on it: ran0
// (the word masked with 123459876 around each step) and ran1 (the
// Bays-Durham shuffle over a table of 32 words). Used by the derivative-free
// optimisers and the random binning.
//
//   std::int32_t word = seed;
//   std::int32_t v = parkMillerRan0(word);        // 1 .. 2^31 - 2
//   ParkMillerShuffle shuffle;
//   double u = shuffle.next(word);                // [0, 0.9999999999999]
//
// A ran1 stream and a ran0 stream may share one word (the simulated
// annealing does).
#pragma once

#include <array>
#include <cstdint>

namespace ZFN_KIB {

inline constexpr std::int32_t kParkMillerModulus = 2147483647;

// One step of the minimal standard generator on a word in 1 .. 2^31 - 2.
inline std::int32_t parkMillerStep(std::int32_t word) {
  constexpr std::int32_t IA = 16807, IQ = 127773, IR = 2836;
  const std::int32_t k = word / IQ;
  std::int32_t next = IA * (word - k * IQ) - IR * k;
  if (next < 0) next += kParkMillerModulus;
  return next;
}

// ran0: the word is masked, stepped and masked again; returns the stepped
// (unmasked) value.
inline std::int32_t parkMillerRan0(std::int32_t& word) {
  constexpr std::int32_t kMask = 123459876;
  const std::int32_t v = parkMillerStep(word ^ kMask);
  word = v ^ kMask;
  return v;
}

// ran1's shuffle table. fill() runs kWarmUp + 32 steps from the word (the
// last 32 go into positions 31 down to 0); next() refills when the word is
// not positive (it becomes its negation, 0 becomes 1) or the table was never
// filled, then makes one step and returns the shuffled value divided by the
// modulus, capped at 0.9999999999999.
class ParkMillerShuffle {
public:
  static constexpr int kTableSize = 32;
  static constexpr int kWarmUp = 12;

  void fill(std::int32_t& word);
  double next(std::int32_t& word);
  // After fill(): the table entry that the first output selects, divided
  // by the modulus and capped as next() does (no step is made).
  double peek() const;
  bool filled() const { return m_output != 0; }

private:
  std::int64_t m_output = 0;
  std::array<std::int64_t, kTableSize> m_table{};
};

}  // namespace ZFN_KIB
