/*
 * Checks the tables, fits a k-means partition to the data, scores each row by distance and writes
 * the highest-scoring rows out. The engine is driven in a fixed order: arguments, data,
 * conversion, normalisation, clustering. When the cluster count is left open it is settled inside
 * calculateClusters, because the search needs the prepared rows. Scores carry their row index, so
 * the reported rows are copied from the input table itself, and the result tables are filled after
 * all computing is done.
 */
#include "ClusterAnalysis/AnomalyDetection/KIBADDriverPop.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "ClusterAnalysis/AnomalyDetection/GMeans.h"
#include "ClusterAnalysis/Kmeans/ClusPartition.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// Gives error messages a name to show for a table that has none.
std::string adTableName(const InternalTable* t, const char* fallback) {
  return t->getName().empty() ? std::string(fallback) : std::string(t->getName());
}

// The partition engine of anomaly detection: its own parameters, and with
// GROUP_NUMBER 0 the number of clusters from a G-means search.
class ADClusPartition : public ClusPartition {
public:
  explicit ADClusPartition(qtk::allocator& alloc) : ClusPartition(ClusterMethod::KMEANS, alloc) {}

  void getArguments(const InternalTable* params) override {
    kibPollCancel();
    // Goes to ClusteringBase and not to ClusPartition, so the partition controls come from the
    // registrations below, with this engine's own defaults.
    ClusteringBase::getArguments(params);
    KibParameters<int> ip(params);
    KibParameters<double> dp(params);
    // The default 0 leaves the number of clusters to the search in calculateClusters.
    ip.registerParameter("GROUP_NUMBER", 0, new btChecker<int>(0, true));
    ip.registerParameter("MAX_ITERATION", 100, new btChecker<int>(0, false));
    ip.registerParameter("INIT_TYPE", 4);
    ip.registerParameter("DISTANCE_LEVEL", 2);
    ip.registerParameter("MIN_N_CLUSTER", 2, new btChecker<int>(2, true));
    dp.registerParameter("EXIT_THRESHOLD", 1e-9, new btChecker<double>(0.0, true));
    dp.registerParameter("MINKOWSKI_POWER", 3.0);
    m_ctrl.groupNumber = ip["GROUP_NUMBER"];
    m_ctrl.maxIteration = ip["MAX_ITERATION"];
    m_ctrl.initType = ip["INIT_TYPE"];
    m_ctrl.distanceLevel = ip["DISTANCE_LEVEL"];
    m_minClusters = ip["MIN_N_CLUSTER"];
    m_ctrl.exitThreshold = dp["EXIT_THRESHOLD"];
    m_ctrl.minkowskiPower = dp["MINKOWSKI_POWER"];
    // The power matters at level 3 alone, where its reciprocal is an exponent. The negated test
    // refuses NaN too.
    if (m_ctrl.distanceLevel == 3 && !(m_ctrl.minkowskiPower > 0.0))
      KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", m_ctrl.minkowskiPower, "PARA", "MINKOWSKI_POWER", "APPEND",
                "It must be greater than 0");
  }

  // MAX_N_CLUSTER is read and checked against MIN_N_CLUSTER and the rows
  // once the rows are known, whether or not the G-means search runs.
  void getDataFromTable(const InternalTable* params, const InternalTable* data) override {
    // Must come first: the default and the upper bound below depend on m_n. For 100 rows the
    // default is 10 and the bound 100. m_minClusters has to be set already, so getArguments runs
    // before this method.
    ClusPartition::getDataFromTable(params, data);
    KibParameters<int> ip(params);
    ip.registerParameter("MAX_N_CLUSTER", static_cast<int>(std::sqrt(static_cast<double>(m_n))),
                         new rangeChecker<int>(m_minClusters, static_cast<int>(m_n), true, true));
    m_maxClusters = ip["MAX_N_CLUSTER"];
  }

  void calculateClusters() override {
    if (m_ctrl.groupNumber < 1) {
      ad::GMeansSetup s;
      s.maxClusters = m_maxClusters;
      s.threads = m_threads;
      // Stored back into the control block because the base class clusters with it, and execute
      // later sizes the centres table and sums the distances by it.
      m_ctrl.groupNumber = ad::gmeansSearch(m_cont.data(), m_n, m_d, s, allocator());
      KIB_TRACE(TRACE_KIB_ANORMALYDETECTION, 3)
          << "ADClusPartition: choose the numbers of cluster with g-means:\t" << m_ctrl.groupNumber;
    }
    ClusPartition::calculateClusters();
  }

private:
  int m_minClusters = 2;
  int m_maxClusters = 2;
};

// Summed distance of every row to all centres, by distance level (1
// Manhattan, 3 Minkowski, otherwise Euclidean).
using AdScores = std::vector<std::pair<std::uint32_t, double>, qtk::stl_allocator<std::pair<std::uint32_t, double>>>;

