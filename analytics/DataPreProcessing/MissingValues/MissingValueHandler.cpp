/*
 * Turns imputation rules, read from a parameter table or a stored model, into one strategy for a
 * table's columns, then fills, keeps or removes the null cells and reports the outcome. A strategy
 * is prepared first (ID, response, threads) and then parsed; MissingValueHandler::impute resolves
 * it column by column, runs parallel jobs, the ALS step and the row removal, and at last records
 * statistics. These can be written as JSON or as key and value rows and read back by the two model
 * classes, which feed parseFromModel. The imputeMissings functions and the execute methods join
 * these steps.
 */
#include "DataPreProcessing/MissingValues/MissingValueHandler.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>
#include <KoltUtils/Parallel.h>
#include <qtk/smartptr_handle.h>

#include "Utilities/ColumnEncoding/Attri2Int.h"
#include "Utilities/ColumnEncoding/SimpleVectorMem.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {
namespace MVH {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

// Requires the output to have as many columns as the data and matching types by position; names
// are not compared. Imputing in place passes one table twice and returns at once.
void checkTableConsistency(const InternalTable* data, const InternalTable* output) {
  if (data == output) return;
  const std::string dn(data->getName().data(), data->getName().size());
  const std::string on(output->getName().data(), output->getName().size());
  if (data->getColumnCount() != output->getColumnCount())
    missingsError("number of columns of table " + on + " should be the same as table " + dn +
                  ". Expected: " + std::to_string(data->getColumnCount()) +
                  ", actual: " + std::to_string(output->getColumnCount()) + ".");
  // Type codes that isFixedCode accepts are folded into TYPE_DECIMAL, so two such columns with
  // different codes still count as the same type.
  auto norm = [](int c) { return KoltTypes::isFixedCode(c) ? KoltTypes::TYPE_DECIMAL : c; };
  for (std::size_t i = 0; i < data->getColumnCount(); ++i) {
    const ColumnBase* d = data->getColumn(i);
    const ColumnBase* o = output->getColumn(i);
    if (norm(d->getValueType()) != norm(o->getValueType()))
      missingsError("type of table " + on + ", " + std::to_string(i) +
                    "-th column: " + std::string(o->getName().data(), o->getName().size()) + " and type of table " +
                    dn + ", " + std::to_string(i) +
                    "-th column: " + std::string(d->getName().data(), d->getName().size()) + " are different.");
  }
}

// Raises after tracing, so control does not come back to the caller. Callers rely on this:
// getColumnStatistics, for one, indexes m_stats right after its range check.
void missingsError(const std::string& text) {
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 1) << text;
  KIB_RAISE(ERR_KIB_MISSINGS_HANDLER_ERROR, "ERROR", text);
}

namespace {

std::string nameOf(const ColumnBase* c) { return std::string(c->getName().data(), c->getName().size()); }
std::string nameOf(const InternalTable* t) { return std::string(t->getName().data(), t->getName().size()); }

// A whole base-10 integer of the signed 32-bit range: leading blanks and a
// sign allowed, nothing after the digits.
bool parseInt32(const std::string& text, int& out) {
  // strtoll reports trouble in three ways, all tested here: end stays at the start when there are
  // no digits, end stops early on trailing text, and errno becomes ERANGE on overflow. errno is
  // cleared first because strtoll does not reset it on success. So "42" gives 42, while "42 ",
  // "4.5" and "3000000000" are refused and out is left alone.
  const char* s = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s, &end, 10);
  if (end == s || *end != '\0' || errno == ERANGE || v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max())
    return false;
  out = static_cast<int>(v);
  return true;
}

// One parameter row as plain values. found tells an absent row from a present one, and hasInt
// tells a null integer cell from a stored 0.
struct ParamRowValue {
  bool found = false;
  bool hasInt = false;
  int i = 0;
  double d = 0.0;
  std::string s;
};

// Scans for the first row whose name matches exactly and reads its cells by position: name,
// integer, double, text. Later rows with the same name are ignored. A null table or an unknown
// name gives found = false and no error, which lets callers tell an absent parameter from one set
// to its default.
ParamRowValue firstRow(const InternalTable* params, const std::string& name) {
  ParamRowValue v;
  if (!params) return v;
  const ColumnBase* names = params->getColumn(0);
  std::string text;
  for (std::uint32_t r = 0; r < params->size(); ++r) {
    text.clear();
    if (!names->get(r, text) || text != name) continue;
    v.found = true;
    std::int32_t i = 0;
    v.hasInt = params->getColumn(1)->isValid(r) && params->getColumn(1)->get(r, i);
    v.i = i;
    params->getColumn(2)->get(r, v.d);
    params->getColumn(3)->get(r, v.s);
    break;
  }
  return v;
}

// 17 significant digits let a double survive the trip to text and back, which parseFromModel needs
// when it reads a stored fill value with strtod. 0.1 becomes 0.10000000000000001, and the longest
// results stay well within 64 characters.
std::string formatG17(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

}  // namespace

// The ID is column 0, so it and a response at index 0 exclude each other. Both setters test this,
// so the conflict is caught whichever is called first.
void ImputeStrategy::setHasId(bool v) {
  if (v && m_responseIndex == 0) missingsError("can not set hasId = true when the first column is RESPONSE column");
  m_hasId = v;
}

// A negative index means that there is no response column: resolve and parseFromModel compare the
// index only when it is at least 0.
void ImputeStrategy::setResponseColumnIndex(int index) {
  if (index == 0 && m_hasId) missingsError("can not set the first column as RESPONSE column when hasId = true");
  m_responseIndex = index;
}

// Zero and negative counts become 1. The ALS settings hold their own copy, which has to change
// together with m_threads.
void ImputeStrategy::setThreadNumber(int threads) {
  m_threads = std::max(1, threads);
  m_als.threadNumber = m_threads;
}

// Stores a rule in two parallel vectors and maps the name to their common index, which is the size
// before the push. A name already present keeps its first rule and gives false; the two parsers
// ignore that result, so columns that share a name share one rule.
bool ImputeStrategy::addColumnStrategy(const std::string& name, COLUMN_SPECIFIED_IMPUTATION_TYPE code,
                                       const SpecifiedValue& v) {
  if (m_columnMap.count(name)) return false;
  m_columnMap.emplace(name, m_columnTypes.size());
  m_columnTypes.push_back(code);
  m_values.push_back(v);
  return true;
}

