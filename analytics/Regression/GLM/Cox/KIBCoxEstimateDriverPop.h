// COXPHESTIMATE and COXPH_ANY: reads right-censored survival data (ID, time,
// status when STATUS_COL is 1, covariates), groups it by time and status,
// fits the Cox model and writes five tables: the statistics, the
// coefficients with their means and tests, the covariance, the baseline
// hazard and survival per distinct time, and the fitted values. The caller's
// data table stays as it is.
#pragma once

#include <cstdint>

#include <qtk/containers.h>

#include "Regression/GLM/Cox/CoxEstimation.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBCoxEstimateDriverPop {
public:
  using Table = KoltCommonObjects::InternalTable;
  KIBCoxEstimateDriverPop(Table* data, Table* params, Table* stats, Table* coeff, Table* vcov, Table* hazard,
                          Table* fitted)
      : m_data(data),
        m_params(params),
        m_stats(stats),
        m_coeff(coeff),
        m_vcov(vcov),
        m_hazard(hazard),
        m_fitted(fitted) {}

  void execute();

private:
  // The data as read, in the call's allocator: groups, their times, the
  // rows left out (flags by data row) and the kept covariate columns.
  struct CoxData {
    explicit CoxData(qtk::allocator& alloc)
        : times(alloc), groups(alloc), centers(alloc), excluded(alloc), keptColumns(alloc) {}
    qtk::vector<double> times;
    cox::CoxGroups groups;
    qtk::vector<double> centers;
    qtk::vector<std::uint8_t> excluded;  // per data row
    qtk::vector<std::size_t> keptColumns;
  };

  void checkTables(const Table* data) const;
  void readArgs(CoxFitArgs& args) const;
  // the column buffers of the read come from alloc (the call's allocator)
  void readInput(const Table* data, CoxFitArgs& args, CoxData& out, qtk::allocator& alloc) const;
  void writeStatistics(const CoxEstimation& est) const;
  void writeModel(const Table* data, const CoxEstimation& est, const CoxData& in) const;
  void writeFitted(const Table* data, const CoxEstimation& est, const CoxData& in) const;

  Table* m_data;
  Table* m_params;
  Table* m_stats;
  Table* m_coeff;
  Table* m_vcov;
  Table* m_hazard;
  Table* m_fitted;
};

}  // namespace ZFN_KIB
