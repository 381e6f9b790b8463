/*
 * Builds the tables of a resampling fold, trains an engine on one and scores it on the other.
 * loadFoldTable is called twice a fold: the training table goes to trainFold, the held-out table
 * with the trained engine to evaluateFold. The log scores are turned into class probabilities in
 * place, and these give both the predicted labels and the AUC. A result keeps its label lists only
 * when all measures were asked for, and getCVMatrix needs those lists.
 */
#include "Classification/NaiveBayes/KIBNBCCrossValidation.h"

#include <cmath>
#include <limits>
#include <span>

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/NaiveBayes/NaiveBayesEngine.h"
#include "Utilities/CrossValidation/CVCore.h"
#include "Utilities/Kits/ModelEvaluationUtility.h"
#include "Utilities/EvaluationMeasures/AucCalculator.h"
#include "Utilities/EvaluationMeasures/ConfusionMatrix.h"
#include "Utilities/EvaluationMeasures/LegacyMetrics.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

const char* const NBCCrossValidation::NR_FOLD = "NR_FOLD";
const char* const NBCCrossValidation::MIN_LAPLACE = "MIN_LAPLACE";
const char* const NBCCrossValidation::LAPLACE_STEP = "LAPLACE_STEP";
const char* const NBCCrossValidation::MAX_LAPLACE = "MAX_LAPLACE";

