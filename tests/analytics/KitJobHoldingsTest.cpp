// The shared kits make their job objects (and their slot and flag vectors)
// in the allocator their caller hands them: per kit, one parallel run on a
// node of its own, whose peak holds at least the run's host jobs (all made
// before any runs, each at least a host job object) and the kit's own
// vectors, and which holds nothing once the run has returned.
#include "Utilities/EigenCommon/EigenCommon.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <KoltUtils/Parallel.h>
#include <gtest/gtest.h>
#include <qtk/allocator.h>
#include <zfnhost/TestHooks.h>

#include "../support/JobCapture.h"

#include "Classification/LogisticRegression/LogRObjective.h"
#include "Classification/LogisticRegressionMultipleClass/MCLRObjectiveFunction.h"
#include "ServiceTestTables.h"
#include "Utilities/Matrix/DSMatrix.h"
#include "Utilities/Matrix/EigenMatrixVectorOperation.h"
#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"
#include "Utilities/StatisticKernels/MultivariateStatFuncParallel.h"
#include "services/DataAdaptor.h"

namespace kit_job_holdings_test {

using namespace ZFN_KIB;
using namespace kibtest;

namespace {

struct Case {
  const char* what;
  // the run on node a; returns the bytes of the kit's own vectors in a
  // (partial results, flags), which the node holds beside the jobs
  std::function<std::uint64_t(qtk::allocator& a)> run;
};

// Two double columns of 400 rows.
TableHandle twoColumns() {
  Col x{"X", 100, {}}, y{"Y", 100, {}};
  for (int i = 0; i < 400; ++i) {
    x.cells.push_back(0.5 * i);
    y.cells.push_back(-0.25 * i);
  }
  return makeTable("T", {x, y});
}

Eigen::MatrixXd filled(Eigen::Index rows, Eigen::Index cols) {
  Eigen::MatrixXd m(rows, cols);
  for (Eigen::Index j = 0; j < cols; ++j)
    for (Eigen::Index i = 0; i < rows; ++i) m(i, j) = std::sin(0.01 * static_cast<double>(i * 7 + j * 13));
  return m;
}

}  // namespace

TEST(KitJobHoldings, JobsAndSlotsLiveInTheCallersNode) {
  zfnhost::test::setCoreHint(5);  // four worker threads
  // 1000 x 200: 200,000 cells, above the products' serial bound
  const Eigen::MatrixXd A = filled(1000, 200), B = filled(200, 3), C = filled(1000, 2), Sq = filled(300, 300);
  const Eigen::VectorXd w = filled(1000, 1).col(0).cwiseAbs();
  // 1,300,000 values: two jobs of at least 640,000
  const std::vector<double> many(1300000, 0.5);
  const Case cases[] = {
      {"matrixProduct",
       [&](qtk::allocator& a) {
         Eigen::MatrixXd R(1000, 3);
         eigen_matrix_impl::matrixProduct(A, B, R, 4, &a);
         return 0u;
       }},
      {"matrixProductATB",
       [&](qtk::allocator& a) {
         Eigen::MatrixXd R(200, 2);
         eigen_matrix_impl::matrixProductATB(A, C, R, 4, &a);
         return 0u;
       }},
      {"matrixProductATWA",
       [&](qtk::allocator& a) {
         Eigen::MatrixXd R;
         eigen_matrix_impl::matrixProductATWA(A, w, R, 4, &a);
         return 0u;
       }},
      {"DSMatrix product",
       [&](qtk::allocator& a) {
         dense_sparse_matrix::DSMatrix X(a);
         X.colDense = A;
         Eigen::MatrixXd R;
         dense_sparse_matrix::DSMatrix::matrixProduct(X, B, R, &a, 4);
         return 0u;
       }},
      {"DSMatrix transposed vector product",
       [&](qtk::allocator& a) {
         dense_sparse_matrix::DSMatrix X(a);
         X.colDense = A;
         Eigen::VectorXd y;
         dense_sparse_matrix::DSMatrix::matrixVectorProductATV(X, w, y, &a, 4);
         return 0u;
       }},
      {"matrixProductnAB",
       [&](qtk::allocator& a) {
         Eigen::MatrixXd R(300, 300);
         eigen_matrix_impl::matrixProductnAB(2.0, Sq, Sq, R, 4, &a);
         return 0u;
       }},
      {"matrixProductAddnAB",
       [&](qtk::allocator& a) {
         Eigen::MatrixXd R = Sq;
         eigen_matrix_impl::matrixProductAddnAB(1.0, Sq, Sq, R, 4, &a);
         return 0u;
       }},
      {"arrayProductnAB",
       [&](qtk::allocator& a) {
         Eigen::MatrixXd R(300, 300);
         eigen_matrix_impl::arrayProductnAB(1.0, Sq, Sq, R, 4, &a);
         return 0u;
       }},
      {"calculatedCMat",
       [&](qtk::allocator& a) {
         Eigen::MatrixXd dY(300, 300);
         eigen_matrix_impl::calculatedCMat(Sq, Sq, dY, 4, &a);
         return 0u;
       }},
      {"logistic loss sums",
       [&](qtk::allocator& a) {
         const Eigen::VectorXd z = Eigen::VectorXd::LinSpaced(100000, -3, 3), y = Eigen::VectorXd::Zero(100000);
         Eigen::VectorXd p(100000);
         LOGR::ObjectFunction::calculateLogExpByParallel(z, y, 3, a, p, true);
         return 3u * sizeof(double);  // the three partial sums
       }},
      {"softmax likelihood",
       [&](qtk::allocator& a) {
         const Eigen::MatrixXd S = filled(60000, 2);
         const std::vector<std::int32_t> y(60000, 1);
         Eigen::MatrixXd P;
         mclr::softmaxRows(S, y.data(), P, 2, a);
         return ((60000u + 127) / 128) * sizeof(double);  // one partial sum per 128-row chunk
       }},
      {"statParallelSum",
       [&](qtk::allocator& a) {
         double sum = 0;
         STAT::statParallelSum(many.data(), many.data() + many.size(), a, 1, sum);
         return 2u * sizeof(double);  // the two jobs' slots
       }},
      {"statParallelMinValue",
       [&](qtk::allocator& a) {
         double lo = 0;
         STAT::statParallelMinValue(many.data(), many.data() + many.size(), a, 1, lo);
         return 2u * (sizeof(double) + 1);  // the slots and flags
       }},
      {"statParallelCovWithSampleMean",
       [&](qtk::allocator& a) {
         double cov = 0;
         const double* b = many.data();
         const double* e = b + many.size();
         STAT::statParallelCovWithSampleMean(b, e, 0.5, b, e, 0.5, a, cov, 1, 1);
         return 2u * sizeof(double);  // the two jobs' slots
       }},
      {"statRunJobs",
       [&](qtk::allocator& a) {
         STAT::statRunJobs(
             3, "StatTestJob", [](std::uint32_t) {}, &a);
         return 0u;
       }},
      {"data duplicator",
       [&](qtk::allocator& a) {
         const TableHandle t = twoColumns();
         DataDuplicator<double, 0> columns(*t, a);
         columns.duplicate(1, 3, 0);
         return 800u * sizeof(double);  // the copy
       }},
      {"data duplicator by rows",
       [&](qtk::allocator& a) {
         const TableHandle t = twoColumns();
         DataDuplicator<double, 1> rows(*t, a);
         rows.duplicate(400, 1, 0, 0, 2);
         return 800u * sizeof(double);
       }},
  };
  for (const Case& c : cases) {
    int settings = 0;
    const qtk::refcounted_handle<qtk::allocator> node =
        qtk::allocator::global_allocator().create_child("KitJobHoldingsTestAllocator", settings);
    std::uint64_t own = 0;
    const auto jobs = zfntest::jobsOf([&] { own = c.run(*node); });
    ASSERT_GE(jobs.size(), 2u) << c.what;
    EXPECT_GE(node->peak_bytes(), jobs.size() * sizeof(KoltUtils::Parallel::JobBase) + own) << c.what;
    EXPECT_EQ(node->bytes_in_use(), 0u) << c.what;
  }
  zfnhost::test::reloadEnvironment();
}

}  // namespace kit_job_holdings_test