// Expects `scores` to hold one entry per row already and the engine to be clustered. The cost is
// rows * clusters * features, which is why the rows are spread over jobs.
void adSumToAllCentres(const ClusPartition& e, int level, AdScores& scores) {
  const std::uint32_t n = e.rows(), d = e.contWidth();
  const std::uint32_t K = static_cast<std::uint32_t>(e.control().groupNumber);
  const double p = e.control().minkowskiPower;
  const double* x = e.contBlock();
  const double* c = e.centres().data();
  // T jobs of n / T rows, the last one taking the rest; one job below 1000 rows a job
  const std::uint64_t jobs =
      jobsWithMinShare(n, static_cast<std::uint64_t>(std::max<std::int64_t>(1, e.threads())), 1000);
  // The jobs name the distance they compute; other levels show no details.
  const char* details = level == 1   ? "Calculating for MANHATTAN"
                        : level == 2 ? "Calculating for EUCLIDEAN"
                        : level == 3 ? "Calculating for MINKOWSKI"
                                     : "";
  const RangeJobTexts texts{"ADWithPartition::CalcDis2AllCentersJob", fixedDetails(details)};
  // Each row writes just its own scores[r] and the engine is only read, so the jobs need no lock.
  runRanges(n, jobs, RangeSplit::lastTakesRest, texts, [&](std::uint64_t b, std::uint64_t end, std::uint64_t) {
    for (std::uint64_t r = b; r < end; ++r) {
      double total = 0.0;
      for (std::uint32_t j = 0; j < K; ++j) {
        double s = 0.0;
        for (std::uint32_t k = 0; k < d; ++k) {
          const double t = std::fabs(x[r * d + k] - c[static_cast<std::size_t>(j) * d + k]);
          // Differences of 3 and 4 give 7 at level 1, sqrt(9 + 16) = 5 at level 2, and with power
          // 3 at level 3 the cube root of 27 + 64, about 4.5. The root is taken per centre, before
          // adding to the total.
          s += level == 1 ? t : (level == 3 ? std::pow(t, p) : t * t);
        }
        total += level == 1 ? s : (level == 3 ? std::pow(s, 1.0 / p) : std::sqrt(s));
      }
      scores[r] = {static_cast<std::uint32_t>(r), total};
    }
  });
}

}  // namespace