namespace NBC {

// Works on the kept labels, so a result of evaluateFold with `all` false gives an empty text and
// keeps its f1Score. Call it before f1Score is reported, since the value taken from the last
// report row replaces the one evaluateFold computed.
std::string EvaluationResult::getCVMatrix() {
  if (labelLists[0].empty()) return {};
  CountMatrix matrix;
  ReportRows report;
  const std::vector<std::string> labels = getClassificationReport(1.0, labelLists[0], labelLists[1], matrix, report);
  if (!report.empty() && report.back().size() > 2) f1Score = report.back()[2];
  std::string text;
  ModelEvaluationUtility::confusionMatrix2JSON(matrix, labels, text);
  return text;
}

// The metric code of either record decides, AUC before F1, so a record still at code 0 can be
// compared with one that has a code. The comparison is strict: equal records are not less, and a
// caller replacing its best on less keeps the earlier one.
bool EvaluationResult::less(const EvaluationResult& a, const EvaluationResult& b) {
  if (a.metric == 2 || b.metric == 2) return b.auc > a.auc;
  if (a.metric == 1 || b.metric == 1) return b.f1Score > a.f1Score;
  return b.accuracy > a.accuracy;
}

// The caller owns the returned table and must release it. Row numbers are narrowed to 32 bits for
// the selection, so they must fit that range.
KoltCommonObjects::InternalTable* loadFoldTable(const KoltCommonObjects::InternalTable* data,
                                                const std::vector<std::size_t>& rows, bool forPrediction) {
  std::vector<std::uint32_t> r32(rows.begin(), rows.end());
  KoltCommonObjects::InternalTable* selected = data->selectRows(r32.data(), r32.size());
  if (!forPrediction) return selected;
  KoltCommonObjects::InternalTable* out = KoltCommonObjects::InternalTable::create("PredictTable");
  auto* id = KoltCommonObjects::ColumnBase::create("ID", KoltTypes::TypeDefinition(KoltTypes::TYPE_INT));
  out->addColumnNoAddRef(id);
  id->resize(rows.size());
  // The identifiers are positions within the fold, not row numbers of the source table.
  for (std::size_t i = 0; i < rows.size(); ++i) id->set(i, static_cast<std::int32_t>(i));
  // The last column is the label, which prediction must not see. Writing the bound as c + 1 keeps
  // it from wrapping around when there are no columns.
  for (std::size_t c = 0; c + 1 < selected->getColumnCount(); ++c) out->addColumn(selected->getColumn(c));
  selected->release();
  return out;
}

std::unique_ptr<CNaiveBayesTandP> trainFold(qtk::allocator& allocator, const KoltCommonObjects::InternalTable* train,
                                            double laplace, bool discretize, const std::vector<bool>& categorical,
                                            int threads) {
  auto engine = std::make_unique<CNaiveBayesTandP>(allocator, laplace, discretize);
  const auto rows = static_cast<std::uint32_t>(train->getColumn(0)->size64());
  engine->train(train, rows, static_cast<std::uint32_t>(train->getColumnCount()), categorical, threads);
  // Must follow train and come before evaluateFold asks the engine for probabilities.
  engine->prepareForPrediction();
  return engine;
}

EvaluationResult evaluateFold(const CNaiveBayesTandP& engine, const KoltCommonObjects::InternalTable* predict,
                              std::span<const std::string> trueLabels, const std::string& metricName, bool all,
                              int threads, const char* mismatchText) {
  std::vector<std::string> names;
  NaiveBayesPrediction out(engine.allocator());
  const auto rows = static_cast<std::uint32_t>(predict->getColumn(0)->size64());
  engine.getProbability(names, out, predict, rows, static_cast<std::uint32_t>(predict->getColumnCount() - 1), threads);
  // Checked before the loops below, which index the predicted labels by the number of true labels.
  if (rows != trueLabels.size()) KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT, "APPEND", mismatchText);
  EvaluationResult result(engine.allocator());
  result.metric = metricName == "AUC" ? 2 : metricName == "F1_SCORE" ? 1 : 0;
  LabelList& predicted = result.labelLists[1];
  predicted.reserve(rows);
  // Every row's scores become its class probabilities in place.
  const std::size_t K = engine.classCount();
  for (std::size_t r = 0; r < rows; ++r) {
    const std::span<double> s(out.scores.data() + r * K, K);
    // The class probabilities are the row's normalised scores. The raw
    // exp(log score) of a row far from every class underflows to 0 for all
    // classes (a few dozen wide continuous features suffice), which would
    // predict the first class for every such row and rank rows by their
    // joint density rather than by the class probability.
    double top = -std::numeric_limits<double>::infinity();
    // Subtracting the largest score makes the largest exponential 1. Scores -1000 and -1001 give
    // sum 1.368 and lse -999.687, hence probabilities 0.731 and 0.269, where exp(-1000) itself
    // would be 0.
    for (const double v : s) top = std::max(top, v);
    double sum = 0;
    for (const double v : s) sum += std::exp(v - top);
    const double lse = top + std::log(sum);
    std::size_t best = 0;
    double bestProb = std::numeric_limits<double>::lowest();
    for (std::size_t k = 0; k < s.size(); ++k) {
      const double p = std::exp(s[k] - lse);
      s[k] = p;
      // Strictly greater, so the first of equally probable classes is predicted.
      if (p > bestProb) {
        bestProb = p;
        best = k;
      }
    }
    predicted.push_back(names.empty() ? std::string() : names[best]);
  }
  result.labelLists[0].assign(trueLabels.begin(), trueLabels.end());
  const bool wantAccuracy = all || result.metric == 0;
  if (wantAccuracy) {
    std::size_t hit = 0;
    for (std::size_t r = 0; r < trueLabels.size(); ++r) hit += trueLabels[r] == predicted[r] ? 1 : 0;
    result.accuracy = trueLabels.empty() ? 0.0 : static_cast<double>(hit) / static_cast<double>(trueLabels.size());
  }
  if (all || result.metric == 1) {
    const CV::F1ScoreMeasure<const std::string*, const std::string*> f1(engine.allocator());
    result.f1Score = f1(predicted.data(), trueLabels.data(), trueLabels.size(), 1, 1);
  }
  if (all || result.metric == 2) {
    // the area's items and points in the "KIBAUCAllocator" node
    const KIBSubAllocator aucNode(kAucAllocatorName);
    // Reads out.scores after the loop above has overwritten the log scores with probabilities.
    result.auc = aucOfClassScores(trueLabels, names, out.scores, aucNode);
  }
  // Swapping with an empty list gives the memory back, which clear() would not do. The temporary
  // takes the same allocator because vectors may not be swapped across unequal ones.
  if (!all)
    for (LabelList& labels : result.labelLists) LabelList(labels.get_allocator()).swap(labels);
  return result;
}

}  // namespace NBC
}  // namespace ZFN_KIB
