// Area methods of the DBSCAN entries: labels only, with the model, the
// generic form (statistics and cross-validation parameters are accepted and
// left empty) and the point-geometry form, which clusters a working copy of
// the points' coordinates and leaves the caller's data table as it is.
#include "ClusterAnalysis/Dbscan/GeoPointTable.h"
#include "ClusterAnalysis/Dbscan/KIBDbscanClusterPop.h"
#include "dispatch/KIBMethodFrame.h"
#include "frame/KIBObj.h"

void CKIB::DBSCAN(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBDbscanClusterPop_new>(data.get(), params.get(), result.get());
}

void CKIB::DBSCAN__OVERLOAD_2_2(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                KIBTableHandle& model) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBDbscanClusterPop_new>(data.get(), params.get(), result.get(), model.get());
}

void CKIB::DBSCAN_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& assignment,
                      KIBTableHandle& model, KIBTableHandle& statistics, KIBTableHandle& cvParams) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBDbscanClusterPop_new>(data.get(), params.get(), assignment.get(), model.get(),
                                                          statistics.get(), cvParams.get());
}

void CKIB::GEO_DBSCAN_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& assignment,
                          KIBTableHandle& model, KIBTableHandle& statistics, KIBTableHandle& cvParams) const {
  ZFN_KIB::kibRunGuarded([&] {
    const auto points = ZFN_KIB::geoPointTable(data.get());
    ZFN_KIB::KIBDbscanClusterPop_new driver(points.get(), params.get(), assignment.get(), model.get(), statistics.get(),
                                            cvParams.get());
    driver.execute();
  });
}