// Sets the overall type, the ALS settings, the categorical names and the rules of single columns,
// in that order. The naming decides how a column's row is found: for a column AGE, Default looks
// for AGE_IMPUTATION_TYPE and BackwardCompatible for AGE. A column without a rule gets no entry
// and falls back to m_overall in resolve.
void ImputeStrategy::parseFromParameterTable(const InternalTable* params, ParameterNaming naming, bool allowALS,
                                             bool allowNone) {
  const bool backwardCompatible = naming == ParameterNaming::BackwardCompatible;
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3)
      << "KIB Missing Values Handler: start parsing impute strategy from parameter table";
  {
    KibParameters<int> ip(params);
    // IMPUTATION_TYPE takes precedence; METHOD counts only with backward compatible naming and no
    // such row. A METHOD of 1 or 2 is used as the overall type, 1000 (also the registered default)
    // becomes 0, and other values are refused. With neither row the overall type is 1.
    if (!backwardCompatible || firstRow(params, "IMPUTATION_TYPE").found) {
      ip.registerParameter("IMPUTATION_TYPE", 1, new rangeChecker<int>(0, 5, true, true));
      m_overall = ip["IMPUTATION_TYPE"];
    } else if (firstRow(params, "METHOD").found) {
      ip.registerParameter("METHOD", 1000);
      const int m = ip["METHOD"];
      if (m == 1 || m == 2)
        m_overall = m;
      else if (m == 1000)
        m_overall = 0;
      else
        KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", "invalid METHOD");
    } else {
      m_overall = 1;
    }
  }
  // These test the overall type. The column loop repeats both tests, because a single column can
  // ask for ALS or NONE under another overall type.
  if (m_overall == 4 && !allowALS) missingsError("IMPUTATION_TYPE: 'MODE_ALS' is not allowed.");
  if (m_overall == 0 && !allowNone) missingsError("IMPUTATION_TYPE: 'NONE' is not allowed.");
  // Where ALS is not allowed these rows are not read, so m_als keeps the values it had. Integer
  // and double parameters need separately typed readers.
  if (allowALS) {
    KibParameters<int> ip(params);
    KibParameters<double> dp(params);
    ip.registerParameter("ALS_FACTOR_NUMBER", 3, new btChecker<int>(0, true));
    dp.registerParameter("ALS_REGULARIZATION", 0.01, new btChecker<double>(0.0, true));
    ip.registerParameter("ALS_SEED", 0, new btChecker<int>(0, true));
    ip.registerParameter("ALS_MAX_ITERATION", 20, new btChecker<int>(1, true));
    dp.registerParameter("ALS_EXIT_THRESHOLD", 0.0, new btChecker<double>(0.0, true));
    ip.registerParameter("ALS_EXIT_INTERVAL", 5, new btChecker<int>(1, true));
    ip.registerParameter("ALS_LINEAR_SYSTEM_SOLVER", 0, new rangeChecker<int>(0, 1, true, true));
    ip.registerParameter("ALS_CG_MAX_ITERATION", 3, new btChecker<int>(1, true));
    dp.registerParameter("ALS_CG_EXIT_THRESHOLD", 1e-8, new btChecker<double>(0.0, true));
    ip.registerParameter("ALS_CENTERING", 1, new rangeChecker<int>(0, 1, true, true));
    ip.registerParameter("ALS_SCALING", 1, new rangeChecker<int>(0, 1, true, true));
    m_als.factorNumber = ip["ALS_FACTOR_NUMBER"];
    m_als.regularization = dp["ALS_REGULARIZATION"];
    m_als.seed = ip["ALS_SEED"];
    m_als.maxIteration = ip["ALS_MAX_ITERATION"];
    m_als.exitThreshold = dp["ALS_EXIT_THRESHOLD"];
    m_als.exitInterval = ip["ALS_EXIT_INTERVAL"];
    m_als.linearSystemSolver = static_cast<ALSModelParameter::LinearSystemSolver>(ip["ALS_LINEAR_SYSTEM_SOLVER"]);
    m_als.cgMaxIteration = ip["ALS_CG_MAX_ITERATION"];
    m_als.cgExitThreshold = dp["ALS_CG_EXIT_THRESHOLD"];
    m_als.implicitTrain = false;
    m_centering = ip["ALS_CENTERING"] == 1;
    m_scaling = ip["ALS_SCALING"] == 1;
  }
  {
    KibParameters<qtk::string> sp(params);
    // The names replace the list only when the table gives some. This has to come before the
    // column loop: getAttributeType turns a listed integer column into DISCRETE_INT, and that
    // decides which codes are accepted. An integer column ZIP refuses IMPUTE_MEAN when it is
    // listed and accepts it otherwise.
    if (sp.registerParameterVec("CATEGORICAL_VARIABLE")) {
      m_categorical.clear();
      for (const auto& s : sp.getParameterVec("CATEGORICAL_VARIABLE")) m_categorical.emplace_back(s.data(), s.size());
    }
  }
  for (std::size_t c = 0; c < m_data->getColumnCount(); ++c) {
    const ColumnBase* col = m_data->getColumn(c);
    const std::string name = nameOf(col);
    const unsigned a = getAttributeType(col, &m_categorical);
    const std::string para = backwardCompatible ? name : name + "_IMPUTATION_TYPE";
    const ParamRowValue row = firstRow(params, para);
    // 9999 marks a column without a rule: its row is absent or the integer cell is null. Such a
    // column is skipped and stays with the overall type.
    const int code = row.found && row.hasInt ? row.i : 9999;
    if (code == 9999) continue;
    // IMPUTE_ALLZERO is not in the list, so a row for a single column cannot ask for it; resolve
    // produces it from overall type 3.
    static const int allowed[] = {IMPUTE_NONE,
                                  IMPUTE_DELETE,
                                  IMPUTE_MODE,
                                  IMPUTE_SPECIFIED_CATEGORICAL_VALUE,
                                  IMPUTE_MEAN,
                                  IMPUTE_MEDIAN,
                                  IMPUTE_SPECIFIED_NUMERICAL_VALUE,
                                  IMPUTE_SPECIFIED_NUMERICAL_VALUE_2,
                                  IMPUTE_ALS};
    if (std::find(std::begin(allowed), std::end(allowed), code) == std::end(allowed))
      KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", std::to_string(code), "PARA", para, "APPEND",
                "Currently this value does not represent any method.");
    const bool discrete = a == DISCRETE_INT || a == DISCRETE_STRING;
    // A mode or a given category fits strings and integers, including integers not listed as
    // categorical, but not other numbers. The codes from IMPUTE_MEAN to IMPUTE_ALS treat values as
    // quantities and are refused for strings and categorical integers.
    if ((code == IMPUTE_MODE || code == IMPUTE_SPECIFIED_CATEGORICAL_VALUE) && a == CONT_DOUBLE_NORANGE)
      KIB_RAISE(ERR_KIB_PREPROCESS_PARAM_CATEGORY, "COL_NUM", name);
    if (code >= IMPUTE_MEAN && code <= IMPUTE_ALS && discrete)
      KIB_RAISE(ERR_KIB_PREPROCESS_PARAM_CONTINUOUS, "COL_NUM", name);
    SpecifiedValue v;
    if (code == IMPUTE_SPECIFIED_CATEGORICAL_VALUE) {
      v.text = row.s;
      // For an integer column the text has to be a whole number, because the job builds the column
      // from v.number and not from the text: "42" is kept as 42, "4.5" raises the error. A string
      // column goes on with v.text alone.
      if (a == CONT_INT_NORANGE || a == DISCRETE_INT) {
        int n = 0;
        if (!parseInt32(v.text, n))
          missingsError("invalid specified string: integer column " + name + ", specified string '" + v.text +
                        "' can not be converted to integer.");
        v.number = n;
      }
    }
    if (code == IMPUTE_SPECIFIED_NUMERICAL_VALUE || code == IMPUTE_SPECIFIED_NUMERICAL_VALUE_2) v.number = row.d;
    if (code == IMPUTE_ALS && !allowALS)
      missingsError("column " + name + ": specified imputation type 'ALS' is not allowed.");
    if (code == IMPUTE_NONE && !allowNone)
      missingsError("column " + name + ": specified imputation type 'NONE' is not allowed.");
    // An explicit IMPUTE_NONE is stored too, so the column keeps its nulls even when the overall
    // type would fill them.
    addColumnStrategy(name, static_cast<COLUMN_SPECIFIED_IMPUTATION_TYPE>(code), v);
  }
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3)
      << "KIB Missing Values Handler: parsing impute strategy from parameter table finished";
}

