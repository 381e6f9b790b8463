/*
 * Scores a predictor's first result table against the true labels or values of a data table. Four
 * of the metrics pass through metricPairedColumns, which checks the tables and hands back one true
 * and one predicted column plus the row count; AUCClassify has looser rules and checks for itself.
 * AUCClassify then turns its columns into label and probability pairs or per-row class records for
 * AUC, ending in aucOfClassRecords when a data row has several result rows. aucOfClassScores
 * reaches the same kind of area from flat arrays. Rows are matched by position throughout, so both
 * tables must be in the same row order.
 */
#include "Utilities/EvaluationMeasures/LegacyMetrics.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/allocator.h>

#include "Utilities/EvaluationMeasures/AucCalculator.h"
#include "Utilities/EvaluationMeasures/EvaluationLabels.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

bool metricIsText(const ColumnBase* c) { return c->getValueType() == KoltTypes::TYPE_STRING; }

[[noreturn]] void metricRaiseSizes() {
  KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT, "APPEND",
            "the size of the data table and result table are not equal or empty");
}

// Turns a null column into a raise, so callers can use the returned pointer without testing it.
const ColumnBase* metricColumnAt(const InternalTable* t, std::uint32_t pos) {
  const ColumnBase* c = t->getColumn(pos);
  if (c == nullptr)
    KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_FORMAT, "APPEND",
              "the number of the result columns and original label columns are not equal or more than one");
  return c;
}

// The common checks; the label and predicted columns.
std::pair<const ColumnBase*, const ColumnBase*> metricPairedColumns(const errorCalculationBase& m,
                                                                    const InternalTable* data,
                                                                    const std::vector<InternalTable*>& results,
                                                                    std::uint64_t& n) {
  // Tested before results[0] is used below; data itself is not tested and must not be null.
  if (results.empty() || results[0] == nullptr) metricRaiseSizes();
  n = data->size64();
  // Refusing n == 0 here is what lets the metrics divide by n later.
  if (n != results[0]->size64() || n == 0) metricRaiseSizes();
  if (m.labelColumns().size() != 1 || m.resultColumns().size() != 1)
    KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_FORMAT, "APPEND",
              "the number of the result columns and original label columns are not equal or more than one");
  // The two positions index different tables: the label position belongs to data, the result
  // position to the first result table.
  return {metricColumnAt(data, m.labelColumns()[0]), metricColumnAt(results[0], m.resultColumns()[0])};
}

// The classification report of the two columns (texts when both are text).
void metricReportOf(const ColumnBase* truth, const ColumnBase* predicted, std::uint64_t n, double beta,
                    CountMatrix& matrix, ReportRows& report) {
  // Both columns must be text for a text comparison; one text and one numeric column take the
  // double path.
  if (metricIsText(truth) && metricIsText(predicted)) {
    getClassificationReport(beta, ModelEvaluation::labelTexts(truth, n), ModelEvaluation::labelTexts(predicted, n),
                            matrix, report);
  } else {
    getClassificationReport(beta, ModelEvaluation::readDoubles(truth, n), ModelEvaluation::readDoubles(predicted, n),
                            matrix, report);
  }
}

}  // namespace

// Counts mismatches and returns their complement: 1 wrong row out of 4 gives 1 - 1/4 = 0.75. In
// the double path the comparison is exact, and a NaN on either side counts as wrong because it
// equals nothing.
double errorClassify::evaluation(const InternalTable* data, const std::vector<InternalTable*>& results) {
  std::uint64_t n = 0;
  const auto [truth, predicted] = metricPairedColumns(*this, data, results, n);
  std::uint64_t wrong = 0;
  if (metricIsText(truth) && metricIsText(predicted)) {
    std::string a, b;
    for (std::uint64_t r = 0; r < n; ++r) {
      // The strings are reused across rows, so they are emptied to keep one row's text out of the
      // next comparison.
      a.clear();
      b.clear();
      truth->get(r, a);
      predicted->get(r, b);
      wrong += a != b ? 1 : 0;
    }
  } else {
    const std::vector<double> a = ModelEvaluation::readDoubles(truth, n),
                              b = ModelEvaluation::readDoubles(predicted, n);
    for (std::uint64_t r = 0; r < n; ++r) wrong += a[r] == b[r] ? 0 : 1;
  }
  return 1.0 - static_cast<double>(wrong) / static_cast<double>(n);
}

// The error is inverted so that a better fit scores higher: differences of 1 and 3 give a sum of
// 10, a mean of 5 and a score of 0.2.
double errorRegression::evaluation(const InternalTable* data, const std::vector<InternalTable*>& results) {
  std::uint64_t n = 0;
  const auto [truth, predicted] = metricPairedColumns(*this, data, results, n);
  const std::vector<double> a = ModelEvaluation::readDoubles(truth, n), b = ModelEvaluation::readDoubles(predicted, n);
  double sum = 0;
  for (std::uint64_t r = 0; r < n; ++r) sum += (a[r] - b[r]) * (a[r] - b[r]);
  const double mse = sum / static_cast<double>(n);
  // A perfect fit must rank above every finite score, and 1.0 / mse would divide by zero.
  if (mse == 0) return std::numeric_limits<double>::infinity();
  return 1.0 / mse;
}

