// Cluster models read back from their JSON document ("Algorithm", "Control",
// "ColumnInfo", "Normalize", "Category", "Cluster") to place new rows: the
// base reads the members every kind shares and normalises continuous values;
// KmeansModel assigns a row to the nearest centre. Model tables are outside
// input: every index is range-checked and every member type-checked, and a
// model that fails raises ERR_KIB_CLUSTER_INCORRECT_MODEL. A model is made
// in the memory of an allocator and keeps its arrays there.
#pragma once

#include <cstdint>
#include <map>
#include <scoped_allocator>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>
#include <qtk/allocator.h>

namespace ZFN_KIB {

// Containers of a model, nested ones included, in the model's allocator.
template <class T>
using ClusterModelAllocator = std::scoped_allocator_adaptor<qtk::stl_allocator<T>>;
template <class T>
using ClusterModelVector = std::vector<T, ClusterModelAllocator<T>>;
template <class K, class V>
using ClusterModelMap = std::map<K, V, std::less<K>, ClusterModelAllocator<std::pair<const K, V>>>;
using ClusterModelRows = ClusterModelVector<ClusterModelVector<double>>;

class ClusterModel {
public:
  explicit ClusterModel(qtk::allocator& allocator);
  virtual ~ClusterModel() = default;
  ClusterModel(const ClusterModel&) = delete;
  ClusterModel& operator=(const ClusterModel&) = delete;
  virtual void loadModel(const Json::Value& doc);
  // (cluster, distance); `continuous` is normalised in place.
  virtual std::pair<std::int32_t, double> assignCluster(std::vector<double>& continuous,
                                                        const std::vector<std::string>& categorical) const;
  void normalise(std::vector<double>& continuous) const;
  // Indicator encoding: per categorical attribute (ascending column) its
  // categories plus one slot for an unseen value.
  void category2Numeric(const std::vector<std::string>& categorical, std::vector<double>& out) const;
  double distance(const double* a, const double* b, unsigned count) const;
  // Whether a loaded centre, core point or cell with an infinite coordinate
  // is merely infinitely far from every row (never the nearest, never within
  // a radius), so that the assignment is that of the others: not under the
  // cosine distance or a category weight that is not a positive number
  // (0 times infinity), and not where no other is finite.
  virtual bool infinitelyFarPointsPass() const;
  // Whether the assignment reads the model's scaling numbers ("Normalize" of
  // a k-means model under NORMALIZATION 2 and of a map under 1 or 2, "SD" of
  // DBSCAN under its standardised distance).
  virtual bool readsScaling() const { return false; }

  std::uint32_t numCategory() const noexcept { return m_numCategory; }
  std::uint32_t numContinuous() const noexcept { return m_numContinuous; }
  bool isCategorical(std::uint32_t column) const { return m_catFlags.at(column - 1); }
  const ClusterModelVector<std::int32_t>& dataTypes() const noexcept { return m_dataTypes; }

protected:
  using Dictionary = ClusterModelMap<std::string, std::uint32_t>;
  qtk::allocator& m_allocator;
  std::string m_algorithm;
  std::int32_t m_normalization = 0;
  std::int32_t m_distanceLevel = 2;
  double m_power = 3.0;
  double m_weight = 0.707;
  std::uint32_t m_numCategory = 0, m_numContinuous = 0;
  std::int32_t m_clusterCount = 0;
  ClusterModelVector<bool> m_catFlags;
  ClusterModelVector<std::int32_t> m_dataTypes;
  ClusterModelMap<std::uint32_t, std::pair<double, double>> m_minMax;
  ClusterModelMap<std::uint32_t, Dictionary> m_dictionaries;
  ClusterModelVector<std::uint32_t> m_categoryCounts;
};

class KmeansModel : public ClusterModel {
public:
  explicit KmeansModel(qtk::allocator& allocator);
  void loadModel(const Json::Value& doc) override;
  std::pair<std::int32_t, double> assignCluster(std::vector<double>& continuous,
                                                const std::vector<std::string>& categorical) const override;
  bool infinitelyFarPointsPass() const override;
  bool readsScaling() const override { return m_numContinuous > 0 && m_normalization == 2; }

private:
  ClusterModelRows m_contCentres;
  ClusterModelRows m_catCentres;
};

// A self-organizing map: one weight vector per cell ("CellID", "CellWeight"),
// continuous attributes only, min-max (NORMALIZATION 1) or mean/AAD
// (NORMALIZATION 2) scaling of the incoming values.
class SOMModel : public ClusterModel {
public:
  explicit SOMModel(qtk::allocator& allocator);
  void loadModel(const Json::Value& doc) override;
  std::pair<std::int32_t, double> assignCluster(std::vector<double>& continuous,
                                                const std::vector<std::string>& categorical) const override;
  bool infinitelyFarPointsPass() const override;
  bool readsScaling() const override { return m_numContinuous > 0 && (m_normalization == 1 || m_normalization == 2); }

private:
  void scale(std::vector<double>& continuous) const;
  ClusterModelRows m_cells;
  ClusterModelVector<std::pair<double, double>> m_scaling;  // (min, max) or (mean, AAD) per attribute
};

// Raises ERR_KIB_CLUSTER_INCORRECT_MODEL (TAB "ClusterModel").
[[noreturn]] void raiseIncorrectClusterModel(const char* why);

// Checked readers of a model document; a member of the wrong type, or an
// index past the end of an array, is an incorrect model. Absent members
// read as the default.
const Json::Value& clusMember(const Json::Value& obj, const char* key);
std::int64_t clusInt(const Json::Value& v, const char* what, std::int64_t dflt = 0);
double clusReal(const Json::Value& v, const char* what, double dflt = 0.0);
const Json::Value& clusArray(const Json::Value& v, const char* what);
const Json::Value& clusAt(const Json::Value& arr, std::uint32_t i, const char* what);

}  // namespace ZFN_KIB
