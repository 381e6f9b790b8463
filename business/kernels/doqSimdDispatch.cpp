/*
 * Probes the processor once per feature and keeps each answer in a function-local static; level()
 * lowers the wanted level by those answers.
 */
#include "kernels/doqSimdDispatch.h"

namespace businessFunctions {

bool cpuHasAvx() {
  static const bool avx = __builtin_cpu_supports("avx");
  return avx;
}

bool cpuHasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

bool cpuHasAvx512f() {
  static const bool avx512 = __builtin_cpu_supports("avx512f");
  return avx512;
}

int VectorDispatch::level() const {
  const int wanted = m_wanted.load(std::memory_order_relaxed);
  // Without AVX-512F a wanted 2 falls through to the level-1 test.
  if (wanted >= 2 && cpuHasAvx512f()) return 2;
  if (wanted >= 1 && (m_level1 == Level1::Avx ? cpuHasAvx() : cpuHasAvx2())) return 1;
  return 0;
}

}  // namespace businessFunctions
