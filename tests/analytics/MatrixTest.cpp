// Dense matrices: storage and access, products (serial and in host jobs),
// covariance and correlation, sweep, difference, SVD, pseudo-inverse and
// least squares, the stoppable decompositions (symmetric eigensolver,
// pivoting QR, Jacobi SVD, LDLT). Expected values: numpy and scipy
// (MatrixNumpyFixtures.inc, PolledSvdNumpyFixtures.inc,
// DecompositionScipyFixtures.inc) or worked by hand where stated.
#include "Utilities/EigenCommon/EigenCommon.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory_resource>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/QR>
#include <Eigen/SVD>
#include <gtest/gtest.h>
#include <qtk/allocator.h>

#include "ErrorOf.h"
#include <Eigen/Eigenvalues>
#include <Eigen/LU>

#include "Utilities/Matrix/DenseMatrix.h"
#include "Utilities/Matrix/EigenDecompositions.h"
#include "Utilities/Matrix/EigenMatrixVectorOperation.h"
#include "Utilities/Matrix/GramProduct.h"
#include "Utilities/Matrix/GramInverse.h"
#include "Utilities/Matrix/HugePageArena.h"
#include "Utilities/Matrix/HugePages.h"
#include "Utilities/Matrix/PolledQR.h"
#include "Utilities/Matrix/PolledSVD.h"
#include "Utilities/Matrix/SVDEigen.h"
#include "services/kibDefines.h"

namespace matrix_test {

using namespace ZFN_KIB;
using kibtest::textOf;

namespace {

struct Fix {
  std::uint64_t rows, cols;
  std::vector<double> v;  // column-major
};
#include "MatrixNumpyFixtures.inc"
#include "PolledSvdNumpyFixtures.inc"
#include "DecompositionScipyFixtures.inc"

DenseMatrixCM cm(const Fix& f) {
  DenseMatrixCM m(f.rows, f.cols);
  for (std::uint64_t j = 0; j < f.cols; ++j)
    for (std::uint64_t i = 0; i < f.rows; ++i) m(i, j) = f.v[i + j * f.rows];
  return m;
}

DenseMatrixRM rm(const Fix& f) {
  DenseMatrixRM m(f.rows, f.cols);
  for (std::uint64_t j = 0; j < f.cols; ++j)
    for (std::uint64_t i = 0; i < f.rows; ++i) m(i, j) = f.v[i + j * f.rows];
  return m;
}

template <class M>
void expectMatrix(const M& m, const Fix& f, double tol = 1e-12) {
  ASSERT_EQ(m.rows(), f.rows);
  ASSERT_EQ(m.cols(), f.cols);
  for (std::uint64_t j = 0; j < f.cols; ++j)
    for (std::uint64_t i = 0; i < f.rows; ++i) EXPECT_NEAR(m(i, j), f.v[i + j * f.rows], tol) << i << "," << j;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

Eigen::MatrixXd eigenOf(const Fix& f) {
  return Eigen::Map<const Eigen::MatrixXd>(f.v.data(), static_cast<Eigen::Index>(f.rows),
                                           static_cast<Eigen::Index>(f.cols));
}

// the sine matrices of DecompositionFixtures.py
eigen_decomp::RowMatrix sineMatrix(Eigen::Index n) {
  eigen_decomp::RowMatrix a(n, n);
  for (Eigen::Index i = 0; i < n; ++i)
    for (Eigen::Index j = 0; j < n; ++j) a(i, j) = std::sin(0.37 * static_cast<double>(i * n + j) + 1.0);
  return a + a.transpose();
}

DenseMatrixCM randomCM(std::uint64_t r, std::uint64_t c, unsigned seed) {
  DenseMatrixCM m(r, c);
  std::uint64_t s = seed * 2654435761u + 1;
  for (std::uint64_t k = 0; k < r * c; ++k) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    m.getData()[k] = static_cast<double>((s >> 11) % 20001) / 10000.0 - 1.0;
  }
  return m;
}

}  // namespace

TEST(DenseMatrixStorage, ConstructionAndAccess) {
  DenseMatrixCM empty;
  EXPECT_EQ(empty.rows(), 0u);
  EXPECT_EQ(empty.cols(), 0u);
  ASSERT_NE(empty.getData(), nullptr);
  EXPECT_EQ(empty.getData()[0], 0.0);
  EXPECT_TRUE(has(textOf([&] { (void)empty(0, 0); }), "Coordinate are invalid"));

  EXPECT_TRUE(has(textOf([] { DenseMatrixCM m(0, 5); }), "Size can not be zero"));
  EXPECT_TRUE(has(textOf([] { DenseMatrixRM m(3, 0); }), "Size can not be zero"));

  DenseMatrixRM m(2, 3);
  for (int k = 0; k < 6; ++k) m.getData()[k] = k;
  EXPECT_EQ(m(1, 2), 5.0);
  EXPECT_TRUE(has(textOf([&] { (void)m(2, 0); }), "Coordinate are invalid"));
  EXPECT_TRUE(has(textOf([&] { (void)m(0, 3); }), "Coordinate are invalid"));
  m.resize(3, 2);
  EXPECT_EQ(m(1, 0), 2.0);  // old (0, 2)
  EXPECT_TRUE(has(textOf([&] { m.resize(0, 4); }), "Dimension can not be zero"));
  EXPECT_EQ(m.rows(), 3u);

  DenseMatrixCM g(2, 2);
  for (int k = 0; k < 4; ++k) g.getData()[k] = k + 1;
  g.resize(3, 3);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(g.getData()[k], k < 4 ? k + 1 : 0.0);
}

TEST(DenseMatrixStorage, WrappedBuffers) {
  std::vector<double> buf(16, 7.0);
  {
    DenseMatrixCM w(buf.data(), 4, 4);
    EXPECT_EQ(w.getData(), buf.data());
    EXPECT_TRUE(w.resize(2, 8));
    EXPECT_TRUE(w.resize(3, 3));
    w.resize(4, 4);
    EXPECT_TRUE(has(textOf([&] { w.resize(5, 4); }),
                    "Raw data storage can not be resized ti a size which is bigger than the initial size"));
    EXPECT_EQ(w.rows(), 4u);
    EXPECT_EQ(w.cols(), 4u);
    w(3, 3) = 1.5;
  }
  EXPECT_EQ(buf[15], 1.5);  // the buffer survives the matrix
}

TEST(DenseMatrixStorage, AssignmentBlocksAndVectors) {
  DenseMatrixCM a(2, 3), b(3, 2);
  EXPECT_TRUE(has(textOf([&] { a = b; }), "Dimension of matrix in operator= should be the same"));
  DenseMatrixCM c(2, 3);
  c(1, 2) = 4;
  a = c;
  EXPECT_EQ(a(1, 2), 4.0);

  DenseMatrixCM m(3, 4);
  EXPECT_NO_THROW(m.block(0, 0, 3, 4));
  EXPECT_TRUE(has(textOf([&] { m.block(0, 0, 0, 1); }), "Block size is invalid"));
  EXPECT_TRUE(has(textOf([&] { m.block(1, 0, 3, 1); }), "Block size is invalid"));
  VectorBlock<DenseMatrixCM> row(&m, true, 1), column(&m, false, 2);
  EXPECT_NO_THROW((void)row[3]);
  EXPECT_TRUE(has(textOf([&] { (void)row[4]; }), "Coordinate is invalid"));
  EXPECT_NO_THROW((void)column[2]);
  EXPECT_TRUE(has(textOf([&] { (void)column[3]; }), "Coordinate is invalid"));

  Vector v(5);
  EXPECT_NO_THROW(v[4] = 1);
  EXPECT_TRUE(has(textOf([&] { (void)v[5]; }), "Coordinae is invalid"));
}

TEST(DenseMatrixStorage, ApplyColSumOfSquares) {
  DenseMatrixCM m(5, 3);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 5; ++i) m(i, j) = i + j;
  qtk::vector<double> out(5, -1.0);
  EXPECT_TRUE(m.applyCol(VecSumSq<DenseMatrixCM>(), out));
  EXPECT_EQ(out[0], 30.0);  // 0+1+4+9+16
  EXPECT_EQ(out[1], 55.0);
  EXPECT_EQ(out[2], 90.0);
  EXPECT_EQ(out[3], -1.0);
  m.setColGroups(2);
  qtk::vector<double> out2(3, 0.0);
  m.applyCol(VecSumSq<DenseMatrixCM>(), out2);
  EXPECT_EQ(out2[2], 90.0);
}

