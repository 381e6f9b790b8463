// The support vector machine core against scikit-learn (SVMFixtures.inc):
// SMO over the cached kernel for classification with the four kernels,
// epsilon regression, one-class and pairwise ranking (same support vectors,
// duals and rho within 1e-4 relative, decisions within 1e-5), the Platt fit
// and the pairwise coupling against numpy, and the small hand-checked cases
// (two-point problem, sigmoid values, cache lengths, row swaps).
#include "Utilities/EigenCommon/EigenCommon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Classification/SVM/SvmKernel.h"
#include "Classification/SVM/SvmSmo.h"
#include "Classification/SVM/dataReadandScale.h"
#include "Classification/SVM/svmPredict.h"
#include "Classification/SVM/svmTrain.h"
#include "Classification/SVM_Compatible/dataReadandScale.h"
#include "../support/JobCapture.h"
#include "ErrorOf.h"
#include "ServiceTestTables.h"
#include "services/kibDefines.h"

namespace svm_core_test {

#include "SVMFixtures.inc"

using namespace ZFN_KIB::SVM;

namespace {

constexpr int kN = 24;

void fillDocument(document& doc, const double* x, int rows, int cols) {
  doc.data.rowDense.resize(rows, cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) doc.data.rowDense(r, c) = x[r * cols + c];
}

parameters baseParams(int type, int kernel) {
  parameters p;
  p.svm_type = type;
  p.kernel_type = kernel;
  p.error_tol = 1e-6;
  p.shrink = 1;
  p.category_weight = 0.707;
  return p;
}

void expectRel(double want, double got, double rel, const char* what, std::size_t i) {
  EXPECT_NEAR(want, got, rel * std::max(1.0, std::fabs(want))) << what << " entry " << i;
}

void attachSupportVectors(model& m) {
  m.svs.clear();
  for (auto idx : m.sv_indices) m.svs.push_back({kSvcX[idx * 2], kSvcX[idx * 2 + 1]});
}

struct KernelCase {
  const char* name;
  int kernel;
  double gamma, coefLin, coefConst, C;
  int degree;
  const int* support;
  std::size_t supportCount;
  const int* svNumber;
  const double* dual;
  const double* rho;
  const double* decision;
};

}  // namespace

TEST(SVMCore, ClassificationMatchesScikitLearnForEveryKernel) {
  const KernelCase cases[] = {
      {"rbf", KERNEL_RBF, 0.7, 0, 0, 5.0, 3, kSvcRbfSupport, std::size(kSvcRbfSupport), kSvcRbfSvNumber, kSvcRbfDual,
       kSvcRbfRho, kSvcRbfDecision},
      {"linear", KERNEL_LINEAR, 0, 0, 0, 1.0, 3, kSvcLinearSupport, std::size(kSvcLinearSupport), kSvcLinearSvNumber,
       kSvcLinearDual, kSvcLinearRho, kSvcLinearDecision},
      {"poly", KERNEL_POLY, 0, 0.5, 1.0, 1.0, 2, kSvcPolySupport, std::size(kSvcPolySupport), kSvcPolySvNumber,
       kSvcPolyDual, kSvcPolyRho, kSvcPolyDecision},
      {"sigmoid", KERNEL_SIGMOID, 0, 0.2, -0.5, 0.5, 3, kSvcSigmoidSupport, std::size(kSvcSigmoidSupport),
       kSvcSigmoidSvNumber, kSvcSigmoidDual, kSvcSigmoidRho, kSvcSigmoidDecision},
  };
  for (const bool legacy : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (legacy ? " legacy" : ""));
      document doc(ZFN_KIB::getGlobalKIBAllocator());
      fillDocument(doc, kSvcX, kN, 2);
      for (int r = 0; r < kN; ++r) doc.labels.push_back(kSvcY[r]);
      parameters p = baseParams(SVM_CLASSIFICATION, c.kernel);
      p.rbf_gamma = c.gamma;
      p.coef_lin = c.coefLin;
      p.coef_const = c.coefConst;
      p.poly_degree = c.degree;
      p.svm_c = c.C;
      SVMTrain trainer(ZFN_KIB::getGlobalKIBAllocator());
      trainer.legacy = legacy;
      trainer.train(doc, p);
      model& m = trainer.model;
      // The document keeps its rows and labels.
      for (int r = 0; r < kN; ++r) {
        EXPECT_EQ(kSvcX[r * 2], doc.data.rowDense(r, 0));
        EXPECT_EQ(kSvcY[r], doc.labels[static_cast<std::size_t>(r)]);
      }
      ASSERT_EQ(3, m.class_number);
      ASSERT_EQ((std::vector<double>{0, 1, 2}), m.labels);
      ASSERT_EQ((std::vector<std::int32_t>{c.svNumber[0], c.svNumber[1], c.svNumber[2]}), m.sv_number);
      ASSERT_EQ(c.supportCount, m.sv_indices.size());
      for (std::size_t i = 0; i < c.supportCount; ++i) EXPECT_EQ(c.support[i], m.sv_indices[i]) << i;
      const std::size_t l = c.supportCount;
      for (std::size_t r = 0; r < 2; ++r)
        for (std::size_t i = 0; i < l; ++i) expectRel(c.dual[r * l + i], m.sv_coef[r][i], 1e-4, "dual", i);
      for (std::size_t p2 = 0; p2 < 3; ++p2) expectRel(c.rho[p2], m.bias[p2], 1e-4, "rho", p2);
      attachSupportVectors(m);
      for (int r = 0; r < kN; ++r) {
        std::vector<double> dec;
        const double label = SVMPredict::svm_predict_classification(&kSvcX[r * 2], m, PROB_NONE, nullptr, &dec);
        ASSERT_EQ(3u, dec.size());
        for (std::size_t q = 0; q < 3; ++q) EXPECT_NEAR(c.decision[r * 3 + q], dec[q], 1e-5) << "row " << r;
        (void)label;
      }
    }
}

