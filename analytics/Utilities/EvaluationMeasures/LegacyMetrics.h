// Score objects of the older cross-validation and grid search: each compares
// the true labels or values of a data table with the first result table of
// a predictor and returns one double where larger is better.
//
//   errorClassify           share of rows predicted right
//   errorRegression         1 / mean squared error (+infinity for none)
//   FScoreClassify          mean over the classes of the F-measure (beta)
//   confusionMatrixClassify 0.0; keeps the matrix and report of its last call
//   AUCClassify             area under the ROC curve (AucCalculator.h)
//
// The label list names columns of the data table, the result list columns of
// the first result table; every metric but AUCClassify takes one of each.
// Text columns (type code 83) compare as texts, every other as doubles.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <qtk/allocator.h>

#include "Utilities/EvaluationMeasures/AucCalculator.h"
#include "Utilities/EvaluationMeasures/ConfusionMatrix.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class errorCalculationBase {
public:
  errorCalculationBase(std::vector<std::uint32_t> labelColumns, std::vector<std::uint32_t> resultColumns)
      : m_labelColumns(std::move(labelColumns)), m_resultColumns(std::move(resultColumns)) {}
  errorCalculationBase(std::uint32_t labelColumn, std::uint32_t resultColumn)
      : m_labelColumns{labelColumn}, m_resultColumns{resultColumn} {}
  virtual ~errorCalculationBase() = default;
  virtual double evaluation(const KoltCommonObjects::InternalTable* data,
                            const std::vector<KoltCommonObjects::InternalTable*>& results) = 0;
  const std::vector<std::uint32_t>& labelColumns() const { return m_labelColumns; }
  const std::vector<std::uint32_t>& resultColumns() const { return m_resultColumns; }

protected:
  std::vector<std::uint32_t> m_labelColumns;
  std::vector<std::uint32_t> m_resultColumns;
};

using MetricPtr = std::shared_ptr<errorCalculationBase>;

class errorClassify final : public errorCalculationBase {
public:
  using errorCalculationBase::errorCalculationBase;
  double evaluation(const KoltCommonObjects::InternalTable* data,
                    const std::vector<KoltCommonObjects::InternalTable*>& results) override;
};

class errorRegression final : public errorCalculationBase {
public:
  using errorCalculationBase::errorCalculationBase;
  double evaluation(const KoltCommonObjects::InternalTable* data,
                    const std::vector<KoltCommonObjects::InternalTable*>& results) override;
};

class FScoreClassify final : public errorCalculationBase {
public:
  using errorCalculationBase::errorCalculationBase;
  double evaluation(const KoltCommonObjects::InternalTable* data,
                    const std::vector<KoltCommonObjects::InternalTable*>& results) override;
  double beta = 1.0;
};

class confusionMatrixClassify final : public errorCalculationBase {
public:
  using errorCalculationBase::errorCalculationBase;
  double evaluation(const KoltCommonObjects::InternalTable* data,
                    const std::vector<KoltCommonObjects::InternalTable*>& results) override;
  CountMatrix matrix;
  ReportRows report;
  double beta = 1.0;
};

// One result column: 0/1 labels against the scores of that column. Two
// result columns (predicted label, probability): k = result rows / data rows
// rows per data row, one per candidate class; a class named by no result row
// gets probability 0. With two classes the second class of each row's list
// is the positive one; with more the area is the pooled one. With one result
// row per data row (k = 1), the probability is that of the predicted class:
// of two classes the later one in byte order is positive and scores p where
// predicted, 1 - p elsewhere; of more classes the predicted class scores p
// and the others 0.
class AUCClassify final : public errorCalculationBase {
public:
  using errorCalculationBase::errorCalculationBase;
  double evaluation(const KoltCommonObjects::InternalTable* data,
                    const std::vector<KoltCommonObjects::InternalTable*>& results) override;
};

// The area of per-row class lists (the form above with k rows per data row):
// the class map is the first record's labels; a true label it lacks joins
// every record with probability 0. Two classes then give the binary area with
// each record's second class positive, more the pooled area. The caller holds
// the "KIBAUCAllocator" node around the call.
double aucOfClassRecords(std::span<const std::string> trueTexts, std::vector<IDLabelProb>& records);
inline double aucOfClassRecords(const std::vector<std::string>& trueTexts, std::vector<IDLabelProb>& records) {
  return aucOfClassRecords(std::span<const std::string>(trueTexts), records);
}
// The same area for rows that all list `classes` (K of them), row r's
// probability of class c at r x K + c: the area of records that each list
// the classes with their row's probabilities. The binary items and the
// pooled items come from `allocator`.
double aucOfClassScores(std::span<const std::string> trueTexts, std::span<const std::string> classes,
                        std::span<const double> probabilities, qtk::allocator& allocator);

}  // namespace ZFN_KIB