// Picks the type of column i by precedence: ID, response, the column's own rule, then the overall
// type. A rule that names the ID or response column therefore has no effect. value is written only
// for rules that carry a given value, so the caller must pass it in with its defaults.
COLUMN_SPECIFIED_IMPUTATION_TYPE ImputeStrategy::resolve(std::size_t i, unsigned a, SpecifiedValue& value) const {
  if (i == 0 && m_hasId) return m_idType;
  if (m_responseIndex >= 0 && i == static_cast<std::size_t>(m_responseIndex)) return m_responseType;
  const auto it = m_columnMap.find(nameOf(m_data->getColumn(i)));
  if (it != m_columnMap.end()) {
    const auto code = m_columnTypes[it->second];
    if (code == IMPUTE_SPECIFIED_CATEGORICAL_VALUE || code == IMPUTE_SPECIFIED_NUMERICAL_VALUE ||
        code == IMPUTE_SPECIFIED_NUMERICAL_VALUE_2)
      value = m_values[it->second];
    return code;
  }
  const int o = m_overall;
  if (a == DISCRETE_INT || a == DISCRETE_STRING) {
    // Overall types 1 to 4 all mean the mode for a categorical column. With overall type 3, for
    // example, a double column resolves to IMPUTE_ALLZERO and a string column to IMPUTE_MODE; 5
    // deletes in both cases and 0 leaves both alone.
    if (o >= 1 && o <= 4) return IMPUTE_MODE;
    return o == 5 ? IMPUTE_DELETE : IMPUTE_NONE;
  }
  switch (o) {
    case 1:
      return IMPUTE_MEAN;
    case 2:
      return IMPUTE_MEDIAN;
    case 3:
      return IMPUTE_ALLZERO;
    case 4:
      return IMPUTE_ALS;
    case 5:
      return IMPUTE_DELETE;
    default:
      return IMPUTE_NONE;
  }
}

// The owning allocator is found from the object's address, so the pointer carries none of its own.
// That allocator must still be alive when the pointer is dropped.
void ImputationColumnDrop::operator()(imputation_column* c) const noexcept {
  if (c != nullptr) kibDeleteIn(*qtk::allocator::owner_of(c), c);
}

namespace {

// A column object of the kind C in memory of `a`.
template <class C, class... Args>
ImputationColumnPtr makeColumn(qtk::allocator& a, Args&&... args) {
  return ImputationColumnPtr(kibNewIn<C>(a, std::forward<Args>(args)...));
}

// Worker that imputes whole columns until none is left. The jobs of one call share the counter,
// the statistics and the result slots by reference, so these must stay alive until the jobs have
// run.
class ImputeColumnJob : public KoltUtils::Parallel::JobBase {
public:
  // A job in memory of `a` (the call's); its last release returns the
  // memory there.
  static ImputeColumnJob* create(qtk::allocator& a, const ImputeStrategy& s, const qtk::vector<ColumnStatistics>& stats,
                                 ImputationColumns& cols, std::atomic<std::size_t>& next, bool storeNulls,
                                 bool writeOutput) {
    void* mem = a.allocate(sizeof(ImputeColumnJob), alignof(ImputeColumnJob) < 16 ? 16 : alignof(ImputeColumnJob));
    return ::new (mem) ImputeColumnJob(a, s, stats, cols, next, storeNulls, writeOutput);
  }
  int run() override {
    for (;;) {
      // fetch_add hands out each index once, so a column is processed by one job and m_cols[p] has
      // a single writer; no lock is needed. With 3 columns and 8 jobs, at least 5 jobs draw an
      // index of 3 or more at their first try and finish at once.
      const std::size_t p = m_next.fetch_add(1);
      if (p >= m_cols.size()) return finished;
      const ColumnStatistics& st = m_stats[p];
      const ColumnBase* src = m_s.m_data->getColumn(p);
      const auto at = static_cast<unsigned>(st.attributeType);
      ImputationColumnPtr c;
      switch (st.type) {
        case IMPUTE_MODE:
          // Attribute type 2 selects the string form of the column class; other columns work on
          // doubles, categorical integers included.
          if (at == 2)
            c = makeColumn<mode_imputation_column<qtk::string>>(m_alloc, src, at, st.type, m_alloc);
          else
            c = makeColumn<mode_imputation_column<double>>(m_alloc, src, at, st.type, m_alloc);
          break;
        case IMPUTE_SPECIFIED_CATEGORICAL_VALUE:
          if (at == 2)
            c = makeColumn<specified_imputation_column<qtk::string>>(m_alloc, src, at, st.type, m_alloc,
                                                                     qtk::string(std::string_view(st.text)));
          else
            c = makeColumn<specified_imputation_column<double>>(m_alloc, src, at, st.type, m_alloc, st.number);
          break;
        case IMPUTE_MEAN:
          c = makeColumn<mean_imputation_column>(m_alloc, src, at, st.type, m_alloc);
          break;
        case IMPUTE_MEDIAN:
          c = makeColumn<median_imputation_column>(m_alloc, src, at, st.type, m_alloc);
          break;
        case IMPUTE_SPECIFIED_NUMERICAL_VALUE:
        case IMPUTE_SPECIFIED_NUMERICAL_VALUE_2:
          c = makeColumn<specified_imputation_column<double>>(m_alloc, src, at, st.type, m_alloc, st.number);
          break;
        case IMPUTE_ALLZERO:
          c = makeColumn<specified_imputation_column<double>>(m_alloc, src, at, st.type, m_alloc, 0.0);
          break;
        // NONE, DELETE and ALS arrive here, since none of them has a fill value at this point. The
        // null rows of DELETE columns are collected later in impute, and imputeALSColumns
        // completes the ALS ones.
        default:
          c = makeColumn<none_imputation_column>(m_alloc, src, at, st.type, m_alloc);
          break;
      }
      // The slot is filled after impute returns, so an exception leaves it empty. m_store is on
      // when the call has an ALS column; m_write is off when the caller wants the statistics
      // without a result table.
      c->impute(m_s.m_output->getColumn(p), m_store, m_write);
      m_cols[p] = std::move(c);
    }
  }
  void getDetails(std::ostream& os) const override { os << "ZFN_KIB::MissingValueHandler::ImputeColumnJob"; }

protected:
  // The owner is looked up from the address because the member m_alloc may not be used once the
  // destructor has run.
  void destroy() override {
    this->~ImputeColumnJob();
    qtk::allocator::owner_of(this)->deallocate(this);
  }

private:
  ImputeColumnJob(qtk::allocator& a, const ImputeStrategy& s, const qtk::vector<ColumnStatistics>& stats,
                  ImputationColumns& cols, std::atomic<std::size_t>& next, bool storeNulls, bool writeOutput)
      : m_alloc(a), m_s(s), m_stats(stats), m_cols(cols), m_next(next), m_store(storeNulls), m_write(writeOutput) {}

  qtk::allocator& m_alloc;
  const ImputeStrategy& m_s;
  const qtk::vector<ColumnStatistics>& m_stats;
  ImputationColumns& m_cols;
  std::atomic<std::size_t>& m_next;
  bool m_store;
  bool m_write;
};

}  // namespace