// The epsilon regression of the scikit-learn fixture (RBF, gamma 0.7, C 10,
// epsilon 0.1), trained into `trainer`.
void trainRbfRegression(document& doc, SVMTrain& trainer) {
  fillDocument(doc, kSvcX, kN, 2);
  doc.labels.assign(kSvrY, kSvrY + kN);
  parameters p = baseParams(SVM_REGRESSION, KERNEL_RBF);
  p.rbf_gamma = 0.7;
  p.svm_c = 10;
  p.regression_eps = 0.1;
  trainer.train(doc, p);
}

TEST(SVMCore, RegressionAndOneClassMatchScikitLearn) {
  {
    document doc(ZFN_KIB::getGlobalKIBAllocator());
    SVMTrain trainer(ZFN_KIB::getGlobalKIBAllocator());
    trainRbfRegression(doc, trainer);
    model& m = trainer.model;
    ASSERT_EQ(std::size(kSvrSupport), m.sv_indices.size());
    for (std::size_t i = 0; i < m.sv_indices.size(); ++i) {
      EXPECT_EQ(kSvrSupport[i], m.sv_indices[i]);
      expectRel(kSvrDual[i], m.sv_coef[0][i], 1e-4, "dual", i);
    }
    expectRel(kSvrRho[0], m.bias[0], 1e-4, "rho", 0);
    attachSupportVectors(m);
    for (int r = 0; r < kN; ++r)
      EXPECT_NEAR(kSvrPredict[r], SVMPredict::svm_predict_regression_ranking(&kSvcX[r * 2], m, PROB_NONE, nullptr),
                  1e-5);
  }
  {
    document doc(ZFN_KIB::getGlobalKIBAllocator());
    fillDocument(doc, kSvcX, kN, 2);
    doc.labels.assign(kN, 1.0);
    parameters p = baseParams(SVM_ONE_CLASS, KERNEL_RBF);
    p.rbf_gamma = 0.7;
    p.svm_c = 1;
    p.nu = 0.5;
    SVMTrain trainer(ZFN_KIB::getGlobalKIBAllocator());
    trainer.train(doc, p);
    model& m = trainer.model;
    ASSERT_EQ(std::size(kOneSupport), m.sv_indices.size());
    for (std::size_t i = 0; i < m.sv_indices.size(); ++i) {
      EXPECT_EQ(kOneSupport[i], m.sv_indices[i]);
      expectRel(kOneDual[i], m.sv_coef[0][i], 1e-4, "dual", i);
    }
    expectRel(kOneRho[0], m.bias[0], 1e-4, "rho", 0);
    // The solver permuted the document's rows; row_positions says where each
    // sample went.
    for (std::size_t i = 0; i < m.sv_indices.size(); ++i) {
      const auto at = trainer.row_positions[static_cast<std::size_t>(m.sv_indices[i])];
      EXPECT_EQ(kSvcX[m.sv_indices[i] * 2], doc.data.rowDense(at, 0));
    }
    attachSupportVectors(m);
    for (int r = 0; r < kN; ++r) {
      double v = -m.bias[0];
      for (std::size_t s = 0; s < m.svs.size(); ++s)
        v += m.sv_coef[0][s] * kernelOfVectors(&kSvcX[r * 2], m.svs[s].data(), 2, m.param);
      EXPECT_NEAR(kOneDecision[r], v, 1e-5) << r;
      // Free support vectors lie on the boundary (decision 0 within the
      // tolerance): their sign is not compared.
      if (std::fabs(kOneDecision[r]) > 1e-4) {
        EXPECT_EQ(kOneDecision[r] > 0 ? 1.0 : -1.0,
                  SVMPredict::svm_predict_regression_ranking(&kSvcX[r * 2], m, PROB_NONE, nullptr));
      }
    }
  }
}

