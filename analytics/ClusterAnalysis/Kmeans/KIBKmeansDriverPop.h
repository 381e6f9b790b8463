// The k-means function driver behind KMEANS, ACCELERATEDKMEANS and their
// forms: table checks, K (given, or chosen over a range), one clustering run,
// and by entry the assignment table, the centres, silhouette statistics,
// K-selection statistics and the JSON cluster model. The caller's tables are
// only read.
#pragma once

#include <utility>
#include <vector>

#include <json/json.h>

#include "ClusterAnalysis/Kmeans/ClusPartition.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

struct KmeansDriverTables {
  const KoltCommonObjects::InternalTable* data = nullptr;
  const KoltCommonObjects::InternalTable* params = nullptr;
  KoltCommonObjects::InternalTable* result = nullptr;
  KoltCommonObjects::InternalTable* centres = nullptr;
  KoltCommonObjects::InternalTable* clusterStatistics = nullptr;
  KoltCommonObjects::InternalTable* statistics = nullptr;
  KoltCommonObjects::InternalTable* model = nullptr;
};

struct KmeansDriverFlags {
  // k-medians and k-medoids run the plain path with their own engine method.
  ClusterMethod method = ClusterMethod::KMEANS;
  const char* allocatorName = "KIBKmeansAllocator";
  bool noCentres = false;
  bool accelerated = false;
  bool statistics = false;
  bool model = false;
};

class KIBKmeansDriverPop {
public:
  KIBKmeansDriverPop(const KmeansDriverTables& tables, const KmeansDriverFlags& flags) : m_t(tables), m_f(flags) {}
  // Per-group forms: result and centres; or result, centres, cluster
  // statistics, statistics and model (statistics and model written).
  KIBKmeansDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                     KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* centres);
  KIBKmeansDriverPop(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                     KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* centres,
                     KoltCommonObjects::InternalTable* clusterStatistics, KoltCommonObjects::InternalTable* statistics,
                     KoltCommonObjects::InternalTable* model);
  void execute();

  // The model document of the last model-path run.
  const Json::Value& modelJson() const noexcept { return m_json; }
  // Assignment passes and centre updates of the last clustering run.
  int assignmentPasses() const noexcept { return m_passes; }
  int centreUpdates() const noexcept { return m_updates; }

private:
  void checkTables() const;
  void runModelPath(ClusPartition& engine);
  void writeStatistics(const ClusPartition& engine, const std::vector<std::pair<int, double>>& scores);

  KmeansDriverTables m_t;
  KmeansDriverFlags m_f;
  Json::Value m_json;
  int m_passes = 0, m_updates = 0;
};

}  // namespace ZFN_KIB
