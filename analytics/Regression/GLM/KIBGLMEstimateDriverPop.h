// GLMESTIMATE and GLM_ANY: reads the parameters and the data into the fit
// record, optionally searches the link and the elastic-net values, fits with
// the estimator of the solver code and writes the statistics (model),
// coefficient, variance-covariance and fitted tables. The caller's data table
// stays as it is: the call works on a copy, released before the fit.
#pragma once

#include <cstdint>

#include <qtk/containers.h>

#include "Regression/GLM/GLMFitArgs.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace tulm {
struct ZFNProgressIndicator;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class GLMEstimation;

class KIBGLMEstimateDriverPop {
public:
  using Table = KoltCommonObjects::InternalTable;
  KIBGLMEstimateDriverPop(Table* data, Table* params, Table* stats, Table* coeff, Table* vcov, Table* fitted,
                          tulm::ZFNProgressIndicator* progress = nullptr)
      : m_data(data),
        m_params(params),
        m_stats(stats),
        m_coeff(coeff),
        m_vcov(vcov),
        m_fitted(fitted),
        m_progress(progress) {}

  void execute();

private:
  // Steps of execute().
  void checkTables(const Table* data) const;
  void prepareFitted(const Table* data, bool ownId, GLMFitArgs& args) const;
  void searchParameters(const Table* data, GLMFitArgs& args, qtk::allocator& allocator) const;
  void writeOutputs(const GLMEstimation& est, const qtk::vector<ColInfo>& cols, const GLMExcludedColumns& excluded,
                    const GLMFitArgs& args) const;

  Table* m_data;
  Table* m_params;
  Table* m_stats;
  Table* m_coeff;
  Table* m_vcov;
  Table* m_fitted;
  tulm::ZFNProgressIndicator* m_progress;
};

}  // namespace ZFN_KIB
