/*
 * Checks the input tables, clusters the rows by affinity propagation and writes each row's ID with
 * a cluster number. Seeds or a seed ratio other than 1 lead to the sampled form, anything else to
 * the full N x N form. Both forms yield an exemplar row per data row, which is then numbered or
 * first merged down to the requested number of clusters. Memory is checked against an estimate
 * before the attributes are read, and all refusals are raised as errors before any result is
 * written.
 */
#include "ClusterAnalysis/APCluster/kibAP.h"

#include <algorithm>
#include <cmath>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "ClusterAnalysis/APCluster/APSimilarity.h"
#include "ClusterAnalysis/APCluster/APcluster.h"
#include "ClusterAnalysis/APCluster/APclusterL.h"
#include "ClusterAnalysis/APCluster/mergecluster.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

// The settings of one call. times matters only to the sampled form without seeds, clusterNumber 0
// means no merging, and minkowskiPower keeps its default unless the Minkowski distance is chosen.
struct KIBAPClusterPop::Parameters {
  APSettings settings;
  std::int32_t times = 1;
  APDistance distance = APDistance::EUCLIDEAN;
  std::int32_t clusterNumber = 0;
  std::int32_t minkowskiPower = 3;
  double seedRatio = 1.0;
};

namespace {

// Cluster numbers 0, 1, ... by the ascending row of each row's exemplar.
qtk::vector<std::int32_t> apNumberClusters(const qtk::vector<std::uint32_t>& assignment) {
  // For the assignment {7, 2, 7, 9} the distinct exemplars are {2, 7, 9}, and the rows get the
  // numbers {1, 0, 1, 2}.
  qtk::vector<std::uint32_t> exemplars(assignment);
  std::sort(exemplars.begin(), exemplars.end());
  exemplars.erase(std::unique(exemplars.begin(), exemplars.end()), exemplars.end());
  qtk::vector<std::int32_t> out(assignment.size());
  for (std::size_t i = 0; i < assignment.size(); ++i)
    out[i] = static_cast<std::int32_t>(std::lower_bound(exemplars.begin(), exemplars.end(), assignment[i]) -
                                       exemplars.begin());
  return out;
}

void apCheckMemory(long double need, const char* what) { kibRequireMemory(getGlobalKIBAllocator(), need, what); }

}  // namespace

KIBAPClusterPop::KIBAPClusterPop(const InternalTable* data, const InternalTable* seeds, const InternalTable* params,
                                 InternalTable* result)
    : m_data(data), m_seeds(seeds), m_params(params), m_result(result) {}

KIBAPClusterPop::Parameters KIBAPClusterPop::getParaFromTable() const {
  KIB_TRACE(TRACE_KIB_APCLUSTER, 3) << "APCLUSTER: Begin to read the parameter...";
  Parameters p;
  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
  ip.registerParameter("MAX_ITERATION", 500, new rangeChecker<int>(1, 500, true, true));
  ip.registerParameter("CON_ITERATION", 100, new rangeChecker<int>(1, 100, true, true));
  ip.registerParameter("TIMES", 1, new btChecker<int>(0, false));
  ip.registerParameter("DISTANCE_METHOD", new discreteChecker<int>(std::vector<int>{1, 2, 3, 4, 5, 6}));
  ip.registerParameter("CLUSTER_NUMBER", 0, new btChecker<int>(0, true));
  p.settings.threads = static_cast<std::uint32_t>(ip["THREAD_NUMBER"]);
  p.settings.maxIteration = ip["MAX_ITERATION"];
  p.settings.conIteration = ip["CON_ITERATION"];
  p.times = ip["TIMES"];
  p.distance = static_cast<APDistance>(ip["DISTANCE_METHOD"]);
  p.clusterNumber = ip["CLUSTER_NUMBER"];
  // Registered only for the method that uses it, so it has to follow the reading of
  // DISTANCE_METHOD.
  if (p.distance == APDistance::MINKOWSKI) {
    ip.registerParameter("MINKOW_P", 3, new btChecker<int>(0, false));
    p.minkowskiPower = ip["MINKOW_P"];
  }
  // The weight of the old message against the new one. At 1 the new part would vanish and the
  // messages would never leave their starting zeros.
  dp.registerParameter("DAMP", 0.9, new rangeChecker<double>(0.0, 1.0, false, false));
  dp.registerParameter("PREFERENCE", 0.5, new rangeChecker<double>(0.0, 1.0, true, true));
  dp.registerParameter("SEED_RATIO", 1.0, new rangeChecker<double>(0.0, 1.0, false, true));
  p.settings.damp = dp["DAMP"];
  p.settings.preference = dp["PREFERENCE"];
  p.seedRatio = dp["SEED_RATIO"];
  KIB_TRACE(TRACE_KIB_APCLUSTER, 3) << "APCLUSTER: End to read the parameter.";
  return p;
}

