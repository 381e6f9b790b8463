// NETPRESENTVALUE and INTERNALRATE on the day axis of their periods.
#include "access/doqCommon.h"
#include "access/doqFunctionEntry.h"
#include "functions/doqFunctions.h"
#include "kernels/doqNetPresentValueKernel.h"

namespace businessFunctions {

namespace {

// Flags of the rows, pay dates where a flag asks for them.
DayAxis readAxis(const Col* flagCol, const Col* payDateCol, const Col* daysCol, uint32_t n, Topic topic,
                 const char* daysTrace) {
  DayAxis ax;
  ax.flagName = host::name(flagCol);
  // The period lengths are read with the other bulk columns, before the
  // flags are converted: a short DAYS column is reported before a bad flag.
  ax.days = readColumn(daysCol, n, topic, daysTrace);
  const DOQVector<double> flags = readColumn(flagCol, n, topic, "The value of flagcol is empty!");
  ax.flag.resize(n);
  bool needDates = false;
  for (uint32_t i = 0; i < n; ++i) {
    ax.flag[i] = convert2Flag(flags[i], ax.flagName);
    needDates = needDates || ax.flag[i] == 4;
  }
  if (needDates) {
    ax.payDateName = host::name(payDateCol);
    ax.payDate.resize(n);
    for (uint32_t i = 0; i < n; ++i)
      if (ax.flag[i] == 4) ax.payDate[i] = cellString(payDateCol, i);
  }
  return ax;
}

// The scan of the FLAG column up to its first 4, which asks for pay dates.
void checkFlagsAndDates(const Col* flagCol, const Col* payDateCol) {
  const uint32_t m = host::size(flagCol);
  const std::string name = host::name(flagCol);
  for (uint32_t i = 0; i < m; ++i) {
    if (convert2Flag(cellDouble(flagCol, i), name) == 4) {
      checkTypes({{payDateCol, "S"}});
      break;
    }
  }
}
}  // namespace

void DOQNetPresentValue::execute() {
  static FunctionArea area(Topic::TRACE_DOQNETPRESENTVALUE, "Information: DOQNetPresentValue::execute() begin",
                           "NetPresentValueAllocator");
  const CallMemory memory =
      openFunction(area, {{rateCol, "d"}, {valuesCol, "d"}, {flagCol, "d"}, {daysCol, "d"}, {resultTable, "d"}});
  checkFlagsAndDates(flagCol, payDateCol);
  const uint32_t n = host::size(valuesCol);
  // A value that is not finite would only carry into the sum.
  checkTypes({{Finite{valuesCol, n}, "d"}, {Finite{rateCol, n}, "d"}});
  const DOQVector<double> values =
      readColumn(valuesCol, n, Topic::TRACE_DOQNETPRESENTVALUE, "The value of valuescol is empty!");
  const DOQVector<double> rate =
      readColumn(rateCol, n, Topic::TRACE_DOQNETPRESENTVALUE, "The value of ratecol is empty!");
  const DayAxis ax =
      readAxis(flagCol, payDateCol, daysCol, n, Topic::TRACE_DOQNETPRESENTVALUE, "The value of dayscol is empty!");
  writeTable(resultTable, {netPresentValue(rate, values, ax)});
}

void zfnInternalRateImpl(const Col* values, const Col* flag, const Col* payDate, const Col* estimate, const Col* method,
                         const Col* days, Tab* result) {
  static FunctionArea area(Topic::TRACE_DOQINTERNALRATE, "Information: DOQInternalRate::execute() begin",
                           "InternalRateAllocator");
  const CallMemory memory = openFunction(area, {{values, "d"}, {flag, "d"}});
  checkFlagsAndDates(flag, payDate);
  checkTypes({{estimate, "d"}, {method, "d"}, {days, "d"}, {result, "d"}});
  const uint32_t n = host::size(values);
  checkTypes({{Finite{values, n}, "d"}});
  const DOQVector<double> vals =
      readColumn(values, n, Topic::TRACE_DOQINTERNALRATE, "The value of valuesCol is empty!");
  const DayAxis ax = readAxis(flag, payDate, days, n, Topic::TRACE_DOQINTERNALRATE, "The value of dayscol is empty!");
  const uint32_t nm = std::min(n, host::size(method));
  DOQVector<int> methods(nm);
  bool perRow = false;
  for (uint32_t i = 0; i < nm; ++i) {
    methods[i] = cellInt(method, i);
    perRow = perRow || methods[i] == 1;
  }
  const uint32_t ne = host::size(estimate);
  auto est = [&](uint32_t k) { return k < ne ? cellDouble(estimate, k) : 0.0; };
  DOQVector<DOQVector<double>> rates(1);
  DOQVector<double>& out = rates[0];
  if (!perRow) {
    out.push_back(internalRate(vals, ax, 0, n, 0, est(0)));
  } else {
    // Rows without a METHOD value use the rows from their own onward. When
    // a row's rate cannot be found, the rates of the rows before it stay
    // written.
    const RowsKeptOnFailure keep(result, rates);
    for (uint32_t k = 0; k < n; ++k) {
      const int m = k < nm ? methods[k] : 0;
      out.push_back(m == 0 ? internalRate(vals, ax, k, n, k, est(k)) : internalRate(vals, ax, 0, k + 1, 0, est(k)));
    }
  }
  writeTable(result, rates);
}

}  // namespace businessFunctions
