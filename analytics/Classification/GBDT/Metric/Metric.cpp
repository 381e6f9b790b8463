/*
 * Scores predictions against labels as weighted means of a per-row loss or as areas under the ROC
 * curve. createMetric picks the class from the name, and eval then works from the predictions and
 * the MetaInfo alone, keeping no state between calls. Multiclass predictions are stored row by row
 * with k values each, and k is derived from the sizes of the two lists. The AUC classes sort row
 * indices by score once and hand them to gbdtAuc with a side per row: positive, negative or left
 * out.
 */
#include "Classification/GBDT/Metric/Metric.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <sstream>

#include "Classification/GBDT/DataStructure/DMatrix.h"
#include "Utilities/EvaluationMeasures/AucCalculator.h"

namespace ZFN_KIB {
namespace gbdt {

namespace {

// A probability below this counts as this in the log-likelihoods.
constexpr double kGbdtProbFloor = 1e-15;

enum class GbdtElement { Rmse, Mae, Nll, Error };

class GbdtElementWise : public Metric {
public:
  GbdtElementWise(GbdtElement kind, std::string name, double threshold)
      : m_kind(kind), m_name(std::move(name)), m_threshold(threshold) {}
  // Returns the weighted mean of the row losses; for Rmse the root is taken after the mean. Errors
  // of 3 and 4 with weight 1 give sqrt(25 / 2), about 3.54. With no rows, or weights that sum to
  // zero, the division 0 / 0 yields a NaN.
  double eval(const Doubles& preds, const MetaInfo& info) const override {
    double sum = 0, wsum = 0;
    for (std::size_t i = 0; i < info.labels.size(); ++i) {
      const double y = info.labels[i], p = preds[i], w = info.weight(i);
      double e = 0;
      switch (m_kind) {
        case GbdtElement::Rmse:
          e = (y - p) * (y - p);
          break;
        case GbdtElement::Mae:
          e = std::fabs(y - p);
          break;
        case GbdtElement::Nll:
          // The floor keeps the logarithm finite: a label of 1 predicted as 0 costs -log(1e-15),
          // about 34.5, instead of infinity. Both logarithms are evaluated for every row, so both
          // need it.
          e = -(y * std::log(std::max(p, kGbdtProbFloor)) + (1 - y) * std::log(std::max(1 - p, kGbdtProbFloor)));
          break;
        case GbdtElement::Error:
          // A prediction equal to the threshold counts as class 1. The loss is the distance of the
          // label from the chosen class, so a label of 0.3 costs 0.7 when class 1 is chosen.
          e = p >= m_threshold ? 1 - y : y;
          break;
      }
      sum += w * e;
      wsum += w;
    }
    return m_kind == GbdtElement::Rmse ? std::sqrt(sum / wsum) : sum / wsum;
  }
  std::string getName() const override { return m_name; }

private:
  GbdtElement m_kind;
  std::string m_name;
  double m_threshold;
};

// Treats the probability given to the row's own class as a prediction whose target is 1; the
// probabilities of the other classes matter only to the Error kind.
class GbdtMultiClass : public Metric {
public:
  GbdtMultiClass(GbdtElement kind, const char* name) : m_kind(kind), m_name(name) {}
  double eval(const Doubles& preds, const MetaInfo& info) const override {
    const std::size_t n = info.labels.size();
    // Six predictions for two labels give k = 3. With no labels k is 0, which avoids the division
    // and skips the loop.
    const std::size_t k = n == 0 ? 0 : preds.size() / n;
    double sum = 0, wsum = 0;
    for (std::size_t i = 0; i < n && k > 0; ++i) {
      const auto c = static_cast<std::size_t>(std::trunc(info.labels[i]));
      const double* row = &preds[i * k];
      // A label at or beyond k has no column to read; it gets probability 0, and the Error kind
      // counts it as wrong.
      const double p = c < k ? row[c] : 0.0;
      double e = 0;
      switch (m_kind) {
        case GbdtElement::Rmse:
          e = (1 - p) * (1 - p);
          break;
        case GbdtElement::Mae:
          e = std::fabs(1 - p);
          break;
        case GbdtElement::Nll:
          e = -std::log(std::max(p, kGbdtProbFloor));
          break;
        case GbdtElement::Error:
          // max_element returns the first maximum, so on equal probabilities the lowest class is
          // the predicted one.
          e = static_cast<std::size_t>(std::max_element(row, row + k) - row) != c ? 1 : 0;
          break;
      }
      sum += info.weight(i) * e;
      wsum += info.weight(i);
    }
    return m_kind == GbdtElement::Rmse ? std::sqrt(sum / wsum) : sum / wsum;
  }
  std::string getName() const override { return m_name; }

private:
  GbdtElement m_kind;
  const char* m_name;
};

// The rows in descending score order, rows of equal score in row order (the
// order of a stable sort by descending score).
void gbdtByScore(qtk::vector<std::size_t>& order, const Doubles& score) {
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return score[a] > score[b] || (!(score[b] > score[a]) && a < b); });
}

// Area under the ROC curve over rows in descending score order, weighted;
// rows of equal score (within 1e-10) form one trapezoid.
double gbdtAuc(const qtk::vector<std::size_t>& order, const Doubles& score, const qtk::vector<int>& side,
               const MetaInfo& info, double tiny) {
  // Each row adds its weight to either the positive or the negative total; rows with side 0 add to
  // neither, which lets one sorted order serve several class pairs.
  TrapezoidArea area(1e-10);
  for (std::size_t r : order) {
    if (side[r] == 0) continue;
    area.add(score[r], side[r] > 0 ? info.weight(r) : 0.0, side[r] > 0 ? 0.0 : info.weight(r));
  }
  // A missing side would make the divisor below zero. The positives are tested first, so with
  // neither side present the result is 0, not 1.
  if (area.positives() < tiny) return 0.0;
  if (area.negatives() < tiny) return 1.0;
  // Scales the area by the rectangle of both weight totals: 2 positives and 3 negatives of weight
  // 1 divide by 6, so a perfect ranking gives 1.
  return area.area() / (area.positives() * area.negatives());
}

class GbdtAuc : public Metric {
public:
  double eval(const Doubles& preds, const MetaInfo& info) const override {
    const std::size_t n = info.labels.size();
    qtk::vector<std::size_t> order(n, preds.get_allocator());
    std::iota(order.begin(), order.end(), 0);
    // Only the first n predictions are used, one score per row.
    Doubles score(preds.begin(), preds.begin() + static_cast<std::ptrdiff_t>(n), preds.get_allocator());
    gbdtByScore(order, score);
    qtk::vector<int> side(n, preds.get_allocator());
    // Only a label of exactly 1 is positive; every other value counts as negative.
    for (std::size_t i = 0; i < n; ++i) side[i] = info.labels[i] == 1.0 ? 1 : -1;
    return gbdtAuc(order, score, side, info, 1e-6);
  }
  std::string getName() const override { return "AUC"; }
};

// One-against-one AUC averaged over ordered class pairs; a row's class is
// its label.
class GbdtMultiAuc : public Metric {
public:
  // For each class a the rows are sorted once by the score of a, then measured against every other
  // class b with the rows of third classes left out. Three classes give 6 ordered pairs, and the
  // sum is divided by 6. A class without rows still counts: its pairs add 0 where it is a and, if
  // the other class has rows, 1 where it is b.
  double eval(const Doubles& preds, const MetaInfo& info) const override {
    const std::size_t n = info.labels.size();
    const std::size_t k = n == 0 ? 0 : preds.size() / n;
    // Fewer than two classes form no pair, and k * (k - 1) would be a zero divisor.
    if (k < 2) return std::nan("");
    double total = 0;
    qtk::vector<std::size_t> order(n, preds.get_allocator());
    Doubles score(n, preds.get_allocator());
    qtk::vector<int> side(n, preds.get_allocator());
    for (std::size_t a = 0; a < k; ++a) {
      for (std::size_t i = 0; i < n; ++i) score[i] = preds[i * k + a];
      std::iota(order.begin(), order.end(), 0);
      gbdtByScore(order, score);
      for (std::size_t b = 0; b < k; ++b) {
        if (b == a) continue;
        for (std::size_t i = 0; i < n; ++i) {
          const auto c = static_cast<std::size_t>(std::trunc(info.labels[i]));
          side[i] = c == a ? 1 : (c == b ? -1 : 0);
        }
        total += gbdtAuc(order, score, side, info, 2.220446049250313e-14);
      }
    }
    return total / static_cast<double>(k * (k - 1));
  }
  std::string getName() const override { return "AUC"; }
};

std::unique_ptr<Metric> gbdtErrorRate(std::string_view fullName) {
  double threshold = 0.5;
  std::string name(fullName);
  const std::size_t at = name.find('@');
  if (at != std::string::npos) {
    std::istringstream in(name.substr(at + 1));
    in >> threshold;
    if (std::fabs(threshold - 0.5) < 1e-10) name = name.substr(0, at);
  }
  return std::make_unique<GbdtElementWise>(GbdtElement::Error, name, threshold);
}

}  // namespace

