/*
 * Supplies the loss functions that drive boosting. createObjective makes an object by name,
 * configure stores a pointer to the control record, and calcGradient then turns margins and labels
 * into weighted first and second derivatives, checking each label just before it is used. F2y and
 * y2F convert between margins and outputs. The control record is not copied, so it must outlive
 * the objective, and class count and positive weight are read from it at each call.
 */
#include "Classification/GBDT/Obj/Objective.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "Classification/GBDT/DataStructure/DMatrix.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace gbdt {

// The loss name and message come from the virtual getters, so the shared raise reports the text of
// the concrete objective. The trace is written first because the raise does not return.
void Obj::raiseInvalidLabel() const {
  const std::string loss = getLoss(), msg = getErrMsg();
  KIB_TRACE(TRACE_KIB_GBDT, 1) << loss << ": " << msg;
  KIB_RAISE(ERR_KIB_CLASSIFY_GBDT_INVALID_LOSS_FUNCTION, "LOSS", loss, "MSG", msg);
}

namespace {

double gbdtSigmoid(double p) { return 1.0 / (1.0 + std::exp(-p)); }

// Logistic and LogisticRaw have the same gradients and differ in F2y: Logistic returns
// probabilities, LogisticRaw leaves the margins as they are.
enum class GbdtLink { Identity, Logistic, LogisticRaw };

// Least squares and the three logistic forms share one gradient loop.
class GbdtRegressionObj : public Obj {
public:
  GbdtRegressionObj(GbdtLink link, bool unitLabels, const char* loss, const char* msg, bool convertBase)
      : m_link(link), m_unitLabels(unitLabels), m_loss(loss), m_msg(msg), m_convertBase(convertBase) {}

