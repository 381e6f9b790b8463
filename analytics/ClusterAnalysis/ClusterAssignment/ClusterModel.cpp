/*
 * Reads a cluster model from its JSON document and assigns rows to the nearest centre or cell. The
 * base class loads the shared part (controls, column layout, dictionaries, k-means ranges), and
 * the k-means and SOM classes call it first, because their own centres are read with the counts
 * and flags it sets. Assignment scales the row in place, encodes any categories and scans all
 * clusters. Column numbers in the document start at 1, while the flag array starts at 0. A
 * malformed member raises one common error, and the trace names the member.
 */
#include "ClusterAnalysis/ClusterAssignment/ClusterModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Utilities/Distance/Distance.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

// Checked readers of the document: a member of the wrong type is an incorrect model.
const Json::Value& clusMember(const Json::Value& obj, const char* key) {
  // A static null lets the function return a reference for a missing member. Since a null parent
  // also yields null, chained lookups work: without "Control", NORMALIZATION reads as its default
  // 0.
  static const Json::Value null;
  if (obj.isNull()) return null;
  if (!obj.isObject()) raiseIncorrectClusterModel(key);
  return obj.isMember(key) ? obj[key] : null;
}

std::int64_t clusInt(const Json::Value& v, const char* what, std::int64_t dflt) {
  if (v.isNull()) return dflt;
  // Accepts 3 and 3.0 but not 3.5. The bound of 9.0e15 lies just under 2^53, so whole doubles
  // below it are exact and fit the 64-bit result.
  if (!v.isIntegral() &&
      !(v.isDouble() && std::floor(v.asDouble()) == v.asDouble() && std::fabs(v.asDouble()) < 9.0e15))
    raiseIncorrectClusterModel(what);
  return v.isIntegral() ? v.asInt64() : static_cast<std::int64_t>(v.asDouble());
}

double clusReal(const Json::Value& v, const char* what, double dflt) {
  if (v.isNull()) return dflt;
  if (!v.isNumeric()) raiseIncorrectClusterModel(what);
  return v.asDouble();
}

// Null passes, so an absent array behaves as an empty one; the error comes from clusAt once an
// element is actually needed.
const Json::Value& clusArray(const Json::Value& v, const char* what) {
  if (!v.isNull() && !v.isArray()) raiseIncorrectClusterModel(what);
  return v;
}

// Indexing a constant JSON array past its end gives null, which the number readers would turn into
// a default. The explicit bound makes a short array an error instead.
const Json::Value& clusAt(const Json::Value& arr, std::uint32_t i, const char* what) {
  if (!arr.isArray() || i >= arr.size()) raiseIncorrectClusterModel(what);
  return arr[i];
}

// The readers use their value straight after a failed check would have called this, so it must not
// return.
void raiseIncorrectClusterModel(const char* why) {
  KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 1) << "CLUSTER: incorrect model member " << why;
  KIB_RAISE(ERR_KIB_CLUSTER_INCORRECT_MODEL, "TAB", "ClusterModel");
}

ClusterModel::ClusterModel(qtk::allocator& allocator)
    : m_allocator(allocator),
      m_catFlags(allocator),
      m_dataTypes(allocator),
      m_minMax(allocator),
      m_dictionaries(allocator),
      m_categoryCounts(allocator) {}

