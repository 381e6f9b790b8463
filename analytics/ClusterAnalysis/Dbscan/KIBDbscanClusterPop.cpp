/*
 * Clusters the rows of a table by density: a row with enough neighbours within a radius is a core
 * point, core points in reach of each other share a cluster, and other rows join the cluster of a
 * core point or keep the label -1. The steps run in a fixed order, since each reads what earlier
 * ones left in the members: column flags and parameters, row-major attribute blocks, the search
 * object over them, then states and labels. Parallel jobs share the search and draw rows from an
 * atomic counter. The result table and the optional JSON model are written last, without jobs.
 */
#include "ClusterAnalysis/Dbscan/KIBDbscanClusterPop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <json/json.h>

#include "ClusterAnalysis/Dbscan/DisjointSet.h"
#include "ClusterAnalysis/Kmeans/ClusteringBase.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// Category texts are looked up by the cell's text without a copy.
struct DbscanTextHash {
  using is_transparent = void;
  // A stored qtk::string key and a string_view probe both arrive here as a view, so equal texts
  // hash equally, which lookup without a conversion depends on.
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};

// Longest piece of model text, in bytes, that goes into one row of the model table.
constexpr std::size_t kDbscanModelPiece = 5000;
// Rows handled between two cancel checks; cluster() also uses it as the neighbour count from which
// a single row is worth a check of its own.
constexpr std::uint64_t kDbscanCancelEvery = 1000;

enum DbscanDistance : int {
  DBSCAN_MANHATTAN = 1,
  DBSCAN_EUCLIDEAN = 2,
  DBSCAN_MINKOWSKI = 3,
  DBSCAN_CHEBYSHEV = 4,
  DBSCAN_STD_EUCLIDEAN = 5,
  DBSCAN_COSINE = 6,
};

// Fixed-point codes are folded into TYPE_DECIMAL, so the model's DataType list shows one code for
// both kinds of column.
int dbscanTypeCode(const ColumnBase* c) {
  const int t = c->getValueType();
  return KoltTypes::isFixedCode(t) ? KoltTypes::TYPE_DECIMAL : t;
}

bool dbscanNumeric(const ColumnBase* c) {
  const int t = c->getValueType();
  return KoltTypes::isIntegerCode(t) || KoltTypes::isDoubleCode(t) || KoltTypes::isDecimalCode(t);
}

std::string dbscanTableName(const InternalTable* t, const char* fallback) {
  return t->getName().empty() ? std::string(fallback) : std::string(t->getName());
}

// Runs body(job) on `threads` jobs (inline for one), the job objects made in
// the call's allocator; the jobs share the work through their own atomic
// counters.
template <class F>
void dbscanRunJobs(int threads, const char* name, qtk::allocator& allocator, F&& body) {
  // The single job runs on the calling thread. Callers must not rely on the job number for their
  // share of the work: they draw rows from a counter, so one job simply takes them all.
  if (threads <= 1) {
    body(0);
    return;
  }
  const auto n = static_cast<std::uint64_t>(threads);
  runRanges(n, n, RangeJobTexts{name, {}, nullptr, &allocator},
            [&](std::uint64_t b, std::uint64_t, std::uint64_t) { body(b); });
}

}  // namespace

// Only the pointers are kept, so the tables must outlive execute(). The model, statistics and
// cvParams tables may be null; checkTableType() then skips them.
KIBDbscanClusterPop_new::KIBDbscanClusterPop_new(const InternalTable* data, const InternalTable* params,
                                                 InternalTable* result, InternalTable* model, InternalTable* statistics,
                                                 InternalTable* cvParams)
    : m_data(data),
      m_params(params),
      m_result(result),
      m_model(model),
      m_statistics(statistics),
      m_cvParams(cvParams) {}

KIBDbscanClusterPop_new::~KIBDbscanClusterPop_new() = default;