TEST(DenseProducts, SplitTable) {
  const std::uint64_t want[] = {0, 3, 6, 8, 10};
  for (int k = 0; k <= 4; ++k) EXPECT_EQ(splitStart(10, 4, k), want[k]);
  EXPECT_EQ(splitStart(10, 0, 0), 0u);  // 0 parts act as one
  EXPECT_EQ(splitStart(10, 0, 1), 10u);
  EXPECT_EQ(productJobCount(0, 10), 1u);
  EXPECT_EQ(productJobCount(8, 3), std::min<std::uint64_t>(3, kibWorkerCount()));
}

TEST(DenseProducts, AgainstNumpy) {
  DenseMatrixCM A = cm(kA), B = cm(kB), C = cm(kC);
  DenseMatrixCM AB(7, 5);
  AB.matrixProduct(A, B);
  expectMatrix(AB, kAB);
  DenseMatrixRM Ar = rm(kA), Br = rm(kB), ABr(7, 5);
  ABr.matrixProduct(Ar, Br);
  expectMatrix(ABr, kAB);
  DenseMatrixCM AtC(4, 3);
  AtC.matrixProductATB(A, C);
  expectMatrix(AtC, kAtC);
  DenseMatrixRM AtCr(4, 3);
  AtCr.matrixProductATB(A, C);
  expectMatrix(AtCr, kAtC);
  Vector v = [] {
    Vector x(4);
    for (int i = 0; i < 4; ++i) x[i] = kV.v[i];
    return x;
  }();
  Vector w = [] {
    Vector x(7);
    for (int i = 0; i < 7; ++i) x[i] = kW.v[i];
    return x;
  }();
  Vector Av(7), Atw(4);
  Av.matrixVectorProduct(A, v);
  expectMatrix(Av, kAv);
  Atw.matrixVectorProductATV(A, w);
  expectMatrix(Atw, kAtW);
}

TEST(DenseProducts, ShapeErrorsLeaveTheResult) {
  DenseMatrixCM A(3, 2), B(3, 2), Y(3, 2);
  Y(0, 0) = 9;
  EXPECT_TRUE(has(textOf([&] { Y.matrixProduct(A, B); }), "Dimension of matrices do not match"));
  EXPECT_EQ(Y(0, 0), 9.0);
  DenseMatrixCM v2(2, 2), y(5, 1);
  EXPECT_TRUE(has(textOf([&] { y.matrixVectorProduct(A, v2); }), "Not a vector"));
  EXPECT_TRUE(has(textOf([&] { y.matrixVectorProductATV(A, v2); }), "Not a vector"));
}

// Sizes on both sides of every threshold; thread numbers 1 (serial), 0 (no
// division by zero) and 8 (split) agree to summation order.
TEST(DenseProducts, SerialAndParallelAgree) {
  struct Case {
    std::uint64_t m, k, n;
  } cases[] = {{16, 99999, 16}, {16, 1000, 17}, {1, 100000, 1}, {317, 316, 3}, {316, 316, 2}, {2000, 60, 7}};
  for (const Case& c : cases) {
    DenseMatrixCM A = randomCM(c.m, c.k, 1), B = randomCM(c.k, c.n, 2);
    DenseMatrixCM Y1(c.m, c.n), Y0(c.m, c.n), Y8(c.m, c.n);
    Y1.setThreadNum(1);
    Y0.setThreadNum(0);
    Y8.setThreadNum(8);
    Y1.matrixProduct(A, B);
    Y0.matrixProduct(A, B);
    Y8.matrixProduct(A, B);
    for (std::uint64_t i = 0; i < c.m * c.n; ++i) {
      ASSERT_NEAR(Y8.getData()[i], Y1.getData()[i], 1e-9) << c.m << "x" << c.k;
      ASSERT_EQ(Y0.getData()[i], Y1.getData()[i]);
    }
    DenseMatrixCM C = randomCM(c.m, 2, 3);
    DenseMatrixCM T1(c.k, 2), T8(c.k, 2);
    T1.setThreadNum(1);
    T8.setThreadNum(8);
    T1.matrixProductATB(A, C);
    T8.matrixProductATB(A, C);
    for (std::uint64_t i = 0; i < c.k * 2; ++i) ASSERT_NEAR(T8.getData()[i], T1.getData()[i], 1e-9);
    Vector x(c.m), y1(c.k), y8(c.k);
    for (std::uint64_t i = 0; i < c.m; ++i) x[i] = std::sin(1.0 + i);
    y1.setThreadNum(1);
    y8.setThreadNum(8);
    y1.matrixVectorProductATV(A, x);
    y8.matrixVectorProductATV(A, x);
    for (std::uint64_t i = 0; i < c.k; ++i) ASSERT_NEAR(y8[i], y1[i], 1e-9);
  }
}

TEST(DenseStatistics, CovarianceAndCorrelationAgainstNumpy) {
  DenseMatrixCM X = cm(kX), R;
  X.colCov(R);
  expectMatrix(R, kCov, 1e-10);
  DenseMatrixRM Rr;
  X.colPearsonCor(Rr);
  expectMatrix(Rr, kCorr, 1e-12);

  DenseMatrixCM Y(3, 2);
  const double vals[] = {1, 2, 3, 2, 4, 6.5};
  std::copy(vals, vals + 6, Y.getData());
  DenseMatrixCM C;
  Y.colCov(C);
  EXPECT_DOUBLE_EQ(C(0, 0), 1.0);
  Y.colPearsonCor(C);
  EXPECT_DOUBLE_EQ(C(0, 0), 1.0);
  EXPECT_DOUBLE_EQ(C(1, 1), 1.0);
  Y(0, 1) = Y(1, 1) = Y(2, 1) = 3;
  EXPECT_NO_THROW(Y.colCov(C));
  EXPECT_TRUE(has(textOf([&] { Y.colPearsonCor(C); }), "Zero standard deviation in correlation matrix"));
}

TEST(DenseStatistics, Sweep) {
  DenseMatrixCM A(2, 2);
  A(0, 0) = 4, A(0, 1) = 2, A(1, 0) = 2, A(1, 1) = 3;
  A.sweep(0);
  // worked by hand: [[0.25, 0.5], [-0.5, 2]]
  EXPECT_DOUBLE_EQ(A(0, 0), 0.25);
  EXPECT_DOUBLE_EQ(A(0, 1), 0.5);
  EXPECT_DOUBLE_EQ(A(1, 0), -0.5);
  EXPECT_DOUBLE_EQ(A(1, 1), 2.0);
  A.sweep(0);
  EXPECT_DOUBLE_EQ(A(0, 0), 4.0);
  EXPECT_DOUBLE_EQ(A(1, 0), 2.0);
  EXPECT_TRUE(has(textOf([&] { A.sweep(2); }), "Column number is out of range in sweep"));
  // A zero pivot is refused before anything is written.
  DenseMatrixCM S(2, 2);
  S(0, 0) = 0, S(0, 1) = 1, S(1, 0) = 1, S(1, 1) = 3;
  EXPECT_TRUE(has(textOf([&] { S.sweep(0); }), "Pivot is zero or too small in sweep"));
  EXPECT_EQ(S(0, 1), 1.0);
  S(0, 0) = 1e-20;
  EXPECT_TRUE(has(textOf([&] { S.sweep(0); }), "Pivot"));
}