// Each part is checked against the ones read before it: the counts fix the flags, the flags
// validate the category columns, and these validate the ranges. The containers are reset on the
// way, so nothing from an earlier load is mixed in.
void ClusterModel::loadModel(const Json::Value& doc) {
  KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "CLUSTER: Load basic cluster information.";
  if (!doc.isObject()) raiseIncorrectClusterModel("document");
  const Json::Value& alg = clusMember(doc, "Algorithm");
  if (!alg.isString()) raiseIncorrectClusterModel("Algorithm");
  m_algorithm = alg.asString();
  const Json::Value& ctrl = clusMember(doc, "Control");
  m_normalization = static_cast<std::int32_t>(clusInt(clusMember(ctrl, "NORMALIZATION"), "NORMALIZATION", 0));
  m_distanceLevel = static_cast<std::int32_t>(clusInt(clusMember(ctrl, "DISTANCE_LEVEL"), "DISTANCE_LEVEL", 0));
  m_power = clusReal(clusMember(ctrl, "MINKOWSKI_POWER"), "MINKOWSKI_POWER", 0.0);
  m_weight = clusReal(clusMember(ctrl, "CATEGORY_WEIGHTS"), "CATEGORY_WEIGHTS", 0.0);
  // distance() uses the power at level 3 alone, so a missing or non-positive power is refused just
  // there.
  if (m_distanceLevel == 3 && !(m_power > 0.0)) raiseIncorrectClusterModel("MINKOWSKI_POWER");
  const Json::Value& info = clusMember(doc, "ColumnInfo");
  const std::int64_t numCat = clusInt(clusMember(info, "NumCategory"), "NumCategory");
  const std::int64_t numCont = clusInt(clusMember(info, "NumContinuous"), "NumContinuous");
  // Negative counts are refused before the narrowing to unsigned, and the upper limit bounds the
  // arrays sized from these counts.
  if (numCat < 0 || numCont < 0 || numCat + numCont > 1000000) raiseIncorrectClusterModel("ColumnInfo");
  m_numCategory = static_cast<std::uint32_t>(numCat);
  m_numContinuous = static_cast<std::uint32_t>(numCont);
  const Json::Value& clusters = clusArray(clusMember(doc, "Cluster"), "Cluster");
  m_clusterCount = static_cast<std::int32_t>(clusters.size());
  if (m_clusterCount == 0) {
    KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 1) << "CLUSTER: save table has no clusters.";
    KIB_RAISE(ERR_KIB_CLUSTER_NIL, "TAB", "ClusterModel");
  }
  const std::uint32_t attrs = m_numCategory + m_numContinuous;
  m_catFlags.assign(attrs, false);
  const Json::Value& catCols = clusArray(clusMember(info, "CategoryCol"), "CategoryCol");
  for (std::uint32_t i = 0; i < m_numCategory; ++i) {
    const std::int64_t p = clusInt(clusAt(catCols, i, "CategoryCol"), "CategoryCol");
    // Positions start at 1 and may not repeat, so exactly m_numCategory flags end up set. With 4
    // attributes, columns 1 and 3 give true, false, true, false.
    if (p < 1 || p > attrs || m_catFlags[static_cast<std::size_t>(p - 1)]) raiseIncorrectClusterModel("CategoryCol");
    m_catFlags[static_cast<std::size_t>(p - 1)] = true;
  }
  const Json::Value& types = clusArray(clusMember(info, "DataType"), "DataType");
  m_dataTypes.clear();
  // Runs to attrs inclusive: the list needs one entry more than there are attributes.
  for (std::uint32_t i = 0; i <= attrs; ++i)
    m_dataTypes.push_back(static_cast<std::int32_t>(clusInt(clusAt(types, i, "DataType"), "DataType")));
  m_dictionaries.clear();
  if (m_numCategory > 0) {
    KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "Load category information.";
    const Json::Value& cats = clusArray(clusMember(doc, "Category"), "Category");
    for (std::uint32_t o = 0; o < m_numCategory; ++o) {
      const Json::Value& e = clusAt(cats, o, "Category");
      const std::int64_t col = clusInt(clusMember(e, "CategoryCol"), "CategoryCol");
      if (col < 1 || col > attrs || !m_catFlags[static_cast<std::size_t>(col - 1)])
        raiseIncorrectClusterModel("CategoryCol");
      const Json::Value& names = clusArray(clusMember(e, "CategoryName"), "CategoryName");
      const Json::Value& orders = clusArray(clusMember(e, "CategoryOrder"), "CategoryOrder");
      Dictionary dict(m_allocator);
      for (std::uint32_t i = 0; i < names.size(); ++i) {
        const std::int64_t ord = clusInt(clusAt(orders, i, "CategoryOrder"), "CategoryOrder");
        // Names and orders are parallel lists: names A, B, C with orders 2, 0, 1 give A the code
        // 2. The code later serves as a position in the one-hot block, hence the range check.
        if (ord < 0 || ord >= names.size()) raiseIncorrectClusterModel("CategoryOrder");
        if (!names[i].isString()) raiseIncorrectClusterModel("CategoryName");
        dict.emplace(names[i].asString(), static_cast<std::uint32_t>(ord));
      }
      m_dictionaries[static_cast<std::uint32_t>(col)] = std::move(dict);
    }
    // A column described twice overwrites its first dictionary, which shows up here as too few
    // entries.
    if (m_dictionaries.size() != m_numCategory) raiseIncorrectClusterModel("Category");
  }
  m_categoryCounts.clear();
  // Taken in the iteration order of m_dictionaries, the same order category2Numeric walks, so that
  // widths and offsets agree.
  for (const auto& [col, dict] : m_dictionaries) m_categoryCounts.push_back(static_cast<std::uint32_t>(dict.size()));
  m_minMax.clear();
  // These are the same conditions under which normalise uses the ranges; SOMModel reads its own
  // scaling data.
  if (m_numContinuous > 0 && m_normalization == 2 && m_algorithm == "KMEANS") {
    KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "Normalisation information for KMEANS";
    const Json::Value& norm = clusMember(doc, "Normalize");
    const Json::Value& cols = clusArray(clusMember(norm, "ContinuousCol"), "ContinuousCol");
    const Json::Value& lo = clusArray(clusMember(norm, "MinValue"), "MinValue");
    const Json::Value& hi = clusArray(clusMember(norm, "MaxValue"), "MaxValue");
    for (std::uint32_t i = 0; i < m_numContinuous; ++i) {
      const std::int64_t k = clusInt(clusAt(cols, i, "ContinuousCol"), "ContinuousCol");
      if (k < 1 || k > attrs || m_catFlags[static_cast<std::size_t>(k - 1)])
        raiseIncorrectClusterModel("ContinuousCol");
      m_minMax[static_cast<std::uint32_t>(k)] = {clusReal(clusAt(lo, i, "MinValue"), "MinValue"),
                                                 clusReal(clusAt(hi, i, "MaxValue"), "MaxValue")};
    }
    // Catches a continuous column listed twice, which would leave another one without a range.
    if (m_minMax.size() != m_numContinuous) raiseIncorrectClusterModel("Normalize");
  }
}

