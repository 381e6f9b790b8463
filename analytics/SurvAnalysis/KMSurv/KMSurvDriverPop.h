// KMSURV and KMSURV_ANY: Kaplan-Meier estimates of aggregated lifetime data
// (time, status, count, group) per group, with Greenwood standard errors and
// log-log confidence intervals, and the log-rank test of the groups when
// there are several. Counts are summed in 64 bits; a NULL cell is refused.
// The groups, their records, the event times, the group labels and the
// log-rank sums and matrices live in the call's KIB_KMSurv allocator.
#pragma once

#include <cstdint>
#include <string>

#include <qtk/containers.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

// One distinct time of one group.
struct SurvEstimates {
  std::int32_t groupId = 0;
  double time = 0.0;
  std::uint64_t atRisk = 0;
  std::uint64_t events = 0;
  std::uint64_t censored = 0;
  double survival = 1.0;
  double survivalSE = -1.0;  // -1: not available
  double lowerBound = -1.0;
  double upperBound = -1.0;
};

class KMSurvDriverPop {
public:
  using Table = KoltCommonObjects::InternalTable;
  KMSurvDriverPop(Table* data, Table* params, Table* estimates, Table* logRankGroups, Table* logRankTest)
      : m_data(data),
        m_params(params),
        m_estimates(estimates),
        m_logRankGroups(logRankGroups),
        m_logRankTest(logRankTest) {}

  void execute();

  // The rows of one group in time order, in the call's allocator.
  struct Group {
    explicit Group(qtk::allocator& alloc) : times(alloc), statuses(alloc), counts(alloc), estimates(alloc) {}
    std::int32_t id = 0;
    qtk::vector<double> times;
    qtk::vector<std::int32_t> statuses;
    qtk::vector<std::uint64_t> counts;
    qtk::vector<SurvEstimates> estimates;
  };
  using Groups = qtk::vector<Group>;
  using EventTimes = qtk_adp::set<double>;
  using Labels = qtk_adp::map<std::int32_t, std::string>;

  // Product-limit estimate of one group; event times go into eventTimes.
  static void estimate(Group& group, std::int32_t eventIndicator, double z, EventTimes& eventTimes);

  // Log-rank statistics of k > 1 groups: per group the total count, the
  // observed and expected events and U^2 / V (not finite for V = 0); the test
  // statistic and its p-value with k - 1 degrees of freedom.
  struct LogRank {
    explicit LogRank(qtk::allocator& alloc) : total(alloc), observed(alloc), expected(alloc), statistic(alloc) {}
    qtk::vector<std::uint64_t> total;
    qtk::vector<double> observed, expected, statistic;
    double chiSquared = 0.0;
    double pValue = 1.0;
  };
  // The k - 1 by k - 1 covariance and its pseudo-inverse are asked of
  // `alloc` before they are taken.
  static LogRank logRank(const Groups& groups, const EventTimes& eventTimes, qtk::allocator& alloc);

private:
  Groups readGroups(std::int32_t eventIndicator, Labels& labels, bool& integerGroups, qtk::allocator& alloc) const;
  void writeGroupValue(Table* table, std::uint64_t row, std::int32_t id, bool integerGroups,
                       const Labels& labels) const;

  Table* m_data;
  Table* m_params;
  Table* m_estimates;
  Table* m_logRankGroups;
  Table* m_logRankTest;
};

}  // namespace ZFN_KIB