TEST(SVMCore, LinearRankingMatchesClassifierOnPairDifferences) {
  document doc(ZFN_KIB::getGlobalKIBAllocator());
  fillDocument(doc, kSvcX, kN, 2);
  for (int r = 0; r < kN; ++r) {
    doc.labels.push_back(kRankGrade[r]);
    doc.query_ids.push_back(kRankQuery[r]);
  }
  parameters p = baseParams(SVM_RANKING, KERNEL_LINEAR);
  p.svm_c = 1;
  SVMTrain trainer(ZFN_KIB::getGlobalKIBAllocator());
  trainer.train(doc, p);
  const model& m = trainer.model;
  double w[2] = {0, 0};
  for (std::size_t i = 0; i < m.sv_indices.size(); ++i)
    for (int c = 0; c < 2; ++c) w[c] += m.sv_coef[0][i] * kSvcX[m.sv_indices[i] * 2 + c];
  // The pair classifier's first class is +1, scikit-learn's positive class is
  // +1 too: the weight vectors agree.
  EXPECT_NEAR(kRankWeights[0], w[0], 1e-4 * std::max(1.0, std::fabs(kRankWeights[0])));
  EXPECT_NEAR(kRankWeights[1], w[1], 1e-4 * std::max(1.0, std::fabs(kRankWeights[1])));
  EXPECT_EQ(0.0, m.bias[0]);
}

TEST(SVMCore, PlattFitAndCouplingMatchNumpy) {
  std::vector<double> d(kPlattD, kPlattD + std::size(kPlattD)), y(kPlattY, kPlattY + std::size(kPlattY));
  double A = 0, B = 0;
  sigmoidTrain(d, y, A, B);
  EXPECT_NEAR(kPlattAB[0], A, 1e-8);
  EXPECT_NEAR(kPlattAB[1], B, 1e-8);
  std::vector<std::vector<double>> r(4, std::vector<double>(4));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[i][j] = kCoupleR[i * 4 + j];
  std::vector<double> prob;
  SVMPredict::multiclassProb(4, r, prob);
  for (int t = 0; t < 4; ++t) EXPECT_NEAR(kCoupleP[t], prob[t], 1e-8);
  // Hand values: the sigmoid and the two-class coupling.
  EXPECT_NEAR(1 / (1 + std::exp(-2.0)), SVMPredict::sigmoidProb(1, -2, 0), 1e-15);
  EXPECT_EQ(0.5, SVMPredict::sigmoidProb(0, 0, 0));
  SVMPredict::multiclassProb(2, {{0, 0.8}, {0.2, 0}}, prob);
  EXPECT_NEAR(0.8, prob[0], 1e-3);
  EXPECT_NEAR(0.2, prob[1], 1e-3);
}

// What the solver reports on a small problem.
struct SmoRun {
  std::vector<double> alpha;
  double bias = 0;
  double objective = 0;
  long long iterations = 0;
};

// The points 1 and -1 with labels 1 and -1, solved in the shared form or in
// the older interface's form.
SmoRun solveTwoPoints(bool legacy) {
  document doc(ZFN_KIB::getGlobalKIBAllocator());
  const double x[] = {1, -1};
  fillDocument(doc, x, 2, 1);
  doc.labels = {1, -1};
  parameters p = baseParams(SVM_CLASSIFICATION, KERNEL_LINEAR);
  p.svm_c = 100;
  p.error_tol = 0.001;
  qtk::vector<std::int32_t> index{0, 1};
  CkernelFunction kernel(doc, p, ZFN_KIB::getGlobalKIBAllocator(), index, false, legacy);
  Csmo smo(ZFN_KIB::getGlobalKIBAllocator());
  smo.legacy = legacy;
  smo.SMO(kernel, 2);
  SmoRun run;
  smo.getAlpha(run.alpha);
  run.bias = smo.bias;
  run.objective = smo.objective;
  run.iterations = smo.iterations;
  return run;
}

