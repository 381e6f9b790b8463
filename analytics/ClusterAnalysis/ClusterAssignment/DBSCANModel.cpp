/*
 * Restores the core points of a DBSCAN model from JSON and labels rows by their nearest core
 * point. loadModel fills one list of points per cluster, categorical parts as indicator codes, and
 * under the standardised distance divides them by their scales once. assignCluster takes each row
 * through the same encoding and scaling before measuring, so a change to one side must be made on
 * the other. It leaves the model as it is but rewrites the row's continuous values in place.
 */
#include "ClusterAnalysis/ClusterAssignment/DBSCANModel.h"

#include <limits>

#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

constexpr int kDbscanModelStdEuclidean = 5;

// A scale factor of the standardised Euclidean distance (tiny ones read as 1).
double dbscanModelScale(const Json::Value& v, const char* what) {
  const double s = clusReal(v, what);
  // Zero and negative numbers also become 1, so dividing by the result never divides by zero.
  return s < 1e-6 ? 1.0 : s;
}

}  // namespace

DBSCANModel::DBSCANModel(qtk::allocator& allocator)
    : ClusterModel(allocator),
      m_contCores(allocator),
      m_catCores(allocator),
      m_contScales(allocator),
      m_catScales(allocator) {}

void DBSCANModel::loadModel(const Json::Value& doc) {
  // Must run first: the attribute counts, cluster count, distance level and category dictionaries
  // used below come from the base.
  ClusterModel::loadModel(doc);
  KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "DBSCAN: Load cluster model.";
  const Json::Value& control = clusMember(doc, "Control");
  // An absent RADIUS reads as 0, and then only a row at distance 0 from a core point joins a
  // cluster.
  m_radius = clusReal(clusMember(control, "RADIUS"), "RADIUS");
  const std::int64_t minPts = clusInt(clusMember(control, "MINPTS"), "MINPTS");
  if (minPts < 0 || minPts > std::numeric_limits<std::int32_t>::max()) raiseIncorrectClusterModel("MINPTS");
  m_minPts = static_cast<std::int32_t>(minPts);
  KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "DBSCAN: Read core objects.";
  const auto K = static_cast<std::uint32_t>(m_clusterCount);
  // The list of a kind of attribute the model lacks stays empty, without even an entry per
  // cluster; assignCluster allows for this.
  m_contCores.assign(m_numContinuous > 0 ? K : 0, {});
  m_catCores.assign(m_numCategory > 0 ? K : 0, {});
  std::vector<bool> seen(K, false);
  const Json::Value& clusters = doc["Cluster"];
  std::vector<std::string> texts(m_numCategory);
  for (std::uint32_t e = 0; e < K; ++e) {
    const Json::Value& c = clusters[e];
    const std::int64_t id = clusInt(clusMember(c, "ClusterID"), "ClusterID", -1);
    // The ids must be 0 to K-1, each once, in whatever order: for K = 3, 2,0,1 passes and 0,0,1 is
    // refused. An absent id reads as -1 and is refused too. This keeps the id valid as an index
    // into the lists.
    if (id < 0 || id >= K || seen[static_cast<std::size_t>(id)]) raiseIncorrectClusterModel("ClusterID");
    seen[static_cast<std::size_t>(id)] = true;
    const Json::Value& cores = clusArray(clusMember(c, "CoreObject"), "CoreObject");
    for (Json::ArrayIndex k = 0; k < cores.size(); ++k) {
      const Json::Value& core = cores[k];
      if (m_numContinuous > 0) {
        const Json::Value& coor = clusArray(clusMember(core, "CoreContCoor"), "CoreContCoor");
        std::vector<double> point(m_numContinuous);
        for (std::uint32_t i = 0; i < m_numContinuous; ++i)
          point[i] = clusReal(clusAt(coor, i, "CoreContCoor"), "CoreContCoor");
        // Built from iterators because the stored row uses the model's allocator, a different
        // vector type from the local point.
        m_contCores[static_cast<std::size_t>(id)].emplace_back(point.begin(), point.end());
      }
      if (m_numCategory > 0) {
        const Json::Value& coor = clusArray(clusMember(core, "CoreCatCoor"), "CoreCatCoor");
        for (std::uint32_t i = 0; i < m_numCategory; ++i) {
          const Json::Value& t = clusAt(coor, i, "CoreCatCoor");
          if (!t.isString()) raiseIncorrectClusterModel("CoreCatCoor");
          texts[i] = t.asString();
        }
        std::vector<double> code;
        // Encoded at load, so rows are compared by numbers and the texts need not be kept.
        category2Numeric(texts, code);
        m_catCores[static_cast<std::size_t>(id)].emplace_back(code.begin(), code.end());
      }
    }
  }
  m_contScales.clear();
  m_catScales.clear();
  if (m_distanceLevel != kDbscanModelStdEuclidean) return;
  KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "DBSCAN: Read information for standarized Euclidean distance.";
  const Json::Value& sd = clusMember(doc, "SD");
  if (m_numContinuous > 0) {
    const Json::Value& cont = clusArray(clusMember(sd, "Continuous"), "SD");
    for (std::uint32_t i = 0; i < m_numContinuous; ++i)
      m_contScales.push_back(dbscanModelScale(clusAt(cont, i, "SD"), "SD"));
    // Scaling the stored points here leaves only the row to scale at assignment: with scale 2, a
    // core value 2 is kept as 1 and a row value 6 becomes 3.
    for (CorePoints& points : m_contCores)
      for (auto& p : points)
        for (std::uint32_t i = 0; i < m_numContinuous; ++i) p[i] /= m_contScales[i];
  }
  if (m_numCategory > 0) {
    const Json::Value& cat = clusArray(clusMember(sd, "Category"), "SD");
    std::uint32_t pos = 0;
    for (std::uint32_t count : m_categoryCounts) {
      for (std::uint32_t k = 0; k < count; ++k) m_catScales.push_back(dbscanModelScale(clusAt(cat, pos++, "SD"), "SD"));
      // The slot for an unseen value has no number in SD and gets 1. Category counts 2 and 3 thus
      // read five numbers but give seven scales, in step with the positions of the indicator code.
      m_catScales.push_back(1.0);
    }
    for (CorePoints& points : m_catCores)
      for (auto& p : points)
        for (std::size_t i = 0; i < p.size() && i < m_catScales.size(); ++i) p[i] /= m_catScales[i];
  }
}

