/*
 * Sorts items by value and labels them A, B or C by their share of the total. calculateABC
 * validates the tables and percentages, reads the values, has total() sum them in parallel, and
 * then walks the sorted values to find the last row of A and of B. The result table is filled in
 * sorted order, not input order, and only after all input checks have passed. The percentages and
 * the two boundaries also stay in the object as members.
 */
#include "OtherAlgorithms/AbcAnalysis/abcAnalysis.h"

#include <cmath>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/allocator.h>
#include <qtk/smartptr_handle.h>

#include "Utilities/Matrix/ParallelRanges.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

double AbcAnalysis::total(std::span<const double> values, std::uint32_t jobs, qtk::allocator& allocator) {
  const std::uint64_t n = values.size();
  const std::uint64_t m = jobs == 0 ? 0 : n / jobs;
  // Splitting is worthwhile only with at least two values per job: 10 values on 4 jobs give m = 2
  // and four parts, whereas 7 values on 4 jobs give m = 1 and a single part. Zero jobs also means
  // one part.
  const std::uint32_t parts = (m < 2 || jobs < 2) ? 1 : jobs;
  std::vector<double, qtk::stl_allocator<double>> partial(parts, 0.0, qtk::stl_allocator<double>(allocator));
  runChunkedRanges(n, parts, m, RangeJobTexts{"CalculateSumJob", rangeDetails("Start index: ", " End index: ")},
                   [&](std::uint64_t begin, std::uint64_t end, std::uint64_t i) {
                     // Cancel is polled once at the start of a range, not while its values are
                     // being added.
                     kibPollCancel();
                     double sum = 0.0;
                     for (std::uint64_t k = begin; k < end; ++k) sum += values[k];
                     // Each range writes its own slot, so no lock is needed. The slots are added
                     // in index order afterwards, which keeps the rounding independent of which
                     // job finishes first.
                     partial[i] = sum;
                   });
  double sum = 0.0;
  for (const double p : partial) sum += p;
  return sum;
}

int AbcAnalysis::calculateABC(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                              KoltCommonObjects::InternalTable* result) {
  TableVerifier verifier("[IS]d");
  verifier.verify(data);
  verifier.setRegExp("SIdS");
  verifier.verify(params);
  verifier.setRegExp("[IS][IS]");
  verifier.verify(result);

  KibParameters<int> ip(params);
  ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
  const int threads = ip["THREAD_NUMBER"];
  KibParameters<double> dp(params);
  dp.registerParameter("PERCENT_A", new rangeChecker<double>(0.0, 1.0, true, false));
  dp.registerParameter("PERCENT_B", new rangeChecker<double>(0.0, 1.0, true, false));
  dp.registerParameter("PERCENT_C", new rangeChecker<double>(0.0, 1.0, true, false));
  m_percentA = dp["PERCENT_A"];
  m_percentB = dp["PERCENT_B"];
  m_percentC = dp["PERCENT_C"];
  // The shares must add up to 1, with a tolerance for rounding in decimal fractions such as 0.7,
  // 0.2 and 0.1. PERCENT_C is used only in this check; class C is whatever A and B leave over.
  if (std::fabs(m_percentA + m_percentB + m_percentC - 1.0) > 1e-7) KIB_RAISE(ERR_KIB_MISCELLANEOUS_ABC);

  const auto* valueColumn = data->getColumn(1);
  const std::uint64_t n = valueColumn->size64();
  if (n == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", data->getName());
  // the values and their sorted copy in the call's allocator
  std::vector<double, qtk::stl_allocator<double>> values(n, 0.0, qtk::stl_allocator<double>(m_allocator));
  for (std::uint64_t k = 0; k < n; ++k) {
    // One unreadable value ends the call, since the total and therefore every boundary would be
    // wrong without it. The message counts rows from 1.
    if (!valueColumn->get(k, values[k])) {
      const std::string text = "Column " + std::string(valueColumn->getName().data(), valueColumn->getName().size()) +
                               ":get row " + std::to_string(k + 1) + " not success";
      KIB_TRACE(TRACE_KIB_ABCANALYSIS, 1) << text;
      KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", text);
    }
  }
  const double sum = total(values, static_cast<std::uint32_t>(threads), m_allocator);

  qtk::smartptr_handle<KoltCommonObjects::InternalTable> sorted;
  sorted.adopt(data->sort(1, false));
  if (sorted.get() == nullptr) {
    KIB_TRACE(TRACE_KIB_ABCANALYSIS, 1) << "Sort InputDataTab failed.";
    KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Tulm internal error: sort InputDataTab failed.");
  }
  std::vector<double, qtk::stl_allocator<double>> ordered(n, 0.0, qtk::stl_allocator<double>(m_allocator));
  for (std::uint64_t k = 0; k < n; ++k) sorted->getColumn(1)->get(k, ordered[k]);

  // class A, then B, each walk with its own running sum
  std::uint64_t lastA = n - 1, lastB = n - 1;
  // The item that reaches the threshold still belongs to the class. For sorted values 50, 25, 21,
  // 4 (total 100) and shares 0.7, 0.2, 0.1, the sum passes 70 at 75, so lastA is 1. If rounding
  // keeps the sum below the threshold, the initial n - 1 puts every item in A.
  double running = 0.0;
  for (std::uint64_t k = 0; k < n; ++k) {
    running += ordered[k];
    if (running >= m_percentA * sum) {
      lastA = k;
      break;
    }
  }
  // Restarting at zero means the surplus of A is not charged to B. In the same example B needs 20
  // of its own and gets it from 21, so lastB is 2 and the item 4 becomes C.
  running = 0.0;
  for (std::uint64_t j = lastA + 1; j < n; ++j) {
    running += ordered[j];
    if (running >= m_percentB * sum) {
      lastB = j;
      break;
    }
  }
  if (lastA + 1 >= n) lastB = n - 1;
  m_lastA = static_cast<std::uint32_t>(lastA);
  m_lastB = static_cast<std::uint32_t>(lastB);

  auto* classOut = result->getColumn(0);
  auto* idOut = result->getColumn(1);
  const int idType = idOut->getValueType();
  // Stricter than the pattern checked at the start, which also admits an integer class column: the
  // letters written below need a text column.
  if (classOut->getValueType() != KoltTypes::TYPE_STRING ||
      (idType != KoltTypes::TYPE_STRING && idType != KoltTypes::TYPE_INT && idType != KoltTypes::TYPE_FIXED8))
    KIB_RAISE(ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB", result->getName());
  // Both columns are sized before any cell is written, and the IDs come from the sorted table so
  // that they line up with the class boundaries. The first failing step skips all later ones and
  // ends in the error below.
  bool ok = classOut->resize(n) && idOut->resize(n) && sorted->getColumn(0)->writeTo(0, n, *idOut, 0);
  for (std::uint64_t k = 0; ok && k < n; ++k)
    ok = classOut->set(k, std::string_view(k <= lastA ? "A" : (k <= lastB ? "B" : "C")));
  if (!ok) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Writing data failed. Check trace for details.");
  return 0;
}

}  // namespace ZFN_KIB