TEST(SVMCore, TwoPointProblemAndDegenerateRuns) {
  {
    const SmoRun run = solveTwoPoints(false);
    EXPECT_EQ((std::vector<double>{0.5, -0.5}), run.alpha);
    EXPECT_EQ(0.0, run.bias);
    EXPECT_EQ(-0.5, run.objective);
    EXPECT_EQ(1, run.iterations);
  }
  {
    // One label only: no step, the bias is -infinity.
    document doc(ZFN_KIB::getGlobalKIBAllocator());
    const double x[] = {1, 2, 3};
    fillDocument(doc, x, 3, 1);
    doc.labels = {1, 1, 1};
    parameters p = baseParams(SVM_CLASSIFICATION, KERNEL_LINEAR);
    p.svm_c = 1;
    qtk::vector<std::int32_t> index{0, 1, 2};
    CkernelFunction kernel(doc, p, ZFN_KIB::getGlobalKIBAllocator(), index, false);
    Csmo smo(ZFN_KIB::getGlobalKIBAllocator());
    smo.SMO(kernel, 3);
    EXPECT_EQ(0, smo.iterations);
    EXPECT_TRUE(std::isinf(smo.bias) && smo.bias < 0);
  }
}

// The older interface's solver form: the two-point problem by hand (one
// step, alphas 0.5, coefficients +0.5 and -0.5, bias 0); the RBF kernel from
// three inner products gives K(i, i) = 1 and the values of the kept norms.
// (The scikit-learn fixtures of the classification test hold for both forms.)
TEST(SVMCore, LegacySolverForm) {
  {
    const SmoRun run = solveTwoPoints(true);
    EXPECT_EQ((std::vector<double>{0.5, -0.5}), run.alpha);
    EXPECT_EQ(0.0, run.bias);
  }
  {
    document doc(ZFN_KIB::getGlobalKIBAllocator());
    const double x[] = {1, 2, -3, 0.5, 4, 4};
    fillDocument(doc, x, 3, 2);
    doc.labels = {1, -1, 1};
    parameters p = baseParams(SVM_CLASSIFICATION, KERNEL_RBF);
    p.rbf_gamma = 0.3;
    qtk::vector<std::int32_t> index{0, 1, 2};
    CkernelFunction legacy(doc, p, ZFN_KIB::getGlobalKIBAllocator(), index, false, true),
        plain(doc, p, ZFN_KIB::getGlobalKIBAllocator(), index, false);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(1.0, legacy.kernel(i, i));
      for (int j = 0; j < 3; ++j) {
        const double d0 = x[2 * i] - x[2 * j], d1 = x[2 * i + 1] - x[2 * j + 1];
        EXPECT_NEAR(std::exp(-0.3 * (d0 * d0 + d1 * d1)), legacy.kernel(i, j), 1e-15);
        EXPECT_EQ(plain.kernel(i, j), legacy.kernel(i, j));
      }
    }
  }
}

// Q rows of the RBF kernel for classification and ranking, fetched in two
// pieces (entries 0-1, then 2-4) and after a swap of rows: each entry is
// y_i y_j exp(-gamma |x_i - x_j|^2) (by hand, to 1e-15) and the same double
// as y_i y_j kernel(i, j), with kept norms and with the older form's three
// inner products.
TEST(SVMCore, RbfQRowsAreLabelSignsTimesTheKernel) {
  const double x[] = {1, 2, -3, 0.5, 4, 4, 0.25, -1, 2, 2};
  const double y[] = {1, -1, 1, 1, -1};
  for (const int type : {SVM_CLASSIFICATION, SVM_RANKING})
    for (const bool legacy : {false, true}) {
      SCOPED_TRACE(std::to_string(type) + (legacy ? " legacy" : ""));
      document doc(ZFN_KIB::getGlobalKIBAllocator());
      fillDocument(doc, x, 5, 2);
      doc.labels.assign(y, y + 5);
      parameters p = baseParams(type, KERNEL_RBF);
      p.rbf_gamma = 0.3;
      qtk::vector<std::int32_t> index{0, 1, 2, 3, 4};
      CkernelFunction kernel(doc, p, ZFN_KIB::getGlobalKIBAllocator(), index, true, legacy);
      std::vector<int> at{0, 1, 2, 3, 4};  // the sample at each position
      const auto check = [&](int i) {
        kernel.getKernelEach(i, 2);
        const double* q = kernel.getKernelEach(i, 5);
        for (int j = 0; j < 5; ++j) {
          const int a = at[static_cast<std::size_t>(i)], b = at[static_cast<std::size_t>(j)];
          const double d0 = x[2 * a] - x[2 * b], d1 = x[2 * a + 1] - x[2 * b + 1];
          EXPECT_NEAR(y[a] * y[b] * std::exp(-0.3 * (d0 * d0 + d1 * d1)), q[j], 1e-15) << i << "," << j;
          EXPECT_EQ(kernel.labels()[static_cast<std::size_t>(i)] * kernel.labels()[static_cast<std::size_t>(j)] *
                        kernel.kernel(i, j),
                    q[j])
              << i << "," << j;
        }
      };
      for (int i = 0; i < 5; ++i) check(i);
      kernel.getSwap(1, 3);
      std::swap(at[1], at[3]);
      for (int i = 0; i < 5; ++i) check(i);
    }
}

