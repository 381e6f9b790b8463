/*
 * Checks the shape of the call's tables, refuses NULLs in the inputs, lets the AUC calculator work
 * on them and turns the points it returns into the columns of the curve. The points carry running
 * counts of positives and negatives, which execute divides by their totals. checkTable has to come
 * first, as execute then reads columns by position. For input with rows the area is written
 * whatever the ROC table looks like, while the curve needs three or four columns.
 */
#include "ModelEvaluation/AUC/KIBAUCPop.h"

#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/Kits/TableProcess.h"
#include "Utilities/EvaluationMeasures/AucCalculator.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

// Without a predicted table the labels must carry the double column themselves; with one they need
// two columns and the double moves to the predicted table. A ROC table of neither three nor four
// columns meets no pattern here, and execute leaves it unwritten.
void KIBAUCPop::checkTable() const {
  TableVerifier v("[IS][IS]d");
  if (m_predicted != nullptr) {
    v.setRegExp("[IS][IS]");
    v.verify(m_labels);
    v.setRegExp("[IS][IS]d");
    v.verify(m_predicted);
  } else {
    v.verify(m_labels);
  }
  v.setRegExp("SIdS");
  v.verify(m_parameters);
  v.setRegExp("Sd");
  v.verify(m_auc);
  if (m_roc->getColumnCount() == 3) {
    v.setRegExp("Idd");
    v.verify(m_roc);
  } else if (m_roc->getColumnCount() == 4) {
    v.setRegExp("Iddd");
    v.verify(m_roc);
  }
}

void KIBAUCPop::execute() {
  checkTable();
  // Leaves both outputs untouched: without rows there are no totals to scale by.
  if (m_labels->getColumn(0)->size64() == 0) return;
  impl_kib::checkNulls(m_labels);
  // A NULL probability would be scored as 0 and give an area from a value the
  // caller never gave: the predicted table is checked as well.
  if (m_predicted != nullptr) impl_kib::checkNulls(m_predicted);
  KibParameters<int> ints(m_parameters);
  ints.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
  const int threads = ints["THREAD_NUMBER"];

  // the calculator's working lists and the points in the call's allocator
  RocPoints points{qtk::stl_allocator<RocPoint>(m_allocator)};
  RocThresholds thresholds{qtk::stl_allocator<double>(m_allocator)};
  const double area = AUC().getAUC(m_labels, m_predicted, m_parameters, threads, points, thresholds);

  m_auc->getColumn(0)->set(0, std::string_view("AUC"));
  m_auc->getColumn(1)->set(0, area);
  const std::size_t columns = m_roc->getColumnCount();
  if (columns != 3 && columns != 4) return;
  // The counts run up along the curve, so the last point holds the totals: 3 of 4 positives and 1
  // of 5 negatives give TPR 0.75 and FPR 0.2.
  const RocPoint last = points.back();
  const double p = static_cast<double>(last.positives), n = static_cast<double>(last.negatives);
  thresholds[0] += 1.0;
  const std::uint64_t rows = points.size();
  // the curve's columns, built in the call's allocator
  std::vector<std::int32_t, qtk::stl_allocator<std::int32_t>> ids(rows, 0,
                                                                  qtk::stl_allocator<std::int32_t>(m_allocator));
  std::vector<double, qtk::stl_allocator<double>> fpr(rows, 0.0, qtk::stl_allocator<double>(m_allocator));
  std::vector<double, qtk::stl_allocator<double>> tpr(rows, 0.0, qtk::stl_allocator<double>(m_allocator));
  for (std::uint64_t i = 0; i < rows; ++i) {
    ids[i] = static_cast<std::int32_t>(i);
    fpr[i] = static_cast<double>(points[i].negatives) / n;
    tpr[i] = static_cast<double>(points[i].positives) / p;
  }
  impl_kib::writeColumn(m_roc->getColumn(0), ids.data(), rows);
  impl_kib::writeColumn(m_roc->getColumn(1), fpr.data(), rows);
  impl_kib::writeColumn(m_roc->getColumn(2), tpr.data(), rows);
  if (columns == 4) impl_kib::writeColumn(m_roc->getColumn(3), thresholds.data(), rows);
}

}  // namespace ZFN_KIB