TEST(DenseStatistics, Minus) {
  struct Case {
    std::uint64_t r, c, threads;
  } cases[] = {{64, 64, 8}, {64, 65, 8}, {10, 1000, 8}, {10, 1000, 1}, {10, 1000, 0}};
  for (const Case& c : cases) {
    DenseMatrixCM A = randomCM(c.r, c.c, 4), B = randomCM(c.r, c.c, 5), R(c.r, c.c);
    R.setThreadNum(c.threads);
    R.matrixMinus(A, B);
    for (std::uint64_t k = 0; k < c.r * c.c; ++k) ASSERT_EQ(R.getData()[k], A.getData()[k] - B.getData()[k]);
  }
  DenseMatrixCM A(2, 2), B(2, 3), R(2, 2);
  EXPECT_TRUE(has(textOf([&] { R.matrixMinus(A, B); }), "Dimension of matrices should be the same"));
}

// The jobs of the dense matrix's parallel operations (the products, the
// difference, the column reductions) are made in the matrix's allocator, the
// library allocator: with that node closed after the operands and results
// are made, the jobs' path is refused and the calling thread's path runs.
TEST(DenseMatrixJobs, MadeInTheMatrixAllocator) {
  qtk::allocator& library = getGlobalKIBAllocator();
  const DenseMatrixCM A = randomCM(400, 300, 6), B = randomCM(300, 2, 7), v = randomCM(400, 1, 8);
  const DenseMatrixCM M1 = randomCM(64, 65, 9), M2 = randomCM(64, 65, 10);
  DenseMatrixCM Y(400, 2), G(300, 2), y(300, 1), R(64, 65), small(3, 2);
  qtk::vector<double> sums(2, 0.0);
  struct Case {
    const char* what;
    DenseMatrixCM& result;
    std::function<void()> run;
    bool jobsAtOneThread;  // the column reductions run as a job whatever the thread number
  };
  const Case cases[] = {
      {"A B", Y, [&] { Y.matrixProduct(A, B); }, false},
      {"A' B", G, [&] { G.matrixProductATB(A, Y); }, false},
      {"A' v", y, [&] { y.matrixVectorProductATV(A, v); }, false},
      {"A - B", R, [&] { R.matrixMinus(M1, M2); }, false},
      {"column sums of squares", small, [&] { B.applyCol(VecSumSq<DenseMatrixCM>(), sums); }, true},
  };
  for (const Case& c : cases) {
    for (const std::uint64_t threads : {std::uint64_t{3}, std::uint64_t{1}}) {
      c.result.setThreadNum(threads);
      library.set_limit(library.bytes_in_use());
      bool refused = false;
      try {
        c.run();
      } catch (...) {
        refused = true;
      }
      library.set_limit(0);
      EXPECT_EQ(refused, threads > 1 || c.jobsAtOneThread) << c.what << " on " << threads << " threads";
    }
  }
  // and with room, every path gives its result
  Y.setThreadNum(3);
  Y.matrixProduct(A, B);
  const Eigen::Map<const Eigen::MatrixXd> a(A.getData(), 400, 300), b(B.getData(), 300, 2), yy(Y.getData(), 400, 2);
  EXPECT_LT((yy - a * b).cwiseAbs().maxCoeff(), 1e-10);
  B.applyCol(VecSumSq<DenseMatrixCM>(), sums);
  EXPECT_NEAR(sums[1], b.col(1).squaredNorm(), 1e-9);
}

TEST(Svd, PseudoInverseAndLeastSquaresAgainstNumpy) {
  DenseMatrixCM P = cm(kP);
  SVDEigen<DenseMatrixCM> svd(P);
  DenseMatrixCM* pinv = svd.matrixInverse();
  expectMatrix(*pinv, kPinvP, 1e-12);
  EXPECT_EQ(svd.matrixInverse(), pinv);
  expectMatrix(svd.solve(cm(kLsB)), kLsX, 1e-12);

  // A rank-2 product: solve truncates at the rank (numpy's minimum-norm
  // least squares); the pseudo-inverse inverts its two round-off singular
  // values as well, so it is no longer numpy's pinv with its cut-off.
  DenseMatrixRM R = rm(kR);
  SVDEigen<DenseMatrixRM> rsvd(R);
  EXPECT_EQ(rsvd.rank(), 2u);
  qtk::vector<double> sv;
  rsvd.singularValues(sv);
  const DenseMatrixRM& pr = *rsvd.matrixInverse();
  double largest = 0.0;
  for (std::uint64_t i = 0; i < 4; ++i)
    for (std::uint64_t j = 0; j < 5; ++j) largest = std::max(largest, std::fabs(pr(i, j)));
  if (sv.back() != 0.0) {
    EXPECT_GT(largest, 1e6);
  }
  DenseMatrixCM RC = cm(kR);
  SVDEigen<DenseMatrixCM> csvd(RC);
  expectMatrix(csvd.solve(cm(kLsBR)), kLsXR, 1e-10);
}

// The diagonal of (A'A)^-1 of a design: the squared row norms of numpy's
// pinv(A) on well-conditioned data (through the Gram matrix), and the same
// values, rescaled, where one column is scaled by 1e7 so that the Gram matrix
// is beyond its condition limit (through the QR factor).
TEST(Svd, GramInverseDiagonalByEitherRoute) {
  const DenseMatrixCM P = cm(kP), pinv = cm(kPinvP);
  Eigen::MatrixXd A(6, 3);
  for (Eigen::Index i = 0; i < 6; ++i)
    for (Eigen::Index j = 0; j < 3; ++j) A(i, j) = P(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(j));
  std::vector<double> want(3, 0.0);
  for (std::uint64_t j = 0; j < 3; ++j)
    for (std::uint64_t i = 0; i < 6; ++i) want[j] += pinv(j, i) * pinv(j, i);
  const Eigen::VectorXd plain = gramInverseDiagonal(A);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(plain[j], want[j], 1e-12 * want[j]) << j;
  A.col(1) *= 1e7;
  const Eigen::VectorXd scaled = gramInverseDiagonal(A);
  EXPECT_NEAR(scaled[0], want[0], 1e-10 * want[0]);
  EXPECT_NEAR(scaled[1], want[1] * 1e-14, 1e-10 * want[1] * 1e-14);
  EXPECT_NEAR(scaled[2], want[2], 1e-10 * want[2]);
}

