// The chart descriptions sent to every client of the run-information stream
// ahead of the run infos: chart type, axis scaling and axis object (small
// enumeration wrappers with their texts), axes, charts, the fixed table of 27
// charts (data/run_info_charts.tsv, generated into CoreRunInfoChartTable.cpp)
// and the thinning of a series of run infos to a bounded number of points.
// The records point to the predefined run-information types without owning them.
#pragma once

#include <vector>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreJson.h"
#include "core_common/CoreRunInfo.h"

namespace COREHelpers {

using CORE::CoreInt32;
using CORE::CoreUInt64;

class ChartType {
public:
  enum ChartTypeEnum : CoreInt32 {
    LineChart = 0,
    SteppedLineChart = 1,
    AreaChart = 2,
    SteppedAreaChart = 3,
    ColumnChart = 4,
    StackedColumnChart = 5,
    HorizontalColumnChart = 6,
    StackedHorizontalColumnChart = 7,
    PieChart = 8
  };
  ChartType(ChartTypeEnum v = LineChart) : m_chartType(v) {}  // NOLINT: built from the value
  ChartType& operator=(ChartTypeEnum v) {
    m_chartType = v;
    return *this;
  }
  // The enumerator's name; empty for a value outside the list.
  CoreString chartTypeToString() const;
  // {"m_chartType":"<text>"} under the owner's member name.
  JsonObject operator()(const CoreString& sExternName) const;
  ChartTypeEnum m_chartType;
};

class AxisScaling {
public:
  enum AxisScalingEnum : CoreInt32 { Linear = 0, Logarithmic = 1, Boolean = 2 };
  AxisScaling(AxisScalingEnum v = Linear) : m_axisScaling(v) {}  // NOLINT: built from the value
  AxisScaling& operator=(AxisScalingEnum v) {
    m_axisScaling = v;
    return *this;
  }
  // "linear", "logarithmic", "boolean"; empty for a value outside the list.
  CoreString axisScalingToString() const;
  JsonObject operator()(const CoreString& sExternName) const;
  AxisScalingEnum m_axisScaling;
};

class AxisObject {
public:
  enum AxisObjectEnum : CoreInt32 { Time = 0, Value = 1, RunInfoObjects = 2 };
  AxisObject(AxisObjectEnum v = Time) : m_axisObject(v) {}  // NOLINT: built from the value
  AxisObject& operator=(AxisObjectEnum v) {
    m_axisObject = v;
    return *this;
  }
  // "time", "value", "runinfo"; empty for a value outside the list.
  CoreString axisObjectToString() const;
  JsonObject operator()(const CoreString& sExternName) const;
  AxisObjectEnum m_axisObject;
};

struct Axis {
  Axis& sTitle(CoreString title) {
    m_sTitle = std::move(title);
    return *this;
  }
  Axis& scalingType(AxisScaling scaling) {
    m_scalingType = scaling;
    return *this;
  }
  Axis& axisObject(AxisObject object) {
    m_axisObject = object;
    return *this;
  }
  // The members "m_sTitle", "m_scalingType", "m_axisObject".
  JsonObject operator()(const CoreString& sExternName) const;

  CoreString m_sTitle;
  AxisScaling m_scalingType;
  AxisObject m_axisObject;
};

using RunInfoTypePointers = std::vector<const CORE::RunInfoType*, CORE::CoreAllocator<const CORE::RunInfoType*>>;

class Chart {
public:
  Chart(const CoreString& sChartTitle, ChartType chartType, Axis xAxis, Axis yAxis)
      : m_sChartTitle(sChartTitle), m_xAxis(std::move(xAxis)), m_yAxis(std::move(yAxis)), m_chartType(chartType) {}
  Chart& addRunInfoType(const CORE::RunInfoType& type) {
    m_runInfoTypes.push_back(&type);
    return *this;
  }
  // The members "m_sChartTitle", "m_xAxis", "m_yAxis", "m_chartType", "m_runInfoTypes".
  JsonObject operator()(const CoreString& sExternName) const;

  const CoreString& getTitle() const { return m_sChartTitle; }
  const Axis& getXAxis() const { return m_xAxis; }
  const Axis& getYAxis() const { return m_yAxis; }
  ChartType getChartType() const { return m_chartType; }
  const RunInfoTypePointers& getRunInfoTypes() const { return m_runInfoTypes; }

private:
  CoreString m_sChartTitle;
  Axis m_xAxis;
  Axis m_yAxis;
  ChartType m_chartType;
  RunInfoTypePointers m_runInfoTypes;
};

using ChartVector = std::vector<Chart, CORE::CoreAllocator<Chart>>;

// The fixed table of charts, built in table order on construction.
class ChartSpecifications {
public:
  ChartSpecifications();
  const ChartVector& getCharts() const { return m_vCharts; }
  void addChart(const Chart& chart) { m_vCharts.push_back(chart); }

private:
  ChartVector m_vCharts;
};

// At most limitReturnedDatapoints of the run infos, in order, spread evenly by
// an integer error accumulator (with a limit of 2 or more the first and the
// last are kept); all of them when the limit is not below their number.
CORE::RunInfoVector getDownsampledRunInfos(const CORE::RunInfoVector& vTypeRunInfos,
                                           CoreUInt64 limitReturnedDatapoints);

// One row of the generated chart table (data/run_info_charts.tsv).
struct RunInfoChartRow {
  const CoreChar* title;
  ChartType::ChartTypeEnum chartType;
  const CoreChar* xTitle;
  AxisScaling::AxisScalingEnum xScaling;
  AxisObject::AxisObjectEnum xObject;
  const CoreChar* yTitle;
  AxisScaling::AxisScalingEnum yScaling;
  AxisObject::AxisObjectEnum yObject;
  const CORE::RunInfoType* const* types;
  std::size_t nTypes;
};
extern const RunInfoChartRow g_runInfoChartTable[];
extern const std::size_t g_nRunInfoCharts;

}  // namespace COREHelpers
