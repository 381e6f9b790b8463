/*
 * Runs one training call of a Gaussian mixture, from the input tables to the written result, model
 * and statistics. execute() is the path: table types are checked loosely, getParameters reads the
 * settings and narrows the checks, the data is encoded into one matrix, and train fits the mixture
 * and writes the tables. getParameters returns what the mixture needs and leaves the rest, such as
 * the output format and the column lists, in members that later steps read, so it has to run
 * before them.
 */
#include "Utilities/EigenCommon/EigenCommon.h"
#include "services/kibCancel.h"

#include "ClusterAnalysis/GMM/KIBGMMDriverPop.h"

#include <algorithm>
#include <string>
#include <type_traits>

#include <Basis/Timer.h>
#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/ColumnDictBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <json/json.h>
#include <qtk/allocator.h>

#include "ClusterAnalysis/GMM/GMMDataProcessor.h"
#include "ClusterAnalysis/GMM/GMMModelTable.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

std::string gmmName(const InternalTable* t) { return std::string(t->getName()); }
std::string gmmName(const ColumnBase* c) { return std::string(c->getName()); }

}  // namespace

// Keeps the table pointers without copying the tables, so these must outlive the driver's use.
// statistics and cvParameters may be null; the others are dereferenced without a test.
KIBGMMDriverPop::KIBGMMDriverPop(qtk::allocator& allocator, const InternalTable* data, const InternalTable* initialize,
                                 const InternalTable* params, InternalTable* result, InternalTable* models,
                                 InternalTable* statistics, InternalTable* cvParameters)
    : m_allocator(allocator),
      m_data(data),
      m_initialize(initialize),
      m_params(params),
      m_result(result),
      m_models(models),
      m_statistics(statistics),
      m_cvParameters(cvParameters) {}

// The output patterns are wide here because OUTPUT_FORMAT is not read yet; getParameters narrows
// them afterwards. Emptiness is tested before column types, so an empty data or initialize table
// is reported as such whatever its columns are.
void KIBGMMDriverPop::verifyTables() const {
  if (m_data->empty()) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());
  if (m_initialize->empty()) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_initialize->getName());
  // Later reads of the seed cells ignore the result of get, which relies on this check.
  impl_kib::checkNulls(m_initialize);
  TableVerifier v("[IS][IdS]+");
  v.verify(m_data);
  v.setRegExp("[IS][IdS]");
  v.verify(m_initialize);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("[IS]Id+");
  v.verify(m_result);
  v.setRegExp("[IdS]+");
  v.verify(m_models);
  if (m_statistics) {
    v.setRegExp("SS");
    v.verify(m_statistics);
  }
  if (m_cvParameters) {
    v.setRegExp("SIdS");
    v.verify(m_cvParameters);
  }
}

