// The MASSIVE_ forms of the time-series tests and of change-point detection:
// every group's rows equal a single run on that group's rows, and a group
// whose input is refused becomes an error row while the others go on.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/JobCapture.h"
#include "EntryTestSupport.h"
#include "frame/KIBObj.h"

namespace time_series_massive_test {

using namespace kibtest;

namespace {

// A table with a leading group column over the given per-group tables (all of
// one layout): the groups' rows one after the other.
TableHandle grouped(const std::string& name, const std::vector<std::pair<std::string, TableHandle>>& parts,
                    int groupType = 83) {
  // The column layout comes from the first part, so parts must not be empty and the other tables
  // must match it. A part without rows adds nothing, and its group does not appear at all.
  const TableHandle& first = parts.front().second;
  std::vector<Col> cols{{"GROUP", groupType, {}}};
  for (std::size_t c = 0; c < first->getColumnCount(); ++c)
    cols.push_back({std::string(first->getColumn(c)->getName()), first->getColumn(c)->getValueType(), {}});
  for (const auto& [group, t] : parts)
    for (std::uint64_t r = 0; r < t->size64(); ++r) {
      // The id is stored as text whatever the group type; for an integer group column (73) the
      // caller passes digits such as "1". Source column c lands in column c + 1, after the group.
      cols[0].cells.push_back(group);
      for (std::size_t c = 0; c < t->getColumnCount(); ++c) {
        const auto* col = t->getColumn(c);
        // Nulls are tested before any value is read, so they stay null in the combined table
        // instead of turning into a number or an empty text.
        if (col->isNull(r))
          cols[c + 1].cells.push_back(Cell());
        else if (col->getValueType() == 83)
          cols[c + 1].cells.push_back(textAt(t.get(), c, r));
        else if (col->getValueType() == 73)
          cols[c + 1].cells.push_back(static_cast<int>(doubleAt(t, c, r)));
        else
          cols[c + 1].cells.push_back(doubleAt(t, c, r));
      }
    }
  return makeTable(name, cols);
}

// Group, time stamp, error code and message. The helpers below rely on this order: column 0 for
// the group, column 3 for the message, and column 1 left out where runs are compared.
TableHandle errorTable() {
  return makeTable("ErrorMsgTBL", {{"G", 83, {}}, {"T", 83, {}}, {"E", 73, {}}, {"M", 83, {}}});
}

// The rows of a result table as texts, per group (column 0 the group).
std::map<std::string, std::vector<std::string>> rowsByGroup(const TableHandle& t) {
  // Row order is kept within a group, while the order of the groups among each other is lost. A
  // group without rows has no key: at() throws for it and count() gives 0.
  std::map<std::string, std::vector<std::string>> out;
  for (std::uint64_t r = 0; r < t->size64(); ++r) {
    std::string row;
    // Starts after the group column, so the text equals what rowsOf() gives for a single run's
    // table. The bar after each cell keeps "1", "23" apart from "12", "3".
    for (std::size_t c = 1; c < t->getColumnCount(); ++c) row += textAt(t.get(), c, r) + "|";
    out[textAt(t.get(), 0, r)].push_back(row);
  }
  return out;
}

// Covers every column, for single-run tables without a group column and for comparing whole
// outputs including the order of the groups.
std::vector<std::string> rowsOf(const TableHandle& t) {
  std::vector<std::string> out;
  for (std::uint64_t r = 0; r < t->size64(); ++r) {
    std::string row;
    for (std::size_t c = 0; c < t->getColumnCount(); ++c) row += textAt(t.get(), c, r) + "|";
    out.push_back(row);
  }
  return out;
}

// Ids count from 1 in steps of 1, so each group's series starts again at id 1 once the tables are
// joined.
TableHandle series(const std::vector<double>& v) {
  Col id{"ID", 73, {}}, val{"VALUE", 100, {}};
  for (std::size_t i = 0; i < v.size(); ++i) {
    id.cells.push_back(static_cast<int>(i + 1));
    val.cells.push_back(v[i]);
  }
  return makeTable("DATA", {id, val});
}

// A cycle of length p and height a around shift, with a weak upward trend. The cosine of t squared
// acts as noise but is the same on each run, so grouped and single calls see identical values. p
// must not be 0.
std::vector<double> wave(std::size_t n, double a, std::size_t p, double shift) {
  std::vector<double> v(n);
  for (std::size_t t = 0; t < n; ++t)
    v[t] = shift + a * std::sin(6.283185307179586 * t / p) + 0.3 * std::cos(2.1 * t * t) + 0.02 * t;
  return v;
}

// G1 and G2 have different lengths, levels and cycles, so rows mixed up between groups would show.
// G3 has a single value and serves as the refused group in the tests below.
const std::vector<std::pair<std::string, std::vector<double>>> kGroups{
    {"G1", wave(36, 2.0, 6, 10)}, {"G2", wave(50, 0.5, 5, -3)}, {"G3", {4.0}}};

// Each row pairs a group with one parameter. Of the integer, double and text columns a parameter
// normally fills one; the others are given as {} by the callers.
TableHandle groupedParams(std::vector<std::pair<std::string, ParamRow>> rows) {
  Col g{"GROUP", 83, {}}, n{"NAME", 83, {}}, i{"I", 73, {}}, d{"D", 100, {}}, s{"S", 83, {}};
  for (auto& [group, r] : rows) {
    g.cells.push_back(group);
    n.cells.push_back(r.name);
    i.cells.push_back(r.i);
    d.cells.push_back(r.d);
    s.cells.push_back(r.s);
  }
  return makeTable("ARGS", {g, n, i, d, s});
}

void expectOneErrorRow(const TableHandle& errors, const std::string& group, const std::string& text) {
  // Exactly one row: this also fails if a good group was refused or the same group was reported
  // twice. ASSERT keeps the reads below off an empty table.
  ASSERT_EQ(errors->size64(), 1u);
  EXPECT_EQ(textAt(errors.get(), 0, 0), group);
  EXPECT_NE(textAt(errors.get(), 3, 0).find(text), std::string::npos) << textAt(errors.get(), 3, 0);
}

}  // namespace

TEST(TimeSeriesMassive, WhiteNoiseEqualsSingleRuns) {
  CKIB kib;
  std::vector<std::pair<std::string, TableHandle>> parts;
  for (const auto& [g, v] : kGroups) parts.emplace_back(g, series(v));
  TableHandle result = makeTable("result", {{"G", 83, {}}, {"NAME", 83, {}}, {"VALUE", 100, {}}}),
              errors = errorTable();
  // Only G2 sets LAG, so the test also shows that a group's parameter reaches that group and
  // leaves G1 on its defaults.
  const TableHandle args = groupedParams({{"G2", {"LAG", 3, {}, {}}}});
  ASSERT_EQ(nonFatal([&] { kib.MASSIVE_WHITENOISETEST(grouped("data", parts), args, result, errors); }), "<none>");
  const auto byGroup = rowsByGroup(result);
  for (const auto& [g, v] : kGroups) {
    if (g == "G3") continue;
    TableHandle single = makeTable("S", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
    // The single run must get the same parameters as its group had, otherwise the rows could
    // differ for a reason unrelated to grouping.
    const auto p = g == "G2" ? makeParams({{"LAG", 3, {}, {}}}) : makeParams({});
    ASSERT_EQ(nonFatal([&] { kib.WHITENOISETEST(series(v), p, single); }), "<none>");
    EXPECT_EQ(byGroup.at(g), rowsOf(single)) << g;
  }
  expectOneErrorRow(errors, "G3", "insufficient data");
}

// The tables are split by group on the calling thread before any job of the
// call: the host's job list begins with the call's group jobs, for text and
// for integer group ids alike. The three groups run in two group jobs, which
// also append the results: no other job of the frame shows.
TEST(TimeSeriesMassive, SplittingRunsBeforeTheGroupJobs) {
  CKIB kib;
  for (const int groupType : {83, 73}) {
    std::vector<std::pair<std::string, TableHandle>> parts;
    // For the integer run "G1" becomes "1", which fits an integer group column.
    for (const auto& [g, v] : kGroups) parts.emplace_back(groupType == 83 ? g : g.substr(1), series(v));
    TableHandle result = makeTable("result", {{"G", 83, {}}, {"NAME", 83, {}}, {"VALUE", 100, {}}}),
                errors = errorTable();
    // The tables are built outside the captured call, so only jobs started by the entry itself are
    // recorded.
    const TableHandle data = grouped("data", parts, groupType);
    const TableHandle args = groupedParams({});
    std::string msg;
    const auto jobs =
        zfntest::jobsOf([&] { msg = nonFatal([&] { kib.MASSIVE_WHITENOISETEST(data, args, result, errors); }); });
    ASSERT_EQ(msg, "<none>");
    // front() below needs at least one job, hence ASSERT and not EXPECT.
    ASSERT_FALSE(jobs.empty());
    EXPECT_EQ(jobs.front().context, "KIB_MASS_PROCESSING_FUNCTIONS") << jobs.front().method << " " << groupType;
    std::size_t groupJobs = 0;
    for (const auto& j : jobs) {
      if (j.method != "MassProcessingJobNode for MassProcessingFunctions.") continue;
      ++groupJobs;
      // Nothing after the bar: the job's details must be empty. Joining both texts checks context
      // and details in one comparison.
      EXPECT_EQ(j.context + "|" + j.details, "KIB_MASS_PROCESSING_FUNCTIONS|") << groupType;
    }
    EXPECT_EQ(groupJobs, 2u) << groupType;
    EXPECT_EQ(rowsByGroup(result).size(), 2u) << groupType;  // G3 is too short: an error row
  }
}

TEST(TimeSeriesMassive, TrendAndSeasonalityEqualSingleRuns) {
  CKIB kib;
  std::vector<std::pair<std::string, TableHandle>> parts;
  for (const auto& [g, v] : kGroups) parts.emplace_back(g, series(v));
  // the per-group frame empties its input tables: one data table per call
  TableHandle trend = makeTable("trend", {{"G", 83, {}}, {"NAME", 83, {}}, {"VALUE", 100, {}}});
  TableHandle detrended = makeTable("detrended", {{"G", 83, {}}, {"ID", 73, {}}, {"VALUE", 100, {}}});
  TableHandle errors = errorTable();
  ASSERT_EQ(
      nonFatal([&] { kib.MASSIVE_TRENDTEST(grouped("data", parts), groupedParams({}), trend, detrended, errors); }),
      "<none>");
  TableHandle seasonality = makeTable("seasonality", {{"G", 83, {}}, {"K", 83, {}}, {"V", 83, {}}});
  TableHandle decompose =
      makeTable("decompose", {{"G", 83, {}}, {"ID", 73, {}}, {"S", 100, {}}, {"T", 100, {}}, {"R", 100, {}}});
  // The seasonality call gets its own error table, so each table can be checked for exactly one
  // row.
  TableHandle errors2 = errorTable();
  std::string msg;
  const auto jobs = zfntest::jobsOf([&] {
    msg = nonFatal([&] {
      kib.MASSIVE_SEASONALITYTEST(grouped("data", parts), groupedParams({}), seasonality, decompose, errors2);
    });
  });
  ASSERT_EQ(msg, "<none>");
  // the groups' jobs, and inside them each group's own seasonality jobs, as
  // a single call starts them
  std::size_t groupJobs = 0, searchJobs = 0;
  for (const auto& j : jobs) {
    // The comparison counts as 0 or 1, so each sum is the number of matching jobs.
    groupJobs += j.context == "KIB_MASS_PROCESSING_FUNCTIONS";
    searchJobs += j.method == "ParaIndentifyJob";
  }
  EXPECT_GE(groupJobs, 2u);
  // Three groups less G3 leave 2 searches at least; a group may start more than one job, so this
  // is a lower bound.
  EXPECT_GE(searchJobs, kGroups.size() - 1);  // every group but the short G3
  const auto trendRows = rowsByGroup(trend), detrendedRows = rowsByGroup(detrended);
  const auto seasonRows = rowsByGroup(seasonality), decomposeRows = rowsByGroup(decompose);
  for (const auto& [g, v] : kGroups) {
    if (g == "G3") continue;
    TableHandle st = makeTable("S", {{"NAME", 83, {}}, {"VALUE", 100, {}}});
    TableHandle dt = makeTable("D", {{"ID", 73, {}}, {"VALUE", 100, {}}});
    // series(v) builds a new table for each single call, so no call depends on what an earlier one
    // left in its input.
    ASSERT_EQ(nonFatal([&] { kib.TRENDTEST(series(v), makeParams({}), st, dt); }), "<none>");
    EXPECT_EQ(trendRows.at(g), rowsOf(st)) << g;
    // Both outputs are compared: the test figures and the series with the trend removed.
    EXPECT_EQ(detrendedRows.at(g), rowsOf(dt)) << g;
    TableHandle ss = makeTable("S", {{"K", 83, {}}, {"V", 83, {}}});
    TableHandle ds = makeTable("D", {{"ID", 73, {}}, {"S", 100, {}}, {"T", 100, {}}, {"R", 100, {}}});
    ASSERT_EQ(nonFatal([&] { kib.SEASONALITYTEST(series(v), makeParams({}), ss, ds); }), "<none>");
    EXPECT_EQ(seasonRows.at(g), rowsOf(ss)) << g;
    EXPECT_EQ(decomposeRows.at(g), rowsOf(ds)) << g;
  }
  expectOneErrorRow(errors, "G3", "insufficient data");
  // one row: the default MIN_LAG range [1, 0] is refused
  expectOneErrorRow(errors2, "G3", "MIN_LAG");
}

TEST(TimeSeriesMassive, ChangePointsEqualSingleRuns) {
  CKIB kib;
  std::vector<std::pair<std::string, TableHandle>> parts;
  for (const auto& [g, v] : kGroups) parts.emplace_back(g, series(v));
  TableHandle result = makeTable("result", {{"G", 83, {}}, {"ID", 73, {}}});
  TableHandle stats = makeTable("stats", {{"G", 83, {}}, {"NAME", 83, {}}, {"VALUE", 83, {}}});
  TableHandle errors = errorTable();
  // G1 has two parameter rows and G2 another parameter, so a group has to collect all of its own
  // rows and none of its neighbour's.
  const TableHandle args = groupedParams({{"G1", {"SOLVER", {}, {}, "PrunedDP"}},
                                          {"G1", {"COSTFUNCTION", {}, {}, "Normal_M"}},
                                          {"G2", {"PENALTY", {}, {}, "BIC"}}});
  ASSERT_EQ(nonFatal([&] { kib.MASSIVE_CPDETECTION(grouped("data", parts), args, result, stats, errors); }), "<none>");
  const auto cpRows = rowsByGroup(result), statRows = rowsByGroup(stats);
  for (const auto& [g, v] : kGroups) {
    if (g == "G3") continue;
    TableHandle cp = makeTable("CP", {{"ID", 73, {}}});
    TableHandle st = makeTable("ST", {{"NAME", 83, {}}, {"VALUE", 83, {}}});
    const auto p = g == "G1" ? makeParams({{"SOLVER", {}, {}, "PrunedDP"}, {"COSTFUNCTION", {}, {}, "Normal_M"}})
                             : makeParams({{"PENALTY", {}, {}, "BIC"}});
    ASSERT_EQ(nonFatal([&] { kib.CPDETECTION_ANY(series(v), p, cp, st); }), "<none>");
    // The statistics are compared in every case, even when the group has no change point.
    EXPECT_EQ(statRows.at(g), rowsOf(st)) << g;
    // A group without change points writes no result rows and so has no key in cpRows. at() would
    // throw there, so absence is checked instead.
    if (cp->size64() > 0)
      EXPECT_EQ(cpRows.at(g), rowsOf(cp)) << g;
    else
      EXPECT_EQ(cpRows.count(g), 0u) << g;
  }
  expectOneErrorRow(errors, "G3", "insufficient data");
}

// The job count changes nothing: results and error rows (without their time
// stamps) equal the one-job run row for row at 3 and 7 jobs, for the trend,
// white-noise and triple-smoothing forms and the per-group k-means trainer.
TEST(TimeSeriesMassive, OutputsDoNotDependOnTheJobCount) {
  CKIB kib;
  // 24 groups of 30 to 53 values, every fifth too short for the tests
  std::vector<std::pair<std::string, TableHandle>> parts;
  for (int g = 0; g < 24; ++g) {
    // Groups 4, 9, 14 and 19 get one value; the others get 30 + g. Short groups between long ones
    // make the jobs' work uneven and place error rows among the results.
    const std::size_t n = g % 5 == 4 ? 1 : 30 + static_cast<std::size_t>(g);
    parts.emplace_back("G" + std::to_string(100 + g), series(wave(n, 1.0 + 0.1 * g, 4 + g % 3, 20.0 + g)));
  }
  // Column 1, the time stamp, is left out because it differs between runs; group, code and message
  // must match.
  auto errorsWithoutStamps = [](const TableHandle& e) {
    std::vector<std::string> out;
    for (std::uint64_t r = 0; r < e->size64(); ++r)
      out.push_back(textAt(e.get(), 0, r) + "|" + textAt(e.get(), 2, r) + "|" + textAt(e.get(), 3, r));
    return out;
  };
  // The job count is passed as an ordinary parameter row under the special group id, which matches
  // no data group and addresses the whole call.
  auto threads = [](int jobs) { return ParamRow{"GROUP_THREAD_NUMBER", jobs, {}, {}}; };
  using Run = std::function<std::vector<std::vector<std::string>>(int)>;
  // Each entry maps a job count to its output tables as text. The lambdas build their input and
  // output tables anew on every run, because a call empties its inputs and fills its outputs.
  const std::map<std::string, Run> entries{
      {"MASSIVE_TRENDTEST",
       [&](int jobs) {
         TableHandle trend = makeTable("trend", {{"G", 83, {}}, {"NAME", 83, {}}, {"VALUE", 100, {}}}),
                     detrended = makeTable("detrended", {{"G", 83, {}}, {"ID", 73, {}}, {"VALUE", 100, {}}}),
                     errors = errorTable();
         const TableHandle args = groupedParams({{"KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID", threads(jobs)}});
         // EXPECT and not ASSERT: the lambda returns a value, and a fatal assertion can only be
         // used in a function returning void.
         EXPECT_EQ(nonFatal([&] { kib.MASSIVE_TRENDTEST(grouped("data", parts), args, trend, detrended, errors); }),
                   "<none>");
         return std::vector<std::vector<std::string>>{rowsOf(trend), rowsOf(detrended), errorsWithoutStamps(errors)};
       }},
      {"MASSIVE_WHITENOISETEST",
       [&](int jobs) {
         TableHandle result = makeTable("result", {{"G", 83, {}}, {"NAME", 83, {}}, {"VALUE", 100, {}}}),
                     errors = errorTable();
         const TableHandle args = groupedParams({{"KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID", threads(jobs)}});
         EXPECT_EQ(nonFatal([&] { kib.MASSIVE_WHITENOISETEST(grouped("data", parts), args, result, errors); }),
                   "<none>");
         return std::vector<std::vector<std::string>>{rowsOf(result), errorsWithoutStamps(errors)};
       }},
      {"MASSIVE_TRIPLESMOOTH",
       [&](int jobs) {
         TableHandle result = makeTable("result", {{"G", 83, {}}, {"ID", 73, {}}, {"VALUE", 100, {}}}),
                     stats = makeTable("stats", {{"G", 83, {}}, {"NAME", 83, {}}, {"VALUE", 100, {}}}),
                     errors = errorTable();
         const std::string all = "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID";
         // CYCLE is set to 4 for the whole call and to 3 for G103, so a general and a group's own
         // setting meet; the outcome must be the same at every job count.
         const TableHandle args = groupedParams({{all, threads(jobs)},
                                                 {all, {"CYCLE", 4, {}, {}}},
                                                 {all, {"FORECAST_NUM", 3, {}, {}}},
                                                 {"G103", {"CYCLE", 3, {}, {}}}});
         EXPECT_EQ(nonFatal([&] { kib.MASSIVE_TRIPLESMOOTH(grouped("data", parts), args, result, stats, errors); }),
                   "<none>");
         return std::vector<std::vector<std::string>>{rowsOf(result), rowsOf(stats), errorsWithoutStamps(errors)};
       }},
      {"MASSIVE_KMEANS",
       [&](int jobs) {
         TableHandle result = makeTable("result", {{"G", 83, {}}, {"ID", 73, {}}, {"C", 73, {}}, {"D", 100, {}}}),
                     centres = makeTable("centres", {{"G", 83, {}}, {"C", 73, {}}, {"X", 100, {}}}),
                     errors = errorTable();
         const std::string all = "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID";
         // Three clusters are asked for although some groups hold a single value, so this entry
         // too runs over groups of very different size.
         const TableHandle args =
             groupedParams({{all, threads(jobs)}, {all, {"GROUP_NUMBER", 3, {}, {}}}, {all, {"INIT_TYPE", 1, {}, {}}}});
         EXPECT_EQ(nonFatal([&] { kib.MASSIVE_KMEANS(grouped("data", parts), args, result, centres, errors); }),
                   "<none>");
         return std::vector<std::vector<std::string>>{rowsOf(result), rowsOf(centres), errorsWithoutStamps(errors)};
       }},
  };
  for (const auto& [name, run] : entries) {
    const auto serial = run(1);
    // Without rows in the serial run the comparisons below would hold trivially.
    EXPECT_GT(serial.front().size(), 0u) << name;
    // Whole tables are compared in order, so rows appended in the order in which jobs happen to
    // finish would fail here.
    for (int jobs : {3, 7}) EXPECT_EQ(run(jobs), serial) << name << " at " << jobs << " jobs";
  }
}

// Malformed per-group tables give error rows or a refused call, never a crash.
TEST(TimeSeriesMassive, MalformedTablesAreRefused) {
  CKIB kib;
  TableHandle result = makeTable("result", {{"G", 83, {}}, {"NAME", 83, {}}, {"VALUE", 100, {}}}),
              errors = errorTable();
  // a text value column
  const TableHandle texts = makeTable("data", {{"G", 83, {"A", "A"}}, {"ID", 73, {1, 2}}, {"V", 83, {"x", "y"}}});
  // Two outcomes are accepted: the call is refused with a message, or it goes through and reports
  // group A in one error row. Either way no result row may appear.
  const std::string msg = nonFatal([&] { kib.MASSIVE_WHITENOISETEST(texts, groupedParams({}), result, errors); });
  EXPECT_TRUE(msg != "<none>" || errors->size64() == 1u) << msg;
  EXPECT_EQ(result->size64(), 0u);
  // an empty data table and a parameter table without group column
  TableHandle errors2 = errorTable();
  const TableHandle none = makeTable("data", {{"G", 83, {}}, {"ID", 73, {}}, {"V", 100, {}}});
  // Success and a recognised error both pass; only the text "<other>" fails. The same table is
  // handed in for both outputs, since no rows are expected from empty data.
  EXPECT_NE(nonFatal([&] { kib.MASSIVE_TRENDTEST(none, makeParams({}), result, result, errors2); }), "<other>");
  TableHandle cpResult = makeTable("result", {{"G", 83, {}}, {"ID", 73, {}}});
  TableHandle cpStats = makeTable("stats", {{"G", 83, {}}, {"NAME", 83, {}}, {"VALUE", 83, {}}});
  // The second of the five values is null; the ids and the length are otherwise in order, so the
  // null is what the error row has to name.
  const TableHandle nulls = makeTable(
      "data",
      {{"G", 83, {"A", "A", "A", "A", "A"}}, {"ID", 73, {1, 2, 3, 4, 5}}, {"V", 100, {1.0, Cell(), 3.0, 4.0, 5.0}}});
  TableHandle errors3 = errorTable();
  // The call itself succeeds: the null costs group A its result, not the whole call.
  EXPECT_EQ(nonFatal([&] { kib.MASSIVE_CPDETECTION(nulls, groupedParams({}), cpResult, cpStats, errors3); }), "<none>");
  expectOneErrorRow(errors3, "A", "NULL");
}

// Every per-group entry works in a sub-allocator of its own name, which the
// host's allocator report shows whatever the groups' outcome.
TEST(PerGroupEntries, SubAllocatorsCarryTheEntrysName) {
  CKIB kib;
  std::vector<std::pair<std::string, TableHandle>> parts;
  for (int g = 0; g < 3; ++g) parts.emplace_back("G" + std::to_string(g), series(wave(12, 1.0 + g, 4, 2.0 * g)));
  const std::string all = "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID";
  // One plain layout serves for every output table and for the coefficient input, even where an
  // entry works with other columns. The groups may fail on that, which does not matter here, as
  // only allocator names are checked.
  auto out = [](const char* name) { return makeTable(name, {{"G", 83, {}}, {"A", 73, {}}, {"B", 100, {}}}); };
  using Call = std::function<void()>;
  // Each case pairs a call with the allocator name it must leave in the report. The tables are
  // created inside the call, so every case starts with new ones.
  const std::vector<std::pair<Call, std::string>> cases{
      {[&] {
         TableHandle m = out("model"), i = out("imp"), c = out("confusion"), st = out("stats"), cv = out("cv"),
                     e = errorTable();
         kib.MASSIVE_HGBT(grouped("data", parts), groupedParams({}), m, i, c, st, cv, e);
       },
       "KIB_MASSIVE_HGBTTRAIN"},
      {[&] {
         TableHandle co = out("coef"), f = out("fitted"), si = out("sig"), pm = out("pmml"), e = errorTable();
         kib.MASSIVE_LRREGRESSION(grouped("data", parts), groupedParams({}), co, f, si, pm, e);
       },
       "KIB_MASSIVE_LINEAR_REGRESSION"},
      {[&] {
         TableHandle r = out("result"), e = errorTable();
         // Forecasting is expected under the same allocator name as the regression training above,
         // not under one of its own.
         kib.MASSIVE_FORECASTWITHLR(grouped("data", parts), out("coef"), groupedParams({}), r, e);
       },
       "KIB_MASSIVE_LINEAR_REGRESSION"},
      {[&] {
         TableHandle r = out("result"), c = out("centres"), e = errorTable();
         kib.MASSIVE_KMEANS(grouped("data", parts), groupedParams({{all, {"GROUP_NUMBER", 2, {}, {}}}}), r, c, e);
       },
       "KIB_MASSIVE_KMEANS"},
      {[&] {
         TableHandle r = out("result"), c = out("centres"), cs = out("cstats"), st = out("stats"), m = out("model"),
                     e = errorTable();
         // The expected name for this entry ends in 2_5 although the entry ends in 2_6, so the
         // name cannot be derived from the entry's own.
         kib.MASSIVE_KMEANS__OVERLOAD_2_6(grouped("data", parts), groupedParams({{all, {"GROUP_NUMBER", 2, {}, {}}}}),
                                          r, c, cs, st, m, e);
       },
       "KIB_MASSIVE_KMEANS__OVERLOAD_2_5"},
  };
  for (const auto& [call, name] : cases) {
    // Runs the call and collects the allocator names seen meanwhile. Other allocators may be in
    // the list, so the check looks for the expected name anywhere in it.
    const std::vector<std::string> names = zfntest::allocatorsOf(call);
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
}

}  // namespace time_series_massive_test
