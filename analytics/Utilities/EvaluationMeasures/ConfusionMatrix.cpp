/*
 * Turns two parallel label sequences into counts per class pair and derives quality figures for
 * each class from them. computeCM must run first: it collects the distinct labels, sorts them,
 * numbers them by sorted position and counts the pairs into m_matrix. computeReport then works
 * from m_matrix alone, so it can be repeated with another beta, and replaces m_report. Both take
 * their working lists from m_allocator and poll for cancellation in their longer loops.
 */
#include "Utilities/EvaluationMeasures/ConfusionMatrix.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

template <class T>
struct CmLabelLess {
  bool operator()(const T& a, const T& b) const { return a < b; }
};
// A NaN compares false with everything, so plain < would give std::sort and std::lower_bound no
// valid order once one occurs. Here 3.0 comes before NaN, NaN before nothing, and two NaNs tie.
template <>
struct CmLabelLess<double> {
  bool operator()(double a, double b) const { return a < b || (!std::isnan(a) && std::isnan(b)); }
};

template <class T>
struct CmLabelHash {
  std::size_t operator()(const T& v) const { return std::hash<T>()(v); }
};
template <>
struct CmLabelHash<double> {
  // Every NaN hashes alike, and -0.0 like 0.0.
  std::size_t operator()(double v) const { return std::isnan(v) ? 0x9e3779b9u : std::hash<double>()(v == 0 ? 0.0 : v); }
};
template <class T>
struct CmLabelEqual {
  bool operator()(const T& a, const T& b) const { return a == b; }
};
// Has to agree with the hash and the order above. With plain == each NaN row would become a new
// class, and index.find could not find it again.
template <>
struct CmLabelEqual<double> {
  bool operator()(double a, double b) const { return a == b || (std::isnan(a) && std::isnan(b)); }
};

}  // namespace

template <class T>
std::vector<T> confusionMatrix::computeCM(std::span<const T> actual, std::span<const T> predicted) {
  const std::size_t n = std::min(actual.size(), predicted.size());
  std::unordered_map<T, std::uint32_t, CmLabelHash<T>, CmLabelEqual<T>,
                     qtk::stl_allocator<std::pair<const T, std::uint32_t>>>
      index(0, CmLabelHash<T>(), CmLabelEqual<T>(),
            qtk::stl_allocator<std::pair<const T, std::uint32_t>>(*m_allocator));
  qtk::vector<T> classes{qtk::stl_allocator<T>(*m_allocator)};
  auto collect = [&](std::span<const T> v) {
    for (std::size_t i = 0; i < n; ++i) {
      if (i % 65536 == 0) kibPollCancel();
      // a node is made only for a label not seen yet (emplace would make
      // one for every row and drop it)
      if (index.try_emplace(v[i], 0).second) classes.push_back(v[i]);
    }
  };
  collect(actual);
  collect(predicted);
  std::sort(classes.begin(), classes.end(), CmLabelLess<T>());
  // Until now the map held a placeholder 0 for each label. Labels first seen as b, a, c get 1, 0,
  // 2, so a class's matrix row and column equal its position in the returned list.
  for (std::uint32_t c = 0; c < classes.size(); ++c) index[classes[c]] = c;
  const std::size_t k = classes.size();
  // The long double factors keep the product from wrapping for a huge k; 1000 classes amount to
  // 4,024,000. The request stands before the rows are allocated.
  kibRequireMemory(*m_allocator, 4.0L * k * k + 24.0L * k, "a confusion matrix of " + std::to_string(k) + " classes");
  m_matrix.assign(k, qtk::vector<std::uint32_t>(qtk::stl_allocator<std::uint32_t>(*m_allocator)));
  for (std::size_t c = 0; c < k; ++c) {
    if (c % 256 == 0) kibPollCancel();
    m_matrix[c].assign(k, 0);
  }
  if (k <= 8) {
    // Few classes: a search in the sorted list beats hashing.
    auto pos = [&](const T& v) {
      // The search needs no check for a miss, because classes was collected from these same n
      // rows.
      return static_cast<std::size_t>(std::lower_bound(classes.begin(), classes.end(), v, CmLabelLess<T>()) -
                                      classes.begin());
    };
    for (std::size_t i = 0; i < n; ++i) ++m_matrix[pos(actual[i])][pos(predicted[i])];
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      if (i % 65536 == 0) kibPollCancel();
      ++m_matrix[index.find(actual[i])->second][index.find(predicted[i])->second];
    }
  }
  // The copy uses the default allocator, so the list can outlive the caller's node, as it does in
  // getClassificationReport.
  return std::vector<T>(classes.begin(), classes.end());
}

template std::vector<std::string> confusionMatrix::computeCM(std::span<const std::string>,
                                                             std::span<const std::string>);
template std::vector<double> confusionMatrix::computeCM(std::span<const double>, std::span<const double>);
template std::vector<std::int64_t> confusionMatrix::computeCM(std::span<const std::int64_t>,
                                                              std::span<const std::int64_t>);

void confusionMatrix::computeReport(double beta) {
  const std::size_t k = m_matrix.size();
  m_report.assign(k + 1, qtk::vector<double>(4, 0.0, qtk::stl_allocator<double>(*m_allocator)));
  const double b2 = beta * beta;
  double sum[4] = {0.0, 0.0, 0.0, 0.0};
  // row and column sums in one pass along the rows
  qtk::vector<std::uint64_t> rowSums(k, 0, qtk::stl_allocator<std::uint64_t>(*m_allocator)),
      colSums(k, 0, qtk::stl_allocator<std::uint64_t>(*m_allocator));
  for (std::size_t i = 0; i < k; ++i) {
    if (i % 256 == 0) kibPollCancel();
    for (std::size_t j = 0; j < k; ++j) {
      rowSums[i] += m_matrix[i][j];
      colSums[j] += m_matrix[i][j];
    }
  }
  for (std::size_t i = 0; i < k; ++i) {
    const std::uint64_t rowSum = rowSums[i], colSum = colSums[i];
    const double diag = m_matrix[i][i];
    const double recall = rowSum == 0 ? 0.0 : diag / static_cast<double>(rowSum);
    const double precision = colSum == 0 ? 0.0 : diag / static_cast<double>(colSum);
    // For counts {3, 1}, {2, 4} and beta 1, class 0 has recall 3/4, precision 3/5 and F = 2 * 0.6
    // * 0.75 / 1.35 = 0.667. The guard avoids 0/0 when a class has no hits.
    const double f = (precision == 0 || recall == 0) ? 0.0 : (b2 + 1) * precision * recall / (b2 * precision + recall);
    qtk::vector<double>& row = m_report[i];
    row[0] = recall;
    row[1] = precision;
    row[2] = f;
    row[3] = static_cast<double>(rowSum);
    for (std::size_t c = 0; c < 4; ++c) sum[c] += m_report[i][c];
  }
  for (std::size_t c = 0; c < 4; ++c) m_report[k][c] = sum[c] / static_cast<double>(k);
}

}  // namespace ZFN_KIB