TEST(Svd, HandVectors) {
  DenseMatrixCM A(3, 2);
  A(0, 0) = 1, A(1, 1) = 2;
  SVDEigen<DenseMatrixCM> s(A);
  const DenseMatrixCM& p = *s.matrixInverse();
  const double want[2][3] = {{1, 0, 0}, {0, 0.5, 0}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(p(i, j), want[i][j], 1e-15);
  DenseMatrixCM B(2, 2);
  B(0, 0) = 2;
  SVDEigen<DenseMatrixCM> sb(B);
  EXPECT_NEAR((*sb.matrixInverse())(0, 0), 0.5, 1e-15);
  EXPECT_EQ((*sb.matrixInverse())(1, 1), 0.0);
  // No rank threshold: a tiny singular value that is not exactly zero is
  // inverted.
  DenseMatrixCM T(2, 2);
  T(0, 0) = 1, T(1, 1) = 1e-300;
  SVDEigen<DenseMatrixCM> st(T);
  EXPECT_EQ((*st.matrixInverse())(0, 0), 1.0);
  EXPECT_NEAR((*st.matrixInverse())(1, 1), 1e300, 1e285);
  DenseMatrixCM Zero(3, 2);
  SVDEigen<DenseMatrixCM> sz(Zero);
  for (std::uint64_t i = 0; i < 2; ++i)
    for (std::uint64_t j = 0; j < 3; ++j) EXPECT_EQ((*sz.matrixInverse())(i, j), 0.0);

  DenseMatrixRM L(3, 2);
  L(0, 0) = 1, L(1, 1) = 1, L(2, 0) = 1, L(2, 1) = 1;
  LSEigen<DenseMatrixRM> ls(L);
  Vector b(3), x(2);
  b[0] = 1, b[1] = 2, b[2] = 3;
  EXPECT_TRUE(ls.solve(b, x));
  EXPECT_NEAR(x[0], 1, 1e-14);
  EXPECT_NEAR(x[1], 2, 1e-14);
  DenseMatrixRM Z(3, 2);
  LSEigen<DenseMatrixRM> lz(Z);
  x[0] = x[1] = 5;
  lz.solve(b, x);
  EXPECT_EQ(x[0], 0.0);
  EXPECT_EQ(x[1], 0.0);
}

// The symmetric eigensolver of larger orders (its own tridiagonal QR
// iteration) against numpy's eigh: the values to rounding for matrices of
// rank 4 (many values near 0), of repeated values, graded from 1 to 1e-12 in
// both signs, and scaled past the square root of the largest double and
// below that of the smallest; a zero one gives zeros (by hand). With vectors
// they are orthonormal and A V = V diag(values), and for distinct values
// numpy's up to their signs; both overloads, with and without vectors.
TEST(SymmetricEigen, OwnSolveAgreesWithNumpy) {
  using eigen_decomp::RowMatrix;
  RowMatrix repeated = RowMatrix::Identity(80, 80) * 2.0;
  repeated.row(3).setConstant(0.5);
  repeated.col(3).setConstant(0.5);
  struct Case {
    std::string name;
    RowMatrix A;
    Eigen::VectorXd values;
  };
  std::vector<Case> cases = {
      {"sine 64", sineMatrix(64), eigenOf(kEigSine64Values)},
      {"sine 150", sineMatrix(150), eigenOf(kEigSine150Values)},
      {"distinct", eigenOf(kEigDistinct), eigenOf(kEigDistinctValues)},
      {"repeated", repeated, eigenOf(kEigRepeatedValues)},
      {"graded", eigenOf(kEigGraded), eigenOf(kEigGradedValues)},
      {"zero", RowMatrix::Zero(70, 70), Eigen::VectorXd::Zero(70)},
  };
  for (const double factor : {0x1p+600, 0x1p-600})
    cases.push_back({"sine 64 times " + std::to_string(std::log2(factor)), factor * sineMatrix(64),
                     factor * eigenOf(kEigSine64Values)});
  qtk::allocator& allocator = qtk::allocator::global_allocator();
  for (const Case& c : cases)
    for (const bool withVectors : {true, false})
      for (const bool held : {false, true}) {
        const Eigen::Index n = c.A.rows();
        Eigen::VectorXd values(n);
        RowMatrix vectors(n, n);
        const std::string what = c.name + (withVectors ? " with vectors" : "") + (held ? " held" : "");
        if (held) {
          ASSERT_TRUE(eigen_decomp::symmetricEigen(c.A, withVectors, values, vectors, allocator)) << what;
        } else {
          ASSERT_TRUE(eigen_decomp::symmetricEigen(c.A, withVectors, values, vectors)) << what;
        }
        const double top = c.values.cwiseAbs().maxCoeff(), tol = 1e-14 * static_cast<double>(n) * top;
        for (Eigen::Index i = 0; i < n; ++i) EXPECT_NEAR(values(i), c.values(i), tol) << what << " " << i;
        if (!withVectors) continue;
        EXPECT_LT((vectors.transpose() * vectors - RowMatrix::Identity(n, n)).cwiseAbs().maxCoeff(),
                  1e-13 * static_cast<double>(n))
            << what;
        if (top > 0.0) {
          EXPECT_LT((c.A * vectors - vectors * values.asDiagonal()).cwiseAbs().maxCoeff(), tol) << what;
        }
      }
  const Eigen::MatrixXd distinctVectors = eigenOf(kEigDistinctVectors);
  Eigen::VectorXd values(64);
  RowMatrix vectors(64, 64);
  ASSERT_TRUE(eigen_decomp::symmetricEigen(eigenOf(kEigDistinct), true, values, vectors));
  for (Eigen::Index i = 0; i < 64; ++i) {
    const double sign = vectors.col(i).dot(distinctVectors.col(i)) < 0.0 ? -1.0 : 1.0;
    EXPECT_LT((sign * vectors.col(i) - distinctVectors.col(i)).cwiseAbs().maxCoeff(), 1e-12) << "vector " << i;
  }
}

// The LU inverse of larger orders runs in blocks to poll the host's cancel:
// the same numbers as Eigen's partial-pivoting LU inverse to rounding, on
// orders across the block edges (one panel, several, several update steps),
// on a matrix whose pivots need row swaps in every panel, and a singular one
// gives non-finite values as Eigen's does.
TEST(LuInverse, BlockedInverseIsEigensPartialPivotingInverse) {
  using eigen_decomp::RowMatrix;
  std::vector<RowMatrix> matrices;
  for (const Eigen::Index n : {128, 129, 200, 331}) {
    RowMatrix a(n, n);
    for (Eigen::Index i = 0; i < n; ++i)
      for (Eigen::Index j = 0; j < n; ++j) a(i, j) = std::sin(0.37 * static_cast<double>(i * n + j) + 1.0);
    a.diagonal().array() += 0.5;
    matrices.push_back(a);
  }
  // small diagonal, large entries one row below it: a swap at every step
  RowMatrix shifted = RowMatrix::Identity(300, 300) * 1e-3;
  for (Eigen::Index i = 0; i < 300; ++i) {
    shifted(i, (i + 1) % 300) = 2.0 + std::cos(static_cast<double>(i));
    shifted(i, (i * 7) % 300) += 0.25;
  }
  matrices.push_back(shifted);
  for (const RowMatrix& a : matrices) {
    const RowMatrix expected = Eigen::PartialPivLU<RowMatrix>(a).inverse();
    const RowMatrix got = eigen_decomp::luInverse(a);
    ASSERT_EQ(got.rows(), a.rows());
    ASSERT_EQ(got.cols(), a.cols());
    const double scale = expected.cwiseAbs().maxCoeff();
    EXPECT_LT((got - expected).cwiseAbs().maxCoeff(), 1e-10 * scale) << a.rows();
    EXPECT_LT((a * got - RowMatrix::Identity(a.rows(), a.cols())).cwiseAbs().maxCoeff(), 1e-9) << a.rows();
  }
  RowMatrix singular = matrices[2];
  singular.row(150).setZero();
  EXPECT_FALSE(eigen_decomp::luInverse(singular).allFinite());
  EXPECT_FALSE(Eigen::PartialPivLU<RowMatrix>(singular).inverse().allFinite());
}

TEST(EigenProducts, WeightedGramAndSplits) {
  const Eigen::Index n = 5000, p = 21;
  Eigen::MatrixXd A = Eigen::MatrixXd::Random(n, p);
  Eigen::VectorXd w = Eigen::VectorXd::Random(n).cwiseAbs();
  Eigen::MatrixXd R1, R8;
  eigen_matrix_impl::matrixProductATWA(A, w, R1, 1);
  eigen_matrix_impl::matrixProductATWA(A, w, R8, 8);
  const Eigen::MatrixXd direct = A.transpose() * w.asDiagonal() * A;
  EXPECT_LT((R1 - direct).cwiseAbs().maxCoeff(), 1e-9);
  EXPECT_LT((R8 - direct).cwiseAbs().maxCoeff(), 1e-9);
  Eigen::MatrixXd G;
  eigen_matrix_impl::matrixProductATWA(A, Eigen::VectorXd::Ones(n).eval(), G, 8);
  EXPECT_LT((G - A.transpose() * A).cwiseAbs().maxCoeff(), 1e-9);

  Eigen::VectorXd y = Eigen::VectorXd::Random(n), pr = Eigen::VectorXd::Random(n);
  Eigen::VectorXd r1, r8;
  eigen_matrix_impl::matrixProductATB(A, y - pr, r1, 1);
  eigen_matrix_impl::matrixProductATB(A, y - pr, r8, 8);
  EXPECT_EQ(r1.size(), p);
  EXPECT_LT((r1 - r8).cwiseAbs().maxCoeff(), 1e-9);
  Eigen::VectorXd x = Eigen::VectorXd::Random(p), q1, q8;
  eigen_matrix_impl::matrixProduct(A, x, q1, 1);
  eigen_matrix_impl::matrixProduct(A, x, q8, 8);
  EXPECT_LT((q1 - q8).cwiseAbs().maxCoeff(), 1e-12);
  // A size error inside a job reaches the caller.
  Eigen::MatrixXd bad(10, 3), R(n, 3);
  EXPECT_THROW(eigen_matrix_impl::matrixProduct(A, bad, R, 8), qtk::exception);
}

// A'A from fixed row blocks: the same bits on any thread count, A'A to
// rounding for shapes that reach every tile edge (column counts that are not
// multiples of the tile, row counts that are not multiples of four, several
// blocks), both triangles filled; an empty operand gives a zero matrix.
TEST(EigenProducts, GramFromRowBlocksDoesNotDependOnTheThreadCount) {
  const Eigen::Index block = eigen_matrix_impl::kGramBlockRows;
  const std::vector<std::pair<Eigen::Index, Eigen::Index>> shapes = {
      {2 * block + 777, 7}, {1001, 8}, {3, 13}, {block, 1}, {block + 1, 6}, {block + 301, 29}};
  for (const auto& [n, p] : shapes) {
    const Eigen::MatrixXd A = Eigen::MatrixXd::Random(n, p);
    Eigen::MatrixXd G1;
    eigen_matrix_impl::matrixProductATA(A, G1, 1);
    const Eigen::MatrixXd direct = A.transpose() * A;
    EXPECT_LT((G1 - direct).cwiseAbs().maxCoeff(), 1e-12 * static_cast<double>(n)) << n << " x " << p;
    EXPECT_EQ(G1, G1.transpose());
    for (std::uint64_t threads : {2, 3, 8}) {
      Eigen::MatrixXd G;
      eigen_matrix_impl::matrixProductATA(A, G, threads);
      EXPECT_EQ(G, G1) << n << " x " << p << ", " << threads << " threads";
    }
  }
  Eigen::MatrixXd none;
  eigen_matrix_impl::matrixProductATA(Eigen::MatrixXd(0, 3), none, 4);
  EXPECT_EQ(none, Eigen::MatrixXd::Zero(3, 3));
}

// The decompositions and products that poll the host's cancel between
// their steps against the matrix library's own: the column-pivoting QR in
// both storage orders and its least-squares solve (the same triangle and
// solution to rounding on a well-conditioned design, the same residual on
// ill-conditioned ones), the blocked Householder QR by panels, the Jacobi
// SVD's least squares with its matrices in an allocator (tall matrices with
// fewer than 48 columns, with between 48 and 95, with more than a panel; a
// square one: a residual no larger), and A'B in tiles to the bit (a tile edge
// inside the columns, a column count one past a multiple of four, threads).
TEST(PolledDecompositions, AgreeWithTheLibrarysOwn) {
  using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  qtk::allocator& allocator = qtk::allocator::global_allocator();
  // powers of a point in [-1, 1], as a polynomial regression's design:
  // ill-conditioned from a few dozen columns on
  const auto design = [](Eigen::Index n, Eigen::Index p) {
    Eigen::MatrixXd A(n, p);
    for (Eigen::Index i = 0; i < n; ++i) {
      const double x = -1.0 + 2.0 * static_cast<double>((i * 7919) % n) / static_cast<double>(n);
      double v = 1.0;
      for (Eigen::Index j = 0; j < p; ++j, v *= x) A(i, j) = v + 1e-3 * std::sin(static_cast<double>(i + 3 * j));
    }
    return A;
  };
  for (const auto& [n, p] : std::vector<std::pair<Eigen::Index, Eigen::Index>>{{500, 7}, {3000, 61}, {2000, 130}}) {
    const Eigen::MatrixXd A = design(n, p);
    Eigen::MatrixXd work = A;
    const eigen_decomp::PolledPivotingQR<Eigen::MatrixXd> polled(work, allocator);
    const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> whole(A);
    const std::string what = std::to_string(n) + " x " + std::to_string(p);
    if (p < 10) {
      const Eigen::VectorXd ours = work.diagonal().cwiseAbs(), theirs = whole.matrixQR().diagonal().cwiseAbs();
      EXPECT_LT((ours - theirs).cwiseAbs().maxCoeff(), 1e-12 * theirs(0)) << what;
      EXPECT_TRUE(polled.colsPermutation().indices() == whole.colsPermutation().indices()) << what;
    }
    EXPECT_EQ(polled.rank(), whole.rank()) << what;
    // the held row-major form that the regressions solve with
    const Eigen::VectorXd b = A.col(1).array().sin();
    DenseMatrixRM rows(static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(p));
    Eigen::Map<RowMajor>(rows.getData(), n, p) = A;
    LSEigen<DenseMatrixRM> held(static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(p), allocator);
    held.compute(rows);
    Vector rhs(static_cast<std::uint64_t>(n)), x(static_cast<std::uint64_t>(p));
    Eigen::Map<Eigen::VectorXd>(rhs.getData(), n) = b;
    held.solve(rhs, x);
    LSEigen<DenseMatrixRM> own(rows);
    Vector y(static_cast<std::uint64_t>(p));
    own.solve(rhs, y);
    const Eigen::Map<Eigen::VectorXd> xs(x.getData(), p), ys(y.getData(), p);
    EXPECT_NEAR((A * xs - b).norm(), (A * ys - b).norm(), 1e-9 * b.norm()) << what;
    if (p < 10) {
      EXPECT_LT((xs - ys).cwiseAbs().maxCoeff(), 1e-9 * ys.cwiseAbs().maxCoeff()) << what;
    }
  }
  // the blocked QR by panels (one, several, trailing updates in slices from
  // 50000 rows on): R's columns as long as A's (Q is orthogonal), and below
  // 50000 rows Q R is A to rounding, Q orthogonal, and the triangle that of
  // Eigen's HouseholderQR to rounding where the design is well conditioned
  for (const auto& [n, p] : std::vector<std::pair<Eigen::Index, Eigen::Index>>{{300, 5}, {4096, 250}, {50000, 221}}) {
    const Eigen::MatrixXd A = design(n, p);
    Eigen::MatrixXd work = A;
    Eigen::VectorXd h(std::min(n, p));
    eigen_decomp::householderQRInPlace(work, h, allocator);
    const Eigen::MatrixXd R = work.topRows(p).triangularView<Eigen::Upper>();
    for (Eigen::Index j = 0; j < p; ++j)
      EXPECT_NEAR(R.col(j).norm(), A.col(j).norm(), 1e-13 * static_cast<double>(n) * A.col(j).norm())
          << n << " x " << p << " column " << j;
    if (n >= 50000) continue;
    Eigen::MatrixXd QR = Eigen::MatrixXd::Zero(n, p);
    QR.topRows(p) = R;
    QR.applyOnTheLeft(Eigen::HouseholderSequence<Eigen::MatrixXd, Eigen::VectorXd>(work, h));
    EXPECT_LT((QR - A).cwiseAbs().maxCoeff(), 1e-13 * static_cast<double>(n) * A.cwiseAbs().maxCoeff())
        << n << " x " << p;
    Eigen::MatrixXd Q = Eigen::MatrixXd::Identity(n, p);
    Q.applyOnTheLeft(Eigen::HouseholderSequence<Eigen::MatrixXd, Eigen::VectorXd>(work, h));
    EXPECT_LT((Q.transpose() * Q - Eigen::MatrixXd::Identity(p, p)).cwiseAbs().maxCoeff(),
              1e-13 * static_cast<double>(n))
        << n << " x " << p;
    if (p < 10) {
      const Eigen::HouseholderQR<Eigen::MatrixXd> whole(A);
      const Eigen::MatrixXd wholeR = whole.matrixQR().topRows(p).triangularView<Eigen::Upper>();
      EXPECT_LT((R - wholeR).cwiseAbs().maxCoeff(), 1e-12 * wholeR.cwiseAbs().maxCoeff()) << n << " x " << p;
    }
  }
  for (const auto& [n, p] :
       std::vector<std::pair<Eigen::Index, Eigen::Index>>{{400, 9}, {3001, 47}, {2000, 61}, {20000, 121}, {90, 90}}) {
    const Eigen::MatrixXd A = design(n, p);
    const Eigen::VectorXd b = A.col(1).array().cos();
    eigen_decomp::RowMatrix expected, got;
    eigen_decomp::svdSolve(A, b, expected);
    eigen_decomp::svdSolve(A, b, got, allocator);
    ASSERT_EQ(got.rows(), p);
    // near the rank threshold of an ill-conditioned square design the two
    // keep different round-off values: no worse a fit
    EXPECT_LE((A * got - b).norm(), (A * expected - b).norm() + 1e-9 * b.norm())
        << n << " x " << p << ": " << (A * got - b).norm() << " against " << (A * expected - b).norm() << ", b "
        << b.norm();
  }
  for (const auto& [n, p] : std::vector<std::pair<Eigen::Index, Eigen::Index>>{{20000, 121}, {2000, 1001}}) {
    const Eigen::MatrixXd A = design(n, p);
    const Eigen::MatrixXd whole = A.transpose() * A;
    for (const std::uint64_t threads : {1, 3}) {
      Eigen::MatrixXd R(p, p);
      eigen_matrix_impl::matrixProductATB(A, A, R, threads);
      if (threads == 1) {
        EXPECT_TRUE(R == whole) << n << " x " << p;
      }
      if (threads == 3) {
        // each job's rows as one product
        const std::uint64_t jobs = productJobCount(threads, static_cast<std::uint64_t>(p));
        Eigen::MatrixXd ranges(p, p);
        for (std::uint64_t k = 0; k < jobs; ++k) {
          const auto at = [&](std::uint64_t j) {
            return static_cast<Eigen::Index>(
                rangeStart(static_cast<std::uint64_t>(p), jobs, j, RangeSplit::firstLonger));
          };
          const Eigen::Index s = at(k), e = at(k + 1);
          ranges.middleRows(s, e - s).noalias() = A.middleCols(s, e - s).transpose() * A;
        }
        EXPECT_TRUE(R == ranges) << n << " x " << p;
      }
    }
  }
}

// The polled SVD against numpy's: the singular values of tall, wide (taken
// through the QR of the transpose), square, rank-deficient, repeated and
// graded (1 down to 1e-12) matrices, of some with more than one panel and
// block of reflectors, with coarse and with fine slices; the right vectors
// orthonormal and A V = U diag(s) with U's columns orthonormal (the Gram
// matrix of A V is diag(s^2)), and of a matrix of distinct values numpy's
// vectors up to their signs; the values of the same matrix scaled far past
// the square root of the largest double, or below that of the smallest, as
// scaled. A value that is not finite gives NaN.
TEST(PolledDecompositions, RightSvdAgreesWithNumpy) {
  qtk::allocator& allocator = qtk::allocator::global_allocator();
  const auto matrix = [](const Fix& f) {
    return Eigen::MatrixXd(Eigen::Map<const Eigen::MatrixXd>(f.v.data(), static_cast<Eigen::Index>(f.rows),
                                                             static_cast<Eigen::Index>(f.cols)));
  };
  // the integer pattern of PolledSvdFixtures.py
  const auto pattern = [](Eigen::Index n, Eigen::Index p) {
    Eigen::MatrixXd A(n, p);
    for (Eigen::Index i = 0; i < n; ++i)
      for (Eigen::Index j = 0; j < p; ++j)
        A(i, j) = static_cast<double>((37 * i + 101 * j + 7 * i * j) % 97 - 48) / 16.0;
    return A;
  };
  struct Case {
    const char* name;
    Eigen::MatrixXd A;
    const Fix& values;
  };
  const std::vector<Case> cases = {
      {"tall", matrix(kSvdTall), kSvdTallValues},
      {"wide", matrix(kSvdWide), kSvdWideValues},
      {"repeated", matrix(kSvdRepeated), kSvdRepeatedValues},
      {"graded", matrix(kSvdGraded), kSvdGradedValues},
      {"pattern 130 x 100", pattern(130, 100), kSvdPattern130x100Values},
      {"pattern 100 x 100", pattern(100, 100), kSvdPattern100x100Values},
      {"pattern 70 x 150", pattern(70, 150), kSvdPattern70x150Values},
  };
  for (const Case& c : cases) {
    for (const double work : {1e9, 2e3}) {
      const Eigen::Index n = c.A.rows(), p = c.A.cols(), k = std::min(n, p);
      Eigen::VectorXd s(k);
      Eigen::MatrixXd V(p, k);
      eigen_decomp::polledRightSvd(c.A, allocator, s, V, eigen_decomp::PolledSvdSteps{work});
      const std::string what = std::string(c.name) + " in slices of " + std::to_string(work);
      ASSERT_EQ(c.values.rows, static_cast<std::uint64_t>(k)) << what;
      const double top = c.values.v[0], tol = 1e-13 * top * static_cast<double>(std::max(n, p));
      for (Eigen::Index i = 0; i < k; ++i)
        EXPECT_NEAR(s(i), c.values.v[static_cast<std::size_t>(i)], tol) << what << " " << i;
      EXPECT_LT((V.transpose() * V - Eigen::MatrixXd::Identity(k, k)).cwiseAbs().maxCoeff(),
                1e-13 * static_cast<double>(p))
          << what;
      const Eigen::MatrixXd AV = c.A * V;
      const Eigen::MatrixXd gram = AV.transpose() * AV;
      EXPECT_LT((gram - Eigen::MatrixXd(s.array().square().matrix().asDiagonal())).cwiseAbs().maxCoeff(),
                1e-13 * top * top * static_cast<double>(std::max(n, p)))
          << what;
    }
  }
  // the vectors of distinct values: numpy's, up to their signs
  const Eigen::MatrixXd tall = matrix(kSvdTall), expected = matrix(kSvdTallV);
  Eigen::VectorXd s(tall.cols());
  Eigen::MatrixXd V(tall.cols(), tall.cols());
  eigen_decomp::polledRightSvd(tall, allocator, s, V);
  for (Eigen::Index i = 0; i < V.cols(); ++i) {
    const double sign = V.col(i).dot(expected.col(i)) < 0.0 ? -1.0 : 1.0;
    EXPECT_LT((sign * V.col(i) - expected.col(i)).cwiseAbs().maxCoeff(), 1e-12) << "vector " << i;
  }
  // magnitudes whose squares overflow or underflow: the same values, scaled
  for (const double factor : {0x1p+700, 0x1p-700, 1e300}) {
    eigen_decomp::polledRightSvd(factor * tall, allocator, s, V);
    for (Eigen::Index i = 0; i < s.size(); ++i)
      EXPECT_NEAR(s(i) / factor, kSvdTallValues.v[static_cast<std::size_t>(i)], 1e-12 * kSvdTallValues.v[0])
          << factor << " " << i;
  }
  // a value that is not finite: no decomposition
  Eigen::MatrixXd bad = tall;
  bad(3, 4) = std::numeric_limits<double>::infinity();
  eigen_decomp::polledRightSvd(bad, allocator, s, V);
  EXPECT_TRUE(s.array().isNaN().all() && V.array().isNaN().all());
}

// The column-pivoting QR against scipy's and numpy's: |diag R| of a tall
// matrix and of one whose columns are graded from 1e-6 to 1e6 (scipy's
// qr with pivoting), and their least-squares solutions (numpy's lstsq); the
// rank of a product of rank 6 and of a design with a repeated and a scaled
// column, their basic solutions' residual and fit those of numpy's minimum
// norm solution; the same matrices scaled by 2^500 and 2^-500 give R and the
// solutions scaled; A P = Q R to rounding; a zero matrix has rank 0 and x 0.
TEST(PolledDecompositions, PivotingQrAgreesWithScipy) {
  qtk::allocator& allocator = qtk::allocator::global_allocator();
  struct Case {
    const char* name;
    const Fix &A, &b;
    const Fix* diag;  // |diag R|
    const Fix* x;     // the solution
    const Fix* fit;   // A x
    const Fix* residual;
    Eigen::Index rank;
  };
  const std::vector<Case> cases = {
      {"tall", kQrTall, kQrTallB, &kQrTallDiag, &kQrTallX, nullptr, nullptr, 8},
      {"graded columns", kQrGradedCols, kQrGradedColsB, &kQrGradedColsDiag, &kQrGradedColsX, nullptr, nullptr, 7},
      {"rank 6", kQrDeficient, kQrDeficientB, nullptr, nullptr, nullptr, &kQrDeficientResidual, 6},
      {"collinear", kQrCollinear, kQrCollinearB, nullptr, nullptr, &kQrCollinearFit, nullptr, 5},
  };
  for (const Case& c : cases)
    for (const double factor : {1.0, 0x1p+400, 0x1p-400}) {
      const std::string what = std::string(c.name) + " times 2^" + std::to_string(std::log2(factor));
      const Eigen::MatrixXd A = factor * eigenOf(c.A);
      const Eigen::VectorXd b = factor * eigenOf(c.b);
      const Eigen::Index n = A.rows(), p = A.cols();
      Eigen::MatrixXd work = A;
      const eigen_decomp::PolledPivotingQR<Eigen::MatrixXd> qr(work, allocator);
      EXPECT_EQ(qr.rank(), c.rank) << what;
      Eigen::MatrixXd R = work.topRows(p).triangularView<Eigen::Upper>();
      Eigen::MatrixXd QR = Eigen::MatrixXd::Zero(n, p);
      QR.topRows(p) = R;
      QR.applyOnTheLeft(qr.householderQ());
      const Eigen::MatrixXd AP = A * qr.colsPermutation();
      EXPECT_LT((QR - AP).cwiseAbs().maxCoeff(), 1e-14 * static_cast<double>(n) * A.cwiseAbs().maxCoeff()) << what;
      if (c.diag) {
        const Eigen::VectorXd want = factor * eigenOf(*c.diag);
        for (Eigen::Index i = 0; i < p; ++i)
          EXPECT_NEAR(std::abs(R(i, i)), want(i), 1e-12 * want(i)) << what << " " << i;
      }
      Eigen::VectorXd x(p);
      Eigen::MatrixXd again = A;
      eigen_decomp::solveByPivotingQR(again, b, x, allocator);
      if (c.x) {
        const Eigen::VectorXd want = eigenOf(*c.x);
        for (Eigen::Index i = 0; i < p; ++i) EXPECT_NEAR(x(i), want(i), 1e-10 * std::abs(want(i))) << what << " " << i;
      }
      if (c.fit) {
        const Eigen::VectorXd want = factor * eigenOf(*c.fit);
        EXPECT_LT((A * x - want).cwiseAbs().maxCoeff(), 1e-12 * b.cwiseAbs().maxCoeff()) << what;
      }
      if (c.residual) {
        EXPECT_NEAR((A * x - b).norm(), factor * c.residual->v[0], 1e-12 * b.norm()) << what;
      }
    }
  Eigen::MatrixXd zero = Eigen::MatrixXd::Zero(20, 4);
  const eigen_decomp::PolledPivotingQR<Eigen::MatrixXd> none(zero, allocator);
  EXPECT_EQ(none.rank(), 0);
  Eigen::VectorXd x = Eigen::VectorXd::Constant(4, 5.0);
  Eigen::MatrixXd again = Eigen::MatrixXd::Zero(20, 4);
  eigen_decomp::solveByPivotingQR(again, Eigen::VectorXd::Ones(20), x, allocator);
  EXPECT_TRUE(x.isZero(0.0));
}

// The least squares of the one-sided Jacobi SVD against numpy's lstsq cut
// at eps p times the largest singular value: tall, of rank 5 of 10 columns,
// graded (singular values 1 down to 1e-9), square; the same matrices scaled
// by 2^600 and 2^-600 give the solutions scaled inversely. The diagonal of
// (A'A)^-1 through the Jacobi SVD of the Gram matrix against numpy's inv.
TEST(PolledDecompositions, JacobiLeastSquaresAgreeWithNumpy) {
  qtk::allocator& allocator = qtk::allocator::global_allocator();
  struct Case {
    const char* name;
    const Fix &A, &b, &x;
    double tolerance;  // relative to the solution's largest magnitude
  };
  const std::vector<Case> cases = {{"tall", kJacTall, kJacTallB, kJacTallX, 1e-12},
                                   {"rank 5", kJacDeficient, kJacDeficientB, kJacDeficientX, 1e-10},
                                   {"graded", kJacGraded, kJacGradedB, kJacGradedX, 1e-6},
                                   {"square", kJacSquare, kJacSquareB, kJacSquareX, 1e-11}};
  for (const Case& c : cases)
    for (const double factor : {1.0, 0x1p+600, 0x1p-600}) {
      const std::string what = std::string(c.name) + " times 2^" + std::to_string(std::log2(factor));
      const Eigen::MatrixXd A = factor * eigenOf(c.A);
      const Eigen::VectorXd b = eigenOf(c.b), want = eigenOf(c.x) / factor;
      eigen_decomp::RowMatrix X;
      eigen_decomp::svdSolve(A, b, X, allocator);
      ASSERT_EQ(X.rows(), A.cols()) << what;
      ASSERT_EQ(X.cols(), 1) << what;
      const double top = want.cwiseAbs().maxCoeff();
      for (Eigen::Index i = 0; i < A.cols(); ++i) EXPECT_NEAR(X(i, 0), want(i), c.tolerance * top) << what << " " << i;
    }
  const Eigen::VectorXd v = gramInverseDiagonal(eigenOf(kJacTall)), want = eigenOf(kJacTallGramInverse);
  for (Eigen::Index i = 0; i < v.size(); ++i) EXPECT_NEAR(v(i), want(i), 1e-12 * want(i)) << i;
}

// The symmetric solves by LDLT with symmetric pivoting against scipy's
// solve: positive definite, indefinite, graded D S D with D from 1e-5 to
// 1e5 (against D^-1 S^-1 D^-1 b), and one with a zero row and column, whose
// component is 0 and the rest the solve of the others; through the held
// solver (several solves of one factorisation) and through ldltSolve.
TEST(PolledDecompositions, SymmetricSolvesAgreeWithScipy) {
  qtk::allocator& allocator = qtk::allocator::global_allocator();
  struct Case {
    const char* name;
    const Fix &A, &b, &x;
  };
  const std::vector<Case> cases = {{"positive definite", kLdltSpd, kLdltSpdB, kLdltSpdX},
                                   {"indefinite", kLdltIndefinite, kLdltIndefiniteB, kLdltIndefiniteX},
                                   {"graded", kLdltGraded, kLdltSpdB, kLdltGradedX},
                                   {"zero row", kLdltZeroRow, kLdltSpdB, kLdltZeroRowX}};
  for (const Case& c : cases) {
    const Eigen::MatrixXd A = eigenOf(c.A);
    const Eigen::VectorXd b = eigenOf(c.b), want = eigenOf(c.x);
    // only the lower triangle is read
    const Eigen::MatrixXd lower = A.triangularView<Eigen::Lower>();
    Eigen::VectorXd x;
    eigen_decomp::ldltSolve(lower, b, x);
    eigen_decomp::LdltSolver held(A.rows(), allocator);
    held.compute(lower);
    Eigen::VectorXd y(A.rows()), z(A.rows());
    held.solve(b, y);
    held.solve(2.0 * b, z);
    for (Eigen::Index i = 0; i < A.rows(); ++i) {
      const double tol = 1e-11 * std::abs(want(i));
      EXPECT_NEAR(x(i), want(i), tol) << c.name << " " << i;
      EXPECT_NEAR(y(i), want(i), tol) << c.name << " " << i;
      EXPECT_NEAR(z(i), 2.0 * want(i), 2.0 * tol) << c.name << " " << i;
    }
  }
}

// The huge-page hint changes no value: not on a block of whole and partial
// 2 MB pages at an odd start, not on one below the threshold, not on null.
TEST(HugePageAdvice, ValuesUnchanged) {
  std::vector<double> v(1500000 + 3);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i) * 0.5 - 7.0;
  const std::vector<double> before = v;
  adviseHugePages(v.data() + 1, (v.size() - 1) * sizeof(double));
  adviseHugePages(v.data(), 1000 * sizeof(double));
  adviseHugePages(nullptr, v.size() * sizeof(double));
  EXPECT_EQ(v, before);
}

