// Products over Eigen objects for algorithms that compute with Eigen
// directly: R = A*B, R = A'*B and R = A'*diag(W)*A. A left operand of at
// most 99,999 cells or a thread number of at most 1 stays on the calling
// thread; otherwise the rows of A (the columns for A'*B) are split into
// contiguous ranges over host jobs (ParallelRanges.h), and a failure inside
// a job is rethrown. A'*B of a matrix B is formed in tiles that poll the
// host's cancel between them where a range is more than a tile's work (the
// same bits as the whole product). R must not share storage with the
// operands; callers size R beforehand (a vector R of another length is
// resized).
//
// The operations of the dense t-SNE kernels split their result into
// contiguous column blocks (the two products) or row blocks (the other two)
// over min(threads, extent, workers) jobs, and compute everything on the
// calling thread for one thread; results never depend on the split:
//   matrixProductnAB     result  = alpha * (lhs * rhs)
//   matrixProductAddnAB  result += alpha * (lhs * rhs)
//   arrayProductnAB      result  = alpha * (lhs o rhs), element by element
//   calculatedCMat       dY.row(i) = sum_j W(i, j) * (Y.row(i) - Y.row(j))
// The result must already have its shape and must not share storage with an
// operand.
// Include Utilities/EigenCommon/EigenCommon.h first.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include <qtk/allocator.h>

#include "Utilities/Matrix/BlasOpsEigen.h"
#include "Utilities/Matrix/ParallelRanges.h"