// The older interface's runs leave the caller's document as it was: every
// solver run that exchanges rows while shrinking works on the rows of its
// own pair problem, and regression exchanges no rows at all.
TEST(SVMCore, LegacyTrainingLeavesTheDocumentInItsOrder) {
  for (const int type : {SVM_CLASSIFICATION, SVM_REGRESSION}) {
    SCOPED_TRACE(type);
    document doc(ZFN_KIB::getGlobalKIBAllocator());
    fillDocument(doc, kSvcX, kN, 2);
    if (type == SVM_CLASSIFICATION)
      for (int r = 0; r < kN; ++r) doc.labels.push_back(kSvcY[r]);
    else
      doc.labels.assign(kSvrY, kSvrY + kN);
    const Eigen::MatrixXd rows = doc.data.rowDense;  // a copy
    const qtk::vector<double> labels = doc.labels;
    parameters p = baseParams(type, KERNEL_RBF);
    p.rbf_gamma = 0.7;
    p.svm_c = type == SVM_CLASSIFICATION ? 5.0 : 10.0;
    p.regression_eps = 0.1;
    SVMTrain trainer(ZFN_KIB::getGlobalKIBAllocator());
    trainer.legacy = true;
    trainer.train(doc, p);
    EXPECT_FALSE(trainer.model.sv_indices.empty());
    EXPECT_TRUE(rows == Eigen::MatrixXd(doc.data.rowDense));
    EXPECT_EQ(labels, doc.labels);
  }
}

TEST(SVMCore, CacheRowsAndRowSwaps) {
  CkernelCache cache(10, 100, ZFN_KIB::getGlobalKIBAllocator());
  std::int64_t start = -1;
  double* row = cache.cacheData(2, 5, start);
  EXPECT_EQ(0, start);
  for (int j = 0; j < 5; ++j) row[j] = j;
  cache.cacheData(2, 3, start);
  EXPECT_EQ(3, start);
  row = cache.cacheData(2, 8, start);
  EXPECT_EQ(5, start);
  EXPECT_EQ(4.0, row[4]);
  // A swap drops rows cut between the two positions and exchanges entries of
  // longer rows.
  CkernelCache swaps(10, 100, ZFN_KIB::getGlobalKIBAllocator());
  swaps.cacheData(0, 5, start);
  double* longRow = swaps.cacheData(1, 9, start);
  for (int j = 0; j < 9; ++j) longRow[j] = j;
  swaps.cacheData(3, 2, start);
  swaps.swap(2, 7);
  EXPECT_EQ(0, swaps.length(0));
  EXPECT_EQ(9, swaps.length(1));
  EXPECT_EQ(2, swaps.length(3));
  longRow = swaps.cacheData(1, 9, start);
  EXPECT_EQ(7.0, longRow[2]);
  EXPECT_EQ(2.0, longRow[7]);
  // Default budget: 400 MB of doubles (at most what the allocator has).
  EXPECT_LE(kernelCacheBudget(0), kKernelCacheDoubles);

  // DSMatrix row swaps, also of sparse rows of different lengths.
  ZFN_KIB::dense_sparse_matrix::DSMatrix m(ZFN_KIB::getGlobalKIBAllocator());
  m.rowDense.resize(3, 1);
  m.rowDense << 1, 2, 3;
  m.rowSparse.resize(3, 4);
  m.rowSparse.insert(0, 0) = 5;
  m.rowSparse.insert(1, 1) = 6;
  m.rowSparse.insert(1, 3) = 7;
  m.rowSparse.insert(2, 2) = 8;
  m.rowSparse.makeCompressed();
  m.swapRows(0, 2);
  m.swapRows(0, 1);
  EXPECT_EQ(2, m.rowDense(0, 0));
  EXPECT_EQ(3, m.rowDense(1, 0));
  EXPECT_EQ(1, m.rowDense(2, 0));
  EXPECT_EQ(6, m.rowSparse.coeff(0, 1));
  EXPECT_EQ(7, m.rowSparse.coeff(0, 3));
  EXPECT_EQ(8, m.rowSparse.coeff(1, 2));
  EXPECT_EQ(5, m.rowSparse.coeff(2, 0));
  EXPECT_EQ(0, m.rowSparse.coeff(1, 1));
}

}  // namespace svm_core_test