// Runs one whole call: resolve and check the columns, fill the non-ALS ones in parallel, gather
// the rows to delete, run ALS, remove those rows and record the statistics. Removal comes after
// the fills because the gathered indexes refer to the original rows. With isOutputCompleteResult
// false no rows are removed and ALS is refused, but the fill values are still worked out for the
// statistics.
void MissingValueHandler::impute(const ImputeStrategy& s, bool isOutputCompleteResult) {
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3) << "KIB Missing Values Handler: start imputation";
  const std::size_t n = s.m_data->getColumnCount();
  m_stats.assign(n, ColumnStatistics{});
  m_alsStatus = ALS_NOT_RUN;
  m_alsIterations = 0;
  m_alsCost = 0.0;
  m_alsRMSE = 0.0;
  m_hasALS = false;
  for (std::size_t i = 0; i < n; ++i) {
    const ColumnBase* col = s.m_data->getColumn(i);
    ColumnStatistics& st = m_stats[i];
    st.name = nameOf(col);
    SpecifiedValue v;
    const unsigned a = getAttributeType(col, &s.m_categorical);
    st.type = s.resolve(i, a, v);
    st.number = v.number;
    st.text = v.text;
    // An integer column that takes a mode or a given category is treated as categorical from here
    // on, even when CATEGORICAL_VARIABLE does not name it. It thereby stays out of the numeric
    // columns that are checked and counted for ALS below.
    st.attributeType = static_cast<int>(
        (a == CONT_INT_NORANGE && (st.type == IMPUTE_MODE || st.type == IMPUTE_SPECIFIED_CATEGORICAL_VALUE))
            ? static_cast<unsigned>(DISCRETE_INT)
            : a);
    // These types derive the fill from the known values, so at least one is needed. The scan stops
    // at the first valid cell. A column without rows fails here as well, while one with a given
    // value passes.
    if (st.type == IMPUTE_MODE || st.type == IMPUTE_MEAN || st.type == IMPUTE_MEDIAN || st.type == IMPUTE_ALS) {
      bool any = false;
      for (std::uint64_t r = 0; r < col->size64() && !any; ++r) any = col->isValid(r);
      if (!any)
        missingsError("The values in column " + st.name +
                      " are all nulls. Hence not suitable for imputation type 'MODE', 'MEAN', 'MEDIAN', or "
                      "'ALS'. Please choose other imputation type for this column.");
    }
    if (st.type == IMPUTE_ALS) m_hasALS = true;
    // The mean takes every value; the median ranks them, an infinity at
    // an end, a NaN nowhere.
    if ((st.type == IMPUTE_MEAN || st.type == IMPUTE_MEDIAN) && (m_everyFillValueReported || col->hasNulls()))
      refuseNonFiniteCells(*s.m_data, i, st.type == IMPUTE_MEAN ? NonFinite::Any : NonFinite::NaN);
  }
  if (m_hasALS && !isOutputCompleteResult)
    missingsError(
        "error: there is(are) column(s) with ALS imputation type while IS_OUTPUT_COMPLETE_RESULT is 0. "
        "Please note that the ALS-imputed values can only be shown in the result table.");
  // The ALS model is trained over the known cells of every numeric column
  // (ID and response left out) when an ALS column has a null to fill: one
  // NaN or infinity there makes every prediction NaN.
  if (m_hasALS) {
    bool toFill = false;
    for (std::size_t i = 0; i < n && !toFill; ++i)
      toFill = m_stats[i].type == IMPUTE_ALS && s.m_data->getColumn(i)->hasNulls();
    for (std::size_t i = 0; i < n && toFill; ++i) {
      const int a = m_stats[i].attributeType;
      const bool id = i == 0 && s.m_hasId;
      const bool response = s.m_responseIndex >= 0 && i == static_cast<std::size_t>(s.m_responseIndex);
      if ((a == CONT_DOUBLE_NORANGE || a == CONT_INT_NORANGE) && !id && !response) refuseNonFiniteCells(*s.m_data, i);
    }
  }
  // A numeric column imputed by its median, or any numeric column beside an
  // ALS one, keeps its values until the call ends: asked for before the
  // first is taken (a column that keeps them otherwise asks for its own).
  {
    const std::uint64_t rows = n ? s.m_data->getColumn(0)->size64() : 0;
    std::uint64_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const int a = m_stats[i].attributeType;
      const int t = m_stats[i].type;
      if ((a == CONT_DOUBLE_NORANGE || a == CONT_INT_NORANGE) && (m_hasALS || t == IMPUTE_MEDIAN || t == IMPUTE_ALS))
        ++kept;
    }
    // The request is 8 bytes for each kept double: 1,000,000 rows and 3 columns ask for 24,000,000
    // bytes. It is computed in long double so that the product cannot wrap around as an integer
    // would.
    if (kept > 0)
      kibRequireMemory(
          m_alloc, 8.0L * static_cast<long double>(rows) * static_cast<long double>(kept),
          "the values of " + std::to_string(kept) + " columns of " + std::to_string(rows) + " rows to impute");
  }
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3) << "KIB Missing Values Handler: start imputing non-ALS columns";
  // The slots exist before the jobs start, so no job resizes the vector while others write into
  // it.
  ImputationColumns cols(n, m_alloc);
  std::atomic<std::size_t> next{0};
  // as many jobs as threads; those past the columns find no work
  const int jobs = std::max(1, s.m_threads);
  {
    KoltUtils::Parallel::Context ctx(3);
    for (int j = 0; j < jobs; ++j) {
      // The loop gives up its own reference right after the push, and the job frees itself on its
      // last release.
      auto* job = ImputeColumnJob::create(m_alloc, s, m_stats, cols, next, m_hasALS, isOutputCompleteResult);
      KOLT_PARALLEL_PUSH(ctx, job);
      job->release();
    }
    // The steps below read slots that the jobs fill, so the jobs must be through at this point.
    ctx.runThrows(4);
  }
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3) << "KIB Missing Values Handler: imputing non-ALS columns finished";
  const std::uint64_t rows = n ? s.m_data->getColumn(0)->size64() : 0;
  // One bit per source row, set where a DELETE column is null. Several columns may mark the same
  // row, which is then removed once: nulls at rows 2 and 5 in one column and at row 5 in another
  // remove two rows.
  KoltUtils::BitVector del(rows);
  bool anyDelete = false;
  for (const auto& c : cols) {
    if (!c || c->imputationType() != IMPUTE_DELETE) continue;
    for (std::uint64_t r : c->getNullIndex()) {
      if (r >= del.size()) del.resize(r + 1);
      del.set(r);
      anyDelete = true;
    }
  }
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3) << "KIB Missing Values Handler: start imputing ALS columns";
  // del goes along because a row marked there needs no ALS value; the statistics have a text of
  // their own for the case that no other rows were left to fill.
  if (m_hasALS)
    imputeALSColumns(s, cols, del);
  else
    m_alsStatus = ALS_NOT_NEEDED;
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3) << "KIB Missing Values Handler: imputing ALS columns finished";
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3) << "KIB Missing Values Handler: start imputing DELETE columns";
  // Rows are removed only from an output this call wrote.
  if (anyDelete && isOutputCompleteResult) {
    // The column objects keep their null counts, so the removal does not change the statistics
    // below. When imputing in place this shortens the caller's input table.
    s.m_output->removeRows(del);
    m_deletedRows = std::move(del);
  }
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3) << "KIB Missing Values Handler: imputing DELETE columns finished";
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3) << "KIB Missing Values Handler: start saving statistics";
  for (std::size_t i = 0; i < n; ++i) {
    ColumnStatistics& st = m_stats[i];
    st.nulls = cols[i]->numberOfNulls();
    double d = 0.0;
    qtk::string t;
    switch (st.type) {
      case IMPUTE_NONE: {
        // The text gives the model as the reason only when the rules came from one, the column is
        // neither ID nor response, and the model does not hold it. The size test comes first so
        // that m_columnsInModel is not read past its end.
        const bool special =
            (i == 0 && s.m_hasId) || (s.m_responseIndex >= 0 && i == static_cast<std::size_t>(s.m_responseIndex));
        if (s.m_fromModel && !special && !(i < s.m_columnsInModel.size() && s.m_columnsInModel[i]))
          st.imputedText = "NULL VALUES ARE NOT IMPUTED SINCE THE COLUMN IS NOT INCLUDED IN THE MODEL";
        else
          st.imputedText = "NULL VALUES ARE NOT IMPUTED SINCE IMPUTATION TYPE IS 'NONE'";
        break;
      }
      case IMPUTE_DELETE:
        st.imputedText = "ALL ROWS WITH NULL VALUE HAVE BEEN DELETED";
        break;
      case IMPUTE_MODE:
      case IMPUTE_SPECIFIED_CATEGORICAL_VALUE:
        if (st.attributeType == 2 && cols[i]->getImputedValue(t))
          st.imputedText.assign(t.data(), t.size());
        else if (st.attributeType == 1 && cols[i]->getImputedValue(d))
          st.imputedText = std::to_string(static_cast<long long>(std::trunc(d)));
        break;
      case IMPUTE_MEAN:
      case IMPUTE_MEDIAN:
      case IMPUTE_SPECIFIED_NUMERICAL_VALUE:
      case IMPUTE_SPECIFIED_NUMERICAL_VALUE_2:
      case IMPUTE_ALLZERO:
        // Attribute type 6 reports a whole number, cut towards zero: a mean of 2.7 is written as 2
        // and one of -2.7 as -2, while type 5 keeps 17 digits. When the column object returns
        // false the text stays empty.
        if (cols[i]->getImputedValue(d)) {
          if (st.attributeType == 5) st.imputedText = formatG17(d);
          if (st.attributeType == 6) st.imputedText = std::to_string(static_cast<long long>(std::trunc(d)));
        }
        break;
      case IMPUTE_ALS:
        // ALS gives different cells different values, so the text describes the run by its
        // iterations, cost and error instead of naming one fill value.
        if (m_alsStatus == ALS_DONE) {
          std::ostringstream os;
          os << "KIB_ALS_SPECIFIED (ITER " << m_alsIterations << ", COST " << m_alsCost << ", RMSE " << m_alsRMSE
             << ")";
          st.imputedText = os.str();
        } else if (m_alsStatus == ALS_ALL_DELETED) {
          st.imputedText =
              "ALS IS NOT PERFORMED SINCE ALL ROWS TO IMPUTE USING ALS HAVE BEEN DELETED BY "
              "COLUMN(S) SET WITH IMPUTATION TYPE 'DELETE'";
        }
        break;
      default:
        break;
    }
  }
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3) << "KIB Missing Values Handler: saving statistics finished";
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3) << "KIB Missing Values Handler: imputation finished";
}