void KIBDbscanClusterPop_new::checkTableType() {
  // The pattern asks for an ID column and at least one attribute. The same pattern for the result
  // table is what lets writeResult() take columns 0 and 1 without looking at the column count.
  TableVerifier v("[IS][dIS]+");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("[IS][dIS]+");
  v.verify(m_result);
  if (m_model) {
    v.setRegExp("IS");
    v.verify(m_model);
  }
  if (m_statistics) {
    v.setRegExp("SS");
    v.verify(m_statistics);
  }
  if (m_cvParams) {
    v.setRegExp("SIdS");
    v.verify(m_cvParams);
  }
  m_dataName = dbscanTableName(m_data, "TrainingTable");
  const std::uint64_t n = m_data->getColumn(0)->size64();
  // Every column is compared with the length of the ID column, because fillBlocks() reads all of
  // them with that one row count. A column of another length is reported with the NULL error.
  for (std::size_t c = 0; c < m_data->getColumnCount(); ++c) {
    const ColumnBase* col = m_data->getColumn(c);
    if (col->hasNulls() || col->size64() != n)
      KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "COL", col->getName(), "TAB", m_dataName);
  }
  // The search is built with unsigned row indexes and category codes are 32 bits wide, so row
  // positions have to fit that width.
  if (n > std::numeric_limits<std::uint32_t>::max())
    KIB_RAISE(ERR_KIB_CLUSTER_PREPROCESS, "TAB", m_dataName, "APPEND", "too many rows.");
}

// Reads the parameters and decides the kind of each column. It must run before fillBlocks(), which
// splits the columns by m_catFlags; MINPTS and RADIUS stay unset here when AUTO_PARAM is "true"
// and come from getAutoParameter() instead.
void KIBDbscanClusterPop_new::readParameters() {
  m_threads = readClusterThreads(m_params, 1);
  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  KibParameters<qtk::string> sp(m_params);
  ip.registerParameter("METHOD", 1, new rangeChecker<int>(0, 1, true, true));
  // METHOD 1 selects the tree search, 0 the linear one; both are used through the same m_search
  // calls.
  m_useTree = ip["METHOD"] == 1;

  // Text columns are always categorical, numeric ones continuous; integer
  // columns named by CATEGORICAL_VARIABLE (else at a CATEGORY_COL position)
  // become categorical.
  const std::size_t m = m_data->getColumnCount();
  m_catFlags.assign(m, true);
  for (std::size_t c = 0; c < m; ++c) m_catFlags[c] = !dbscanNumeric(m_data->getColumn(c));
  auto isInt = [&](std::size_t c) { return m_data->getColumn(c)->getValueType() == KoltTypes::TYPE_INT; };
  // CATEGORICAL_VARIABLE wins: when it is given, CATEGORY_COL is not read at all. Names that match
  // no integer column have no effect.
  if (sp.getArgValues("CATEGORICAL_VARIABLE")) {
    for (const qtk::string& name : sp.getParameterVec("CATEGORICAL_VARIABLE"))
      for (std::size_t c = 1; c < m; ++c)
        if (isInt(c) && m_data->getColumn(c)->getName() == name) m_catFlags[c] = true;
  } else if (ip.getArgValues("CATEGORY_COL")) {
    // Positions count from 0 with the ID column at 0, so position 2 is the second attribute.
    // Position 0, negative or too large positions and columns of another type are passed over
    // without an error.
    for (int p : ip.getParameterVec("CATEGORY_COL"))
      if (p > 0 && static_cast<std::size_t>(p) < m && isInt(static_cast<std::size_t>(p)))
        m_catFlags[static_cast<std::size_t>(p)] = true;
  }
  dp.registerParameter("CATEGORY_WEIGHTS", 0.707, new btChecker<double>(0.0, true));
  m_catWeight = dp["CATEGORY_WEIGHTS"];
  sp.registerParameter("AUTO_PARAM", new discreteChecker<qtk::string>(std::vector<qtk::string>{"true", "false"}));
  m_auto = sp["AUTO_PARAM"] == "true";
  if (!m_auto) {
    ip.registerParameter("MINPTS", new btChecker<int>(0, false));
    m_minPts = static_cast<std::uint32_t>(ip["MINPTS"]);
    dp.registerParameter("RADIUS", new btChecker<double>(0.0, false));
    m_radius = dp["RADIUS"];
    // The checker is given a lower bound only, so a radius that is not finite needs its own test.
    if (!std::isfinite(m_radius)) kibParametersThrow(std::to_string(m_radius), "RADIUS");
  }
  ip.registerParameter("DISTANCE_METHOD", DBSCAN_EUCLIDEAN,
                       new rangeChecker<int>(DBSCAN_MANHATTAN, DBSCAN_COSINE, true, true));
  m_distanceMethod = ip["DISTANCE_METHOD"];
  m_minkowskiPower = 0.0;
  // The power is read for the Minkowski distance only; with the other distances it stays 0.0, and
  // that is the value the model records.
  if (m_distanceMethod == DBSCAN_MINKOWSKI) {
    ip.registerParameter("MINKOW_P", 3, new btChecker<int>(0, false));
    m_minkowskiPower = ip["MINKOW_P"];
  }
  ip.registerParameter("SAVE_MODEL", 1, new rangeChecker<int>(0, 1, true, true));
  m_saveModel = ip["SAVE_MODEL"] == 1;
}

