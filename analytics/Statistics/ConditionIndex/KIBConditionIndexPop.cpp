/*
 * Measures collinearity by running a principal component analysis on a working table and deriving
 * indices from its standard deviations and loadings. execute reads the parameters, checks the
 * tables and fills m_selection, in that order, because the later steps depend on m_hasId and
 * m_intercept. It then builds the tables of the analysis, runs the driver and writes one result
 * row per component. m_selection ties the layouts together: bit k stands for variable k of the
 * analysed layout and for result column k + 3.
 */
#include "Statistics/ConditionIndex/KIBConditionIndexPop.h"

#include <cmath>
#include <string_view>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "DataPreProcessing/PrinCompAnalysis/KIBPrinCompDriverPop.h"
#include "DataPreProcessing/PrinCompAnalysis/PCATables.h"
#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;
using CiTable = qtk::smartptr_handle<InternalTable>;

// Added to divisors so that a zero deviation or eigenvalue gives a huge finite number instead of a
// division by zero.
constexpr double kCiTiny = 1e-18;
// The condition number must exceed this, not just reach it, before the helper table gets rows.
constexpr double kCiCollinear = 30.0;
constexpr const char* kCiTempId = "__KIB__TEMP_ID_COL";

CiTable ciTable(std::string_view name) {
  CiTable t;
  t.adopt(InternalTable::create(name));
  return t;
}

// A working column of the run, made over the run's allocator.
void ciAddColumn(InternalTable* t, std::string_view name, int code, qtk::allocator& alloc) {
  t->addColumnNoAddRef(ColumnBase::create(name, KoltTypes::TypeDefinition(code), false, alloc));
}

}  // namespace

