// The chart descriptions of the run-information stream: the generated table
// (counts, repeated titles, sample rows), the enumeration texts, the JSON form
// of a chart and the thinning of a series of run infos.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "SessionTestScope.h"
#include "core_common/CoreRunInfoCharts.h"

namespace run_info_charts_test {

using namespace COREHelpers;
using CORE::RunInfoType;

// Copies unit by unit with no decoding, so it suits only text in the ASCII range. All texts
// expected in these tests are ASCII; a unit above that range would be cut to one byte and could
// compare wrongly.
std::string narrow(const CORE::CoreString& s) { return std::string(s.begin(), s.end()); }

TEST(RunInfoCharts, TableCounts) {
  // Declared before the charts, so it is destroyed after them. Keep it as the first object when
  // adding a test here.
  SessionTestScope scope;
  ChartSpecifications specs;
  const ChartVector& charts = specs.getCharts();
  // Stops the test on a mismatch, because the loop over perChart below indexes exactly 27 charts
  // and would run past the end of a shorter table.
  ASSERT_EQ(charts.size(), 27u);
  std::size_t entries = 0;
  // Types are told apart by the address of their global object, not by name or category.
  std::set<const RunInfoType*> distinct;
  std::map<const RunInfoType*, std::vector<int>> chartsOf;
  for (std::size_t c = 0; c < charts.size(); ++c)
    for (const RunInfoType* t : charts[c].getRunInfoTypes()) {
      ++entries;
      distinct.insert(t);
      // Charts are numbered from 1 in this map and in the failure messages, while the vector index
      // starts at 0.
      chartsOf[t].push_back(int(c) + 1);
    }
  EXPECT_EQ(entries, 258u);
  // One less than the number of entries, so exactly one type is listed twice. The next check names
  // it: it stands in charts 4 and 5, and every other type belongs to a single chart.
  EXPECT_EQ(distinct.size(), 257u);
  EXPECT_EQ(chartsOf[&CORE::ri_nSOLVE_RUNTIME], (std::vector<int>{4, 5}));
  // The sizes add up to the 258 entries checked above, so moving a type to another chart changes
  // two numbers here, and adding one changes the totals as well.
  const std::size_t perChart[27] = {9, 9, 6, 3, 3, 14, 18, 61, 17, 6, 24, 2, 1, 27,
                                    6, 3, 3, 3, 3, 25, 3,  2,  4,  2, 2,  1, 1};
  for (std::size_t c = 0; c < 27; ++c) EXPECT_EQ(charts[c].getRunInfoTypes().size(), perChart[c]) << "chart " << c + 1;
  // Every chart's types belong to a category the network observer listens to.
  const std::set<int> observed{1, 2, 4, 5, 3, 14, 15, 7, 17, 19, 8, 9, 10, 11, 12, 13};
  // Categories 6, 16 and 18 are missing from the set; a type of such a category put into a chart
  // fails here with its name.
  for (const RunInfoType* t : distinct) EXPECT_TRUE(observed.count(t->category)) << t->name;
}

// Charts are picked by position, so inserting a chart in the middle of the table shifts the
// indices used here. Index 2 is chart 3.
TEST(RunInfoCharts, SampleRows) {
  SessionTestScope scope;
  ChartSpecifications specs;
  const ChartVector& charts = specs.getCharts();
  // Titles repeat and are not keys.
  EXPECT_EQ(charts[2].getTitle(), charts[3].getTitle());
  EXPECT_EQ(narrow(charts[2].getTitle()), "Runtime Distribution");
  EXPECT_EQ(narrow(charts[5].getTitle()), "Planning Data");
  EXPECT_EQ(charts[5].getTitle(), charts[6].getTitle());
  EXPECT_EQ(narrow(charts[13].getTitle()), "Cost Result");
  EXPECT_EQ(charts[13].getTitle(), charts[19].getTitle());
  for (int c : {2, 3, 4}) EXPECT_TRUE(charts[c].getYAxis().m_sTitle.empty()) << c + 1;
  const Chart& first = charts[0];
  EXPECT_EQ(narrow(first.getTitle()), "Demand Progress");
  EXPECT_EQ(first.getChartType().m_chartType, ChartType::SteppedAreaChart);
  EXPECT_EQ(narrow(first.getXAxis().m_sTitle), "Runtime[ms]");
  EXPECT_EQ(first.getXAxis().m_axisObject.m_axisObject, AxisObject::Time);
  // Compares addresses, so the order in which types are added to a chart is checked too.
  EXPECT_EQ(first.getRunInfoTypes().front(), &CORE::ri_nTotalDemandProgress);
  const Chart& features = charts[7];
  EXPECT_EQ(narrow(features.getYAxis().m_sTitle), "Used");
  EXPECT_EQ(features.getYAxis().m_scalingType.m_axisScaling, AxisScaling::Boolean);
  EXPECT_EQ(features.getRunInfoTypes().front(), &CORE::riSOP_bAdjustedValue_CustomerTransport);
  EXPECT_EQ(features.getRunInfoTypes().back(), &CORE::ri_bSNO_PresolvePseudoHardCost);
  const Chart& last = charts[26];
  EXPECT_EQ(narrow(last.getTitle()), "JOX Total Lateness Cost Progress");
  EXPECT_EQ(last.getChartType().m_chartType, ChartType::SteppedLineChart);
  EXPECT_EQ(last.getRunInfoTypes().front(), &CORE::riJOX_nCurrentSumLatenessCost);
  EXPECT_EQ(charts[15].getChartType().m_chartType, ChartType::PieChart);
  EXPECT_EQ(charts[15].getYAxis().m_axisObject.m_axisObject, AxisObject::RunInfoObjects);
  // Every construction gives the same table.
  ChartSpecifications again;
  // The vectors hold pointers, so equality means the same global objects in the same order, not
  // just equal contents.
  for (std::size_t c = 0; c < 27; ++c) EXPECT_EQ(again.getCharts()[c].getRunInfoTypes(), charts[c].getRunInfoTypes());
}

TEST(RunInfoCharts, EnumerationTexts) {
  SessionTestScope scope;
  // One number is cast to all three enumerations. Their ranges differ: 3 is still a chart type but
  // already gives an empty text for scaling and axis object, while 9 and -1 give an empty text for
  // all three.
  struct Case {
    int value;
    const char* chart;
    const char* scaling;
    const char* object;
  };
  const Case cases[] = {{0, "LineChart", "linear", "time"},
                        {1, "SteppedLineChart", "logarithmic", "value"},
                        {2, "AreaChart", "boolean", "runinfo"},
                        {3, "SteppedAreaChart", "", ""},
                        {7, "StackedHorizontalColumnChart", "", ""},
                        {8, "PieChart", "", ""},
                        {9, "", "", ""},
                        {-1, "", "", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(narrow(ChartType(ChartType::ChartTypeEnum(c.value)).chartTypeToString()), c.chart) << c.value;
    EXPECT_EQ(narrow(AxisScaling(AxisScaling::AxisScalingEnum(c.value)).axisScalingToString()), c.scaling);
    EXPECT_EQ(narrow(AxisObject(AxisObject::AxisObjectEnum(c.value)).axisObjectToString()), c.object);
  }
  ChartType t;
  // Assigning a bare enumerator must yield the object itself, not a temporary.
  EXPECT_EQ(&(t = ChartType::PieChart), &t);
  EXPECT_EQ(narrow(t.chartTypeToString()), "PieChart");
}

TEST(RunInfoCharts, ChainedBuildingAndJson) {
  SessionTestScope scope;
  Axis x;
  EXPECT_TRUE(x.m_sTitle.empty());
  EXPECT_EQ(x.m_scalingType.m_axisScaling, AxisScaling::Linear);
  EXPECT_EQ(x.m_axisObject.m_axisObject, AxisObject::Time);
  // Each setter returns the axis it was called on. If one returned a copy, the rest of the chain
  // would change that copy and x would keep its old values.
  EXPECT_EQ(&x.sTitle(L"Runtime[ms]").scalingType(AxisScaling::Linear).axisObject(AxisObject::Time), &x);
  Axis y;
  y.sTitle(L"Gap").scalingType(AxisScaling::Logarithmic).axisObject(AxisObject::Value);
  Chart chart(L"Relative Gap Progress", ChartType::SteppedAreaChart, x, y);
  // The JSON text carries the type's own name member, "fInterimObjFnctnRelativeGap", which is
  // spelled differently from the C++ identifier used here.
  EXPECT_EQ(&chart.addRunInfoType(CORE::ri_fInterimObjectiveFunctionRelativeGap), &chart);
  // The text the builder's rules give (each enumeration an object of its own
  // under the owner's member name); equal to chart 13 of the table.
  const std::string expected =
      "{\"Chart\":{\"m_sChartTitle\":\"Relative Gap Progress\","
      "\"m_xAxis\":{\"m_sTitle\":\"Runtime[ms]\",\"m_scalingType\":{\"m_axisScaling\":\"linear\"},"
      "\"m_axisObject\":{\"m_axisObject\":\"time\"}},"
      "\"m_yAxis\":{\"m_sTitle\":\"Gap\",\"m_scalingType\":{\"m_axisScaling\":\"logarithmic\"},"
      "\"m_axisObject\":{\"m_axisObject\":\"value\"}},"
      "\"m_chartType\":{\"m_chartType\":\"SteppedAreaChart\"},"
      "\"m_runInfoTypes\":[{\"category\":1,\"name\":\"fInterimObjFnctnRelativeGap\"}]}}";
  // The argument becomes the outermost member name of the JSON text. The comparison is on the
  // whole string, so member order counts as well.
  EXPECT_EQ(narrow(chart(L"Chart").getJsonString()), expected);
  ChartSpecifications specs;
  EXPECT_EQ(narrow(specs.getCharts()[12](L"Chart").getJsonString()), expected);
  // An empty axis title stays a member with the empty text.
  EXPECT_NE(narrow(specs.getCharts()[2](L"Chart").getJsonString()).find("\"m_yAxis\":{\"m_sTitle\":\"\","),
            std::string::npos);
}

// With a limit of at least 2 and more records than that, the first and last are kept and the rest
// are spread evenly: position k falls near k * (n - 1) / (limit - 1). For n 10 and limit 5 that
// gives 0, 2.25, 4.5, 6.75 and 9, expected as 0, 2, 4, 7 and 9, so 4.5 goes down to 4. A limit of
// 1, where that divisor would be zero, keeps just the first record; a limit of 0 keeps none.
TEST(RunInfoCharts, Downsampling) {
  SessionTestScope scope;
  struct Case {
    std::size_t n;
    CORE::CoreUInt64 limit;
    std::vector<CORE::CoreInt> kept;
  };
  const Case cases[] = {
      {10, 5, {0, 2, 4, 7, 9}},
      {10, 3, {0, 4, 9}},
      {100, 10, {0, 11, 22, 33, 44, 55, 66, 77, 88, 99}},
      {5, 5, {0, 1, 2, 3, 4}},
      {5, 9, {0, 1, 2, 3, 4}},
      {5, 4, {0, 1, 3, 4}},
      {5, 2, {0, 4}},
      {5, 1, {0}},
      {5, 0, {}},
      {0, 0, {}},
      {0, 3, {}},
  };
  for (const Case& c : cases) {
    CORE::RunInfoVector in;
    // The value of each record is its index and the time stamp ten times that, so a kept value
    // tells which input record it came from.
    for (std::size_t i = 0; i < c.n; ++i)
      in.emplace_back(CORE::riAdd_nVorpex_Nodes, static_cast<CORE::CoreInt>(i), static_cast<CORE::CoreInt>(10 * i));
    const CORE::RunInfoVector out = getDownsampledRunInfos(in, c.limit);
    std::vector<CORE::CoreInt> kept;
    for (const auto& r : out) {
      kept.push_back(r.getInfoValue().n);
      // Shows that value and time stamp still belong to the same record: thinning selects records
      // and does not average or interpolate them.
      EXPECT_EQ(r.getTimeStamp(), 10 * r.getInfoValue().n);
    }
    EXPECT_EQ(kept, c.kept) << "n " << c.n << " limit " << c.limit;
    EXPECT_EQ(in.size(), c.n);  // the input is left as it was
  }
}

}  // namespace run_info_charts_test
