// Dense products A*B, A'*A and A'*diag(w)*A at 10^5 x 100 and 10^6 x 20,
// with one thread and with all cores, against Eigen's own single-call
// product on the same operands (the serial reference).
#include "Utilities/EigenCommon/EigenCommon.h"

#include <benchmark/benchmark.h>

#include "Utilities/Matrix/DenseMatrix.h"
#include "Utilities/Matrix/EigenMatrixVectorOperation.h"
#include "services/kibCommonFunction.h"

namespace {

using namespace ZFN_KIB;

// The map views the matrix's own storage as an Eigen matrix, which is column-major by default, so
// getData() must point to r * c contiguous doubles in that order. The values lie in [-1, 1].
DenseMatrixCM randomMatrix(std::uint64_t r, std::uint64_t c) {
  DenseMatrixCM m(r, c);
  Eigen::Map<Eigen::MatrixXd>(m.getData(), static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c)).setRandom();
  return m;
}

// Reads the third argument, so a benchmark that calls this must be registered with three.
std::uint64_t threadsOf(const benchmark::State& state) {
  return state.range(2) == 0 ? 1 : static_cast<std::uint64_t>(getSysNumsCore());
}

// Y = A B, B of cols(A) x 20.
void BM_DenseProduct(benchmark::State& state) {
  const std::uint64_t n = state.range(0), p = state.range(1);
  DenseMatrixCM A = randomMatrix(n, p), B = randomMatrix(p, 20), Y(n, 20);
  // The thread count belongs to the result matrix, whose method runs the product. It is set before
  // the timed loop.
  Y.setThreadNum(threadsOf(state));
  for (auto _ : state) Y.matrixProduct(A, B);
  // Each of the n * 20 results takes p multiplications and p additions: 4e8 operations for 100000
  // x 100. The leading 2.0 makes the whole product a double, so it cannot overflow an integer.
  state.counters["GFlop/s"] =
      benchmark::Counter(2.0 * n * p * 20, benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}

void BM_EigenProduct(benchmark::State& state) {
  const Eigen::Index n = state.range(0), p = state.range(1);
  Eigen::MatrixXd A = Eigen::MatrixXd::Random(n, p), B = Eigen::MatrixXd::Random(p, 20), Y(n, 20);
  // noalias() writes straight into the preallocated Y; without it Eigen would evaluate the product
  // into a temporary on each iteration.
  for (auto _ : state) Y.noalias() = A * B;
  state.counters["GFlop/s"] =
      benchmark::Counter(2.0 * n * p * 20, benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}

// Y = A' A (split over the columns of A).
void BM_DenseATA(benchmark::State& state) {
  const std::uint64_t n = state.range(0), p = state.range(1);
  DenseMatrixCM A = randomMatrix(n, p), Y(p, p);
  Y.setThreadNum(threadsOf(state));
  for (auto _ : state) Y.matrixProductATB(A, A);
  // Counts the full p x p result, although A'A is symmetric. BM_EigenATA uses the same count, so
  // the two rates compare directly.
  state.counters["GFlop/s"] =
      benchmark::Counter(2.0 * n * p * p, benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}

void BM_EigenATA(benchmark::State& state) {
  const Eigen::Index n = state.range(0), p = state.range(1);
  Eigen::MatrixXd A = Eigen::MatrixXd::Random(n, p), Y(p, p);
  for (auto _ : state) Y.noalias() = A.transpose() * A;
  state.counters["GFlop/s"] =
      benchmark::Counter(2.0 * n * p * p, benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}

// R = A' diag(w) A (split over the rows, partials added in job order).
void BM_ATWA(benchmark::State& state) {
  const Eigen::Index n = state.range(0), p = state.range(1);
  Eigen::MatrixXd A = Eigen::MatrixXd::Random(n, p), R;
  // The absolute value keeps the weights between 0 and 1.
  Eigen::VectorXd w = Eigen::VectorXd::Random(n).cwiseAbs();
  const std::uint64_t threads = threadsOf(state);
  for (auto _ : state) eigen_matrix_impl::matrixProductATWA(A, w, R, threads);
  // The n * p multiplications by the weights are left out: 1e7 against 2e9 for 100000 x 100.
  state.counters["GFlop/s"] =
      benchmark::Counter(2.0 * n * p * p, benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}

void BM_EigenATWA(benchmark::State& state) {
  const Eigen::Index n = state.range(0), p = state.range(1);
  Eigen::MatrixXd A = Eigen::MatrixXd::Random(n, p), R(p, p);
  Eigen::VectorXd w = Eigen::VectorXd::Random(n).cwiseAbs();
  // Scales column i of A' by w(i) and then multiplies by A, so no n x n matrix is formed.
  for (auto _ : state) R.noalias() = (A.transpose() * w.asDiagonal()) * A;
  state.counters["GFlop/s"] =
      benchmark::Counter(2.0 * n * p * p, benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}

}  // namespace

// Args: rows, columns, 0 = one thread / 1 = all cores.
BENCHMARK(BM_EigenProduct)
    ->Args({100000, 100, 0})
    ->Args({1000000, 20, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Wall time is needed here because the CPU time of the calling thread would miss work done by
// other threads.
BENCHMARK(BM_DenseProduct)
    ->Args({100000, 100, 0})
    ->Args({100000, 100, 1})
    ->Args({1000000, 20, 0})
    ->Args({1000000, 20, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The Eigen variants never read the third argument, so they are registered with 0 alone.
BENCHMARK(BM_EigenATA)->Args({100000, 100, 0})->Args({1000000, 20, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DenseATA)
    ->Args({100000, 100, 0})
    ->Args({100000, 100, 1})
    ->Args({1000000, 20, 0})
    ->Args({1000000, 20, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_EigenATWA)->Args({100000, 100, 0})->Args({1000000, 20, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ATWA)
    ->Args({100000, 100, 0})
    ->Args({100000, 100, 1})
    ->Args({1000000, 20, 0})
    ->Args({1000000, 20, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
