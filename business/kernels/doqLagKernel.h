// LAG's row kernels: the source row of every row of a block, and the gather
// of the values (or pads) of those rows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace businessFunctions {

// LAG's row kernels over one block of rows row0 .. row0 + n - 1.
// lagSourceRows: src[i] = row - period[i] truncated toward zero where that
// is a number in [0, m) (a difference that is not a number or leaves the
// 32-bit range counts as outside), else -1; lo/hi receive the smallest and
// largest source row (hi -1 when there is none).
void lagSourceRows(const double* period, size_t n, uint32_t row0, uint32_t m, int32_t* src, int32_t& lo, int32_t& hi);
// lagGather: out[i] = values[src[i] - base] where src[i] >= 0, else pad[i].
void lagGather(const int32_t* src, const double* pad, const double* values, uint32_t base, size_t n, double* out);
// The widest vector kernel of the LAG kernels: 2 AVX-512, 1 AVX2, 0 none
// (the machine's support caps it; 2 by default). Every level gives the same
// bits; tests set it to check each kernel.
void setLagVectorLevel(int level);

}  // namespace businessFunctions