// The seed rows in SEED_DATA's order, repeated ones as often as they come.
qtk::vector<std::uint32_t> KIBAPClusterPop::getTheSeed(std::uint64_t N) const {
  qtk::vector<std::uint32_t> seeds;
  const ColumnBase* col = m_seeds->getColumn(1);
  for (std::uint64_t i = 0; i < m_seeds->getColumn(0)->size64(); ++i) {
    double v = 0.0;
    // The condition is written as a negated range so that NaN fails it as well. A fraction inside
    // the range is cut: 2.7 names row 2.
    if (!col->get(i, v) || !(v >= 0.0 && v < static_cast<double>(N)))
      KIB_RAISE(ERR_KIB_CLUSTER_SEED_INVALID, "TAB", m_seeds->getName(), "APPEND",
                "The seed should range from 0 to dataNumber-1");
    seeds.push_back(static_cast<std::uint32_t>(v));
  }
  return seeds;
}

// Sample standard deviation of every attribute; a constant one gets 1.
qtk::vector<double> KIBAPClusterPop::getStandardVar(const qtk::vector<double>& attributes, std::uint64_t N,
                                                    unsigned dim) const {
  qtk::vector<double> sd(dim, 1.0);
  for (unsigned j = 0; j < dim; ++j) {
    double mean = 0.0;
    for (std::uint64_t i = 0; i < N; ++i) mean += attributes[i * dim + j];
    mean /= static_cast<double>(N);
    double ss = 0.0;
    for (std::uint64_t i = 0; i < N; ++i) ss += (attributes[i * dim + j] - mean) * (attributes[i * dim + j] - mean);
    // For the values 1 and 3 the mean is 2, the squares sum to 2 and the divisor is 1, so the
    // result is about 1.414. A single row skips the division by zero.
    if (N > 1) ss /= static_cast<double>(N - 1);
    const double s = std::sqrt(ss);
    // Squares of very large finite values can overflow to infinity; such an attribute is treated
    // like a constant one.
    sd[j] = std::fabs(s) < 1e-7 || !std::isfinite(s) ? 1.0 : s;
  }
  return sd;
}

// Copies the first count IDs in the data table's row order, so clusters[i] must belong to data row
// i.
void KIBAPClusterPop::getIdColumn(std::uint64_t count) const {
  m_result->getColumn(0)->resize(count);
  if (!m_data->getColumn(0)->writeTo(0, count, *m_result->getColumn(0), 0))
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", m_result->getName(), "", "Write result table ID fails.");
}

void KIBAPClusterPop::getResult(const qtk::vector<std::int32_t>& clusters) const {
  getIdColumn(clusters.size());
  ColumnBase* col = m_result->getColumn(1);
  col->resize(clusters.size());
  // The bulk write may be declined by the column; the values are then set one at a time.
  if (!col->setNative(0, clusters.size(), clusters.data(), 4))
    for (std::size_t i = 0; i < clusters.size(); ++i) col->set(i, clusters[i]);
}

