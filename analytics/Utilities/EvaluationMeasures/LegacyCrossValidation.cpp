/*
 * Splits a table into shuffled folds, trains and predicts on each through the virtual train and
 * predict, and averages a metric over them. split must come first, since it fills the fold tables
 * and column positions that execute uses. execute also stores the true and predicted labels of its
 * folds in m_textLabels or m_numberLabels, and executeCM turns these into a confusion matrix. Test
 * tables are changed during a fold and restored before scoring.
 */
#include "Utilities/EvaluationMeasures/LegacyCrossValidation.h"

#include <Basis/Timer.h>
#include <ctime>
#include <limits>

#include <KoltCommonObjects/InternalTable.h>
#include <KoltCommonObjects/SortedVector.h>
#include <qtk/random.h>

#include "Utilities/EvaluationMeasures/EvaluationLabels.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

// Takes over the reference the caller holds instead of adding one, so the table is released with
// the handle. A null table gives an empty handle.
OwnedTable cvAdopt(InternalTable* t) {
  OwnedTable h;
  h.adopt(t);
  return h;
}

// Builds a table with the source's name from the rows at the given positions. sort(list) yields a
// new column whose reference passes to the table, so nothing is released here.
OwnedTable cvRowsOf(const InternalTable* source, const std::vector<std::uint32_t>& positions) {
  OwnedTable t = cvAdopt(InternalTable::create(std::string_view(source->getName())));
  const KoltCommonObjects::SortedVector<unsigned> list(std::vector<unsigned>(positions.begin(), positions.end()));
  for (std::size_t c = 0; c < source->getColumnCount(); ++c) t->addColumnNoAddRef(source->getColumn(c)->sort(list));
  return t;
}

// A null template stays as a null entry, so positions in the clones match those in the caller's
// list.
std::vector<OwnedTable> cvClones(const TableList& templates) {
  std::vector<OwnedTable> out;
  for (const InternalTable* t : templates) out.push_back(cvAdopt(t == nullptr ? nullptr : t->clone()));
  return out;
}

// The pointers are borrowed: `owned` has to outlive the returned list.
TableList cvPointers(const std::vector<OwnedTable>& owned) {
  TableList out;
  for (const OwnedTable& t : owned) out.push_back(t.get());
  return out;
}

}  // namespace

// A nonzero seed gives the same order on every call with the same n, since the generator is made
// anew each time.
std::vector<std::uint32_t> crossValidation::shuffledPositions(std::uint32_t n, std::uint32_t seed) {
  std::vector<std::uint32_t> positions(n);
  for (std::uint32_t i = 0; i < n; ++i) positions[i] = i;
  qtk::rng_48 rng;
  rng.sRand(seed != 0 ? seed : static_cast<std::uint64_t>(rte::timer::s()));
  qtk::random_shuffle(positions.begin(), positions.end(), [&](std::ptrdiff_t k) {
    return static_cast<std::ptrdiff_t>(rng.dRand() * static_cast<double>(k));
  });
  return positions;
}

void crossValidation::split(const InternalTable* source, std::uint32_t k, std::uint32_t seed,
                            std::uint32_t repetitions) {
  const std::uint32_t n = source->size();
  // With 10 rows, a k of 1 or 20 becomes 5; with 4 rows an invalid k becomes 4, one row per fold.
  // One row gives k = 1 and an empty source k = 0.
  if (!(1 < k && k <= n)) k = n >= 6 ? 5 : n;
  m_folds = k;
  m_training.assign(repetitions, std::vector<OwnedTable>(k));
  m_test.assign(repetitions, std::vector<OwnedTable>(k));
  for (std::uint32_t rep = 0; rep < repetitions; ++rep) {
    const std::vector<std::uint32_t> positions = shuffledPositions(n, seed);
    const std::uint32_t q = k == 0 ? 0 : n / k;
    for (std::uint32_t f = 0; f < k; ++f) {
      // A single row cannot serve both training and testing, so both tables are created without
      // columns.
      if (k <= 1) {
        m_training[rep][f] = cvAdopt(InternalTable::create(std::string_view(source->getName())));
        m_test[rep][f] = cvAdopt(InternalTable::create(std::string_view(source->getName())));
        continue;
      }
      // For n = 10 and k = 3, q is 3 and the folds take [0, 3), [3, 6) and [6, 10). Training
      // receives the positions on both sides of the fold.
      const std::uint32_t begin = f * q, end = f + 1 == k ? n : (f + 1) * q;
      std::vector<std::uint32_t> test(positions.begin() + begin, positions.begin() + end);
      std::vector<std::uint32_t> training(positions.begin(), positions.begin() + begin);
      training.insert(training.end(), positions.begin() + end, positions.end());
      m_test[rep][f] = cvRowsOf(source, test);
      m_training[rep][f] = cvRowsOf(source, training);
    }
  }
  // Position 0 holds the ID and position 1 the held-out label. Each split resets both lists, so a
  // derived class that needs other positions must set them afterwards.
  m_idColumns.assign(1, 0);
  m_heldOut.assign(1, 1);
}

