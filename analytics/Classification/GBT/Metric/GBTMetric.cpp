/*
 * Scores predictions against labels, with one class for a single value per row and one for K
 * values per row. findMetric picks a shared instance by name, and its eval walks the positions of
 * `rows`: predictions are read by position, labels through the row id found there, so both must
 * follow the same order. AUC and log-likelihood are computed by the cross-validation kit, the rest
 * averaged here.
 */
#include "Classification/GBT/Metric/GBTMetric.h"

#include <cmath>
#include <limits>
#include <utility>

#include "Classification/GBT/DataStructure/GBTData.h"
#include "Utilities/CrossValidation/CVCore.h"
#include "Utilities/EvaluationMeasures/AucCalculator.h"

namespace ZFN_KIB {
namespace gbt {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::size_t classOf(const Data& d, std::uint32_t r) { return static_cast<std::size_t>(std::trunc(d.y[r])); }

// Index of the largest of K values, the lowest on ties.
std::size_t argmax(std::span<const double> p, std::size_t at, std::size_t K) {
  std::size_t best = 0;
  for (std::size_t k = 1; k < K; ++k)
    if (p[at + k] > p[at + best]) best = k;
  return best;
}

enum class Kind { Rmse, Mae, Nll, Err, Auc };

class Single final : public Metric {
public:
  Single(Kind k, const char* name) : m_kind(k), m_name(name) {}
  double eval(const Data& d, const RowList& rows, std::span<const double> p) const override {
    const std::size_t n = rows.size();
    // Handled before the empty check, so with no rows AucMeasure gets an empty list and decides
    // the result itself.
    if (m_kind == Kind::Auc) {
      std::vector<std::pair<double, bool>> pairs(n);
      for (std::size_t i = 0; i < n; ++i) pairs[i] = {p[i], classOf(d, rows[i]) == 1};
      return CV::AucMeasure{}.binary(pairs, false);
    }
    if (n == 0) return kNaN;
    // The log-likelihoods are the search kit's: the true class's probability
    // is clipped to CV::kNllEpsilon, so a confidently wrong row costs
    // -ln(1e-15) instead of nothing.
    if (m_kind == Kind::Nll) {
      std::vector<double> probs(2 * n);
      std::vector<std::uint64_t> classes(n);
      for (std::size_t i = 0; i < n; ++i) {
        // Two columns per row, class 0 then class 1: p = 0.8 gives (0.2, 0.8), and the label picks
        // the column.
        probs[2 * i] = 1.0 - p[i];
        probs[2 * i + 1] = p[i];
        classes[i] = classOf(d, rows[i]);
      }
      return CV::negativeLogLikelihood(probs, classes);
    }
    // For the error rate, p >= 0.5 predicts class 1, so with a 0/1 label the term is 1 on a
    // mismatch: p = 0.5 with y = 0 adds 1.
    double s = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double y = d.y[rows[i]];
      const double e = y - p[i];
      if (m_kind == Kind::Rmse)
        s += e * e;
      else if (m_kind == Kind::Mae)
        s += std::fabs(e);
      else
        s += p[i] >= 0.5 ? 1.0 - y : y;
    }
    s /= static_cast<double>(n);
    return m_kind == Kind::Rmse ? std::sqrt(s) : s;
  }
  const char* getName() const override { return m_name; }

private:
  Kind m_kind;
  const char* m_name;
};

class Multi final : public Metric {
public:
  Multi(Kind k, const char* name) : m_kind(k), m_name(name) {}
  double eval(const Data& d, const RowList& rows, std::span<const double> p) const override {
    const std::size_t n = rows.size();
    // Must return before the division below, which derives K from the lengths: 12 predictions over
    // 4 rows give K = 3.
    if (n == 0) return m_kind == Kind::Auc ? 0.0 : kNaN;
    const std::size_t K = p.size() / n;
    if (m_kind == Kind::Auc) {
      // One class against the rest: column k is ranked by label == k, and the K areas weigh the
      // same whatever the class sizes.
      double sum = 0;
      for (std::size_t k = 0; k < K; ++k) {
        std::vector<std::pair<double, bool>> pairs(n);
        for (std::size_t i = 0; i < n; ++i) pairs[i] = {p[i * K + k], classOf(d, rows[i]) == k};
        sum += CV::AucMeasure{}.binary(pairs, false);
      }
      return K ? sum / static_cast<double>(K) : 0.0;
    }
    if (m_kind == Kind::Nll) {
      std::vector<std::uint64_t> classes(n);
      for (std::size_t i = 0; i < n; ++i) classes[i] = classOf(d, rows[i]);
      return CV::negativeLogLikelihood(std::vector<double>(p.begin(), p.end()), classes);
    }
    double s = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t c = classOf(d, rows[i]);
      // Errors are distances of the true class's probability from 1: q = 0.7 adds 0.09 for RMSE
      // and 0.3 for MAE. A label beyond the K columns takes q = 0, the full error of 1.
      const double q = c < K ? p[i * K + c] : 0.0;
      if (m_kind == Kind::Rmse)
        s += (1 - q) * (1 - q);
      else if (m_kind == Kind::Mae)
        s += std::fabs(1 - q);
      else
        s += argmax(p, i * K, K) != c ? 1.0 : 0.0;
    }
    s /= static_cast<double>(n);
    return m_kind == Kind::Rmse ? std::sqrt(s) : s;
  }
  const char* getName() const override { return m_name; }

private:
  Kind m_kind;
  const char* m_name;
};

}  // namespace

// Matches the whole name exactly and gives null for an unknown one. The function-local statics own
// the instances, so callers must not delete the result.
const Metric* findMetric(const std::string& name) {
  static const Single kRmse(Kind::Rmse, "RMSE"), kMae(Kind::Mae, "MAE"), kNll(Kind::Nll, "NLL"),
      kErr(Kind::Err, "ERROR_RATE"), kAuc(Kind::Auc, "AUC");
  static const Multi mRmse(Kind::Rmse, "RMSE"), mMae(Kind::Mae, "MAE"), mNll(Kind::Nll, "NLL"),
      mErr(Kind::Err, "ERROR_RATE"), mAuc(Kind::Auc, "AUC");
  static const std::pair<const char*, const Metric*> kAll[] = {
      {"RMSE", &kRmse},      {"MAE", &kMae},       {"NLL", &kNll},
      {"ERROR_RATE", &kErr}, {"AUC", &kAuc},       {"Multi_RMSE", &mRmse},
      {"Multi_MAE", &mMae},  {"Multi_NLL", &mNll}, {"Multi_ERROR_RATE", &mErr},
      {"Multi_AUC", &mAuc}};
  for (const auto& [n, m] : kAll)
    if (name == n) return m;
  return nullptr;
}

}  // namespace gbt
}  // namespace ZFN_KIB
