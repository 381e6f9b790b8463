/*
 * Takes one clustering job from its input tables to its output tables. execute() checks the
 * tables, may impute missing values on a copy, settles the number of clusters and then drives an
 * engine through arguments, loading, conversion, normalisation, clustering and saving. The model
 * path makes the same engine steps but gathers a JSON document between them. The methods share m_t
 * and m_f, and m_t.data may point at the imputed copy while execute() runs. Statistics come last
 * because they need the engine's finished assignment.
 */
#include "ClusterAnalysis/Kmeans/KIBKmeansDriverPop.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "ClusterAnalysis/Kmeans/AcceleratedClustering.h"
#include "ClusterAnalysis/Kmeans/ClusPartition.h"
#include "ClusterAnalysis/Kmeans/KIBSilhouette.h"
#include "ClusterAnalysis/Kmeans/KSelection.h"
#include "Utilities/ColumnEncoding/SimpleVectorMem.h"
#include "ClusterAnalysis/ClusterAssignment/ClusterModelTable.h"
#include "DataPreProcessing/MissingValues/MissingValueHandler.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// Stands for an absent GROUP_NUMBER. The lowest int is used so that 0 or a small negative number
// still counts as given and goes on to the engine instead of starting the choice of K.
constexpr int kKmeansNoGroup = std::numeric_limits<int>::min();

// A column's type code with the fixed-point decimal codes read as the decimal code.
int kmeansTypeCode(const ColumnBase* c) {
  const int t = c->getValueType();
  return KoltTypes::isFixedCode(t) ? KoltTypes::TYPE_DECIMAL : t;
}

// The names are used in error texts alone, so the fallback gives an unnamed table something
// readable there.
std::string kmeansTableName(const InternalTable* t, const char* fallback) {
  return t->getName().empty() ? std::string(fallback) : std::string(t->getName());
}

// The ID column sized first, then copied on the caller's thread. A failed
// copy raises the error of the method's entries.
void kmeansCopyIds(const InternalTable* data, InternalTable* result, ClusterMethod method) {
  const std::uint64_t n = data->getColumn(0)->size();
  const ColumnBase* in = data->getColumn(0);
  ColumnBase* out = result->getColumn(0);
  const bool sized = out->resize(n);
  // A failed resize skips the write, and the test below still catches it through sized. With n ==
  // 0 there is nothing to write, so an empty table counts as copied.
  const bool copied = !sized || n == 0 || in->writeTo(0, n, *out, 0);
  if (!sized || !copied) {
    KIB_TRACE(TRACE_KIB_KMEANS, 1) << "PartitionClustering: can not copy id of input data into result table";
    // The branches have no else between them: each relies on KIB_RAISE leaving the function, and
    // the last raise is the k-means one.
    if (method == ClusterMethod::KMEDIANS)
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "",
                "PartitionClustering: can not copy id of input data into result table. Check trace for details.");
    if (method == ClusterMethod::KMEDOIDS)
      KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "cannot copy id of input data into result table.");
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "can not copy id of input data into result table.");
  }
}

}  // namespace

// Leaves m_f at its defaults, so this form runs plain k-means with a centre table and without
// statistics or a model.
KIBKmeansDriverPop::KIBKmeansDriverPop(InternalTable* data, InternalTable* params, InternalTable* result,
                                       InternalTable* centres) {
  m_t.data = data;
  m_t.params = params;
  m_t.result = result;
  m_t.centres = centres;
}

KIBKmeansDriverPop::KIBKmeansDriverPop(InternalTable* data, InternalTable* params, InternalTable* result,
                                       InternalTable* centres, InternalTable* clusterStatistics,
                                       InternalTable* statistics, InternalTable* model)
    : KIBKmeansDriverPop(data, params, result, centres) {
  m_t.clusterStatistics = clusterStatistics;
  m_t.statistics = statistics;
  m_t.model = model;
  // Both flags are set whatever pointers came in. The two statistics tables may be null and are
  // then passed over, while checkTables() hands the model table to the verifier without a null
  // test.
  m_f.statistics = true;
  m_f.model = true;
}

