#include "Statistics/KernelDensity/KDEModel.h"

#include <algorithm>
#include <climits>

#include "Utilities/Matrix/ParallelRanges.h"
#include "services/DataTableView.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "services/kibStepCharge.h"

namespace ZFN_KIB {
namespace KDE {

namespace {
constexpr const char* kKdeSearchJob = "KDE::ModelEvaluator::SearchJob";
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

Settings ModelTrainer::readSettings(const KoltCommonObjects::InternalTable* params) {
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
  if (s.distanceLevel == 3) {
    dp.registerParameter("MINKOWSKI_POWER", 3.0, new btChecker<double>(0.0, false));
    s.minkowskiPower = dp["MINKOWSKI_POWER"];
  }
  dp.registerParameter("BANDWIDTH", 0.0, new btChecker<double>(0.0, true));
  dp.registerParameter("ABSOLUTE_RESULT_TOLERANCE", 0.0, new btChecker<double>(0.0, true));
  dp.registerParameter("RELATIVE_RESULT_TOLERANCE", 1e-8, new btChecker<double>(0.0, true));
  s.bandwidth = dp["BANDWIDTH"];
  s.absoluteTolerance = dp["ABSOLUTE_RESULT_TOLERANCE"];
  s.relativeTolerance = dp["RELATIVE_RESULT_TOLERANCE"];
  return s;
}

ModelPtr ModelTrainer::operator()(const DataLoader::Data& data, std::uint64_t n,
                                  const KoltCommonObjects::InternalTable* params, const std::uint64_t* rows) const {
  const Settings settings = readSettings(params);
  qtk::allocator& a = m_allocator != nullptr ? *m_allocator : data.values.get_allocator().get_allocator();
  ModelPtr model = kibMakeIn<Model>(a, data.dimension, settings, rows, a);
  const std::uint64_t d = data.dimension;
  qtk::vector<const double*> pointers(n, nullptr, a);
  for (std::uint64_t i = 0; i < n; ++i) pointers[i] = data.values.data() + d * (rows != nullptr ? rows[i] : i);
  model->m_estimator = kibMakeIn<KernelEstimator>(a, &model->m_settings, a);
  model->m_estimator->train(pointers, d, BandwidthSolver{d, pointers, &a});
  return model;
}

qtk::vector<double> Model::predict(const double* queries, std::uint64_t n, std::uint64_t threads,
                                   qtk::vector<FittingList>* fittingLists, const std::uint64_t* rows,
                                   KibStepCharge* charge, std::uint64_t entryBytes) const {
  if (fittingLists != nullptr) {
    fittingLists->clear();
    fittingLists->resize(n, FittingList(fittingLists->get_allocator()));
  }
  qtk::vector<double> results(n, 0.0, m_alloc);
  const std::uint64_t jobs = threads <= 1 ? 1 : threads;
  // each job's own position list, kept across its points so that its storage is reused
  qtk::vector<FittingList> own(jobs, FittingList(m_alloc), m_alloc);
  const std::uint64_t d = m_dimension;
  const auto point = [&](std::uint64_t b, std::uint64_t job) {
    const std::uint64_t t = rows != nullptr ? rows[b] : b;
    if (fittingLists == nullptr) {
      results[b] = m_estimator->predict(queries + t * d, nullptr);
      return;
    }
    FittingList& list = own[job];
    list.clear();
    results[b] = m_estimator->predict(queries + t * d, &list);
    if (charge != nullptr) (*charge)(list.size() * entryBytes);
    std::swap(list, (*fittingLists)[b]);
  };
  if (threads <= 1) {
    // one job's work on the calling thread; one query may walk the whole
    // tree: the flag is read before each
    for (std::uint64_t b = 0; b < n; ++b) {
      kibPollCancel();
      point(b, 0);
    }
    return results;
  }
  // `threads` jobs of the parallel context, made in the model's allocator,
  // take the positions one at a time and read the flag before each
  runClaimedItems(n, jobs, RangeJobTexts{kKdeSearchJob, fixedDetails(kKdeSearchJob), nullptr, &m_alloc}, point);
  return results;
}

}  // namespace KDE
}  // namespace ZFN_KIB
