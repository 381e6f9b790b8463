/*
 * Assigns the rows of a data table to the clusters of a stored model and writes id, cluster and
 * distance to a result table. The model's JSON names its algorithm, which selects the ClusterModel
 * subclass; after that the driver works through the base interface alone. Table checks are split
 * around loading, because the data table can only be compared with the column types the model
 * holds. Failures are raised as errors, and nothing is written to the result until all the checks
 * have passed.
 */
#include "ClusterAnalysis/ClusterAssignment/KIBClusterAssignmentDriverPop.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "ClusterAnalysis/ClusterAssignment/ClusterModel.h"
#include "ClusterAnalysis/ClusterAssignment/DBSCANModel.h"
#include "Utilities/Kits/ModelTextCells.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// Folds every fixed-point code into one, so that two such columns compare as the same type.
int assignTypeCode(const ColumnBase* c) {
  const int t = c->getValueType();
  return KoltTypes::isFixedCode(t) ? KoltTypes::TYPE_DECIMAL : t;
}

std::string assignTableName(const InternalTable* t, const char* fallback) {
  return t->getName().empty() ? std::string(fallback) : std::string(t->getName());
}

// Deepest nesting of arrays and objects in a JSON text (strings skipped).
std::size_t assignJsonDepth(const std::string& text) {
  // Depth is unsigned, so a stray closing bracket is ignored at 0 instead of wrapping round. The
  // text {"a":[1,{"b":"]"}]} gives 3, as the bracket inside the string does not count.
  std::size_t depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char ch : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (ch == '\\')
        escaped = true;
      else if (ch == '"')
        inString = false;
      continue;
    }
    if (ch == '"')
      inString = true;
    else if (ch == '[' || ch == '{')
      deepest = std::max(deepest, ++depth);
    else if ((ch == ']' || ch == '}') && depth > 0)
      --depth;
  }
  return deepest;
}

// A cluster model nests four levels; anything far deeper is not one.
constexpr std::size_t kAssignMaxDepth = 16;

}  // namespace

// Only the pointers are kept, so the caller's tables must outlive the driver.
KIBClusterAssignmentDriverPop::KIBClusterAssignmentDriverPop(const InternalTable* data, const InternalTable* model,
                                                             const InternalTable* params, InternalTable* result)
    : m_allocator("ClusterAssignmentAllocator"),
      m_data(data),
      m_modelTable(model),
      m_params(params),
      m_result(result) {}

KIBClusterAssignmentDriverPop::~KIBClusterAssignmentDriverPop() = default;

// Covers what loadModel depends on: the layout of the model table and the absence of nulls in it.
// It also sets m_modelName, which later error messages use.
void KIBClusterAssignmentDriverPop::checkTableType() {
  TableVerifier v("IS");
  v.verify(m_modelTable);
  v.setRegExp("SIdS");
  v.verify(m_params);
  m_modelName = assignTableName(m_modelTable, "ModelTable");
  impl_kib::checkNulls(m_modelTable, m_modelName);
}

void KIBClusterAssignmentDriverPop::loadModel() {
  KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "Load cluster model information.";
  KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "CLUSTERASSIGNMENT: Load Json string.";
  // Columns 0 and 1 are the index and text columns that writeClusterModelTable fills.
  const ModelTextCells cells = ModelTextCells::inIndexOrder(*m_modelTable, 0, 1);
  const std::string& text = cells.text();
  Json::Value doc;
  std::string name;
  // Runs before the parser sees the text, so excessive nesting is refused without being parsed.
  if (assignJsonDepth(text) > kAssignMaxDepth) raiseIncorrectClusterModel("nesting");
  // Text that does not parse, a document that is not an object and an Algorithm that is not a
  // string all leave name empty, and so end in the unsupported algorithm error below. The object
  // test must come before the member lookup, which JsonCpp does not allow on other values such as
  // arrays.
  if (ModelTextWriter::parseJson(text, doc) && doc.isObject() && doc["Algorithm"].isString())
    name = doc["Algorithm"].asString();
  if (name == "KMEANS") {
    m_model = qtk::make_smart<KmeansModel>(m_allocator.get(), m_allocator.get());
  } else if (name == "DBSCAN") {
    m_model = qtk::make_smart<DBSCANModel>(m_allocator.get(), m_allocator.get());
  } else if (name == "SOM") {
    m_model = qtk::make_smart<SOMModel>(m_allocator.get(), m_allocator.get());
  } else {
    KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 1) << "CLUSTERASSIGNMENT currently not for algorithm = " << name;
    KIB_RAISE(ERR_KIB_CLUSTER_ALG_NOT_SUPPORT, "VAL", name);
  }
  // Has to precede the number checks below, since infinitelyFarPointsPass and readsScaling answer
  // from the loaded settings.
  m_model->loadModel(doc);
  // A NaN in a centre, core point or cell weight is at no distance from any
  // row (a NaN first centre took every row, with distance NaN), and so is
  // every row under a normalisation constant or radius that is not finite:
  // refused, naming the model cell. An infinite coordinate is taken where it
  // only puts its point infinitely far from every row.
  // Scaling numbers and a radius the assignment does not read pass.
  cells.refuseNonFiniteNumbers(doc, {"CenterCoor", "CenterCatCoor", "CoreContCoor", "CellWeight"},
                               m_model->infinitelyFarPointsPass());
  if (m_model->readsScaling()) cells.refuseNonFiniteNumbers(doc, {name == "DBSCAN" ? "SD" : "Normalize"});
  if (name == "DBSCAN") cells.refuseNonFiniteNumbers(doc, {"RADIUS"});
  KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "The Cluster alogrithm is: " << name;
}