// Runs before any parameter is read or output written. The order of the checks decides which error
// a caller with several bad tables gets to see, so moving one changes behaviour.
void KIBKmeansDriverPop::checkTables() const {
  // one value that is not finite would make every distance and centre it
  // meets NaN or infinite: refused, naming its column and row
  TableVerifier("[IS][dIS]+").refuseNonFinite().verify(m_t.data);
  TableVerifier v("SIdS");
  v.verify(m_t.params);
  // k-medians and k-medoids check their result table before the centre table
  const bool partitionEntry = m_f.method != ClusterMethod::KMEANS;
  if (partitionEntry) {
    v.setRegExp("[IS]Id");
    v.verify(m_t.result);
  }
  if (!m_f.noCentres) {
    v.setRegExp("I[dIS]+");
    v.verify(m_t.centres);
  }
  // the k-medians and k-medoids entries name an unnamed data table "TraningTable"
  const std::string dataName =
      kmeansTableName(m_t.data, m_f.method == ClusterMethod::KMEANS ? "TrainingTable" : "TraningTable");
  const std::string resultName = kmeansTableName(m_t.result, "ResultTable");
  // Only k-means compares the ID types here. Fixed-point decimal codes are folded into the decimal
  // code first, so two such columns with different codes still match.
  if (m_f.method == ClusterMethod::KMEANS &&
      kmeansTypeCode(m_t.data->getColumn(0)) != kmeansTypeCode(m_t.result->getColumn(0)))
    KIB_RAISE(ERR_KIB_CLUSTER_TAB_NO_MATCH, "TAB", dataName, "TAB", resultName, "APPEND",
              "the id type of these two tables must be the same.");
  if (!m_f.noCentres) {
    const std::string centreName = kmeansTableName(m_t.centres, "CentersTable");
    // The centre table has to mirror the data table column by column, since the loop below indexes
    // both with the same c.
    if (m_t.data->getColumnCount() != m_t.centres->getColumnCount())
      KIB_RAISE(ERR_KIB_CLUSTER_TAB_NO_MATCH, "TAB", dataName, "TAB", centreName, "APPEND",
                "two table must have same number of columns!");
    // Starts at 1 because column 0 holds the ID. Differing types are refused only if one side is a
    // string: an integer column against a double one passes, a string against a double does not.
    for (std::size_t c = 1; c < m_t.data->getColumnCount(); ++c) {
      const int a = kmeansTypeCode(m_t.data->getColumn(c)), b = kmeansTypeCode(m_t.centres->getColumn(c));
      if (a != b && (a == KoltTypes::TYPE_STRING || b == KoltTypes::TYPE_STRING))
        KIB_RAISE(ERR_KIB_CLUSTER_TAB_NO_MATCH, "TAB", dataName, "TAB", centreName, "APPEND",
                  "column: " + std::string(m_t.data->getColumn(c)->getName()) + " in " + dataName + " has type: " +
                      std::to_string(a) + ", but column: " + std::string(m_t.centres->getColumn(c)->getName()) +
                      " in " + centreName + " has type: " + std::to_string(b));
    }
  }
  // With statistics the result table needs one column more than the plain form, and
  // writeStatistics() fills that last column with the row silhouettes.
  if (m_f.statistics) {
    v.setRegExp("[IS]Idd");
    v.verify(m_t.result);
    if (m_t.clusterStatistics) {
      v.setRegExp("Id");
      v.verify(m_t.clusterStatistics);
    }
    if (m_t.statistics) {
      v.setRegExp("S[dS]");
      v.verify(m_t.statistics);
    }
  } else if (!partitionEntry) {
    // Plain k-means checks its result table here, after the centre table; the k-medians and
    // k-medoids entries have already done so above.
    v.setRegExp("[IS]Id");
    v.verify(m_t.result);
  }
  if (m_f.model) {
    v.setRegExp("IS");
    v.verify(m_t.model);
  }
}

// The model path of execute(). Each engine call builds on the one before, and m_json is filled
// between them, so the calls cannot be reordered freely.
void KIBKmeansDriverPop::runModelPath(ClusPartition& engine) {
  // Starts from an empty object so that a second run keeps no keys from the first, such as
  // Normalize or Category.
  m_json = Json::Value(Json::objectValue);
  m_json["Algorithm"] = "KMEANS";
  Json::Value control(Json::objectValue);
  engine.getArguments(control, m_t.params);
  m_json["Control"] = control;
  engine.getDataFromTable(m_t.params, m_t.data);
  engine.convData();
  Json::Value info(Json::objectValue);
  std::vector<std::uint32_t> catCols, contCols;
  engine.getCatColIndex(catCols);
  engine.getContColIndex(contCols);
  info["NumCategory"] = static_cast<Json::UInt>(catCols.size());
  info["NumContinuous"] = static_cast<Json::UInt>(contCols.size());
  // Without categorical columns the loop never appends, so the CategoryCol key is absent instead
  // of being an empty array. DataType, in contrast, covers the whole table, ID column included.
  for (std::uint32_t c : catCols) info["CategoryCol"].append(static_cast<Json::UInt>(c));
  for (std::size_t c = 0; c < m_t.data->getColumnCount(); ++c)
    info["DataType"].append(static_cast<Json::Int>(kmeansTypeCode(m_t.data->getColumn(c))));
  m_json["ColumnInfo"] = info;
  kmeansCopyIds(m_t.data, m_t.result, m_f.method);
  if (!contCols.empty() && control["NORMALIZATION"].asInt() == 2) {
    std::vector<double> lo, hi;
    // The limits are taken before normalizeData() runs, so that they describe the columns as they
    // were before scaling. lo[i] and hi[i] belong to the column contCols[i].
    engine.calcColMinMax(lo, hi);
    Json::Value norm(Json::objectValue);
    for (std::size_t i = 0; i < contCols.size(); ++i) {
      norm["ContinuousCol"].append(static_cast<Json::UInt>(contCols[i]));
      norm["MinValue"].append(lo[i]);
      norm["MaxValue"].append(hi[i]);
    }
    m_json["Normalize"] = norm;
  }
  engine.normalizeData();
  engine.calculateClusters();
  Json::Value category, cluster;
  engine.saveResults(category, cluster, m_t.result, m_t.centres, m_t.data);
  // Category is left out of the document when the engine returned nothing for it.
  if (!category.isNull()) m_json["Category"] = category;
  m_json["Cluster"] = cluster;
  // Written last, once the document has all its sections.
  writeClusterModelTable(m_json, m_t.model);
}

