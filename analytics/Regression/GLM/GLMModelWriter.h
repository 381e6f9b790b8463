// Writes a fitted GLM into the model tables that GLMPREDICT reads back: the
// key/value statistics table (appended), the coefficient table (names with
// the reserved intercept name, delimiter and level tags; estimates and their
// statistics), the variance-covariance table (packed lower triangle by
// coefficient names) and the fitted values. Numbers are written as the
// shortest text that reads back exactly.
#pragma once

#include <cstdint>
#include <string>

#include <qtk/containers.h>

#include "Regression/GLM/GLMFitArgs.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class GLMEstimation;

class GLMModelWriter {
public:
  GLMModelWriter(const GLMEstimation& est, const qtk::vector<ColInfo>& cols, const GLMExcludedColumns& excluded)
      : m_est(est), m_cols(cols), m_excluded(excluded) {}

  // The name of the k-th ordinal threshold (levels k and k + 1) or the
  // intercept.
  static std::string thresholdName(const GLMEstimation& est, std::uint64_t k);
  // name + delimiter + tag + level.
  static std::string levelName(std::string_view column, char tag, std::string_view level);

  void writeStatistics(KoltCommonObjects::InternalTable* table) const;
  // Rows: intercepts, the used covariate columns (categorical: one row per
  // level, the reference first without estimate), the excluded columns.
  // Returns one flag per row, 1 for a row without estimate.
  qtk::vector<std::uint8_t> writeCoeff(KoltCommonObjects::InternalTable* table) const;
  void writeVCov(KoltCommonObjects::InternalTable* table, const qtk::vector<std::uint8_t>& noEstimate) const;
  // eta and mu next to the IDs already in column 0 (mu rounded half away
  // from zero for an integer column).
  void writeFitted(KoltCommonObjects::InternalTable* table) const;

private:
  // The coefficient-table names of all rows, in row order.
  std::vector<std::string> rowNames(qtk::vector<std::uint8_t>& noEstimate) const;

  const GLMEstimation& m_est;
  const qtk::vector<ColInfo>& m_cols;
  const GLMExcludedColumns& m_excluded;
};

}  // namespace ZFN_KIB