// The base class knows no centres, so it answers -1 as "no cluster"; the derived models override
// this.
std::pair<std::int32_t, double> ClusterModel::assignCluster(std::vector<double>&,
                                                            const std::vector<std::string>&) const {
  return {-1, -1.0};
}

void ClusterModel::normalise(std::vector<double>& x) const {
  KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "CLUSTER: Normalisation for continuous attribute.";
  if (m_algorithm != "KMEANS") return;
  if (m_normalization == 1) {
    double s = 0.0;
    for (double v : x) s += std::fabs(v);
    // Divides by the sum of absolute values: (1, -3) becomes (0.25, -0.75). A row summing to less
    // than 1e-6 stays as it is, which avoids dividing by almost zero.
    if (!x.empty() && s >= 1e-6)
      for (double& v : x) v /= s;
  } else if (m_normalization == 2) {
    std::size_t i = 0;
    for (const auto& [key, mm] : m_minMax) {
      if (i >= x.size()) break;
      // Values are matched to ranges by position, so x must list the continuous columns in the
      // iteration order of m_minMax.
      double& v = x[i++];
      // Results are not clamped: with a range of 10 to 20, the value 25 becomes 1.5. A range below
      // 1e-6 is not divided by; the value then becomes 0 if it matches the maximum and 1
      // otherwise.
      const double range = mm.second - mm.first;
      if (range < 1e-6)
        v = std::fabs(mm.second - v) < 1e-6 ? 0.0 : 1.0;
      else
        v = (v - mm.first) / range;
    }
  }
}