// Copies the attributes into two row-major blocks, continuous cells in m_cont and category codes
// in m_cat, and builds one record per row from them. With 3 continuous columns, the second one of
// row 4 lies at 4 * 3 + 1 = 13. The tables of category values are kept, as saveModel() turns codes
// back into values with them.
void KIBDbscanClusterPop_new::fillBlocks() {
  const std::size_t m = m_data->getColumnCount();
  const std::uint64_t n = m_data->getColumn(0)->size64();
  m_numCat = m_numCont = 0;
  for (std::size_t c = 1; c < m; ++c) (m_catFlags[c] ? m_numCat : m_numCont) += 1;
  kibRequireMemory(m_sub.get(),
                   static_cast<long double>(n) *
                       (static_cast<long double>(m_numCont) * sizeof(double) +
                        static_cast<long double>(m_numCat) * sizeof(std::uint32_t) + sizeof(KDT::InputPoint<unsigned>)),
                   "the attributes of " + std::to_string(n) + " rows");
  m_cont.assign(n * m_numCont, 0.0);
  m_cat.assign(n * m_numCat, 0u);
  m_intCategories.clear();
  m_textCategories.clear();
  std::uint64_t contPos = 0, catPos = 0;
  for (std::size_t c = 1; c < m; ++c) {
    const ColumnBase* col = m_data->getColumn(c);
    if (!m_catFlags[c]) {
      for (std::uint64_t r = 0; r < n; ++r) col->get(r, m_cont[r * m_numCont + contPos]);
      ++contPos;
      continue;
    }
    // Categories get codes 0, 1, 2, ... in order of first appearance.
    qtk::allocator& alloc = m_sub.get();
    if (col->getValueType() == KoltTypes::TYPE_INT) {
      Block<std::int32_t>& values = m_intCategories.try_emplace(c, Block<std::int32_t>(alloc)).first->second;
      qtk_adp::hash_map<std::int32_t, std::uint32_t> codes{
          qtk::stl_allocator<std::pair<const std::int32_t, std::uint32_t>>(alloc)};
      for (std::uint64_t r = 0; r < n; ++r) {
        std::int32_t v = 0;
        col->get(r, v);
        // The size of values before the insertion is the new code, so values[code] is always the
        // category. The cells 7, 5, 7 give the codes 0, 1, 0 and the values {7, 5}.
        const auto [it, added] = codes.try_emplace(v, static_cast<std::uint32_t>(values.size()));
        if (added) values.push_back(v);
        m_cat[r * m_numCat + catPos] = it->second;
      }
    } else {
      Block<qtk::string>& values = m_textCategories.try_emplace(c, Block<qtk::string>(alloc)).first->second;
      qtk_adp::hash_map<qtk::string, std::uint32_t, DbscanTextHash, std::equal_to<>> codes{
          qtk::stl_allocator<std::pair<const qtk::string, std::uint32_t>>(alloc)};
      std::string v;
      for (std::uint64_t r = 0; r < n; ++r) {
        col->get(r, v);
        // The lookup takes a view of the reused buffer v; a qtk::string in the call's allocator is
        // made only for a text not met before.
        auto it = codes.find(std::string_view(v));
        if (it == codes.end()) {
          const qtk::string text{std::string_view(v), qtk::stl_allocator<char>(alloc)};
          it = codes.emplace(text, static_cast<std::uint32_t>(values.size())).first;
          values.push_back(text);
        }
        m_cat[r * m_numCat + catPos] = it->second;
      }
    }
    ++catPos;
  }
  // The records hold pointers to the rows of m_cont and m_cat, or null for a kind without columns.
  // Refilling or resizing either block would leave them dangling, so this comes after both are
  // complete.
  m_records.clear();
  m_records.reserve(n);
  for (std::uint64_t r = 0; r < n; ++r)
    m_records.emplace_back(m_numCont ? contOf(r) : nullptr, m_numCat ? catOf(r) : nullptr);
}

