/*
 * Scores a trained model on held-out rows. The model's unscaled coefficients are first laid out in
 * the column order of the prediction design, matching categorical levels by name; one matrix
 * product then gives a linear score per row. From that score come the predicted label text, the
 * two class probabilities and the count of hits, and the chosen metric reads whichever of these it
 * needs.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegression/LogREvaluator.h"

#include <cmath>

#include <qtk/containers.h>

#include "services/kibDefines.h"
#include "Utilities/CrossValidation/CVCore.h"
#include "Utilities/EvaluationMeasures/AucCalculator.h"

namespace ZFN_KIB {
namespace LOGR {

double LogREvaluator::operator()(const LogRModel& model, const LogRPredictData& predict, const LogRCompareData& compare,
                                 const Args* args, std::uint64_t threads) const {
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "cross validation evaluation start.......";
  const auto& X = predict.features;
  const std::size_t d = static_cast<std::size_t>(predict.denseColumnCount);
  // Starting from zeros also covers the training reference level: it has no name in the model,
  // finds no match below and so adds nothing to the score.
  Eigen::VectorXd beta = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(X.cols()));
  for (std::size_t j = 0; j < d && j < model.unscaledCoefficients.size(); ++j)
    beta[static_cast<Eigen::Index>(j)] = model.unscaledCoefficients[j];
  // The two designs number their indicator columns differently, so each offset advances by its own
  // level count. If training saw "a", "b", "c", the model names "b" and "c"; a fold holding "a"
  // and "c" leaves column 0 of the feature at 0 and gives column 1 the coefficient at modelOffset
  // + 1.
  std::size_t predOffset = d, modelOffset = static_cast<std::size_t>(model.denseColumnCount);
  for (std::size_t c = 0; c < predict.categoryNames.size(); ++c) {
    const auto& levels = predict.categoryNames[c];
    const LogRModel::Names::value_type none;
    const auto& known = c < model.categoryNames.size() ? model.categoryNames[c] : none;
    for (std::size_t i = 0; i < levels.size(); ++i)
      for (std::size_t j = 0; j < known.size(); ++j)
        if (std::string_view(levels[i]) == std::string_view(known[j]) &&
            modelOffset + j < model.unscaledCoefficients.size()) {
          beta[static_cast<Eigen::Index>(predOffset + i)] = model.unscaledCoefficients[modelOffset + j];
          break;
        }
    predOffset += levels.size();
    modelOffset += known.size();
  }
  const std::size_t n = X.rows();
  // The test for zero rows also protects the division by n in the accuracy.
  if (n != compare.labelTexts.size() || n == 0)
    KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT, "APPEND",
              "the size of the compare data and predict data are not equal or empty");
  Eigen::VectorXd eta;
  dense_sparse_matrix::DSMatrix::matrixVectorProduct(X, beta, eta, args->allocator,
                                                     static_cast<std::uint32_t>(threads));
  const std::vector<std::string>& classMap = *args->classMap;
  std::vector<std::string> predicted(n);
  std::vector<double> probabilities(2 * n);
  std::vector<std::uint64_t> classes(n);
  std::size_t correct = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double e = eta[static_cast<Eigen::Index>(i)];
    const double p = 1.0 / (1.0 + std::exp(-e));  // 0 once e^-e overflows
    // A score of exactly 0 means probability 0.5 and falls to class 0.
    const bool one = e > 0;
    predicted[i] = classMap.size() == 2 ? classMap[one ? 1 : 0] : std::string(one ? "1" : "0");
    const double y = compare.labels[static_cast<Eigen::Index>(i)];
    if (one == (y == 1.0)) ++correct;
    // Two cells per row, class 0 then class 1, let the log-likelihood pick the true class by
    // index: row 3 of class 1 reads cell 2 * 3 + 1 = 7.
    probabilities[2 * i] = 1.0 - p;
    probabilities[2 * i + 1] = p;
    classes[i] = y == 1.0 ? 1 : 0;
  }
  double result = 0;
  // Results keep the natural direction of their metric: a smaller negative log-likelihood is
  // better, while for the other three larger is better.
  switch (args->options->evalMetric) {
    case EVAL_ACCURACY:
      result = static_cast<double>(correct) / static_cast<double>(n);
      break;
    case EVAL_NLL: {
      // The fold's negative log-likelihood: the sum over its rows, each true
      // class probability clipped below at kNllEpsilon.
      double sum = 0;
      for (std::size_t i = 0; i < n; ++i) {
        double p = probabilities[2 * i + classes[i]];
        // Written as a negated comparison so that a NaN probability is replaced as well.
        if (!(p >= CV::kNllEpsilon)) p = CV::kNllEpsilon;
        if (p > 1.0) p = 1.0;
        sum -= std::log(p);
      }
      result = sum;
      break;
    }
    case EVAL_F1_SCORE: {
      using It = std::vector<std::string>::const_iterator;
      const CV::FScoreMeasure<It, It> f1(1.0, *args->allocator);
      result = f1(predicted.cbegin(), compare.labelTexts.cbegin(), n, 1, 1);
      break;
    }
    case EVAL_AUC: {
      // The area of the (0/1 label, probability of class 1) pairs: exact
      // ties count half, a fold of one class has no area (NaN). The pairs
      // and the curve's points in the "KIBAUCAllocator" node.
      const KIBSubAllocator aucNode(kAucAllocatorName);
      qtk::vector<LabelProb> pairs(n, LabelProb{}, qtk::stl_allocator<LabelProb>(aucNode.get()));
      for (std::size_t i = 0; i < n; ++i)
        pairs[i] = LabelProb{static_cast<std::int32_t>(classes[i]), probabilities[2 * i + 1]};
      result = AUC().getAUC(1, pairs, aucNode);
      break;
    }
    default:
      break;
  }
  KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 3) << "cross validation evaluation finished.......";
  return result;
}

}  // namespace LOGR
}  // namespace ZFN_KIB
