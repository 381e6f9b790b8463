/*
 * Turns scored evaluation rows into one number per metric. evalMetric is the entry: it derives K,
 * the pairs per row, from the sizes and passes the rows to an AUC, a log-likelihood or a per-row
 * mean. The helpers share one layout, in which the pair of row i and class j sits at i * K + j,
 * and they rely on evalMetric having checked that there is at least one row and enough pairs. The
 * metric table supplies direction and reported name, and worstMetric derives from it the value for
 * a missing model.
 */
#include "Classification/DecisionTree/Driver/DcMetrics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Utilities/EvaluationMeasures/AucCalculator.h"

namespace ZFN_KIB {
namespace DT {

namespace {

// Reads the leading number of a label: "12.5x" gives 12.5, and a text that does not start with a
// number gives 0.
double parseNumber(const std::string& s) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  return (end == s.c_str()) ? 0.0 : v;
}

// Probability of the true class of a two-class row.
double twoClassP(const std::pair<std::string, double>& pair, const std::string& truth) {
  // The pair carries only the predicted class, so the other class gets the rest: ("yes", 0.8)
  // gives 0.8 for the truth "yes" and 0.2 for "no".
  return pair.first == truth ? pair.second : 1.0 - pair.second;
}

// The class position of each row's true label among the first row's labels
// (K when it is none of them).
std::vector<std::uint64_t> truthPositions(const TrueValues& truth, const DcScoringPairs& pairs, std::size_t K) {
  // Starts with K, one past the last class, so a label that matches nothing keeps a value no real
  // class has. The class order of the first row is taken to hold for every row.
  std::vector<std::uint64_t> classes(truth.texts.size(), K);
  for (std::size_t i = 0; i < classes.size(); ++i)
    for (std::size_t j = 0; j < K; ++j)
      if (pairs[j].first == truth.texts[i]) {
        classes[i] = j;
        break;
      }
  return classes;
}

// AUC of the first row's first label against all others.
double twoClassAuc(const TrueValues& truth, const DcScoringPairs& pairs, std::size_t K) {
  // Which of the two labels counts as positive does not matter: swapping them turns round both the
  // scores and the marks, and the AUC stays the same.
  const std::string& positive = pairs[0].first;
  std::vector<std::pair<double, bool>> scored(truth.texts.size());
  for (std::size_t i = 0; i < scored.size(); ++i) {
    // The score must be the positive class's probability in every row. With "yes" as positive,
    // ("no", 0.7) scores 0.3.
    const auto& p = pairs[i * K];
    scored[i] = {p.first == positive ? p.second : 1.0 - p.second, truth.texts[i] == positive};
  }
  return CV::AucMeasure().binary(scored, false);
}

double multiClassAuc(const TrueValues& truth, const DcScoringPairs& pairs, std::size_t K) {
  // Pairwise AUC compares classes with each other and needs at least two columns.
  if (K < 2) return 0.0;
  std::vector<double> probabilities(truth.texts.size() * K);
  for (std::size_t i = 0; i < probabilities.size(); ++i) probabilities[i] = pairs[i].second;
  return CV::AucMeasure().pairwise(probabilities, truthPositions(truth, pairs, K));
}

// Mean negative log-likelihood: one column of the true class's probability
// for two-class rows (K = 1), else the K class columns.
double nll(const TrueValues& truth, const DcScoringPairs& pairs, std::size_t K) {
  const std::size_t n = truth.texts.size();
  // The single column already holds the true class's probability, so every row points at class 0.
  if (K == 1) {
    std::vector<double> p(n);
    for (std::size_t i = 0; i < n; ++i) p[i] = twoClassP(pairs[i], truth.texts[i]);
    return CV::negativeLogLikelihood(p, std::vector<std::uint64_t>(n, 0));
  }
  std::vector<double> probabilities(n * K);
  for (std::size_t i = 0; i < probabilities.size(); ++i) probabilities[i] = pairs[i].second;
  return CV::negativeLogLikelihood(probabilities, truthPositions(truth, pairs, K));
}

// The predicted class of a row of K pairs: the first of the most probable.
std::size_t argmaxClass(const DcScoringPairs& pairs, std::size_t row, std::size_t K) {
  std::size_t best = 0;
  // The strict comparison keeps the earlier class on a tie: 0.4, 0.4, 0.2 predicts the first.
  for (std::size_t j = 1; j < K; ++j)
    if (pairs[row * K + j].second > pairs[row * K + best].second) best = j;
  return best;
}

// Mean (root of the mean for the RMSEs) of a per-row value.
double rowMean(DcMetric metric, const TrueValues& truth, const DcScoringPairs& pairs, std::size_t K) {
  const std::size_t n = truth.texts.size();
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& y = truth.texts[i];
    const auto& first = pairs[i * K];
    double v = 0;
    switch (metric) {
      case DcMetric::RegressionRmse: {
        const double d = parseNumber(first.first) - truth.numbers[i];
        v = d * d;
        break;
      }
      case DcMetric::RegressionMae:
        v = std::fabs(truth.numbers[i] - parseNumber(first.first));
        break;
      case DcMetric::TwoClassRmse: {
        // The ideal probability of the true class is 1, so a row with 0.8 adds 0.04 here and about
        // 0.2 to the mean absolute error.
        const double d = 1.0 - twoClassP(first, y);
        v = d * d;
        break;
      }
      case DcMetric::TwoClassMae:
        v = 1.0 - twoClassP(first, y);
        break;
      case DcMetric::ErrorRate: {
        // With one pair per row the label is already the prediction; with K pairs the most
        // probable class has to be found first.
        const std::string& predicted = K == 1 ? first.first : pairs[i * K + argmaxClass(pairs, i, K)].first;
        v = predicted == y ? 0.0 : 1.0;
        break;
      }
      default:
        break;
    }
    sum += v;
  }
  // Divides without a check, since evalMetric returns before this point when there are no rows.
  const double mean = sum / static_cast<double>(n);
  return (metric == DcMetric::RegressionRmse || metric == DcMetric::TwoClassRmse) ? std::sqrt(mean) : mean;
}

}  // namespace