void ClusterModel::category2Numeric(const std::vector<std::string>& categorical, std::vector<double>& out) const {
  KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "CLUSTER: Category to double.";
  std::size_t width = 0;
  // Each column gets one slot per known category plus a last one for unknown values. Dictionaries
  // of 2 and 3 entries give a width of 3 + 4 = 7.
  for (std::uint32_t c : m_categoryCounts) width += c + 1;
  out.assign(width, 0.0);
  std::size_t offset = 0, i = 0;
  for (const auto& [col, dict] : m_dictionaries) {
    if (i >= categorical.size()) break;
    const auto it = dict.find(categorical[i++]);
    // In that layout the second column starts at offset 3: its code 1 sets slot 4, and a value not
    // in its dictionary sets slot 6.
    out[offset + (it == dict.end() ? dict.size() : it->second)] = 1.0;
    offset += dict.size() + 1;
  }
}

// Levels without a case of their own, including the 0 read when the document gives none, are
// Euclidean.
double ClusterModel::distance(const double* a, const double* b, unsigned count) const {
  switch (m_distanceLevel) {
    case 1:
      return Distance<MANHATTAN>::distance(a, b, count);
    case 3:
      return Distance<MINKOWSKI>::distance(a, b, count, m_power);
    case 4:
      return Distance<CHEBYSHEV>::distance(a, b, count);
    case 6:
      // Without coordinates there is no angle to measure, so the cosine distance is taken as 0.
      return count == 0 ? 0.0 : Distance<COSINE>::distance(a, b, count);
    default:
      return Distance<EUCLIDEAN>::distance(a, b, count);
  }
}

bool ClusterModel::infinitelyFarPointsPass() const {
  // With categories the weight must be positive and finite: zero times an infinite distance, or an
  // infinite weight times a zero distance, is NaN and would spoil the comparison of clusters.
  return m_distanceLevel != 6 && (m_numCategory == 0 || (m_weight > 0.0 && std::isfinite(m_weight)));
}

namespace {
// An empty row counts as finite, so a centre without continuous or without categorical coordinates
// is judged by the part it has.
bool allFinite(const ClusterModelRows::value_type& row) {
  return std::all_of(row.begin(), row.end(), [](double v) { return std::isfinite(v); });
}
}  // namespace

// Beyond the base conditions, at least one cluster must have wholly finite centres, continuous and
// categorical together; two half-finite clusters do not add up to one.
bool KmeansModel::infinitelyFarPointsPass() const {
  if (!ClusterModel::infinitelyFarPointsPass()) return false;
  for (std::size_t k = 0; k < m_contCentres.size(); ++k)
    if (allFinite(m_contCentres[k]) && (k >= m_catCentres.size() || allFinite(m_catCentres[k]))) return true;
  return false;
}

bool SOMModel::infinitelyFarPointsPass() const {
  return ClusterModel::infinitelyFarPointsPass() && std::any_of(m_cells.begin(), m_cells.end(), allFinite);
}

KmeansModel::KmeansModel(qtk::allocator& allocator)
    : ClusterModel(allocator), m_contCentres(allocator), m_catCentres(allocator) {}

