/*
 * Turns a numeric table into a symmetric matrix held as a result table with one row per input
 * column. The three tables are verified first, then the options are read and the memory is
 * requested. Only after that are the columns copied into one column-major array and handed to the
 * matrix kernel. The result columns are resized and filled once the calculation has succeeded, so
 * an error raised by an earlier check comes before any resize here.
 */
#include "Statistics/Descriptive/MultivariateStat.h"

#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>

#include "services/DataAdaptor.h"
#include "services/KIBTableTypeVerifier.h"
#include "Utilities/StatisticTables/StatTableIO.h"
#include "Utilities/Matrix/BlasOpsEigen.h"
#include "Utilities/Matrix/DenseMatrix.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

void KIBMultivariateStatPop::execute() {
  TableVerifier v("[Id]+");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("[S][d]+");
  v.verify(m_result);
  // The name only serves the error texts; an unnamed table is reported under a fixed label.
  const std::string name(m_data->getName().data(), m_data->getName().size());
  const std::string tab = name.empty() ? std::string("Input Data Table") : name;
  if (statio::tableHasNull(m_data)) impl_kib::raiseNullsOfTable(tab);
  const std::uint64_t n = m_data->size64();
  if (n == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", tab);
  const std::size_t p = m_data->getColumnCount();
  // One text column for the variable names precedes the p numeric ones: 3 input columns need a
  // result of 4.
  if (m_result->getColumnCount() != p + 1) {
    KIB_TRACE(TRACE_KIB_STATISTICS, 1)
        << "the column number of result table should be the column number of input table plus one.";
    KIB_RAISE(ERR_KIB_COMM_COL_SIZE_MISMATCH);
  }
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "Verify table successfully";
  KIBSubAllocator sub("KIBMultiStatFunctionAllocator");
  KibParameters<int> ip(m_params);
  ip.registerParameter("DATASET_TYPE", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("RESULT_TYPE", 0, new rangeChecker<int>(0, 1, true, true));
  (void)ip["DATASET_TYPE"];
  const int resultType = ip["RESULT_TYPE"];
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "get arguments successfully";
  // The columns' copy and its centred copy (n x p each), the p x p matrix
  // and the result's p x p cells are asked for before the first is taken:
  // a table of many columns is refused naming the matrix it would need.
  const long double cells = static_cast<long double>(n) * static_cast<long double>(p);
  const long double square = static_cast<long double>(p) * static_cast<long double>(p);
  // At 8 bytes a double, n = 1000 and p = 10 ask for 8 * (2 * 10000 + 2 * 100) = 161600 bytes. The
  // products are formed in long double because integer products could wrap for huge tables.
  kibRequireMemory(sub.get(), 8.0L * (2.0L * cells + 2.0L * square),
                   std::string(resultType == 0 ? "the covariance matrix" : "the correlation matrix") + " of " +
                       std::to_string(p) + " columns (" + std::to_string(p) + " x " + std::to_string(p) + ") over " +
                       std::to_string(n) + " rows");
  // the columns, one after another, in the run's allocator
  DataDuplicator<double, 0> dup(*m_data, sub.get());
  DenseMatrixCM X(dup.duplicate(1, static_cast<std::uint32_t>(p + 1), 0), n, p);
  DenseMatrixRM R(p, p);
  // The last argument is the reverse of RESULT_TYPE: type 0, covariance, passes 1 and type 1,
  // correlation, passes 0.
  if (!R.ops().correlation(X, R, resultType == 0 ? 1 : 0))
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "covariance / correlation matrix");
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "do calculation successfully";
  for (std::size_t c = 0; c <= p; ++c) {
    m_result->getColumn(c)->resize(0);
    m_result->getColumn(c)->resize(p);
  }
  for (std::size_t i = 0; i < p; ++i) {
    m_result->getColumn(0)->set(i, std::string_view(statio::columnName(m_data, i)));
    // Matrix column j lands one place to the right, since column 0 holds the names: R(0, 1) goes
    // to row 0 of result column 2.
    for (std::size_t j = 0; j < p; ++j) m_result->getColumn(j + 1)->set(i, R(i, j));
  }
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "save result successfully";
  KIB_TRACE(TRACE_KIB_STATISTICS, 3) << "execute the procedure successfully";
}

}  // namespace ZFN_KIB
