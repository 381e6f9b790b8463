// The nine evaluation metrics of decision-tree cross-validation over the
// scorer's (label, probability) pairs of the evaluation rows and their true
// values:
//   0 RMSE and 1 MAE of regression trees (labels read as numbers);
//   2 RMSE and 3 MAE of the true class's probability (two classes);
//   4 error rate; 5 and 6 negative log-likelihood (two / more classes);
//   7 AUC (two classes) and 8 mean pairwise AUC (more classes).
// Smaller is better, except for the AUCs. The negative log-likelihood clips
// the true class's probability to kNllEpsilon, so a confidently wrong row
// costs -ln(1e-15) instead of nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Classification/DecisionTree/Model/DcScoringWtTreeModel.h"

namespace ZFN_KIB {
namespace DT {

inline constexpr double kDtNllEpsilon = 1e-15;

struct TrueValues {
    std::vector<std::string> texts; // as compared with labels
    std::vector<double> numbers;    // regression targets
};

// pairs: one per row (K = 1) or K per row (all classes, class order).
double evalMetric(std::uint32_t code, const TrueValues& truth, const DcScoringPairs& pairs);

// The worst value of a metric (no model): -max double for the AUCs, else +max.
double worstMetric(std::uint32_t code);

} // namespace DT
} // namespace ZFN_KIB