// The index is the column's position in the data table, with ID and response columns counted.
const ColumnStatistics& MissingValueHandler::getColumnStatistics(std::size_t i) const {
  if (i >= m_stats.size())
    missingsError("internal error: index out of range when calling getColumnStatistics(), index: " + std::to_string(i) +
                  ", expected less than: " + std::to_string(m_stats.size()));
  return m_stats[i];
}

// Writes the form that ImputeModelJson reads back. The type is stored as its number here, while
// the table form stores its name. An earlier column_statistics in root is replaced; without
// statistics it becomes null, which the reader takes as a model with no columns.
void MissingValueHandler::writeModelToJson(Json::Value& root) const {
  Json::Value& arr = root["impute_model"]["column_statistics"];
  arr = Json::Value(m_stats.empty() ? Json::nullValue : Json::arrayValue);
  for (const ColumnStatistics& st : m_stats) {
    Json::Value e(Json::objectValue);
    e["COLUMN_NAME"] = st.name;
    e["NUMBER_OF_NULLS"] = static_cast<Json::UInt64>(st.nulls);
    e["IMPUTATION_TYPE"] = static_cast<int>(st.type);
    e["IMPUTED_VALUE"] = st.imputedText;
    arr.append(e);
  }
}

// A root without impute_model is an error, but a column_statistics that is not an array gives an
// empty model. An element has to hold a text name, an integral type and a text value;
// NUMBER_OF_NULLS is not read.
ImputeModelJson::ImputeModelJson(const Json::Value& root) {
  if (!root.isObject() || !root.isMember("impute_model"))
    missingsError("invalid json model, there is no member 'impute_model' in the json object.");
  const Json::Value& arr = root["impute_model"]["column_statistics"];
  if (!arr.isArray()) return;
  for (Json::ArrayIndex i = 0; i < arr.size(); ++i) {
    const Json::Value& e = arr[i];
    if (!e.isObject() || !e["COLUMN_NAME"].isString() || !e["IMPUTATION_TYPE"].isIntegral() ||
        !e["IMPUTED_VALUE"].isString())
      missingsError("invalid json model, element " + std::to_string(i) + " of 'column_statistics' is incomplete.");
    // The index is taken before the two pushes, so it points at the entry they add.
    m_index.emplace(e["COLUMN_NAME"].asString(), m_codes.size());
    m_codes.push_back(e["IMPUTATION_TYPE"].asInt());
    m_texts.push_back(e["IMPUTED_VALUE"].asString());
  }
}

// False means that the model does not know the column; code and text then stay as the caller set
// them.
bool ImputeModelJson::getImputeStatistics(const std::string& name, COLUMN_SPECIFIED_IMPUTATION_TYPE& code,
                                          std::string& text) const {
  const auto it = m_index.find(name);
  if (it == m_index.end()) return false;
  code = static_cast<COLUMN_SPECIFIED_IMPUTATION_TYPE>(m_codes[it->second]);
  text = m_texts[it->second];
  return true;
}

// Writes from firstRow on, so a caller can append to a table that already has rows. A column takes
// three rows, or more when its text is long. The keys are the column name with a suffix, and
// MissingValueHandlingImputeModel looks rules up by the same keys, so changing a suffix on one
// side makes stored models unreadable.
void MissingValueHandler::writeColumnStatistics(InternalTable* table, std::uint64_t firstRow) const {
  ColumnBase* key = table->getColumn(0);
  ColumnBase* val = table->getColumn(1);
  std::uint64_t r = firstRow;
  for (const ColumnStatistics& st : m_stats) {
    key->set(r, st.name + ".NUMBER_OF_NULLS");
    val->set(r, std::to_string(st.nulls));
    ++r;
    key->set(r, st.name + ".IMPUTATION_TYPE");
    val->set(r, std::string_view(imputationTypeName(st.type)));
    ++r;
    const std::string& t = st.imputedText;
    if (t.size() <= 5000) {
      key->set(r, st.name + ".IMPUTED_VALUE");
      val->set(r, t);
      ++r;
    } else {
      // A text over 5000 bytes is cut into pieces numbered from 1: 12000 bytes give _1 and _2 with
      // 5000 each and _3 with 2000. The strict comparison avoids an empty last piece when the
      // length is a multiple of 5000.
      for (std::size_t k = 1; 5000 * (k - 1) < t.size(); ++k) {
        key->set(r, st.name + ".IMPUTED_VALUE_" + std::to_string(k));
        val->set(r, t.substr(5000 * (k - 1), 5000));
        ++r;
      }
    }
  }
}

