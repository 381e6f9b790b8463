// Products over Eigen objects for algorithms that compute with Eigen
// directly: R = A*B, R = A'*B and R = A'*diag(W)*A. A left operand of at
// most 99,999 cells or a thread number of at most 1 stays on the calling
// thread; otherwise the rows of A (the columns for A'*B) are split into
// contiguous ranges over host jobs (ParallelRanges.h), and a failure inside
// a job is rethrown. R must not share storage with the operands; callers
// size R beforehand (a vector R of another length is resized).
// Include Utilities/EigenCommon/EigenCommon.h first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Utilities/Matrix/BlasOpsEigen.h"
#include "Utilities/Matrix/ParallelRanges.h"

namespace qtk { class allocator; }

namespace ZFN_KIB {
namespace eigen_matrix_impl {

inline bool serialPath(std::uint64_t rows, std::uint64_t cols, std::uint64_t threads)
{
    return rows * cols <= 99999 || threads <= 1;
}

template <class MA, class MB, class MR>
void matrixProduct(const MA& A, const MB& B, MR& R, std::uint64_t threads, qtk::allocator* = nullptr)
{
    using Idx = Eigen::Index;
    const auto& b = B.eval(); // an expression right operand is evaluated once
    if constexpr (MR::ColsAtCompileTime == 1) {
        if (R.rows() != A.rows())
            R.resize(A.rows());
    }
    const std::uint64_t D = static_cast<std::uint64_t>(A.rows());
    if (serialPath(D, static_cast<std::uint64_t>(A.cols()), threads) || D == 0) {
        R.noalias() = A * b;
        return;
    }
    runRanges(D, productJobCount(threads, D), "matrixProductJob", [&](std::uint64_t s, std::uint64_t e, std::uint64_t) {
        R.middleRows(static_cast<Idx>(s), static_cast<Idx>(e - s)).noalias() =
            A.middleRows(static_cast<Idx>(s), static_cast<Idx>(e - s)) * b;
    });
}

template <class MA, class MB, class MR>
void matrixProductATB(const MA& A, const MB& B, MR& R, std::uint64_t threads, qtk::allocator* = nullptr)
{
    using Idx = Eigen::Index;
    const auto& b = B.eval();
    if constexpr (MR::ColsAtCompileTime == 1) {
        if (R.rows() != A.cols())
            R.resize(A.cols());
    }
    const std::uint64_t D = static_cast<std::uint64_t>(A.cols());
    if (serialPath(static_cast<std::uint64_t>(A.rows()), D, threads) || D == 0) {
        R.noalias() = A.transpose() * b;
        return;
    }
    runRanges(D, productJobCount(threads, D), "matrixProductAtJob", [&](std::uint64_t s, std::uint64_t e, std::uint64_t) {
        R.middleRows(static_cast<Idx>(s), static_cast<Idx>(e - s)).noalias() =
            A.middleCols(static_cast<Idx>(s), static_cast<Idx>(e - s)).transpose() * b;
    });
}

// R (resized to p x p) = A' diag(W) A; in parallel every job forms its own
// partial over its rows, and the partials are added in job order.
template <class MA, class MW, class MR>
void matrixProductATWA(const MA& A, const MW& W, MR& R, std::uint64_t threads, qtk::allocator* = nullptr)
{
    using Idx = Eigen::Index;
    const Idx p = A.cols();
    R.resize(p, p);
    R.setZero();
    eigen_assert(W.size() == A.rows());
    const std::uint64_t D = static_cast<std::uint64_t>(A.rows());
    // Rows are taken in chunks, so the weighted rows stay small and in cache
    // (no p x n temporary).
    const auto block = [&](Eigen::MatrixXd& out, Idx s, Idx len) {
        out.setZero();
        constexpr Idx chunk = 2048;
        Eigen::MatrixXd weighted;
        for (Idx c = s; c < s + len; c += chunk) {
            const Idx k = std::min<Idx>(chunk, s + len - c);
            const auto rows = A.middleRows(c, k);
            weighted.noalias() = W.segment(c, k).asDiagonal() * rows;
            out.noalias() += rows.transpose() * weighted;
        }
    };
    if (serialPath(D, static_cast<std::uint64_t>(p), threads) || D == 0) {
        Eigen::MatrixXd out(p, p);
        block(out, 0, A.rows());
        R = out;
        return;
    }
    const std::uint64_t n = productJobCount(threads, D);
    std::vector<Eigen::MatrixXd> partial(n, Eigen::MatrixXd::Zero(p, p));
    runRanges(D, n, "matrixProductJob", [&](std::uint64_t s, std::uint64_t e, std::uint64_t job) {
        block(partial[job], static_cast<Idx>(s), static_cast<Idx>(e - s));
    });
    for (std::uint64_t k = 0; k < n; ++k)
        R += partial[k];
}

} // namespace eigen_matrix_impl
} // namespace ZFN_KIB
