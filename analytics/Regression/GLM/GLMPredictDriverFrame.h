// The frame the GLM and Cox prediction drivers share: the allocator and the
// data, coefficient, covariance and parameter tables of the call, the check
// that an output's ID column has the type of the data's ID column, and the
// SIGNIFICANCE_LEVEL of the bounds. Each driver adds its own model and output
// tables and its own prediction.
#pragma once

#include <KoltCommonObjects/InternalTable.h>

#include "Regression/GLM/GLMTables.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

class GLMPredictDriverFrame {
public:
  using Table = KoltCommonObjects::InternalTable;

protected:
  GLMPredictDriverFrame(qtk::allocator& alloc, Table* data, Table* coeff, Table* vcov, Table* params)
      : m_alloc(alloc), m_data(data), m_coeff(coeff), m_vcov(vcov), m_params(params) {}

  // Raises ERR_KIB_GLM_COLUMN_TYPE_MISMATCH when the ID column of `output`
  // differs in type from the data's.
  void checkIdType(const Table* output) const {
    if (!glmSameIdType(m_data->getColumn(0), output->getColumn(0))) KIB_RAISE(ERR_KIB_GLM_COLUMN_TYPE_MISMATCH);
  }
  // SIGNIFICANCE_LEVEL of the parameter table: 0.05 by default, strictly
  // between 0 and 1.
  double readSignificanceLevel() const {
    KibParameters<double> dp(m_params);
    dp.registerParameter("SIGNIFICANCE_LEVEL", 0.05, new rangeChecker<double>(0.0, 1.0, false, false));
    return dp["SIGNIFICANCE_LEVEL"];
  }

  qtk::allocator& m_alloc;
  Table* m_data;
  Table* m_coeff;
  Table* m_vcov;
  Table* m_params;
};

}  // namespace ZFN_KIB