// Loads the key and value rows into a map once; what they say is not checked until a column is
// asked for.
MissingValueHandlingImputeModel::MissingValueHandlingImputeModel(const InternalTable* table) {
  std::string k, v;
  for (std::uint32_t r = 0; r < table->size(); ++r) {
    // k and v are reused between rows and cleared, so that text of the previous row cannot remain
    // when a cell yields none.
    k.clear();
    v.clear();
    table->getColumn(0)->get(r, k);
    table->getColumn(1)->get(r, v);
    m_rows.emplace(k, v);
  }
}

// Looks up the type and the value of a column. With neither present it returns false, so the
// caller can treat the column as not in the model; with just one of them it raises an error.
// DELETE and NONE need a value too, and writeColumnStatistics does write one for them.
bool MissingValueHandlingImputeModel::getImputeStatistics(const std::string& name,
                                                          COLUMN_SPECIFIED_IMPUTATION_TYPE& code,
                                                          std::string& text) const {
  const auto typeRow = m_rows.find(name + ".IMPUTATION_TYPE");
  auto valueRow = m_rows.find(name + ".IMPUTED_VALUE");
  std::string value;
  bool hasValue = valueRow != m_rows.end();
  if (hasValue) {
    value = valueRow->second;
  } else {
    // A long text is written over ".IMPUTED_VALUE_1", "_2", ...: join the pieces.
    for (std::size_t k = 1;; ++k) {
      const auto piece = m_rows.find(name + ".IMPUTED_VALUE_" + std::to_string(k));
      if (piece == m_rows.end()) break;
      value += piece->second;
      hasValue = true;
    }
  }
  const bool hasType = typeRow != m_rows.end();
  if (!hasType && !hasValue) return false;
  if (!hasType || !hasValue)
    missingsError("imputation statistics of column " + name +
                  " is incomplete. Please make sure both imputation type and imputed value are provided.");
  // SPECIFIED_NUMERICAL_VALUE is read back as IMPUTE_SPECIFIED_NUMERICAL_VALUE_2. Nothing is lost
  // by this, since parseFromModel, resolve and the jobs treat codes 202 and 203 alike.
  static const std::pair<const char*, COLUMN_SPECIFIED_IMPUTATION_TYPE> names[] = {
      {"NONE", IMPUTE_NONE},
      {"DELETE", IMPUTE_DELETE},
      {"MODE", IMPUTE_MODE},
      {"SPECIFIED_CATEGORICAL_VALUE", IMPUTE_SPECIFIED_CATEGORICAL_VALUE},
      {"MEAN", IMPUTE_MEAN},
      {"MEDIAN", IMPUTE_MEDIAN},
      {"SPECIFIED_NUMERICAL_VALUE", IMPUTE_SPECIFIED_NUMERICAL_VALUE_2},
      {"ALS", IMPUTE_ALS},
      {"ALLZERO", IMPUTE_ALLZERO}};
  for (const auto& [n, c] : names)
    if (typeRow->second == n) {
      code = c;
      text = value;
      return true;
    }
  missingsError("imputation type of column " + name + ": " + typeRow->second + " is unrecognizable.");
}

// Builds rules that replay a model on new data. Fill values come from the stored text and are not
// worked out again. The ID flag and the response index have to be set before this call, as both
// columns are passed over here and keep the types given for them.
void ImputeStrategy::parseFromModel(const ImputeModelBase& model, bool allowNone) {
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3) << "KIB Missing Values Handler: start parsing impute strategy from model";
  m_fromModel = true;
  // 0 makes resolve return IMPUTE_NONE for columns that the model does not hold.
  m_overall = 0;
  const std::size_t n = m_data->getColumnCount();
  m_columnsInModel.assign(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    if (i == 0 && m_hasId) continue;
    if (m_responseIndex >= 0 && i == static_cast<std::size_t>(m_responseIndex)) continue;
    const ColumnBase* col = m_data->getColumn(i);
    const std::string name = nameOf(col);
    COLUMN_SPECIFIED_IMPUTATION_TYPE code = IMPUTE_NONE;
    std::string text;
    if (!model.getImputeStatistics(name, code, text)) {
      if (!allowNone)
        missingsError("column " + name + " was not found in the model, no rules to impute missings in it.");
      continue;
    }
    SpecifiedValue v;
    COLUMN_SPECIFIED_IMPUTATION_TYPE entry = IMPUTE_NONE;
    // There is no categorical list here, so an integer column comes out as CONT_INT_NORANGE;
    // impute turns it discrete again when its rule is a category.
    const unsigned a = getAttributeType(col, nullptr);
    if (code == IMPUTE_ALS) {
      // The stored text of an ALS column only sums up the run, so it holds no value that could be
      // applied to new data.
      missingsError("column " + name + ": specified imputation type 'ALS' is not allowed.");
    } else if (code == IMPUTE_DELETE) {
      entry = IMPUTE_DELETE;
    } else if (code == IMPUTE_MODE || code == IMPUTE_SPECIFIED_CATEGORICAL_VALUE) {
      v.text = text;
      if (a == CONT_DOUBLE_NORANGE) KIB_RAISE(ERR_KIB_PREPROCESS_PARAM_CATEGORY, "COL_NUM", name);
      if (a == CONT_INT_NORANGE) {
        int k = 0;
        if (!parseInt32(text, k))
          missingsError("invalid specified string: integer column " + name + ", specified string '" + text +
                        "' can not be converted to integer.");
        v.number = k;
      }
      // A stored mode is applied as a given value; under IMPUTE_MODE it would be counted afresh
      // from the new data.
      entry = IMPUTE_SPECIFIED_CATEGORICAL_VALUE;
    } else if (code == IMPUTE_MEAN || code == IMPUTE_MEDIAN || code == IMPUTE_SPECIFIED_NUMERICAL_VALUE ||
               code == IMPUTE_SPECIFIED_NUMERICAL_VALUE_2 || code == IMPUTE_ALLZERO) {
      // strtod leaves end at the start when the text does not begin with a number, and such a text
      // is refused. "2.5" gives 2.5, which is applied as a given number whether it was a mean, a
      // median or a zero fill.
      const char* s = text.c_str();
      char* end = nullptr;
      const double d = std::strtod(s, &end);
      if (end == s)
        missingsError("numerical column " + name + ": imputed value " + text +
                      " can not be converted to a valid number.");
      if (a == DISCRETE_INT || a == DISCRETE_STRING) KIB_RAISE(ERR_KIB_PREPROCESS_PARAM_CONTINUOUS, "COL_NUM", name);
      v.number = d;
      entry = IMPUTE_SPECIFIED_NUMERICAL_VALUE_2;
    } else if (!allowNone) {
      missingsError("column " + name + ": specified imputation type 'NONE' is not allowed.");
    }
    addColumnStrategy(name, entry, v);
    // Set for an entry of type NONE too, so that the statistics give the type as the reason and
    // not the absence from the model.
    m_columnsInModel[i] = true;
  }
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3) << "KIB Missing Values Handler: parsing impute strategy from model finished";
}

