// Principal component analysis (PCA, PCA__OVERLOAD_2_4 and PCA_ANY; also the
// analysis behind CONDITIONINDEX): the variables of DATA are centred (unless
// "__PCA_ZERO_MEAN__" is 1) and on request scaled to unit sample variance,
// the matrix is decomposed by SVD (Householder QR first for tall data), and
// the driver writes one LOADINGS and one LOADINGS_INFORMATION row per
// component, optionally the SCORES of every row and the SCALING_INFORMATION
// (variable number, mean subtracted, scale divided by). LOADINGS and
// SCALING_INFORMATION are the model that PCA projection reads. DATA is never
// changed: with HAS_ID 0 every column is a variable and the scores are keyed
// 1 .. n.
#pragma once

#include <cstdint>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBPrinCompDriverPop {
public:
  // The constant column CONDITIONINDEX adds; exempt from the constant-column
  // error of scaling (its scale stays 1).
  static constexpr const char* kInterceptColumn = "__KIB_CONDITIONINDEX_INTERCEPT__";

  KIBPrinCompDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                       KoltCommonObjects::InternalTable* loadings, KoltCommonObjects::InternalTable* loadingsInfo,
                       KoltCommonObjects::InternalTable* scores,
                       KoltCommonObjects::InternalTable* scalingInfo = nullptr)
      : m_data(data),
        m_params(params),
        m_loadings(loadings),
        m_loadingsInfo(loadingsInfo),
        m_scores(scores),
        m_scalingInfo(scalingInfo) {}

  void execute();

private:
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_loadings;
  KoltCommonObjects::InternalTable* m_loadingsInfo;
  KoltCommonObjects::InternalTable* m_scores;
  KoltCommonObjects::InternalTable* m_scalingInfo;
};

}  // namespace ZFN_KIB
