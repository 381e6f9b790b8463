/*
 * Runs one self-organizing map call from input tables to output tables. The parameters become a
 * SomParameters value and the feature columns a row-major block, whose column statistics drive an
 * in-place normalisation before the map is built and trained. Results are then copied out per row
 * and per cell, and the pass over the cells also collects the JSON of an optional model. The table
 * checks come first because later column writes rely on the counts they establish.
 */
#include "ClusterAnalysis/SOM/KIBSOMDriverPop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <json/json.h>

#include "ClusterAnalysis/ClusterAssignment/ClusterModelTable.h"
#include "ClusterAnalysis/SOM/SelfOrgMap.h"
#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"
#include "services/DataAdaptor.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

struct SomParameters {
  som::MapSetup map;
  som::TrainSetup train;
  int threads = 1;
  int normalization = 0;
};

// The default iteration limit, height x 500 x width + 1000, with checked
// arithmetic (the largest int where it would not fit).
int somDefaultIterations(int height, int width) {
  // Each step is checked in turn: 10 x 10 gives 100 cells, 50000, then 51000, while 3000 x 3000
  // overflows at the factor 500 and yields the largest int.
  int perCell = 0, cells = 0, total = 0;
  if (__builtin_mul_overflow(height, width, &cells) || __builtin_mul_overflow(cells, 500, &perCell) ||
      __builtin_add_overflow(perCell, 1000, &total))
    return std::numeric_limits<int>::max();
  return total;
}

std::string somTableName(const InternalTable* t, const char* fallback) {
  return t->getName().empty() ? std::string(fallback) : std::string(t->getName());
}

SomParameters somReadParameters(const InternalTable* params) {
  int size = 10, shapeOfMap = 2;
  {
    // Read first because these two values are the defaults of parameters registered below:
    // SIZE_OF_MAP 8 without a height or width gives an 8 x 8 map, and SHAPE_OF_MAP stands in for a
    // missing SHAPE_OF_GRID.
    KibParameters<int> first(params);
    first.registerParameter("SIZE_OF_MAP", 10, new btChecker<int>(0, false));
    first.registerParameter("SHAPE_OF_MAP", 2);
    size = first["SIZE_OF_MAP"];
    shapeOfMap = first["SHAPE_OF_MAP"];
  }
  KibParameters<int> ip(params);
  KibParameters<double> dp(params);
  ip.registerParameter("SHAPE_OF_GRID", shapeOfMap, new rangeChecker<int>(1, 2, true, true));
  ip.registerParameter("HEIGHT_OF_MAP", size, new btChecker<int>(0, false));
  ip.registerParameter("WIDTH_OF_MAP", size, new btChecker<int>(0, false));
  int height = ip["HEIGHT_OF_MAP"], width = ip["WIDTH_OF_MAP"];
  // A 1 x 1 map stands for "not given": the map takes SIZE_OF_MAP on both
  // edges. A map beyond what the call can hold is refused by the map's
  // memory check of its cells and neighbour lists.
  const bool sized = height == 1 && width == 1;
  // Uses the edges as read, before any 1 x 1 replacement, so such a call defaults to 500 + 1000 =
  // 1500 iterations.
  ip.registerParameter("MAX_ITERATION", somDefaultIterations(height, width), new btChecker<int>(0, false));
  ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
  ip.registerParameter("NORMALIZATION", 0);
  ip.registerParameter("RANDOM_SEED", -1);
  ip.registerParameter("KERNEL_FUNCTION", 1, new rangeChecker<int>(1, 2, true, true));
  ip.registerParameter("BATCH_SOM", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("LEARNING_RATE", 1, new rangeChecker<int>(1, 2, true, true));
  dp.registerParameter("ALPHA", 0.5, new btChecker<double>(0.0, false));
  dp.registerParameter("CONVERGENCE_CRITERION", 1e-6, new btChecker<double>(0.0, false));
  // Also fixed before the replacement: a 10 x 6 map defaults to 10, a 1 x 1 request to 1.
  const double radiusDefault = static_cast<double>(std::max(height, width));
  if (sized) height = width = size;
  dp.registerParameter("RADIUS", radiusDefault, new btChecker<double>(0.0, false));
  SomParameters p;
  p.map.height = static_cast<std::uint32_t>(height);
  p.map.width = static_cast<std::uint32_t>(width);
  p.map.shape = static_cast<som::GridShape>(ip["SHAPE_OF_GRID"]);
  p.map.kernel = ip["KERNEL_FUNCTION"];
  p.map.decay = ip["LEARNING_RATE"];
  p.map.criterion = dp["CONVERGENCE_CRITERION"];
  p.map.seed = ip["RANDOM_SEED"];
  p.train.maxIteration = ip["MAX_ITERATION"];
  p.train.alpha = dp["ALPHA"];
  // RADIUS is in cells, but grid coordinates put horizontal neighbours 2 apart, so 10 becomes 20.
  p.train.radius = 2.0 * dp["RADIUS"];
  p.train.batch = ip["BATCH_SOM"] == 1;
  p.threads = ip["THREAD_NUMBER"];
  p.normalization = ip["NORMALIZATION"];
  return p;
}

// Column statistics over a strided column of the block.
struct SomColumnStats {
  double lo = 0.0, hi = 0.0, mean = 0.0, aad = 0.0;
};

// Walks column j by starting at element j and stepping d. The mean absolute deviation is filled in
// only if a mean was obtained and otherwise stays 0; values 1, 2, 6 have mean 3 and deviation (2 +
// 1 + 3) / 3 = 2.
SomColumnStats somColumnStats(const double* block, std::size_t total, std::uint32_t d, std::uint32_t j,
                              std::uint32_t n) {
  SomColumnStats s;
  const double* first = block + j;
  const double* last = block + total;
  STAT::statParallelMinValue(first, last, d, s.lo);
  STAT::statParallelMaxValue(first, last, d, s.hi);
  if (STAT::statParallelMean(first, last, d, s.mean)) {
    double sum = 0.0;
    STAT::statParallelAbsoluteSum(first, last, d, s.mean, sum);
    s.aad = sum / static_cast<double>(n);
  }
  return s;
}

}  // namespace