double FScoreClassify::evaluation(const InternalTable* data, const std::vector<InternalTable*>& results) {
  std::uint64_t n = 0;
  const auto [truth, predicted] = metricPairedColumns(*this, data, results, n);
  CountMatrix matrix;
  ReportRows report;
  metricReportOf(truth, predicted, n, beta, matrix, report);
  // The summary row is the last one of the report, and its entry at index 2 is the score; a change
  // to the report's layout must be matched here.
  return report.back()[2];
}

double confusionMatrixClassify::evaluation(const InternalTable* data, const std::vector<InternalTable*>& results) {
  // Cleared before the checks, so a call that raises leaves both members empty rather than holding
  // the previous call's result.
  matrix.clear();
  report.clear();
  std::uint64_t n = 0;
  const auto [truth, predicted] = metricPairedColumns(*this, data, results, n);
  metricReportOf(truth, predicted, n, beta, matrix, report);
  return 0.0;
}

double AUCClassify::evaluation(const InternalTable* data, const std::vector<InternalTable*>& results) {
  // A missing result table is treated as one with no rows, so a single test below covers both
  // cases.
  const InternalTable* result = results.empty() ? nullptr : results[0];
  const std::uint64_t n = data->size64();
  const std::uint64_t m = result == nullptr ? 0 : result->size64();
  if (n == 0 || m == 0) KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT, "APPEND", "data table or result table empty");
  if (m_resultColumns.size() != 1 && m_resultColumns.size() != 2)
    KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_FORMAT, "APPEND", "the number of the result columns must be 1 or 2");
  // Unlike the other metrics, this one accepts more result rows than data rows, and further label
  // columns are ignored.
  if (m_labelColumns.empty() || m < n) metricRaiseSizes();
  const ColumnBase* truth = metricColumnAt(data, m_labelColumns[0]);
  // Must live until the function returns: the call to aucOfClassRecords at the end relies on this
  // node without receiving it as an argument.
  const KIBSubAllocator aucNode(kAucAllocatorName);
  AUC auc;
  if (m_resultColumns.size() == 1) {
    const std::vector<std::int64_t> labels = ModelEvaluation::readIntegers(truth, n);
    const std::vector<double> scores = ModelEvaluation::readDoubles(metricColumnAt(result, m_resultColumns[0]), n);
    std::vector<LabelProb> pairs(n);
    // Clamping before the cast keeps 0 and 1 unchanged and stops large values from wrapping into
    // them: 4294967297 would narrow to 1, but becomes 2.
    for (std::uint64_t i = 0; i < n; ++i)
      pairs[i] = LabelProb{static_cast<std::int32_t>(std::clamp<std::int64_t>(labels[i], -1, 2)), scores[i]};
    return auc.getAUC(1, pairs, aucNode);
  }
  const std::vector<std::string> trueTexts = ModelEvaluation::labelTexts(truth, n);
  const std::vector<std::string> predicted = ModelEvaluation::labelTexts(metricColumnAt(result, m_resultColumns[0]), m);
  const std::vector<double> probabilities = ModelEvaluation::readDoubles(metricColumnAt(result, m_resultColumns[1]), m);
  const std::uint64_t perRow = m / n;

  if (perRow == 1) {
    // One row per data row: the probability belongs to the predicted class.
    std::vector<std::string> classes(trueTexts);
    // m may exceed n while perRow is still 1, as with n = 3 and m = 5, so only the first n
    // predictions take part.
    classes.insert(classes.end(), predicted.begin(), predicted.begin() + static_cast<std::ptrdiff_t>(n));
    // Sorting lets unique remove all duplicates and also fixes which class is positive. The order
    // is that of text: of "10" and "9", "9" comes last and is positive.
    std::sort(classes.begin(), classes.end());
    classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
    if (classes.size() == 2) {
      std::vector<LabelProb> pairs(n);
      for (std::uint64_t i = 0; i < n; ++i) {
        const bool predictedPositive = predicted[i] == classes[1];
        // Scores are restated for the positive class: with classes "no" and "yes", a prediction of
        // "no" at 0.9 scores 0.1.
        pairs[i] = LabelProb{trueTexts[i] == classes[1] ? 1 : 0,
                             predictedPositive ? probabilities[i] : 1.0 - probabilities[i]};
      }
      return auc.getAUC(1, pairs, aucNode);
    }
    // Reached with one class or more than two. With classes a, b and c, a prediction of b at 0.7
    // gives the row 0, 0.7, 0.
    std::vector<IDLabelProb> records(n);
    for (std::uint64_t i = 0; i < n; ++i) {
      records[i].id = std::to_string(i);
      for (const std::string& c : classes) {
        records[i].labels.push_back(c);
        records[i].probabilities.push_back(c == predicted[i] ? probabilities[i] : 0.0);
      }
    }
    return auc.getAUC(1, trueTexts, records, aucNode);
  }

  std::vector<IDLabelProb> records(n);
  for (std::uint64_t j = 0; j < n; ++j) {
    records[j].id = std::to_string(j);
    for (std::uint64_t t = 0; t < perRow; ++t) {
      // The result rows of one data row must be adjacent: with perRow = 3, data row 2 owns result
      // rows 6 to 8.
      const std::uint64_t r = j * perRow + t;
      records[j].labels.push_back(predicted[r]);
      records[j].probabilities.push_back(probabilities[r]);
    }
  }
  return aucOfClassRecords(trueTexts, records);
}

