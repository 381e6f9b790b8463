/*
 * Runs a Grubbs outlier test on the second column of the data and records what it finds. execute()
 * checks the tables and parameters, picks a tester by METHOD and, if it reports outliers, passes
 * each model to saveGrubbsTesterModel(), which appends to both output tables. The flag m_any
 * selects the output layout throughout: rows are keyed either by the observation's own ID or by
 * the running number of the model. The column checks and the writes must therefore agree on that
 * layout.
 */
#include "DataPreProcessing/OutlierDetection/GrubbsTest/GrubbsTestDriver.h"

#include <cmath>
#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "DataPreProcessing/OutlierDetection/GrubbsTest/GrubbsTester.h"
#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/DataAdaptor.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

void grubbsCheckColumns(const InternalTable* table, std::size_t needed) {
  if (table->getColumnCount() < needed)
    KIB_RAISE(ERR_KIB_COMM_TABLE_COL_SIZE, "COL_SIZE", static_cast<int>(table->getColumnCount()), "TAB",
              table->getName(), "EXP_COL_SIZE", static_cast<int>(needed));
}

// Copies through the column itself, so an ID or value keeps its type. The type checks in execute()
// come first for that reason.
void grubbsCopyCell(const ColumnBase* from, std::uint64_t row, ColumnBase* to, std::uint64_t toRow) {
  if (!from->writeTo(row, 1, *to, toRow)) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "writing the outlier tables failed");
}

}  // namespace

// Appends one outlier row and five statistics rows for a model, where model.row is the
// observation's row in the data. Starting from empty tables, the model with index 1 lands in
// outlier row 1 and statistics rows 5 to 9.
void GrubbsTestDriver::saveGrubbsTesterModel(int index, const GrubbsTesterModel& model) {
  const ColumnBase* ids = m_data->getColumn(0);
  const ColumnBase* values = m_data->getColumn(1);
  // Read once before the first write, so every column of the new record uses the same row number.
  const std::uint64_t r = m_outliers->size64();
  if (m_any) {
    grubbsCopyCell(ids, model.row, m_outliers->getColumn(0), r);
    grubbsCopyCell(values, model.row, m_outliers->getColumn(1), r);
  } else {
    m_outliers->getColumn(0)->set(r, static_cast<std::int32_t>(index));
    grubbsCopyCell(ids, model.row, m_outliers->getColumn(1), r);
    grubbsCopyCell(values, model.row, m_outliers->getColumn(2), r);
  }
  const std::pair<const char*, double> stats[] = {{"MEAN", model.mean},
                                                  {"STANDARD_SAMPLE_VARIANCE", model.sd},
                                                  {"T", model.critical},
                                                  {"G", model.G},
                                                  {"U", model.U}};
  // Taken once and then advanced by hand, which keeps the three cells of each statistic on one
  // row.
  std::uint64_t s = m_statistics->size64();
  for (const auto& [name, value] : stats) {
    if (m_any)
      grubbsCopyCell(ids, model.row, m_statistics->getColumn(0), s);
    else
      m_statistics->getColumn(0)->set(s, static_cast<std::int32_t>(index));
    m_statistics->getColumn(1)->set(s, name);
    statio::setFinite(m_statistics->getColumn(2), s, value);
    ++s;
  }
}

