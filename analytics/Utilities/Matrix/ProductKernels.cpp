// The matrix library's inner product kernels, instantiated here once for the
// whole library: the packed block kernel of every dense double product
// (A B, A' B, the triangular products of the blocked QR and of the
// reflectors) and the matrix-vector kernel of a row-major operand.
//
// The kernels are templates that every user instantiates alike; the linker
// keeps one copy, the first it meets. This unit is linked first
// (analytics/CMakeLists.txt) and, in sanitized builds, compiled at -O2 with
// the address checks inline: the checks are the same at every access, but
// as calls into the sanitizer's run-time they break the kernel's register
// blocking, and the kernel ran several times slower than the rest of the
// library did under the sanitizers. Optimised builds compile it as every
// other unit.
#include "Utilities/EigenCommon/EigenCommon.h"

#include <Eigen/Core>

namespace Eigen::internal {

template struct gebp_kernel<double, double, Index, blas_data_mapper<double, Index, ColMajor, Unaligned, 1>, 4, 4, false,
                            false>;

template struct general_matrix_vector_product<Index, double, const_blas_data_mapper<double, Index, RowMajor>, RowMajor,
                                              false, double, const_blas_data_mapper<double, Index, ColMajor>, false, 0>;

}  // namespace Eigen::internal
