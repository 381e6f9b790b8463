/*
 * Turns a fitted model and one fold's held-out rows into a single score. The model's coefficient
 * rows are rearranged to the column order of the predict matrix, so that one product gives the
 * class scores of all rows. One pass then derives predictions, loss and probabilities together,
 * and the evaluation kind picks the result. Predict and compare records are paired by row index,
 * so both must hold the same rows in the same order.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegressionMultipleClass/MCLREvaluator.h"

#include <algorithm>
#include <cmath>

#include "Classification/LogisticRegression/LogROptions.h"
#include "Utilities/CrossValidation/CVCore.h"
#include "Utilities/EvaluationMeasures/AucCalculator.h"

namespace ZFN_KIB {
namespace mclr {

double MCLREvaluator::operator()(const MCLRModel& model, const MCLRPredictData& predict, const MCLRCompareData& compare,
                                 const Args& args, std::size_t threads) const {
  const auto& X = predict.X;
  const std::uint32_t K = model.K, P = model.P, d = std::min(model.Pd, predict.Pd);
  const Eigen::Map<const Eigen::MatrixXd> Wm(model.W.data(), P, K);
  Eigen::MatrixXd V = Eigen::MatrixXd::Zero(X.cols(), K);
  V.topRows(d) = Wm.topRows(d);
  std::size_t offP = predict.Pd, offM = model.Pd;
  for (std::size_t c = 0; c < predict.levels.size(); ++c) {
    const auto& levels = predict.levels[c];
    const std::vector<std::string> none;
    const auto& known = c < model.levels.size() ? model.levels[c] : none;
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const auto it = std::find(known.begin(), known.end(), levels[i]);
      // With Pd 3 on both sides, model levels a, c and predict levels a, b, c: row 3 takes model
      // row 3, row 4 stays zero, row 5 takes model row 4.
      if (it != known.end())
        V.row(static_cast<Eigen::Index>(offP + i)) =
            Wm.row(static_cast<Eigen::Index>(offM + static_cast<std::size_t>(it - known.begin())));
    }
    // Each side advances by its own level count, matched or not, so that the next column's block
    // starts at the right row on both.
    offP += levels.size();
    offM += known.size();
  }
  Eigen::MatrixXd S;
  dense_sparse_matrix::DSMatrix::matrixProduct(X, V, S, args.args->allocator,
                                               static_cast<std::uint32_t>(std::max<std::size_t>(1, threads)));
  const std::size_t n = static_cast<std::size_t>(S.rows());
  std::vector<std::int32_t> predicted(n);
  std::vector<double> probabilities;
  std::vector<std::uint64_t> known;
  double nll = 0;
  for (std::size_t r = 0; r < n; ++r) {
    const auto row = S.row(static_cast<Eigen::Index>(r));
    const double m = K > 0 ? row.maxCoeff() : 0.0;
    const Eigen::ArrayXd e = (row.array() - m).exp();
    const double sum = e.sum();
    Eigen::Index best = 0;
    for (Eigen::Index k = 1; k < static_cast<Eigen::Index>(K); ++k)
      if (e[k] > e[best]) best = k;
    predicted[r] = static_cast<std::int32_t>(best) + 1;
    const std::int32_t y = compare.y[r];
    // A class outside 1..K leaves the row out of loss and AUC; accuracy and F1 still see its
    // prediction.
    if (y >= 1 && y <= static_cast<std::int32_t>(K)) {
      // Uses the score itself, not e, which may have underflowed to 0. Scores 2, 0 with y 2 give 2
      // + ln(1.135) - 0 = 2.127.
      nll += m + std::log(sum) - row[y - 1];
      for (Eigen::Index k = 0; k < static_cast<Eigen::Index>(K); ++k) probabilities.push_back(e[k] / sum);
      known.push_back(static_cast<std::uint64_t>(y - 1));
    }
  }
  switch (args.args->evalKind) {
    case LOGR::EVAL_ACCURACY:
      return CV::AccuracyMeasure<const std::int32_t*, const std::int32_t*>{}(predicted.data(), compare.y.data(), n, 1,
                                                                             1);
    case LOGR::EVAL_F1_SCORE:
      return CV::F1ScoreMeasure<const std::int32_t*, const std::int32_t*>(*args.args->allocator)(
          compare.y.data(), predicted.data(), n, 1, 1);
    case LOGR::EVAL_AUC:
      return CV::AucMeasure{}.pairwise(probabilities, known);
    case LOGR::EVAL_NLL:
      return nll;
    default:
      return 0.0;
  }
}

}  // namespace mclr
}  // namespace ZFN_KIB
