// Scoring with a trained SVM `model`: the kernel between a feature vector and
// every support vector, the one-against-one vote of a classifier (a decision
// value above 0 counts for the pair's first class; ties in votes go to the
// lowest class index), the decision value of a regression, ranking or
// one-class model, and class probabilities from the pairwise Platt sigmoids
// coupled into one distribution. Scoring many rows splits them into
// contiguous ranges run as host jobs.
#pragma once

#include <cstdint>
#include <vector>

#include <qtk/allocator.h>

#include "Classification/SVM/basicStruct.h"

namespace ZFN_KIB {
namespace SVM {

class SVMPredict {
public:
  // 1 / (1 + e^(dA + B)) without overflow.
  static double sigmoidProb(double d, double A, double B);
  // Couples the k x k pairwise probabilities r into k class probabilities p.
  static void multiclassProb(int k, const std::vector<std::vector<double>>& r, std::vector<double>& p);

  static double svm_predict_classification(const double* x, const SVM::model& m, PROBTYPE kind,
                                           std::vector<double>* probabilities,
                                           std::vector<double>* decisions = nullptr);
  static double svm_predict_regression_ranking(const double* x, const SVM::model& m, PROBTYPE kind,
                                               std::vector<double>* probabilities);
  // By m.param.svm_type.
  static double predictRow(const double* x, const SVM::model& m, PROBTYPE kind, std::vector<double>* probabilities);

  // The number of probabilities scoring gives a row of model m: the class
  // count of a classifier, 2 for the other types, none without kind.
  static std::size_t probabilityWidth(const SVM::model& m, PROBTYPE kind);
  // Scores the n dense rows of `rows` (row-major, each of the model's
  // feature length `width`) into results[0 .. n) with `threads` jobs: one
  // job for fewer than 50 rows or more threads than rows. With a kind, row
  // i's probabilities go to probabilities[i * P .. i * P + P), P =
  // probabilityWidth(m, kind).
  static void Predict(const double* rows, std::uint64_t n, std::size_t width, const SVM::model& m, PROBTYPE kind,
                      std::uint32_t threads, double* results, double* probabilities);
  // Scores the rows of a document's data matrix (cross-validation form):
  // inline for fewer than 1000 rows or one thread. The jobs and each one's
  // row buffer live in the scorer's `allocator`, asked for first.
  static void cvPredict(const document& doc, const SVM::model& m, std::uint32_t threads, PROBTYPE kind,
                        std::vector<double>& results, std::vector<std::vector<double>>& probabilities,
                        qtk::allocator& allocator);

  SVM::model model;
};

}  // namespace SVM
}  // namespace ZFN_KIB