// Takes the sample standard deviation of each continuous column from its sum and sum of squares.
// The cells 2, 4, 6 give s = 12 and s2 = 56, so the variance is (56 - 48) / 2 = 4 and the scale 2.
// With fewer than two rows the divisor n - 1 would not be positive, and the scales stay 1.
void KIBDbscanClusterPop_new::calNorms() {
  const std::uint64_t n = rows();
  m_scales.assign(m_numCont, 1.0);
  if (n < 2) return;
  for (std::uint64_t j = 0; j < m_numCont; ++j) {
    double s = 0.0, s2 = 0.0;
    for (std::uint64_t r = 0; r < n; ++r) {
      const double x = m_cont[r * m_numCont + j];
      s += x;
      s2 += x * x;
    }
    const double var = (s2 - s * s / static_cast<double>(n)) / static_cast<double>(n - 1);
    // Rounding can push the variance of a nearly constant column below zero, which sqrt would turn
    // into NaN. With 0.0 as first argument, max also yields 0.0 for a NaN variance.
    const double sd = std::sqrt(std::max(0.0, var));
    // A constant column, or one whose squares overflow, gets the scale 1 rather than zero or
    // infinity.
    m_scales[j] = std::fabs(sd) < 1e-7 || !std::isfinite(sd) ? 1.0 : sd;
  }
}

void KIBDbscanClusterPop_new::buildKDTree() {
  KDT::MeasureArgs args;
  args.numContinuous = m_numCont;
  args.numCategorical = m_numCat;
  args.categoryWeight = m_catWeight;
  KDT::DistanceType metric = KDT::DistanceType::Euclidean;
  switch (m_distanceMethod) {
    case DBSCAN_MANHATTAN:
      metric = KDT::DistanceType::Manhattan;
      break;
    case DBSCAN_MINKOWSKI:
      metric = KDT::DistanceType::Minkowski;
      args.power = m_minkowskiPower;
      break;
    case DBSCAN_CHEBYSHEV:
      metric = KDT::DistanceType::Chebyshev;
      break;
    case DBSCAN_STD_EUCLIDEAN:
      // calNorms() has to run first: it reassigns m_scales, and args takes a raw pointer into that
      // block.
      calNorms();
      metric = KDT::DistanceType::StandardisedEuclidean;
      args.scales = m_scales.data();
      break;
    case DBSCAN_COSINE:
      metric = KDT::DistanceType::Cosine;
      break;
    default:
      // Euclidean distance without categorical columns has a measure of its own; the general one
      // is taken as soon as there is a category code to compare.
      metric = m_numCat == 0 ? KDT::DistanceType::ContinuousEuclidean : KDT::DistanceType::Euclidean;
  }
  m_search = KDT::createKDTreeSearch<unsigned>(m_records, m_useTree ? KDT::SearchKind::Tree : KDT::SearchKind::Linear,
                                               metric, args, m_sub.get());
}

// Derives MINPTS from the number of attributes and the radius from the data: twice the median
// distance of a row to the farthest of its MINPTS nearest neighbours. It needs the finished search
// object, so it runs after buildKDTree(). Three attributes give MINPTS 6.
void KIBDbscanClusterPop_new::getAutoParameter() {
  const std::uint64_t n = rows();
  m_minPts = static_cast<std::uint32_t>(2 * (m_numCat + m_numCont));
  // Too few rows for a full neighbour list: the radius is 0. This also covers the empty table,
  // because MINPTS is at least 2 with one attribute, so kth[n / 2] below is never read from an
  // empty block.
  if (n < m_minPts) {
    m_radius = 0.0;
    return;
  }
  // the k-th distances and each job's neighbour list
  kibRequireMemory(m_sub.get(),
                   static_cast<long double>(n) * sizeof(double) +
                       static_cast<long double>(m_threads) * m_minPts * sizeof(KDT::Neighbor<double>),
                   "the k-th distances of " + std::to_string(n) + " rows");
  Block<double> kth(n, 0.0, m_sub.get());
  std::atomic<std::uint64_t> next{0};
  dbscanRunJobs(m_threads, "KNearestSearchJob", m_sub.get(), [&](std::uint64_t) {
    kibPollCancel();
    Block<KDT::Neighbor<double>> out(m_sub.get());
    for (std::uint64_t handled = 1;; ++handled) {
      // The counter only has to hand out each row once, so relaxed order is enough. Each job then
      // writes only the kth slots of its own rows, and no lock is needed.
      const std::uint64_t j = next.fetch_add(1, std::memory_order_relaxed);
      if (j >= n) return;
      if (handled % kDbscanCancelEvery == 0) kibPollCancel();
      out.clear();
      m_search->kNearestNeighbors(m_records[j].first, m_records[j].second, m_minPts, out);
      double d = 0.0;
      // The largest distance is searched for, so the order of the returned neighbours does not
      // matter.
      for (const auto& nb : out) d = std::max(d, nb.distance);
      kth[j] = d;
    }
  });
  // Sorting also removes any trace of which job handled which row. The sorted distances 1, 2, 3,
  // 4, 9 have 3 at index 5 / 2 = 2, which gives the radius 6.
  std::sort(kth.begin(), kth.end());
  m_radius = 2.0 * kth[n / 2];
}