namespace svm_core_test {

namespace {

struct Outcome {
  int error = 0;
  std::string val, type;  // the memory error's VAL and TYPE arguments
  bool rawAllocationFailure = false;
};

// One training run of the 24-row set on a trainer whose allocator refuses
// more than `extraBytes` beyond what the trainer holds when the run starts;
// the document lives on the library allocator.
Outcome trainWithLimit(int type, bool legacy, std::uint64_t extraBytes, bool& succeeded) {
  ZFN_KIB::KIBSubAllocator node(ZFN_KIB::getGlobalKIBAllocator(), "SVMCoreLimited");
  document doc(ZFN_KIB::getGlobalKIBAllocator());
  fillDocument(doc, kSvcX, kN, 2);
  for (int r = 0; r < kN; ++r) doc.labels.push_back(type == SVM_REGRESSION ? kSvrY[r] : kSvcY[r]);
  parameters p = baseParams(type, KERNEL_RBF);
  p.rbf_gamma = 0.7;
  p.svm_c = 5;
  p.regression_eps = 0.1;
  SVMTrain trainer(node.get());
  trainer.legacy = legacy;
  node.get().set_limit(node.get().bytes_in_use() + extraBytes);
  Outcome o;
  succeeded = false;
  try {
    trainer.train(doc, p);
    succeeded = true;
  } catch (const qtk::bad_alloc&) {
    o.rawAllocationFailure = true;
  } catch (const qtk::exception& e) {
    o.error = e.error_no();
    if (const char* v = e.argument("VAL")) o.val = v;
    if (const char* t = e.argument("TYPE")) o.type = t;
  }
  node.get().set_limit(0);
  return o;
}

}  // namespace

// The trainer's model and parameter records come from its allocator; a
// failure there is the memory error "Model or Parameter in training".
TEST(SVMCore, TrainerRecordsComeFromItsAllocator) {
  ZFN_KIB::KIBSubAllocator node(ZFN_KIB::getGlobalKIBAllocator(), "SVMCoreRecords");
  {
    SVMTrain trainer(node.get());
    EXPECT_GE(node.get().bytes_in_use(), sizeof(model) + sizeof(parameters));
    EXPECT_EQ(0, trainer.param.svm_type);
    EXPECT_TRUE(trainer.model.sv_indices.empty());
  }
  EXPECT_EQ(0u, node.get().bytes_in_use());
  node.get().set_limit(1);
  EXPECT_EQ(73001008, kibtest::errorOf([&] { SVMTrain trainer(node.get()); }));
  const std::string text = kibtest::textOf([&] { SVMTrain trainer(node.get()); });
  EXPECT_NE(text.find("Memory allocation failed:Model or Parameter in training."), std::string::npos) << text;
  node.get().set_limit(0);
}

// A solver object that cannot be made is the memory error of its run: the
// VAL texts of the trainer, the TYPE texts of the older interface, whose VAL
// names the object, its rows and the room (it was left unfilled, and the
// message read "Memory allocation failed:$VAL$."). The kernel object's cache and row
// buffers come from the trainer's allocator, so a regression run there also
// fails on its kernel, with the kernel's text.
TEST(SVMCore, SolverObjectFailuresNameTheirRun) {
  const struct {
    int type;
    bool legacy;
    const char* val;
    const char* kernelVal;  // the kernel object's text, when the run names it apart
    const char* typeText;
  } cases[] = {
      {SVM_REGRESSION, false, "SMO for regression", "Kernel function for regression", ""},
      {SVM_REGRESSION, true, "", "", "In SVM training for regression"},
      {SVM_CLASSIFICATION, false, "Kernel function or smo for classification", "", ""},
      {SVM_CLASSIFICATION, true, "", "", "In SVM training for classification"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.val) + c.typeText);
    int seen = 0, seenKernel = 0;
    bool succeeded = false;
    for (std::uint64_t extra = 0; extra < (1u << 20) && !succeeded; extra += 64) {
      const Outcome o = trainWithLimit(c.type, c.legacy, extra, succeeded);
      // a class pair's rows and a run's vectors are asked for before they
      // are taken: refused naming them where their taking failed before
      if (succeeded || o.rawAllocationFailure || o.val.rfind("the training of the classes ", 0) == 0 ||
          o.val.rfind("the SMO solver of ", 0) == 0 || o.val.rfind("the pairs of ", 0) == 0)
        continue;
      ++seen;
      EXPECT_EQ(73001008, o.error);
      if (*c.kernelVal != '\0' && o.val == c.kernelVal) {
        ++seenKernel;
      } else if (c.legacy) {
        EXPECT_TRUE(o.val.rfind("the kernel object of ", 0) == 0 ||
                    o.val.rfind("the SMO solver object needs about ", 0) == 0)
            << o.val;
        EXPECT_NE(o.val.find(" MiB are available"), std::string::npos) << o.val;
      } else {
        EXPECT_EQ(c.val, o.val);
      }
      EXPECT_EQ(c.typeText, o.type);
    }
    EXPECT_TRUE(succeeded);
    EXPECT_GT(seen, 0);
    if (*c.kernelVal != '\0') {
      EXPECT_GT(seenKernel, 0);
    }
  }
}

