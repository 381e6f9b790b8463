// The coordinator of LOGISTIC_REGRESSION_SCALEOUT: fits an elastic-net
// logistic regression over a partitioned data table by SQL procedure calls
// that the host runs once per partition (the PGD_INNER_* steps), with an
// accelerated proximal-gradient method on the summed partial results, and
// writes the coefficients (RESULT) and the number of evaluating calls
// (STATISTIC "iter").
//
// The six schema and table names are checked before any statement (a plain
// identifier, or one complete quoted identifier with doubled inner quotes)
// and enter the CALL texts only quoted. A run that fails after its first
// call deletes the partition states it made and drops its temporary tables.
#pragma once

#include <string>
#include <vector>

#include <KoltCommonObjects/InternalTable.h>
#include <qtk/containers.h>
#include <qtk/smartptr_handle.h>

namespace EAPI {
class ConnectionHandle;
}

namespace ZFN_KIB {

class LogisticRegression_Outer_DriverPop {
public:
  LogisticRegression_Outer_DriverPop(std::string partitionSchema, std::string dataSchema, std::string paramSchema,
                                     std::string partitionTable, std::string dataTable, std::string paramTable,
                                     KoltCommonObjects::InternalTable* result,
                                     KoltCommonObjects::InternalTable* statistic);
  void execute();

  // Soft-thresholding of entries 1..n-1 by t; entry 0 copied.
  static void threshold(const qtk::vector<double>& z, double t, std::size_t n, qtk::vector<double>& out);
  // The name as it enters a statement: a checked identifier, quoted; raises
  // ERR_KIB_INVALID_PARAMETER naming `argument` for any other text.
  static std::string quoteIdentifier(const std::string& name, const char* argument);

private:
  using TableRef = qtk::smartptr_handle<KoltCommonObjects::InternalTable>;
  class Run;

  std::string m_partitionSchema, m_dataSchema, m_paramSchema;
  std::string m_partitionTable, m_dataTable, m_paramTable;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_statistic;
  qtk::vector<double> m_means;
  qtk::vector<double> m_stds;
};

}  // namespace ZFN_KIB