// Scores the finished clustering and spreads the result over the result table and one or both
// statistics tables.
void KIBKmeansDriverPop::writeStatistics(const ClusPartition& engine,
                                         const std::vector<std::pair<int, double>>& scores) {
  // Without a statistics table nothing is computed, and the last column of the result table is not
  // filled here.
  if (!m_t.statistics) return;
  const std::uint32_t n = engine.rows();
  const std::uint32_t K = static_cast<std::uint32_t>(engine.control().groupNumber);
  SilhouetteSetup setup;
  setup.K = K;
  setup.distanceLevel = engine.control().distanceLevel;
  setup.minkowskiPower = engine.control().minkowskiPower;
  setup.categoryWeight = engine.control().categoryWeight;
  KIBSilhouette sil(engine, engine.assignment().data(), setup);
  // validate() has to run before rowSilhouettes() is read, because it fills those values.
  const double overall = sil.validate();
  const auto& rows = sil.rowSilhouettes();
  ColumnBase* last = m_t.result->getColumn(m_t.result->getColumnCount() - 1);
  last->resize(n);
  std::vector<double> sums(K, 0.0);
  std::vector<std::uint64_t> counts(K, 0);
  for (std::uint32_t r = 0; r < n; ++r) {
    // With K = 1 validate() returns early and leaves rows empty, so each row gets 0 here instead
    // of a read past the end.
    const double v = r < rows.size() ? rows[r] : 0.0;
    last->set(r, v);
    // The assignment is used as an index, so it must stay below K.
    sums[engine.assignment()[r]] += v;
    ++counts[engine.assignment()[r]];
  }
  // A cluster without rows gets mean 0, which avoids dividing 0 by 0.
  auto mean = [&](std::uint32_t j) { return counts[j] ? sums[j] / static_cast<double>(counts[j]) : 0.0; };
  ColumnBase* names = m_t.statistics->getColumn(0);
  ColumnBase* values = m_t.statistics->getColumn(1);
  std::uint32_t row = 0;
  // Appends one row to the statistics table. The row counter is captured by reference, so
  // successive calls continue below each other.
  auto put = [&](const std::string& name, double v) {
    names->resize(row + 1);
    values->resize(row + 1);
    names->set(row, name);
    // The value column may be text or numeric, as checkTables() accepts both, so a number is
    // formatted first when the column holds text.
    if (values->getValueType() == KoltTypes::TYPE_STRING || KoltTypes::isTextCode(values->getValueType()))
      values->set(row, ModelTextWriter::formatDouble(v));
    else
      values->set(row, v);
    ++row;
  };
  // The cluster means go to their own table if there is one, otherwise into the statistics table.
  // With K = 3, no cluster table and two scores, the statistics table ends with 3 + 1 + 2 = 6
  // rows.
  if (m_t.clusterStatistics) {
    m_t.clusterStatistics->getColumn(0)->resize(K);
    m_t.clusterStatistics->getColumn(1)->resize(K);
    for (std::uint32_t j = 0; j < K; ++j) {
      m_t.clusterStatistics->getColumn(0)->set(j, static_cast<std::int32_t>(j));
      m_t.clusterStatistics->getColumn(1)->set(j, mean(j));
    }
  } else {
    for (std::uint32_t j = 0; j < K; ++j) put("Center " + std::to_string(j) + " Slight Silhouette", mean(j));
  }
  put("SlightSilhouette", overall);
  // scores has entries only if K was chosen over a range; with a given GROUP_NUMBER no such row is
  // written.
  for (const auto& [k, f] : scores) put("ANOVA F-test K = " + std::to_string(k), f);
}

