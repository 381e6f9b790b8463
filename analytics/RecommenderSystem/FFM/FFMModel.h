// The field-aware factorization machine: its argument record, coded rows,
// column descriptions, coefficient set, model function and the three
// objectives (classification: logistic, regression: squared error, ranking:
// cumulative logit over ordered categories).
//
// Score of a row with entries (j_a, f_a, x_a) and row scale r (s = sqrt r):
//   t = sum_a linear[j_a] x_a s + sum_{a<b} <w(j_a, f_b), w(j_b, f_a)> x_a x_b r
// with w(j, f) the nK latent values at (j nField + f) nK.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>

namespace ZFN_KIB {
namespace ffm {

// Data-type codes of the columns.
enum ColumnCode : std::int8_t { CODE_NUMERIC_INT = 0, CODE_STRING = 1, CODE_DOUBLE = 2, CODE_CATEGORICAL_INT = 10 };
enum Task : int { TASK_CLASSIFICATION = 1, TASK_REGRESSION = 2, TASK_RANKING = 3 };

struct LArgs {
  bool normalise = true;
  bool includeConstant = true;
  bool includeLinear = true;
  bool earlyStop = true;
  bool retrain = false;
  int task = TASK_REGRESSION;
  int seed = 0;
  std::size_t nC = 1;
  std::size_t nFeature = 0;
  std::size_t nField = 0;
  std::size_t nK = 4;
  std::size_t maxIteration = 20;
  std::size_t convergenceInterval = 5;
  double trainRatio = 1.0000001;
  double learningRate = 0.2;
  double linearLambda = 1e-5;
  double poly2Lambda = 1e-5;
  double convergenceCriterion = 1e-5;
  std::string delimiter = ",";
};

struct Xij {
  std::size_t feature;
  std::size_t field;
  double value;
};

struct SparseRows {
  SparseRows() = default;
  explicit SparseRows(qtk::allocator& a) : nonZeroCount(a), rowStart(a), entries(a) {}
  std::size_t rowCount = 0;
  qtk::vector<std::size_t> nonZeroCount;
  qtk::vector<std::size_t> rowStart;
  qtk::vector<Xij> entries;
};

struct ColumnInfo {
  std::int8_t dataType = CODE_NUMERIC_INT;
  std::string name;
  std::map<int, std::size_t> intCategories;
  // in the allocator the map is made with (training: an arena of the call's
  // that goes back at once, without a walk over millions of nodes' blocks)
  using TextCategories =
      std::map<std::string, std::size_t, std::less<>, qtk::stl_allocator<std::pair<const std::string, std::size_t>>>;
  TextCategories stringCategories;
  // Category texts in index order (the response's order may differ from the map's).
  std::vector<std::string> categoryTexts;
  std::size_t featureCount() const {
    if (dataType == CODE_CATEGORICAL_INT) return intCategories.size();
    if (dataType == CODE_STRING) return stringCategories.size();
    return 1;
  }
};

struct Coeffs {
  Coeffs() = default;
  explicit Coeffs(qtk::allocator& a) : constants(a), linear(a), latent(a) {}
  std::size_t nC = 0;
  std::size_t nFeature = 0;
  std::size_t nField = 0;
  std::size_t nK = 0;
  qtk::vector<double> constants;
  qtk::vector<double> linear;
  qtk::vector<double> latent;
};

// t of one row's entries (no constant).
double score(const Coeffs& w, const Xij* x, std::size_t m, double r);

// Overflow-free logistic function and log(1 + e^v).
inline double sigmoid(double u) {
  if (u >= 0) return 1.0 / (1.0 + std::exp(-u));
  const double e = std::exp(u);
  return e / (1.0 + e);
}
inline double log1pExp(double v) { return v > 0 ? v + std::log1p(std::exp(-v)) : std::log1p(std::exp(v)); }
// sigma'(u) = sigma(u) (1 - sigma(u)), evaluated without overflow.
inline double sigmoidSlope(double u) {
  const double s = sigmoid(u);
  return s * sigmoid(-u);
}

// Ranking: P(category = c) for thresholds theta (nC values), c in 0 .. nC,
// as sigma(theta_c - t) - sigma(theta_{c-1} - t), computed on the side where
// the difference does not cancel.
double rankProbability(std::span<const double> theta, double t, std::size_t c);

// Row loss and gradient dloss/dt.
struct LossGrad {
  double loss;
  double grad;
};
// The objectives: stateless, each one instance (made on first use) that the
// solver is handed.
template <class T>
struct Objective {
  static const T& instance() {
    static const T objective;
    return objective;
  }
};
struct Logit : Objective<Logit> {
  virtual ~Logit() = default;
  static LossGrad eval(std::span<const double> c, double t, double y) {
    const double z = c[0] + t;
    return {log1pExp(-y * z), -y * sigmoid(-y * z)};
  }
};
struct Linear : Objective<Linear> {
  virtual ~Linear() = default;
  static LossGrad eval(std::span<const double> c, double t, double y) {
    const double e = c[0] + t - y;
    return {e * e, e};
  }
};
struct CLogit : Objective<CLogit> {
  virtual ~CLogit() = default;
  static LossGrad eval(std::span<const double> theta, double t, double y);
};

}  // namespace ffm
}  // namespace ZFN_KIB
