// The older k-fold cross-validation. An algorithm derives from it (or from
// parameterSelection) and implements train and predict over host tables.
//
// split(source, k, seed, repetitions): an invalid k (not 1 < k <= rows)
// becomes 5 on six rows or more, else the row count. Each repetition
// shuffles the row positions with a fresh qtk::rng_48 seeded with the seed
// (0: the current time in seconds): for i = 1 .. N-1 swap i with
// floor(u (i + 1)). Fold f takes shuffled positions [f q, (f + 1) q), q =
// floor(N / k), the last fold also the remainder. Test table f holds fold
// f's rows, training table f the others (in shuffled order).
//
// execute(...) trains on every training table (the parameter table gets a
// row ("CROSS_VALIDATION_INTERNAL", 0) on a copy), predicts the test table
// without its label column (column 1), scores with the metric and returns
// the mean. The caller's model and result tables are templates only: the
// work happens on copies. executeCM pools the labels of the last execute
// into one confusion matrix.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qtk/smartptr_handle.h>

#include "Utilities/EvaluationMeasures/LegacyMetrics.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

using TableList = std::vector<KoltCommonObjects::InternalTable*>;
using OwnedTable = qtk::smartptr_handle<KoltCommonObjects::InternalTable>;

class crossValidation {
public:
  crossValidation() = default;
  virtual ~crossValidation() = default;
  crossValidation(const crossValidation&) = delete;
  crossValidation& operator=(const crossValidation&) = delete;

  virtual void train(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* parameters,
                     const TableList& models) = 0;
  virtual void predict(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* parameters,
                       const TableList& models, const TableList& results) = 0;

  void split(const KoltCommonObjects::InternalTable* source, std::uint32_t k, std::uint32_t seed,
             std::uint32_t repetitions);
  double execute(const KoltCommonObjects::InternalTable* trainParameters, const TableList& models,
                 KoltCommonObjects::InternalTable* predictParameters, const TableList& results, const MetricPtr& metric,
                 std::uint32_t repetition);
  // Matrix of the labels of the last execute (running it when there are
  // none), the mean F-measure with beta and the class names.
  void executeCM(const KoltCommonObjects::InternalTable* trainParameters, const TableList& models,
                 KoltCommonObjects::InternalTable* predictParameters, const TableList& results, const MetricPtr& metric,
                 double beta, CountMatrix& matrix, double& fMeasure, std::vector<std::string>& classNames);

  std::uint32_t folds() const { return m_folds; }
  const std::vector<std::vector<OwnedTable>>& trainingTables() const { return m_training; }
  const std::vector<std::vector<OwnedTable>>& testTables() const { return m_test; }

  // The shuffled positions 0 .. n-1 of one repetition.
  static std::vector<std::uint32_t> shuffledPositions(std::uint32_t n, std::uint32_t seed);

protected:
  std::vector<std::vector<OwnedTable>> m_training;
  std::vector<std::vector<OwnedTable>> m_test;
  std::vector<std::uint32_t> m_idColumns;
  std::vector<std::uint32_t> m_heldOut;
  std::vector<std::string> m_textLabels[2];
  std::vector<double> m_numberLabels[2];
  std::uint32_t m_folds = 0;
};

}  // namespace ZFN_KIB
