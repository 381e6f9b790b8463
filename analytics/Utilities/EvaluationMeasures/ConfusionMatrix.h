// Confusion matrix and classification report of predicted against actual
// labels. The classes are the ascending, duplicate-free union of both label
// sequences (texts in byte order, so "10" before "9"; numbers by value, a
// NaN after every number); matrix rows are actual classes, columns predicted
// ones. The report has one row per class (recall, precision, F-measure with
// weight beta, support) and a last row of their plain means.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>

#include "services/kibDefines.h"

namespace ZFN_KIB {

// The named node of the library allocator that CONFUSIONMATRIX works in; a
// classification report of the score objects, the older cross-validation and
// naive Bayes is computed inside one as well.
inline constexpr const char* kConfusionMatrixAllocatorName = "KIBCMAllocator";

using CountMatrix = std::vector<std::vector<std::uint32_t>>;
// Rows of (recall, precision, F-measure, support).
using ReportRows = std::vector<std::vector<double>>;

class confusionMatrix {
public:
  using Counts = qtk::vector<qtk::vector<std::uint32_t>>;
  using Report = qtk::vector<qtk::vector<double>>;

  // The class index, the counts, the report and their working lists are
  // made in `allocator` (the caller's "KIBCMAllocator" node).
  explicit confusionMatrix(qtk::allocator& allocator)
      : m_allocator(&allocator), m_matrix(allocator), m_report(allocator) {}
  // Builds the classes and counts the first actual.size() pairs; predicted
  // must be at least as long. Returns the class list.
  template <class T>
  std::vector<T> computeCM(std::span<const T> actual, std::span<const T> predicted);
  // The same over two lists of any allocator.
  template <class T, class A>
  std::vector<T> computeCM(const std::vector<T, A>& actual, const std::vector<T, A>& predicted) {
    return computeCM(std::span<const T>(actual), std::span<const T>(predicted));
  }
  // Fills the report from the matrix.
  void computeReport(double beta);
  const Counts& matrix() const { return m_matrix; }
  const Report& report() const { return m_report; }

private:
  qtk::allocator* m_allocator;
  Counts m_matrix;
  Report m_report;
};

extern template std::vector<std::string> confusionMatrix::computeCM(std::span<const std::string>,
                                                                    std::span<const std::string>);
extern template std::vector<double> confusionMatrix::computeCM(std::span<const double>, std::span<const double>);
extern template std::vector<std::int64_t> confusionMatrix::computeCM(std::span<const std::int64_t>,
                                                                     std::span<const std::int64_t>);

// Counts, reports with beta and copies matrix and report out (replacing
// their contents); returns the class list.
template <class T, class A>
std::vector<T> getClassificationReport(double beta, const std::vector<T, A>& actual, const std::vector<T, A>& predicted,
                                       CountMatrix& matrix, ReportRows& report) {
  const KIBSubAllocator reportNode(kConfusionMatrixAllocatorName);
  confusionMatrix cm(reportNode);
  std::vector<T> classes = cm.computeCM(actual, predicted);
  cm.computeReport(beta);
  matrix.assign(cm.matrix().size(), {});
  for (std::size_t i = 0; i < matrix.size(); ++i) matrix[i].assign(cm.matrix()[i].begin(), cm.matrix()[i].end());
  report.assign(cm.report().size(), {});
  for (std::size_t i = 0; i < report.size(); ++i) report[i].assign(cm.report()[i].begin(), cm.report()[i].end());
  return classes;
}

}  // namespace ZFN_KIB
