/*
 * Turns a data table and a parameter table into a fit record, a response vector and a column-major
 * design matrix. The family and link are settled first, then the table is rearranged and loses
 * rows in place, its columns are sorted into kinds, and only after that are values copied out. The
 * steps address columns by position: column 0 is the ID, the response follows (two columns when
 * grouped), the covariates come last, and cols[c - 1] describes column c. Members carry results
 * from one step to a later one, such as the source rows and whether a lambda was given. Unusable
 * input ends in a raised error.
 */
#include "Regression/GLM/GLMDataReader.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <KoltCommonObjects/ColumnDictBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "Regression/GLM/GLMSerialisation.h"
#include "Utilities/Kits/StringKit.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::ColumnDictBase;

namespace {

// Name used in the insufficient-data error; an unnamed table is reported as DataTab so that the
// message is not left with a blank.
std::string glmTableName(const KoltCommonObjects::InternalTable* t) {
  const qtk::string& n = t->getName();
  return n.empty() ? std::string("DataTab") : std::string(n.data(), n.size());
}

// The family must already be resolved, since it picks the default for LINK. Each name returned
// here is also in the list of links that readParameters accepts.
const char* defaultLinkName(ExpFml family) {
  switch (family) {
    case FAMILY_POISSON:
    case FAMILY_NEGATIVE_BINOMIAL:
      return "log";
    case FAMILY_BINOMIAL:
    case FAMILY_ORDINAL:
      return "logit";
    case FAMILY_GAMMA:
      return "reciprocal";
    case FAMILY_INVERSE_GAUSSIAN:
      return "inversesquare";
    default:
      return "identity";
  }
}

// Takes the name array by reference so that its length is kept and the range loop works. The names
// are copied into strings, and the heap-allocated checker is passed by each caller straight to
// registerParameter.
template <class T>
discreteChecker<qtk::string>* namesChecker(const T& names) {
  std::vector<qtk::string> v;
  for (const char* n : names) v.emplace_back(n);
  return new discreteChecker<qtk::string>(std::move(v));
}

// Column values as doubles (NULL cells 0), with the NULL marks.
GLMVector columnValues(const ColumnBase* col, std::uint64_t n, KoltUtils::BitVector& nulls, qtk::allocator& alloc) {
  // The bulk read is tried first, writing doubles straight into v. If the column refuses it, every
  // cell is fetched singly and overwritten, and a cell that cannot be fetched becomes 0 with its
  // bit set in nulls. With n = 0 neither path runs and the vector is empty.
  GLMVector v(n, 0.0, alloc);
  if (n > 0 && !col->getNative(0, n, v.data(), sizeof(double), nulls)) {
    nulls.resize(n);
    for (std::uint64_t i = 0; i < n; ++i)
      if (!col->get(i, v[i])) {
        v[i] = 0.0;
        nulls.set(i);
      }
  }
  return v;
}

// True when the continuous column holds at least two non-NULL values that
// differ (doubles: by 1e-10 or more).
bool varies(const ColumnBase* col, std::uint64_t n, bool integer, qtk::allocator& alloc) {
  // Values are compared with the first non-NULL one, not with their neighbour, so a slow drift is
  // still found: 1, 1 + 6e-11, 1 + 1.2e-10 returns true at the third value although each step is
  // below 1e-10. An empty or all-NULL column returns false.
  KoltUtils::BitVector nulls;
  const GLMVector v = columnValues(col, n, nulls, alloc);
  bool first = true;
  double ref = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (nulls.get(i)) continue;
    if (first) {
      ref = v[i];
      first = false;
    } else if (integer ? v[i] != ref : std::fabs(v[i] - ref) >= 1e-10) {
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- categories ------------------------------------------------------------------

void GLMDataReader::readCatCol(const ColumnBase* column, qtk::vector<qtk::string>& levels, std::int8_t& kind) {
  // Levels are appended in dictionary id order, so a level's position equals its id; readResponse
  // and the indicator columns in readInput depend on that. With 0 or 1 level the column carries no
  // contrast, so it is marked unused and later passes skip it.
  levels.clear();
  const ColumnDictBase* dict = ZFN_KIB::kibColumnDict(*column);
  for (ColumnDictBase::ValueId id = 0; static_cast<std::size_t>(id) < dict->size(); ++id) {
    qtk::string v;
    dict->getValue(id, v);
    levels.push_back(v);
  }
  if (levels.size() < 2) {
    levels.clear();
    kind = GLM_COLUMN_UNUSED;
  }
}

// Integer twin of the text overload, with the same match between level position and dictionary id.
void GLMDataReader::readCatCol(const ColumnBase* column, qtk::vector<std::int32_t>& levels, std::int8_t& kind) {
  levels.clear();
  const ColumnDictBase* dict = ZFN_KIB::kibColumnDict(*column);
  for (ColumnDictBase::ValueId id = 0; static_cast<std::size_t>(id) < dict->size(); ++id) {
    std::int32_t v = 0;
    dict->getValue(id, v);
    levels.push_back(v);
  }
  if (levels.size() < 2) {
    levels.clear();
    kind = GLM_COLUMN_UNUSED;
  }
}

// ---- parameters ------------------------------------------------------------------

void GLMDataReader::readParameters(GLMFitArgs& args) {
  // One reader per value type over the same parameter table; each parameter is registered with its
  // default and checker before it is read.
  KibParameters<qtk::string> sp(m_params);
  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  static const char* families[] = {"gaussian",         "normal", "poisson",         "binomial",
                                   "negativebinomial", "gamma",  "inversegaussian", "ordinal"};
  static const char* links[] = {"identity",   "log",        "logit",   "probit",       "sqrt",
                                "comploglog", "reciprocal", "inverse", "inversesquare"};
  sp.registerParameter("FAMILY", qtk::string("gaussian"), namesChecker(families));
  args.family = GLMSerialisation::getFamily(sp["FAMILY"]);
  // Registered after the family is known because the default depends on it: a poisson fit without
  // LINK gets log, a gamma fit gets reciprocal.
  sp.registerParameter("LINK", qtk::string(defaultLinkName(args.family)), namesChecker(links));
  args.link = GLMSerialisation::getLink(sp["LINK"]);
  ip.registerParameter("STANDARISATION", 1, new rangeChecker<int>(0, 1, true, true));
  args.standardise = ip["STANDARISATION"];
  ip.registerParameter("QUASI", 0, new rangeChecker<int>(0, 1, true, true));
  // A QUASI request for another family is dropped silently, not refused. chooseSolver later tests
  // this resolved flag, not the raw parameter.
  args.quasi = ip["QUASI"] == 1 && (args.family == FAMILY_POISSON || args.family == FAMILY_BINOMIAL);
  ip.registerParameter("CONFIDENCE_INTERVAL", 1, new rangeChecker<int>(0, 1, true, true));
  // Without confidence intervals the significance level is not read at all, and args keeps the
  // value it came in with.
  if (ip["CONFIDENCE_INTERVAL"] == 1) {
    dp.registerParameter("SIGNIFICANCE_LEVEL", 0.05, new rangeChecker<double>(0.0, 1.0, false, false));
    args.significanceLevel = dp["SIGNIFICANCE_LEVEL"];
  }
  ip.registerParameter("OUTPUT_STATISTICS", 1, new rangeChecker<int>(0, 1, true, true));
  args.outputStatistics = ip["OUTPUT_STATISTICS"] == 1;
  ip.registerParameter("OUTPUT_FITTED", 0, new rangeChecker<int>(0, 1, true, true));
  args.outputFitted = ip["OUTPUT_FITTED"] == 1;
  ip.registerParameter("GROUP_RESPONSE", 0, new rangeChecker<int>(0, 1, true, true));
  // Grouping holds for the binomial family only. The flag decides whether one or two columns after
  // the ID are the response, so the later steps all derive their column offsets from it.
  args.grouped = args.family == FAMILY_BINOMIAL && ip["GROUP_RESPONSE"] != 0;
}

void GLMDataReader::chooseSolver(GLMFitArgs& args) {
  KibParameters<qtk::string> sp(m_params);
  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  int solver = SOLVER_IRLS;
  // SOLVER wins when both parameters are present; the numeric ALGORITHM counts only when SOLVER is
  // absent. With neither, the default irls is used.
  if (sp.checkItem("SOLVER") || !ip.checkItem("ALGORITHM")) {
    static const char* solvers[] = {"irls", "nr", "cd"};
    sp.registerParameter("SOLVER", qtk::string("irls"), namesChecker(solvers));
    solver = std::string_view(sp["SOLVER"]) == "cd" ? SOLVER_COORDINATE_DESCENT : SOLVER_IRLS;
  } else {
    ip.registerParameter("ALGORITHM", 0, new rangeChecker<int>(0, 3, true, true));
    solver = ip["ALGORITHM"] == 1 ? SOLVER_COORDINATE_DESCENT : SOLVER_IRLS;
  }
  // An ordinal fit overrides whatever was asked for, so even a request for cd ends with
  // Newton-Raphson and reads no elastic net settings. This must come before the defaults below,
  // which depend on the final solver.
  if (args.family == FAMILY_ORDINAL) solver = SOLVER_NEWTON_RAPHSON;
  args.solver = solver;
  if (solver == SOLVER_COORDINATE_DESCENT && args.quasi)
    KIB_RAISE(ERR_KIB_GLM_ERROR, "MSG", "Quasi data is not supported under elastic net regularization algorithm.");
  // Defaults by solver: coordinate descent 100000 iterations and 1e-7, IRLS 100 and 1e-8,
  // Newton-Raphson 100 and 1e-6. They serve as the registered defaults, so a caller's own
  // MAX_ITERATION or CONVERGENCE_CRITERION replaces them.
  args.maxIteration = solver == SOLVER_COORDINATE_DESCENT ? 100000 : 100;
  args.tolerance = solver == SOLVER_IRLS ? 1e-8 : solver == SOLVER_NEWTON_RAPHSON ? 1e-6 : 1e-7;
  dp.registerParameter("CONVERGENCE_CRITERION", args.tolerance, new btChecker<double>(0.0, false));
  args.tolerance = dp["CONVERGENCE_CRITERION"];
  ip.registerParameter("MAX_ITERATION", static_cast<int>(args.maxIteration), new btChecker<int>(1, true));
  args.maxIteration = ip["MAX_ITERATION"];
  if (solver == SOLVER_COORDINATE_DESCENT) readEnetSettings(args);
}

void GLMDataReader::readEnetSettings(GLMFitArgs& args) {
  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  dp.registerParameter("ENET_ALPHA", 1.0, new rangeChecker<double>(0.0, 1.0, true, true));
  args.enetAlpha = dp["ENET_ALPHA"];
  // Remembered for readInput, which needs to know whether to read LAMBDA_MIN_RATIO. A given lambda
  // means a single fit value (numLambda 1); otherwise the number of lambdas is read, 100 by
  // default.
  m_hasLambda = dp.checkItem("ENET_LAMBDA");
  if (m_hasLambda) {
    dp.registerParameter("ENET_LAMBDA", 0.1, new btChecker<double>(0.0, true));
    args.enetLambda = dp["ENET_LAMBDA"];
    args.numLambda = 1;
  } else {
    ip.registerParameter("ENET_NUM_LAMBDA", 100, new btChecker<int>(1, true));
    args.numLambda = ip["ENET_NUM_LAMBDA"];
  }
}

// ---- table preparation -----------------------------------------------------------

void GLMDataReader::moveDependent(const GLMFitArgs& args) {
  // Grouped data is taken as it stands, with its two response columns expected at positions 1 and
  // 2. Otherwise column 1 is the default dependent, and after this step readResponse relies on
  // finding the response there.
  if (args.grouped) return;
  qtk::string dependent = m_data->getColumn(1)->getName();
  const std::int8_t rc = impl_kib::adjustDependent<true, false>(m_data, m_params, dependent);
  const std::string name(dependent.data(), dependent.size());
  if (rc == 1) {
    KIB_TRACE(TRACE_KIB_GLM, 1) << "Cannot find defined dependent variable " << name;
    KIB_RAISE(ERR_KIB_COMM_DEPENDENT_NOT_FOUND, "VAR", name);
  }
  if (rc == 2) {
    KIB_TRACE(TRACE_KIB_GLM, 1) << "Dependent variable " << name << " is identical to ID name";
    KIB_RAISE(ERR_KIB_COMM_DEPENDENT_INVALID, "VAR", name);
  }
  if (rc != 0) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR);
}

void GLMDataReader::handleMissing(const GLMFitArgs& args) {
  KibParameters<int> ip(m_params);
  ip.registerParameter("HANDLE_MISSING", 1, new rangeChecker<int>(0, 2, true, true));
  m_handleMissing = ip["HANDLE_MISSING"];
  const std::size_t m = m_data->getColumnCount();
  const std::uint64_t rows = m_data->size64();
  // rows with a NULL may go: each kept row's place in the caller's table
  // goes with it, to name that row in a later refusal
  qtk::vector<double>* sourceRows = m_handleMissing == 0 ? nullptr : &m_sourceRows;
  // Starts as the identity and is handed to the removal helpers to shrink along with the table. If
  // row 2 of 5 is removed it becomes 0, 1, 3, 4, so a bad value now at row 2 is reported as the
  // caller's row 3.
  if (sourceRows != nullptr) {
    sourceRows->resize(rows);
    for (std::uint64_t r = 0; r < rows; ++r) (*sourceRows)[r] = static_cast<double>(r);
  }
  switch (m_handleMissing) {
    // Option 0 removes nothing and refuses the table instead. A column shorter than the table
    // counts as having missing values too, and the ID column is checked as well.
    case 0:
      for (std::size_t c = 0; c < m; ++c)
        if (m_data->getColumn(c)->hasNulls() || m_data->getColumn(c)->size64() < rows)
          KIB_RAISE(ERR_KIB_GLM_ERROR, "MSG", "Null value in data table");
      break;
    case 1:
      impl_kib::removeMissingRows(m_data, 1, m, sourceRows);
      break;
    // Option 2 treats a missing response more strictly than a missing covariate: the response
    // columns are cleaned first, then the covariates, which begin at r + 1. NULLs left in numeric
    // covariates reach the design as 0 through columnValues.
    default: {
      const std::uint64_t r = args.grouped ? 2 : 1;
      qtk::vector<std::uint64_t> responseColumns;
      for (std::uint64_t c = 1; c <= r; ++c) responseColumns.push_back(c);
      impl_kib::removeMissingRows(m_data, responseColumns, sourceRows);
      impl_kib::removeAllMissingRows(m_data, r + 1, m, sourceRows);
      break;
    }
  }
  // An empty list is the signal to readInput that row numbers already match the caller's table, so
  // the list is dropped when the size did not change.
  if (m_data->size64() == rows) {  // none went
    m_sourceRows.clear();
    m_sourceRows.shrink_to_fit();
  }
}

void GLMDataReader::classifyColumns(qtk::vector<ColInfo>& cols, GLMExcludedColumns& excluded, const GLMFitArgs& args) {
  const std::uint32_t responses = args.grouped ? 2 : 1;
  impl_kib::retExcludedColIdx(m_data, m_params, excluded);
  // Only the first entry is tested, so this relies on the lowest excluded column being at the
  // front. With a grouped response the covariates start at column 3, so excluding column 2 is
  // refused as well.
  if (!excluded.empty() && excluded.front().first < responses + 1)
    KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "ID or dependent column cannot be excluded");
  const qtk::vector<std::int8_t> categorical = impl_kib::retrieveCategorical(m_data, m_params);
  auto isExcluded = [&](std::size_t c) {
    for (const auto& e : excluded)
      if (e.first == c) return true;
    return false;
  };
  for (std::size_t c = 1; c < m_data->getColumnCount(); ++c) {
    // An excluded column keeps the kind it had on entry, -1, and no name is set for it; the passes
    // in readInput then skip it.
    if (isExcluded(c)) continue;
    ColInfo& info = cols[c - 1];
    info.name = m_data->getColumn(c)->getName();
    const int t = m_data->getColumn(c)->getValueType();
    if (KoltTypes::isIntegerCode(t))
      info.kind = categorical[c] != 0 ? GLM_COLUMN_INT_CATEGORICAL : GLM_COLUMN_INT_CONTINUOUS;
    else if (KoltTypes::isTextCode(t))
      info.kind = GLM_COLUMN_STRING_CATEGORICAL;
    else if (KoltTypes::isDoubleCode(t))
      info.kind = GLM_COLUMN_DOUBLE_CONTINUOUS;
  }
  // Outside ordinal regression the response is a number, so an integer response listed as
  // categorical is turned back to continuous, while a text one is refused. This loop touches only
  // the response entries; covariates keep their kinds.
  if (args.family != FAMILY_ORDINAL) {
    for (std::uint32_t k = 0; k < responses; ++k) {
      ColInfo& info = cols[k];
      if (info.kind == GLM_COLUMN_INT_CATEGORICAL) info.kind = GLM_COLUMN_INT_CONTINUOUS;
      if (info.kind == GLM_COLUMN_STRING_CATEGORICAL)
        KIB_RAISE(ERR_KIB_GLM_ERROR, "MSG",
                  std::string(GLMSerialisation::getFamilyName(args.family)) +
                      " regression does not support string response.");
    }
  } else if (cols[0].kind == GLM_COLUMN_STRING_CATEGORICAL) {
    KibParameters<qtk::string> sp(m_params);
    sp.registerParameter("ORDERING", qtk::string(""));
    m_ordering = sp["ORDERING"];
  } else if (cols[0].kind == GLM_COLUMN_DOUBLE_CONTINUOUS) {
    KIB_RAISE(ERR_KIB_GLM_ERROR, "MSG", "Ordinal regression does not support double response.");
  }
}

// ---- data ------------------------------------------------------------------------

void GLMDataReader::readResponse(qtk::vector<ColInfo>& cols, GLMFitArgs& args, GLMVector& response) {
  const std::uint64_t n = args.numRows;
  const std::uint32_t responses = args.grouped ? 2 : 1;
  // Grouped responses are stored one after the other: the first column fills 0 to n - 1, the
  // second n to 2n - 1.
  response.assign(responses * n, 0.0);
  if (args.family != FAMILY_ORDINAL) {
    for (std::uint32_t k = 0; k < responses; ++k) {
      KoltUtils::BitVector nulls;
      const GLMVector v = columnValues(m_data->getColumn(k + 1), n, nulls, m_allocator);
      std::copy(v.begin(), v.end(), response.begin() + static_cast<std::ptrdiff_t>(k * n));
    }
    args.numThresholds = 1;
    return;
  }
  const ColumnBase* col = m_data->getColumn(1);
  const ColumnDictBase* dict = ZFN_KIB::kibColumnDict(*col);
  ColInfo& info = cols[0];
  // Maps a dictionary id to its ordinal code, so that each row needs just one lookup in the final
  // loop.
  GLMVector codeOfId(dict->size(), 0.0, m_allocator);
  if (info.kind == GLM_COLUMN_STRING_CATEGORICAL) {
    readCatCol(col, info.stringLevels, info.kind);
    if (info.stringLevels.size() < 2)
      KIB_RAISE(ERR_KIB_GLM_ERROR, "MSG", "Ordinal regression should have at least 2 categories.");
    // Names from ORDERING get the lowest codes in the order given, and levels not named follow in
    // dictionary order. With levels high, low, mid and the ordering low,mid, order becomes 1, 2,
    // 0: low is coded 0, mid 1, high 2, with 2 thresholds. The placed marks keep a name given
    // twice from taking two codes, and a name matching no level is ignored.
    const auto ordering = impl_kib::splitStr<true, true>(std::string_view(m_ordering), ",");
    qtk::vector<std::size_t> order(m_allocator);  // level positions in code order
    qtk::vector<char> placed(info.stringLevels.size(), 0, m_allocator);
    for (const qtk::string& name : ordering)
      for (std::size_t l = 0; l < info.stringLevels.size(); ++l)
        if (placed[l] == 0 && std::string_view(info.stringLevels[l]) == std::string_view(name)) {
          order.push_back(l);
          placed[l] = 1;
        }
    for (std::size_t l = 0; l < info.stringLevels.size(); ++l)
      if (placed[l] == 0) order.push_back(l);
    args.responseLabels.clear();
    for (std::size_t code = 0; code < order.size(); ++code) {
      args.responseLabels.push_back(info.stringLevels[order[code]]);
      codeOfId[order[code]] = static_cast<double>(code);
    }
    args.numThresholds = order.size() - 1;
  } else {
    // An integer response is categorical here even if it was not listed as such, and its codes
    // follow the dictionary order; ORDERING plays no part.
    info.kind = GLM_COLUMN_INT_CATEGORICAL;
    readCatCol(col, info.intLevels, info.kind);
    if (info.intLevels.size() < 2)
      KIB_RAISE(ERR_KIB_GLM_ERROR, "MSG", "Ordinal regression should have at least 2 categories.");
    args.responseLevels = info.intLevels;
    for (std::size_t l = 0; l < codeOfId.size(); ++l) codeOfId[l] = static_cast<double>(l);
    args.numThresholds = info.intLevels.size() - 1;
  }
  // The id is tested before it is used as an index, since an invalid one could point outside
  // codeOfId; such a row gets code 0.
  for (std::uint64_t i = 0; i < n; ++i) {
    const ColumnDictBase::ValueId id = dict->valueId(i);
    response[i] = dict->isValidId(id) ? codeOfId[static_cast<std::size_t>(id)] : 0.0;
  }
}

void GLMDataReader::readInput(qtk::vector<ColInfo>& cols, GLMFitArgs& args, GLMVector& response, GLMVector& design) {
  const std::uint64_t n = m_data->size64();
  const std::uint32_t responses = args.grouped ? 2 : 1;
  // Set before readResponse, which sizes the response from it. Rows have been removed by now, so
  // this is the cleaned count.
  args.numRows = n;
  // A response or continuous covariate value that is not finite would end
  // the fit in a failed distribution function or a diverged solve: refused
  // naming its row of the caller's table.
  for (std::size_t c = 1; c < m_data->getColumnCount(); ++c) {
    if (cols[c - 1].kind != GLM_COLUMN_DOUBLE_CONTINUOUS) continue;
    if (m_sourceRows.empty()) {
      refuseNonFiniteCells(*m_data, c);
      continue;
    }
    for (std::uint64_t r = 0; r < n; ++r) {
      double v = 0.0;
      if (m_data->getColumn(c)->get(r, v) && !std::isfinite(v))
        raiseNonFiniteCell(*m_data, c, static_cast<std::uint64_t>(m_sourceRows[r]), v);
    }
  }
  readResponse(cols, args, response);

  // First pass over the covariates: settle each kind and count, so that the design can be
  // allocated once. A continuous column adds 1 to all three counts; a categorical one with 3
  // levels adds 2 to p, 1 to p0 and 3 to levels.
  std::uint64_t p = 0, p0 = 0, levels = 0;
  for (std::size_t c = responses + 1; c < m_data->getColumnCount(); ++c) {
    ColInfo& info = cols[c - 1];
    const ColumnBase* col = m_data->getColumn(c);
    switch (info.kind) {
      case GLM_COLUMN_INT_CATEGORICAL:
        readCatCol(col, info.intLevels, info.kind);
        break;
      case GLM_COLUMN_STRING_CATEGORICAL:
        readCatCol(col, info.stringLevels, info.kind);
        break;
      case GLM_COLUMN_INT_CONTINUOUS:
      case GLM_COLUMN_DOUBLE_CONTINUOUS:
        if (!varies(col, n, info.kind == GLM_COLUMN_INT_CONTINUOUS, m_allocator)) info.kind = GLM_COLUMN_UNUSED;
        break;
      default:
        break;
    }
    // Tested after the switch because readCatCol and varies may just have marked the column
    // unused, in which case it adds nothing.
    if (info.kind == GLM_COLUMN_INT_CONTINUOUS || info.kind == GLM_COLUMN_DOUBLE_CONTINUOUS) {
      ++p;
      ++p0;
      ++levels;
    } else if (info.kind != GLM_COLUMN_UNUSED) {
      const std::uint64_t L =
          info.kind == GLM_COLUMN_INT_CATEGORICAL ? info.intLevels.size() : info.stringLevels.size();
      p += L - 1;
      ++p0;
      levels += L;
    }
  }
  // Coordinate descent accepts more covariates than rows and needs only one row. The other solvers
  // need p below n: with 10 rows, 9 covariates pass and 10 are refused. As p is at least 0, an
  // empty table is refused there too.
  if (args.solver != SOLVER_COORDINATE_DESCENT ? p >= n : n == 0) {
    KIB_TRACE(TRACE_KIB_GLM, 1) << "Insufficient data given, should be larger than covariates";
    KIB_RAISE(ERR_KIB_GLM_NO_RESPONSE, "TAB", glmTableName(m_data));
  }
  args.numCovariates = p;
  args.numVariables = p0;
  args.numLevels = levels;
  // Checked before the allocation, in long double so that the product cannot wrap around in
  // integers: 2000 covariates by 10 million rows comes to 1.6e11 bytes.
  kibRequireMemory(m_allocator, 8.0L * static_cast<long double>(p) * static_cast<long double>(n),
                   "the GLM design of " + std::to_string(n) + " rows and " + std::to_string(p) + " covariates");
  design.assign(p * n, 0.0);
  // Read this late because the default depends on n and on the final p, and only when no single
  // lambda was given: 50 rows with 200 covariates default to 0.01, 200 rows with 50 to 0.0001.
  if (args.solver == SOLVER_COORDINATE_DESCENT && !m_hasLambda) {
    KibParameters<double> dp(m_params);
    dp.registerParameter("LAMBDA_MIN_RATIO", n < p ? 0.01 : 0.0001, new rangeChecker<double>(0.0, 1.0, false, false));
    args.lambdaMinRatio = dp["LAMBDA_MIN_RATIO"];
  }

  // Second pass, in the same column order as the first. offset is the next free design column: a
  // continuous, a 3-level categorical and another continuous column take design columns 0, 1 to 2,
  // and 3.
  std::uint64_t offset = 0;
  for (std::size_t c = responses + 1; c < m_data->getColumnCount(); ++c) {
    kibPollCancel();
    const ColInfo& info = cols[c - 1];
    const ColumnBase* col = m_data->getColumn(c);
    if (info.kind == GLM_COLUMN_INT_CONTINUOUS || info.kind == GLM_COLUMN_DOUBLE_CONTINUOUS) {
      KoltUtils::BitVector nulls;
      const GLMVector v = columnValues(col, n, nulls, m_allocator);
      std::copy(v.begin(), v.end(), design.begin() + static_cast<std::ptrdiff_t>(offset * n));
      ++offset;
    } else if (info.kind != GLM_COLUMN_UNUSED) {
      // levels are the dictionary's ids in order; level 0 is the reference
      const ColumnDictBase* dict = ZFN_KIB::kibColumnDict(*col);
      // Only the ones are written, as the design starts at zero; a row listed under none of these
      // levels keeps zeros and reads like the reference. With offset 1, n = 5, level 2 and row 3,
      // the cell is (1 + 2 - 1) * 5 + 3 = 13. The column count agrees with the first pass because
      // readCatCol made one level per id.
      for (std::size_t l = 1; l < dict->size(); ++l) {
        for (std::uint32_t row : dict->rows(static_cast<ColumnDictBase::ValueId>(l)))
          design[(offset + l - 1) * n + row] = 1.0;
      }
      offset += dict->size() - 1;
    }
  }
}

void GLMDataReader::read(qtk::vector<ColInfo>& cols, GLMExcludedColumns& excluded, GLMFitArgs& args,
                         GLMVector& response, GLMVector& design) {
  // The order matters: moveDependent needs the grouped flag, handleMissing needs the response in
  // its final place, and readInput needs the solver, the kinds and the cleaned rows.
  readParameters(args);
  moveDependent(args);
  handleMissing(args);
  chooseSolver(args);
  classifyColumns(cols, excluded, args);
  readInput(cols, args, response, design);
  // The record keeps pointers to the caller's vectors, not copies, so both must outlive every use
  // of args.
  args.response = &response;
  args.design = &design;
}

}  // namespace ZFN_KIB
