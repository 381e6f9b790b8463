/*
 * Runs one training call from the coordinator: it reads the settings and the two table names, has
 * the workers load the data, and rebuilds the column descriptions from the rows they send back.
 * Null replacements are then worked out and applied, columns without any are dropped, and Host
 * trains on the rest and writes the model, importance and confusion tables. The proxy carries
 * every worker step, and its argument and result tables are reused, so the steps must keep this
 * order. Whatever fails after LOAD does so inside guarded, which ends the workers before the error
 * leaves.
 */
#include "KWIPO/gbdt/GBDTPop.h"

#include <algorithm>
#include <ctime>
#include <limits>

#include <KoltCommonObjects/InternalTable.h>

#include "KWIPO/gbdt/GBDTHost.h"
#include "KWIPO/gbdt/GBDTHostProxy.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace kwipo {
namespace gbdt {

using KoltCommonObjects::InternalTable;

namespace {

// Two parsers read the same table, one for integers and one for doubles. Each name is registered
// with its default, and mostly a checker, before it is looked up.
HostSettings readSettings(const InternalTable* params) {
  HostSettings s;
  KibParameters<int> ip(params);
  KibParameters<double> dp(params);
  dp.registerParameter("BASE_SCORE", 0.5);
  dp.registerParameter("ETA", 0.3, new rangeChecker<double>(0.0, 1.0, true, true));
  ip.registerParameter("ITER_NUM", 10, new btChecker<int>(1, true));
  ip.registerParameter("MAX_DEPTH", 6, new btChecker<int>(0, true));
  ip.registerParameter("NODE_SIZE", 1, new btChecker<int>(1, true));
  ip.registerParameter("SEED", 0);
  dp.registerParameter("ROW_SAMPLE_RATE", 1.0, new rangeChecker<double>(0.0, 1.0, false, true));
  dp.registerParameter("COL_SAMPLE_RATE_BYTREE", 1.0, new rangeChecker<double>(0.0, 1.0, false, true));
  dp.registerParameter("COL_SAMPLE_RATE_BYSPLIT", 1.0, new rangeChecker<double>(0.0, 1.0, false, true));
  dp.registerParameter("ALPHA", 0.0, new btChecker<double>(0.0, true));
  dp.registerParameter("LAMBDA", 1.0, new btChecker<double>(0.0, true));
  dp.registerParameter("LEAF_REG", 0.0, new btChecker<double>(0.0, true));
  dp.registerParameter("NODE_WEIGHT_CONSTRAINT", 0.0, new btChecker<double>(0.0, true));
  dp.registerParameter("MIN_CHILD_HESSIAN", 1.0, new btChecker<double>(0.0, true));
  dp.registerParameter("GAMMA", 0.0, new btChecker<double>(0.0, true));
  dp.registerParameter("SKETCH_EPS", 0.1, new rangeChecker<double>(0.0, 1.0, false, false));
  ip.registerParameter("DIM_BATCH_SIZE", 100);
  ip.registerParameter("CALCULATE_IMPORTANCE", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("CALCULATE_CONFUSION_MATRIX", 1, new rangeChecker<int>(0, 1, true, true));
  s.baseScore = dp["BASE_SCORE"];
  s.eta = dp["ETA"];
  s.iterations = ip["ITER_NUM"];
  s.maxDepth = ip["MAX_DEPTH"];
  s.nodeSize = ip["NODE_SIZE"];
  s.seed = ip["SEED"];
  // Seed 0, the default, takes the clock in whole seconds, so runs started in different seconds
  // use different seeds. Pass a nonzero seed to repeat a run.
  if (s.seed == 0) s.seed = static_cast<std::int64_t>(std::time(nullptr));
  s.rowSampleRate = dp["ROW_SAMPLE_RATE"];
  s.colSampleRateByTree = dp["COL_SAMPLE_RATE_BYTREE"];
  s.colSampleRateBySplit = dp["COL_SAMPLE_RATE_BYSPLIT"];
  s.alpha = dp["ALPHA"];
  s.lambda = dp["LAMBDA"];
  s.leafReg = dp["LEAF_REG"];
  s.nodeWeightConstraint = dp["NODE_WEIGHT_CONSTRAINT"];
  // 0: no bound on a leaf weight
  if (s.nodeWeightConstraint == 0) s.nodeWeightConstraint = std::numeric_limits<double>::max();
  s.minChildHessian = dp["MIN_CHILD_HESSIAN"];
  s.gamma = dp["GAMMA"];
  s.sketchEps = dp["SKETCH_EPS"];
  s.dimBatchSize = ip["DIM_BATCH_SIZE"];
  s.calculateImportance = ip["CALCULATE_IMPORTANCE"] == 1;
  s.calculateConfusion = ip["CALCULATE_CONFUSION_MATRIX"] == 1;
  // A negative batch size would reserve a batch of almost 2^64 candidates.
  if (s.dimBatchSize < 0) coordinatorError("DIM_BATCH_SIZE must not be negative (0 means one batch per depth level)");
  return s;
}

// A column the table does not have gives an empty text instead of a read past its columns.
std::string cellText(const InternalTable* t, std::size_t col, std::uint64_t row) {
  std::string s;
  if (col < t->getColumnCount()) t->getColumn(col)->get(row, s);
  return s;
}

}  // namespace

void Pop::execute() {
  KIBSubAllocator sub("ZFN_KIB_KWIPO_GBDT");
  const HostSettings settings = readSettings(m_params);

  std::string dataSchema, dataTable, cloneSchema, cloneTable;
  // Key, schema and table name are columns 0 to 2. The last row wins when a key repeats, and a
  // narrower table leaves the names empty, which the checks below report.
  for (std::uint64_t r = 0; m_in->getColumnCount() >= 3 && r < m_in->size64(); ++r) {
    const std::string key = cellText(m_in, 0, r);
    if (key == "data_table") {
      dataSchema = cellText(m_in, 1, r);
      dataTable = cellText(m_in, 2, r);
    } else if (key == "clone_table") {
      cloneSchema = cellText(m_in, 1, r);
      cloneTable = cellText(m_in, 2, r);
    }
  }
  if (dataTable.empty()) coordinatorError("table does not exist");
  if (cloneTable.empty()) coordinatorError("clone table does not exist");

  std::vector<CtrlRow> loadRows;
  {
    // CATEGORICAL_VARIABLE in table order (the reader sorts repeated values)
    std::string name, value;
    // Scanned by hand because the name may repeat, and each value becomes a control row of its
    // own.
    for (std::uint64_t r = 0; m_params->getColumnCount() >= 4 && r < m_params->size64(); ++r)
      if (m_params->getColumn(0)->get(r, name) && name == "CATEGORICAL_VARIABLE" &&
          m_params->getColumn(3)->get(r, value))
        loadRows.push_back(CtrlRow::ofText("CATEGORICAL_VARIABLE", value));
    KibParameters<qtk::string> sp(m_params);
    // Optional: without it no row is sent. If it is given several times, the first value counts.
    if (sp.registerParameterVec("DEPENDENT_VARIABLE")) {
      const qtk::string& dv = sp.getParameterVec("DEPENDENT_VARIABLE").front();
      loadRows.push_back(CtrlRow::ofText("DEPENDENT_VARIABLE", std::string(dv.data(), dv.size())));
    }
    KibParameters<int> ip(m_params);
    ip.registerParameter("HAS_ID", 0, new rangeChecker<int>(0, 1, true, true));
    loadRows.push_back(CtrlRow::ofInt("HAS_ID", ip["HAS_ID"] != 0 ? 1 : 0));
  }

  // The proxy keeps its run id and error texts in sub's allocator, so sub must outlive it.
  // prepare() has to come before load(), which needs the run id and the step tables.
  HostProxy proxy(m_base, sub.get());
  proxy.prepare();
  proxy.load(loadRows, dataSchema, dataTable, cloneSchema, cloneTable);
  proxy.guarded([&] {
    std::vector<DimInfo> dims;
    std::uint64_t rows = 0;
    const InternalTable* out = proxy.results();
    const std::uint64_t n = out->size64();
    // Pass 0 adds up the row counts and learns each column's kind; pass 1 files the categories,
    // which needs that kind. An ENUM row may therefore stand ahead of its column's INFO row.
    for (int pass = 0; pass < 2; ++pass)
      for (std::uint64_t r = 0; r < n; ++r) {
        const std::string key = cellText(out, 8, r);
        std::int64_t d = 0, v = 0;
        if (key == "INST_NUM" && pass == 0) {
          if (!getInt(out, 1, r, v) || v < 0) coordinatorError("a LOAD row without a row count");
          rows += static_cast<std::uint64_t>(v);
          continue;
        }
        if (key != (pass == 0 ? "INFO" : "ENUM")) continue;
        // With an INFO row per column, n rows cannot describe a column numbered n or more: of 12
        // rows, index 12 is refused. This also bounds the resize below.
        if (!getInt(out, 0, r, d) || d < 0 || static_cast<std::uint64_t>(d) >= n)
          coordinatorError("a LOAD row names no column");
        const auto c = static_cast<std::size_t>(d);
        if (pass == 0) {
          if (dims.size() <= c) dims.resize(c + 1);
          // A missing or unknown kind leaves the default, kContDouble.
          if (getInt(out, 1, r, v) && v >= 0 && v <= 3) dims[c].kind = static_cast<std::int32_t>(v);
          dims[c].name = cellText(out, 7, r);
          continue;
        }
        if (c >= dims.size()) coordinatorError("a LOAD row names no column");
        if (dims[c].kind == kCateInt) {
          if (!getInt(out, 1, r, v)) coordinatorError("a category row without its value");
          dims[c].intCategories.push_back(static_cast<std::int32_t>(v));
        } else if (dims[c].kind == kCateText) {
          dims[c].textCategories.push_back(cellText(out, 7, r));
        }
      }
    // The same category may be reported more than once. Sorting and removing repeats turns 3, 1,
    // 3, 2 into 1, 2, 3, which gives the ascending order DimInfo promises and makes
    // categoryCount() count distinct values.
    for (DimInfo& d : dims) {
      std::sort(d.intCategories.begin(), d.intCategories.end());
      d.intCategories.erase(std::unique(d.intCategories.begin(), d.intCategories.end()), d.intCategories.end());
      std::sort(d.textCategories.begin(), d.textCategories.end());
      d.textCategories.erase(std::unique(d.textCategories.begin(), d.textCategories.end()), d.textCategories.end());
    }
    // The dependent column is one of these, so two means at least one feature.
    if (dims.size() < 2) coordinatorError("not enough columns");
    if (rows == 0) coordinatorError("no row of the data table has a value of the dependent variable");

    proxy.Refine(dims);
    // beginStep() clears the argument table, so it must come before the first row is appended.
    proxy.beginStep();
    InternalTable* in = proxy.arguments();
    // The dependent column, last, gets no replacements. A continuous column 2 with replacements
    // 1.5 and 4.0 gives rows (2, 0) and (2, 1) with the values in column 5; categorical ones go to
    // column 2.
    for (std::size_t d = 0; d + 1 < dims.size(); ++d) {
      const DimInfo& info = dims[d];
      for (std::size_t l = 0; l < info.contReplacements.size(); ++l) {
        const std::uint64_t r = appendRow(in);
        setInt(in, 0, r, static_cast<std::int64_t>(d));
        setInt(in, 1, r, static_cast<std::int64_t>(l));
        setDouble(in, 5, r, info.contReplacements[l]);
      }
      for (std::size_t l = 0; l < info.cateReplacements.size(); ++l) {
        const std::uint64_t r = appendRow(in);
        setInt(in, 0, r, static_cast<std::int64_t>(d));
        setInt(in, 1, r, static_cast<std::int64_t>(l));
        setInt(in, 2, r, static_cast<std::int64_t>(info.cateReplacements[l]));
      }
    }
    proxy.runStep("REPLACE_NULL");
    std::vector<DimInfo> kept;
    // A feature with no replacement is dropped, the dependent column never. This follows
    // REPLACE_NULL because it renumbers: if column 1 of four goes, column 2 becomes 1, while the
    // argument rows used the old numbers. The moved-from dims must not be read afterwards.
    for (std::size_t d = 0; d < dims.size(); ++d)
      if (d + 1 == dims.size() || !dims[d].contReplacements.empty() || !dims[d].cateReplacements.empty())
        kept.push_back(std::move(dims[d]));
    if (kept.size() < 2) coordinatorError("not enough columns");
    const DimInfo& dep = kept.back();
    // Up to two categories count as binary, where 0 and 1 themselves are refused; with three
    // categories a base score of 1 passes. The negated test also refuses NaN.
    if (isCategorical(dep.kind) && dep.categoryCount() <= 2 && !(settings.baseScore > 0 && settings.baseScore < 1))
      coordinatorError("BASE_SCORE must in range (0, 1) for binary classification.");
    Host host(settings, kept, proxy);
    host.Execute();
    // The workers end here, so anything WriteOutputs needs from them must have been gathered by
    // Execute.
    proxy.finalize();
    host.WriteOutputs(m_model, m_importance, m_confusion);
  });
}

}  // namespace gbdt
}  // namespace kwipo
}  // namespace ZFN_KIB
