/*
 * Scores data rows with a trained linear discriminant model and writes the best class per row, or
 * with VERBOSE_OUTPUT 1 the score of every class. The prior and classifier tables may list their
 * classes in different orders, so both are sorted by label and paired before any number is read. A
 * row's score for a class is the product of its values with the class's coefficients, plus the
 * logarithm of the prior. The results come out in ascending ID.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LDA/LDAClassify.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <Eigen/Core>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltTypes/KoltTypes.h>

#include "Classification/LDA/LDALabelOrder.h"
#include "Classification/LDA/LDARows.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace LDA {

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
// Vector in the call's allocator; an allocator has to be handed to the constructor.
template <class T>
using LdaBuffer = std::vector<T, qtk::stl_allocator<T>>;

std::string ldaClassifyName(const qtk::string& s) { return std::string(s.data(), s.size()); }

// Fixed-point codes count as one type, so prior and classifier labels may differ in them.
int ldaFoldedType(const ColumnBase* c) {
  const int code = c->getValueType();
  return KoltTypes::isFixedCode(code) ? KoltTypes::TYPE_DECIMAL : code;
}

// Integer labels become decimal text, so both label types can be compared as strings later. A row
// past the column's end is reported like a null.
std::string ldaLabelText(const ColumnBase* c, std::uint64_t row, const char* table) {
  if (row >= c->size64() || c->isNull(row))
    KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "COL", c->getName(), "TAB", table);
  if (c->getValueType() == KoltTypes::TYPE_INT) {
    std::int32_t v = 0;
    c->get(row, v);
    return std::to_string(v);
  }
  std::string s;
  c->get(row, s);
  return s;
}

// A prior or coefficient that is not finite makes every row's scores NaN:
// refused, naming its cell of the model table.
double ldaModelValue(const InternalTable* model, std::size_t column, std::uint64_t row, const char* table) {
  const ColumnBase* c = model->getColumn(column);
  double v = 0;
  // A row past the end, or a cell that yields no value, is reported as null before the check for
  // finite numbers.
  if (row >= c->size64() || !c->get(row, v))
    KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "COL", c->getName(), "TAB", table);
  if (!std::isfinite(v)) raiseNonFiniteCell(*model, column, row, v);
  return v;
}

}  // namespace

// Checks come first, then the pairing of the labels, the model values, the data rows, the scores
// and the output. The result table is resized after the scores are ready, so an earlier refusal
// leaves its contents alone.
void KIBLDACLASSIFYPop::execute() {
  TableVerifier verifier("[IS][d]");
  verifier.verify(m_prior);
  verifier.setRegExp("[IS][d]+");
  verifier.verify(m_classifier);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  KIB_TRACE(TRACE_KIB_LDACLASSIFY, 3) << "Verify tables finished.";
  verifier.setRegExp("I[Id]+");
  verifier.verify(m_data);
  verifier.setRegExp("I[IS][d]");
  verifier.verify(m_result);
  KIB_TRACE(TRACE_KIB_LDACLASSIFY, 3) << "Verify IO tables finished.";
  KibParameters<int> ip(m_params);
  ip.registerParameter("VERBOSE_OUTPUT", 0, new rangeChecker<int>(0, 1, true, true));
  const bool verbose = ip["VERBOSE_OUTPUT"] == 1;
  KIB_TRACE(TRACE_KIB_LDACLASSIFY, 3) << "Get args finished.";
  // The model, the rows and the scores live in the call's allocator.
  const KIBSubAllocator sub("KIBLDACLASSIFYAllocator");
  qtk::allocator& allocator = sub.get();

  // m counts the ID and the features. It is also the number of coefficients per class, one more
  // than there are features, and the classifier adds its label column. With 3 features the data
  // has 4 columns and the classifier needs 5.
  const std::size_t m = m_data->getColumnCount();
  if (m_classifier->getColumnCount() != m + 1)
    KIB_RAISE(ERR_KIB_CLASSIFY_LDA_WRONG_COL_NUMBER, "MSG",
              std::to_string(m_classifier->getColumnCount()) + ", expected: " + std::to_string(m + 1) + "\t" +
                  ldaClassifyName(m_classifier->getName()));
  const std::uint64_t rows = m_data->getColumn(0)->size64();
  if (rows == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());
  const std::uint64_t h = m_classifier->getColumn(0)->size64();
  if (m_prior->getColumn(0)->size64() != h)
    KIB_RAISE(ERR_KIB_CLASSIFY_LDA_INCONSISTENT_LABELS, "MSG",
              "number of labels in prior: " + std::to_string(m_prior->getColumn(0)->size64()) +
                  " not equal to number of labels in classifier: " + std::to_string(h));
  if (ldaFoldedType(m_prior->getColumn(0)) != ldaFoldedType(m_classifier->getColumn(0)))
    KIB_RAISE(ERR_KIB_CLASSIFY_LDA_INCONSISTENT_LABELS, "MSG",
              "type of labels in prior not equal to type of labels in classifier");
  // No class at all leaves no best class to choose; one row per class is none.
  if (h == 0 && !verbose) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_classifier->getName());
  // Read from the classifier alone, which is enough because the check above made both label types
  // equal.
  const bool integerLabels = m_classifier->getColumn(0)->getValueType() == KoltTypes::TYPE_INT;
  const qtk::stl_allocator<std::string> texts(allocator);
  const qtk::stl_allocator<std::size_t> positions(allocator);
  LdaBuffer<std::string> priorLabels(h, texts), classifierLabels(h, texts);
  for (std::uint64_t r = 0; r < h; ++r) {
    priorLabels[r] = ldaLabelText(m_prior->getColumn(0), r, "Prior table");
    classifierLabels[r] = ldaLabelText(m_classifier->getColumn(0), r, "Classifier table");
  }
  // The row numbers are sorted, not the labels, so that values can still be fetched from their
  // original rows. Prior rows A, B and classifier rows B, A give the orders 0, 1 and 1, 0, and
  // both then list A first.
  LdaBuffer<std::size_t> priorOrder(h, 0, positions), classifierOrder(h, 0, positions);
  std::iota(priorOrder.begin(), priorOrder.end(), 0);
  std::iota(classifierOrder.begin(), classifierOrder.end(), 0);
  const auto sortBy = [&](LdaBuffer<std::size_t>& order, const LdaBuffer<std::string>& labels) {
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return labelBefore(labels[a], labels[b], integerLabels); });
  };
  sortBy(priorOrder, priorLabels);
  sortBy(classifierOrder, classifierLabels);
  LdaBuffer<std::string> labels(h, texts);
  for (std::uint64_t i = 0; i < h; ++i) {
    // Both sides are sorted and of equal length, so a label that one table lacks shows up as a
    // difference at some position.
    if (priorLabels[priorOrder[i]] != classifierLabels[classifierOrder[i]])
      KIB_RAISE(ERR_KIB_CLASSIFY_LDA_INCONSISTENT_LABELS, "MSG",
                "prior label \"" + priorLabels[priorOrder[i]] + "\" inconsistent with classifier labels");
    labels[i] = priorLabels[priorOrder[i]];
  }
  LdaBuffer<double> priors(h, 0.0, qtk::stl_allocator<double>(allocator));
  LdaBuffer<double> coefBuffer(h * m, 0.0, qtk::stl_allocator<double>(allocator));
  // A view on coefBuffer with one row per class; the buffer must not be resized while the view is
  // in use.
  Eigen::Map<RowMatrix> coef(coefBuffer.data(), static_cast<Eigen::Index>(h), static_cast<Eigen::Index>(m));
  for (std::uint64_t i = 0; i < h; ++i) {
    // Class i has its prior and its coefficients in different table rows, so each table needs its
    // own order here. Using one order for both would mix up the classes.
    priors[i] = ldaModelValue(m_prior, 1, priorOrder[i], "Prior table");
    for (std::size_t j = 1; j <= m; ++j)
      coef(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j - 1)) =
          ldaModelValue(m_classifier, j, classifierOrder[i], "Classifier table");
  }
  // the rows' IDs and values, and their scores of every class: asked for
  // before they are read
  kibRequireMemory(
      allocator,
      static_cast<long double>(rows) * (4.0L + 8.0L * static_cast<long double>(m) + 8.0L * static_cast<long double>(h)),
      "the scores of " + std::to_string(rows) + " rows over " + std::to_string(h) + " classes (" +
          std::to_string(m - 1) + " features)");
  LdaBuffer<std::int32_t> ids{qtk::stl_allocator<std::int32_t>(allocator)};
  LdaBuffer<double> values{qtk::stl_allocator<double>(allocator)};
  readDataRows(m_data, m - 1, TRACE_KIB_LDACLASSIFY, ids, values, true);
  KIB_TRACE(TRACE_KIB_LDACLASSIFY, 3) << "Process InputTabs finished.";
  // Without a class there is no prior to sum: only a model of classes warns.
  if (h > 0) {
    const double sum = std::accumulate(priors.begin(), priors.end(), 0.0);
    // This is a warning and nothing more: the priors are used as given and are not scaled to the
    // sum 1.
    if (!(std::fabs(sum - 1.0) < 0.01)) {
      KIB_TRACE(TRACE_KIB_LDACLASSIFY, 2) << "Warning: sum of prior is not equal to one!";
    }
  }
  const auto n = static_cast<Eigen::Index>(ids.size());
  // Rows are m values wide, one more than the features, to match the coefficients of a class.
  const Eigen::Map<const RowMatrix> X(values.data(), n, static_cast<Eigen::Index>(m));
  LdaBuffer<double> scoreBuffer(static_cast<std::size_t>(n) * h, 0.0, qtk::stl_allocator<double>(allocator));
  Eigen::Map<RowMatrix> scores(scoreBuffer.data(), n, static_cast<Eigen::Index>(h));
  // An n x m matrix times an m x h one gives one score per row and class. noalias() writes
  // straight into scores without a temporary, which is allowed because scores shares no memory
  // with the factors.
  scores.noalias() = X * coef.transpose();
  // A product of 2.0 with a prior of 0.5 becomes 2.0 - 0.693 = 1.307. A prior of 0 gives minus
  // infinity, so that class cannot beat a finite score.
  for (Eigen::Index j = 0; j < static_cast<Eigen::Index>(h); ++j)
    scores.col(j).array() += std::log(priors[static_cast<std::size_t>(j)]);
  KIB_TRACE(TRACE_KIB_LDACLASSIFY, 3) << "Compute scores finished.";

  // Rows are put in order through their positions; ids and scores stay where they are and are read
  // through order[r]. The stable sort leaves rows with the same ID in input order.
  LdaBuffer<std::size_t> order(ids.size(), 0, qtk::stl_allocator<std::size_t>(allocator));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ids[a] < ids[b]; });
  m_result->resize(verbose ? ids.size() * h : ids.size());
  ColumnBase* outLabel = m_result->getColumn(1);
  // Turns the text back into an integer where the label column was one; the text came from
  // std::to_string, so the value returns unchanged.
  const auto writeLabel = [&](std::uint64_t row, std::size_t k) {
    if (integerLabels)
      outLabel->set(row, static_cast<std::int32_t>(std::stol(labels[k])));
    else
      outLabel->set(row, std::string_view(labels[k]));
  };
  for (std::size_t r = 0; r < order.size(); ++r) {
    const auto s = static_cast<Eigen::Index>(order[r]);
    if (verbose) {
      for (std::uint64_t j = 0; j < h; ++j) {
        // Each data row takes a block of h result rows in label order. With 3 classes, class 1 of
        // the third row (r = 2) is written to row 7.
        const std::uint64_t row = r * h + j;
        m_result->getColumn(0)->set(row, ids[order[r]]);
        writeLabel(row, j);
        m_result->getColumn(2)->set(row, scores(s, static_cast<Eigen::Index>(j)));
      }
      continue;
    }
    // Index 0 exists because a model without classes was refused above when VERBOSE_OUTPUT is 0.
    // The strict comparison gives ties to the class that comes first in label order.
    std::size_t best = 0;
    for (std::size_t j = 1; j < h; ++j)
      if (scores(s, static_cast<Eigen::Index>(j)) > scores(s, static_cast<Eigen::Index>(best))) best = j;
    m_result->getColumn(0)->set(r, ids[order[r]]);
    writeLabel(r, best);
    m_result->getColumn(2)->set(r, scores(s, static_cast<Eigen::Index>(best)));
  }
  KIB_TRACE(TRACE_KIB_LDACLASSIFY, 3) << "Process OutputTab finished.";
}

}  // namespace LDA
}  // namespace ZFN_KIB