double crossValidation::execute(const InternalTable* trainParameters, const TableList& models,
                                InternalTable* predictParameters, const TableList& results, const MetricPtr& metric,
                                std::uint32_t repetition) {
  OwnedTable parameters = cvAdopt(trainParameters == nullptr ? nullptr : trainParameters->clone());
  if (parameters.get() == nullptr)
    KIB_RAISE(ERR_KIB_MODELEVALUATION_WRONG_INPUT, "APPEND", "Error occurs when cloning parameter table");
  {
    // The marker row is appended behind the existing rows of the clone, so the caller's parameter
    // table stays as it was. Columns after the second are NULL in it.
    const std::uint64_t row = parameters->size64();
    parameters->getColumn(0)->set(row, std::string_view("CROSS_VALIDATION_INTERNAL"));
    if (parameters->getColumnCount() > 1) parameters->getColumn(1)->set(row, std::int32_t(0));
    for (std::size_t c = 2; c < parameters->getColumnCount(); ++c) parameters->getColumn(c)->setNull(row);
  }
  std::vector<OwnedTable> modelClones = cvClones(models), resultClones = cvClones(results);
  const TableList modelList = cvPointers(modelClones), resultList = cvPointers(resultClones);
  // Cleared before the early return below, so that a call without usable folds leaves no labels of
  // an earlier run for executeCM.
  for (auto& s : m_textLabels) s.clear();
  for (auto& s : m_numberLabels) s.clear();
  // Reached when split has not run, the source was empty or the repetition does not exist.
  if (repetition >= m_test.size() || m_folds == 0) return std::numeric_limits<double>::quiet_NaN();
  double sum = 0;
  for (std::uint32_t f = 0; f < m_folds; ++f) {
    // The same clones serve all folds, so the models and results of the previous fold must go
    // before training.
    for (InternalTable* t : modelList)
      if (t) t->clear();
    for (InternalTable* t : resultList)
      if (t) t->clear();
    train(m_training[repetition][f].get(), parameters.get(), modelList);
    InternalTable* test = m_test[repetition][f].get();
    std::vector<qtk::smartptr_handle<ColumnBase>> kept;
    for (std::uint32_t p : m_heldOut) {
      ColumnBase* c = test->getColumn(p);
      // The column is cloned before its removal, because it is needed again for scoring and by
      // later calls on the same test table.
      qtk::smartptr_handle<ColumnBase> h;
      h.adopt(c == nullptr ? nullptr : c->clone());
      kept.push_back(h);
      test->removeColumn(p);
    }
    // An empty m_idColumns means the data has no ID. predict then gets a generated one, 0 ..
    // rows-1, as the first column.
    if (m_idColumns.empty()) {
      ColumnBase* id = ColumnBase::create("ID", KoltTypes::TypeDefinition(KoltTypes::TYPE_INT, 0));
      for (std::uint64_t r = 0; r < test->size64(); ++r) id->set(r, static_cast<std::int32_t>(r));
      test->insertColumn(0, id);
      id->release();
    }
    predict(test, predictParameters, modelList, resultList);
    // The generated ID has to go first, since the positions in m_heldOut refer to the table
    // without it.
    if (m_idColumns.empty()) test->removeColumn(0);
    for (std::size_t i = 0; i < m_heldOut.size(); ++i)
      if (kept[i].get() != nullptr) test->insertColumn(m_heldOut[i], kept[i].get());
    // The metric comes after the labels are back, as it is given the test table to compare with
    // the results.
    sum += metric->evaluation(test, resultList);

    const ColumnBase* truth = test->getColumn(metric->labelColumns().at(0));
    const ColumnBase* predicted = resultList.empty() || resultList[0] == nullptr
                                      ? nullptr
                                      : resultList[0]->getColumn(metric->resultColumns().at(0));
    // Such a fold still counts in the mean but adds no labels to the pool.
    if (truth == nullptr || predicted == nullptr) continue;
    const std::uint64_t rows = test->size64();
    // Texts are pooled only if both columns are strings; otherwise both are read as doubles.
    // Labels pair up by row, so result row r must belong to test row r.
    if (truth->getValueType() == KoltTypes::TYPE_STRING && predicted->getValueType() == KoltTypes::TYPE_STRING) {
      for (std::uint64_t r = 0; r < rows; ++r) {
        m_textLabels[0].push_back(ModelEvaluation::labelText(truth, r));
        m_textLabels[1].push_back(ModelEvaluation::labelText(predicted, r));
      }
    } else {
      const std::vector<double> a = ModelEvaluation::readDoubles(truth, rows);
      const std::vector<double> b = ModelEvaluation::readDoubles(predicted, rows);
      m_numberLabels[0].insert(m_numberLabels[0].end(), a.begin(), a.end());
      m_numberLabels[1].insert(m_numberLabels[1].end(), b.begin(), b.end());
    }
  }
  return sum / static_cast<double>(m_folds);
}

void crossValidation::executeCM(const InternalTable* trainParameters, const TableList& models,
                                InternalTable* predictParameters, const TableList& results, const MetricPtr& metric,
                                double beta, CountMatrix& matrix, double& fMeasure,
                                std::vector<std::string>& classNames) {
  // Labels left by an earlier execute are used as they are, whichever repetition it ran; only
  // without them does repetition 0 run now.
  if (m_textLabels[0].empty() && m_numberLabels[0].empty())
    execute(trainParameters, models, predictParameters, results, metric, 0);
  ReportRows report;
  classNames.clear();
  if (!m_textLabels[0].empty()) {
    classNames = getClassificationReport(beta, m_textLabels[0], m_textLabels[1], matrix, report);
  } else if (!m_numberLabels[0].empty()) {
    // The names are for display, with six significant digits. The matrix is counted on the full
    // doubles, so two classes may share a name and still have separate rows.
    for (double c : getClassificationReport(beta, m_numberLabels[0], m_numberLabels[1], matrix, report))
      classNames.push_back(ModelEvaluation::streamText(c));
  } else {
    matrix.clear();
  }
  // The last report row holds the means over the classes, and its entry 2 is the F-measure.
  // Without labels the report stays empty and the result is NaN.
  fMeasure = report.empty() ? std::numeric_limits<double>::quiet_NaN() : report.back()[2];
}

}  // namespace ZFN_KIB
