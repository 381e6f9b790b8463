// POSTERIORSCALING: applies a scaling model written by SCALINGRANGE to new
// data with the stored per-column parameters (nothing is recomputed).
#pragma once

#include <vector>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBPosteriorScalingDriverPop {
public:
  KIBPosteriorScalingDriverPop(const KoltCommonObjects::InternalTable* data,
                               const KoltCommonObjects::InternalTable* model,
                               const KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* result)
      : m_data(data), m_model(model), m_params(params), m_result(result) {}
  void execute();

  // Jobs from "THREAD_RATIO" (ceil(cores x ratio) for 0 < ratio <= 1, else 1)
  // or "THREAD_NUMBER" (1 to 512).
  static int getThreadNumber(const KoltCommonObjects::InternalTable* params);
  int jobCount() const noexcept { return m_jobs; }

  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_model;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  int m_scalingMethod = 0;
  int m_zscoreMethod = 0;
  int m_handler = 1;
  double m_newMin = 0.0, m_newMax = 0.0;
  unsigned m_features = 0;
  std::vector<double> m_minValues, m_maxValues, m_centers, m_spreads;
  std::vector<int> m_powers;

private:
  void loadModel();
  int m_jobs = 0;
};

}  // namespace ZFN_KIB
