/*
 * Builds a k-nearest search over the loaded training rows and turns the neighbours of a query row
 * into one prediction. readParameters() fills the parameter set first, since the Model constructor
 * picks metric and search kind from it. setDependent() must then name the class codes or values
 * before predict() runs, because vote() reads them through the stored pointers. predict() spreads
 * the query rows over search jobs, and vote() maps a neighbour's index back to its training row
 * through dependentRow().
 */
#include "Classification/KNN/KNNModel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>
#include <string>

#include <KoltCommonObjects/InternalTable.h>

#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "Utilities/Matrix/ParallelRanges.h"

namespace ZFN_KIB {
namespace KNN {

namespace {

// Limit below which vote() treats a distance as zero, so that it never divides by an exact zero.
constexpr double kExactMatch = 1e-8;
constexpr std::uint64_t kRowsPerCancelPoll = 1000;
constexpr const char* kSearchJob = "KNN::SearchJob";

// Level 2 takes the continuous-only Euclidean search when there are no categorical attributes. A
// level without a case, 5 among them, is refused.
KDT::DistanceType searchMetric(int level, std::uint64_t numCategorical) {
  switch (level) {
    case 1:
      return KDT::DistanceType::Manhattan;
    case 2:
      return numCategorical > 0 ? KDT::DistanceType::Euclidean : KDT::DistanceType::ContinuousEuclidean;
    case 3:
      return KDT::DistanceType::Minkowski;
    case 4:
      return KDT::DistanceType::Chebyshev;
    case 6:
      return KDT::DistanceType::Cosine;
    default:
      KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "DISTANCE_LEVEL is invalid");
  }
}

}  // namespace

// trainingRows bounds k, so the rows must be counted before this is called.
void ModelTrainer_param::readParameters(const KoltCommonObjects::InternalTable* params, std::uint64_t trainingRows) {
  KibParameters<int> ip(params);
  KibParameters<double> dp(params);
  ip.registerParameter("K_NEAREST_NEIGHBOURS", 1, new btChecker<int>(1, true));
  const int kValue = ip["K_NEAREST_NEIGHBOURS"];
  if (static_cast<std::uint64_t>(kValue) > trainingRows)
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "K_NEAREST_NEIGHBOURS is invalid");
  k = static_cast<std::uint32_t>(kValue);
  ip.registerParameter("METHOD", 0, new rangeChecker<int>(0, 1, true, true));
  kdTree = ip["METHOD"] == 1;
  ip.registerParameter("DISTANCE_LEVEL", 2, new rangeChecker<int>(1, 6, true, true));
  distanceLevel = ip["DISTANCE_LEVEL"];
  // 5 lies inside the range 1 to 6 given to the checker, so it needs a refusal of its own;
  // searchMetric() has no case for it.
  if (distanceLevel == 5) KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "DISTANCE_LEVEL is invalid");
  minkowskiPower = 0.0;
  // The power is read for level 3 alone. At other levels it stays 0.0, and the Model constructor
  // then passes 1.0 to the search instead.
  if (distanceLevel == 3) {
    dp.registerParameter("MINKOWSKI_POWER", 3.0, new btChecker<double>(0.0, false));
    minkowskiPower = dp["MINKOWSKI_POWER"];
  }
  dp.registerParameter("CATEGORY_WEIGHTS", 0.707, new btChecker<double>(0.0, true));
  categoryWeight = dp["CATEGORY_WEIGHTS"];
}

int readVotingSwitch(const KoltCommonObjects::InternalTable* params, Functionality functionality) {
  KibParameters<int> ip(params);
  const char* name = functionality == CLASSIFICATION ? "VOTING_TYPE" : "AGGREGATE_TYPE";
  ip.registerParameter(name, 1, new rangeChecker<int>(0, 1, true, true));
  return ip[name];
}

// rowMap is kept as a pointer, not copied, so the caller's map has to outlive the model. With a
// map, the search numbers its points 0 to count - 1 in map order, and dependentRow() turns such a
// number back into a row of `rows`.
Model::Model(const KnnVector<Row>& rows, std::uint64_t count, std::uint64_t numContinuous, std::uint64_t numCategorical,
             const ModelTrainer_param& param, const std::uint64_t* rowMap, qtk::allocator& allocator)
    : m_rowMap(rowMap), m_k(param.k), m_points(count) {
  KDT::MeasureArgs args{numContinuous, numCategorical, param.categoryWeight, 1.0, nullptr};
  if (param.distanceLevel == 3) args.power = param.minkowskiPower;
  const KDT::DistanceType metric = searchMetric(param.distanceLevel, numCategorical);
  const KDT::SearchKind kind = param.kdTree ? KDT::SearchKind::Tree : KDT::SearchKind::Linear;
  if (rowMap == nullptr) {
    m_search = KDT::createKDTreeSearch<int>(std::span<const Row>(rows.data(), count), kind, metric, args, allocator);
    return;
  }
  // the rows of the map, gathered in the model's allocator for the build
  kibRequireMemory(allocator, static_cast<long double>(count) * sizeof(Row),
                   "the rows of " + std::to_string(count) + " training rows");
  KnnVector<Row> points(count, Row{}, allocator);
  for (std::uint64_t i = 0; i < count; ++i) points[i] = rows[rowMap[i]];
  m_search = KDT::createKDTreeSearch<int>(points, kind, metric, args, allocator);
}

