// One pass of the binary logistic loss over a dense column-major design
// matrix: per block of rows (kept in cache) it forms z = X b (+ an optional
// offset per row), the stable loss log(1 + e^z) - y z, sigma(z), and adds
// X'(sigma(z) - y) of the block to the gradient, so that the value and the
// gradient cost one read of the matrix. A second kernel forms X' diag(w) X
// over the same blocks.
//
// Rows are cut into fixed segments; each segment's loss and gradient are
// summed in row order and the segments added in segment order, so the
// result does not depend on the thread count. With more than one thread
// (and enough cells) the segments are spread over host jobs that take them
// through one shared counter. On CPUs with AVX2 and FMA the blocks run in
// 4-wide vector code (the exponential and log1p by polynomials accurate to
// about 1e-16); elsewhere in plain loops.
#pragma once

#include <cstdint>

namespace ZFN_KIB {

struct LogisticPassInput {
  const double* X = nullptr;  // column-major, column j at X + j * ld
  std::uint64_t ld = 0;
  std::uint64_t rows = 0;
  std::uint32_t cols = 0;
  const double* coefficients = nullptr;  // cols entries
  const double* labels = nullptr;        // rows entries, 0 or 1
  const double* offset = nullptr;        // rows entries added to z, or null
};

struct LogisticPassOutput {
  double* probabilities = nullptr;  // rows entries sigma(z_i), or null
  double* residuals = nullptr;      // rows entries sigma(z_i) - y_i, or null
  double* gradient = nullptr;       // cols entries: X'(sigma(z) - y), or null (loss only)
  double loss = 0;                  // sum of the row losses
};

// Fills out (gradient overwritten, not accumulated).
void logisticLossGradientPass(const LogisticPassInput& in, LogisticPassOutput& out, std::uint32_t threads);

}  // namespace ZFN_KIB
