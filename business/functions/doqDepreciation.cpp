// SLDEPRECIATION, SOYDEPRECIATION, DBDEPRECIATION and ANNUALDEPRECIATION.
#include <algorithm>

#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "functions/doqFunctions.h"
#include "kernels/doqDepreciationKernel.h"

namespace businessFunctions {

void DOQDepreciation::execute() {
  static FunctionArea area(Topic::TRACE_DOQDEPRECIATION, "Information: DOQDBDepreciationPop::execute() begin",
                           "DepreciationAllocator");
  const CallMemory alloc = openFunction(area, {{assetCol, "d"}, {lifeOrRateCol, "d"}, {indicatorCol, "d"}});
  if (method == 2) checkTypes({{assetTypeCol, "d"}, {periodsCol, "d"}});
  checkTypes({{resultTable, "dd"}});
  if (method < 0 || method > 2)
    DOQ_RAISE(ERR_DOQ_COMM_INVALID_COL_VALUE,
              {ErrArg("COL", "METHOD"), ErrArg("APPEND", "Method should be in (0,1,2)")});
  writableColumn(resultTable, 0);
  writableColumn(resultTable, 1);
  const uint32_t n = host::size(assetCol);
  // A value that is not finite would only carry into its asset's whole schedule.
  checkTypes({{Finite{assetCol}, "d"},
              {Finite{lifeOrRateCol, method == 0 ? std::min(n, 1u) : n}, "d"},
              {Finite{indicatorCol, method == 1 ? 0 : n}, "d"}});
  if (method == 2) checkTypes({{Finite{assetTypeCol, n}, "d"}, {Finite{periodsCol, n}, "d"}});
  const Topic tp = Topic::TRACE_DOQDEPRECIATION;
  DepreciationInputs in;
  in.assetName = host::name(assetCol);
  in.alloc = &alloc.allocator();
  in.asset = readColumn(assetCol, n, tp, "The value of assetcol is empty!");
  if (method == 0) {
    in.lifeOrRate = readColumn(lifeOrRateCol, n > 0 ? 1 : 0, tp, "The value of lifecol is empty!");
    in.indicator = readColumn(indicatorCol, n, tp, "The value of indicatorcol is empty!");
  } else if (method == 1) {
    in.lifeOrRate = readColumn(lifeOrRateCol, n, tp, "The value of lifecol is empty!");
  } else {
    in.lifeOrRate = readColumn(lifeOrRateCol, n, tp, "The value of ratecol is empty!");
    in.indicator = readColumn(indicatorCol, n, tp, "The value of indicatorcol is empty!");
    in.assetType = readColumn(assetTypeCol, n, tp, "The value of assettypecol is empty!");
    in.periods = readColumn(periodsCol, n, tp, "The value of periodscol is empty!");
  }
  // The rows of the assets before a failing one stay written.
  DOQVector<DOQVector<double>> rows(2);
  const RowsKeptOnFailure keep(resultTable, rows);
  depreciation(method, in, rows[0], rows[1]);
  writeTable(resultTable, rows);
  // The schedules' memory goes back before the last look at the host's
  // cancel: one that came while the rows were written ends the call with it.
  rows.clear();
  pollCancel();
}

}  // namespace businessFunctions
