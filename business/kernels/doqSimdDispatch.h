// The choice of vector kernel. Each kernel family with vector kernels keeps
// one VectorDispatch: the widest level it may use (2 AVX-512, 1 AVX or AVX2 as
// the family's level-1 kernels need, 0 plain code; 2 by default), lowered to
// what the processor supports. Every level of a family gives the same bits,
// so the level changes only the speed; tests lower it to check each kernel.
#pragma once

#include <atomic>

namespace businessFunctions {

// What the processor supports, read once per process.
bool cpuHasAvx();
bool cpuHasAvx2();
bool cpuHasAvx512f();

class VectorDispatch {
public:
  // The instruction set the family's level-1 kernels are built for.
  enum class Level1 { Avx, Avx2 };
  explicit constexpr VectorDispatch(Level1 level1) : m_level1(level1) {}

  // The widest level the family may use from now on.
  void setLevel(int level) { m_wanted.store(level, std::memory_order_relaxed); }
  // The level to run: the level set, lowered to what the processor supports.
  int level() const;

private:
  Level1 m_level1;
  std::atomic<int> m_wanted{2};
};

}  // namespace businessFunctions
