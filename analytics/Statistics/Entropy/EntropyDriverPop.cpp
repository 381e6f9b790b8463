#include "Statistics/Entropy/EntropyDriverPop.h"

#include <algorithm>
#include <cmath>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/allocator.h>

#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "services/kibRunItems.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

int KIBEntropyDriverPop::jobCount(bool hasRatio, double ratio, int threadNumber, int workers) {
  const int w = std::max(workers, 1);
  if (hasRatio) {
    if (ratio > 0 && ratio <= 1) return std::max(1, std::min(static_cast<int>(std::ceil(w * ratio)), 15));
    return 1;
  }
  return std::max(1, threadNumber);
}

void KIBEntropyDriverPop::measureColumn(std::size_t c) {
  KIBColumnEntropy& out = m_columns[c];
  const ColumnBase* col = m_data->getColumn(c);
  const int type = col->getValueType();
  if (type != KoltTypes::TYPE_INT && type != KoltTypes::TYPE_STRING && type != KoltTypes::TYPE_TEXT_88) {
    out.name = "NOT_COVERED";
    return;
  }
  out.name.assign(col->getName().data(), col->getName().size());
  if (!m_selected.empty() && std::find(m_selected.begin(), m_selected.end(), out.name) == m_selected.end()) return;
  out.measured = true;
  // The rows in value order (the order of the column's dictionary, which
  // would hold a list of rows for each value) and each distinct value's first
  // row and count: 12 bytes a row at most, asked for before they are taken.
  const std::uint64_t n = col->size64();
  kibRequireMemory(qtk::allocator::global_allocator(), 12.0L * static_cast<long double>(n),
                   "the distinct values of column " + out.name + " (" + std::to_string(n) + " rows)");
  std::vector<std::uint32_t> order;
  order.reserve(n);
  KibCancelCounter poll(std::uint64_t{1} << 16);
  for (std::uint64_t r = 0; r < n; ++r) {
    poll.add(1);
    if (col->isValid(r)) order.push_back(static_cast<std::uint32_t>(r));
  }
  // millions of texts take seconds to order: the comparisons poll too
  std::sort(order.begin(), order.end(), [col, &poll](std::uint32_t a, std::uint32_t b) {
    poll.add(1);
    const int order = col->compareRows(a, b);
    return order != 0 ? order < 0 : a < b;
  });
  const auto startsValue = [&](std::size_t i) { return i == 0 || col->compareRows(order[i - 1], order[i]) != 0; };
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    poll.add(1);
    distinct += startsValue(i) ? 1 : 0;
  }
  out.firstRows.reserve(distinct);
  out.counts.reserve(distinct);
  for (std::size_t i = 0; i < order.size(); ++i) {
    poll.add(1);
    if (startsValue(i)) {
      out.firstRows.push_back(order[i]);
      out.counts.push_back(0);
    }
    ++out.counts.back();
  }
  out.distinct = static_cast<std::uint32_t>(distinct);
  const auto total = static_cast<std::uint64_t>(order.size());
  double h = 0;
  for (std::uint32_t k : out.counts) {
    if (k == 0) continue;
    const double p = static_cast<double>(k) / static_cast<double>(total);
    h -= p * std::log(p);
  }
  out.entropy = h;
}

void KIBEntropyDriverPop::execute() {
  const ColumnBase* names = m_params->getColumnCount() > 0 ? m_params->getColumn(0) : nullptr;
  if (names != nullptr) kibTraceParameterLookup("COLUMN", 3, m_params);
  for (std::uint64_t r = 0; names != nullptr && r < m_params->size64(); ++r) {
    std::string n, v;
    if (names->get(r, n) && n == "COLUMN" && m_params->getColumnCount() > 3 && m_params->getColumn(3)->get(r, v))
      m_selected.push_back(v);
  }
  KibParameters<double> dp(m_params);
  const bool hasRatio = dp.checkItem("THREAD_RATIO");
  double ratio = 0;
  if (hasRatio) {
    dp.registerParameter("THREAD_RATIO", 0.0);
    ratio = dp["THREAD_RATIO"];
  }
  KibParameters<int> ip(m_params);
  ip.registerParameter("THREAD_NUMBER", 1, new btChecker<int>(1, true));
  ip.registerParameter("DISTINCT_VALUE_COUNT_DETAIL", 1, new btChecker<int>(0, true));
  const int threadNumber = ip["THREAD_NUMBER"];
  const int detail = ip["DISTINCT_VALUE_COUNT_DETAIL"];
  const int jobs = jobCount(hasRatio, ratio, threadNumber, getSysNumsCore());
  m_columns.assign(m_data->getColumnCount(), KIBColumnEntropy());

  {
    // The columns claimed one at a time by the job nodes of one named
    // context; nodes beyond the columns find none and end at once.
    KIBSubAllocator sub("KIBEntropyParallelExecutionAllocator");
    // THREAD_NUMBER has no upper bound: the nodes (and the executor's record
    // of each) are asked for before the first is made
    kibRequireJobs(sub, static_cast<std::uint64_t>(jobs), "THREAD_NUMBER " + std::to_string(jobs) + " (the job nodes)");
    kibRunNodes(KibJobTexts{"KIB_ENTROPY_FUNCTION", "EntropyJobNode for KIBEntropyDriverPop."},
                static_cast<std::uint32_t>(jobs), static_cast<std::uint32_t>(m_columns.size()), sub,
                [this](std::uint32_t c) { measureColumn(c); });
  }

  // The detail table holds a row of two texts for every distinct value:
  // about 96 bytes a row in the host's table, asked for before it is written.
  if (detail != 0) {
    std::uint64_t rows = 0;
    for (const KIBColumnEntropy& c : m_columns) rows += c.measured ? c.firstRows.size() : 0;
    kibRequireMemory(qtk::allocator::global_allocator(), 96.0L * static_cast<long double>(rows),
                     "DISTINCT_VALUE_COUNT_DETAIL 1 (" + std::to_string(rows) + " rows of distinct values)");
  }
  // the detail rows of millions of distinct values take a second to write
  KibCancelCounter poll(std::uint64_t{1} << 16);
  std::uint64_t r = 0, d = 0;
  for (const KIBColumnEntropy& c : m_columns) {
    if (!c.measured) continue;
    m_result->getColumn(0)->set(r, std::string_view(c.name));
    m_result->getColumn(1)->set(r, c.entropy);
    m_result->getColumn(2)->set(r, static_cast<std::int32_t>(c.distinct));
    ++r;
    if (detail == 0) continue;
    const ColumnBase* col = m_data->getColumn(static_cast<std::size_t>(&c - m_columns.data()));
    std::string text;
    for (std::size_t i = 0; i < c.firstRows.size(); ++i, ++d) {
      poll.add(1);
      text.clear();
      col->get(c.firstRows[i], text);
      m_detail->getColumn(0)->set(d, std::string_view(c.name));
      m_detail->getColumn(1)->set(d, std::string_view(text));
      m_detail->getColumn(2)->set(d, static_cast<std::int32_t>(c.counts[i]));
    }
  }
}

}  // namespace ZFN_KIB
