/*
 * Holds the texts and JSON forms of the chart descriptions, builds the chart list and thins a
 * series of run infos. The ChartSpecifications constructor walks the generated table row by row,
 * makes two axes and a chart from each row, and stores a copy. When a chart is written as JSON,
 * its call operator hands its members to buildRootJsonObject, and the enumeration wrappers turn
 * their value into text on the way. getDownsampledRunInfos stands apart from the charts and works
 * on run infos alone.
 */
#include "core_common/CoreRunInfoCharts.h"

namespace COREHelpers {

namespace {
// N is deduced from the array, so the bound follows the table. The sign is tested before the cast,
// because a negative value would become a huge index. With the three scalings, 2 gives "boolean"
// while 3 and -1 give an empty string.
template <std::size_t N>
CoreString textOf(CoreInt32 v, const CoreChar* const (&texts)[N]) {
  return v >= 0 && static_cast<std::size_t>(v) < N ? CoreString(texts[v]) : CoreString();
}
// Indexed by the enumerator's value, so the order here must follow ChartTypeEnum; the two tables
// below depend on their enumerations in the same way.
const CoreChar* const kChartTypes[] = {L"LineChart",
                                       L"SteppedLineChart",
                                       L"AreaChart",
                                       L"SteppedAreaChart",
                                       L"ColumnChart",
                                       L"StackedColumnChart",
                                       L"HorizontalColumnChart",
                                       L"StackedHorizontalColumnChart",
                                       L"PieChart"};
const CoreChar* const kScalings[] = {L"linear", L"logarithmic", L"boolean"};
const CoreChar* const kObjects[] = {L"time", L"value", L"runinfo"};
}  // namespace

CoreString ChartType::chartTypeToString() const { return textOf(m_chartType, kChartTypes); }
CoreString AxisScaling::axisScalingToString() const { return textOf(m_axisScaling, kScalings); }
CoreString AxisObject::axisObjectToString() const { return textOf(m_axisObject, kObjects); }

JsonObject ChartType::operator()(const CoreString& sExternName) const {
  return buildRootJsonObject<CoreString>(sExternName, L"m_chartType", chartTypeToString());
}
JsonObject AxisScaling::operator()(const CoreString& sExternName) const {
  return buildRootJsonObject<CoreString>(sExternName, L"m_axisScaling", axisScalingToString());
}
JsonObject AxisObject::operator()(const CoreString& sExternName) const {
  return buildRootJsonObject<CoreString>(sExternName, L"m_axisObject", axisObjectToString());
}

JsonObject Axis::operator()(const CoreString& sExternName) const {
  // Template types, names in the string and values must stay in the same order.
  return buildRootJsonObject<CoreString, AxisScaling, AxisObject>(sExternName, L"m_sTitle, m_scalingType, m_axisObject",
                                                                  m_sTitle, m_scalingType, m_axisObject);
}

JsonObject Chart::operator()(const CoreString& sExternName) const {
  return buildRootJsonObject<CoreString, Axis, Axis, ChartType, RunInfoTypePointers>(
      sExternName, L"m_sChartTitle, m_xAxis, m_yAxis, m_chartType, m_runInfoTypes", m_sChartTitle, m_xAxis, m_yAxis,
      m_chartType, m_runInfoTypes);
}

ChartSpecifications::ChartSpecifications() {
  m_vCharts.reserve(g_nRunInfoCharts);
  for (std::size_t c = 0; c < g_nRunInfoCharts; ++c) {
    const RunInfoChartRow& r = g_runInfoChartTable[c];
    Axis x, y;
    x.sTitle(r.xTitle).scalingType(r.xScaling).axisObject(r.xObject);
    y.sTitle(r.yTitle).scalingType(r.yScaling).axisObject(r.yObject);
    Chart chart(r.title, r.chartType, x, y);
    // The chart keeps the address of the type, so the table's pointers must not be null and the
    // types must outlive the chart.
    for (std::size_t t = 0; t < r.nTypes; ++t) chart.addRunInfoType(*r.types[t]);
    // addChart stores a copy; a type added to the local chart after this call would be lost.
    addChart(chart);
  }
}

CORE::RunInfoVector getDownsampledRunInfos(const CORE::RunInfoVector& vTypeRunInfos,
                                           CoreUInt64 limitReturnedDatapoints) {
  const CoreUInt64 n = vTypeRunInfos.size();
  const CoreUInt64 limit = limitReturnedDatapoints;
  if (limit >= n) return vTypeRunInfos;
  CORE::RunInfoVector result;
  result.reserve(limit);
  // Bresenham's error accumulator: keep i when e + (L - 1) - n does not go below 0.
  const CoreInt step = static_cast<CoreInt>(limit) - 1;
  // Starting at n makes the first element pass when limit is at least 1. With n = 5 and limit = 3,
  // step is 2 and t runs 2, -1, 1, -2, 0, so the indices 0, 2 and 4 are kept. A limit of 1 keeps
  // the first element alone, and a limit of 0 keeps none.
  CoreInt e = static_cast<CoreInt>(n);
  for (CoreUInt64 i = 0; i < n; ++i) {
    const CoreInt t = e + step - static_cast<CoreInt>(n);
    if (t >= 0) {
      result.push_back(vTypeRunInfos[i]);
      e = t;
    } else {
      e += step;
    }
  }
  return result;
}

}  // namespace COREHelpers