void GrubbsTestDriver::execute() {
  KIB_TRACE(TRACE_KIB_GRUBBS_TEST, 3) << "begin execute...";
  // Column counts are checked first, because the type checks below fetch columns by position.
  grubbsCheckColumns(m_data, 2);
  grubbsCheckColumns(m_outliers, m_any ? 2 : 3);
  grubbsCheckColumns(m_statistics, 3);
  const ColumnBase* ids = m_data->getColumn(0);
  const ColumnBase* values = m_data->getColumn(1);
  if (m_any) {
    impl_kib::checkSameType(ids, m_outliers->getColumn(0), true);
    impl_kib::checkSameType(values, m_outliers->getColumn(1), true);
    // the statistics are keyed by the ID itself, so texts stay texts
    impl_kib::checkSameType(ids, m_statistics->getColumn(0), true);
  } else {
    // In this layout column 0 holds the model number, so ID and value sit one column further
    // right.
    impl_kib::checkSameType(ids, m_outliers->getColumn(1), true);
    impl_kib::checkSameType(values, m_outliers->getColumn(2), true);
  }
  const char letter = columnTypeLetter(values->getTypeDefinition().code, values->getTypeDefinition().scale);
  if (letter != 'I' && letter != 'd') KIB_RAISE(ERR_KIB_COMM_UNSUPPORTED_COL_TYPE, "COL", values->getName());
  if (statio::columnHasNull(m_data, 1)) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", values->getName());

  KIB_TRACE(TRACE_KIB_GRUBBS_TEST, 3) << "begin get arguments...";
  double alpha = 0.05;
  int method = 1;
  {
    KibParameters<double> dp(m_params);
    dp.registerParameter("ALPHA", 0.05);
    alpha = dp["ALPHA"];
    KibParameters<int> ip(m_params);
    ip.registerParameter("METHOD", 1, new rangeChecker<int>(1, 4, true, true));
    method = ip["METHOD"];
  }
  // Written as a negated comparison so that NaN is refused too. Values closer than 1e-7 to either
  // end are rejected: 0.99999995 fails, 0.05 passes.
  if (!(alpha >= 1e-7) || alpha > 1 || std::fabs(alpha - 1) < 1e-7)
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", alpha, "PARA", "ALPHA", "APPEND",
              "ALPHA must belong to (0.0, 1.0)");
  KIB_TRACE(TRACE_KIB_GRUBBS_TEST, 3) << "end get arguments...";

  KIBSubAllocator sub("KIBGrubbsTest");
  KIB_TRACE(TRACE_KIB_GRUBBS_TEST, 3) << "begin copy data...";
  // the value column (the data's second) copied in the duplicator's jobs
  DataDuplicator<double, 0> duplicator(*m_data, sub.get());
  const double* x = duplicator.duplicate(2, 3, 0);
  const auto count = static_cast<std::uint32_t>(values->size64());
  KIB_TRACE(TRACE_KIB_GRUBBS_TEST, 3) << "end copy data...";

  KIB_TRACE(TRACE_KIB_GRUBBS_TEST, 3) << "begin test...";
  // the tester lives in the call's allocator too
  qtk::smart_ptr<GrubbsTestBase> tester;
  // METHOD 1, 2 and 3 select the wrapper with template argument 2, 1 and 0. The range check above
  // admits only 1 to 4, so the default branch stands for 4, the repeated test.
  switch (method) {
    case 1:
      tester = qtk::make_smart<GrubbsTestWrapper<2>>(sub.get(), x, count, alpha, sub.get());
      break;
    case 2:
      tester = qtk::make_smart<GrubbsTestWrapper<1>>(sub.get(), x, count, alpha, sub.get());
      break;
    case 3:
      tester = qtk::make_smart<GrubbsTestWrapper<0>>(sub.get(), x, count, alpha, sub.get());
      break;
    default:
      tester = qtk::make_smart<GrubbsRepeatTester>(sub.get(), x, count, alpha, sub.get());
      break;
  }
  // The result splits three ways around kGrubbsOutlier: a smaller value is an error code and
  // raises, an equal one means there are models to save, and a larger one leaves both output
  // tables as they are.
  const int result = tester->check();
  if (result < kGrubbsOutlier) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "error code is: " + std::to_string(result));
  if (result == kGrubbsOutlier) {
    const GrubbsModels found = tester->models();
    // Models are saved in the order the tester returns them, and their position, counted from 0,
    // becomes the key when m_any is not set.
    for (std::size_t i = 0; i < found.size(); ++i) saveGrubbsTesterModel(static_cast<int>(i), found[i]);
  }
  KIB_TRACE(TRACE_KIB_GRUBBS_TEST, 3) << "end test...";
  KIB_TRACE(TRACE_KIB_GRUBBS_TEST, 3) << "end execute...";
}

}  // namespace ZFN_KIB