// Besides the returned settings this fills m_covarianceType, m_threads, m_outputFormat,
// m_categoricalWeight, m_categorical and m_excluded. The two lists are only appended to, so a
// second call would add to what is there. The number of clusters is settled first, because the
// checks of the wide output need it.
qtk::smart_ptr<GMMParameter> KIBGMMDriverPop::getParameters() {
  auto p = qtk::make_smart<GMMParameter>(m_allocator);
  p->initialCentres = qtk::vector<std::int32_t>(qtk::stl_allocator<std::int32_t>(m_allocator));
  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  KibParameters<qtk::string> sp(m_params);
  ip.registerParameter("INIT_MODE", new rangeChecker<int>(0, 3, true, true));
  p->initMode = static_cast<GMMInitMode>(ip["INIT_MODE"]);
  const ColumnBase* value = m_initialize->getColumn(1);
  const std::string initName = gmmName(m_initialize), valueName = gmmName(value);
  const std::uint64_t rows = m_data->size64();
  // Outside mode 1 the initialize table is a single row holding the number of clusters. In mode 1
  // each row names a data row by its ID, and the count of rows becomes the number of clusters.
  if (p->initMode != GMMInitMode::GIVEN_CENTRES) {
    if (value->getValueType() == KoltTypes::TYPE_STRING)
      gmmRaise("invalid column value type: when INIT_MODE = 0, 2, or 3, value type of table " + initName + ", column " +
               valueName + " should be INTEGER.");
    if (m_initialize->size64() != 1)
      gmmRaise("wrong table size: when INIT_MODE = 0, 2, or 3, size of table " + initName +
               " should be 1, actual: " + std::to_string(m_initialize->size64()) + ".");
    std::int32_t k = 0;
    value->get(0, k);
    p->numberOfClusters = k;
  } else {
    const ColumnBase* ids = m_data->getColumn(0);
    if (impl_kib::idTypeCode(ids) != impl_kib::idTypeCode(value))
      gmmRaise("inconsistant column value type: when INIT_MODE = 1, value type of table " + initName + ", column " +
               valueName + " should be same with table " + gmmName(m_data) + ", column " + gmmName(ids) + ".");
    const KoltCommonObjects::ColumnDictBase* dict = ZFN_KIB::kibColumnDict(*ids);
    for (std::uint64_t r = 0; r < m_initialize->size64(); ++r) {
      std::string v;
      value->get(r, v);
      const std::vector<std::uint32_t>* hits = nullptr;
      if (dict->find(v, &hits) == KoltCommonObjects::ColumnDictBase::none || hits == nullptr || hits->empty())
        gmmRaise("invalid initialize seed: in table " + initName + ", column " + valueName + ": value " + v +
                 " not found in the ID column of table " + gmmName(m_data) + ".");
      if (hits->size() > 1) {
        KIB_TRACE(TRACE_KIB_GMM, 2) << "found multiple match of initialize seed: " << v
                                    << ", will use the first encountered";
      }
      const auto row = static_cast<std::int32_t>(hits->front());
      // Compared by row position, so a repeated seed is caught: A, B, A fails at the third. Two
      // centres on one row would start out identical.
      if (std::find(p->initialCentres.begin(), p->initialCentres.end(), row) != p->initialCentres.end())
        gmmRaise("duplicated initial center: " + v + ".");
      p->initialCentres.push_back(row);
    }
    p->numberOfClusters = static_cast<std::int32_t>(p->initialCentres.size());
  }
  // There cannot be more clusters than samples: 5 rows allow 1 to 5. The lower bound matters where
  // the number comes straight from the table.
  const std::int64_t K = p->numberOfClusters;
  if (K <= 0 || static_cast<std::uint64_t>(K) > rows)
    gmmRaise("number of clusters should be positive and no larger than number of samples " + std::to_string(rows) +
             ", actual: " + std::to_string(K) + ".");

  dp.registerParameter("REGULARIZATION", 1e-6, new btChecker<double>(0.0, true));
  p->regularization = dp["REGULARIZATION"];
  ip.registerParameter("MAX_ITERATION", 100, new btChecker<int>(1, true));
  p->maxIteration = ip["MAX_ITERATION"];
  dp.registerParameter("ERROR_TOL", 1e-5, new btChecker<double>(0.0, true));
  p->errorTol = dp["ERROR_TOL"];
  ip.registerParameter("SEED", 0, new btChecker<int>(0, true));
  const int seed = ip["SEED"];
  // 0 takes the timer's seconds as the seed, so such runs need not repeat; any other value is used
  // as it is.
  p->seed = seed == 0 ? static_cast<std::uint32_t>(rte::timer::s()) : static_cast<std::uint32_t>(seed);
  p->threadNumber = static_cast<std::int32_t>(
      impl_kib::readThreadCount(m_params, impl_kib::ThreadRatioRule::Ceil, 1, "THREAD_NUMBER", 1));

  ip.registerParameter("COVARIANCE_TYPE", 0, new rangeChecker<int>(0, 2, true, true));
  m_covarianceType = static_cast<GMMCovarianceType>(ip["COVARIANCE_TYPE"]);
  // Spherical has no matrix type of its own: execute trains it with the diagonal one, and this
  // flag tells the mixture the difference.
  p->spherical = m_covarianceType == GMMCovarianceType::SPHERICAL;
  ip.registerParameter("SHARED_COVARIANCE", 0, new rangeChecker<int>(0, 1, true, true));
  p->shared = ip["SHARED_COVARIANCE"] == 1;
  m_threads = p->threadNumber;

  ip.registerParameter("OUTPUT_FORMAT", 1, new rangeChecker<int>(0, 1, true, true));
  m_outputFormat = static_cast<GMMOutputFormat>(ip["OUTPUT_FORMAT"]);
  TableVerifier v("[IS]Id+");
  if (m_outputFormat == GMMOutputFormat::WIDE_AND_COLUMNS) {
    v.verify(m_result);
    v.setRegExp("d+");
    v.verify(m_models);
    // The writer addresses columns 0 to K + 1 (ID, cluster, then one per component), so 3 clusters
    // need at least 5 columns. A narrower table is refused before training starts.
    if (m_result->getColumnCount() < static_cast<std::size_t>(K) + 2)
      gmmRaise("number of columns of table " + gmmName(m_result) +
               " should be equal to the number of clusters plus two when OUTPUT_FORMAT = 0, expected: " +
               std::to_string(K + 2) + ", actual: " + std::to_string(m_result->getColumnCount()) + ".");
    if (m_models->getColumnCount() < static_cast<std::size_t>(K))
      gmmRaise("number of columns of table " + gmmName(m_models) +
               " should be equal to the number of clusters when OUTPUT_FORMAT = 0, expected: " + std::to_string(K) +
               ", actual: " + std::to_string(m_models->getColumnCount()) + ".");
  } else {
    v.setRegExp("[IS]Id");
    v.verify(m_result);
    checkGMMResultIdType(m_data, m_result);
    if (m_models->getColumnCount() == 1) {
      v.setRegExp("S");
      v.verify(m_models);
    } else if (m_models->getColumnCount() == 3) {
      v.setRegExp("IIS");
      v.verify(m_models);
    } else {
      gmmRaise("number of columns of table " + gmmName(m_models) +
               " should be three, actual: " + std::to_string(m_models->getColumnCount()) + ".");
    }
  }

  dp.registerParameter("CATEGORY_WEIGHT", 0.707, new btChecker<double>(0.0, true));
  m_categoricalWeight = dp["CATEGORY_WEIGHT"];
  if (sp.registerParameterVec("CATEGORICAL_VARIABLE"))
    for (const qtk::string& name : sp.getParameterVec("CATEGORICAL_VARIABLE")) m_categorical.emplace_back(name);
  // Column positions are consulted only when no name was given. They count from 0 over the whole
  // table, so 1 is the first feature.
  if (m_categorical.empty() && ip.registerParameterVec("CATEGORY_COL"))
    for (const int position : ip.getParameterVec("CATEGORY_COL")) {
      // The cast turns a negative position into a huge one (-1 becomes 4294967295), so one
      // comparison silently drops positions outside the table on either side.
      const auto pos = static_cast<std::uint32_t>(position);
      if (pos < m_data->getColumnCount()) m_categorical.push_back(gmmName(m_data->getColumn(pos)));
    }
  if (sp.registerParameterVec("EXCLUDED_FEATURE"))
    for (const qtk::string& name : sp.getParameterVec("EXCLUDED_FEATURE")) {
      if (m_data->getColumn(0)->getName() == std::string(name))
        gmmRaise("cannot exclude column " + std::string(name) + " since it's an ID column.");
      m_excluded.emplace_back(name);
    }
  return p;
}

void KIBGMMDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_GMM, 3) << "start execute().";
  verifyTables();
  KIB_TRACE(TRACE_KIB_GMM, 3) << "verifing tables finished.";
  const qtk::smart_ptr<GMMParameter> parameters = getParameters();
  KIB_TRACE(TRACE_KIB_GMM, 3) << "getting parameters finished.";
  GMMDataProcessor processor(m_allocator);
  processor.prepareTrain(m_data, m_excluded, m_categorical);
  // Has to come before process, which writes this weight into the indicator columns; until it is
  // set the processor holds 1.0.
  processor.setCategoricalWeight(m_categoricalWeight);
  // Without a feature column every row is the same empty point: the model
  // would have no dimension to cluster in, and the call is refused.
  if (processor.dimension() == 0) gmmRaise("no feature column of table " + gmmName(m_data) + " is left to cluster.");
  // the encoded data the training reads live in the call's allocator
  std::vector<double, qtk::stl_allocator<double>> held{qtk::stl_allocator<double>(m_allocator)};
  std::int32_t n = 0, d = 0;
  // Sets n and d as well. held must stay alive and unresized through train, which works on a view
  // of its buffer.
  processor.process(m_data, held, n, d, m_threads);
  // A NaN or infinite feature value would make the component means and
  // covariances NaN and the fit fail as if it diverged: refused naming it.
  for (std::size_t c = 1; c < m_data->getColumnCount(); ++c) {
    const std::string name(m_data->getColumn(c)->getName());
    if (std::find(m_excluded.begin(), m_excluded.end(), name) == m_excluded.end()) refuseNonFiniteCells(*m_data, c);
  }
  KIB_TRACE(TRACE_KIB_GMM, 3) << "processing data finished.";
  KIB_TRACE(TRACE_KIB_GMM, 3) << "start GMM training.";
  if (m_covarianceType == GMMCovarianceType::FULL)
    train<GMMFullSigma>(processor, held.data(), n, d, *parameters);
  else
    train<GMMDiagonalSigma>(processor, held.data(), n, d, *parameters);
  KIB_TRACE(TRACE_KIB_GMM, 3) << "execute() finished.";
}

