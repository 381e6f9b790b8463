#include "Statistics/KernelDensity/KDEModel.h"

#include <algorithm>
#include <climits>

#include <Execution/Context.h>
#include <KoltUtils/Parallel.h>

#include "services/DataTableView.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "services/kibStepCharge.h"

namespace ZFN_KIB {
namespace KDE {

std::unique_ptr<DataLoader::Data> DataLoader::operator()(const Utility::DataTableViewBase& view, std::uint64_t,
                                                         qtk::allocator* allocator) const {
  auto data = std::make_unique<Data>();
  data->values = std::vector<double, qtk::stl_allocator<double>>(
      qtk::stl_allocator<double>(allocator != nullptr ? *allocator : getGlobalKIBAllocator()));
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

Model::Model(std::uint64_t dimension, const Settings& settings, const std::uint64_t* trainingRows)
    : m_trainingRows(trainingRows), m_dimension(dimension), m_settings(settings) {}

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

std::unique_ptr<Model> ModelTrainer::operator()(const DataLoader::Data& data, std::uint64_t n,
                                                const KoltCommonObjects::InternalTable* params,
                                                const std::uint64_t* rows) const {
  auto model = std::make_unique<Model>(data.dimension, readSettings(params), rows);
  const std::uint64_t d = data.dimension;
  std::vector<const double*> pointers(n);
  for (std::uint64_t i = 0; i < n; ++i) pointers[i] = data.values.data() + d * (rows != nullptr ? rows[i] : i);
  model->m_estimator = std::make_unique<KernelEstimator>(&model->m_settings);
  model->m_estimator->train(pointers, d, BandwidthSolver{d, &pointers});
  return model;
}

namespace {

// One job of a prediction: claims query positions one at a time from the
// shared range and polls the cancel flag before each position.
class KdeSearchJob final : public KoltUtils::Parallel::JobBase {
public:
  KdeSearchJob(const Model& model, const double* queries, double* results, std::vector<FittingList>* lists,
               const std::uint64_t* rows, KoltUtils::Parallel::SimpleBlockPartitioner<std::uint64_t>& range,
               norq::Transaction* transaction, KibStepCharge* charge, std::uint64_t entryBytes)
      : m_model(model),
        m_queries(queries),
        m_results(results),
        m_lists(lists),
        m_rows(rows),
        m_range(range),
        m_transaction(transaction),
        m_charge(charge),
        m_entryBytes(entryBytes) {}
  int run() override {
    checkCancel();
    std::uint64_t begin = 0, end = 0;
    const std::uint64_t d = m_model.dimension();
    FittingList own;
    while (m_range.getNextBlock(begin, end)) {
      for (std::uint64_t b = begin; b < end; ++b) {
        // one query may walk the whole tree: the flag is read before each
        checkCancel();
        const std::uint64_t t = m_rows != nullptr ? m_rows[b] : b;
        if (m_lists == nullptr) {
          m_results[b] = m_model.estimator().predict(m_queries + t * d, nullptr);
          continue;
        }
        own.clear();
        m_results[b] = m_model.estimator().predict(m_queries + t * d, &own);
        if (m_charge != nullptr) (*m_charge)(own.size() * m_entryBytes);
        std::swap(own, (*m_lists)[b]);
      }
    }
    return finished;
  }
  bool isTransactional() const override { return true; }
  void getMethod(std::ostream& os) const override { os << "KDE::ModelEvaluator::SearchJob"; }
  void getDetails(std::ostream& os) const override { os << "KDE::ModelEvaluator::SearchJob"; }

private:
  void checkCancel() const {
    if (m_transaction != nullptr && m_transaction->get_cancel_flag()) KIB_RAISE(ERR_KIB_COMM_CANCEL);
  }
  const Model& m_model;
  const double* m_queries;
  double* m_results;
  std::vector<FittingList>* m_lists;
  const std::uint64_t* m_rows;
  KoltUtils::Parallel::SimpleBlockPartitioner<std::uint64_t>& m_range;
  norq::Transaction* m_transaction;
  KibStepCharge* m_charge;
  std::uint64_t m_entryBytes;
};

}  // namespace

std::vector<double> Model::predict(const double* queries, std::uint64_t n, std::uint64_t threads,
                                   std::vector<FittingList>* fittingLists, const std::uint64_t* rows,
                                   KibStepCharge* charge, std::uint64_t entryBytes) const {
  if (fittingLists != nullptr) {
    fittingLists->clear();
    fittingLists->resize(n);
  }
  std::vector<double> results(n, 0.0);
  KoltUtils::Parallel::SimpleBlockPartitioner<std::uint64_t> range(0, n, 1);
  Execution::Context* ctx = Execution::Context::self();
  norq::Transaction* transaction = ctx != nullptr ? ctx->getTransaction() : nullptr;
  if (threads <= 1) {
    KdeSearchJob job(*this, queries, results.data(), fittingLists, rows, range, transaction, charge, entryBytes);
    job.run();
    return results;
  }
  KoltUtils::Parallel::Context pc(3);
  for (std::uint64_t j = 0; j < threads; ++j) {
    auto* job =
        new KdeSearchJob(*this, queries, results.data(), fittingLists, rows, range, transaction, charge, entryBytes);
    KOLT_PARALLEL_PUSH(pc, job);
    job->release();
  }
  pc.runThrows(4);
  return results;
}

}  // namespace KDE
}  // namespace ZFN_KIB
