// Training of one SVM: classification (one two-class problem per class pair,
// with optional Platt sigmoids from 5-fold decision values), epsilon
// regression, one-class, and ranking (pairwise differences within a query,
// solved as one two-class problem). Each sets up the dual for Csmo over a
// CkernelFunction and collects the support vectors and coefficients into
// `model` (support vectors by class, coefficients of pair (i, j) of class
// i's vectors in sv_coef[j - 1], class j's in sv_coef[i]).
//
// row_positions: set to 0 .. n-1 before training; afterwards entry r names
// the row of the document's data that holds the document's row r (only
// one-class permutes the caller's document).
//
// Include Utilities/EigenCommon/EigenCommon.h first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>

#include "Classification/SVM/basicStruct.h"

namespace ZFN_KIB {
namespace SVM {

// Copies the given rows of `src` into `dst` (dense rows, and the sparse
// rows with every stored entry set to `weight`).
void copyDocumentRows(const document& src, std::span<const std::int64_t> rows, double weight, document& dst);

// Platt's sigmoid fit of decision values d against labels y (> 0 positive):
// Newton iterations with a backtracking line search; A and B out.
// The working targets come from `allocator` (the adaptor allocator when not
// given).
void sigmoidTrain(std::span<const double> d, std::span<const double> y, double& A, double& B,
                  qtk::allocator& allocator = qtk::allocator::adaptor_allocator());

class SVMTrain {
public:
  // The model and parameter records come from `allocator` (memory error
  // "Model or Parameter in training" when the model record is not made).
  explicit SVMTrain(qtk::allocator& allocator);
  SVMTrain(const SVMTrain&) = delete;
  SVMTrain& operator=(const SVMTrain&) = delete;

  // The older interface's solver form (Csmo::legacy, the RBF kernel from
  // three inner products) for every solver run of this trainer.
  bool legacy = false;

  void svm_train_classification(document& doc, const parameters& param);
  void svm_train_regression(document& doc, const parameters& param);
  void svm_train_one_class(document& doc, const parameters& param);
  void svm_train_ranking(document& doc, const parameters& param);
  // By param.svm_type.
  void train(document& doc, const parameters& param);
  // The trainer's allocator: its model's scoring works in it too.
  qtk::allocator& allocator() const { return m_allocator; }

private:
  qtk::smart_ptr<SVM::model> m_model;
  qtk::smart_ptr<parameters> m_param;

public:
  SVM::model& model;
  parameters& param;
  // In the trainer's allocator.
  qtk::vector<qtk::vector<double>> alphas;
  qtk::vector<qtk::vector<std::int64_t>> class_rows;
  qtk::vector<std::int32_t> row_positions;
  // Names of the classes used for the pair names (literal texts or the
  // label values as text), by class value; filled by the caller.
  std::vector<std::pair<double, std::string>> class_names;

private:
  void platt(document& pair, const parameters& param, double& A, double& B);
  std::string className(double label) const;
  qtk::allocator& m_allocator;
};

}  // namespace SVM
}  // namespace ZFN_KIB