  void calcGradient(const qtk::vector<double>& preds, const MetaInfo& info, GradientList& gpair) const override {
    gpair.resize(preds.size());
    // Without a control record or boost settings the positive weight is 1.
    const double scale = m_args && m_args->boostArgs ? m_args->boostArgs->scalePosW : 1.0;
    for (std::size_t i = 0; i < preds.size(); ++i) {
      const double y = info.labels[i];
      if (!validateY(y)) raiseInvalidLabel();
      double w = info.weight(i);
      // The extra weight applies to rows labelled 1 whatever the link, so it also affects least
      // squares. It scales gradient and hessian alike.
      if (std::fabs(y - 1.0) < 1e-10) w *= scale;
      if (m_link == GbdtLink::Identity) {
        // Half the squared error has derivative p - y and second derivative 1: margin 0.5 against
        // label 1 gives the pair (-0.5, 1).
        gpair[i] = {(preds[i] - y) * w, w};
      } else {
        const double s = gbdtSigmoid(preds[i]);
        // Margin 0 gives s = 0.5, so a label of 1 with weight 1 yields gradient -0.5 and hessian
        // 0.25.
        gpair[i] = {(s - y) * w, s * (1.0 - s) * w};
      }
    }
  }
  void F2y(Doubles& values) const override {
    if (m_link != GbdtLink::Logistic) return;
    for (double& v : values) v = gbdtSigmoid(v);
  }
  // The inverse of the sigmoid: 0.5 maps to margin 0. The result is finite only for v strictly
  // between 0 and 1. Objectives made without convertBase take v as a margin already.
  double y2F(double v) const override { return m_convertBase ? std::log(v / (1.0 - v)) : v; }
  // Written as two positive tests, so a NaN label is refused where unit labels are required.
  bool validateY(double y) const override { return !m_unitLabels || (y >= 0.0 && y <= 1.0); }
  std::string getLoss() const override { return m_loss; }
  std::string getErrMsg() const override { return m_msg; }

private:
  GbdtLink m_link;
  bool m_unitLabels;
  const char* m_loss;
  const char* m_msg;
  bool m_convertBase;
};

class GbdtPoissonObj : public Obj {
public:
  void calcGradient(const qtk::vector<double>& preds, const MetaInfo& info, GradientList& gpair) const override {
    gpair.resize(preds.size());
    for (std::size_t i = 0; i < preds.size(); ++i) {
      const double y = info.labels[i];
      if (!validateY(y)) raiseInvalidLabel();
      const double w = info.weight(i);
      // The margin is the logarithm of the expected count. The hessian is exp(0.7), about 2.01,
      // times the plain second derivative exp(margin), which shortens Newton steps.
      gpair[i] = {(std::exp(preds[i]) - y) * w, std::exp(preds[i] + 0.7) * w};
    }
  }
  void F2y(Doubles& values) const override {
    for (double& v : values) v = std::exp(v);
  }
  // A base score of 1 becomes margin 0; a base score of 0 becomes minus infinity.
  double y2F(double v) const override { return std::log(v); }
  bool validateY(double y) const override { return y >= 0.0; }
  std::string getLoss() const override { return "Poisson Regression"; }
  std::string getErrMsg() const override { return "y must not be less than 0 for poisson regression"; }
};

class GbdtSoftmaxObj : public Obj {
public:
  // Margins lie row by row, k per row, and the pairs are written in the same layout. Labels and
  // weights are per row, so they are indexed by r, not by the position in preds.
  void calcGradient(const qtk::vector<double>& preds, const MetaInfo& info, GradientList& gpair) const override {
    const std::size_t k = classes();
    gpair.resize(preds.size());
    if (k == 0) return;
    const std::size_t rows = preds.size() / k;
    Doubles q(k, qtk::stl_allocator<double>(gpair.get_allocator()));
    for (std::size_t r = 0; r < rows; ++r) {
      const double y = info.labels[r];
      if (!validateY(y)) raiseInvalidLabel();
      const std::size_t label = static_cast<std::size_t>(std::trunc(y));
      softmax(&preds[r * k], q.data(), k);
      const double w = info.weight(r);
      // With three equal margins each q is 1/3: the label's class gets gradient -2/3, the other
      // two 1/3, and all three get hessian 2 * 1/3 * 2/3 = 4/9, before weighting.
      for (std::size_t c = 0; c < k; ++c)
        gpair[r * k + c] = {(c == label ? q[c] - 1.0 : q[c]) * w, 2.0 * q[c] * (1.0 - q[c]) * w};
    }
  }
  void F2y(Doubles& values) const override {
    const std::size_t k = classes();
    if (k == 0) return;
    Doubles q(k, values.get_allocator());
    // Converts whole rows in place through the scratch row q; a tail shorter than k is left
    // unchanged.
    for (std::size_t r = 0; r + k <= values.size(); r += k) {
      softmax(&values[r], q.data(), k);
      std::copy(q.begin(), q.end(), values.begin() + static_cast<std::ptrdiff_t>(r));
    }
  }
  double y2F(double v) const override { return v; }
  // Tests the truncated label, matching the class index that calcGradient uses: with three classes
  // 2.7 is accepted as class 2 and 3.0 is refused. With no control record there are zero classes
  // and every label is refused.
  bool validateY(double y) const override {
    const double t = std::trunc(y);
    return t >= 0.0 && t < static_cast<double>(classes());
  }
  std::string getLoss() const override { return "Softmax Classification"; }
  std::string getErrMsg() const override {
    return "y must be inside the range of [0, " + std::to_string(classes()) + ")";
  }

private:
  std::size_t classes() const { return m_args ? m_args->numClass : 0; }
  // Subtracting the largest margin makes the largest exponent 0, so exp cannot overflow and the
  // sum is at least 1. Margins 1000 and 1001 give about 0.27 and 0.73. Needs k of at least 1.
  static void softmax(const double* p, double* q, std::size_t k) {
    const double mx = *std::max_element(p, p + k);
    double sum = 0;
    for (std::size_t c = 0; c < k; ++c) sum += (q[c] = std::exp(p[c] - mx));
    for (std::size_t c = 0; c < k; ++c) q[c] /= sum;
  }
};

constexpr const char* kGbdtUnitLabelMsg = "y must be in [0, 1] for logistic regression";

}  // namespace

std::unique_ptr<Obj> createObjective(std::string_view name) {
  // Built once, on the first call; the transparent std::less<> lets find take the string_view
  // without building a std::string. Every lookup that succeeds makes a new object, so configured
  // objectives are not shared.
  static const std::map<std::string, std::function<std::unique_ptr<Obj>()>, std::less<>> registry = {
      {"reg:linear",
       [] {
         return std::make_unique<GbdtRegressionObj>(GbdtLink::Identity, false, "Least-squares Regression", "", false);
       }},
      {"reg:logistic",
       [] {
         return std::make_unique<GbdtRegressionObj>(GbdtLink::Logistic, true, "Logistic Regression", kGbdtUnitLabelMsg,
                                                    true);
       }},
      {"binary:logistic",
       [] {
         return std::make_unique<GbdtRegressionObj>(GbdtLink::Logistic, true, "Logistic Classification",
                                                    kGbdtUnitLabelMsg, true);
       }},
      {"banary:logitraw",
       [] {
         return std::make_unique<GbdtRegressionObj>(GbdtLink::LogisticRaw, true, "Logistic-link Regression", "", false);
       }},
      {"count:poisson", [] { return std::make_unique<GbdtPoissonObj>(); }},
      {"multi:softmax", [] { return std::make_unique<GbdtSoftmaxObj>(); }},
  };
  auto it = registry.find(name);
  return it == registry.end() ? nullptr : it->second();
}

}  // namespace gbdt
}  // namespace ZFN_KIB
