/*
 * Computes Kaplan-Meier survival curves for aggregated lifetime rows and compares the groups with
 * a log-rank test. execute checks the tables and parameters, then readGroups sorts the rows and
 * cuts them into groups, estimate turns a group into one record per distinct time, and logRank
 * walks the records of the groups side by side. The shared set of event times links the last two:
 * each estimate call adds to it, so logRank may run only after all groups have been estimated.
 */
#include "SurvAnalysis/KMSurv/KMSurvDriverPop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>
#include <string>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/exception.h>

#include "Utilities/Kits/PolledSort.h"
#include "Utilities/StatisticKernels/PValueCalc.h"
#include "Utilities/Matrix/DenseMatrix.h"
#include "Utilities/Matrix/SVDEigen.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::InternalTable;

namespace {

// Times less than this apart count as one. estimate merges rows by it and logRank finds the record
// of an event time by it, so both must use the same value.
constexpr double kKmTie = 1e-7;

// The rows (records, cells of the log-rank sums) between two polls of the
// cancel: millions of subjects take a good part of a second per pass.
constexpr std::uint64_t kKmPollRows = 65536;

void kmSetCount(KoltCommonObjects::ColumnBase* column, std::uint64_t row, std::uint64_t count) {
  column->set(row, static_cast<std::int64_t>(count));
}

}  // namespace

// One pass over the rows carries n (subjects still at risk), the survival product S and the
// Greenwood sum G from one time to the next. The rows must be in ascending time order, as
// readGroups leaves them, because equal times are looked for only among neighbours.
void KMSurvDriverPop::estimate(Group& group, std::int32_t eventIndicator, double z, EventTimes& eventTimes) {
  std::uint64_t n = 0;
  for (std::uint64_t c : group.counts) n += c;
  double S = 1.0, G = 0.0;
  // the record list gets its room (at most one record per row) before the walk
  group.estimates.clear();
  try {
    group.estimates.reserve(group.times.size());
  } catch (const std::bad_alloc&) {
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Failed to initialize estimates vector");
  } catch (const qtk::bad_alloc&) {
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Failed to initialize estimates vector");
  }
  KibCancelCounter polls(kKmPollRows);
  for (std::size_t i = 0; i < group.times.size();) {
    polls.add(1);
    const double t0 = group.times[i];
    std::uint64_t d = 0, w = 0;
    // the run takes its first row, and every following row within the tie
    // distance of its time
    std::size_t j = i;
    // The first row is taken without the distance test: an infinite time minus itself is NaN, the
    // test fails, and a plain while loop would never advance. The distance is measured from the
    // first row of the run, so times 0, 0.6e-7 and 1.2e-7 give two records, at 0 and at 1.2e-7.
    do {
      (group.statuses[j] == eventIndicator ? d : w) += group.counts[j];
      ++j;
    } while (j < group.times.size() && std::fabs(group.times[j] - t0) < kKmTie);
    SurvEstimates rec;
    rec.groupId = group.id;
    rec.time = t0;
    rec.atRisk = n;
    rec.events = d;
    rec.censored = w;
    const double nd = static_cast<double>(n), dd = static_cast<double>(d);
    // With 10 at risk and 2 events, G grows by 2 / (10 * 8) = 0.025, S becomes 0.8 and the
    // standard error 0.8 * sqrt(0.025) = 0.126. If all those at risk have the event, the term
    // would divide by zero, so the other branch sets S to 0 and leaves the error and bounds at -1.
    if (d < n) {
      G += dd / (nd * (nd - dd));
      S *= 1.0 - dd / nd;
      rec.survivalSE = S * std::sqrt(G);
      // Neither S = 0 nor S = 1 has a finite log(-log(S)), so near both ends the bounds stay at
      // -1.
      if (!(S < 1e-7 || std::fabs(S - 1.0) < 1e-7)) {
        const double sigma = std::sqrt(G) / std::log(S);
        const double ll = std::log(-std::log(S));
        // sigma is negative because log(S) is, so subtracting z * sigma gives the lower bound. The
        // log-log scale keeps both bounds between 0 and 1: S = 0.8, G = 0.025 and z = 1.96 give
        // about 0.409 and 0.946.
        rec.lowerBound = std::exp(-std::exp(ll - z * sigma));
        rec.upperBound = std::exp(-std::exp(ll + z * sigma));
      }
    } else {
      S = 0.0;
    }
    rec.survival = S;
    group.estimates.push_back(rec);
    if (d > 0) eventTimes.insert(t0);
    // Subjects censored at this time leave only now, so they still counted as at risk for its
    // events.
    n -= d + w;
    i = j;
  }
}