// Changes records in place when classes are missing. Record i must belong to trueTexts[i], and
// there must be at least as many records as true texts.
double aucOfClassRecords(std::span<const std::string> trueTexts, std::vector<IDLabelProb>& records) {
  const std::size_t n = trueTexts.size();
  std::size_t k = records.empty() ? 0 : records[0].labels.size();
  std::map<std::string, std::size_t> classMap;
  if (!records.empty())
    for (std::size_t t = 0; t < k; ++t) classMap.emplace(records[0].labels[t], t);
  // A true class that the first record does not name joins every record
  // with probability 0.
  for (std::size_t i = 0; i < n; ++i) {
    if (classMap.count(trueTexts[i]) != 0) continue;
    ++k;
    // Entering the class in the map makes its later occurrences skip, so it is appended to the
    // records just once.
    classMap.emplace(trueTexts[i], classMap.size());
    for (IDLabelProb& rec : records) {
      rec.labels.push_back(trueTexts[i]);
      rec.probabilities.push_back(0.0);
    }
  }
  AUC auc;
  if (k == 2) {
    std::vector<LabelProb> pairs(n);
    for (std::size_t i = 0; i < n; ++i)
      pairs[i] = LabelProb{trueTexts[i] == records[i].labels[0] ? 0 : 1, records[i].probabilities[1]};
    return auc.getAUC(1, pairs);
  }
  return auc.getAUC(1, trueTexts, records);
}

// Avoids a label list per row by sharing one class list; probabilities must hold n x given values.
double aucOfClassScores(std::span<const std::string> trueTexts, std::span<const std::string> classes,
                        std::span<const double> probabilities, qtk::allocator& allocator) {
  const std::size_t n = trueTexts.size(), given = classes.size();
  // With no rows there is no area to compute, so the answer is NaN rather than a raise.
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  // the classes, then every true class they lack (probability 0 in each row)
  std::vector<std::string> labels(classes.begin(), classes.end());
  std::map<std::string, std::size_t> classMap;
  for (std::size_t t = 0; t < given; ++t) classMap.emplace(classes[t], t);
  for (std::size_t i = 0; i < n; ++i) {
    if (classMap.count(trueTexts[i]) != 0) continue;
    classMap.emplace(trueTexts[i], classMap.size());
    labels.push_back(trueTexts[i]);
  }
  // Index j follows labels, not ranked. With given = 3, row 2 and class 1 read element 7; a j of 3
  // or more is an added class.
  const auto probability = [&](std::size_t i, std::size_t j) { return j < given ? probabilities[i * given + j] : 0.0; };
  using Items = std::vector<LabelProb, qtk::stl_allocator<LabelProb>>;
  AUC auc;
  if (labels.size() == 2) {
    Items pairs(n, LabelProb{}, qtk::stl_allocator<LabelProb>(allocator));
    for (std::size_t i = 0; i < n; ++i) pairs[i] = LabelProb{trueTexts[i] == labels[0] ? 0 : 1, probability(i, 1)};
    return auc.getAUC(1, pairs, allocator);
  }
  // Pooled: one item per row and class, the classes ranked in byte order.
  std::vector<std::string> ranked = labels;
  std::sort(ranked.begin(), ranked.end());
  ranked.erase(std::unique(ranked.begin(), ranked.end()), ranked.end());
  const std::size_t k = ranked.size();
  // lower_bound finds an exact match because ranked is sorted and holds every given and true
  // class.
  const auto rank = [&](const std::string& label) {
    return static_cast<std::size_t>(std::lower_bound(ranked.begin(), ranked.end(), label) - ranked.begin());
  };
  Items pooled(n * k, LabelProb{}, qtk::stl_allocator<LabelProb>(allocator));
  for (std::size_t i = 0; i < n; ++i) {
    // Each row marks one of its k items as true; the others keep the label from LabelProb{}. With
    // k = 3, row 1 whose true class has rank 2 marks item 5.
    pooled[i * k + rank(trueTexts[i])].label = 1;
    for (std::size_t j = 0; j < labels.size(); ++j) pooled[i * k + rank(labels[j])].probability = probability(i, j);
  }
  return auc.getAUC(1, pooled, allocator);
}

}  // namespace ZFN_KIB