// Works in three passes: the jobs find the core points and join those in reach of each other, a
// single thread then attaches the remaining reached rows to their owners, and labels are handed
// out last. m_states and m_labels stay filled for writeResult() and saveModel().
void KIBDbscanClusterPop_new::cluster() {
  const std::uint64_t n = rows();
  // the states, parents, owners and labels of the rows
  kibRequireMemory(
      m_sub.get(),
      static_cast<long double>(n) * (sizeof(std::uint32_t) + 2 * sizeof(std::uint64_t) + sizeof(std::int32_t)),
      "the cluster states of " + std::to_string(n) + " rows");
  // Atomics can be neither copied nor assigned in bulk, so a new block is built and its elements
  // are stored one by one.
  m_states = Block<std::atomic<std::uint32_t>>(n, m_sub.get());
  for (auto& s : m_states) s.store(static_cast<std::uint32_t>(DbscanPointState::Untouched), std::memory_order_relaxed);
  dbscan::DisjointSet sets(n, m_sub.get());
  std::atomic<std::uint64_t> next{0};
  constexpr auto kCore = static_cast<std::uint32_t>(DbscanPointState::Core);
  constexpr auto kBorder = static_cast<std::uint32_t>(DbscanPointState::Border);
  constexpr auto kFree = static_cast<std::uint32_t>(DbscanPointState::Untouched);
  // A point that is no core point joins the cluster of the first core point
  // (by row) that reaches it, whichever job finds which core point first:
  // each core point lowers its neighbours' owner to itself, and the owners
  // are joined after all jobs have ended. The clusters are then those of a
  // run on one thread, on any thread count.
  constexpr std::uint64_t kNoOwner = ~std::uint64_t(0);
  Block<std::atomic<std::uint64_t>> owner(n, m_sub.get());
  for (auto& o : owner) o.store(kNoOwner, std::memory_order_relaxed);
  dbscanRunJobs(m_threads, "ClusterJob", m_sub.get(), [&](std::uint64_t) {
    kibPollCancel();
    Block<KDT::Neighbor<double>> nb(m_sub.get());
    for (std::uint64_t handled = 1;; ++handled) {
      const std::uint64_t e = next.fetch_add(1, std::memory_order_relaxed);
      if (e >= n) return;
      if (handled % kDbscanCancelEvery == 0) kibPollCancel();
      nb.clear();
      m_search->fixedRadiusNeighbors(m_records[e].first, m_records[e].second, m_radius, nb);
      // a wide radius: each point costs many
      if (nb.size() >= kDbscanCancelEvery) kibPollCancel();
      // With MINPTS 3, a list of 4 rows makes e a core point and a list of 3 does not.
      if (nb.size() <= m_minPts) continue;  // a core point has at least MINPTS others
      // Store before loading the neighbours' states: of two core points in
      // each other's reach, the later one sees the earlier.
      m_states[e].store(kCore, std::memory_order_seq_cst);
      for (const auto& l : nb) {
        // Only two core points are merged here. Joining a neighbour that is not yet known as core
        // could let a border point link two separate clusters; if it proves to be core later, its
        // own job makes the merge.
        if (m_states[l.index].load(std::memory_order_seq_cst) == kCore) {
          sets.merge(e, l.index);
          continue;
        }
        std::uint64_t o = owner[l.index].load(std::memory_order_relaxed);
        // A failed exchange reloads o, so the loop ends once e is stored or a smaller owner is
        // there. If the core points 7 and 3 both reach row 5, its owner becomes 3 in either order.
        while (e < o && !owner[l.index].compare_exchange_weak(o, e, std::memory_order_relaxed)) {
        }
      }
    }
  });
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t o = owner[i].load(std::memory_order_relaxed);
    // A core point may have been given an owner before its own state was stored. That entry is
    // ignored, as core points are joined by their merges alone.
    if (o == kNoOwner || m_states[i].load(std::memory_order_relaxed) == kCore) continue;
    m_states[i].store(kBorder, std::memory_order_relaxed);
    // A border point joins exactly one owner, even if core points of several clusters reach it, so
    // it cannot connect them.
    sets.merge(o, i);
  }
  // Labels: roots numbered in the order they are first met.
  m_labels.assign(n, -1);
  qtk_adp::hash_map<std::uint64_t, std::int32_t> labelOfRoot{
      qtk::stl_allocator<std::pair<const std::uint64_t, std::int32_t>>(m_sub.get())};
  for (std::uint64_t i = 0; i < n; ++i) {
    // Rows that no core point reaches keep -1.
    if (m_states[i].load(std::memory_order_relaxed) == kFree) continue;
    // The map size before the insertion is the next label, so labels run from 0 without gaps. Rows
    // with the roots none, 1, 2, 1 get -1, 0, 1, 0.
    const auto [it, added] = labelOfRoot.emplace(sets.root(i), static_cast<std::int32_t>(labelOfRoot.size()));
    m_labels[i] = it->second;
  }
}