// Asks the host for what training K components over n rows holds at once:
// the responsibilities and their square roots (n x K each), the means and
// covariances, the result rows (n x K of them in the long form, K + 2
// columns of n in the wide one) and the model's values with their texts.
void KIBGMMDriverPop::requireTrainingMemory(std::int32_t n, std::int32_t d, const GMMParameter& parameters,
                                            bool full) const {
  // long double keeps the products from overflowing: the row and cluster counts are 32-bit, and
  // their product alone can exceed that range.
  const long double rows = n, dims = d, K = parameters.numberOfClusters;
  const long double perSigma = full ? dims * dims : dims;
  const long double sigmas = parameters.shared ? perSigma : K * perSigma;
  const long double responsibilities = 16.0L * rows * K;
  const long double results = (m_outputFormat == GMMOutputFormat::LONG_AND_JSON ? 24.0L : 8.0L) * rows * K;
  // each model value as a number, a JSON value and its text
  const long double model = (K * (dims + 1.0L) + sigmas) * 64.0L;
  // For 1000 rows, d = 4 and 3 clusters with full, unshared covariances, sigmas is 48. In the long
  // form that gives 48000 bytes of responsibilities, 72000 of results, 480 for means and
  // covariances and 4032 for the model, 124512 in all; the wide form counts 24000 for the results
  // instead.
  kibRequireMemory(m_allocator, responsibilities + results + 8.0L * (K * dims + sigmas) + model,
                   "the component matrices of " + std::to_string(parameters.numberOfClusters) + " components over " +
                       std::to_string(n) + " rows");
}

// Memory is requested before the mixture is built, so a call that is too large fails ahead of the
// big allocations. The writers run only after training returns, as they read the fitted
// responsibilities, weights, means and covariances.
template <class SigmaType>
void KIBGMMDriverPop::train(const GMMDataProcessor& processor, const double* encoded, std::int32_t n, std::int32_t d,
                            const GMMParameter& parameters) {
  requireTrainingMemory(n, d, parameters, std::is_same_v<SigmaType, GMMFullSigma>);
  GMM<SigmaType> model(m_allocator, Eigen::Map<const Eigen::MatrixXd>(encoded, n, d), parameters);
  model.checkParameter();
  model.resizeSigma();
  model.train();
  KIB_TRACE(TRACE_KIB_GMM, 3) << "GMM training finished.";
  writeResultTable(model);
  writeModelTable(processor, model);
  if (m_statistics) writeStatisticsTable(model);
  KIB_TRACE(TRACE_KIB_GMM, 3) << "writing tables finished.";
}