KMSurvDriverPop::LogRank KMSurvDriverPop::logRank(const Groups& groups, const EventTimes& eventTimes,
                                                  qtk::allocator& alloc) {
  const std::size_t k = groups.size();
  // the covariance of the first k - 1 groups, its pseudo-inverse and the
  // per-group sums
  const long double km1 = static_cast<long double>(k - 1);
  kibRequireMemory(alloc, 8.0L * (2.0L * km1 * km1 + 3.0L * km1 + 13.0L * static_cast<long double>(k)),
                   "the log-rank covariance of " + std::to_string(k) + " groups");
  LogRank out(alloc);
  out.total.assign(k, 0);
  out.observed.assign(k, 0.0);
  out.expected.assign(k, 0.0);
  out.statistic.assign(k, 0.0);
  qtk::vector<double> U(k, 0.0, alloc), V(k, 0.0, alloc);
  qtk::vector<std::size_t> cursor(k, 0, alloc);
  qtk::vector<double> risk(k, 0.0, alloc), nk(k, 0.0, alloc), dk(k, 0.0, alloc);
  for (std::size_t g = 0; g < k; ++g) {
    for (std::uint64_t c : groups[g].counts) out.total[g] += c;
    risk[g] = static_cast<double>(out.total[g]);
  }
  qtk::vector<double> covCells((k - 1) * (k - 1), 0.0, alloc);
  DenseMatrixRM cov(covCells.data(), k - 1, k - 1);
  KibCancelCounter polls(kKmPollRows);
  for (double t : eventTimes) {
    polls.add(2 * k + (k > 1 ? (k - 1) * (k - 1) : 0));
    double N = 0.0, D = 0.0;
    for (std::size_t g = 0; g < k; ++g) {
      const auto& recs = groups[g].estimates;
      std::size_t& c = cursor[g];
      // Passes the records before t that hold only censored subjects, so that risk[g] is what is
      // left after them. A record with events stops the loop, because its own time is in
      // eventTimes and the match below takes it.
      while (c < recs.size() && recs[c].events == 0 && recs[c].time <= t - kKmTie) {
        risk[g] = static_cast<double>(recs[c].atRisk - recs[c].censored);
        ++c;
      }
      if (c < recs.size() && std::fabs(recs[c].time - t) < kKmTie) {
        nk[g] = static_cast<double>(recs[c].atRisk);
        dk[g] = static_cast<double>(recs[c].events);
        risk[g] = static_cast<double>(recs[c].atRisk - recs[c].events - recs[c].censored);
        ++c;
      } else {
        nk[g] = risk[g];
        dk[g] = 0.0;
      }
      N += nk[g];
      D += dk[g];
    }
    for (std::size_t g = 0; g < k; ++g) {
      // The D events are shared out by the numbers at risk. With N = 10, D = 2 and 4 at risk in a
      // group, e = 0.8, f = 16 / 900 = 0.0178 and V grows by 4 * 0.0178 * 6 = 0.427.
      const double e = nk[g] * D / N;
      out.observed[g] += dk[g];
      out.expected[g] += e;
      U[g] += dk[g] - e;
    }
    // A single subject at risk adds no variance and would divide by N - 1 = 0. The observed and
    // expected sums above must still take this time, so only the covariance is skipped.
    if (!(N > 1.0)) continue;
    const double f = D * (N - D) / (N * N * (N - 1.0));
    for (std::size_t g = 0; g < k; ++g) V[g] += nk[g] * f * (N - nk[g]);
    for (std::size_t i = 0; i + 1 < k; ++i)
      for (std::size_t j = 0; j + 1 < k; ++j)
        if (i != j) cov(i, j) -= nk[i] * nk[j] * f;
  }
  for (std::size_t g = 0; g < k; ++g) {
    // a plain quotient: a group never at risk at an event time (V = 0) gets a
    // value that is not finite
    out.statistic[g] = U[g] * U[g] / V[g];
    if (g + 1 < k) cov(g, g) = V[g];
  }
  // chi^2 = u W u' with W the pseudo-inverse of the covariance of the first
  // k - 1 groups
  qtk::vector<double> wCells((k - 1) * (k - 1), 0.0, alloc), row(k - 1, 0.0, alloc), rowW(k - 1, 0.0, alloc);
  double chiCell = 0.0;
  DenseMatrixRM W(wCells.data(), k - 1, k - 1);
  {
    // The U of all groups sum to zero, so the last group adds no information and is left out. The
    // pseudo-inverse also copes with a singular covariance, which a plain inverse could not.
    const SVDEigen<DenseMatrixRM> svd(cov);
    svd.matrixInverse(W);
  }
  DenseMatrixRM u(row.data(), 1, k - 1), uW(rowW.data(), 1, k - 1), chi(&chiCell, 1, 1);
  for (std::size_t g = 0; g + 1 < k; ++g) u(0, g) = U[g];
  uW.matrixProduct(u, W);
  // Views the same cells as u, as a column instead of a row, so the transpose needs no copy.
  DenseMatrixRM ut(row.data(), k - 1, 1);
  chi.matrixProduct(uW, ut);
  out.chiSquared = chiCell;
  out.pValue = STAT::pvalueChisqDist(std::max(out.chiSquared, 0.0), static_cast<std::uint32_t>(k - 1));
  return out;
}