// The position of a row must equal the metric's enum value, because dcMetricInfo indexes by it. A
// new metric goes in at its code, not simply where it reads best.
const std::vector<DcMetricInfo>& dcMetrics() {
  static const std::vector<DcMetricInfo> table{
      {DcMetric::RegressionRmse, "RMSE", kRegressionTree, CV::METRIC_RMSE, false},
      {DcMetric::RegressionMae, "MAE", kRegressionTree, CV::METRIC_MAE, false},
      {DcMetric::TwoClassRmse, "RMSE", kTwoClassTree, CV::METRIC_RMSE, false},
      {DcMetric::TwoClassMae, "MAE", kTwoClassTree, CV::METRIC_MAE, false},
      {DcMetric::ErrorRate, "ERROR_RATE", kTwoClassTree | kMultiClassTree, CV::METRIC_ERROR_RATE, false},
      {DcMetric::TwoClassNll, "NLL", kTwoClassTree, CV::METRIC_NLL, false},
      {DcMetric::MultiClassNll, "NLL", kMultiClassTree, CV::METRIC_NLL, false},
      {DcMetric::TwoClassAuc, "AUC", kTwoClassTree, CV::METRIC_AUC, true},
      {DcMetric::MultiClassAuc, "AUC", kMultiClassTree, CV::METRIC_AUC, true},
  };
  return table;
}

const DcMetricInfo& dcMetricInfo(DcMetric metric) {
  const auto& table = dcMetrics();
  const auto code = static_cast<std::size_t>(metric);
  // an unknown code reads as the error rate (compared smaller-first, reported as ERROR_RATE)
  return table[code < table.size() ? code : static_cast<std::size_t>(DcMetric::ErrorRate)];
}

double worstMetric(DcMetric metric) {
  // Uses the finite extremes rather than infinities; -max is needed for the AUCs because
  // numeric_limits min is the smallest positive double.
  return dcMetricInfo(metric).largerIsBetter ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
}

double evalMetric(DcMetric metric, const TrueValues& truth, const DcScoringPairs& pairs) {
  const std::size_t n = truth.texts.size();
  if (static_cast<std::size_t>(metric) >= dcMetrics().size()) return 0.0;
  const bool auc = metric == DcMetric::TwoClassAuc || metric == DcMetric::MultiClassAuc;
  // No rows means no mean, hence NaN; the AUCs return 0 instead.
  if (n == 0) return auc ? 0.0 : std::numeric_limits<double>::quiet_NaN();
  // 10 rows and 30 pairs give K = 3. With fewer pairs than rows the quotient is 0 and is raised to
  // 1, so that the next check catches the shortage: 5 pairs for 10 rows give NaN instead of a read
  // past the end.
  const std::size_t K = std::max<std::size_t>(1, pairs.size() / n);
  if (pairs.size() < n * K) return std::numeric_limits<double>::quiet_NaN();
  switch (metric) {
    case DcMetric::TwoClassAuc:
      return twoClassAuc(truth, pairs, K);
    case DcMetric::MultiClassAuc:
      return multiClassAuc(truth, pairs, K);
    case DcMetric::TwoClassNll:
    case DcMetric::MultiClassNll:
      return nll(truth, pairs, K);
    default:
      return rowMean(metric, truth, pairs, K);
  }
}

}  // namespace DT
}  // namespace ZFN_KIB
