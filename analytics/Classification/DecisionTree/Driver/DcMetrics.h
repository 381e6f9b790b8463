// The nine evaluation metrics of decision-tree cross-validation over the
// scorer's (label, probability) pairs of the evaluation rows and their true
// values. Smaller is better, except for the AUCs. The negative
// log-likelihood clips the true class's probability to CV::kNllEpsilon, so a
// confidently wrong row costs -ln(1e-15) instead of nothing. AUC and
// negative log-likelihood are the search kit's (Utilities/CrossValidation).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qtk/containers.h>

#include "Classification/DecisionTree/Model/DcScoringWtTreeModel.h"
#include "Utilities/CrossValidation/CVCore.h"

namespace ZFN_KIB {
namespace DT {

// The metric codes as the search settings store them.
enum class DcMetric : std::uint32_t {
  RegressionRmse = 0,  // labels read as numbers
  RegressionMae = 1,
  TwoClassRmse = 2,  // of the true class's probability
  TwoClassMae = 3,
  ErrorRate = 4,  // any classification
  TwoClassNll = 5,
  MultiClassNll = 6,
  TwoClassAuc = 7,
  MultiClassAuc = 8,  // mean pairwise AUC
};

// The kinds of tree a metric is offered to (EVALUATION_METRIC).
enum DcTreeKind : unsigned { kRegressionTree = 1, kTwoClassTree = 2, kMultiClassTree = 4 };

// One row per metric, in code order: its EVALUATION_METRIC name, the trees
// that offer it, the name the search reports, and its direction.
struct DcMetricInfo {
  DcMetric metric;
  const char* name;
  unsigned offeredTo;  // DcTreeKind bits
  CV::EvaluationMetric reported;
  bool largerIsBetter;
};
const std::vector<DcMetricInfo>& dcMetrics();
const DcMetricInfo& dcMetricInfo(DcMetric metric);

// The true values of the rows a metric scores, in the allocator given (the
// search's; the library's when none is).
struct TrueValues {
  TrueValues() = default;
  explicit TrueValues(qtk::allocator& a)
      : texts(qtk::stl_allocator<std::string>(a)), numbers(qtk::stl_allocator<double>(a)) {}
  qtk::vector<std::string> texts;  // as compared with labels
  qtk::vector<double> numbers;     // regression targets
};

// pairs: one per row (K = 1) or K per row (all classes, class order). An
// unknown code gives 0.
double evalMetric(DcMetric metric, const TrueValues& truth, const DcScoringPairs& pairs);

// The worst value of a metric (no model): -max double for the AUCs, else +max.
double worstMetric(DcMetric metric);

}  // namespace DT
}  // namespace ZFN_KIB