// The arena: a working set below two 2 MB pages gets none; arrays carved
// from it are aligned, apart from each other and keep their values while
// others grow beside them, one larger than a block gets a block of its own,
// the last allocation given back is taken again, and a vast working set is
// not reserved at once.
TEST(HugePageArena, ArraysApartAlignedAndKept) {
  EXPECT_EQ(HugePageArena::forWorkingSet((std::size_t(4) << 20) - 1), nullptr);
  const auto arena = HugePageArena::forWorkingSet(std::size_t(5) << 20);
  ASSERT_NE(arena, nullptr);
  EXPECT_EQ(arena->reserved(), 0u);
  std::pmr::vector<std::pmr::vector<double>> columns(arena.get());
  std::pmr::vector<std::uint8_t> codes(3, 7, arena.get());
  for (std::size_t c = 0; c < 6; ++c) {
    columns.emplace_back();
    for (std::size_t i = 0; i < 100000 + c; ++i) columns.back().push_back(static_cast<double>(c * 1000003 + i));
    codes.push_back(static_cast<std::uint8_t>(c));
  }
  EXPECT_EQ(arena->reserved() % (std::size_t(2) << 20), 0u);
  EXPECT_GE(arena->reserved(), std::size_t(8) << 20);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const auto& v = columns[c];
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % alignof(double), 0u);
    ASSERT_EQ(v.size(), 100000 + c);
    for (std::size_t i = 0; i < v.size(); ++i)
      ASSERT_EQ(v[i], static_cast<double>(c * 1000003 + i)) << "column " << c << " at " << i;
    for (std::size_t d = c + 1; d < columns.size(); ++d)
      EXPECT_TRUE(v.data() + v.size() <= columns[d].data() || columns[d].data() + columns[d].size() <= v.data());
  }
  EXPECT_EQ(codes, (std::pmr::vector<std::uint8_t>{7, 7, 7, 0, 1, 2, 3, 4, 5}));
  // larger than a block
  const std::size_t before = arena->reserved();
  std::pmr::vector<char> large((std::size_t(13) << 20) + 5, 'x', arena.get());
  EXPECT_GE(arena->reserved() - before, large.size());
  EXPECT_EQ(large.back(), 'x');
  // the last allocation's room comes back; an earlier one's does not
  void* p = arena->allocate(4096, 64);
  arena->deallocate(p, 4096, 64);
  EXPECT_EQ(arena->allocate(4096, 64), p);
  void* q = arena->allocate(100, 8);
  arena->deallocate(p, 4096, 64);
  EXPECT_NE(arena->allocate(4096, 64), p);
  EXPECT_NE(q, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(arena->allocate(8, 256)) % 256, 0u);
  // a working set estimated far beyond the memory is not reserved at once
  const auto vast = HugePageArena::forWorkingSet(std::size_t(1) << 50);
  ASSERT_NE(vast, nullptr);
  std::pmr::vector<double> few(1000, 1.5, vast.get());
  EXPECT_LE(vast->reserved(), std::size_t(64) << 20);
  EXPECT_EQ(few.back(), 1.5);
}

// An arena over a named node takes its blocks from the node, which holds
// them until the arena ends: a small working set in one small block (no 2 MB
// page), a large one in page-aligned blocks of whole pages.
TEST(HugePageArena, BlocksOfANamedNode) {
  int options = 0;
  const auto node = qtk::allocator::global_allocator().create_child("arena test", options);
  {
    const auto small = HugePageArena::forWorkingSet(100000, *node);
    std::pmr::vector<double> v(10000, 2.5, small.get());
    EXPECT_EQ(small->reserved(), 100000u);
    EXPECT_GE(node->bytes_in_use(), 100000u);
    EXPECT_EQ(v.back(), 2.5);
  }
  EXPECT_EQ(node->bytes_in_use(), 0u);
  {
    const auto large = HugePageArena::forWorkingSet(std::size_t(5) << 20, *node);
    std::pmr::vector<double> v(std::size_t(1) << 20, 1.0, large.get());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % (std::size_t(2) << 20), 0u);
    EXPECT_EQ(large->reserved() % (std::size_t(2) << 20), 0u);
    EXPECT_GE(node->bytes_in_use(), large->reserved());
  }
  EXPECT_EQ(node->bytes_in_use(), 0u);
}

}  // namespace matrix_test