// Expects the list as the search left it. Weighted regression, for example: distances 1 and 3 with
// values 10 and 20 give s = 1.333, shares 0.75 and 0.25, and the result 12.5.
double Model::vote(const NeighborList& neighbours) const {
  if (m_functionality == REGRESSION) {
    const KnnVector<double>& v = *m_values;
    if (m_switch == 0) {
      double sum = 0.0;
      for (const Neighbor& n : neighbours) sum += v[static_cast<std::size_t>(dependentRow(n.index))];
      return sum / static_cast<double>(neighbours.size());
    }
    // Without this early return a distance of 0 would make both 1/d and s infinite, and their
    // quotient NaN.
    for (const Neighbor& n : neighbours)
      if (std::fabs(n.distance) < kExactMatch) return v[static_cast<std::size_t>(dependentRow(n.index))];
    double s = 0.0;
    for (const Neighbor& n : neighbours) s += 1.0 / n.distance;
    double out = 0.0;
    for (const Neighbor& n : neighbours)
      out += ((1.0 / n.distance) / s) * v[static_cast<std::size_t>(dependentRow(n.index))];
    return out;
  }
  const KnnVector<int>& c = *m_classes;
  std::map<int, double> weights;
  if (m_switch == 0) {
    for (const Neighbor& n : neighbours) weights[c[static_cast<std::size_t>(dependentRow(n.index))]] += 1.0;
  } else {
    // A zero distance would add an infinite weight, so the first exact match settles the class
    // before weights are summed.
    for (const Neighbor& n : neighbours)
      if (std::fabs(n.distance) < kExactMatch) return c[static_cast<std::size_t>(dependentRow(n.index))];
    for (const Neighbor& n : neighbours)
      weights[c[static_cast<std::size_t>(dependentRow(n.index))]] += 1.0 / n.distance;
  }
  // The map runs in ascending class code and the comparison is strict, which is what gives ties to
  // the smallest code. Distances 0.5, 1 and 1 with codes 2, 0 and 0 weigh 2.0 for both classes,
  // and code 0 wins.
  auto best = weights.begin();
  for (auto it = weights.begin(); it != weights.end(); ++it)
    if (it->second > best->second) best = it;
  // With no neighbours the map is empty and there is nothing to dereference; the answer is then
  // 0.0.
  return best == weights.end() ? 0.0 : best->first;
}

KnnVector<double> Model::predict(const KnnVector<Row>& queries, std::uint64_t count, KnnVector<NeighborList>* lists,
                                 std::uint32_t threads, const std::uint64_t* queryMap,
                                 qtk::allocator& allocator) const {
  // Sized before the jobs start. A job writes just the elements of the rows it claimed, so the
  // output needs no lock.
  KnnVector<double> out(count, 0.0, allocator);
  if (lists != nullptr) {
    lists->clear();
    lists->resize(count, NeighborList(allocator));
  }
  // Each job searches into one list of its own; a row's list, when asked
  // for, is its copy in ascending distance.
  const auto searchRow = [&](std::uint64_t row, NeighborList& found) {
    const Row& q = queries[queryMap != nullptr ? queryMap[row] : row];
    // The list is shared by all rows of one job, so the neighbours of its previous row have to go
    // first.
    found.clear();
    m_search->kNearestNeighbors(q.first, q.second, m_k, found);
    // Voting comes before the sort because an exact match is taken in search order. Sorting first
    // could let the prediction depend on whether the caller asked for lists.
    out[row] = vote(found);
    if (lists != nullptr) {
      std::sort(found.begin(), found.end());
      (*lists)[row].assign(found.begin(), found.end());
    }
  };
  // One search job takes rows one at a time from the shared counter and
  // polls the cancel flag at its start and every 1000 of its rows (and, where
  // 1000 rows take long, a quarter of a second after its last poll); a single
  // search runs on the calling thread.
  const std::uint64_t jobs = std::max<std::uint64_t>(threads, 1);
  // Indexed by job number, so two jobs never touch the same list. A thread count of 0 still gets
  // one list.
  KnnVector<NeighborList> found(jobs, NeighborList(allocator), allocator);
  for (NeighborList& list : found) list.reserve(std::min<std::uint64_t>(m_k, m_points));
  runClaimedPoints(count, threads, kRowsPerCancelPoll,
                   RangeJobTexts{kSearchJob, fixedDetails(kSearchJob), nullptr, &allocator},
                   [&](std::uint64_t row, std::uint64_t job) { searchRow(row, found[job]); });
  return out;
}

}  // namespace KNN
}  // namespace ZFN_KIB
