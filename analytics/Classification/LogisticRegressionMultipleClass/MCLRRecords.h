// The records that multi-class (softmax) logistic regression passes between
// its driver, loader, trainers, evaluator and model writer: the settings
// block MCLRArgs, the label coder CvtLabel2Int, the training data, the data
// of rows to predict and to compare, and the fitted model.
//
// Classes are coded 0, 1, ... in order of first appearance in the class
// column; one-based class numbers (code + 1) are what the solvers read. The
// quasi-Newton path fits K - 1 coefficient columns: the class of code K - 1
// (the last label to appear) is its reference, with coefficients 0.
//
// Design matrix X (n x P): column 0 the intercept (ones), one dense column
// per non-categorical feature in data order, then one sparse 0/1 column per
// level of each categorical feature (levels in byte order of their texts).
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <qtk/containers.h>

#include "Utilities/CrossValidation/CVCore.h"
#include "Utilities/Matrix/DSMatrix.h"

namespace qtk {
class allocator;
}

namespace ZFN_KIB {
namespace mclr {

// METHOD codes.
enum MCLRMethod : std::int32_t { METHOD_LBFGS = 0, METHOD_CYCLE_COORDINATE_DESCENT = 1 };

struct MCLRArgs {
  std::uint32_t maxIteration = 100;
  bool pmml = false;
  bool statInf = false;
  std::int32_t threads = 1;
  bool standardize = true;
  bool hasId = false;
  double exitThreshold = 1e-5;
  double enetLambda = 1.0;
  double enetAlpha = 0.0;
  qtk::allocator* allocator = nullptr;
  CV::SearchSettings search;
  std::int32_t evalKind = 0;  // LOGR::LogREvalMetric
  std::int32_t method = METHOD_LBFGS;
  std::int32_t historyLength = 6;
};

class CvtLabel2Int {
public:
  // Codes 0, 1, ... in order of first appearance.
  void convert(const std::vector<std::string>& labels);
  // The code of a label, a new one (the next) when it is not known yet.
  std::int32_t add(const std::string& label);
  // The label of class number m (code m - 1); an unknown number raises
  // ERR_KIB_COMM_INTERNAL_ERR.
  const std::string& toOrig(std::int32_t m) const;
  // The code of a label, or -1.
  std::int32_t code(const std::string& label) const;
  std::int32_t nextCode() const { return m_next; }

  std::map<std::int32_t, std::string> codeToLabel;
  std::map<std::string, std::int32_t> labelToCode;

private:
  friend class MCLRDataLoader;
  std::int32_t m_next = 0;
};

struct MCLRTrainData {
  explicit MCLRTrainData(qtk::allocator& a)
      : allocator(&a),
        X(a),
        y(qtk::stl_allocator<std::int32_t>(a)),
        means(qtk::stl_allocator<double>(a)),
        scales(qtk::stl_allocator<double>(a)) {}
  qtk::allocator* allocator;
  dense_sparse_matrix::DSMatrix X;
  qtk::vector<std::int32_t> y;  // class numbers 1..K
  std::vector<std::string> denseNames;
  std::vector<std::string> categoricalNames;
  std::vector<std::vector<std::string>> levels;  // per categorical feature, in column order
  qtk::vector<double> means;
  qtk::vector<double> scales;
  std::uint32_t K = 0, n = 0, P = 0, Pd = 1, Pc = 0;
  CvtLabel2Int coder;
};

struct MCLRPredictData {
  explicit MCLRPredictData(qtk::allocator& a) : X(a) {}
  dense_sparse_matrix::DSMatrix X;
  std::uint32_t Pd = 1;
  std::vector<std::vector<std::string>> levels;
};

struct MCLRCompareData {
  std::vector<std::int32_t> y;  // class numbers; unknown labels count on past K
};

struct MCLRModel {
  std::vector<double> W;     // P x K column-major, input scale
  std::vector<double> Wstd;  // the same before standardization is undone
  std::int32_t iterations = 0;
  std::uint32_t P = 0, K = 0, Pd = 1, Pc = 0;
  double objective = 0.0;
  std::int32_t status = 0;
  std::vector<std::vector<std::string>> levels;
  CvtLabel2Int coder;
};

}  // namespace mclr
}  // namespace ZFN_KIB
