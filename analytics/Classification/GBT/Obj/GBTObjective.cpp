/*
 * Computes per-row gradient pairs and the link between raw scores and outputs for three losses;
 * findObjective hands out the instance by name. In calcGradient, scores are read by position in
 * `rows` while gradients are written by row id, so calls on disjoint ranges of distinct row ids
 * can fill the same `out`.
 */
#include "Classification/GBT/Obj/GBTObjective.h"

#include <algorithm>
#include <cmath>

#include "Classification/GBT/DataStructure/GBTData.h"

namespace ZFN_KIB {
namespace gbt {

namespace {

class LeastSquares final : public Obj {
public:
  void F2y(std::uint32_t, Values&) const override {}
  double y2F(double v) const override { return v; }
  // The constant second derivative makes a node's hessian sum its row count. Residuals y - F of 2
  // and 4 give G = -6 and H = 2, so with LAMBDA 1, no ALPHA and no weight limit the weight is 2.
  void calcGradient(const Data& d, const RowList& rows, const qtk::vector<double>& F, std::uint32_t, std::size_t b,
                    std::size_t e, std::span<Gradients> out) const override {
    for (std::size_t i = b; i < e; ++i) {
      const std::uint32_t r = rows[i];
      out[r] = {F[i] - d.y[r], 1.0};
    }
  }
  bool validateY(double, std::uint32_t) const override { return true; }
  const char* getLoss() const override { return "Least-square Regression"; }
  const char* getErrMsg() const override { return ""; }
};

double sigmoid(double v) { return 1.0 / (1.0 + std::exp(-v)); }

class Logistic final : public Obj {
public:
  void F2y(std::uint32_t, Values& v) const override {
    for (double& x : v) x = sigmoid(x);
  }
  // The inverse of sigmoid: 0.5 gives 0, while 0 and 1 give minus and plus infinity.
  double y2F(double v) const override { return std::log(v / (1.0 - v)); }
  void calcGradient(const Data& d, const RowList& rows, const qtk::vector<double>& F, std::uint32_t, std::size_t b,
                    std::size_t e, std::span<Gradients> out) const override {
    for (std::size_t i = b; i < e; ++i) {
      const std::uint32_t r = rows[i];
      const double p = sigmoid(F[i]);
      out[r] = {p - d.y[r], p * (1.0 - p)};
    }
  }
  // Fractional labels pass; NaN fails both comparisons.
  bool validateY(double y, std::uint32_t) const override { return y >= 0 && y <= 1; }
  const char* getLoss() const override { return "Logistic Classification"; }
  const char* getErrMsg() const override { return "y must be in [0, 1] for logistic regression"; }
};

class Softmax final : public Obj {
public:
  void F2y(std::uint32_t K, Values& v) const override {
    // With K = 0 the loop below would never advance.
    if (K == 0) return;
    for (std::size_t g = 0; g + K <= v.size(); g += K) {
      // Subtracting the group's largest score leaves the result unchanged but keeps exp from
      // overflowing: two scores of 1000 give 0.5 each instead of inf / inf. The largest term is
      // exp(0) = 1, so s is at least 1.
      double m = v[g];
      for (std::size_t k = 1; k < K; ++k) m = std::max(m, v[g + k]);
      double s = 0;
      for (std::size_t k = 0; k < K; ++k) s += (v[g + k] = std::exp(v[g + k] - m));
      for (std::size_t k = 0; k < K; ++k) v[g + k] /= s;
    }
  }
  double y2F(double v) const override { return v; }
  void calcGradient(const Data& d, const RowList& rows, const qtk::vector<double>& F, std::uint32_t K, std::size_t b,
                    std::size_t e, std::span<Gradients> out) const override {
    std::vector<double> p(K);
    for (std::size_t i = b; i < e; ++i) {
      const std::uint32_t r = rows[i];
      double m = F[i * K];
      for (std::size_t k = 1; k < K; ++k) m = std::max(m, F[i * K + k]);
      double s = 0;
      for (std::size_t k = 0; k < K; ++k) s += (p[k] = std::exp(F[i * K + k] - m));
      const auto label = static_cast<std::size_t>(std::trunc(d.y[r]));
      for (std::size_t k = 0; k < K; ++k) {
        // With K = 2 and equal scores q is 0.5, so the true class gets (-0.5, 0.5) and the other
        // (0.5, 0.5).
        const double q = p[k] / s;
        out[static_cast<std::size_t>(r) * K + k] = {k == label ? q - 1.0 : q, 2.0 * q * (1.0 - q)};
      }
    }
  }
  // Truncates as calcGradient does, so with K = 3 a label of 2.9 passes as class 2 and 3.0 is
  // refused.
  bool validateY(double y, std::uint32_t K) const override {
    const double t = std::trunc(y);
    return t >= 0 && t < K;
  }
  const char* getLoss() const override { return "Softmax Classification"; }
  const char* getErrMsg() const override { return "y must be inside the range of [0, nclass]"; }
};

}  // namespace

const Obj* findObjective(const std::string& name) {
  static const LeastSquares kLeast;
  static const Logistic kLogistic;
  static const Softmax kSoftmax;
  if (name == "reg:linear") return &kLeast;
  if (name == "binary:logistic") return &kLogistic;
  if (name == "multi:softmax") return &kSoftmax;
  return nullptr;
}

}  // namespace gbt
}  // namespace ZFN_KIB