namespace {

// Turns THREAD_RATIO into a thread count: 16 cores and 0.25 give 4, and a result below 1 is raised
// to 1. A ratio outside 0 to 1, NaN included, gives one thread and no error.
int mvhThreads(const InternalTable* params) {
  KibParameters<double> dp(params);
  dp.registerParameter("THREAD_RATIO", 0.0);
  const double r = dp["THREAD_RATIO"];
  return (r >= 0.0 && r <= 1.0) ? std::max(1, static_cast<int>(getSysNumsCore() * r)) : 1;
}

bool readHasId(const InternalTable* params) {
  KibParameters<int> ip(params);
  ip.registerParameter("HAS_ID", 0, new rangeChecker<int>(0, 1, true, true));
  return ip["HAS_ID"] == 1;
}

void checkNotEmpty(const InternalTable* data) {
  if (data->size64() == 0 || data->getColumnCount() == 0) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", data->getName());
}

// The handler lives in the caller's allocator.
MissingValueHandlerPtr newHandler(qtk::allocator& allocator) {
  void* mem = allocator.allocate(sizeof(MissingValueHandler), alignof(MissingValueHandler));
  return MissingValueHandlerPtr(new (mem) MissingValueHandler(allocator));
}

// Sets the caller's choices before a parser runs; parseFromModel depends on the ID flag and the
// response index being in place.
void prepareStrategy(ImputeStrategy& s, bool hasId, COLUMN_SPECIFIED_IMPUTATION_TYPE idType, int responseIndex,
                     COLUMN_SPECIFIED_IMPUTATION_TYPE responseType, int threads) {
  s.setHasId(hasId);
  s.setIdImputationType(idType);
  s.setResponseColumnIndex(responseIndex);
  s.setResponseImputationType(responseType);
  s.setThreadNumber(threads);
}

}  // namespace

// Undoes newHandler: the destructor runs first, then the block goes back to the allocator that
// owns it. That allocator must outlive the pointer.
void MissingValueHandlerDeleter::operator()(MissingValueHandler* h) const noexcept {
  if (h == nullptr) return;
  h->~MissingValueHandler();
  if (qtk::allocator* owner = qtk::allocator::owner_of(h)) owner->deallocate(h);
}

// Imputes data into output, which may be the same table, by the rules of a parameter table. An
// output left empty by DELETE is accepted here; the in-place overload adds that check.
MissingValueHandlerPtr imputeMissings(const InternalTable* data, InternalTable* output, bool hasId,
                                      COLUMN_SPECIFIED_IMPUTATION_TYPE idType, int responseIndex,
                                      COLUMN_SPECIFIED_IMPUTATION_TYPE responseType, const InternalTable* parameters,
                                      bool allowALS, bool allowNone, int threads, qtk::allocator& allocator) {
  checkNotEmpty(data);
  checkTableConsistency(data, output);
  ImputeStrategy s(data, output);
  prepareStrategy(s, hasId, idType, responseIndex, responseType, threads);
  s.parseFromParameterTable(parameters, ParameterNaming::Default, allowALS, allowNone);
  MissingValueHandlerPtr h = newHandler(allocator);
  h->impute(s, true);
  return h;
}

MissingValueHandlerPtr imputeMissings(InternalTable* data, bool hasId, COLUMN_SPECIFIED_IMPUTATION_TYPE idType,
                                      int responseIndex, COLUMN_SPECIFIED_IMPUTATION_TYPE responseType,
                                      const InternalTable* parameters, bool allowALS, bool allowNone, int threads,
                                      qtk::allocator& allocator) {
  MissingValueHandlerPtr h = imputeMissings(data, data, hasId, idType, responseIndex, responseType, parameters,
                                            allowALS, allowNone, threads, allocator);
  // The table had rows when the inner call checked it, so no rows now means that DELETE removed
  // them all.
  if (data->size64() == 0)
    missingsError("table " + nameOf(data) +
                  " is empty after applying the imputation strategy! Try to use imputation types other than "
                  "'DELETE'.");
  return h;
}

// Optional cleaning steered by NULL_VALUE_ELIMINATE. A null result means that nothing was done:
// data is null or the parameter is 0. Otherwise it builds a small parameter table of its own and
// goes through the usual parser, so imputation rows in the caller's table have no effect.
MissingValueHandlerPtr imputeMissings(InternalTable* data, const InternalTable* parameters, qtk::allocator& allocator) {
  if (data == nullptr) return nullptr;
  int mode = 0;
  {
    KibParameters<int> ip(parameters);
    ip.registerParameter("NULL_VALUE_ELIMINATE", 0, new rangeChecker<int>(0, 2, true, true));
    mode = ip["NULL_VALUE_ELIMINATE"];
  }
  if (mode == 0) return nullptr;
  const int threads = mvhThreads(parameters);
  const bool hasId = readHasId(parameters);
  // The working parameter table: value 1 is MODE_ALLZERO with every string
  // column given the empty text (so no column is categorical and integers
  // get 0), value 2 is DELETE.
  qtk::smartptr_handle<InternalTable> working;
  working.adopt(InternalTable::create("PARAMETERS"));
  const int types[4] = {KoltTypes::TYPE_STRING, KoltTypes::TYPE_INT, KoltTypes::TYPE_DOUBLE, KoltTypes::TYPE_STRING};
  const char* names[4] = {"PARAM_NAME", "INT_VALUE", "DOUBLE_VALUE", "STRING_VALUE"};
  for (int c = 0; c < 4; ++c)
    working->addColumnNoAddRef(ColumnBase::create(names[c], KoltTypes::TypeDefinition(types[c], 0)));
  std::uint64_t row = 0;
  // Appends one rule and leaves the cells without a value unset. row is captured by reference, so
  // successive calls fill successive rows.
  auto addRow = [&](const std::string& name, std::int32_t code, const std::string* text) {
    working->getColumn(0)->set(row, std::string_view(name));
    working->getColumn(1)->set(row, code);
    if (text) working->getColumn(3)->set(row, std::string_view(*text));
    ++row;
    working->resize(row);
  };
  addRow("IMPUTATION_TYPE", mode == 1 ? 3 : 5, nullptr);
  if (mode == 1) {
    const std::string empty;
    // String columns need rows of their own because overall type 3 alone would give them their
    // mode.
    for (std::size_t c = 0; c < data->getColumnCount(); ++c) {
      const ColumnBase* col = data->getColumn(c);
      if (col->getValueType() == KoltTypes::TYPE_STRING)
        addRow(nameOf(col) + "_IMPUTATION_TYPE", IMPUTE_SPECIFIED_CATEGORICAL_VALUE, &empty);
    }
  }
  // This is the two-table overload, which does not test whether rows are left, so the caller has
  // to do that.
  return imputeMissings(data, data, hasId, IMPUTE_NONE, -1, IMPUTE_NONE, working.get(), true, true, threads, allocator);
}

// Works as the parameter table form does, with the rules taken from a model. model is dereferenced
// without a test, so it may not be null.
MissingValueHandlerPtr imputeMissingsWithModel(const InternalTable* data, InternalTable* output, bool hasId,
                                               COLUMN_SPECIFIED_IMPUTATION_TYPE idType, int responseIndex,
                                               COLUMN_SPECIFIED_IMPUTATION_TYPE responseType,
                                               const ImputeModelBase* model, bool allowNone, int threads,
                                               qtk::allocator& allocator) {
  checkNotEmpty(data);
  checkTableConsistency(data, output);
  ImputeStrategy s(data, output);
  prepareStrategy(s, hasId, idType, responseIndex, responseType, threads);
  s.parseFromModel(*model, allowNone);
  MissingValueHandlerPtr h = newHandler(allocator);
  h->impute(s, true);
  return h;
}

