// What the naive Bayes search and evaluation hand to the resampling of the
// cross-validation kit: the settings record, the fold tables, the fold
// trainer (an engine in its prediction-ready state, built from the trained
// counts) and the fold evaluation (accuracy, macro F1 and the pooled AUC of
// the class probabilities).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <qtk/allocator.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class CNaiveBayesTandP;

struct NBCCrossValidation_t {
  double rangeMin = 0;
  double rangeMax = 0;
  double rangeStep = 0;
  double laplace = 0;
  std::int32_t seed = 0;
  std::uint32_t foldNumber = 0;
  std::int32_t threadCount = 0;
  std::int32_t modelFormat = 0;
  std::string metricName;
  bool gridSearch = false;
  double chosenLaplace = 0;
  bool chosenDiscretization = false;
  std::int32_t randomSearchTimes = 0;
  bool useValueList = false;
  std::vector<double> valueList;
  std::int32_t repeatTimes = 0;
  bool stratified = false;
  std::int32_t timeout = 0;
  std::int32_t resamplingMethod = 0;
  std::string progressIndicatorId;
  std::int32_t metricCode = 0;
};

struct NBCCrossValidation {
  static const char* const NR_FOLD;
  static const char* const MIN_LAPLACE;
  static const char* const LAPLACE_STEP;
  static const char* const MAX_LAPLACE;
};

namespace NBC {

// A fold's labels, one a row, in the allocator of the evaluation.
using LabelList = std::vector<std::string, qtk::stl_allocator<std::string>>;

struct EvaluationResult {
  explicit EvaluationResult(qtk::allocator& allocator)
      : labelLists{LabelList(qtk::stl_allocator<std::string>(allocator)),
                   LabelList(qtk::stl_allocator<std::string>(allocator))} {}
  double auc = 0;
  double accuracy = 0;
  double f1Score = 0;
  std::int32_t metric = 0;            // 2 auc, 1 f1Score, otherwise accuracy ranks
  std::vector<LabelList> labelLists;  // true labels, predicted labels

  // Confusion matrix of the label lists as JSON text (empty without
  // labels); replaces f1Score by the report's average F-measure.
  std::string getCVMatrix();
  // a < b in the ranking metric (NaN compares as not less).
  static bool less(const EvaluationResult& a, const EvaluationResult& b);
};

// A new table with the given rows (all columns); with an ID column "ID"
// (0, 1, ...) in front and the last column left out when `forPrediction`.
KoltCommonObjects::InternalTable* loadFoldTable(const KoltCommonObjects::InternalTable* data,
                                                const std::vector<std::size_t>& rows, bool forPrediction);

// An engine trained on the table and made ready to predict.
std::unique_ptr<CNaiveBayesTandP> trainFold(qtk::allocator& allocator, const KoltCommonObjects::InternalTable* train,
                                            double laplace, bool discretize, const std::vector<bool>& categorical,
                                            int threads);

// The texts of a fold whose predictions do not match its true labels in
// number: the search's and the model evaluation's.
inline constexpr const char* kSelectionSizeMismatch = "Size of compare column and result column does not equal";
inline constexpr const char* kEvaluationSizeMismatch = "Size of compare column and result coumn does not equal.";

// Scores one fold: the predicted labels against the true labels; class
// probabilities are the exponentials of the log scores less their
// log-sum-exp. `all` computes every value, else only the one of metricName.
// A count mismatch raises MODELEVALUATION_WRONG_INPUT with `mismatchText`.
// The result's label lists live in the engine's allocator.
EvaluationResult evaluateFold(const CNaiveBayesTandP& engine, const KoltCommonObjects::InternalTable* predict,
                              std::span<const std::string> trueLabels, const std::string& metricName, bool all,
                              int threads, const char* mismatchText = kSelectionSizeMismatch);

}  // namespace NBC
}  // namespace ZFN_KIB