// The base load must run first: it sets the cluster count, the flags and the category counts used
// here, and has already refused a model without clusters.
void KmeansModel::loadModel(const Json::Value& doc) {
  ClusterModel::loadModel(doc);
  KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "KMEANS: Load cluster model.";
  const std::uint32_t K = static_cast<std::uint32_t>(m_clusterCount);
  m_contCentres.assign(K, {});
  m_catCentres.assign(K, {});
  std::vector<bool> seen(K, false);
  const Json::Value& clusters = doc["Cluster"];
  for (std::uint32_t e = 0; e < K; ++e) {
    const Json::Value& c = clusters[e];
    const std::int64_t id = clusInt(clusMember(c, "ClusterID"), "ClusterID");
    // K entries with ids in 0 to K - 1 and no repeats fill every slot exactly once, so the entries
    // may come in any order and the id is the index of the centre.
    if (id < 0 || id >= K || seen[static_cast<std::size_t>(id)]) raiseIncorrectClusterModel("ClusterID");
    seen[static_cast<std::size_t>(id)] = true;
    const Json::Value& coor = clusArray(clusMember(c, "CenterCoor"), "CenterCoor");
    auto& cont = m_contCentres[static_cast<std::size_t>(id)];
    for (std::uint32_t i = 0; i < m_numCategory + m_numContinuous; ++i) {
      // CenterCoor has a position for every attribute; those of categorical columns are skipped,
      // leaving a packed continuous centre.
      if (m_catFlags[i]) continue;
      cont.push_back(clusReal(clusAt(coor, i, "CenterCoor"), "CenterCoor"));
    }
    if (m_numCategory > 0) {
      const Json::Value& cat = clusArray(clusMember(c, "CenterCatCoor"), "CenterCatCoor");
      auto& out = m_catCentres[static_cast<std::size_t>(id)];
      std::uint32_t pos = 0;
      for (std::uint32_t count : m_categoryCounts) {
        for (std::uint32_t k = 0; k < count; ++k)
          out.push_back(clusReal(clusAt(cat, pos++, "CenterCatCoor"), "CenterCatCoor"));
        // The document has no coordinate for the unknown-value slot, so a 0 is added after each
        // column to match the layout of category2Numeric. Counts of 2 and 3 read 5 values and
        // store 7; pos runs on across columns and does not count the added zeros.
        out.push_back(0.0);
      }
    }
  }
}

// Scales `continuous` in place, so the caller's values are changed and must not be passed in a
// second time. Returns the cluster and its distance.
std::pair<std::int32_t, double> KmeansModel::assignCluster(std::vector<double>& continuous,
                                                           const std::vector<std::string>& categorical) const {
  KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "Kmeans: Assign data to cluster.";
  if (m_clusterCount == 0) return {-1, std::numeric_limits<double>::max()};
  // Scaling by the row sum (1) is skipped for rows with categories, while min-max scaling (2)
  // still applies to them.
  if (categorical.empty() || m_normalization != 1) normalise(continuous);
  std::vector<double> code;
  if (!categorical.empty()) category2Numeric(categorical, code);
  std::int32_t best = -1;
  double bestD = std::numeric_limits<double>::max();
  for (std::int32_t n = 0; n < m_clusterCount; ++n) {
    const std::size_t k = static_cast<std::size_t>(n);
    // A row without continuous values contributes 0 here, and the categorical part alone decides.
    double d = continuous.empty()
                   ? 0.0
                   : distance(continuous.data(), m_contCentres[k].data(), static_cast<unsigned>(continuous.size()));
    if (!categorical.empty())
      d += m_weight * distance(code.data(), m_catCentres[k].data(), static_cast<unsigned>(code.size()));
    // The first cluster is taken whatever its distance, so an infinite or NaN distance still
    // yields a cluster number and not -1. The strict comparison leaves equal distances with the
    // lower number.
    if (best < 0 || d < bestD) {
      bestD = d;
      best = n;
    }
  }
  return {best, bestD};
}

SOMModel::SOMModel(qtk::allocator& allocator) : ClusterModel(allocator), m_cells(allocator), m_scaling(allocator) {}