void KIBDbscanClusterPop_new::writeResult() const {
  const std::uint64_t n = rows();
  ColumnBase* ids = m_result->getColumn(0);
  ColumnBase* labels = m_result->getColumn(1);
  // The order of the tests matters: writeTo() copies into the ID column only after it has been
  // resized to n rows.
  if (!ids->resize(n) || !labels->resize(n) || !m_data->getColumn(0)->writeTo(0, n, *ids, 0)) {
    KIB_TRACE(TRACE_KIB_DBSCAN, 1) << "DBSCAN: can not copy id of input data into result table";
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "can not copy id of input data into result table.");
  }
  for (std::uint64_t i = 0; i < n; ++i) labels->set(i, m_labels[i]);
  // Result columns after the label are brought to the same length, so that all columns of the
  // table agree.
  for (std::size_t c = 2; c < m_result->getColumnCount(); ++c) m_result->getColumn(c)->resize(n);
}

// Builds the JSON document from the parameters, the category tables and the core points, then cuts
// its text into rows. It needs the states and labels of cluster(). For 1000 core points with 3
// attributes the memory request is 1000 * (384 + 3 * 128) = 768000 bytes.
void KIBDbscanClusterPop_new::saveModel() const {
  // The model document (every core point with its cells) and its text are
  // built outside the call's allocator, about 384 bytes a core point and 128
  // an attribute of it: asked for before the document is built.
  std::uint64_t cores = 0;
  for (std::uint64_t i = 0; i < rows(); ++i)
    if (m_states[i].load(std::memory_order_relaxed) == static_cast<std::uint32_t>(DbscanPointState::Core)) ++cores;
  kibRequireMemory(qtk::allocator::global_allocator(),
                   static_cast<long double>(cores) * (384.0L + 128.0L * static_cast<long double>(m_numCont + m_numCat)),
                   "SAVE_MODEL 1 (the model of " + std::to_string(cores) + " core points)");
  Json::Value doc(Json::objectValue);
  doc["Algorithm"] = "DBSCAN";
  Json::Value& info = doc["ColumnInfo"];
  // The list starts with the ID column, so its entries line up with the column positions in
  // CategoryCol.
  for (std::size_t c = 0; c < m_data->getColumnCount(); ++c)
    info["DataType"].append(static_cast<Json::Int>(dbscanTypeCode(m_data->getColumn(c))));
  Json::Value& control = doc["Control"];
  control["CATEGORY_WEIGHTS"] = m_catWeight;
  control["DISTANCE_LEVEL"] = m_distanceMethod;
  control["MINKOWSKI_POWER"] = m_minkowskiPower;
  control["NORMALIZATION"] = 0;
  control["RADIUS"] = m_radius;
  control["MINPTS"] = static_cast<Json::UInt>(m_minPts);
  info["NumCategory"] = static_cast<Json::UInt64>(m_numCat);
  info["NumContinuous"] = static_cast<Json::UInt64>(m_numCont);
  std::size_t categoryTotal = 0;
  for (std::size_t c = 1; c < m_data->getColumnCount(); ++c) {
    if (!m_catFlags[c]) continue;
    info["CategoryCol"].append(static_cast<Json::UInt64>(c));
    Json::Value entry(Json::objectValue);
    entry["CategoryCol"] = static_cast<Json::UInt64>(c);
    Json::Value& names = entry["CategoryName"] = Json::Value(Json::arrayValue);
    Json::Value& order = entry["CategoryOrder"] = Json::Value(Json::arrayValue);
    if (const auto it = m_intCategories.find(c); it != m_intCategories.end()) {
      for (std::int32_t v : it->second) names.append(std::to_string(v));
    } else {
      for (const qtk::string& v : m_textCategories.at(c)) names.append(v.std_string());
    }
    // CategoryOrder repeats the codes 0, 1, 2, ... in the order of the names, which is how m_cat
    // encodes them.
    for (Json::ArrayIndex k = 0; k < names.size(); ++k) order.append(k);
    categoryTotal += names.size();
    doc["Category"].append(entry);
  }
  if (m_distanceMethod == DBSCAN_STD_EUCLIDEAN) {
    for (double s : m_scales) doc["SD"]["Continuous"].append(s);
    // Categories have no deviation of their own: each category value, over all categorical
    // columns, gets the entry 1.0.
    for (std::size_t k = 0; k < categoryTotal; ++k) doc["SD"]["Category"].append(1.0);
  }
  // Core points of every cluster in row order, with their cells as trained.
  for (std::uint64_t i = 0; i < rows(); ++i) {
    if (i % kDbscanCancelEvery == 0) kibPollCancel();
    if (m_states[i].load(std::memory_order_relaxed) != static_cast<std::uint32_t>(DbscanPointState::Core)) continue;
    // A core point always has a label of 0 or more, so the cast is sound. Every cluster holds a
    // core point and labels have no gaps, so no array element of "Cluster" is left null.
    const auto label = static_cast<Json::ArrayIndex>(m_labels[i]);
    Json::Value& cl = doc["Cluster"][label];
    cl["ClusterID"] = m_labels[i];
    Json::Value core(Json::objectValue);
    // This is the row position from 0, not the cell of the ID column.
    core["ID"] = static_cast<Json::UInt64>(i);
    std::size_t catPos = 0;
    for (std::size_t c = 1; c < m_data->getColumnCount(); ++c) {
      if (!m_catFlags[c]) continue;
      // catPos moves only on categorical columns, in the column order fillBlocks() used, so the
      // code belongs to column c.
      const std::uint32_t code = catOf(i)[catPos++];
      if (const auto it = m_intCategories.find(c); it != m_intCategories.end())
        core["CoreCatCoor"].append(std::to_string(it->second[code]));
      else
        core["CoreCatCoor"].append(m_textCategories.at(c)[code].std_string());
    }
    for (std::uint64_t j = 0; j < m_numCont; ++j) core["CoreContCoor"].append(contOf(i)[j]);
    cl["CoreObject"].append(core);
  }
  const std::string text = ModelTextWriter::writeJson(doc, true);
  ColumnBase* idx = m_model->getColumn(0);
  ColumnBase* content = m_model->getColumn(1);
  // Rounds up: a text of 12001 bytes takes 3 rows of 5000, 5000 and 2001 bytes. substr() stops at
  // the end of the text, which makes the last piece shorter.
  const std::size_t pieces = (text.size() + kDbscanModelPiece - 1) / kDbscanModelPiece;
  if (!idx->resize(pieces) || !content->resize(pieces))
    KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "can not write the model table.");
  for (std::size_t i = 0; i < pieces; ++i) {
    idx->set(i, static_cast<std::int32_t>(i));
    content->set(i, std::string_view(text).substr(i * kDbscanModelPiece, kDbscanModelPiece));
  }
}

void KIBDbscanClusterPop_new::execute() {
  checkTableType();
  readParameters();
  fillBlocks();
  buildKDTree();
  // The derived values replace MINPTS and RADIUS before cluster() reads them.
  if (m_auto) getAutoParameter();
  cluster();
  writeResult();
  // SAVE_MODEL 1 has no effect when no model table was given.
  if (m_saveModel && m_model) saveModel();
}

}  // namespace ZFN_KIB