// Sorting lets one pass cut the groups: a new one opens where the group value differs from that of
// the row before. An integer group keeps its value as id, while text groups are numbered 0, 1, 2
// in sorted order and labels holds their text.
KMSurvDriverPop::Groups KMSurvDriverPop::readGroups(std::int32_t eventIndicator, Labels& labels, bool& integerGroups,
                                                    qtk::allocator& alloc) const {
  impl_kib::checkNulls(m_data);
  // The rows by group, then by time (rows in their order among equals), in a
  // sort that polls: millions of subjects take seconds to order.
  const KoltCommonObjects::ColumnBase& groupColumn = *m_data->getColumn(3);
  const KoltCommonObjects::ColumnBase& timeColumn = *m_data->getColumn(0);
  // Asked for first: the order and the sort's second copy of it (4 bytes a
  // row each), then the groups' times, statuses and counts (20 a row).
  const std::uint64_t n = m_data->size64();
  kibRequireMemory(alloc, 28.0L * static_cast<long double>(n),
                   "the subjects of table DATA in group and time order (" + std::to_string(n) + " rows)");
  qtk::vector<std::uint32_t> order(n, 0, qtk::stl_allocator<std::uint32_t>(alloc));
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  polledSort(order, [&](std::uint32_t a, std::uint32_t b) {
    if (const int c = groupColumn.compareRows(a, b)) return c < 0;
    if (const int c = timeColumn.compareRows(a, b)) return c < 0;
    return a < b;
  });
  integerGroups = KoltTypes::isIntegerCode(m_data->getColumn(3)->getValueType());
  Groups groups(alloc);
  bool anyEvent = false;
  std::string text, previous;
  std::int32_t previousId = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k % kKmPollRows == 0) kibPollCancel();
    const std::uint32_t r = order[k];
    double time = 0.0;
    std::int32_t status = 0, count = 0;
    m_data->getColumn(0)->get(r, time);
    m_data->getColumn(1)->get(r, status);
    m_data->getColumn(2)->get(r, count);
    // A NaN time cannot be ordered: refused, naming the cell. A censored
    // subject at an infinite time sorts first or last in its group and is
    // taken; an event at an infinite time, or a second row at the same one
    // (no tie run can hold it), is refused below.
    if (std::isnan(time)) raiseNonFiniteCell(*m_data, 0, r, time);
    // A negative count would wrap to a huge unsigned value at the cast below. Zero is refused too,
    // so each record has at least one subject at risk.
    if (count <= 0) KIB_RAISE(ERR_KIB_SURVANALYSIS_INVALID_OCCURNUM);
    anyEvent = anyEvent || status == eventIndicator;
    bool opens = k == 0;
    std::int32_t id = 0;
    if (integerGroups) {
      m_data->getColumn(3)->get(r, id);
      opens = opens || id != previousId;
      previousId = id;
    } else {
      m_data->getColumn(3)->get(r, text);
      opens = opens || text != previous;
      previous = text;
      id = opens ? static_cast<std::int32_t>(groups.size()) : groups.back().id;
      if (opens) labels.emplace(id, text);
    }
    if (opens) {
      groups.emplace_back(alloc);
      groups.back().id = id;
    }
    Group& g = groups.back();
    if (std::isinf(time) && (status == eventIndicator || (!g.times.empty() && g.times.back() == time)))
      raiseNonFiniteCell(*m_data, 0, r, time);
    g.times.push_back(time);
    g.statuses.push_back(status);
    g.counts.push_back(static_cast<std::uint64_t>(count));
  }
  // Tested over all groups together, so a group without events is accepted as long as another has
  // one.
  if (!anyEvent) KIB_RAISE(ERR_KIB_SURVANALYSIS_NONEVENT_OCCUR);
  return groups;
}

void KMSurvDriverPop::writeGroupValue(Table* table, std::uint64_t row, std::int32_t id, bool integerGroups,
                                      const Labels& labels) const {
  if (integerGroups)
    table->getColumn(0)->set(row, id);
  else
    table->getColumn(0)->set(row, std::string_view(labels.at(id)));
}

void KMSurvDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_KMSURV, 3) << "KMSurvDriverPop: Begin TableTypeChecker()";
  TableVerifier v("[Id]II[IS]");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("[IS][Id]IIdddd");
  v.verify(m_estimates);
  v.setRegExp("[IS]IIdd");
  v.verify(m_logRankGroups);
  v.setRegExp("Sd");
  v.verify(m_logRankTest);
  KIB_TRACE(TRACE_KIB_KMSURV, 3) << "KMSurvDriverPop: End TableTypeChecker()";
  if (m_data->size64() == 0) return;
  KIBSubAllocator sub("KIB_KMSurv");
  KibParameters<int> ip(m_params);
  ip.registerParameter("EVENT_INDICATOR", 1, new btChecker<int>(0, true));
  KibParameters<double> dp(m_params);
  dp.registerParameter("CONF_LEVEL", 0.95, new rangeChecker<double>(0.0, 1.0, false, false));
  const std::int32_t eventIndicator = ip["EVENT_INDICATOR"];
  const double confLevel = dp["CONF_LEVEL"];

  Labels labels{qtk::stl_allocator<Labels::value_type>(sub.get())};
  bool integerGroups = true;
  Groups groups = readGroups(eventIndicator, labels, integerGroups, sub.get());
  std::uint64_t all = 0;
  for (const Group& g : groups)
    for (std::uint64_t c : g.counts) all += c;
  // This one check covers the count columns, since no count written exceeds the total. Two rows of
  // 2,000,000,000 each fit the 32-bit input but add up to more than 2,147,483,647, and are refused
  // before any output is written.
  if (all > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    KIB_RAISE(ERR_KIB_INVALID_VALUE, "VAL", std::to_string(all), "MSG",
              "the subject count does not fit the integer output columns");
  // The interval is two-sided: a level of 0.95 takes the quantile at 0.975, about 1.96.
  const double z = STAT::normalQuantile((1.0 + confLevel) / 2.0);
  EventTimes eventTimes{qtk::stl_allocator<double>(sub.get())};
  for (Group& g : groups) {
    kibPollCancel();
    estimate(g, eventIndicator, z, eventTimes);
  }

  if (groups.size() > 1) {
    const LogRank lr = logRank(groups, eventTimes, sub.get());
    const std::pair<const char*, double> rows[] = {
        {"chiSqr", lr.chiSquared}, {"df", static_cast<double>(groups.size() - 1)}, {"p-value", lr.pValue}};
    for (std::size_t r = 0; r < 3; ++r) {
      m_logRankTest->getColumn(0)->set(r, std::string_view(rows[r].first));
      m_logRankTest->getColumn(1)->set(r, rows[r].second);
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (g % kKmPollRows == 0) kibPollCancel();
      writeGroupValue(m_logRankGroups, g, groups[g].id, integerGroups, labels);
      kmSetCount(m_logRankGroups->getColumn(1), g, lr.total[g]);
      kmSetCount(m_logRankGroups->getColumn(2), g, static_cast<std::uint64_t>(lr.observed[g]));
      m_logRankGroups->getColumn(3)->set(g, lr.expected[g]);
      m_logRankGroups->getColumn(4)->set(g, lr.statistic[g]);
    }
  }
  std::uint64_t row = 0;
  KibCancelCounter written(kKmPollRows);
  for (const Group& g : groups)
    for (const SurvEstimates& e : g.estimates) {
      written.add(1);
      // Times with only censored subjects get no row; their effect shows in the at-risk count of
      // the next one. row advances only for rows written, so the output has no gaps.
      if (e.events == 0) continue;
      writeGroupValue(m_estimates, row, g.id, integerGroups, labels);
      m_estimates->getColumn(1)->set(row, e.time);
      kmSetCount(m_estimates->getColumn(2), row, e.atRisk);
      kmSetCount(m_estimates->getColumn(3), row, e.events);
      m_estimates->getColumn(4)->set(row, e.survival);
      auto optional = [&](std::size_t c, double v, bool present) {
        if (present)
          m_estimates->getColumn(c)->set(row, v);
        else
          m_estimates->getColumn(c)->setNull(row);
      };
      // Where the last subjects at risk all have the event, the error and both bounds are still -1
      // and become NULL.
      optional(5, e.survivalSE, e.survivalSE > 0);
      optional(6, e.lowerBound, !(e.lowerBound < 0));
      optional(7, e.upperBound, !(e.upperBound < 0));
      ++row;
    }
}

}  // namespace ZFN_KIB