void KIBAPClusterPop::execute() {
  TableVerifier verifier("[IS][dI]+");
  verifier.verify(m_data);
  verifier.verify(m_seeds);
  verifier.verify(m_result);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  const std::uint64_t N = m_data->getColumn(0)->size64();
  if (N == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());
  // A lone row is its own cluster. This returns before the nulls, seeds and parameters are looked
  // at.
  if (N == 1) {
    getResult({0});
    return;
  }
  // Row numbers are held in 32 bits, and 0xffffffff is kept free because the drawn passes use it
  // to mark an unassigned row.
  if (N > 0xfffffffeULL) KIB_RAISE(ERR_KIB_CLUSTER_PREPROCESS, "TAB", m_data->getName(), "APPEND", "too many rows.");
  impl_kib::checkNulls(m_data);
  // Seeds are checked before the parameters are read, so with both wrong the seed error is the one
  // reported.
  const qtk::vector<std::uint32_t> seeds = getTheSeed(N);
  const Parameters p = getParaFromTable();
  const auto dim = static_cast<unsigned>(m_data->getColumnCount() - 1);

  // The run's node: the distance object, the algorithm object and the jobs
  // live in it; their lists (the attribute rows, the tables, the working
  // rows of the jobs, the samples and exemplar lists) and the cluster
  // numbers are in the host's default allocator.
  KIBSubAllocator sub("KIBAPClusterAllocator");
  // A copy, because the job allocator has to be added and p is const. That allocator belongs to
  // sub, which is declared before the objects made from it and so outlives them.
  APSettings settings = p.settings;
  settings.jobAllocator = &sub.get();
  const auto distanceObject =
      kibAllocating("TYPE", "sim_Cal", [&] { return qtk::make_smart<similarity_Calculation_base>(sub.get()); });
  similarity_Calculation_base& distance = *distanceObject;
  if (p.distance == APDistance::MINKOWSKI) distance.setp(p.minkowskiPower);
  KIB_TRACE(TRACE_KIB_APCLUSTER, 3) << "APCLUSTER: Begin to cluster...";
  // Seeds take precedence over the ratio: when they are given, the sample is the seed list
  // whatever SEED_RATIO says. A ratio within 1e-5 of 1 counts as 1.
  const bool large = !seeds.empty() || std::fabs(p.seedRatio - 1.0) > 1e-5;
  qtk::vector<std::uint32_t> sample = seeds;
  if (seeds.empty() && large) {
    const double k = static_cast<double>(N) * p.seedRatio;
    // Only the length matters here; the zeros are replaced by the first draw. N = 1001 with ratio
    // 0.5 gives 500 places, and N = 5 with ratio 0.1 still gives 2.
    sample.assign(k > 2.0 ? static_cast<std::size_t>(k) : 2, 0);
  }
  // Comes before the attribute rows and the tables are allocated, so a call that is too large is
  // refused early.
  apCheckMemory(large ? apLargeFormBytes(N, sample.size(), settings.conIteration, dim) : apFullFormBytes(N),
                "affinity propagation");
  qtk::vector<double> attributes = apReadAttributes(m_data, N, dim, settings.threads, &sub.get());
  // A NaN would make the comparisons of the message steps false and infinities would spoil the
  // sums, so both are refused up front.
  for (const double v : attributes)
    if (!std::isfinite(v))
      KIB_RAISE(ERR_KIB_CLUSTER_PREPROCESS, "TAB", m_data->getName(), "APPEND",
                "It holds a value that is not a finite number.");
  // Can only be set now, since the deviations come from the attribute rows just read.
  if (p.distance == APDistance::STANDARDISED_EUCLIDEAN) distance.setvar(getStandardVar(attributes, N, dim));

  qtk::vector<std::int32_t> clusters;
  apWithDistance(p.distance, distance, [&](const auto& d) {
    // Merging reads row-to-row similarities: the full form's matrix, or the
    // distance of the two rows after the large-data form.
    const auto merge = [&](const qtk::vector<std::uint32_t>& assignment, const auto& similarity) {
      if (p.clusterNumber == 0) {
        clusters = apNumberClusters(assignment);
        return;
      }
      qtk::vector<std::uint32_t> distinct(assignment);
      std::sort(distinct.begin(), distinct.end());
      const auto C = static_cast<std::uint64_t>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
      // The merge's working memory is checked only when there are more clusters than requested.
      // Sorting comes first because unique drops adjacent repeats only.
      if (C > static_cast<std::uint64_t>(p.clusterNumber))
        apCheckMemory(mergecluster::workingBytes(N, C), "merging the clusters");
      clusters = mergecluster::merge(assignment, static_cast<std::uint32_t>(p.clusterNumber), similarity, sub.get());
    };
    if (large) {
      const auto algorithm = kibAllocating("TYPE", "APL", [&] {
        return qtk::make_smart<APclusterL>(sub.get(), settings, static_cast<std::uint32_t>(N), sample, !seeds.empty(),
                                           p.times);
      });
      APclusterL& ap = *algorithm;
      // each drawn pass reads the table again
      const auto readAgain = [&] { attributes = apReadAttributes(m_data, N, dim, settings.threads, &sub.get()); };
      if (!ap.LeveragedApcluster(d, attributes, dim, readAgain))
        KIB_RAISE(ERR_KIB_CLUSTER_NIL, "TAB", m_data->getName());
      // The sampled form keeps no similarity between two arbitrary rows, so the merge has each one
      // computed on demand.
      merge(ap.assignment(), [&](std::uint32_t u, std::uint32_t v) {
        return d.similarity(attributes.data() + static_cast<std::uint64_t>(u) * dim,
                            attributes.data() + static_cast<std::uint64_t>(v) * dim, dim);
      });
    } else {
      const auto algorithm = kibAllocating(
          "TYPE", "AP", [&] { return qtk::make_smart<APcluster>(sub.get(), settings, static_cast<std::uint32_t>(N)); });
      APcluster& ap = *algorithm;
      // The order is fixed: the preference is derived from the similarities, and the run needs
      // both.
      ap.similarity_cal(d, attributes, dim);
      ap.preference_cal();
      if (!ap.apcluster()) KIB_RAISE(ERR_KIB_CLUSTER_NIL, "TAB", m_data->getName());
      // A reference into the algorithm object, which stays alive until the merge has finished;
      // entry (u, v) lies at u * N + v.
      const qtk::vector<double>& S = ap.similarity();
      merge(ap.assignment(),
            [&](std::uint32_t u, std::uint32_t v) { return S[static_cast<std::uint64_t>(u) * N + v]; });
    }
  });
  KIB_TRACE(TRACE_KIB_APCLUSTER, 3) << "APCLUSTER: End to cluster...";
  getResult(clusters);
}

}  // namespace ZFN_KIB
