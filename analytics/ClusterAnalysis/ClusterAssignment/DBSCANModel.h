// The DBSCAN cluster model read back for assignment: the core points of every
// cluster (continuous values and categorical indicator codes), RADIUS and
// MINPTS. A row joins the cluster of its nearest core point when that point
// lies within RADIUS, else it is noise (-1); -2 marks a row that several
// clusters' core points claim (see assignCluster).
#pragma once

#include "ClusterAnalysis/ClusterAssignment/ClusterModel.h"

namespace ZFN_KIB {

class DBSCANModel : public ClusterModel {
public:
  explicit DBSCANModel(qtk::allocator& allocator);
  void loadModel(const Json::Value& doc) override;
  std::pair<std::int32_t, double> assignCluster(std::vector<double>& continuous,
                                                const std::vector<std::string>& categorical) const override;
  bool readsScaling() const override;

private:
  using CorePoints = ClusterModelRows;
  std::int32_t m_minPts = 1;
  double m_radius = 0.0;
  ClusterModelVector<CorePoints> m_contCores;  // per cluster
  ClusterModelVector<CorePoints> m_catCores;   // per cluster, indicator encoding
  ClusterModelVector<double> m_contScales;
  ClusterModelVector<double> m_catScales;
};

}  // namespace ZFN_KIB
