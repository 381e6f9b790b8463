// Matrix types of t-SNE. Include Utilities/EigenCommon/EigenCommon.h first.
#pragma once

#include <Eigen/Dense>
#include <Eigen/Sparse>

namespace ZFN_KIB {
namespace TSNE {

using RowMatrixXd = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using RowMap = Eigen::Map<RowMatrixXd>;
using ConstRowMap = Eigen::Map<const RowMatrixXd>;
// The sparse joint probabilities of the Barnes-Hut method.
using RowSpMatrixXd = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;

}  // namespace TSNE
}  // namespace ZFN_KIB
