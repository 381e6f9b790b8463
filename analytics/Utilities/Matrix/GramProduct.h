// R = A'A for a dense column-major A (n x p), the Gram matrix of a design.
// The rows are taken in fixed blocks of kGramBlockRows; each block's lower
// triangle is formed on its own (with 256-bit fused multiply-adds where the
// processor has AVX2 and FMA, else with Eigen's symmetric rank update) and
// the blocks are added in block order, so R has the same bits for any thread
// count. Jobs (ParallelRanges.h) take contiguous runs of blocks; a matrix
// of at most 99,999 cells or one thread stays on the calling thread. Both
// triangles of R are filled; an empty A gives a p x p zero matrix.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>

#include <Eigen/Core>

namespace ZFN_KIB::eigen_matrix_impl {

inline constexpr Eigen::Index kGramBlockRows = 16384;

void matrixProductATA(const Eigen::Ref<const Eigen::MatrixXd>& A, Eigen::MatrixXd& R, std::uint64_t threads);

}  // namespace ZFN_KIB::eigen_matrix_impl