template <class SigmaType>
void KIBGMMDriverPop::writeResultTable(const GMM<SigmaType>& model) const {
  const auto& R = model.getResponsibilities();
  if (m_outputFormat == GMMOutputFormat::LONG_AND_JSON) {
    GMM<GMMFullSigma>::writeRToTable(R, m_data, m_result, m_allocator);
    return;
  }
  const auto n = static_cast<std::uint64_t>(R.rows());
  const Eigen::Index K = R.cols();
  for (Eigen::Index c = 0; c < K + 2; ++c) m_result->getColumn(static_cast<std::size_t>(c))->resize(n);
  if (!m_data->getColumn(0)->writeTo(0, n, *m_result->getColumn(0), 0))
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", m_result->getName(), "", "Write result table ID fails.");
  ColumnBase* cluster = m_result->getColumn(1);
  for (std::uint64_t i = 0; i < n; ++i) {
    Eigen::Index best = 0;
    // Strictly greater keeps the lowest cluster number on a tie: posteriors 0.4, 0.4 and 0.2 give
    // cluster 0.
    for (Eigen::Index k = 1; k < K; ++k)
      if (R(static_cast<Eigen::Index>(i), k) > R(static_cast<Eigen::Index>(i), best)) best = k;
    cluster->set(i, static_cast<std::int32_t>(best));
  }
  for (Eigen::Index k = 0; k < K; ++k) {
    ColumnBase* col = m_result->getColumn(static_cast<std::size_t>(k + 2));
    // Tries to hand over a whole column of R at once, which needs its values to lie side by side
    // in memory; a table column that declines gets them cell by cell.
    if (!col->setNative(0, n, R.col(k).data(), 8))
      for (std::uint64_t i = 0; i < n; ++i) col->set(i, R(static_cast<Eigen::Index>(i), k));
  }
}

// The wide form keeps only numbers, one column per component, without the data encoding; the JSON
// form also stores the encoding that scoring needs.
template <class SigmaType>
void KIBGMMDriverPop::writeModelTable(const GMMDataProcessor& processor, const GMM<SigmaType>& model) const {
  const Eigen::Index K = model.K(), d = model.d();
  if (m_outputFormat == GMMOutputFormat::WIDE_AND_COLUMNS) {
    for (Eigen::Index k = 0; k < K; ++k) {
      ColumnBase* col = m_models->getColumn(static_cast<std::size_t>(k));
      // Each column reads downwards: the weight, the d means, then the covariance values. With d =
      // 2 the weight is row 0, the means are rows 1 and 2, and the covariance starts at row 3.
      std::vector<double> values{model.getWeights()(k)};
      for (Eigen::Index j = 0; j < d; ++j) values.push_back(model.getMeans()(k, j));
      Json::Value sigma;
      // A shared mixture is read at index 0 for every k, so its one covariance is repeated in each
      // component's column.
      model.writeSigmaToJson(model.getSigmas()[model.shared() ? 0 : static_cast<std::size_t>(k)], sigma);
      for (const Json::Value& v : sigma) values.push_back(v.asDouble());
      col->resize(values.size());
      if (!col->setNative(0, values.size(), values.data(), 8))
        for (std::size_t r = 0; r < values.size(); ++r) col->set(r, values[r]);
    }
    return;
  }
  Json::Value header(Json::objectValue);
  header["Algorithm"] = "GMM";
  header["Version"] = 1;
  processor.writeToJson(header["Metadata"]["DataProcessor"]);
  model.writeParametersToJson(header["Metadata"]["ModelParameters"]);
  std::vector<Json::Value> components;
  model.writeToJson(components);
  // The header must come first, since the three-column form keys the documents by position: with 3
  // components the 4 texts get keys -1, 0, 1 and 2.
  std::vector<std::string> texts{ModelTextWriter::writeCompactJson(header)};
  for (const Json::Value& c : components) texts.push_back(ModelTextWriter::writeCompactJson(c));
  writeGMMJsonModelTable(texts, m_models);
}

// Called only when a statistics table was given. labels and numbers run in step, so a new measure
// needs an entry in both and a higher loop bound.
template <class SigmaType>
void KIBGMMDriverPop::writeStatisticsTable(const GMM<SigmaType>& model) const {
  ColumnBase* names = m_statistics->getColumn(0);
  ColumnBase* values = m_statistics->getColumn(1);
  const char* labels[] = {"log-likelihood", "aic", "bic"};
  const double numbers[] = {model.getFinalLogLikelihood(), model.getAIC(), model.getBIC()};
  for (std::uint64_t r = 0; r < 3; ++r) {
    names->set(r, labels[r]);
    values->set(r, numbers[r]);
  }
}

}  // namespace ZFN_KIB
