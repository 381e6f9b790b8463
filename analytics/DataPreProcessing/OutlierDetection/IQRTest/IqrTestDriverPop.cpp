#include "DataPreProcessing/OutlierDetection/IQRTest/IqrTestDriverPop.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include <KoltCommonObjects/InternalTable.h>

#include "DataPreProcessing/OutlierDetection/OutlierTables.h"
#include "Utilities/StatisticTables/StatTableIO.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

namespace {

using KoltCommonObjects::InternalTable;

// A quartile cell the host refuses is traced and ends the call: the result
// would otherwise lack a quartile without a word.
template <class Value>
void iqrSet(InternalTable* table, std::size_t column, std::uint64_t row, const Value& value) {
  if (table->getColumn(column)->set(row, value)) return;
  KIB_TRACE(TRACE_KIB_IQR_TEST, 2) << "Error occured when set the table of COLUMN " << column << ", ROW " << row;
  KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG",
            "cannot write the quartile table " + std::string(table->getName()) + ", column " + std::to_string(column) +
                ", row " + std::to_string(row));
}

}  // namespace

double IqrTestDriverPop::getPercentile(std::vector<double>& values, double p) {
  return getPercentile(values.data(), values.size(), p);
}

double IqrTestDriverPop::getPercentile(double* first, std::size_t n, double p) {
  double* const last = first + n;
  const double b = p * static_cast<double>(n) / 100.0;
  const std::size_t k = static_cast<std::size_t>(b);
  auto nth = [&](std::size_t i) {  // the i-th smallest, 1-based
    std::nth_element(first, first + (i - 1), last);
    return first[i - 1];
  };
  if (std::fabs(b - static_cast<double>(k)) < 1e-16 && k >= 1 && k < n) {
    const double lower = nth(k);
    // the (k+1)-th smallest is the least value right of position k - 1
    const double upper = *std::min_element(first + k, last);
    return (lower + upper) / 2.0;
  }
  return nth(std::min(k + 1, n));
}

void IqrTestDriverPop::execute() {
  checkOutlierTables(m_data, m_params, m_result, m_quartiles, m_quartileNames);
  double multiplier = 1.5;
  {
    KibParameters<double> dp(m_params);
    dp.registerParameter("MULTIPLIER", 1.5, new btChecker<double>(0.0, true));
    multiplier = dp["MULTIPLIER"];
  }
  if (m_data->getColumn(1)->size64() == 0) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Empty column");

  // the method's allocator, or one of the driver's own (the per-group form)
  std::optional<KIBSubAllocator> own;
  if (m_allocator == nullptr) own.emplace("IQR_Allocator");
  qtk::allocator& work_allocator = m_allocator != nullptr ? *m_allocator : own->get();
  const OutlierValues values = readOutlierValues(m_data);
  // A NaN has no place in the order the quartiles are taken from: with one
  // the selection's quartiles and flags mean nothing. Refused, naming its
  // row; an infinity is ordered like any value.
  for (std::size_t r = 0; r < values.size(); ++r)
    if (std::isnan(values[r])) raiseNonFiniteCell(*m_data, 1, r, values[r]);
  std::vector<double, qtk::stl_allocator<double>> work(values.begin(), values.end(),
                                                       qtk::stl_allocator<double>(work_allocator));
  const double q1 = getPercentile(work.data(), work.size(), 25);
  const double q3 = getPercentile(work.data(), work.size(), 75);
  const double range = q3 - q1;

  if (m_quartiles != nullptr) {
    statio::sizeColumns(m_quartiles, 1);
    iqrSet(m_quartiles, 0, 0, q1);
    iqrSet(m_quartiles, 1, 0, q3);
  }
  if (m_quartileNames != nullptr) {
    statio::sizeColumns(m_quartileNames, 2);
    iqrSet(m_quartileNames, 0, 0, std::string_view("lower quartile"));
    iqrSet(m_quartileNames, 1, 0, q1);
    iqrSet(m_quartileNames, 0, 1, std::string_view("upper quartile"));
    iqrSet(m_quartileNames, 1, 1, q3);
  }
  writeOutlierFlags(m_data, values, q1 - range * multiplier, q3 + range * multiplier, m_result);
}

}  // namespace ZFN_KIB