// The cross-validation scoring of 2000 rows on 4 threads: 4 jobs of 500
// rows, made with each one's row buffer in the scorer's allocator (given
// back after the run, the results block kept by the caller), and the same
// values as row by row; one thread scores inline.
TEST(SVMCore, CrossValidationScoringJobsLiveInTheScorersAllocator) {
  document train(ZFN_KIB::getGlobalKIBAllocator());
  SVMTrain trainer(ZFN_KIB::getGlobalKIBAllocator());
  trainRbfRegression(train, trainer);
  attachSupportVectors(trainer.model);
  constexpr int rows = 2000;
  std::vector<double> x;
  for (int r = 0; r < rows; ++r) x.insert(x.end(), {kSvcX[(r % kN) * 2], kSvcX[(r % kN) * 2 + 1]});
  document scored(ZFN_KIB::getGlobalKIBAllocator());
  fillDocument(scored, x.data(), rows, 2);
  ZFN_KIB::KIBSubAllocator node(ZFN_KIB::getGlobalKIBAllocator(), "SVMCoreScorer");
  for (std::uint32_t threads : {4u, 1u}) {
    SCOPED_TRACE(threads);
    SVMPredict::Block results{qtk::stl_allocator<double>(node.get())};
    SVMPredict::Block probabilities{qtk::stl_allocator<double>(node.get())};
    const auto jobs = zfntest::jobsOf(
        [&] { SVMPredict::cvPredict(scored, trainer.model, threads, PROB_NONE, results, probabilities, node.get()); });
    ASSERT_EQ(results.size(), static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; r += 97)
      EXPECT_EQ(results[static_cast<std::size_t>(r)],
                SVMPredict::svm_predict_regression_ranking(&x[static_cast<std::size_t>(r) * 2], trainer.model,
                                                           PROB_NONE, nullptr));
    EXPECT_GE(node.get().peak_bytes(), rows * sizeof(double));
    EXPECT_EQ(node.get().bytes_in_use(), results.capacity() * sizeof(double));  // only the results stay
    if (threads == 1) {
      EXPECT_TRUE(jobs.empty());
      continue;
    }
    ASSERT_EQ(jobs.size(), 4u);
    for (std::size_t j = 0; j < 4; ++j) {
      EXPECT_EQ(jobs[j].method, "cross validation ParallelScoringJob");
      EXPECT_EQ(jobs[j].details,
                "start index: " + std::to_string(500 * j) + " end index: " + std::to_string(500 * (j + 1)));
    }
  }
}

// The kernel's per-sample arrays and the solver's vectors live in the run's
// allocator. Regression over n = 40 rows (2n = 80 variables): the kernel
// object holds its 40 row heads (40 x 32 bytes), its two row buffers (2 x 80
// x 8), its copy of the labels (40 x 8), its signs (80 x 4), its real indices
// (80 x 8) and its index copy (40 x 4): 4000 bytes before any row is cached;
// after the run the solver holds alpha, G, G bar, the diagonal, y and p (6 x
// 80 x 8), its status (80 x 1) and its active set (80 x 8): 4560 bytes more,
// beside the kernel's diagonal (80 x 8) and what the cache keeps.
TEST(SVMCore, KernelAndSolverVectorsInTheRunsAllocator) {
  constexpr int n = 40;
  int options = 0;
  const qtk::refcounted_handle<qtk::allocator> node =
      qtk::allocator::global_allocator().create_child("SVMCoreTestAllocator", options);
  document doc(*node);
  std::vector<double> x(n);
  for (int r = 0; r < n; ++r) x[static_cast<std::size_t>(r)] = 0.25 * r;
  fillDocument(doc, x.data(), n, 1);
  for (int r = 0; r < n; ++r) doc.labels.push_back(1.0 + 0.5 * r + (r % 3) * 0.1);
  parameters p = baseParams(SVM_REGRESSION, KERNEL_LINEAR);
  p.svm_c = 1;
  p.regression_eps = 0.1;
  qtk::vector<std::int32_t> index(n, 0, *node);
  const std::uint64_t before = node->bytes_in_use();
  {
    CkernelFunction kernel(doc, p, *node, index, false);
    const std::uint64_t kernelBytes = node->bytes_in_use() - before;
    EXPECT_GE(kernelBytes, 4000u);
    Csmo smo(*node);
    smo.SMO(kernel, 2 * n);
    EXPECT_GE(node->bytes_in_use() - before, kernelBytes + 4560u + 640u);
  }
  EXPECT_EQ(before, node->bytes_in_use());
}

