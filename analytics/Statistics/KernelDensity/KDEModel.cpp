#include "Statistics/KernelDensity/KDEModel.h"

#include <algorithm>
#include <climits>
#include <limits>

#include "Utilities/Matrix/ParallelRanges.h"
#include "services/DataTableView.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {
namespace KDE {

namespace {
constexpr const char* kKdeSearchJob = "KDE::ModelEvaluator::SearchJob";
constexpr std::uint64_t kPointsPerCancelPoll = 1000;
}  // namespace

KibInPtr<DataLoader::Data> DataLoader::operator()(const Utility::DataTableViewBase& view, std::uint64_t,
                                                  qtk::allocator* allocator) const {
  qtk::allocator& a = allocator != nullptr ? *allocator : getGlobalKIBAllocator();
  auto data = kibMakeIn<Data>(a);
  data->values = std::vector<double, qtk::stl_allocator<double>>(qtk::stl_allocator<double>(a));
  const std::uint64_t d = view.getNumColumns();
  const std::uint64_t n = view.size();
  data->dimension = d;
  data->values.assign(n * d, 0.0);
  const auto* table = view.table();
  for (std::uint64_t j = 0; j < d; ++j) {
    const std::uint64_t c = view.tableColIndex(j);
    if (c >= table->getColumnCount()) continue;
    const auto* col = table->getColumn(static_cast<std::size_t>(c));
    for (std::uint64_t r = 0; r < n; ++r) {
      double v = 0.0;
      col->get(view.tableRowIndex(r), v);
      data->values[r * d + j] = v;
    }
  }
  return data;
}

Model::Model(std::uint64_t dimension, const Settings& settings, const std::uint64_t* trainingRows,
             qtk::allocator& allocator)
    : m_trainingRows(trainingRows), m_dimension(dimension), m_settings(settings), m_alloc(allocator) {}

Settings ModelTrainer::readSettings(const KoltCommonObjects::InternalTable* params, bool finite) {
  Settings s;
  KibParameters<int> ip(params);
  KibParameters<double> dp(params);
  ip.registerParameter("BUCKET_SIZE", 30, new btChecker<int>(0, false));
  ip.registerParameter("METHOD", 1, new rangeChecker<int>(0, 2, true, true));
  ip.registerParameter("KERNEL", 0, new rangeChecker<int>(0, 5, true, true));
  ip.registerParameter("DISTANCE_LEVEL", 2, new rangeChecker<int>(1, 4, true, true));
  s.bucketSize = ip["BUCKET_SIZE"];
  s.method = ip["METHOD"];
  s.kernel = ip["KERNEL"];
  s.distanceLevel = ip["DISTANCE_LEVEL"];
  // With `finite`: an infinite bandwidth spreads every kernel to nothing
  // (every density 0, a NULL density), an infinite power gives every row the
  // same density whatever its distances; refused like values below their
  // ranges.
  const auto above = [finite](bool inclusive) -> ParameterChecker<double>* {
    if (!finite) return new btChecker<double>(0.0, inclusive);
    return new rangeChecker<double>(0.0, std::numeric_limits<double>::infinity(), inclusive, false);
  };
  if (s.distanceLevel == 3) {
    dp.registerParameter("MINKOWSKI_POWER", 3.0, above(false));
    s.minkowskiPower = dp["MINKOWSKI_POWER"];
  }
  dp.registerParameter("BANDWIDTH", 0.0, above(true));
  dp.registerParameter("ABSOLUTE_RESULT_TOLERANCE", 0.0, new btChecker<double>(0.0, true));
  dp.registerParameter("RELATIVE_RESULT_TOLERANCE", 1e-8, new btChecker<double>(0.0, true));
  s.bandwidth = dp["BANDWIDTH"];
  s.absoluteTolerance = dp["ABSOLUTE_RESULT_TOLERANCE"];
  s.relativeTolerance = dp["RELATIVE_RESULT_TOLERANCE"];
  return s;
}

ModelPtr ModelTrainer::operator()(const DataLoader::Data& data, std::uint64_t n,
                                  const KoltCommonObjects::InternalTable* params, const std::uint64_t* rows) const {
  return train(readSettings(params), data, n, rows);
}

ModelPtr ModelTrainer::train(const Settings& settings, const DataLoader::Data& data, std::uint64_t n,
                             const std::uint64_t* rows) const {
  qtk::allocator& a = m_allocator != nullptr ? *m_allocator : data.values.get_allocator().get_allocator();
  // the model's pointers to its fitting rows and the tree's order of them
  kibRequireMemory(a, 16.0L * static_cast<long double>(n),
                   "the density model of " + std::to_string(n) + " fitting rows");
  ModelPtr model = kibMakeIn<Model>(a, data.dimension, settings, rows, a);
  const std::uint64_t d = data.dimension;
  qtk::vector<const double*> pointers(n, nullptr, a);
  for (std::uint64_t i = 0; i < n; ++i) pointers[i] = data.values.data() + d * (rows != nullptr ? rows[i] : i);
  model->m_points = n;
  model->m_estimator = kibMakeIn<KernelEstimator>(a, &model->m_settings, a);
  model->m_estimator->train(pointers, d, BandwidthSolver{d, pointers, &a});
  return model;
}

qtk::vector<double> Model::predict(const double* queries, std::uint64_t n, std::uint64_t threads,
                                   qtk::vector<FittingList>* fittingLists, const std::uint64_t* rows,
                                   const ListCharge* charge) const {
  if (fittingLists == nullptr || charge == nullptr)
    return search(queries, n, threads, fittingLists, rows, nullptr, nullptr);
  const std::uint64_t entryBytes = std::max<std::uint64_t>(charge->entryBytes, 1);
  const std::uint64_t available = charge->allocator.memory_available();
  const long double most = static_cast<long double>(n) * static_cast<long double>(m_points) * entryBytes;
  // brute force lists every training point for every query: the most is
  // what it takes
  if (most > static_cast<long double>(available) && m_settings.method == 0)
    kibRequireMemory(charge->allocator, most, charge->what());
  if (most > static_cast<long double>(available)) {
    // the trees list fewer: counted first, refused once they pass what is
    // available, then asked for
    std::atomic<std::uint64_t> counted{0};
    const ListCountLimit limit{charge, n, available / entryBytes};
    search(queries, n, threads, nullptr, rows, &counted, &limit);
    kibRequireMemory(charge->allocator, static_cast<long double>(counted.load()) * entryBytes, charge->what());
  }
  return search(queries, n, threads, fittingLists, rows, nullptr, nullptr);
}

qtk::vector<double> Model::search(const double* queries, std::uint64_t n, std::uint64_t threads,
                                  qtk::vector<FittingList>* fittingLists, const std::uint64_t* rows,
                                  std::atomic<std::uint64_t>* counted, const ListCountLimit* limit) const {
  if (fittingLists != nullptr) {
    fittingLists->clear();
    fittingLists->resize(n, FittingList(fittingLists->get_allocator()));
  }
  qtk::vector<double> results(n, 0.0, m_alloc);
  const std::uint64_t jobs = threads <= 1 ? 1 : threads;
  // each job's own position list, kept across its points so that its storage is reused
  qtk::vector<FittingList> own(jobs, FittingList(m_alloc), m_alloc);
  const std::uint64_t d = m_dimension;
  std::atomic<std::uint64_t> done{0};
  // Search jobs take the positions one at a time and poll the cancel flag
  // at their start and every 1000 of their positions; one search job's work
  // runs on the calling thread, `threads` jobs of the parallel context are
  // made in the model's allocator.
  runClaimedPoints(
      n, threads, kPointsPerCancelPoll, RangeJobTexts{kKdeSearchJob, fixedDetails(kKdeSearchJob), nullptr, &m_alloc},
      [&](std::uint64_t b, std::uint64_t j) {
        const double* q = queries + (rows != nullptr ? rows[b] : b) * d;
        if (fittingLists == nullptr && counted == nullptr) {
          results[b] = m_estimator->predict(q, nullptr);
          return;
        }
        FittingList& list = own[j];
        list.clear();
        results[b] = m_estimator->predict(q, &list);
        if (counted == nullptr) {
          std::swap(list, (*fittingLists)[b]);
          return;
        }
        const std::uint64_t total = counted->fetch_add(list.size()) + list.size();
        const std::uint64_t finished = done.fetch_add(1) + 1;
        // past what is available: refused with what all of them
        // need, at the rate of the queries counted
        if (limit != nullptr && total > limit->entries)
          kibRequireMemory(limit->charge->allocator,
                           static_cast<long double>(total) / finished * limit->queries * limit->charge->entryBytes,
                           limit->charge->what());
      });
  return results;
}

}  // namespace KDE
}  // namespace ZFN_KIB
