// The records the support vector machines pass between reading, training and
// scoring: `document` (one data set), `parameters` (the settings of one
// training run), `model` (one trained decision function) and `PROBTYPE`
// (whether a scoring call computes class probabilities).
//
// svm_type: 0 classification, 1 regression, 2 ranking, 3 one-class.
// kernel_type: 0 linear, 1 polynomial, 2 RBF, 3 sigmoid.
//
// Include Utilities/EigenCommon/EigenCommon.h first (DSMatrix needs Eigen).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <qtk/containers.h>
#include <qtk/string.h>

#include "Utilities/Matrix/DSMatrix.h"

namespace ZFN_KIB {
namespace SVM {

enum SvmType : std::int32_t { SVM_CLASSIFICATION = 0, SVM_REGRESSION = 1, SVM_RANKING = 2, SVM_ONE_CLASS = 3 };
enum KernelType : std::int32_t { KERNEL_LINEAR = 0, KERNEL_POLY = 1, KERNEL_RBF = 2, KERNEL_SIGMOID = 3 };

// 0: the predicted value only; 1: also the probability of the predicted
// class; 2: the probabilities of every class (the scoring computes the
// probabilities for both 1 and 2; they differ in what the caller writes).
enum PROBTYPE : std::int32_t { PROB_NONE = 0, PROB_PREDICTED = 1, PROB_ALL = 2 };

struct parameters {
  std::int32_t kernel_type = 0;
  std::int32_t poly_degree = 0;
  double rbf_gamma = 0;
  double coef_lin = 0;
  double coef_const = 0;
  std::int32_t svm_type = 0;
  double svm_c = 0;
  double nu = 0;
  double regression_eps = 0;
  std::int32_t shrink = 0;
  std::int32_t probability = 0;
  std::int32_t scale_label = 0;
  double category_weight = 0;
  double error_tol = 0;
  // Kernel-cache budget of the run in doubles (0: the default budget).
  std::int64_t cache_doubles = 0;
};

// One data set. `data` holds the features row-major: its rowDense part the
// (scaled) continuous attributes, its rowSparse part the expanded
// categorical columns (one entry of `category_weight` per categorical
// attribute and row). A row's full feature vector is the dense part followed
// by the sparse part.
//
// Every container member (the inner vectors of `rows` and the texts too)
// takes the host's adaptor allocator, whatever allocator the document is
// made with; the blocks of `data` are the matrix library's own.
struct document {
  explicit document(qtk::allocator& allocator) : data(allocator) {}
  document(const document&) = delete;
  document& operator=(const document&) = delete;

  qtk::vector<double> labels;
  qtk::vector<qtk::vector<double>> rows;
  dense_sparse_matrix::DSMatrix data;
  qtk::vector<std::int64_t> query_ids;
  qtk::vector<qtk::string> query_texts;
  std::int32_t categorical_count = 0;
  qtk::vector<qtk::string> label_names;

  std::uint32_t rowCount() const {
    return static_cast<std::uint32_t>(data.rowDense.rows() > 0 ? data.rowDense.rows() : data.rowSparse.rows());
  }
  std::uint32_t denseCols() const { return static_cast<std::uint32_t>(data.rowDense.cols()); }
  std::uint32_t sparseCols() const { return static_cast<std::uint32_t>(data.rowSparse.cols()); }
  std::uint32_t featureCount() const { return denseCols() + sparseCols(); }
};

struct model {
  std::vector<std::vector<double>> svs;
  std::vector<std::int64_t> sv_indices;
  std::vector<std::vector<double>> sv_coef;
  std::vector<double> bias;
  std::int32_t class_number = 0;
  std::vector<double> labels;
  std::vector<std::int32_t> sv_number;
  std::map<std::string, std::int32_t> literal_labels;
  std::vector<double> probA;
  std::vector<double> probB;
  std::vector<std::int64_t> iterations;
  std::vector<double> objectives;
  std::vector<std::string> model_names;
  std::int32_t scale_info = 0;
  std::int32_t scale_label = 0;
  double label_mean = 0;
  double label_deviation = 0;
  parameters param;
};

}  // namespace SVM
}  // namespace ZFN_KIB
