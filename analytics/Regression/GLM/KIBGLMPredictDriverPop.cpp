/*
 * Scores a data table with a stored model and fills the prediction table. The model tables are
 * read first, because the family and solver found there decide which arguments and which further
 * tables are needed. The data is then cloned, optionally stripped of rows with missing values,
 * matched to the model's covariates by column name and expanded into a column-major design. Once
 * the IDs and the design are taken from the clone it is released, and the prediction runs on the
 * design alone. The argument record m_args carries the settings between the steps and borrows
 * pointers to the coefficients, covariance and design, whose owners must outlive the prediction.
 */
#include "Regression/GLM/KIBGLMPredictDriverPop.h"
#include "services/kibCancel.h"

#include <cmath>

#include <KoltCommonObjects/ColumnDictBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <qtk/smartptr_handle.h>

#include "Regression/GLM/GLMPrediction.h"
#include "Regression/GLM/GLMTables.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::ColumnDictBase;
using KoltCommonObjects::InternalTable;

void KIBGLMPredictDriverPop::checkTables() const {
  TableVerifier v("SS");
  v.verify(m_model);
  v.setRegExp("S[d]+");
  v.verify(m_coeff);
  v.setRegExp("SSd");
  v.verify(m_vcov);
  v.setRegExp("SIdS");
  v.verify(m_params);
  // A model or coefficient table with the right columns but no rows is refused here, before the
  // reader relies on its contents.
  if (m_model->getColumn(0)->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", glmTableName(m_model, ""));
  if (m_coeff->getColumn(0)->size64() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", glmTableName(m_coeff, ""));
  v.setRegExp("[IdS][IdS]+");
  v.verify(m_data);
  v.setRegExp("[IdS][ISd]ddddd");
  v.verify(m_prediction);
  checkIdType(m_prediction);
}

// readModel has to come first: the test before readVCM depends on the family and solver of the
// model. For ordinal and coordinate-descent models the variance-covariance table is not read. The
// reader keeps ownership of both vectors, so it must stay alive while m_args is used.
void KIBGLMPredictDriverPop::readModelTables(GLMModelReader& reader) {
  reader.readModel(m_model, m_args);
  reader.readCoeff(m_coeff, m_args);
  if (m_args.family != FAMILY_ORDINAL && m_args.solver != SOLVER_COORDINATE_DESCENT) reader.readVCM(m_vcov, m_args);
  m_args.coefficients = &reader.coefficients;
  m_args.covariance = &reader.covariance;
}

void KIBGLMPredictDriverPop::readArguments() {
  // An ordinal model leaves before TYPE is looked up, so that parameter has no effect on it.
  if (m_args.family == FAMILY_ORDINAL) return;
  KibParameters<qtk::string> sp(m_params);
  sp.registerParameter("TYPE", qtk::string("response"),
                       new discreteChecker<qtk::string>(std::vector<qtk::string>{"response", "link"}));
  m_args.predictType = std::string_view(sp["TYPE"]) == "response" ? GLM_PREDICT_RESPONSE : GLM_PREDICT_LINK;
  // No covariance was read for this solver, so both kinds of interval are switched off and no
  // significance level is read.
  if (m_args.solver == SOLVER_COORDINATE_DESCENT) {
    m_args.outputConfidence = m_args.outputPrediction = false;
    return;
  }
  m_args.outputConfidence = m_args.outputPrediction = true;
  m_args.significanceLevel = readSignificanceLevel();
}

// The result is indexed by the iteration order of reader.covariates and holds data column numbers.
// Covariates iterated as a, b against data columns id, b, x, a give {3, 1}. buildDesign walks the
// same container in step with this vector, so the container must not change in between.
qtk::vector<std::size_t> KIBGLMPredictDriverPop::matchCovariates(const Table* data,
                                                                 const GLMModelReader& reader) const {
  // Column 0 is the ID and never counts as a covariate.
  const std::size_t m = data->getColumnCount() - 1;
  if (m < reader.covariates.size())
    KIB_RAISE(ERR_KIB_GLM_ERROR, "MSG", "Some covariates cannot be found in predict table.");
  qtk::vector<std::size_t> columns(reader.covariates.size(), 0, qtk::stl_allocator<std::size_t>(m_alloc));
  std::size_t matches = 0;
  for (std::size_t c = 1; c < data->getColumnCount(); ++c) {
    const qtk::string& name = data->getColumn(c)->getName();
    const auto it = reader.covariates.find(std::string(name.data(), name.size()));
    // Data columns unknown to the model are ignored rather than refused.
    if (it == reader.covariates.end()) continue;
    ++matches;
    const int t = data->getColumn(c)->getValueType();
    const std::int8_t kind = it->second.kind;
    // An integer column may serve a continuous or an integer categorical covariate, text only a
    // string categorical one and double only a continuous one; other types are refused.
    const bool ok = KoltTypes::isIntegerCode(t)
                        ? (kind == GLM_COLUMN_DOUBLE_CONTINUOUS || kind == GLM_COLUMN_INT_CATEGORICAL)
                    : KoltTypes::isTextCode(t)   ? kind == GLM_COLUMN_STRING_CATEGORICAL
                    : KoltTypes::isDoubleCode(t) ? kind == GLM_COLUMN_DOUBLE_CONTINUOUS
                                                 : false;
    if (!ok) KIB_RAISE(ERR_KIB_GLM_ERROR, "MSG", "Covariate type of estimate and predict inconsistent.");
    columns[static_cast<std::size_t>(std::distance(reader.covariates.begin(), it))] = c;
  }
  if (matches != reader.covariates.size())
    KIB_RAISE(ERR_KIB_GLM_ERROR, "MSG", "Some covariates cannot be found in preict table.");
  return columns;
}

// A continuous covariate fills one design column at its offset, a categorical one fills a 0/1
// column per level from its offset on. With n = 4, offset 2, level index 1 and row 3, the entry
// set is 2 * 4 + 1 * 4 + 3 = 15.
void KIBGLMPredictDriverPop::buildDesign(const Table* data, const GLMModelReader& reader,
                                         const qtk::vector<std::size_t>& columns, GLMVector& design) const {
  const std::uint64_t n = data->size64();
  design.assign(n * m_args.numCovariates, 0.0);
  std::size_t k = 0;
  for (const auto& [name, cov] : reader.covariates) {
    ZFN_KIB::kibPollCancel();
    const ColumnBase* col = data->getColumn(columns[k++]);
    double* out = design.data() + cov.offset * n;
    if (cov.kind == GLM_COLUMN_DOUBLE_CONTINUOUS) {
      // HANDLE_MISSING 2 removes no rows, so missing values can still reach this loop; where get
      // returns false the entry counts as 0.
      for (std::uint64_t i = 0; i < n; ++i)
        if (!col->get(i, out[i])) out[i] = 0.0;
      continue;
    }
    const ColumnDictBase* dict = ZFN_KIB::kibColumnDict(*col);
    for (std::size_t l = 0; l < cov.levels.size(); ++l) {
      // The converted number itself is not used: the conversion only proves that the stored level
      // is an integer, and a failure is reported as an inconsistency between the coefficient and
      // data tables. The lookup below uses the level's text.
      if (cov.kind == GLM_COLUMN_INT_CATEGORICAL) {
        int v = 0;
        try {
          convert(cov.levels[l], v);
        } catch (...) {
          KIB_RAISE(ERR_KIB_GLM_INCONSISTENT_TABLE, "TAB", glmTableName(m_coeff, ""), "TAB",
                    glmTableName(m_data, "DataTab"));
        }
      }
      const std::vector<std::uint32_t>* rows = nullptr;
      // A level absent from the data keeps its column of zeros. Conversely, a data value outside
      // the level list sets no entry, so that row has zeros in all columns of this covariate.
      if (!dict->isValidId(dict->find(cov.levels[l], &rows)) || rows == nullptr) continue;
      for (std::uint32_t r : *rows) out[(l * n) + r] = 1.0;
    }
  }
}

void KIBGLMPredictDriverPop::writePrediction(const GLMPrediction& prediction) const {
  const std::uint64_t n = m_args.numRows;
  // Columns 1 to 6 are sized even when the prediction has no values for some of them; those are
  // skipped below.
  for (std::size_t c = 1; c < 7; ++c) m_prediction->getColumn(c)->resize(n);
  ColumnBase* predict = m_prediction->getColumn(1);
  for (std::uint64_t i = 0; i < n; ++i) {
    const double v = prediction.predictions[i];
    if (m_args.family == FAMILY_ORDINAL) {
      // An ordinal prediction is a zero-based index into factorLevels: with levels 1, 3, 5, a
      // prediction of 2 writes "5" to a text column.
      const std::size_t k = static_cast<std::size_t>(v);
      if (KoltTypes::isTextCode(predict->getValueType()))
        predict->set(i, std::string_view(m_args.factorLevels[k]));
      else if (m_args.factorType == 1)
        predict->set(i, v);
      else {
        int level = 0;
        convert(m_args.factorLevels[k], level);
        predict->set(i, static_cast<std::int32_t>(level));
      }
    } else {
      glmSetNumber(predict, i, v);
    }
  }
  auto column = [&](std::size_t c, const GLMVector& values, std::uint64_t first) {
    // Vectors that were not filled are shorter than the range asked for and leave their column
    // unwritten. Each bounds vector stores two runs of n values, hence the starts 0 and n.
    if (values.size() < first + n) return;
    ZFN_KIB::kibPollCancel();
    for (std::uint64_t i = 0; i < n; ++i) m_prediction->getColumn(c)->set(i, values[first + i]);
  };
  ZFN_KIB::kibPollCancel();
  column(2, prediction.standardErrors, 0);
  column(3, prediction.confidenceBounds, 0);
  column(4, prediction.confidenceBounds, n);
  column(5, prediction.predictionBounds, 0);
  column(6, prediction.predictionBounds, n);
}

void KIBGLMPredictDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_GLM, 3) << "Information: KIBGLMPredict::execute() begin";
  checkTables();
  GLMModelReader reader(m_alloc, glmTableName(m_model, ""), glmTableName(m_coeff, ""), glmTableName(m_vcov, ""),
                        glmTableName(m_data, "DataTab"));
  readModelTables(reader);
  readArguments();

  // missing values are handled on a copy: the caller's table stays as it is
  qtk::smartptr_handle<InternalTable> copy;
  copy.adopt(m_data->clone());
  ZFN_KIB::kibPollCancel();
  InternalTable* data = copy.get();
  KibParameters<int> ip(m_params);
  ip.registerParameter("HANDLE_MISSING", 2, new rangeChecker<int>(0, 2, true, true));
  // Values 0 and 1 both remove rows with missing values; the default 2 keeps them.
  if (ip["HANDLE_MISSING"] != 2) {
    qtk::vector<std::uint64_t> positions{qtk::stl_allocator<std::uint64_t>(m_alloc)};
    for (std::size_t c = 1; c < data->getColumnCount(); ++c) {
      const qtk::string& name = data->getColumn(c)->getName();
      bool excluded = false;
      // Columns the model excluded do not cost a row when they have gaps, but other columns the
      // model does not use still do.
      for (const std::string& e : reader.excluded) excluded = excluded || std::string_view(name) == e;
      if (!excluded) positions.push_back(c);
    }
    impl_kib::removeMissingRows(data, positions);
    ZFN_KIB::kibPollCancel();
  }
  // The row count is taken after the removal because the design, the IDs and the output columns
  // are all sized by it.
  m_args.numRows = data->size64();
  if (m_args.numRows == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", glmTableName(m_data, "DataTab"));
  const qtk::vector<std::size_t> columns = matchCovariates(data, reader);
  // IDs come from the reduced copy, not from m_data, so that ID i belongs to design row i.
  glmCopyIds(data->getColumn(0), m_prediction->getColumn(0), m_args.numRows);
  GLMVector design(m_alloc);
  buildDesign(data, reader, columns, design);
  ZFN_KIB::kibPollCancel();
  // The design holds its own values by now, so the copy can be freed before the prediction; data
  // must not be used past this point.
  copy.adopt(nullptr);
  m_args.design = &design;
  GLMPrediction prediction(m_args, m_alloc);
  prediction.predict();
  ZFN_KIB::kibPollCancel();
  writePrediction(prediction);
  KIB_TRACE(TRACE_KIB_GLM, 3) << "Information: KIBGLMPredictDriverPop::execute() end";
}

}  // namespace ZFN_KIB