void KIBMissingValueHandlingWithModelDriverPop::execute() {
  // Declared before the handler, whose memory comes from this allocator, so that the handler is
  // destroyed first.
  KIBSubAllocator sub("KIB_MISSING_VALUE_HANDLING");
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3) << "KIB Missing Value Handling with Model: enter execute()";
  // One verifier serves all five tables: setRegExp swaps the pattern before the next verify.
  // "SIdS" matches the name, integer, double and text cells that firstRow reads.
  TableVerifier v("[IdS]+");
  v.verify(m_data);
  v.setRegExp("SS");
  v.verify(m_model);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("[IdS]+");
  v.verify(m_result);
  v.setRegExp("SS");
  v.verify(m_statistics);
  checkNotEmpty(m_data);
  impl_kib::checkNulls(m_model);
  const int threads = mvhThreads(m_params);
  const bool hasId = readHasId(m_params);
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3)
      << "KIB Missing Value Handling with Model: checking table type and reading parameters finished.";
  MissingValueHandlingImputeModel model(m_model);
  MissingValueHandlerPtr h =
      imputeMissingsWithModel(m_data, m_result, hasId, IMPUTE_NONE, -1, IMPUTE_NONE, &model, true, threads, sub.get());
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3)
      << "KIB Missing Value Handling with Model: imputing missing values finished.";
  // Starting at the table's present size keeps the rows already there.
  h->writeColumnStatistics(m_statistics, m_statistics->size64());
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3)
      << "KIB Missing Value Handling with Model: writing statistics table finished.";
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3) << "KIB Missing Value Handling with Model: execute() finished";
}

// Imputes by the parameter table, with ALS and NONE both allowed, and appends its statistics in
// the key and value form that the driver above takes as a model.
void KIBMissingValueHandlingDriverPop::execute() {
  KIBSubAllocator sub("KIB_MISSING_VALUE_HANDLING");
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3) << "KIB Missing Value Handling: enter execute()";
  TableVerifier v("[IdS]+");
  v.verify(m_data);
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("[IdS]+");
  v.verify(m_result);
  v.setRegExp("SS");
  v.verify(m_statistics);
  checkNotEmpty(m_data);
  const int threads = mvhThreads(m_params);
  const bool hasId = readHasId(m_params);
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3)
      << "KIB Missing Value Handling: checking table type and reading parameters finished.";
  MissingValueHandlerPtr h =
      imputeMissings(m_data, m_result, hasId, IMPUTE_NONE, -1, IMPUTE_NONE, m_params, true, true, threads, sub.get());
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3) << "KIB Missing Value Handling: imputing missing values finished.";
  h->writeColumnStatistics(m_statistics, m_statistics->size64());
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3) << "KIB Missing Value Handling: writing statistics table finished.";
  KIB_TRACE(TRACE_KIB_MISSINGS_HANDLER, 3) << "KIB Missing Value Handling: execute() finished";
}

// Differs from the two drivers above in three ways: it uses the backward compatible parameter
// naming, it can work out fill values without writing a result table, and its statistics table has
// three columns, written from row 0, and lists just the handled columns that had nulls.
void KIBImputationDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_SUBSTITUTE_MISSINGS, 3) << "KIBImputationDriverPop: begin of execute()";
  KIBSubAllocator sub("KIB_Handling_Missing_Values");
  TableVerifier v("[IdS]+");
  v.verify(m_data);
  v.verify(m_result);
  // An empty table is no refusal here: with nothing to impute the call
  // succeeds, and a column that needs a mean or a mode fails as all nulls.
  if (m_data->getColumnCount() != m_result->getColumnCount()) {
    KIB_TRACE(TRACE_KIB_SUBSTITUTE_MISSINGS, 1) << "input table and result table have different number of columns";
    const std::string a = m_data->getName().empty() ? "InputDataTable" : nameOf(m_data);
    const std::string b = m_result->getName().empty() ? "OutputDataTable" : nameOf(m_result);
    KIB_RAISE(ERR_KIB_PREPROCESS_TAB_NO_MATCH, "TAB", a, "TAB", b, "APPEND", "they must have same number of columns!");
  }
  // Column types are not compared: the result's columns take the data's
  // values and the imputed ones as their types convert them (a value that
  // does not convert, such as a text into a number column, fails).
  v.setRegExp("SIdS");
  v.verify(m_params);
  v.setRegExp("SSI");
  v.verify(m_statistics);
  KibParameters<int> ip(m_params);
  ip.registerParameter("IS_OUTPUT_COMPLETE_RESULT", 1, new rangeChecker<int>(0, 1, true, true));
  const bool complete = ip["IS_OUTPUT_COMPLETE_RESULT"] != 0;
  int threads = 1;
  // The row is looked up first because a registered parameter with a default does not show whether
  // the caller set it. THREAD_RATIO, when present, takes precedence over THREAD_NUMBER, and a
  // ratio outside 0 to 1 leaves one thread.
  if (firstRow(m_params, "THREAD_RATIO").found) {
    KibParameters<double> dp(m_params);
    dp.registerParameter("THREAD_RATIO", 0.0);
    const double r = dp["THREAD_RATIO"];
    if (r >= 0.0 && r <= 1.0) threads = std::max(1, static_cast<int>(getSysNumsCore() * r));
  } else {
    ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
    threads = ip["THREAD_NUMBER"];
  }
  ip.registerParameter("HAS_ID", 0, new rangeChecker<int>(0, 1, true, true));
  const bool hasId = ip["HAS_ID"] == 1;
  KIB_TRACE(TRACE_KIB_SUBSTITUTE_MISSINGS, 3)
      << "KIBImputationDriverPop: checking table type and reading parameters finished.";
  KIB_TRACE(TRACE_KIB_SUBSTITUTE_MISSINGS, 3) << "KIBImputationDriverPop: start imputing columns";
  ImputeStrategy s(m_data, m_result);
  prepareStrategy(s, hasId, IMPUTE_NONE, -1, IMPUTE_NONE, threads);
  s.parseFromParameterTable(m_params, ParameterNaming::BackwardCompatible, true, true);
  MissingValueHandler h(sub.get());
  // A column without nulls gets no row in the statistics below, so its mean or median goes
  // unreported and its cells need not be checked for non-finite values.
  h.reportFillValuesOfColumnsWithNullsOnly();
  h.impute(s, complete);
  KIB_TRACE(TRACE_KIB_SUBSTITUTE_MISSINGS, 3) << "KIBImputationDriverPop: imputing columns finished";
  KIB_TRACE(TRACE_KIB_SUBSTITUTE_MISSINGS, 3) << "KIBImputationDriverPop: start writing statistics table";
  std::uint64_t row = 0;
  for (const ColumnStatistics& st : h.statistics()) {
    // Columns passed over here take no row, so row counts the lines written and may fall behind
    // the column's position.
    if (st.type == IMPUTE_NONE || st.nulls == 0) continue;
    m_statistics->getColumn(0)->set(row, st.name);
    m_statistics->getColumn(1)->set(row, st.imputedText);
    m_statistics->getColumn(2)->set(row, static_cast<std::int32_t>(st.nulls));
    ++row;
  }
  KIB_TRACE(TRACE_KIB_SUBSTITUTE_MISSINGS, 3) << "KIBImputationDriverPop: writing statistics table finished.";
  KIB_TRACE(TRACE_KIB_SUBSTITUTE_MISSINGS, 3) << "KIBImputationDriverPop: end of execute()";
}

}  // namespace MVH
}  // namespace ZFN_KIB