void KIBKmeansDriverPop::execute() {
  checkTables();
  // Declared ahead of the engine, so the engine and the data it holds are destroyed before their
  // allocator.
  KIBSubAllocator sub(m_f.allocatorName);
  qtk::allocator& alloc = sub.get();
  KibParameters<int> ip(m_t.params);
  ip.registerParameter("NULL_VALUE_ELIMINATE", 0, new rangeChecker<int>(0, 2, true, true));
  // NULL_VALUE_ELIMINATE 2: the missing values are imputed first (by the
  // imputation parameters of the same table), on a copy of the data: the
  // caller's table comes back unchanged. The run reads the copy from here on.
  qtk::smartptr_handle<InternalTable> imputed;
  const InternalTable* const callerData = m_t.data;
  // Puts the caller's table back on every exit, a thrown error included. Being declared after
  // imputed, it is destroyed first, so m_t.data never points at a released copy.
  struct RestoreData {
    KmeansDriverTables& t;
    const InternalTable* data;
    ~RestoreData() { t.data = data; }
  } restore{m_t, callerData};
  // k-medians and k-medoids take no imputation and no choice of K: a null
  // (NULL_VALUE_ELIMINATE other than 1) and a missing GROUP_NUMBER are the
  // engine's errors.
  const bool kmeans = m_f.method == ClusterMethod::KMEANS;
  if (kmeans && ip["NULL_VALUE_ELIMINATE"] == 2) {
    imputed.adopt(callerData->clone());
    MVH::imputeMissings(imputed.get(), m_t.params, alloc);
    m_t.data = imputed.get();
  }
  std::vector<std::pair<int, double>> scores;
  ip.registerParameter("GROUP_NUMBER", kKmeansNoGroup);
  int K = ip["GROUP_NUMBER"];
  ip.registerParameter("MEMORY_MODE", 0);
  const int memoryMode = ip["MEMORY_MODE"];
  const bool choose = kmeans && K == kKmeansNoGroup;
  if (choose) {
    const std::int64_t rows = m_t.data->getColumn(0)->size();
    // The lower limit is read first because it becomes the bound of the GROUP_NUMBER_MAX checker.
    ip.registerParameter("GROUP_NUMBER_MIN", new btChecker<int>(1, false));
    const int kMin = ip["GROUP_NUMBER_MIN"];
    if (kMin > rows)
      KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", kMin, "PARA", "GROUP_NUMBER_MIN", "APPEND",
                "It must less than or equal to the number of training records");
    ip.registerParameter("GROUP_NUMBER_MAX", new btChecker<int>(kMin, false));
    const int kMax = ip["GROUP_NUMBER_MAX"];
    // More clusters than rows are refused. With 5 rows, a range of 2 to 6 passes the first test
    // and fails this one.
    if (kMax > rows)
      KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", kMax, "PARA", "GROUP_NUMBER_MAX", "APPEND",
                "It must less than or equal to the number of training records");
    KSelection sel(m_t.data, m_t.params, kMin, kMax, alloc);
    if (m_f.accelerated) sel.setAccelerated(memoryMode);
    // The scores are collected only when writeStatistics() will print them.
    K = sel.execute(m_f.statistics ? &scores : nullptr);
  }
  // the engine is made in the driver's allocator, and holds its data there
  KibInPtr<ClusPartition> owned;
  if (m_f.accelerated) {
    auto acc = kibMakeIn<AcceleratedClustering>(alloc, alloc);
    // The memory mode is set through the derived type, before ownership moves to the base pointer.
    acc->setMemoryMode(memoryMode);
    owned.reset(acc.release());
  } else {
    owned = kibMakeIn<ClusPartition>(alloc, m_f.method, alloc);
  }
  ClusPartition& engine = *owned;
  // Must come before getArguments(): the chosen K is not in the parameter table, which has no
  // GROUP_NUMBER in this case.
  if (choose) engine.setGroupNumberOverride(K);
  if (m_f.model) {
    runModelPath(engine);
  } else {
    engine.getArguments(m_t.params);
    engine.getDataFromTable(m_t.params, m_t.data);
    kmeansCopyIds(m_t.data, m_t.result, m_f.method);
    engine.convData();
    engine.normalizeData();
    engine.calculateClusters();
    engine.saveResults(m_t.result, m_f.noCentres ? nullptr : m_t.centres);
  }
  // The counters are copied out because the engine ends with this call.
  m_passes = engine.assignmentPasses();
  m_updates = engine.centreUpdates();
  if (m_f.statistics) writeStatistics(engine, scores);
}

}  // namespace ZFN_KIB