std::unique_ptr<Metric> createMetric(std::string_view fullName) {
  // Without an "@", find returns npos and the key is the whole name. Only ERROR_RATE reads the
  // suffix; for the other names it is dropped.
  const std::string_view key = fullName.substr(0, fullName.find('@'));
  if (key == "RMSE") return std::make_unique<GbdtElementWise>(GbdtElement::Rmse, "RMSE", 0.5);
  if (key == "MAE") return std::make_unique<GbdtElementWise>(GbdtElement::Mae, "MAE", 0.5);
  if (key == "NLL") return std::make_unique<GbdtElementWise>(GbdtElement::Nll, "NLL", 0.5);
  if (key == "ERROR_RATE") return gbdtErrorRate(fullName);
  // The multiclass metrics report their names without the "Multi_" prefix, so callers cannot tell
  // the two forms apart by getName.
  if (key == "Multi_RMSE") return std::make_unique<GbdtMultiClass>(GbdtElement::Rmse, "RMSE");
  if (key == "Multi_MAE") return std::make_unique<GbdtMultiClass>(GbdtElement::Mae, "MAE");
  if (key == "Multi_ERROR_RATE") return std::make_unique<GbdtMultiClass>(GbdtElement::Error, "ERROR_RATE");
  if (key == "Multi_NLL") return std::make_unique<GbdtMultiClass>(GbdtElement::Nll, "NLL");
  if (key == "AUC") return std::make_unique<GbdtAuc>();
  if (key == "Multi_AUC") return std::make_unique<GbdtMultiAuc>();
  return nullptr;
}

}  // namespace gbdt
}  // namespace ZFN_KIB
