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
  // One scorer's working rows, made once (per scoring job) and reused row by
  // row: the kernel values against every support vector, each class's first
  // support vector and its votes, the pairwise probabilities and the
  // coupling's k x k matrix, its products and the class probabilities.
  struct Scratch {
    Scratch(const SVM::model& m, qtk::allocator& allocator);
    // What one scratch of model m takes, to ask for before making it.
    static long double bytes(const SVM::model& m);
    template <class T>
    using Row = std::vector<T, qtk::stl_allocator<T>>;
    Row<double> kernel;
    Row<std::size_t> start;
    Row<int> votes;
    Row<double> pairs, coupling, products, classes;
  };

  // 1 / (1 + e^(dA + B)) without overflow.
  static double sigmoidProb(double d, double A, double B);
  // Couples the k x k pairwise probabilities r into k class probabilities p.
  static void multiclassProb(int k, const std::vector<std::vector<double>>& r, std::vector<double>& p);
  // The same on row-major k x k pairs r into p[0 .. k), with the k x k
  // matrix Q and the k products Qp as work rows.
  static void multiclassProb(int k, const double* r, double* p, double* Q, double* Qp);

  static double svm_predict_classification(const double* x, const SVM::model& m, PROBTYPE kind,
                                           std::vector<double>* probabilities,
                                           std::vector<double>* decisions = nullptr);
  static double svm_predict_regression_ranking(const double* x, const SVM::model& m, PROBTYPE kind,
                                               std::vector<double>* probabilities);
  // By m.param.svm_type.
  static double predictRow(const double* x, const SVM::model& m, PROBTYPE kind, std::vector<double>* probabilities);
  // The same in a scratch of m; with a kind the row's probabilities are in
  // scratch.classes (probabilityWidth(m, kind) of them).
  static double predictRow(const double* x, const SVM::model& m, PROBTYPE kind, Scratch& scratch);

  // The number of probabilities scoring gives a row of model m: the class
  // count of a classifier, 2 for the other types, none without kind.
  static std::size_t probabilityWidth(const SVM::model& m, PROBTYPE kind);
  // Predict's jobs for n rows on `threads` threads.
  static std::uint64_t jobCount(std::uint64_t n, std::uint32_t threads);
  // Scores the n dense rows of `rows` (row-major, each of the model's
  // feature length `width`) into results[0 .. n) with `threads` jobs: one
  // job for fewer than 50 rows or more threads than rows. With a kind, row
  // i's probabilities go to probabilities[i * P .. i * P + P), P =
  // probabilityWidth(m, kind). Each job's scratch lives in `allocator`; the
  // caller asks for jobCount(n, threads) of them first.
  static void Predict(const double* rows, std::uint64_t n, std::size_t width, const SVM::model& m, PROBTYPE kind,
                      std::uint32_t threads, double* results, double* probabilities, qtk::allocator& allocator);
  // Scores the rows of a document's data matrix (cross-validation form):
  // inline for fewer than 1000 rows or one thread. Row i's value goes to
  // results[i] and, with a kind, its probabilities to probabilities[i * P ..
  // i * P + P), P = probabilityWidth(m, kind). Both blocks, the jobs and
  // each one's row buffer and scratch live in the scorer's `allocator`,
  // asked for first.
  using Block = std::vector<double, qtk::stl_allocator<double>>;
  static void cvPredict(const document& doc, const SVM::model& m, std::uint32_t threads, PROBTYPE kind, Block& results,
                        Block& probabilities, qtk::allocator& allocator);

  SVM::model model;
};

}  // namespace SVM
}  // namespace ZFN_KIB
