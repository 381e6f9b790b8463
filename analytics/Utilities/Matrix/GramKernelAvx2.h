// The lower triangle of C += A'A for a column-major block A (rows x cols,
// leading dimension lda; C cols x cols, leading dimension ldc), with 256-bit
// fused multiply-adds. Compiled for AVX2 and FMA on x86: call it only where
// gramKernelAvx2Usable() (GramProduct.h) says the processor has both
// (compiled without them, it takes plain loops).
// The sums run in a fixed order (rows in chunks of 256, four lanes each), so
// the same block gives the same bits every time.
#pragma once

#include <cstdint>

namespace ZFN_KIB::gram_kernel {

void lowerGramAvx2(const double* A, std::int64_t lda, std::int64_t rows, std::int64_t cols, double* C,
                   std::int64_t ldc);

}  // namespace ZFN_KIB::gram_kernel