void KIBSOMDriverPop::execute() {
  TableVerifier v("[IS][dI]+");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("Id+I");
  v.verify(m_map);
  // A five-column assignment table also receives the distance, the second cell and the adjacency
  // flag; otherwise only id and best cell are written.
  v.setRegExp(m_assign->getColumnCount() == 5 ? "[IS]IdII" : "[IS]I");
  v.verify(m_assign);
  if (m_model) {
    v.setRegExp("IS");
    v.verify(m_model);
  }
  // With 3 features the data table has 4 columns and the map table 5: cell id, 3 weights, row
  // count. The write to column d + 1 below depends on this.
  if (m_data->getColumnCount() + 1 != m_map->getColumnCount())
    KIB_RAISE(ERR_KIB_CLUSTER_TAB_NO_MATCH, "TAB", somTableName(m_data, "TransTable"), "TAB",
              somTableName(m_map, "ResultTable"), "APPEND",
              "the numbers of column of result table must equal to the num of col of transaction table plus one!");
  const SomParameters p = somReadParameters(m_params);

  const std::uint32_t d = static_cast<std::uint32_t>(m_data->getColumnCount() - 1);
  const std::uint32_t n = m_data->getColumn(0)->size();
  // Nulls and columns of another length are refused here, since the plain block of doubles carries
  // no null marks.
  for (std::uint32_t c = 1; c <= d; ++c) {
    const ColumnBase* col = m_data->getColumn(c);
    if (col->size() != n || col->hasNulls()) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", col->getName());
  }
  KIBSubAllocator sub("KIB_SOM_Allocator");
  DataDuplicator<double, 1> dup(*m_data, sub.get());
  double* block = dup.duplicate(n, 1, 0, 1, d + 1);
  const std::size_t total = static_cast<std::size_t>(n) * d;

  // Column statistics (model) from the unnormalised block, then normalisation.
  qtk::vector<SomColumnStats> stats(d, SomColumnStats{}, sub.get());
  for (std::uint32_t j = 0; j < d; ++j) stats[j] = somColumnStats(block, total, d, j, n);
  // A NORMALIZATION other than 1 or 2 skips the loop and trains on raw values. Under 1 a column 2,
  // 4, 10 becomes 0, 0.25, 1; under 2 a column 1, 2, 6 becomes -1, -0.5, 1.5.
  for (std::uint32_t j = 0; j < d && (p.normalization == 1 || p.normalization == 2); ++j) {
    const SomColumnStats& s = stats[j];
    const bool flat = p.normalization == 1 ? std::fabs(s.hi - s.lo) < 1e-7 : std::fabs(s.aad) < 1e-7;
    const double shift = p.normalization == 1 ? s.lo : s.mean;
    const double scale = p.normalization == 1 ? s.hi - s.lo : s.aad;
    // A constant column becomes zeros; the other columns are still normalised.
    for (std::size_t i = j; i < total; i += d) block[i] = flat ? 0.0 : (block[i] - shift) / scale;
  }

  som::SelfOrgMap map(p.map, d, sub.get());
  // Must precede training, which looks up the neighbour list of each winning cell.
  map.realCalcDistance(p.threads);
  map.calcOptWeights(p.train, n, block);

  ColumnBase* ids = m_assign->getColumn(0);
  if (!ids->resize(n) || !m_data->getColumn(0)->writeTo(0, n, *ids, 0)) {
    KIB_TRACE(TRACE_KIB_SELFORGMAP, 1) << "can not copy id of input data into result table.";
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "cannot copy id of input data into result table.");
  }
  ColumnBase* bmu = m_assign->getColumn(1);
  bmu->resize(n);
  for (std::uint32_t r = 0; r < n; ++r) bmu->set(r, static_cast<std::int32_t>(map.bestUnits()[r]));
  if (m_assign->getColumnCount() == 5) {
    for (std::size_t c = 2; c < 5; ++c) m_assign->getColumn(c)->resize(n);
    for (std::uint32_t r = 0; r < n; ++r) {
      m_assign->getColumn(2)->set(r, map.bestDistances()[r]);
      m_assign->getColumn(3)->set(r, map.secondUnits()[r]);
      m_assign->getColumn(4)->set(r, static_cast<std::int32_t>(map.adjacent()[r] ? 1 : 0));
    }
  }
  const qtk::vector<som::Cell>& cells = map.cells();
  for (std::size_t c = 0; c < m_map->getColumnCount(); ++c) m_map->getColumn(c)->resize(cells.size());
  Json::Value clusters(Json::arrayValue);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const som::Cell& cell = cells[i];
    m_map->getColumn(0)->set(i, static_cast<std::int32_t>(cell.id));
    // Weights are written in the units the map was trained in, so with normalisation on they are
    // not raw column values.
    for (std::uint32_t k = 0; k < d; ++k) m_map->getColumn(k + 1)->set(i, cell.weights[k]);
    m_map->getColumn(d + 1)->set(i, cell.count);
    if (!m_model) continue;
    Json::Value e(Json::objectValue);
    e["CellID"] = static_cast<Json::UInt>(cell.id);
    Json::Value& w = e["CellWeight"] = Json::Value(Json::arrayValue);
    for (double x : cell.weights) w.append(x);
    // Cell ids run from 0 without gaps, so indexing by id fills the array densely.
    clusters[static_cast<Json::ArrayIndex>(cell.id)] = e;
  }
  if (!m_model) return;
  Json::Value doc(Json::objectValue);
  doc["Algorithm"] = "SOM";
  Json::Value& control = doc["Control"] = Json::Value(Json::objectValue);
  // These three are constants because this driver reads no parameters of those names.
  control["DISTANCE_LEVEL"] = 2;
  control["MINKOWSKI_POWER"] = 3.0;
  control["CATEGORY_WEIGHTS"] = 0.707;
  control["NORMALIZATION"] = p.normalization;
  Json::Value& info = doc["ColumnInfo"] = Json::Value(Json::objectValue);
  info["NumCategory"] = 0;
  info["NumContinuous"] = static_cast<Json::UInt>(d);
  Json::Value& types = info["DataType"] = Json::Value(Json::arrayValue);
  // Starts at column 0, so the id column's type is included and the list has one entry more than
  // NumContinuous.
  for (std::size_t c = 0; c < m_data->getColumnCount(); ++c) {
    const int t = m_data->getColumn(c)->getValueType();
    types.append(KoltTypes::isFixedCode(t) ? KoltTypes::TYPE_DECIMAL : t);
  }
  if (p.normalization == 1 || p.normalization == 2) {
    Json::Value& norm = doc["Normalize"] = Json::Value(Json::objectValue);
    // One entry per feature in column order, taken from the raw data, so new rows can be scaled
    // the way the training rows were.
    for (const SomColumnStats& s : stats) {
      norm[p.normalization == 1 ? "MinValue" : "Mean"].append(p.normalization == 1 ? s.lo : s.mean);
      norm[p.normalization == 1 ? "MaxValue" : "AAD"].append(p.normalization == 1 ? s.hi : s.aad);
    }
  }
  doc["Cluster"] = clusters;
  writeClusterModelTable(doc, m_model);
}

}  // namespace ZFN_KIB
