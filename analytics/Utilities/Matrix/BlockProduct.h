// The product of a block of rows of a column-major matrix with a small
// coefficient matrix, for callers that fuse their own work per block.
#pragma once

#include <cstdint>

namespace ZFN_KIB {

// S (L x m, column-major, leading dimension L) = X B, X the L x d block
// whose column j starts at x + j n, B d x m column-major with leading
// dimension ldb. Every S(i, c) is the sum over j = 0..d-1 in that order of
// x_j[i] B(j, c), started from 0 (on CPUs with AVX2 and FMA each product
// fused into its addition).
void denseColumnBlockProduct(const double* x, std::int64_t n, std::int64_t d, const double* B, std::int64_t ldb,
                             std::int64_t m, std::int64_t L, double* S);
// The same with S's leading dimension ldS (at least L).
void denseColumnBlockProduct(const double* x, std::int64_t n, std::int64_t d, const double* B, std::int64_t ldb,
                             std::int64_t m, std::int64_t L, std::int64_t ldS, double* S);

}  // namespace ZFN_KIB
