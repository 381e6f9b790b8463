#include "ModelEvaluation/ConfusionMatrix/KIBCMPop.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/Kits/TableProcess.h"
#include "Utilities/EvaluationMeasures/ConfusionMatrix.h"
#include "Utilities/EvaluationMeasures/EvaluationLabels.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;

namespace {

// Grows a column to `rows` cells a slice at a time, the cancel polled
// between slices: tens of millions of text cells take seconds to make.
void growColumn(ColumnBase* column, std::uint64_t rows) {
  constexpr std::uint64_t kSlice = std::uint64_t{1} << 20;
  column->reserve(rows);
  for (std::uint64_t size = column->size64(); size < rows;) {
    kibPollCancel();
    size = std::min(rows, size + kSlice);
    column->resize(size);
  }
}

}  // namespace

void KIBCMPop::writeNametoTable(const std::vector<std::string>& names, bool text) const {
  const std::size_t n = names.size();
  ColumnBase* actual = m_matrix->getColumn(0);
  ColumnBase* predicted = m_matrix->getColumn(1);
  growColumn(actual, static_cast<std::uint64_t>(n) * n);
  growColumn(predicted, static_cast<std::uint64_t>(n) * n);
  for (std::size_t i = 0; i < n; ++i) {
    kibPollCancel();
    for (std::size_t j = 0; j < n; ++j) {
      const std::uint64_t row = i * n + j;
      if (text) {
        actual->set(row, std::string_view(names[i]));
        predicted->set(row, std::string_view(names[j]));
      } else {
        actual->set(row, static_cast<std::int64_t>(std::stoll(names[i])));
        predicted->set(row, static_cast<std::int64_t>(std::stoll(names[j])));
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i) m_report->getColumn(0)->set(i, std::string_view(names[i]));
}

namespace {

// The heap bytes of a text label kept in a cell: the text object, and its
// characters in a block of their own beyond the short ones kept inside it.
long double labelCellBytes(std::size_t length) {
  constexpr std::size_t kInline = 15, kBlockHeader = 16;
  return 32.0L + (length > kInline ? static_cast<long double>(length + 1 + kBlockHeader) : 0.0L);
}

// The classes of both label sequences, and the bytes one cell of each class
// takes in a label column (its text as written out included).
template <class T>
std::pair<std::size_t, long double> distinctLabels(const std::vector<T>& actual, const std::vector<T>& predicted) {
  std::unordered_set<T> seen;
  long double cellBytes = 0;
  for (const std::vector<T>* v : {&actual, &predicted})
    for (const T& x : *v)
      if (seen.insert(x).second) {
        if constexpr (std::is_same_v<T, std::string>)
          cellBytes += labelCellBytes(x.size()) + static_cast<long double>(x.size());
        else
          cellBytes += 8.0L;
      }
  return {seen.size(), cellBytes};
}

// Every (actual, predicted) pair of classes is a row of the matrix table:
// its two labels, its count (in the matrix, its copy and the count column)
// and the row as written out; every class's label fills k cells of each
// label column.
void requireTableMemory(const qtk::allocator& allocator, std::pair<std::size_t, long double> classes) {
  const long double k = static_cast<long double>(classes.first);
  kibRequireMemory(allocator, 12.0L * k * k + 2.0L * k * classes.second,
                   "the confusion matrix of " + std::to_string(classes.first) + " classes (" +
                       std::to_string(static_cast<unsigned long long>(classes.first) * classes.first) + " rows)");
}

}  // namespace

void KIBCMPop::execute() {
  TableVerifier v("[IS][IS][IS]");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_parameters);
  v.setRegExp("[IS][IS]I");
  v.verify(m_matrix);
  v.setRegExp("SdddI");
  v.verify(m_report);
  const std::uint64_t n = m_data->getColumn(0)->size64();
  impl_kib::checkNulls(m_data);
  const ColumnBase* actual = m_data->getColumn(1);
  const ColumnBase* predicted = m_data->getColumn(2);
  // The two label columns are of one host type (the fixed decimals count as one).
  if (!impl_kib::sameTypeCode(actual, predicted))
    KIB_RAISE(ERR_KIB_MODELEVALUATION_TYPE_NOT_MATCH, "TAB", m_data->getName());
  if (n == 0) return;
  KibParameters<double> doubles(m_parameters);
  doubles.registerParameter("BETA", 1.0, new btChecker<double>(0.0, false));
  const double beta = doubles["BETA"];

  confusionMatrix cm(m_allocator);
  std::vector<std::string> names;
  const bool text = ModelEvaluation::labelKind(actual) == ModelEvaluation::LabelKind::Text;
  if (text) {
    const std::vector<std::string> a = ModelEvaluation::labelTexts(actual, n),
                                   p = ModelEvaluation::labelTexts(predicted, n);
    requireTableMemory(m_allocator, distinctLabels(a, p));
    names = cm.computeCM(a, p);
  } else {
    const std::vector<std::int64_t> a = ModelEvaluation::readIntegers(actual, n),
                                    p = ModelEvaluation::readIntegers(predicted, n);
    requireTableMemory(m_allocator, distinctLabels(a, p));
    for (std::int64_t c : cm.computeCM(a, p)) names.push_back(std::to_string(c));
  }
  const std::size_t k = names.size();
  cm.computeReport(beta);
  writeNametoTable(names, text);
  // The written columns are built in the call's allocator.
  using Ints = std::vector<std::int32_t, qtk::stl_allocator<std::int32_t>>;
  using Doubles = std::vector<double, qtk::stl_allocator<double>>;
  Ints counts(k * k, 0, qtk::stl_allocator<std::int32_t>(m_allocator));
  for (std::size_t i = 0; i < k; ++i) {
    if (i % 256 == 0) kibPollCancel();
    for (std::size_t j = 0; j < k; ++j) counts[i * k + j] = static_cast<std::int32_t>(cm.matrix()[i][j]);
  }
  impl_kib::writeColumn(m_matrix->getColumn(2), counts.data(), counts.size());
  kibPollCancel();
  for (std::size_t c = 0; c < 3; ++c) {
    Doubles values(k, 0.0, qtk::stl_allocator<double>(m_allocator));
    for (std::size_t i = 0; i < k; ++i) values[i] = cm.report()[i][c];
    impl_kib::writeColumn(m_report->getColumn(c + 1), values.data(), k);
  }
  Ints support(k, 0, qtk::stl_allocator<std::int32_t>(m_allocator));
  for (std::size_t i = 0; i < k; ++i) support[i] = static_cast<std::int32_t>(cm.report()[i][3]);
  impl_kib::writeColumn(m_report->getColumn(4), support.data(), k);
  // a cancel that came during the writes stops the call: it is not a success
  kibPollCancel();
}

}  // namespace ZFN_KIB
