/*
 * Applies a stored Cox model to new rows. execute() checks the model and data tables, reads the
 * options, and lets readData() build a dense matrix, means, coefficients and covariance that all
 * share one covariate order; CoxPrediction computes from these and writeResult() spreads the
 * results back over the data rows. m_args carries pointers to the member buffers, so it is
 * complete only after readData(). The flags in m_omitted tie matrix rows to table rows and must be
 * read the same way when filling and when writing.
 */
#include "Regression/GLM/Cox/KIBCoxPredictDriverPop.h"

#include <map>
#include <string>
#include <utility>

#include <KoltCommonObjects/InternalTable.h>

#include "Regression/GLM/GLMTables.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

void KIBCoxPredictDriverPop::checkModelTableType() const {
  KIB_TRACE(TRACE_KIB_COX, 3) << "Begin check model table type";
  TableVerifier v("Sd[d]+");
  v.verify(m_coeff);
  v.setRegExp("SSd");
  v.verify(m_vcov);
  // The statistics table is optional and is checked only if one was passed.
  if (m_stats != nullptr) {
    v.setRegExp("SS");
    v.verify(m_stats);
  }
  v.setRegExp("SIdS");
  v.verify(m_params);
  if (m_coeff->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", glmTableName(m_coeff, "CoeffTab"));
  if (m_vcov->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", glmTableName(m_vcov, "VCovTab"));
  impl_kib::checkNulls(m_coeff);
  impl_kib::checkNulls(m_vcov);
  KIB_TRACE(TRACE_KIB_COX, 3) << "End check model table type";
}

void KIBCoxPredictDriverPop::checkTableType() const {
  KIB_TRACE(TRACE_KIB_COX, 3) << "Begin check table type";
  TableVerifier v("[IdS][Id]+");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("[IdS]dddd");
  v.verify(m_result);
  checkIdType(m_result);
  if (m_data->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", glmTableName(m_data, "DataTab"));
  KIB_TRACE(TRACE_KIB_COX, 3) << "End check table type";
}

void KIBCoxPredictDriverPop::readArgs() {
  KibParameters<qtk::string> sp(m_params);
  sp.registerParameter("TYPE", qtk::string("lp"),
                       new discreteChecker<qtk::string>(std::vector<qtk::string>{"lp", "risk"}));
  m_args.type = std::string_view(sp["TYPE"]) == "lp" ? 1 : 2;
  // writeResult reads both bounds for each scored row, so the interval has to be computed whatever
  // the type.
  m_args.withInterval = true;
  m_args.significanceLevel = readSignificanceLevel();
}

// Matches model and data by covariate name, not by position. The order of the matched data columns
// becomes the order of the means, the coefficients, the matrix columns and the covariance.
void KIBCoxPredictDriverPop::readData() {
  KIB_TRACE(TRACE_KIB_COX, 3) << "Begin read data.";
  const std::string coeffName = glmTableName(m_coeff, "CoeffTab"), vcovName = glmTableName(m_vcov, "VCovTab"),
                    dataName = glmTableName(m_data, "DataTab");
  const std::uint64_t p = m_coeff->size64();
  m_args.numCovariates = p;
  // name -> (mean, coefficient), the matched columns and their names, and
  // the covariance entries by name pair: the call's memory
  qtk_adp::map<std::string, std::pair<double, double>> model{
      qtk::stl_allocator<std::pair<const std::string, std::pair<double, double>>>(m_alloc)};
  // One mean or coefficient that is not finite makes every prediction NaN:
  // refused, naming its cell. The covariances pass (they reach only the
  // standard errors and bounds), as in the GLM prediction.
  refuseNonFiniteCells(*m_coeff, 1);
  refuseNonFiniteCells(*m_coeff, 2);
  std::string name;
  for (std::uint64_t r = 0; r < p; ++r) {
    double mean = 0.0, coef = 0.0;
    m_coeff->getColumn(0)->get(r, name);
    m_coeff->getColumn(1)->get(r, mean);
    m_coeff->getColumn(2)->get(r, coef);
    // emplace keeps the first entry if a name occurs twice.
    model.emplace(name, std::make_pair(mean, coef));
  }
  m_means.assign(p, 0.0);
  m_beta.assign(p, 0.0);
  // The ID column does not count as a covariate. Extra data columns are allowed and are skipped in
  // the matching.
  if (p > m_data->getColumnCount() - 1) KIB_RAISE(ERR_KIB_GLM_INCONSISTENT_TABLE, "TAB", coeffName, "TAB", dataName);
  qtk::vector<std::size_t> matched{qtk::stl_allocator<std::size_t>(m_alloc)};
  qtk::vector<std::string> names{qtk::stl_allocator<std::string>(m_alloc)};
  // With model rows age, bmi and data columns id, bmi, age, matched becomes 1, 2 and names becomes
  // bmi, age, so m_beta[0] is the coefficient of bmi.
  for (std::size_t c = 1; c < m_data->getColumnCount(); ++c) {
    const qtk::string& cn = m_data->getColumn(c)->getName();
    const auto it = model.find(std::string(cn.data(), cn.size()));
    if (it == model.end()) continue;
    // Repeated column names can match more than p times. The bound keeps the writes inside the
    // p-element vectors, while matched still grows so that the count check below fails and reports
    // the number.
    if (matched.size() < p) {
      m_means[matched.size()] = it->second.first;
      m_beta[matched.size()] = it->second.second;
      names.push_back(it->first);
    }
    matched.push_back(c);
  }
  if (matched.size() != p)
    KIB_RAISE(ERR_KIB_GLM_INVALID_COVARIATE, "TAB", dataName, "VAL", static_cast<std::int64_t>(matched.size()), "VAL",
              static_cast<std::int64_t>(p));
  const std::uint64_t rows = m_data->size64();
  m_omitted.assign(rows, 0);
  std::uint64_t omitted = 0;
  for (std::uint64_t r = 0; r < rows; ++r) {
    // Only matched columns can omit a row; a NULL in an unused column has no effect.
    for (std::size_t c : matched)
      if (m_data->getColumn(c)->isNull(r)) {
        m_omitted[r] = 1;
        ++omitted;
        break;
      }
  }
  if (omitted == rows) {
    KIB_TRACE(TRACE_KIB_COX, 1) << "No valid data given";
    KIB_RAISE(ERR_KIB_GLM_INVALID_DATA, "TAB", dataName);
  }
  m_args.numRows = rows - omitted;
  // IDs are copied for all rows, including omitted ones.
  glmCopyIds(m_data->getColumn(0), m_result->getColumn(0), rows);
  m_matrix.assign(m_args.numRows * p, 0.0);
  std::uint64_t k = 0;
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (m_omitted[r]) continue;
    for (std::size_t j = 0; j < p; ++j) m_data->getColumn(matched[j])->get(r, m_matrix[k * p + j]);
    // k advances only for kept rows, so the matrix has no gaps. If row 1 of 3 is omitted, table
    // rows 0 and 2 become matrix rows 0 and 1.
    ++k;
  }
  // One triangle with its diagonal is expected, for example 6 rows for p = 3.
  if (m_vcov->size64() != p * (p + 1) / 2) KIB_RAISE(ERR_KIB_GLM_INCONSISTENT_TABLE, "TAB", coeffName, "TAB", vcovName);
  qtk_adp::map<std::pair<std::string, std::string>, double> pairs{
      qtk::stl_allocator<std::pair<const std::pair<std::string, std::string>, double>>(m_alloc)};
  std::string a, b;
  for (std::uint64_t r = 0; r < m_vcov->size64(); ++r) {
    double v = 0.0;
    m_vcov->getColumn(0)->get(r, a);
    m_vcov->getColumn(1)->get(r, b);
    m_vcov->getColumn(2)->get(r, v);
    pairs.emplace(std::make_pair(a, b), v);
  }
  m_vcovMatrix.assign(p * p, 0.0);
  for (std::size_t i = 0; i < p; ++i)
    for (std::size_t j = 0; j <= i; ++j) {
      // The table stores each pair in one order only, and the data columns may be ordered
      // differently from those of the fit, so both orders are tried. The value then fills both
      // halves of the matrix.
      auto it = pairs.find({names[j], names[i]});
      if (it == pairs.end()) it = pairs.find({names[i], names[j]});
      if (it == pairs.end()) KIB_RAISE(ERR_KIB_GLM_INCONSISTENT_TABLE, "TAB", coeffName, "TAB", vcovName);
      m_vcovMatrix[j * p + i] = m_vcovMatrix[i * p + j] = it->second;
    }
  m_args.data = &m_matrix;
  m_args.means = &m_means;
  m_args.beta = &m_beta;
  m_args.vcov = &m_vcovMatrix;
  KIB_TRACE(TRACE_KIB_COX, 3) << "End read data.";
}

void KIBCoxPredictDriverPop::writeResult(const CoxPrediction& prediction) const {
  const std::uint64_t rows = m_data->size64(), n = m_args.numRows;
  // Columns 1 to 4 get a row for every data row; omitted rows are left without values.
  for (std::size_t c = 1; c < 5; ++c) m_result->getColumn(c)->resize(rows);
  std::uint64_t k = 0;
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (m_omitted[r]) continue;
    m_result->getColumn(1)->set(r, prediction.prediction[k]);
    m_result->getColumn(2)->set(r, prediction.standardError[k]);
    m_result->getColumn(3)->set(r, prediction.interval[k]);
    // The upper bounds start at n, the number of scored rows rather than of table rows: with n =
    // 3, k = 1 has its bounds at 1 and 4.
    m_result->getColumn(4)->set(r, prediction.interval[n + k]);
    ++k;
  }
}

void KIBCoxPredictDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_COX, 3) << "Information: KIBCoxPredict::execute() begin";
  checkModelTableType();
  checkTableType();
  readArgs();
  readData();
  // CoxPrediction holds a reference to m_args, which readArgs and readData must have filled before
  // predict() runs.
  CoxPrediction prediction(m_args, m_alloc);
  prediction.predict();
  writeResult(prediction);
  KIB_TRACE(TRACE_KIB_COX, 3) << "Information: KIBCoxPredictDriverPop::execute() end";
}

}  // namespace ZFN_KIB
