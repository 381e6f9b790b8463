// COXPHPREDICT and COXPHPREDICT_ANY: scores the rows of a data table with the
// coefficient (name, mean, coefficient) and covariance tables of a Cox model;
// model covariates are matched to data columns by name. A row with a NULL in
// a matched column keeps its ID and gets no prediction. The statistics table
// of the _ANY form is only type-checked.
#pragma once

#include <cstdint>
#include <qtk/containers.h>

#include "Regression/GLM/Cox/CoxPrediction.h"
#include "Regression/GLM/GLMPredictDriverFrame.h"

namespace ZFN_KIB {

class KIBCoxPredictDriverPop : private GLMPredictDriverFrame {
public:
  KIBCoxPredictDriverPop(qtk::allocator& alloc, Table* data, Table* stats, Table* coeff, Table* vcov, Table* params,
                         Table* result)
      : GLMPredictDriverFrame(alloc, data, coeff, vcov, params),
        m_stats(stats),
        m_result(result),
        m_matrix(alloc),
        m_means(alloc),
        m_beta(alloc),
        m_vcovMatrix(alloc),
        m_omitted(alloc) {}

  void execute();

private:
  void checkModelTableType() const;
  void checkTableType() const;
  void readArgs();
  void readData();
  void writeResult(const CoxPrediction& prediction) const;

  Table* m_stats;
  Table* m_result;
  CoxPredictArgs m_args;
  // working vectors of the call, from the call's allocator
  qtk::vector<double> m_matrix, m_means, m_beta, m_vcovMatrix;
  qtk::vector<std::uint8_t> m_omitted;  // per data row
};

}  // namespace ZFN_KIB
