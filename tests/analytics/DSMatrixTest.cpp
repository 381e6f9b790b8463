// Dense-or-sparse column matrices: kernels, standardisation and its
// reversal, and the products (serial and in host jobs). Expected values:
// numpy (DSMatrixNumpyFixtures.inc) or worked by hand where stated.
#include "Utilities/EigenCommon/EigenCommon.h"

#include <algorithm>
#include <functional>
#include <string>
#include <cmath>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"
#include "Utilities/Matrix/DSMatrix.h"
#include "Utilities/Matrix/DenseMatrix.h"
#include "Utilities/Matrix/VectorMathAvx2.h"
#include "services/kibDefines.h"

namespace ds_matrix_test {

using namespace ZFN_KIB;
using ZFN_KIB::dense_sparse_matrix::DSMatrix;

namespace {

struct Fix {
  Eigen::Index rows, cols;
  std::vector<double> v;
  Eigen::MatrixXd m() const { return Eigen::Map<const Eigen::MatrixXd>(v.data(), rows, cols); }
  Eigen::VectorXd vec() const { return Eigen::Map<const Eigen::VectorXd>(v.data(), rows); }
};
#include "DSMatrixNumpyFixtures.inc"

// Fills A from a full matrix: the first d columns dense, the rest sparse
// (both the column and the row form).
void fill(DSMatrix& A, const Eigen::MatrixXd& full, Eigen::Index d) {
  const Eigen::Index s = full.cols() - d;
  A.colDense = full.leftCols(d);
  A.colSparse = full.rightCols(s).sparseView();
  A.colSparse.makeCompressed();
  A.rowDense = full.leftCols(d);
  A.rowSparse = A.colSparse;
}

// n x 40: 20 dense columns, then 20 columns with one entry in ten set.
Eigen::MatrixXd halfSparse(Eigen::Index n) {
  Eigen::MatrixXd full = Eigen::MatrixXd::Random(n, 40);
  for (Eigen::Index j = 20; j < 40; ++j)
    for (Eigen::Index i = 0; i < n; ++i)
      if ((i * 7 + j * 13) % 10 != 0) full(i, j) = 0;
  return full;
}

double maxDiff(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  EXPECT_EQ(a.rows(), b.rows());
  EXPECT_EQ(a.cols(), b.cols());
  if (a.rows() != b.rows() || a.cols() != b.cols()) return 1e300;
  return (a - b).cwiseAbs().maxCoeff();
}

}  // namespace

TEST(DSMatrixProducts, AgainstNumpy) {
  DSMatrix A(getGlobalKIBAllocator());
  fill(A, kDsA.m(), kDsD);
  ASSERT_EQ(A.cols(), 8u);
  DSMatrix::MatrixXd R;
  DSMatrix::matrixProduct(A, kDsB.m(), R, nullptr, 1);
  EXPECT_LT(maxDiff(R, kDsAB.m()), 1e-12);
  DSMatrix::matrixProductATB(A, A, R, nullptr, 1);
  EXPECT_LT(maxDiff(R, kDsAtA.m()), 1e-12);
  EXPECT_LT(maxDiff(R.topRightCorner(3, 5), R.bottomLeftCorner(5, 3).transpose()), 1e-15);
  DSMatrix::matrixProductATWA(A, kDsWvec.vec(), R, nullptr, 1);
  EXPECT_LT(maxDiff(R, kDsAtWA.m()), 1e-12);
  Eigen::VectorXd y;
  DSMatrix::matrixVectorProduct(A, kDsVvec.vec(), y, nullptr, 1);
  EXPECT_LT(maxDiff(y, kDsAvvec.vec()), 1e-12);
  DSMatrix::matrixVectorProductATV(A, kDsUvec.vec(), y, nullptr, 1);
  EXPECT_LT(maxDiff(y, kDsAtuvec.vec()), 1e-12);

  // Column and row kernels against the full matrix.
  const Eigen::MatrixXd full = kDsA.m();
  for (std::uint32_t j = 0; j < 8; ++j)
    EXPECT_NEAR(A.innerProduct(j, kDsUvec.vec()), full.col(j).dot(kDsUvec.vec()), 1e-12);
  EXPECT_EQ(A.innerProduct(8, kDsUvec.vec()), 0.0);
  for (std::uint32_t i = 0; i < 40; i += 7) {
    double r = 0;
    A.rowDotProduct(i, kDsVvec.vec(), r);
    EXPECT_NEAR(r, full.row(i).dot(kDsVvec.vec()), 1e-12);
    EXPECT_NEAR(A.rowInnerProduct(i, 3), full.row(i).dot(full.row(3)), 1e-12);
    DSMatrix::rowInnerProduct(A, static_cast<int>(i), A, 5, r);
    EXPECT_NEAR(r, full.row(i).dot(full.row(5)), 1e-12);
  }
  Eigen::VectorXd v = kDsUvec.vec(), r = Eigen::VectorXd::Zero(40);
  A.cwiseProduct(4, v, r, 2.0);
  EXPECT_LT(maxDiff(r, -2.0 * full.col(4).cwiseProduct(v)), 1e-14);
  A.dotProduct(1, v, 0.5);
  EXPECT_LT(maxDiff(v, kDsUvec.vec() + 0.5 * full.col(1)), 1e-14);
  Eigen::VectorXd unchanged = v;
  A.dotProduct(8, v, 1.0);
  A.cwiseProduct(8, v, r, 1.0);
  EXPECT_EQ(v, unchanged);
}

TEST(DSMatrixProducts, SerialAndParallelAgree) {
  // 3,000 rows x 40 columns = 120,000 cells: the parallel path with 8 threads
  // (on a host of 9 cores, whatever this machine has).
  const zfntest::CoreHint cores(9);
  const Eigen::Index n = 3000;
  const Eigen::MatrixXd full = halfSparse(n);
  DSMatrix A(getGlobalKIBAllocator());
  fill(A, full, 20);
  EXPECT_EQ(A.jobCount(1), 1u);
  EXPECT_GT(A.jobCount(8), 1u);
  const Eigen::MatrixXd B = Eigen::MatrixXd::Random(40, 3);
  const Eigen::VectorXd w = Eigen::VectorXd::Random(n).cwiseAbs(), u = Eigen::VectorXd::Random(n);
  for (std::uint32_t threads : {1u, 0u, 8u}) {
    DSMatrix::MatrixXd R;
    DSMatrix::matrixProduct(A, B, R, nullptr, threads);
    EXPECT_LT(maxDiff(R, full * B), 1e-11) << threads;
    DSMatrix::matrixProductATB(A, A, R, nullptr, threads);
    EXPECT_LT(maxDiff(R, full.transpose() * full), 1e-10) << threads;
    DSMatrix::matrixProductATWA(A, w, R, nullptr, threads);
    EXPECT_LT(maxDiff(R, full.transpose() * w.asDiagonal() * full), 1e-10) << threads;
    Eigen::VectorXd y;
    DSMatrix::matrixVectorProduct(A, B.col(0), y, nullptr, threads);
    EXPECT_LT(maxDiff(y, full * B.col(0)), 1e-12) << threads;
    DSMatrix::matrixVectorProductATV(A, u, y, nullptr, threads);
    EXPECT_LT(maxDiff(y, full.transpose() * u), 1e-10) << threads;
  }
}

// What the host's job list shows of the products' row-block jobs and of the
// dense difference's jobs: method and details per operation.
TEST(DSMatrixProducts, JobsNameTheirProduct) {
  zfnhost::test::setCoreHint(4);
  const Eigen::Index n = 3000;
  const Eigen::MatrixXd full = halfSparse(n);
  DSMatrix A(getGlobalKIBAllocator());
  fill(A, full, 20);
  const Eigen::MatrixXd B = Eigen::MatrixXd::Random(40, 3), M = Eigen::MatrixXd::Random(n, 2);
  const Eigen::VectorXd w = Eigen::VectorXd::Random(n).cwiseAbs(), u = Eigen::VectorXd::Random(n);
  DSMatrix::MatrixXd R;
  Eigen::VectorXd y;
  struct Row {
    const char* operation;
    std::function<void()> call;
    std::string method, details;
  };
  DenseMatrixCM X(300, 40), Y(300, 40), D(300, 40);
  for (std::uint64_t k = 0; k < 300 * 40; ++k) {
    X.getData()[k] = static_cast<double>(k % 17);
    Y.getData()[k] = static_cast<double>(k % 5);
  }
  D.setThreadNum(3);
  const Row rows[] = {
      {"A B", [&] { DSMatrix::matrixProduct(A, B, R, nullptr, 3); }, "dense-sparse matrix product",
       "dense-sparse matrix product"},
      {"A v", [&] { DSMatrix::matrixVectorProduct(A, B.col(0), y, nullptr, 3); }, "dense-sparse matrix product",
       "dense-sparse matrix product"},
      {"At v", [&] { DSMatrix::matrixVectorProductATV(A, u, y, nullptr, 3); }, "dense-sparse matrix product",
       "dense-sparse matrix product"},
      {"At M", [&] { DSMatrix::matrixProductATM(A, M, R, nullptr, 3); }, "dense-sparse matrix product",
       "dense-sparse matrix product"},
      {"At B", [&] { DSMatrix::matrixProductATB(A, A, R, nullptr, 3); }, "product", "product"},
      {"At W A", [&] { DSMatrix::matrixProductATWA(A, w, R, nullptr, 3); }, "product", "product"},
  };
  for (const Row& r : rows) {
    const auto jobs = zfntest::jobsOf(r.call);
    ASSERT_EQ(jobs.size(), 3u) << r.operation;
    for (const auto& j : jobs) {
      EXPECT_EQ(j.method, r.method) << r.operation;
      EXPECT_EQ(j.details, r.details) << r.operation;
    }
  }
  // Without sparse columns the vector products are the dense products:
  // A v over row ranges as "matrixProductJob", Aᵀ v over ranges of the 20
  // columns as "matrixProductAtJob" (min(threads, columns, workers) jobs,
  // each writing its own entries).
  const Eigen::MatrixXd dfull = Eigen::MatrixXd::Random(6000, 20);  // 120,000 cells: the parallel path
  const Eigen::VectorXd du = Eigen::VectorXd::Random(6000);
  const Eigen::MatrixXd dM = Eigen::MatrixXd::Random(6000, 2);
  DSMatrix dense(getGlobalKIBAllocator());
  fill(dense, dfull, 20);
  const struct {
    const char* operation;
    std::function<void()> call;
    const char* method;
  } denseRows[] = {
      {"dense A v", [&] { DSMatrix::matrixVectorProduct(dense, B.col(0).head(20), y, nullptr, 3); },
       "matrixProductJob"},
      {"dense At v", [&] { DSMatrix::matrixVectorProductATV(dense, du, y, nullptr, 3); }, "matrixProductAtJob"},
      {"dense A B", [&] { DSMatrix::matrixProduct(dense, B, R, nullptr, 3); }, "matrixProductJob"},
      {"dense At M", [&] { DSMatrix::matrixProductATM(dense, dM, R, nullptr, 3); }, "matrixProductAtJob"},
      {"dense At W A", [&] { DSMatrix::matrixProductATWA(dense, du.cwiseAbs(), R, nullptr, 3); }, "matrixProductJob"},
  };
  for (const auto& r : denseRows) {
    const auto jobs = zfntest::jobsOf(r.call);
    ASSERT_EQ(jobs.size(), 3u) << r.operation;
    for (const auto& j : jobs) EXPECT_EQ(j.method + "|" + j.details, std::string(r.method) + "|" + r.method);
  }
  DSMatrix::matrixVectorProductATV(dense, du, y, nullptr, 3);
  EXPECT_LT(maxDiff(y, dfull.transpose() * du), 1e-10);
  DSMatrix::matrixVectorProduct(dense, B.col(0).head(20), y, nullptr, 3);
  EXPECT_LT(maxDiff(y, dfull * B.col(0).head(20)), 1e-10);
  // B's first 20 rows pair with the 20 dense columns; its other rows are not read.
  DSMatrix::matrixProduct(dense, B, R, nullptr, 3);
  EXPECT_LT(maxDiff(R, dfull * B.topRows(20)), 1e-10);
  DSMatrix::matrixProductATM(dense, dM, R, nullptr, 3);
  EXPECT_LT(maxDiff(R, dfull.transpose() * dM), 1e-10);
  DSMatrix::matrixProductATWA(dense, du.cwiseAbs(), R, nullptr, 3);
  EXPECT_LT(maxDiff(R, dfull.transpose() * du.cwiseAbs().asDiagonal() * dfull), 1e-8);
  DSMatrix::matrixProductATWA(A, w, R, nullptr, 3);
  EXPECT_LT(maxDiff(R, full.transpose() * w.asDiagonal() * full), 1e-10);
  // The difference: three jobs of 100 rows each, details with the row count
  // and the job's rows [start, end).
  const auto minus = zfntest::jobsOf([&] { D.matrixMinus(X, Y); });
  ASSERT_EQ(minus.size(), 3u);
  for (const char* details : {"Number of rows: 300 Start: 0 End: 100", "Number of rows: 300 Start: 100 End: 200",
                              "Number of rows: 300 Start: 200 End: 300"})
    EXPECT_TRUE(zfntest::hasJob(minus, "ParallelMinusJob", details));
  for (std::uint64_t k = 0; k < 300 * 40; ++k) ASSERT_EQ(D.getData()[k], X.getData()[k] - Y.getData()[k]);
  zfnhost::test::reloadEnvironment();
}

// Past the serial size with more than one thread, the row-block products of
// a matrix with sparse columns start min(threads, rows, workers) jobs: on a
// host of one worker that is one job, shown like the others.
TEST(DSMatrixProducts, OneWorkerRunsTheRowBlocksAsOneJob) {
  zfntest::CoreHint hint(2);  // one worker
  const Eigen::MatrixXd full = halfSparse(3000);
  DSMatrix A(getGlobalKIBAllocator());
  fill(A, full, 20);
  const Eigen::MatrixXd B = Eigen::MatrixXd::Random(40, 3), M = Eigen::MatrixXd::Random(3000, 2);
  const Eigen::VectorXd w = Eigen::VectorXd::Random(3000).cwiseAbs(), u = Eigen::VectorXd::Random(3000);
  DSMatrix::MatrixXd R;
  Eigen::VectorXd y;
  const struct {
    const char* operation;
    std::function<void()> call;
    const char* method;
    std::size_t jobs;
  } rows[] = {
      {"A B", [&] { DSMatrix::matrixProduct(A, B, R, nullptr, 3); }, "dense-sparse matrix product", 1},
      {"A v", [&] { DSMatrix::matrixVectorProduct(A, B.col(0), y, nullptr, 3); }, "dense-sparse matrix product", 1},
      {"At v", [&] { DSMatrix::matrixVectorProductATV(A, u, y, nullptr, 3); }, "dense-sparse matrix product", 1},
      {"At M", [&] { DSMatrix::matrixProductATM(A, M, R, nullptr, 3); }, "dense-sparse matrix product", 1},
      {"At B", [&] { DSMatrix::matrixProductATB(A, A, R, nullptr, 3); }, "product", 1},
      {"At W A", [&] { DSMatrix::matrixProductATWA(A, w, R, nullptr, 3); }, "product", 1},
      {"A B, one thread", [&] { DSMatrix::matrixProduct(A, B, R, nullptr, 1); }, "", 0},
  };
  for (const auto& r : rows) {
    const auto jobs = zfntest::jobsOf(r.call);
    ASSERT_EQ(jobs.size(), r.jobs) << r.operation;
    for (const auto& j : jobs) EXPECT_EQ(j.method, r.method) << r.operation;
  }
  DSMatrix::matrixProduct(A, B, R, nullptr, 3);
  EXPECT_LT(maxDiff(R, full * B), 1e-11);
  DSMatrix::matrixProductATB(A, A, R, nullptr, 3);
  EXPECT_LT(maxDiff(R, full.transpose() * full), 1e-10);
}

// Dᵀ·v without sparse columns decides by its own size (rows x columns) and
// splits the columns: a single row of 100,000 columns runs min(t, d,
// workers) "matrixProductAtJob" jobs; one thread, or 99,999 cells, none.
TEST(DSMatrixProducts, TransposedDenseVectorSplitsTheColumnsOfOneRow) {
  zfntest::CoreHint hint(4);  // three workers
  const struct {
    Eigen::Index columns;
    std::uint32_t threads;
    std::size_t jobs;
  } cases[] = {{100000, 3, 3}, {100000, 2, 2}, {100000, 8, 3}, {100000, 1, 0}, {99999, 3, 0}, {100001, 3, 3}};
  for (const auto& c : cases) {
    const Eigen::MatrixXd row = Eigen::MatrixXd::Random(1, c.columns);
    DSMatrix A(getGlobalKIBAllocator());
    fill(A, row, c.columns);
    const Eigen::VectorXd v = Eigen::VectorXd::Constant(1, -2.5);
    Eigen::VectorXd g;
    const auto jobs = zfntest::jobsOf([&] { DSMatrix::matrixVectorProductATV(A, v, g, nullptr, c.threads); });
    ASSERT_EQ(jobs.size(), c.jobs) << c.columns << " columns, " << c.threads << " threads";
    for (const auto& j : jobs) EXPECT_EQ(j.method, "matrixProductAtJob");
    ASSERT_EQ(g.size(), c.columns);
    EXPECT_EQ(maxDiff(g, row.transpose() * v), 0.0) << c.columns;
  }
}

// The tiled Aᵀ·(v − u) against sums taken row by row in long double, over
// shapes that reach every column group (8, 4, 2, 1), a partial last tile
// and a partial last group of four rows, with and without sparse columns,
// serial and in jobs; its jobs are those of the plain Aᵀ·v.
TEST(DSMatrixProducts, TiledTransposedProductOfADifference) {
  zfntest::CoreHint hint(4);  // three workers
  const struct {
    Eigen::Index rows, dense;
    bool sparse;
    std::uint32_t threads;
  } cases[] = {{5003, 7, false, 1},  {6000, 20, false, 3}, {3, 13, false, 1},
               {4099, 15, false, 2}, {6000, 20, true, 3},  {2051, 20, true, 1}};
  for (const auto& c : cases) {
    const Eigen::MatrixXd full = c.sparse ? halfSparse(c.rows) : Eigen::MatrixXd::Random(c.rows, c.dense);
    DSMatrix A(getGlobalKIBAllocator());
    fill(A, full, c.dense);
    const Eigen::VectorXd v = Eigen::VectorXd::Random(c.rows), u = Eigen::VectorXd::Random(c.rows);
    for (const bool minus : {true, false}) {
      const std::string what = std::to_string(c.rows) + " x " + std::to_string(full.cols()) + ", " +
                               std::to_string(c.threads) + " threads" + (minus ? ", v - u" : ", v");
      Eigen::VectorXd y = Eigen::VectorXd::Constant(full.cols(), 7.0), plain;  // every entry overwritten
      const auto tiled = zfntest::jobsOf([&] {
        DSMatrix::matrixVectorProductATV(A, v, y, nullptr, c.threads, DSMatrix::TiledSum{minus ? u.data() : nullptr});
      });
      const auto reference =
          zfntest::jobsOf([&] { DSMatrix::matrixVectorProductATV(A, v, plain, nullptr, c.threads); });
      ASSERT_EQ(tiled.size(), reference.size()) << what;
      for (std::size_t k = 0; k < tiled.size(); ++k)
        EXPECT_EQ(tiled[k].method + "|" + tiled[k].details, reference[k].method + "|" + reference[k].details) << what;
      for (Eigen::Index j = 0; j < full.cols(); ++j) {
        long double sum = 0, size = 0;
        for (Eigen::Index i = 0; i < c.rows; ++i) {
          const long double term = static_cast<long double>(full(i, j)) * (minus ? v[i] - u[i] : v[i]);
          sum += term;
          size += std::abs(term);
        }
        EXPECT_LE(std::abs(y[j] - static_cast<double>(sum)), 1e-13 * static_cast<double>(size))
            << what << ", column " << j;
      }
    }
  }
}

// The row-block kernels over two blocks of rows give the whole products.
TEST(DSMatrixProducts, RowBlocksAgainstNumpy) {
  DSMatrix A(getGlobalKIBAllocator());
  fill(A, kDsA.m(), kDsD);
  const DSMatrix::SparseRow byRow = A.colSparse;
  const Eigen::MatrixXd B = kDsB.m(), AB = kDsAB.m();
  Eigen::MatrixXd M(40, 2);
  M.col(0) = kDsUvec.vec();
  M.col(1) = -2.0 * kDsUvec.vec();
  Eigen::MatrixXd G = Eigen::MatrixXd::Ones(8, 2);  // the kernel adds to G
  for (const auto& [r0, len] : {std::pair<std::uint32_t, std::uint32_t>{0, 17}, {17, 23}}) {
    Eigen::MatrixXd S(len, 4);
    A.rowBlockProduct(r0, len, B, byRow, S.data());
    EXPECT_LT(maxDiff(S, AB.middleRows(r0, len)), 1e-12) << r0;
    const Eigen::MatrixXd Mb = M.middleRows(r0, len);
    A.rowBlockProductATM(r0, len, Mb.data(), 2, byRow, G.data());
  }
  EXPECT_LT(maxDiff(G.col(0), (kDsAtuvec.vec().array() + 1.0).matrix()), 1e-12);
  EXPECT_LT(maxDiff(G.col(1), (1.0 - 2.0 * kDsAtuvec.vec().array()).matrix()), 1e-12);
}

// Blocks whose lengths are not multiples of the kernels' row and class
// groups (8 and 4 rows, 4 classes, 2 columns), against Eigen's products.
TEST(DSMatrixProducts, RowBlocksWithRaggedEdges) {
  const Eigen::Index n = 300, d = 7, m = 6;
  Eigen::MatrixXd full(n, d), B(d, m), M(n, 5);
  for (Eigen::Index i = 0; i < n; ++i) {
    for (Eigen::Index j = 0; j < d; ++j) full(i, j) = std::sin(0.37 * static_cast<double>(i * d + j) + 1.0);
    for (Eigen::Index k = 0; k < 5; ++k) M(i, k) = std::cos(0.11 * static_cast<double>(i) + static_cast<double>(k));
  }
  for (Eigen::Index j = 0; j < d; ++j)
    for (Eigen::Index k = 0; k < m; ++k) B(j, k) = 0.25 * static_cast<double>(j) - 0.5 * static_cast<double>(k) + 0.1;
  DSMatrix A(getGlobalKIBAllocator());
  fill(A, full, d);
  const DSMatrix::SparseRow byRow = A.colSparse;
  Eigen::MatrixXd G = Eigen::MatrixXd::Zero(d, 5);
  for (const auto& [r0, len] : {std::pair<std::uint32_t, std::uint32_t>{0, 131}, {131, 3}, {134, 166}}) {
    Eigen::MatrixXd S(len, m);
    A.rowBlockProduct(r0, len, B, byRow, S.data());
    EXPECT_LT(maxDiff(S, full.middleRows(r0, len) * B), 1e-13) << r0;
    const Eigen::MatrixXd Mb = M.middleRows(r0, len);
    A.rowBlockProductATM(r0, len, Mb.data(), 5, byRow, G.data());
  }
  EXPECT_LT(maxDiff(G, full.transpose() * M), 1e-12);
}

#ifdef ZFN_VECTOR_MATH_AVX2

// The four-wide exponential and logarithms against the C library's.
__attribute__((target("avx2,fma"))) void vectorMathAgainstLibm() {
  double out[4];
  double worstExp = 0, worstLog = 0, worstLog1p = 0;
  for (int i = 0; i <= 4000; ++i) {
    const double x = -700.0 * static_cast<double>(i) / 4000.0 - 1e-3 * static_cast<double>(i % 7);
    _mm256_storeu_pd(out, expNonPositiveAvx2(_mm256_set1_pd(x)));
    worstExp = std::max(worstExp, std::abs(out[0] - std::exp(x)) / std::exp(x));
    const double y = std::exp(0.17 * static_cast<double>(i));  // 1 to about 1e295
    _mm256_storeu_pd(out, logAtLeastOneAvx2(_mm256_set1_pd(y)));
    worstLog = std::max(worstLog, std::abs(out[0] - std::log(y)) / std::max(1.0, std::log(y)));
    const double e = static_cast<double>(i) / 4000.0;
    _mm256_storeu_pd(out, log1pUnitAvx2(_mm256_set1_pd(e)));
    worstLog1p = std::max(worstLog1p, std::abs(out[0] - std::log1p(e)));
  }
  EXPECT_LT(worstExp, 1e-15);
  EXPECT_LT(worstLog, 1e-15);
  EXPECT_LT(worstLog1p, 3e-16);  // results below ln 2: two units in the last place
  _mm256_storeu_pd(out, logAtLeastOneAvx2(_mm256_setr_pd(1.0, 2.0, 1.5, 1e300)));
  EXPECT_EQ(out[0], 0.0);
  EXPECT_NEAR(out[1], std::log(2.0), 1e-16);
  EXPECT_NEAR(out[2], std::log(1.5), 1e-16);
  EXPECT_NEAR(out[3], std::log(1e300), 1e-13);
}

TEST(VectorMathAvx2, AgreesWithTheCLibrary) {
  if (!vectorMathHasAvx2Fma()) GTEST_SKIP() << "no AVX2 and FMA on this CPU";
  vectorMathAgainstLibm();
}

#endif

// With no sparse columns in A, A'B is the product of the dense blocks only.
TEST(DSMatrixProducts, DenseBlocksOnlyWithoutSparseColumnsInA) {
  Eigen::MatrixXd fa(4, 2), fb(4, 3);
  fa << 1, 2, 3, 4, 5, 6, 7, 8;
  fb << 1, 0, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1;
  DSMatrix A(getGlobalKIBAllocator()), B(getGlobalKIBAllocator());
  fill(A, fa, 2);
  fill(B, fb, 1);
  DSMatrix::MatrixXd R;
  for (std::uint32_t threads : {1u, 4u}) {
    DSMatrix::matrixProductATB(A, B, R, nullptr, threads);
    ASSERT_EQ(R.rows(), 2);
    ASSERT_EQ(R.cols(), 1);  // B's two sparse columns are not used
    EXPECT_LT(maxDiff(R, fa.transpose() * fb.leftCols(1)), 1e-15) << threads;
  }
}

TEST(DSMatrixStandardize, ConstantAndSingleRowColumnsStayFinite) {
  DSMatrix A(getGlobalKIBAllocator());
  Eigen::MatrixXd full(4, 3);
  full << 1, 2, 0, 1, 4, 5, 1, 6, 0, 1, 8, 0;
  fill(A, full, 2);
  qtk::vector<double> means(1, 42.0), scales(1, 43.0);
  A.standardize(means, scales, 1);
  ASSERT_EQ(means.size(), 4u);
  EXPECT_EQ(means[0], 42.0);  // earlier entries are kept
  EXPECT_EQ(means[1], 1.0);
  EXPECT_EQ(scales[1], 0.0);  // intercept column: scale 0, stays all ones
  EXPECT_EQ(A.colDense(2, 0), 1.0);
  EXPECT_DOUBLE_EQ(means[2], 5.0);
  // expected: numpy.std([2, 4, 6, 8], ddof=1)
  EXPECT_NEAR(scales[2], 2.5819888974716112, 1e-15);
  EXPECT_EQ(means[3], 0.0);
  EXPECT_EQ(scales[3], 0.0);
  qtk::vector<double> m2(means.begin() + 1, means.end()), s2(scales.begin() + 1, scales.end());
  A.restoreMatrix(m2, s2);
  EXPECT_LT(maxDiff(A.colDense, full.leftCols(2)), 1e-14);

  DSMatrix one(getGlobalKIBAllocator());
  one.colDense = Eigen::MatrixXd::Constant(1, 2, 3.5);
  qtk::vector<double> m1, s1;
  one.standardize(m1, s1, 1);
  ASSERT_EQ(s1.size(), 2u);
  EXPECT_EQ(s1[0], 0.0);
  EXPECT_EQ(one.colDense(0, 0), 3.5);
  one.restoreMatrix(m1, s1);
  EXPECT_EQ(one.colDense(0, 1), 3.5);
  // A restore with a non-finite scale leaves the column alone.
  qtk::vector<double> bad(2, std::nan(""));
  one.restoreMatrix(m1, bad);
  EXPECT_EQ(one.colDense(0, 0), 3.5);

  DSMatrix empty(getGlobalKIBAllocator());
  empty.colSparse.resize(0, 3);
  qtk::vector<double> me, se;
  empty.standardize(me, se, 1);
  EXPECT_TRUE(me.empty());
}

TEST(DSMatrixStandardize, RestoreAppliesMeanPlusScaleTimesValueWhateverTheScale) {
  // by hand: column j becomes means[j] + scales[j] * value
  DSMatrix A(getGlobalKIBAllocator());
  Eigen::MatrixXd full(2, 3);
  full << 3, 1, 2, 3, 4, 5;
  fill(A, full, 3);
  const qtk::vector<double> means{7.0, 1.0, 1.0}, scales{0.0, -2.0, 2.0};
  A.restoreMatrix(means, scales);
  Eigen::MatrixXd want(2, 3);
  want << 7, -1, 5, 7, -7, 11;
  EXPECT_EQ(maxDiff(A.colDense, want), 0.0);
}

TEST(DSMatrixKernels, AddWithoutAccumulateWritesTheWholeRow) {
  DSMatrix A(getGlobalKIBAllocator());
  Eigen::MatrixXd full = Eigen::MatrixXd::Zero(2, 7);
  full(0, 0) = 1, full(0, 1) = 2, full(0, 3) = 5, full(0, 6) = 7;  // sparse columns 1 and 4
  fill(A, full, 2);
  qtk::vector<double> vec(7, 9.0);
  A.add(0, vec, 2.0, false);
  EXPECT_EQ(vec, (qtk::vector<double>{2, 4, 0, 10, 0, 0, 14}));
  A.add(0, vec, 1.0, true);
  EXPECT_EQ(vec, (qtk::vector<double>{3, 6, 0, 15, 0, 0, 21}));
}

}  // namespace ds_matrix_test