void SOMModel::loadModel(const Json::Value& doc) {
  ClusterModel::loadModel(doc);
  KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "SOM: Load cluster model.";
  // Cells hold continuous weights alone. With no categorical columns, the weight at position i
  // belongs to attribute i and no flags need checking.
  if (m_numCategory != 0) raiseIncorrectClusterModel("NumCategory");
  const std::uint32_t cells = static_cast<std::uint32_t>(m_clusterCount);
  m_cells.assign(cells, {});
  std::vector<bool> seen(cells, false);
  const Json::Value& clusters = doc["Cluster"];
  for (std::uint32_t e = 0; e < cells; ++e) {
    const Json::Value& c = clusters[e];
    const std::int64_t id = clusInt(clusMember(c, "CellID"), "CellID");
    // The ids have to cover 0 to cells - 1 without repeats, as each one is the index of its cell
    // in m_cells.
    if (id < 0 || id >= cells || seen[static_cast<std::size_t>(id)]) raiseIncorrectClusterModel("CellID");
    seen[static_cast<std::size_t>(id)] = true;
    const Json::Value& w = clusArray(clusMember(c, "CellWeight"), "CellWeight");
    auto& out = m_cells[static_cast<std::size_t>(id)];
    for (std::uint32_t i = 0; i < m_numContinuous; ++i)
      out.push_back(clusReal(clusAt(w, i, "CellWeight"), "CellWeight"));
  }
  m_scaling.clear();
  // Leaves m_scaling empty, which scale() takes as no scaling.
  if (m_numContinuous == 0 || (m_normalization != 1 && m_normalization != 2)) return;
  KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3)
      << (m_normalization == 2 ? "Normalisation information for SOM" : "Normalisation information for KMEANS");
  const Json::Value& norm = clusMember(doc, "Normalize");
  // The numbers mean something else here than in ClusterModel::normalise: for SOM, 1 is min-max
  // and 2 is mean and AAD, while for k-means 1 is the row sum and 2 is min-max.
  const char* firstKey = m_normalization == 1 ? "MinValue" : "Mean";
  const char* secondKey = m_normalization == 1 ? "MaxValue" : "AAD";
  const Json::Value& first = clusArray(clusMember(norm, firstKey), firstKey);
  const Json::Value& second = clusArray(clusMember(norm, secondKey), secondKey);
  for (std::uint32_t i = 0; i < m_numContinuous; ++i)
    m_scaling.emplace_back(clusReal(clusAt(first, i, firstKey), firstKey),
                           clusReal(clusAt(second, i, secondKey), secondKey));
}

// The pair is (minimum, maximum) or (mean, AAD) depending on m_normalization, and entry i belongs
// to value i. With mean 10 and AAD 4, the value 16 becomes 1.5.
void SOMModel::scale(std::vector<double>& x) const {
  if (m_scaling.empty()) return;
  for (std::size_t i = 0; i < x.size() && i < m_scaling.size(); ++i) {
    const auto [a, b] = m_scaling[i];
    double& v = x[i];
    if (m_normalization == 1) {
      // Min-max: a constant training column (range below 1e-6) gives 0 at its value, 1 elsewhere.
      const double range = b - a;
      v = range < 1e-6 ? (std::fabs(b - v) < 1e-6 ? 0.0 : 1.0) : (v - a) / range;
    } else {
      // Mean and AAD: a constant training column gives 0 at its mean, 1 elsewhere.
      v = b < 1e-6 ? (std::fabs(a - v) < 1e-6 ? 0.0 : 1.0) : (v - a) / b;
    }
  }
}

// Scales the row in place with the SOM's own pairs, then searches the cells; the categorical
// values are ignored. A model without cells gives -1 and the largest double.
std::pair<std::int32_t, double> SOMModel::assignCluster(std::vector<double>& continuous,
                                                        const std::vector<std::string>&) const {
  KIB_TRACE(TRACE_KIB_CLUSTERASSIGNMENT, 3) << "SOM: Assign data to cluster.";
  if (m_cells.empty()) return {-1, std::numeric_limits<double>::max()};
  scale(continuous);
  std::int32_t best = -1;
  double bestD = std::numeric_limits<double>::max();
  for (std::size_t c = 0; c < m_cells.size(); ++c) {
    const double d = continuous.empty()
                         ? 0.0
                         : distance(continuous.data(), m_cells[c].data(), static_cast<unsigned>(continuous.size()));
    // As in k-means, the first cell is accepted whatever its distance, and ties stay with the
    // lower cell number.
    if (best < 0 || d < bestD) {
      bestD = d;
      best = static_cast<std::int32_t>(c);
    }
  }
  return {best, bestD};
}

}  // namespace ZFN_KIB