namespace ZFN_KIB {
namespace eigen_matrix_impl {

inline bool serialPath(std::uint64_t rows, std::uint64_t cols, std::uint64_t threads) {
  return rows * cols <= 99999 || threads <= 1;
}

// The right operand of a product: a matrix or map as it is, an expression
// evaluated once.
template <class MB>
decltype(auto) productOperand(const MB& B) {
  if constexpr (bool(MB::Flags & Eigen::DirectAccessBit))
    return (B);
  else
    return B.eval();
}

template <class MA, class MB, class MR>
void matrixProduct(const MA& A, const MB& B, MR& R, std::uint64_t threads, qtk::allocator* allocator = nullptr) {
  using Idx = Eigen::Index;
  const auto& b = productOperand(B);
  if constexpr (MR::ColsAtCompileTime == 1) {
    if (R.rows() != A.rows()) R.resize(A.rows());
  }
  const std::uint64_t D = static_cast<std::uint64_t>(A.rows());
  if (serialPath(D, static_cast<std::uint64_t>(A.cols()), threads) || D == 0) {
    R.noalias() = A * b;
    return;
  }
  runRanges(D, productJobCount(threads, D), namedJob("matrixProductJob", allocator),
            [&](std::uint64_t s, std::uint64_t e, std::uint64_t) {
              R.middleRows(static_cast<Idx>(s), static_cast<Idx>(e - s)).noalias() =
                  A.middleRows(static_cast<Idx>(s), static_cast<Idx>(e - s)) * b;
            });
}

// The most multiply-adds of one tile of a product between two polls of the
// host's cancel (a tenth of a second or so on one core).
inline constexpr double kProductTileWork = 5e8;

// Rows [s, e) of R = A' b. A matrix product of more than kProductTileWork
// multiply-adds is formed in tiles with a poll of the host's cancel before
// each: the tiles cut R's rows at multiples of 24 from s and its columns at
// multiples of 4 (whole groups of the product kernel's rows and columns),
// and no tile is a single row or column (a vector product), so every entry
// is formed by the same operations as in the whole product (the same bits).
template <class MA, class MB, class MR>
void matrixProductATBRows(const MA& A, const MB& b, MR& R, std::uint64_t s, std::uint64_t e) {
  using Idx = Eigen::Index;
  const Idx first = static_cast<Idx>(s), rows = static_cast<Idx>(e - s), n = A.rows();
  if constexpr (MR::ColsAtCompileTime != 1) {
    const Idx cols = b.cols();
    const double depth = static_cast<double>(n);
    if (n >= 20 && depth * static_cast<double>(rows) * static_cast<double>(cols) > kProductTileWork) {
      // about square tiles: every tile packs its rows of A' and its columns
      // of b again, the less often the squarer the tile
      const double side = std::sqrt(kProductTileWork / depth);
      const Idx h = std::min<Idx>(rows, std::max<Idx>(24, static_cast<Idx>(side) / 24 * 24));
      const Idx w = std::min<Idx>(
          cols, std::max<Idx>(4, static_cast<Idx>(kProductTileWork / (depth * static_cast<double>(h))) / 4 * 4));
      // a last row or column of its own would be a vector product, formed
      // otherwise: it joins the tile before it
      const auto extent = [](Idx at, Idx step, Idx total) {
        const Idx e = std::min(step, total - at);
        return total - at - e == 1 ? e + 1 : e;
      };
      for (Idx r = 0, th = 0; r < rows; r += th) {
        th = extent(r, h, rows);
        for (Idx c = 0, tw = 0; c < cols; c += tw) {
          pollCancelBetweenItems();
          tw = extent(c, w, cols);
          R.block(first + r, c, th, tw).noalias() = A.middleCols(first + r, th).transpose() * b.middleCols(c, tw);
        }
      }
      return;
    }
  }
  R.middleRows(first, rows).noalias() = A.middleCols(first, rows).transpose() * b;
}

// `method`: the jobs' method and details text.
template <class MA, class MB, class MR>
void matrixProductATB(const MA& A, const MB& B, MR& R, std::uint64_t threads, qtk::allocator* allocator = nullptr,
                      const char* method = "matrixProductAtJob") {
  const auto& b = productOperand(B);
  if constexpr (MR::ColsAtCompileTime == 1) {
    if (R.rows() != A.cols()) R.resize(A.cols());
  } else if constexpr (std::is_base_of_v<Eigen::PlainObjectBase<MR>, MR>) {
    if (R.rows() != A.cols() || R.cols() != b.cols()) R.resize(A.cols(), b.cols());
  }
  const std::uint64_t D = static_cast<std::uint64_t>(A.cols());
  if (serialPath(static_cast<std::uint64_t>(A.rows()), D, threads) || D == 0) {
    matrixProductATBRows(A, b, R, 0, D);
    return;
  }
  runRanges(D, productJobCount(threads, D), namedJob(method, allocator),
            [&](std::uint64_t s, std::uint64_t e, std::uint64_t) { matrixProductATBRows(A, b, R, s, e); });
}

// R (resized to p x p) = A' diag(W) A; in parallel every job forms its own
// partial over its rows, and the partials are added in job order. With an
// allocator the calling thread's weighted rows and sum are held by it.
template <class MA, class MW, class MR>
void matrixProductATWA(const MA& A, const MW& W, MR& R, std::uint64_t threads, qtk::allocator* allocator = nullptr) {
  using Idx = Eigen::Index;
  const Idx p = A.cols();
  R.resize(p, p);
  R.setZero();
  eigen_assert(W.size() == A.rows());
  const std::uint64_t D = static_cast<std::uint64_t>(A.rows());
  // Rows are taken in chunks, so the weighted rows stay small and in cache
  // (no p x n temporary); the host's cancel is polled before each chunk.
  constexpr Idx chunk = 2048;
  const auto block = [&](auto& out, Idx s, Idx len, auto&& weightedOf) {
    out.setZero();
    for (Idx c = s; c < s + len; c += chunk) {
      pollCancelBetweenItems();
      const Idx k = std::min<Idx>(chunk, s + len - c);
      const auto rows = A.middleRows(c, k);
      auto&& weighted = weightedOf(k);
      weighted.noalias() = W.segment(c, k).asDiagonal() * rows;
      out.noalias() += rows.transpose() * weighted;
    }
  };
  const auto ownWeighted = [](Eigen::MatrixXd& weighted) {
    return [&weighted](Idx) -> Eigen::MatrixXd& { return weighted; };
  };
  if (serialPath(D, static_cast<std::uint64_t>(p), threads) || D == 0) {
    if (allocator) {
      const Idx most = std::min<Idx>(chunk, A.rows());
      std::vector<double, qtk::stl_allocator<double>> store(static_cast<std::size_t>(p * (p + most)), 0.0,
                                                            qtk::stl_allocator<double>(*allocator));
      Eigen::Map<Eigen::MatrixXd> out(store.data(), p, p);
      block(out, 0, A.rows(), [&](Idx k) { return Eigen::Map<Eigen::MatrixXd>(store.data() + p * p, k, p); });
      R = out;
      return;
    }
    Eigen::MatrixXd out(p, p), weighted;
    block(out, 0, A.rows(), ownWeighted(weighted));
    R = out;
    return;
  }
  const std::uint64_t n = productJobCount(threads, D);
  std::vector<Eigen::MatrixXd> partial(n, Eigen::MatrixXd::Zero(p, p));
  runRanges(D, n, namedJob("matrixProductJob", allocator), [&](std::uint64_t s, std::uint64_t e, std::uint64_t job) {
    Eigen::MatrixXd weighted;
    block(partial[job], static_cast<Idx>(s), static_cast<Idx>(e - s), ownWeighted(weighted));
  });
  for (std::uint64_t k = 0; k < n; ++k) R += partial[k];
}

namespace impl {
// Runs f(begin, end) over the blocks of [0, E), or once on the calling thread.
template <class F>
void blockOperation(std::uint64_t E, std::uint64_t threads, const char* method, qtk::allocator* allocator, F&& f) {
  if (threads <= 1 || E == 0) {
    f(0, E);
    return;
  }
  runRanges(E, productJobCount(threads, E), namedJob(method, allocator),
            [&](std::uint64_t s, std::uint64_t e, std::uint64_t) { f(s, e); });
}
}  // namespace impl

template <class matlhsType, class matrhsType, class matresType>
void matrixProductnAB(double alpha, const matlhsType& lhs, const matrhsType& rhs, matresType& result,
                      std::uint64_t threads, qtk::allocator* allocator = nullptr) {
  using Idx = Eigen::Index;
  eigen_assert(lhs.cols() == rhs.rows() && result.rows() == lhs.rows() && result.cols() == rhs.cols());
  impl::blockOperation(static_cast<std::uint64_t>(rhs.cols()), threads, "matrixProductnABJob", allocator,
                       [&](std::uint64_t s, std::uint64_t e) {
                         const Idx b = static_cast<Idx>(s), w = static_cast<Idx>(e - s);
                         const Eigen::MatrixXd block = lhs * rhs.middleCols(b, w);
                         result.middleCols(b, w) = block * alpha;
                       });
}

template <class matlhsType, class matrhsType, class matresType>
void matrixProductAddnAB(double alpha, const matlhsType& lhs, const matrhsType& rhs, matresType& result,
                         std::uint64_t threads, qtk::allocator* allocator = nullptr) {
  using Idx = Eigen::Index;
  eigen_assert(lhs.cols() == rhs.rows() && result.rows() == lhs.rows() && result.cols() == rhs.cols());
  impl::blockOperation(static_cast<std::uint64_t>(rhs.cols()), threads, "matrixProductAddnABJob", allocator,
                       [&](std::uint64_t s, std::uint64_t e) {
                         const Idx b = static_cast<Idx>(s), w = static_cast<Idx>(e - s);
                         const Eigen::MatrixXd block = lhs * rhs.middleCols(b, w);
                         result.middleCols(b, w) = block * alpha + result.middleCols(b, w);
                       });
}

template <class matlhsType, class matrhsType, class matresType>
void arrayProductnAB(double alpha, const matlhsType& lhs, const matrhsType& rhs, matresType& result,
                     std::uint64_t threads, qtk::allocator* allocator = nullptr) {
  using Idx = Eigen::Index;
  eigen_assert(lhs.rows() == rhs.rows() && lhs.cols() == rhs.cols() && result.rows() == lhs.rows() &&
               result.cols() == lhs.cols());
  impl::blockOperation(static_cast<std::uint64_t>(result.rows()), threads, "arrayProductnABJob", allocator,
                       [&](std::uint64_t s, std::uint64_t e) {
                         const Idx b = static_cast<Idx>(s), h = static_cast<Idx>(e - s);
                         result.middleRows(b, h) =
                             (lhs.middleRows(b, h).array() * rhs.middleRows(b, h).array()) * alpha;
                       });
}

template <class mathelpType, class ymatType, class dCmatType>
void calculatedCMat(const mathelpType& W, const ymatType& Y, dCmatType& dY, std::uint64_t threads,
                    qtk::allocator* allocator = nullptr) {
  using Idx = Eigen::Index;
  const Idx n = Y.rows();
  eigen_assert(W.rows() == n && W.cols() == n && dY.rows() == n && dY.cols() == Y.cols());
  impl::blockOperation(static_cast<std::uint64_t>(n), threads, "calculatedCMatJob", allocator,
                       [&](std::uint64_t s, std::uint64_t e) {
                         Eigen::RowVectorXd sum(Y.cols());
                         for (Idx i = static_cast<Idx>(s); i < static_cast<Idx>(e); ++i) {
                           sum.setZero();
                           for (Idx j = 0; j < n; ++j) sum += (Y.row(i) - Y.row(j)) * W(i, j);
                           dY.row(i) = sum;
                         }
                       });
}

}  // namespace eigen_matrix_impl
}  // namespace ZFN_KIB
