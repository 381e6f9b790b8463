// Matrix types of t-SNE. Include Utilities/EigenCommon/EigenCommon.h first.
#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <qtk/allocator.h>

namespace ZFN_KIB {
namespace TSNE {

// The working buffers of a call, in the call's allocator.
using TsneBuffer = std::vector<double, qtk::stl_allocator<double>>;
using TsneIndexBuffer = std::vector<std::uint32_t, qtk::stl_allocator<std::uint32_t>>;

using RowMatrixXd = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using RowMap = Eigen::Map<RowMatrixXd>;
using ConstRowMap = Eigen::Map<const RowMatrixXd>;
// The sparse joint probabilities of the Barnes-Hut method.
using RowSpMatrixXd = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;

}  // namespace TSNE
}  // namespace ZFN_KIB
