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
using TsneOffsetBuffer = std::vector<int, qtk::stl_allocator<int>>;

using RowMatrixXd = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using RowMap = Eigen::Map<RowMatrixXd>;
using ConstRowMap = Eigen::Map<const RowMatrixXd>;
// The sparse joint probabilities of the Barnes-Hut method.
using RowSpMatrixXd = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;
// What the kernels read: a compressed row-major matrix, ours or Eigen's.
using RowSpRef = Eigen::Ref<const RowSpMatrixXd>;

// A square sparse matrix as compressed rows held in the call's allocator
// (Eigen's own sparse storage would sit on the general heap): row i's
// entries are positions outer[i] .. outer[i + 1] - 1 of inner (the columns,
// ascending) and value.
struct TsneSparseRows {
  explicit TsneSparseRows(qtk::allocator& allocator)
      : outer(qtk::stl_allocator<int>(allocator)),
        inner(qtk::stl_allocator<int>(allocator)),
        value(qtk::stl_allocator<double>(allocator)) {}
  Eigen::Map<const RowSpMatrixXd> view() const {
    return {rows, rows, static_cast<Eigen::Index>(value.size()), outer.data(), inner.data(), value.data()};
  }

  Eigen::Index rows = 0;
  TsneOffsetBuffer outer, inner;
  TsneBuffer value;
};

}  // namespace TSNE
}  // namespace ZFN_KIB
