#include "Utilities/EigenCommon/EigenCommon.h"

#include "Utilities/Matrix/GramProduct.h"

#include <algorithm>
#include <vector>

#include "Utilities/Matrix/BlasOpsEigen.h"
#include "Utilities/Matrix/EigenMatrixVectorOperation.h"
#include "Utilities/Matrix/GramKernelAvx2.h"
#include "Utilities/Matrix/ParallelRanges.h"

namespace ZFN_KIB::eigen_matrix_impl {

bool gramKernelAvx2Usable() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool usable = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return usable;
#else
  return false;
#endif
}

void matrixProductATA(const Eigen::MatrixXd& A, Eigen::MatrixXd& R, std::uint64_t threads) {
  using Idx = Eigen::Index;
  const Idx p = A.cols(), n = A.rows();
  R.setZero(p, p);
  if (p == 0 || n == 0) return;
  const bool avx2 = gramKernelAvx2Usable();
  const auto blocks = static_cast<std::uint64_t>((n + kGramBlockRows - 1) / kGramBlockRows);
  std::vector<Eigen::MatrixXd> partial(blocks);
  const auto block = [&](std::uint64_t b) {
    const Idx r0 = static_cast<Idx>(b) * kGramBlockRows, len = std::min<Idx>(kGramBlockRows, n - r0);
    partial[b].setZero(p, p);
    if (avx2)
      gram_kernel::lowerGramAvx2(A.data() + r0, A.outerStride(), len, p, partial[b].data(), p);
    else
      partial[b].selfadjointView<Eigen::Lower>().rankUpdate(A.middleRows(r0, len).transpose());
  };
  if (serialPath(static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(p), threads) || blocks == 1) {
    for (std::uint64_t b = 0; b < blocks; ++b) block(b);
  } else {
    runRanges(blocks, productJobCount(threads, blocks), "matrixProductJob",
              [&](std::uint64_t s, std::uint64_t e, std::uint64_t) {
                for (std::uint64_t b = s; b < e; ++b) block(b);
              });
  }
  for (const Eigen::MatrixXd& part : partial) R.triangularView<Eigen::Lower>() += part;
  R.triangularView<Eigen::StrictlyUpper>() = R.transpose();
}

}  // namespace ZFN_KIB::eigen_matrix_impl