// Runs every table check before the engine is built, so a badly shaped table is refused before any
// clustering work. The result tables are first resized in the saving step, after scoring has
// finished.
void KIBADDriverPop::execute() {
  // one value that is not finite makes its centre and every distance to it
  // NaN: refused, naming its column and row
  TableVerifier("[IS][dI]+").refuseNonFinite().verify(m_data);
  TableVerifier v("[IS][dI]+");
  v.verify(m_outliers);
  v.setRegExp("SIdS");
  v.verify(m_params);
  const std::string dataName = adTableName(m_data, "TransTable");
  // The saving loop copies column c of the data into column c of the outlier table, so the counts
  // have to agree.
  if (m_data->getColumnCount() != m_outliers->getColumnCount())
    KIB_RAISE(ERR_KIB_CLUSTER_TAB_NO_MATCH, "TAB", dataName, "TAB", adTableName(m_outliers, "ResultTable"), "APPEND",
              "The number of columns of transaction table must equal to result table !");
  if (m_statistics) {
    v.setRegExp("[IS]Id");
    v.verify(m_statistics);
  }
  if (m_centres) {
    v.setRegExp("[IS][dI]+");
    v.verify(m_centres);
    // A centres row is the cluster number followed by one value per feature, the same width as a
    // data row with its leading id.
    if (m_centres->getColumnCount() != m_outliers->getColumnCount())
      KIB_RAISE(ERR_KIB_CLUSTER_TAB_NO_MATCH, "TAB", dataName, "TAB", adTableName(m_centres, "CentersTable"), "APPEND",
                "The number of columns of transaction table must equal to centers table !");
  }
  // Declared before the engine and the scores, which allocate from it, so that it is destroyed
  // after them.
  KIBSubAllocator sub("KIBAnomalyDetection");
  ADClusPartition engine(sub.get());
  KIB_TRACE(TRACE_KIB_ANORMALYDETECTION, 3) << "ADClusPartition: Begin to get arguments ...";
  engine.getArguments(m_params);
  KIB_TRACE(TRACE_KIB_ANORMALYDETECTION, 3) << "ADClusPartition: Finished getting arguments !";
  KIB_TRACE(TRACE_KIB_ANORMALYDETECTION, 3) << "ADClusPartition: Begin to get data ...";
  engine.getDataFromTable(m_params, m_data);
  engine.convData();
  // The summed scores and the centres table cover the continuous block alone, so a categorical
  // attribute would have no place in either.
  if (engine.catCount() > 0)
    KIB_RAISE(ERR_KIB_CLUSTER_PREPROCESS, "TAB", dataName, "APPEND",
              "Transaction table can not have category variable.");
  KIB_TRACE(TRACE_KIB_ANORMALYDETECTION, 3) << "ADClusPartition: End to get data !";
  engine.normalizeData();
  KIB_TRACE(TRACE_KIB_ANORMALYDETECTION, 3) << "ADClusPartition: Begin to clustering ...";
  engine.calculateClusters();
  KIB_TRACE(TRACE_KIB_ANORMALYDETECTION, 3) << "ADClusPartition: Finished clustering !";

  KIB_TRACE(TRACE_KIB_ANORMALYDETECTION, 3) << "ADClusPartition: Begin to calculate the outlier ...";
  double share = 0.1;
  int define = 2;
  getFloatArgValue(share, "OUTLIER_PERCENTAGE", 0.1, m_params);
  getIntArgValue(define, "OUTLIER_DEFINE", 2, m_params);
  // A share outside the open range 0 to 1, or NaN, falls back to 0.1 instead of raising an error.
  if (!(share > 0.0 && share < 1.0)) share = 0.1;
  const std::uint32_t n = engine.rows();
  // The row index travels with the score because the sort below moves the entries.
  AdScores scores(n, {0u, 0.0}, engine.allocator());
  // Value 1 takes the distances the clustering already left in the engine; any other value selects
  // the sum over all centres.
  if (define == 1) {
    for (std::uint32_t r = 0; r < n; ++r) scores[r] = {r, engine.distances()[r]};
  } else {
    adSumToAllCentres(engine, engine.control().distanceLevel, scores);
  }
  // The product is truncated but never goes below one: 25 rows at 0.1 report 2, and 5 rows at 0.1
  // report 1. With a share below 1 and at least one row, m stays within the scores, as the partial
  // sort requires.
  const std::size_t m = std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(n) * share));
  // Largest scores first; equal scores in row order.
  std::partial_sort(
      scores.begin(), scores.begin() + static_cast<std::ptrdiff_t>(m), scores.end(),
      [](const auto& a, const auto& b) { return a.second > b.second || (a.second == b.second && a.first < b.first); });
  KIB_TRACE(TRACE_KIB_ANORMALYDETECTION, 3) << "ADClusPartition: Finished calculating the outlier !";

  KIB_TRACE(TRACE_KIB_ANORMALYDETECTION, 3) << "ADClusPartition: Begin to save results ...";
  for (std::size_t c = 0; c < m_data->getColumnCount(); ++c) {
    const ColumnBase* in = m_data->getColumn(c);
    ColumnBase* out = m_outliers->getColumn(c);
    out->resize(m);
    // Output row i takes the input row with the i-th largest score, so the outlier table is
    // ordered by descending score and not by input position.
    for (std::size_t i = 0; i < m; ++i) in->writeTo(scores[i].first, 1, *out, i);
  }
  // Both optional tables must be present; when just one is given, neither is written.
  if (m_statistics && m_centres) {
    const ColumnBase* ids = m_data->getColumn(0);
    for (std::size_t c = 0; c < 3; ++c) m_statistics->getColumn(c)->resize(m);
    for (std::size_t i = 0; i < m; ++i) {
      ids->writeTo(scores[i].first, 1, *m_statistics->getColumn(0), i);
      // This number refers to the first column of the centres table, which is filled with 0 to K -
      // 1 below. Row i here describes row i of the outlier table.
      m_statistics->getColumn(1)->set(i, static_cast<std::int32_t>(engine.assignment()[scores[i].first]));
      m_statistics->getColumn(2)->set(i, scores[i].second);
    }
    const std::uint32_t K = static_cast<std::uint32_t>(engine.control().groupNumber), d = engine.contWidth();
    for (std::size_t c = 0; c < m_centres->getColumnCount(); ++c) m_centres->getColumn(c)->resize(K);
    for (std::uint32_t j = 0; j < K; ++j) {
      m_centres->getColumn(0)->set(j, static_cast<std::int32_t>(j));
      // The centres lie row by row in one flat array of K * d values; feature k goes to column k +
      // 1 because column 0 holds the cluster number.
      for (std::uint32_t k = 0; k < d; ++k)
        m_centres->getColumn(k + 1)->set(j, engine.centres()[static_cast<std::size_t>(j) * d + k]);
    }
  }
  KIB_TRACE(TRACE_KIB_ANORMALYDETECTION, 3) << "ADClusPartition: Finished saving the results !";
}

}  // namespace ZFN_KIB
