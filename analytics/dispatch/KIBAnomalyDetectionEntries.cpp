// Area methods of k-means anomaly detection: the outlier rows, and in the
// 5-table form their scores and the cluster centres.
#include "ClusterAnalysis/AnomalyDetection/KIBADDriverPop.h"
#include "dispatch/KIBMethodFrame.h"
#include "frame/KIBObj.h"

void CKIB::ANOMALYDETECTION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& outliers) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBADDriverPop>(data.get(), params.get(), outliers.get(), nullptr, nullptr);
}

void CKIB::ANOMALYDETECTION__OVERLOAD_2_3(const KIBTableHandle& data, const KIBTableHandle& params,
                                          KIBTableHandle& outliers, KIBTableHandle& statistics,
                                          KIBTableHandle& centres) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBADDriverPop>(data.get(), params.get(), outliers.get(), statistics.get(),
                                                 centres.get());
}