// Needs the loaded model for its column types and m_modelName for its messages.
void KIBClusterAssignmentDriverPop::checkIOTableType(const InternalTable* data, const InternalTable* params,
                                                     const InternalTable* result) const {
  TableVerifier v("[IS][dIS]+");
  v.verify(data);
  v.setRegExp("SIdS");
  v.verify(params);
  v.setRegExp("[IS]Id");
  v.verify(result);
  const std::string dataName = assignTableName(data, "TrainingTable");
  const std::string resultName = assignTableName(result, "ResultTable");
  impl_kib::checkNulls(data, dataName);
  // The ids are later copied column to column, so both sides need the same type.
  if (assignTypeCode(data->getColumn(0)) != assignTypeCode(result->getColumn(0)))
    KIB_RAISE(ERR_KIB_CLUSTER_TAB_NO_MATCH, "TAB", dataName, "TAB", resultName, "APPEND",
              "the ID type of these two tables must be the same.");
  const auto& types = m_model->dataTypes();
  // The model's type list includes the ID column: three attributes need four entries and four data
  // columns.
  if (data->getColumnCount() != types.size())
    KIB_RAISE(ERR_KIB_CLUSTER_TAB_NO_MATCH, "TAB", dataName, "TAB", m_modelName, "APPEND",
              "the number of attributes does not agree with the provided cluster model.");
  for (std::size_t i = 0; i < data->getColumnCount(); ++i) {
    const int t = assignTypeCode(data->getColumn(i)), g = types[i];
    // Only text against non-text is a mismatch. An integer column passes where the model has a
    // double, but a string column there is refused.
    if (t != g && (t == KoltTypes::TYPE_STRING || g == KoltTypes::TYPE_STRING))
      KIB_RAISE(ERR_KIB_CLUSTER_TAB_NO_MATCH, "TAB", dataName, "TAB", m_modelName, "APPEND",
                "column: " + std::to_string(i) + " in " + dataName + " has type: " + std::to_string(t) +
                    " in the provided cluster model " + m_modelName + " has type: " + std::to_string(g));
  }
}

void KIBClusterAssignmentDriverPop::assignment(const InternalTable* data, InternalTable* result) const {
  KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "Start assign data to clusters directly.";
  // Column 0 holds the id, so the attributes are columns 1 to a, the same numbering isCategorical
  // takes.
  const std::uint32_t a = m_model->numCategory() + m_model->numContinuous();
  const std::uint32_t n = data->getColumn(0)->size();
  std::vector<double> cont;
  std::vector<std::string> cat;
  ColumnBase* clusterCol = result->getColumn(1);
  ColumnBase* distCol = result->getColumn(2);
  clusterCol->resize(n);
  distCol->resize(n);
  for (std::uint32_t j = 0; j < n; ++j) {
    // The buffers are reused between rows and must be emptied, also because assignCluster changes
    // cont in place.
    cont.clear();
    cat.clear();
    for (std::uint32_t k = 1; k <= a; ++k) {
      const ColumnBase* col = data->getColumn(k);
      // Splits the row into two packed lists, each in ascending column order as category2Numeric
      // expects. Columns continuous, categorical, continuous give two numbers in cont and one text
      // in cat.
      if (m_model->isCategorical(k)) {
        std::string s;
        // The model's dictionaries are keyed by text, so numeric categories are converted before
        // lookup. A change in this formatting would make known categories look unseen.
        if (col->getValueType() == KoltTypes::TYPE_INT) {
          std::int32_t v = 0;
          col->get(j, v);
          convert(static_cast<int>(v), s);
        } else if (KoltTypes::isDoubleCode(col->getValueType())) {
          double v = 0.0;
          col->get(j, v);
          convert(v, s);
        } else {
          col->get(j, s);
        }
        cat.push_back(std::move(s));
      } else {
        double v = 0.0;
        col->get(j, v);
        cont.push_back(v);
      }
    }
    // The label goes to the result unchanged, including the negative ones DBSCAN uses for noise
    // and for rows claimed by several clusters.
    const auto [cluster, dist] = m_model->assignCluster(cont, cat);
    clusterCol->set(j, cluster);
    distCol->set(j, dist);
  }
  ColumnBase* ids = result->getColumn(0);
  // Copies the ids in one block and in input order, so result row j belongs to data row j. A
  // failed resize or copy raises an error after the clusters and distances have already been
  // written.
  if (!ids->resize(n) || !data->getColumn(0)->writeTo(0, n, *ids, 0))
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "can not copy id of input data into result table.");
}

// The order is fixed: loadModel relies on the checked model table, and checkIOTableType and
// assignment both use the model it creates.
void KIBClusterAssignmentDriverPop::execute() {
  checkTableType();
  loadModel();
  checkIOTableType(m_data, m_params, m_result);
  assignment(m_data, m_result);
}

}  // namespace ZFN_KIB
