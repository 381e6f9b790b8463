#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/SVM/svmPredict.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <qtk/allocator.h>

#include "Classification/SVM/SvmKernel.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {
namespace SVM {

using dense_sparse_matrix::DSMatrix;

double SVMPredict::sigmoidProb(double d, double A, double B) {
  const double f = d * A + B;
  if (f >= 0) return std::exp(-f) / (1 + std::exp(-f));
  return 1 / (1 + std::exp(f));
}

void SVMPredict::multiclassProb(int k, const std::vector<std::vector<double>>& r, std::vector<double>& p) {
  const auto K = static_cast<std::size_t>(k);
  p.assign(K, 1.0 / k);
  const int maxIter = std::max(100, k);
  const double eps = 0.005 / k;
  std::vector<std::vector<double>> Q(K, std::vector<double>(K, 0.0));
  std::vector<double> Qp(K, 0.0);
  for (std::size_t t = 0; t < K; ++t) {
    for (std::size_t j = 0; j < t; ++j) {
      Q[t][t] += r[j][t] * r[j][t];
      Q[t][j] = Q[j][t];
    }
    for (std::size_t j = t + 1; j < K; ++j) {
      Q[t][t] += r[j][t] * r[j][t];
      Q[t][j] = -r[j][t] * r[t][j];
    }
  }
  for (int iter = 0; iter < maxIter; ++iter) {
    double pQp = 0;
    for (std::size_t t = 0; t < K; ++t) {
      Qp[t] = 0;
      for (std::size_t j = 0; j < K; ++j) Qp[t] += Q[t][j] * p[j];
      pQp += p[t] * Qp[t];
    }
    double maxError = 0;
    for (std::size_t t = 0; t < K; ++t) maxError = std::max(maxError, std::fabs(Qp[t] - pQp));
    if (maxError < eps) break;
    for (std::size_t t = 0; t < K; ++t) {
      const double diff = (-Qp[t] + pQp) / Q[t][t];
      p[t] += diff;
      pQp = (pQp + diff * (diff * Q[t][t] + 2 * Qp[t])) / (1 + diff) / (1 + diff);
      for (std::size_t j = 0; j < K; ++j) {
        Qp[j] = (Qp[j] + diff * Q[t][j]) / (1 + diff);
        p[j] /= (1 + diff);
      }
    }
  }
}

namespace {
double clampProb(double v) { return std::min(std::max(v, 1e-7), 1 - 1e-7); }
}  // namespace

double SVMPredict::svm_predict_classification(const double* x, const SVM::model& m, PROBTYPE kind,
                                              std::vector<double>* probabilities, std::vector<double>* decisions) {
  const int k = m.class_number;
  const std::size_t l = m.svs.size();
  std::vector<double> kv(l);
  for (std::size_t s = 0; s < l; ++s) kv[s] = kernelOfVectors(x, m.svs[s].data(), m.svs[s].size(), m.param);
  std::vector<std::size_t> start(static_cast<std::size_t>(std::max(k, 0)), 0);
  for (int c = 1; c < k; ++c)
    start[static_cast<std::size_t>(c)] =
        start[static_cast<std::size_t>(c - 1)] + static_cast<std::size_t>(m.sv_number[static_cast<std::size_t>(c - 1)]);
  std::vector<int> votes(static_cast<std::size_t>(std::max(k, 0)), 0);
  std::vector<std::vector<double>> r;
  if (kind != PROB_NONE) r.assign(static_cast<std::size_t>(k), std::vector<double>(static_cast<std::size_t>(k), 0.0));
  if (decisions) decisions->clear();
  std::size_t p = 0;
  for (int i = 0; i < k; ++i)
    for (int j = i + 1; j < k; ++j, ++p) {
      const auto ui = static_cast<std::size_t>(i), uj = static_cast<std::size_t>(j);
      double d = 0;
      for (std::size_t s = start[ui]; s < start[ui] + static_cast<std::size_t>(m.sv_number[ui]); ++s)
        d += m.sv_coef[uj - 1][s] * kv[s];
      for (std::size_t s = start[uj]; s < start[uj] + static_cast<std::size_t>(m.sv_number[uj]); ++s)
        d += m.sv_coef[ui][s] * kv[s];
      d -= m.bias[p];
      if (decisions) decisions->push_back(d);
      ++votes[d > 0 ? ui : uj];
      if (kind != PROB_NONE) {
        r[ui][uj] = clampProb(sigmoidProb(d, m.probA[p], m.probB[p]));
        r[uj][ui] = 1 - r[ui][uj];
      }
    }
  if (kind != PROB_NONE && probabilities) multiclassProb(k, r, *probabilities);
  std::size_t winner = 0;
  for (std::size_t c = 1; c < votes.size(); ++c)
    if (votes[c] > votes[winner]) winner = c;
  return votes.empty() ? 0.0 : m.labels[winner];
}

double SVMPredict::svm_predict_regression_ranking(const double* x, const SVM::model& m, PROBTYPE kind,
                                                  std::vector<double>* probabilities) {
  double v = 0;
  for (std::size_t s = 0; s < m.svs.size(); ++s)
    v += m.sv_coef[0][s] * kernelOfVectors(x, m.svs[s].data(), m.svs[s].size(), m.param);
  v -= m.bias.empty() ? 0.0 : m.bias[0];
  if (m.param.svm_type == SVM_REGRESSION) {
    if (m.scale_info == 1 && m.scale_label == 1) v = v * m.label_deviation + m.label_mean;
  } else if (m.param.svm_type == SVM_ONE_CLASS) {
    v = v > 0 ? 1 : -1;
  }
  if (kind != PROB_NONE && probabilities && !m.probA.empty()) {
    std::vector<std::vector<double>> r(2, std::vector<double>(2, 0.0));
    r[0][1] = clampProb(sigmoidProb(v, m.probA[0], m.probB[0]));
    r[1][0] = 1 - r[0][1];
    multiclassProb(2, r, *probabilities);
  }
  return v;
}

double SVMPredict::predictRow(const double* x, const SVM::model& m, PROBTYPE kind, std::vector<double>* probabilities) {
  kibPollCancel();  // a row is a kernel value against every support vector
  if (m.param.svm_type == SVM_CLASSIFICATION) return svm_predict_classification(x, m, kind, probabilities);
  return svm_predict_regression_ranking(x, m, kind, probabilities);
}

std::size_t SVMPredict::probabilityWidth(const SVM::model& m, PROBTYPE kind) {
  if (kind == PROB_NONE) return 0;
  return m.param.svm_type == SVM_CLASSIFICATION ? static_cast<std::size_t>(std::max(m.class_number, 0)) : 2;
}

void SVMPredict::Predict(const double* rows, std::uint64_t n, std::size_t width, const SVM::model& m, PROBTYPE kind,
                         std::uint32_t threads, double* results, double* probabilities) {
  const std::size_t P = probabilityWidth(m, kind);
  const std::uint64_t jobs = (n <= 49 || threads > n) ? 1 : threads;
  runRanges(n, jobs, RangeJobTexts{"ParallelScoringJob", rangeDetails("start index: ", " end index: ")},
            [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
              // one row's probabilities, reused row by row and copied out
              std::vector<double> p;
              for (std::uint64_t i = b; i < e; ++i) {
                p.clear();
                results[i] = predictRow(rows + i * width, m, kind, P == 0 ? nullptr : &p);
                if (P != 0) std::copy_n(p.begin(), std::min(P, p.size()), probabilities + i * P);
              }
            });
}

void SVMPredict::cvPredict(const document& doc, const SVM::model& m, std::uint32_t threads, PROBTYPE kind,
                           std::vector<double>& results, std::vector<std::vector<double>>& probabilities,
                           qtk::allocator& allocator) {
  const std::uint64_t n = doc.rowCount();
  results.assign(n, 0.0);
  probabilities.assign(n, {});
  const std::uint32_t d = doc.denseCols(), s = doc.sparseCols();
  const bool onCallingThread = threads <= 1 || n <= 999;
  kibRequireMemory(allocator, 8.0L * (d + s) * (onCallingThread ? 1 : threads),
                   "the scoring rows of " + std::to_string(n) + " rows");
  const auto score = [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
    std::vector<double, qtk::stl_allocator<double>> x(d + s, 0.0, qtk::stl_allocator<double>(allocator));
    for (std::uint64_t i = b; i < e; ++i) {
      for (std::uint32_t c = 0; c < d; ++c) x[c] = doc.data.rowDense(static_cast<Eigen::Index>(i), c);
      std::fill(x.begin() + d, x.end(), 0.0);
      if (s > 0)
        for (DSMatrix::SparseRow::InnerIterator it(doc.data.rowSparse, static_cast<Eigen::Index>(i)); it; ++it)
          x[d + static_cast<std::size_t>(it.col())] = it.value();
      results[i] = predictRow(x.data(), m, kind, &probabilities[i]);
    }
  };
  if (onCallingThread)
    score(0, n, 0);
  else
    runRanges(n, threads,
              RangeJobTexts{"cross validation ParallelScoringJob", rangeDetails("start index: ", " end index: "),
                            nullptr, &allocator},
              score);
}

}  // namespace SVM
}  // namespace ZFN_KIB
