/*
 * Runs a one-way analysis of variance on label and value rows, then compares each pair of groups
 * that have values. Rows are gathered by label, the values are shifted by the grand mean, and the
 * sums of squares lead to F, its p-value and the pairwise rows. `groups` and `values` share one
 * index, given by the first appearance of a label, and must grow together. Output tables are
 * written only after the calculations, so a raise during these leaves them untouched.
 */
#include "Statistics/Anova/OneWayAnova.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/containers.h>

#include "services/KIBTableTypeVerifier.h"
#include "Statistics/Anova/MultiCompare.h"
#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"
#include "Utilities/StatisticKernels/PValueCalc.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace ZFN_KIB {

using statio::setFinite;
using statio::sizeColumns;

namespace {

// `mean` is relative to the grand mean from its calculation until the pairs are done, and only
// then shifted back. `mean` is NaN for a group without values, `sd` for one with fewer than two.
struct GroupStat {
  std::string group;
  std::uint32_t valid = 0;
  double mean = 0;
  double sd = 0;
};

}  // namespace

void runOneWayAnova(InternalTable* data, InternalTable* params, InternalTable* stats, InternalTable* anova,
                    InternalTable* multi) {
  KIBSubAllocator sub("KIBOneWayAnova");
  TableVerifier v("[IS][Id]");
  v.verify(data);
  v.setRegExp("SIdS");
  v.verify(params);
  v.setRegExp("[S][I][d][d]");
  v.verify(stats);
  v.setRegExp("[S][d][d][d][d][d]");
  v.verify(anova);
  v.setRegExp("[S][S][d][d][d][d][d]");
  v.verify(multi);
  if (data->getColumnCount() == 0 || data->size64() == 0)
    KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", statio::tableLabel(data));
  KibParameters<int> ip(params);
  // The range matches the method codes of multiCompareCritical and multiCompareP, where 4 is
  // handled by the final, unadjusted branch.
  ip.registerParameter("MULTCOMP_METHOD", 0, new rangeChecker<int>(0, 4, true, true));
  const int method = ip["MULTCOMP_METHOD"];
  KibParameters<double> dp(params);
  dp.registerParameter("SIGNIFICANCE_LEVEL", 0.05, new rangeChecker<double>(0.0, 1.0, false, false));
  const double alpha = dp["SIGNIFICANCE_LEVEL"];

  // the group statistics, each group's values and the label map, in the
  // run's allocator
  qtk::vector<GroupStat> groups(sub.get());
  using Values = std::vector<double, qtk::stl_allocator<double>>;
  std::vector<Values, qtk::stl_allocator<Values>> values{qtk::stl_allocator<Values>(sub.get())};
  using Index =
      std::map<std::string, std::size_t, std::less<>, qtk::stl_allocator<std::pair<const std::string, std::size_t>>>;
  Index index{Index::key_compare(), Index::allocator_type(sub.get())};
  const ColumnBase* gcol = data->getColumn(0);
  const ColumnBase* vcol = data->getColumn(1);
  for (std::uint64_t r = 0; r < data->size64(); ++r) {
    std::string label;
    // A row without a label is dropped, its value included, and counts towards no group or total.
    if (r >= gcol->size64() || gcol->isNull(r) || !gcol->get(r, label)) continue;
    auto it = index.find(label);
    if (it == index.end()) {
      // groups.size() is read before the push_back, so the stored index is the position the new
      // group is about to take.
      it = index.emplace(label, groups.size()).first;
      groups.push_back({label, 0, 0, 0});
      values.emplace_back(qtk::stl_allocator<double>(sub.get()));
    }
    double x = 0;
    // The label is registered even when its value is NULL, so a group with only NULL values still
    // gets a row in the statistics with a count of 0.
    if (r < vcol->size64() && !vcol->isNull(r) && vcol->get(r, x)) values[it->second].push_back(x);
  }

  // Sums, counts and the data checks.
  std::uint64_t N = 0;
  int K = 0;
  double grand = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    groups[g].valid = static_cast<std::uint32_t>(values[g].size());
    // K counts only groups with values and can be smaller than groups.size(); the degrees of
    // freedom and the comparisons rest on K.
    if (values[g].empty()) continue;
    double s = 0;
    if (!STAT::statParallelSum(values[g].data(), values[g].data() + values[g].size(), sub.get(), 1, s))
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "calculate group sum failed.");
    N += values[g].size();
    ++K;
    grand += s;
  }
  if (N == 0) KIB_RAISE(ERR_KIB_ANOVAONEWAY_ERR, "ERROR", "there is no valid (non-null) sample.");
  if (K < 2)
    KIB_RAISE(ERR_KIB_ANOVAONEWAY_ERR, "ERROR",
              "there should be at least 2 valid (contain at least one valid (non-null) sample) groups.");
  // N - K becomes the error degrees of freedom, an unsigned number and a divisor. Three groups of
  // one value each would give 0.
  if (static_cast<std::uint64_t>(K) >= N)
    KIB_RAISE(ERR_KIB_ANOVAONEWAY_ERR, "ERROR",
              "number of valid (non-null) sample should be larger than number of valid (contain at least one "
              "valid sample) group.");
  const double gbar = grand / static_cast<double>(N);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double weighted = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (values[g].empty()) {
      groups[g].mean = nan;
      groups[g].sd = nan;
      continue;
    }
    // The shift leaves the sums of squares unchanged in exact arithmetic, but loses less precision
    // when the values are large compared with their spread.
    for (double& x : values[g]) x -= gbar;
    if (!STAT::statParallelMean(values[g].data(), values[g].data() + values[g].size(), sub.get(), 1, groups[g].mean))
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "calculate group mean failed.");
    weighted += values[g].size() * groups[g].mean;
  }
  // This is 0 apart from rounding; subtracting it below keeps that remainder out of the group sum
  // of squares.
  const double mbar = weighted / static_cast<double>(N);
  double ssGroup = 0, ssError = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (values[g].empty()) continue;
    const double n = static_cast<double>(values[g].size());
    // For groups {1, 3} and {5, 7} the grand mean is 4 and the shifted means are -2 and 2, so
    // ssGroup is 16 and ssError is 2 + 2 = 4. With 1 and 2 degrees of freedom F is 16 / 2 = 8.
    ssGroup += n * (groups[g].mean - mbar) * (groups[g].mean - mbar);
    double ss = 0;
    if (!STAT::statParallelSquaredSum(values[g].data(), values[g].data() + values[g].size(), sub.get(), 1,
                                      groups[g].mean, ss))
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "calculate sum of square failed.");
    ssError += ss;
    // A single value has no spread to estimate, and n - 1 would divide by zero.
    groups[g].sd = values[g].size() > 1 ? std::sqrt(ss / (n - 1)) : nan;
  }
  const int dfGroup = K - 1;
  const auto dfError = static_cast<std::uint32_t>(N - static_cast<std::uint64_t>(K));
  const double ssTotal = ssGroup + ssError;
  const double msGroup = ssGroup / dfGroup;
  const double msError = ssError / dfError;
  const double F = msGroup / msError;
  // No spread within the groups and some between them makes F infinite: the
  // F probability refuses it and the call fails, nothing written.
  double p = nan;
  // When all values are equal, F is 0 / 0 = NaN; the probability call is skipped and p stays NaN.
  if (!std::isnan(F)) p = STAT::pvalueFdist(F, static_cast<std::uint32_t>(dfGroup), dfError);

  // Maps the 0 to K - 1 numbering of the compared groups to positions in `groups`, stepping over
  // groups without values.
  qtk::vector<std::size_t> valid(sub.get());
  for (std::size_t g = 0; g < groups.size(); ++g)
    if (!values[g].empty()) valid.push_back(g);
  // the (K - 1) K / 2 comparison rows, asked for first
  const std::size_t pairs = static_cast<std::size_t>(K) * (K - 1) / 2;
  // The row count grows with the square of K: 1000 groups need 499500 rows.
  kibRequireMemory(sub.get(), static_cast<long double>(pairs) * sizeof(MultiCompareRow),
                   "the comparisons of " + std::to_string(K) + " groups");
  qtk::vector<MultiCompareRow> rows(pairs, MultiCompareRow{}, sub.get());
  // One critical value serves all pairs, as it depends on K and the error degrees of freedom but
  // not on the sizes of the two groups.
  const double critical = multiCompareCritical(method, K, dfError, alpha);
  std::size_t r = 0;
  // Each pair appears once, in order of first appearance: for K = 3 the rows are 0-1, 0-2 and 1-2,
  // which fills `rows` exactly.
  for (std::size_t a = 0; a < valid.size(); ++a)
    for (std::size_t b = a + 1; b < valid.size(); ++b, ++r) {
      const GroupStat& ga = groups[valid[a]];
      const GroupStat& gb = groups[valid[b]];
      // In the example above this is sqrt((1/2 + 1/2) * 2) = 1.414, so t is -4 / 1.414 = -2.83,
      // whose square is F.
      const double se = std::sqrt((1.0 / ga.valid + 1.0 / gb.valid) * msError);
      fillCompareRow(rows[r], ga.group, gb.group, ga.mean, gb.mean, se, critical, method, K, dfError);
    }
  // The comparisons need only differences, which the shift does not affect, so the real means are
  // restored after them.
  for (std::size_t g : valid) groups[g].mean += gbar;
  // "Total" has no entry in `values`, so it may be added only after the last loop that uses both
  // lists with one index.
  groups.push_back({"Total", static_cast<std::uint32_t>(N), gbar, std::sqrt(ssTotal / (N - 1.0))});

  // Outputs.
  sizeColumns(stats, groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    stats->getColumn(0)->set(g, std::string_view(groups[g].group));
    stats->getColumn(1)->set(g, static_cast<std::int32_t>(groups[g].valid));
    setFinite(stats->getColumn(2), g, groups[g].mean);
    setFinite(stats->getColumn(3), g, groups[g].sd);
  }
  sizeColumns(anova, 3);
  const char* sources[3] = {"Group", "Error", "Total"};
  const double ss[3] = {ssGroup, ssError, ssTotal};
  const double df[3] = {static_cast<double>(dfGroup), static_cast<double>(dfError), static_cast<double>(N - 1)};
  for (std::size_t i = 0; i < 3; ++i) {
    anova->getColumn(0)->set(i, sources[i]);
    anova->getColumn(1)->set(i, ss[i]);
    anova->getColumn(2)->set(i, df[i]);
  }
  // The "Total" row gets no mean square, and F and p stand only in the "Group" row.
  setFinite(anova->getColumn(3), 0, msGroup);
  setFinite(anova->getColumn(3), 1, msError);
  setFinite(anova->getColumn(4), 0, F);
  setFinite(anova->getColumn(5), 0, p);
  writeCompareRows(multi, rows);
}

}  // namespace ZFN_KIB
