// COXPHPREDICT and COXPHPREDICT_ANY: scores the rows of a data table with the
// coefficient (name, mean, coefficient) and covariance tables of a Cox model;
// model covariates are matched to data columns by name. A row with a NULL in
// a matched column keeps its ID and gets no prediction. The statistics table
// of the _ANY form is only type-checked.
#pragma once

#include <cstdint>
#include <vector>

#include "Regression/GLM/Cox/CoxPrediction.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class KIBCoxPredictDriverPop {
public:
  using Table = KoltCommonObjects::InternalTable;
  KIBCoxPredictDriverPop(qtk::allocator& alloc, Table* data, Table* stats, Table* coeff, Table* vcov, Table* params,
                         Table* result)
      : m_alloc(alloc),
        m_data(data),
        m_stats(stats),
        m_coeff(coeff),
        m_vcov(vcov),
        m_params(params),
        m_result(result) {}

  void execute();

private:
  void checkModelTableType() const;
  void checkTableType() const;
  void readArgs();
  void readData();
  void writeResult(const CoxPrediction& prediction) const;

  qtk::allocator& m_alloc;
  Table* m_data;
  Table* m_stats;
  Table* m_coeff;
  Table* m_vcov;
  Table* m_params;
  Table* m_result;
  CoxPredictArgs m_args;
  std::vector<double> m_matrix, m_means, m_beta, m_vcovMatrix;
  std::vector<std::uint8_t> m_omitted;  // per data row
};

}  // namespace ZFN_KIB