void KIBConditionIndexPop::readParameters() {
  KibParameters<int> ip(m_params);
  ip.registerParameter("INCLUDE_INTERCEPT", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("SCALING", 1, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("HAS_ID", 1, new rangeChecker<int>(0, 1, true, true));
  m_intercept = ip["INCLUDE_INTERCEPT"] == 1;
  m_scaling = ip["SCALING"];
  m_hasId = ip["HAS_ID"] == 1;
  KibParameters<qtk::string> sp(m_params);
  sp.registerParameter("SELECTED_FEATURES", qtk::string());
  m_selectedFeatures.assign(sp["SELECTED_FEATURES"].data(), sp["SELECTED_FEATURES"].size());
  m_threads = impl_kib::readThreadCount(m_params, impl_kib::ThreadRatioRule::Ceil, 1, "THREAD_NUMBER", 1);
  KIB_TRACE(TRACE_KIB_CONDITIONINDEX, 3) << "read in arguments!";
}

// Needs m_hasId from readParameters, since the expected width of the result table depends on it.
void KIBConditionIndexPop::checkTables() {
  TableVerifier verifier("[ISd]+");
  verifier.verify(m_data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("S[Id]+");
  verifier.verify(m_result);
  verifier.setRegExp("Sd");
  verifier.verify(m_helper);
  // Two rows are the minimum because execute scales the deviations by n - 1.
  if (m_data->getColumn(0)->size64() < 2) KIB_RAISE(ERR_KIB_DISTRIBUTION_ROWSIZE);
  // The identifier and the columns left out of SELECTED_FEATURES are checked for NULL as well.
  for (std::size_t c = 0; c < m_data->getColumnCount(); ++c)
    if (statio::columnHasNull(m_data, c))
      KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", m_data->getColumn(c)->getName());
  // Three fixed columns, one per feature and one for the intercept, which is required even with
  // INCLUDE_INTERCEPT 0. An identifier with 3 features gives 4 + 3 = 7; 3 features without
  // identifier give 3 + 3 + 1 = 7.
  const std::size_t expected = m_data->getColumnCount() + 3 + (m_hasId ? 0 : 1);
  if (m_result->getColumnCount() != expected)
    KIB_RAISE(ERR_KIB_COMM_TABLE_COL_SIZE, "COL_SIZE", static_cast<int>(m_result->getColumnCount()), "TAB",
              "RESULT_TABLE", "EXP_COL_SIZE", static_cast<int>(expected));
  // Eigenvalues, indices and proportions are fractions: an integer column
  // would truncate them.
  for (std::size_t c = 1; c < m_result->getColumnCount(); ++c)
    if (m_result->getColumn(c)->getValueType() == KoltTypes::TYPE_INT)
      KIB_RAISE(ERR_KIB_COMM_UNMATCHED_TABLE_TYPE, "TAB", m_result->getName());
  KIB_TRACE(TRACE_KIB_CONDITIONINDEX, 3) << "Verify table passed!";
}

// Columns of the analysed layout: the identifier (DATA's first column, or
// one of its own with HAS_ID 0), then DATA's feature columns.
void KIBConditionIndexPop::selectFeatures() {
  // The width counts identifier and features; the identifier takes no bit, so the bit left over at
  // the end serves the intercept. DATA with an identifier and 3 features gives w = 4: bits 0 to 2
  // for the features, bit 3 for the intercept.
  const std::size_t w = m_data->getColumnCount() + (m_hasId ? 0 : 1);
  const std::size_t shift = m_hasId ? 0 : 1;
  m_selection.assign(w, false);
  if (!m_selectedFeatures.empty()) {
    std::size_t from = 0;
    for (;;) {
      const std::size_t comma = m_selectedFeatures.find(',', from);
      // Names are cut at commas without trimming, so a blank after a comma belongs to the name,
      // and a trailing comma leads to a lookup of an empty name.
      const std::string feature = m_selectedFeatures.substr(from, comma == std::string::npos ? comma : comma - from);
      const std::size_t found = m_data->findColumnIndex(feature);
      // Position in the analysed layout, where 0 means not found or the identifier. With HAS_ID 0,
      // DATA's column 0 becomes position 1 and so bit 0.
      const std::size_t v = found == InternalTable::npos ? 0 : found + shift;
      // The identifier column is no variable.
      if (v == 0) {
        const std::string text = "cannot find variable: " + feature + "\n";
        KIB_TRACE(TRACE_KIB_CONDITIONINDEX, 1) << text;
        KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", text);
      }
      // A name listed twice sets the same bit again and changes nothing.
      m_selection[v - 1] = true;
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  } else {
    // Without a list each feature is taken; the last bit is left to the intercept setting below.
    for (std::size_t k = 0; k + 1 < w; ++k) m_selection[k] = true;
  }
  if (m_intercept) m_selection[w - 1] = true;
  bool any = false;
  for (bool b : m_selection) any = any || b;
  // Reached when DATA has no feature column and the intercept is off.
  if (!any) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());
  KIB_TRACE(TRACE_KIB_CONDITIONINDEX, 3) << "find availabe features finished!";
}

void KIBConditionIndexPop::execute() {
  // Declared before the tables and vectors that draw on it: locals are destroyed in reverse order,
  // so their memory goes back while the allocator still exists.
  KIBSubAllocator sub("KIBConditionIndexAllocator");
  readParameters();
  checkTables();
  selectFeatures();
  const std::uint64_t n = m_data->getColumn(0)->size64();
  const std::size_t w = m_selection.size();
  const std::size_t shift = m_hasId ? 0 : 1;

  // The analysis's own tables; DATA's columns are shared, not changed.
  CiTable input = ciTable(m_data->getName());
  if (m_hasId) {
    input->addColumn(m_data->getColumn(0));
  } else {
    // The made-up identifier holds the row numbers from 0 and exists only in the working table.
    ColumnBase* id = ColumnBase::create(kCiTempId, KoltTypes::TypeDefinition(KoltTypes::TYPE_INT), false, sub.get());
    input->addColumnNoAddRef(id);
    std::vector<std::int32_t, qtk::stl_allocator<std::int32_t>> rows(n, 0, qtk::stl_allocator<std::int32_t>(sub.get()));
    for (std::uint64_t r = 0; r < n; ++r) rows[r] = static_cast<std::int32_t>(r);
    impl_kib::writeColumn(id, rows.data(), n);
  }
  CiTable loadings = ciTable("LOADINGS"), info = ciTable("LOADINGS_INFORMATION"), scores = ciTable("SCORES"),
          scaling = ciTable("SCALING_INFORMATION");
  ciAddColumn(loadings.get(), "PCID", KoltTypes::TYPE_STRING, sub.get());
  ciAddColumn(scores.get(), "ID", KoltTypes::TYPE_INT, sub.get());
  std::size_t component = 0;
  // Input, loadings and scores grow in step, so their columns after the first follow the selected
  // variables in the same order.
  for (std::size_t k = 0; k + 1 < w; ++k) {
    if (!m_selection[k]) continue;
    // Turns a bit into a DATA column: bit 0 is column 1 with an identifier in DATA, column 0
    // without.
    ColumnBase* feature = m_data->getColumn(k + 1 - shift);
    input->addColumn(feature);
    ciAddColumn(loadings.get(), feature->getName(), KoltTypes::TYPE_DOUBLE, sub.get());
    ciAddColumn(scores.get(), pca::componentName(++component), KoltTypes::TYPE_DOUBLE, sub.get());
  }
  if (m_intercept) {
    // The constant column goes in last, matching the last bit of m_selection.
    ColumnBase* ones = ColumnBase::create(KIBPrinCompDriverPop::kInterceptColumn,
                                          KoltTypes::TypeDefinition(KoltTypes::TYPE_DOUBLE), false, sub.get());
    input->addColumnNoAddRef(ones);
    const std::vector<double, qtk::stl_allocator<double>> one(n, 1.0, qtk::stl_allocator<double>(sub.get()));
    impl_kib::writeColumn(ones, one.data(), n);
    ciAddColumn(loadings.get(), KIBPrinCompDriverPop::kInterceptColumn, KoltTypes::TYPE_DOUBLE, sub.get());
    ciAddColumn(scores.get(), KIBPrinCompDriverPop::kInterceptColumn, KoltTypes::TYPE_DOUBLE, sub.get());
  }
  KIB_TRACE(TRACE_KIB_CONDITIONINDEX, 3) << "prepare input table for PCA finished!";

  // The analysis scores into its scores table too. Its own name: the caller's parameters are
  // the table PARAMETERS.
  CiTable pcaParams = ciTable("PCA_PARAMETERS");
  ciAddColumn(pcaParams.get(), "name", KoltTypes::TYPE_STRING, sub.get());
  ciAddColumn(pcaParams.get(), "intArgs", KoltTypes::TYPE_INT, sub.get());
  ciAddColumn(pcaParams.get(), "doubleArgs", KoltTypes::TYPE_DOUBLE, sub.get());
  ciAddColumn(pcaParams.get(), "stringArgs", KoltTypes::TYPE_STRING, sub.get());
  // With an intercept the analysis must not centre its columns, because the column of ones would
  // turn into zeros.
  const std::pair<const char*, int> rows[] = {{"THREAD_NUMBER", static_cast<int>(m_threads)},
                                              {"SCALING", m_scaling},
                                              {"SCORES", 1},
                                              {"__PCA_ZERO_MEAN__", m_intercept ? 1 : 0}};
  // The bound here and the resize below must follow the number of entries in rows.
  for (std::size_t r = 0; r < 4; ++r) {
    pcaParams->getColumn(0)->set(r, rows[r].first);
    pcaParams->getColumn(1)->set(r, static_cast<std::int32_t>(rows[r].second));
  }
  pcaParams->resize(4);
  KIB_TRACE(TRACE_KIB_CONDITIONINDEX, 3) << "finish the parameter table for PCA!";
  ciAddColumn(info.get(), "PCID", KoltTypes::TYPE_STRING, sub.get());
  ciAddColumn(info.get(), "SDEV", KoltTypes::TYPE_DOUBLE, sub.get());
  ciAddColumn(info.get(), "PROPORTION", KoltTypes::TYPE_DOUBLE, sub.get());
  ciAddColumn(info.get(), "CUM_PROPORTION", KoltTypes::TYPE_DOUBLE, sub.get());
  ciAddColumn(scaling.get(), "ID", KoltTypes::TYPE_INT, sub.get());
  ciAddColumn(scaling.get(), "MEAN_VECTOR", KoltTypes::TYPE_DOUBLE, sub.get());
  ciAddColumn(scaling.get(), "SCALE_VECTOR", KoltTypes::TYPE_DOUBLE, sub.get());
  KIB_TRACE(TRACE_KIB_CONDITIONINDEX, 3) << "PCA output table prepared!";

  KIBPrinCompDriverPop(input.get(), pcaParams.get(), loadings.get(), info.get(), scores.get(), scaling.get()).execute();
  if (info->size64() == 0) {
    KIB_TRACE(TRACE_KIB_CONDITIONINDEX, 1) << "PCA returns empty tables, check the input table.";
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "Internal error: PCA returns empty tables, check the input table.");
  }

  // One entry per component; the loops below rely on the information table having as many rows as
  // the loadings.
  const std::uint64_t q = loadings->size64();
  qtk::vector<double> lambda(q, 0.0, sub.get()), kappa(q, 0.0, sub.get());
  const std::vector<double> sdev = statio::readColumn(info.get(), 1);
  for (std::uint64_t m = 0; m < q; ++m) {
    // Turns a standard deviation back into an eigenvalue of the cross-product matrix: with n = 11
    // and a deviation of 2, lambda is 10 * 4 = 40.
    const double sv = std::sqrt(static_cast<double>(n - 1)) * sdev[m];
    lambda[m] = sv * sv;
    // Ratio of the first deviation to this one: 3.0 against 0.05 gives 60. The first component
    // gets 1, and the last one serves as the condition number, which relies on deviations in
    // descending order.
    kappa[m] = sdev[0] / (kCiTiny + sdev[m]);
  }
  statio::sizeColumns(m_result, q);
  for (std::uint64_t m = 0; m < q; ++m) {
    m_result->getColumn(0)->set(m, "Comp_" + std::to_string(m + 1));
    m_result->getColumn(1)->set(m, lambda[m]);
    m_result->getColumn(2)->set(m, kappa[m]);
  }
  // Keeps each variable's share on the last component for the helper table.
  qtk::vector<double> lastRow(w, 0.0, sub.get());
  // The loadings hold selected variables only, while the result has a place for each variable.
  // With bits 1 and 3 set, loadings columns 1 and 2 go to result columns 4 and 6.
  std::size_t loadingColumn = 1;
  for (std::size_t k = 0; k < w; ++k) {
    if (!m_selection[k]) continue;
    const std::vector<double> L = statio::readColumn(loadings.get(), loadingColumn++);
    qtk::vector<double> phi(q, 0.0, sub.get());
    double total = kCiTiny;
    for (std::uint64_t m = 0; m < q; ++m) {
      // A squared loading over a small eigenvalue weighs heavily: loadings 0.8 and 0.6 with
      // eigenvalues 40 and 0.1 give 0.016 and 3.6, so shares of about 0.004 and 0.996. The shares
      // of one variable add up to about 1 over the components.
      phi[m] = L[m] * L[m] / (lambda[m] + kCiTiny);
      total += phi[m];
    }
    ColumnBase* out = m_result->getColumn(k + 3);
    for (std::uint64_t m = 0; m < q; ++m) out->set(m, phi[m] / total);
    lastRow[k] = phi[q - 1] / total;
  }
  KIB_TRACE(TRACE_KIB_CONDITIONINDEX, 3) << "condition index calculation finished!";

  std::vector<statio::Row> helper;
  const double conditionNumber = kappa[q - 1];
  // At 30 or below, the list stays empty and is still passed to writeRows.
  if (conditionNumber > kCiCollinear) {
    helper.push_back({"CONDITION_NUMBER", conditionNumber});
    for (std::size_t k = 0; k < w; ++k)
      if (m_selection[k] && lastRow[k] >= 0.5)
        helper.push_back({std::string(m_result->getColumn(k + 3)->getName()), lastRow[k]});
  }
  statio::writeRows(m_helper, helper);
  KIB_TRACE(TRACE_KIB_CONDITIONINDEX, 3) << "helper table finished!";
  KIB_TRACE(TRACE_KIB_CONDITIONINDEX, 3) << "execute the procedure successfully!";
}

}  // namespace ZFN_KIB