// A data set's containers take the host's adaptor allocator whatever node
// the set is made in: the labels, the label names and query texts (texts
// longer than a short string holds, so each has a block of its own), the
// query ids and the older interface's rows and each row, as the readers of
// both interfaces fill them.
TEST(SVMCore, DocumentContainersTakeTheAdaptorAllocator) {
  using kibtest::Col;
  constexpr int n = 6;
  Col id{"ID", 73, {}}, x{"X", 100, {}}, grade{"Y", 100, {}}, query{"QID", 83, {}}, label{"CLASS", 83, {}};
  for (int r = 0; r < n; ++r) {
    id.cells.push_back(r + 1);
    x.cells.push_back(0.5 * r);
    grade.cells.push_back(static_cast<double>(r % 3));
    query.cells.push_back("qid:10000000000000000" + std::to_string(r / 3));
    label.cells.push_back(std::string(r % 2 ? "the first of two classes" : "the second of two classes"));
  }
  int options = 0;
  const qtk::refcounted_handle<qtk::allocator> node =
      qtk::allocator::global_allocator().create_child("SVMCoreTestAllocator", options);
  qtk::allocator* const adaptor = &qtk::allocator::adaptor_allocator();
  const auto expectAdaptor = [&](const void* block, const char* what) {
    ASSERT_NE(nullptr, block) << what;
    EXPECT_EQ(adaptor, qtk::allocator::owner_of(block)) << what;
  };
  const std::uint64_t before = node->bytes_in_use();
  {
    // The current interface's reader: labels of a text column (their names
    // too) and the ranking query ids and texts.
    DataReadScale reader(*node);
    std::map<std::string, std::int32_t> labelMap;
    const kibtest::TableHandle labels = kibtest::makeTable("DATA", {label, query});
    reader.loadLabelData(labels->getColumn(0), SVM_CLASSIFICATION, labelMap);
    reader.loadQueryId(labels->getColumn(1));
    ASSERT_EQ(static_cast<std::size_t>(n), reader.doc.labels.size());
    ASSERT_EQ(2u, reader.doc.label_names.size());
    ASSERT_EQ(static_cast<std::size_t>(n), reader.doc.query_texts.size());
    EXPECT_EQ(100000000000000001, reader.doc.query_ids[static_cast<std::size_t>(n - 1)]);
    expectAdaptor(reader.doc.labels.data(), "labels");
    expectAdaptor(reader.doc.label_names.data(), "label names");
    for (const auto& t : reader.doc.label_names) expectAdaptor(t.data(), "a label name");
    expectAdaptor(reader.doc.query_ids.data(), "query ids");
    expectAdaptor(reader.doc.query_texts.data(), "query texts");
    for (const auto& t : reader.doc.query_texts) expectAdaptor(t.data(), "a query text");
  }
  {
    // The older interface's reader: ID, label, query text, feature.
    CdataReadandScale reader(*node);
    const kibtest::TableHandle data = kibtest::makeTable("DATA", {id, grade, query, x});
    reader.readData(data.get(), n, 0);
    ASSERT_EQ(static_cast<std::size_t>(n), reader.doc.rows.size());
    EXPECT_EQ(2.5, reader.doc.rows[static_cast<std::size_t>(n - 1)][0]);
    expectAdaptor(reader.doc.labels.data(), "labels");
    expectAdaptor(reader.doc.query_ids.data(), "query ids");
    expectAdaptor(reader.doc.rows.data(), "rows");
    for (const auto& row : reader.doc.rows) expectAdaptor(row.data(), "a row");
  }
  EXPECT_EQ(before, node->bytes_in_use());
}

}  // namespace svm_core_test