bool DBSCANModel::readsScaling() const { return m_distanceLevel == kDbscanModelStdEuclidean; }

std::pair<std::int32_t, double> DBSCANModel::assignCluster(std::vector<double>& continuous,
                                                           const std::vector<std::string>& categorical) const {
  KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "DBSCAN: Assign data to cluster.";
  // With no clusters every row is noise, at the largest double as its distance.
  if (m_clusterCount == 0) return {-1, std::numeric_limits<double>::max()};
  if (categorical.empty() || m_normalization != 1) normalise(continuous);
  std::vector<double> code;
  if (m_numCategory > 0) category2Numeric(categorical, code);
  if (m_distanceLevel == kDbscanModelStdEuclidean) {
    for (std::size_t i = 0; i < continuous.size() && i < m_contScales.size(); ++i) continuous[i] /= m_contScales[i];
    for (std::size_t i = 0; i < code.size() && i < m_catScales.size(); ++i) code[i] /= m_catScales[i];
  }
  double best = std::numeric_limits<double>::max();
  std::int32_t label = -1;
  std::int32_t within = 0, switches = 0;
  for (std::int32_t n = 0; n < m_clusterCount; ++n) {
    const auto k = static_cast<std::size_t>(n);
    // Loading adds to both lists together, so either gives the count, but the list of an absent
    // kind has no entry k to read.
    const std::size_t cores = m_numContinuous > 0 ? m_contCores[k].size() : m_catCores[k].size();
    for (std::size_t p = 0; p < cores; ++p) {
      double d = 0.0;
      if (m_numContinuous > 0)
        d += distance(continuous.data(), m_contCores[k][p].data(), static_cast<unsigned>(m_numContinuous));
      if (m_numCategory > 0)
        d += m_weight * distance(code.data(), m_catCores[k][p].data(), static_cast<unsigned>(code.size()));
      // Only a point nearer than all before it goes on. Since best only shrinks, once one point
      // lies within the radius every later one that gets here does too, so label stays the cluster
      // of the nearest point.
      if (d >= best) continue;
      best = d;
      if (d <= m_radius) {
        ++within;
        if (label != n) {
          label = n;
          ++switches;
        }
      }
    }
  }
  // With RADIUS 1 and MINPTS 2, a core point of cluster 0 at 0.9 followed by one of cluster 1 at
  // 0.5 gives within 2 and switches 2, so the row is labelled -2. The distance returned is still
  // the nearest, 0.5.
  if (within >= m_minPts && switches > 1) {
    KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3)
        << "DBSCAN: Data belongs to more than one cluster. Re-run DBSCAN is suggested strongly.";
    label = -2;
  }
  return {label, best};
}

}  // namespace ZFN_KIB
