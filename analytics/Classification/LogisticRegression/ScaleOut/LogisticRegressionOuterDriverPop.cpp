/*
 * Fits an elastic-net logistic regression by calling SQL procedures that work on each partition
 * and adding up their partial results here. Sums and counts give the means, a second call the
 * deviations, and after the partitions have standardised their states an accelerated proximal
 * gradient loop sends coefficients out and gets loss and gradient sums back. Vectors travel as
 * one-row temporary tables, and a mapping table tells the later calls which state belongs to which
 * partition. The run object owns connection, tables and cleanup, so an exception at a later step
 * still releases them.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegression/ScaleOut/LogisticRegressionOuterDriverPop.h"

#include <cmath>
#include <numeric>

#include <EAPI/EAPI.h>
#include <Execution/Context.h>
#include <KoltAPI/KoltAPI.h>
#include <KoltTypes/KoltTypes.h>
#include <System/Environment.h>
#include <session/SessionContext.h>

#include "Classification/LogisticRegression/KIBLREnetRegularizer.h"
#include "Classification/LogisticRegression/LogROptions.h"
#include "Classification/LogisticRegression/ScaleOut/PGDState.h"
#include "services/kibDefines.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

constexpr const char* kMappingTable = "MAPPING_PARTITION_STATE_ID";
constexpr const char* kMeanTable = "PARAM_TABLE_MEAN";
constexpr const char* kStdTable = "PARAM_TABLE_STD";
constexpr const char* kFvalGradTable = "PARAM_TABLE_FVAL_GRAD";
constexpr const char* kFvalTable = "PARAM_TABLE_FVAL";
constexpr const char* kGradTable = "PARAM_TABLE_GRAD";

[[noreturn]] void scaleOutError(const std::string& msg) { KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", msg); }

// Accepts ASCII letters and underscore first, then also digits, # and $. Case is kept, so Ab stays
// Ab once quoted.
bool soPlainIdentifier(const std::string& s) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (s.empty() || !letter(s[0])) return false;
  for (const char c : s)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '#' && c != '$') return false;
  return true;
}

// A one-row table of doubles named prefix0, prefix1, ...
InternalTable* soRowTable(const std::string& name, const char* prefix, const qtk::vector<double>& values) {
  InternalTable* t = InternalTable::create(name + "_Internal");
  for (std::size_t j = 0; j < values.size(); ++j) {
    ColumnBase* c = ColumnBase::create(std::string(prefix) + std::to_string(j),
                                       KoltTypes::TypeDefinition(KoltTypes::TYPE_DOUBLE, 0));
    c->set(0, values[j]);
    t->addColumnNoAddRef(c);
  }
  t->resize(1);
  return t;
}

double soColumnSum(const InternalTable* t, std::size_t col) {
  double s = 0;
  for (std::uint64_t r = 0; r < t->size64(); ++r) {
    double v = 0;
    if (!t->getColumn(col)->get(r, v)) scaleOutError("a partition answered with a missing value");
    s += v;
  }
  return s;
}

double soNorm(const qtk::vector<double>& a, const qtk::vector<double>& b, double scale) {
  double s = 0;
  for (std::size_t j = 0; j < a.size(); ++j) s += (scale * (a[j] - b[j])) * (scale * (a[j] - b[j]));
  return std::sqrt(s);
}

double soL1(const qtk::vector<double>& x) {
  double s = 0;
  for (std::size_t j = 1; j < x.size(); ++j) s += std::abs(x[j]);
  return s;
}

// Returns the squared length without a root. Like soL1 it starts at index 1, because the intercept
// is not penalised.
double soL2(const qtk::vector<double>& x) {
  double s = 0;
  for (std::size_t j = 1; j < x.size(); ++j) s += x[j] * x[j];
  return s;
}

}  // namespace

// One run's connection, calls and temporary tables; an unfinished run deletes
// its partition states and drops its tables when it ends.
class LogisticRegression_Outer_DriverPop::Run {
public:
  Run(std::string dataSchemaRaw, std::string dataSchemaQuoted)
      : m_schema(std::move(dataSchemaRaw)), m_schemaQuoted(std::move(dataSchemaQuoted)) {
    Execution::Context& context = Execution::Context::createSelf();
    EAPI::DriverManager& dm = EAPI::DriverManager::getInstance();
    if (System::Environment::getExecutable(true) == "zdbindexserver")
      m_connection =
          dm.getConnection(18, context, session::SessionContextFunctions::getCurrentSessionContext()->getUserNamePtr());
    else
      m_connection = dm.getConnection(18, context);
  }
  ~Run() {
    // The delete call takes the mapping table as an argument, so it comes before the tables are
    // dropped. Exceptions are swallowed because a destructor may run while another one is
    // unwinding; each table has its own try, so one failure does not keep the rest.
    if (!m_finished && m_partitionArgs.size() == 2 && m_mappingMade) {
      try {
        call("KIB_SCALEOUT_POC_DELETE_STATE", m_partitionArgs, false);
      } catch (...) {
      }
    }
    for (const auto& name : m_temps) {
      try {
        KoltAPI::KoltApiAdmin admin;
        admin.setIndexName(m_schema, name);
        admin.deleteIndex(false, true, false, false);
      } catch (...) {
      }
    }
  }

  // CALL _SYS_ZFN.<proc>(<args>, ?) per partition of the first argument.
  TableRef call(const char* procedure, const std::vector<std::string>& args, bool wantResult) {
    // The arguments become part of the SQL text, so they must be names that went through
    // quoteIdentifier. The trailing ? stands for the output table; without wantResult the returned
    // handle stays empty.
    std::string text = std::string("CALL _SYS_ZFN.") + procedure + "(";
    for (const auto& a : args) text += a + ", ";
    text += "?) WITH HINT(PARALLEL_BY_PARAMETER_PARTITIONS(p1))";
    Execution::Context& context = Execution::Context::createSelf();
    EAPI::CallableStatementHandle stmt = m_connection.prepareCall(context, text);
    stmt.executeUpdate(context);
    TableRef result;
    if (wantResult) result.adopt(stmt.getResultSet().getResultAsITab());
    return result;
  }
  std::string temp(const char* name, InternalTable* table) {
    // Takes ownership of the table, so it is released even if create fails. The name is recorded
    // after create succeeds, which keeps the destructor from dropping a table this run did not
    // make.
    TableRef owned;
    owned.adopt(table);
    KoltAPI::KoltApiTempTableCreateBase creator(m_schema, name, "");
    creator.setInternalTable(owned.get());
    creator.setCommunicationMethod(0);
    creator.create();
    m_temps.emplace_back(name);
    return m_schemaQuoted + "." + quoteIdentifier(name, "table");
  }
  void drop(const char* name) {
    KoltAPI::KoltApiAdmin admin;
    admin.setIndexName(m_schema, name);
    admin.deleteIndex(false, false, false, false);
    // Forgotten after the deletion went through; if that throws, the destructor tries again.
    m_temps.erase(std::remove(m_temps.begin(), m_temps.end(), std::string(name)), m_temps.end());
  }
  void setPartitionArgs(std::vector<std::string> args) {
    m_partitionArgs = std::move(args);
    m_mappingMade = true;
  }
  void finish() {
    // m_finished is set after the call, so a failed deletion is reported to the caller and tried
    // once more by the destructor.
    call("KIB_SCALEOUT_POC_DELETE_STATE", m_partitionArgs, false);
    m_finished = true;
  }

private:
  std::string m_schema, m_schemaQuoted;
  EAPI::ConnectionHandle m_connection;
  std::vector<std::string> m_temps;
  std::vector<std::string> m_partitionArgs;
  bool m_mappingMade = false;
  bool m_finished = false;
};

LogisticRegression_Outer_DriverPop::LogisticRegression_Outer_DriverPop(std::string partitionSchema,
                                                                       std::string dataSchema, std::string paramSchema,
                                                                       std::string partitionTable,
                                                                       std::string dataTable, std::string paramTable,
                                                                       InternalTable* result, InternalTable* statistic)
    : m_partitionSchema(std::move(partitionSchema)),
      m_dataSchema(std::move(dataSchema)),
      m_paramSchema(std::move(paramSchema)),
      m_partitionTable(std::move(partitionTable)),
      m_dataTable(std::move(dataTable)),
      m_paramTable(std::move(paramTable)),
      m_result(result),
      m_statistic(statistic) {}

// Turns a plain or an already quoted name into a quoted SQL identifier, raising on anything else.
// The raw name is extracted first and its quotes doubled again, so no input can end the identifier
// early.
std::string LogisticRegression_Outer_DriverPop::quoteIdentifier(const std::string& name, const char* argument) {
  std::string raw;
  if (soPlainIdentifier(name)) {
    raw = name;
  } else {
    bool ok = name.size() >= 3 && name.front() == '"' && name.back() == '"';
    for (std::size_t i = 1; ok && i + 1 < name.size(); ++i) {
      if (name[i] != '"') {
        raw += name[i];
      } else if (i + 2 < name.size() && name[i + 1] == '"') {
        raw += '"';
        ++i;
      } else {
        ok = false;
      }
    }
    if (!ok) KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", std::string(argument) + " is not a valid identifier: " + name);
  }
  std::string quoted = "\"";
  for (const char c : raw) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

namespace {
// The name a checked identifier denotes (quotes removed).
std::string soRawName(const std::string& name) {
  // Expects a name that quoteIdentifier has accepted, so each inner quote has a twin to skip. The
  // administration calls take this raw form, the SQL text the quoted one.
  if (soPlainIdentifier(name)) return name;
  std::string raw;
  for (std::size_t i = 1; i + 1 < name.size(); ++i) {
    raw += name[i];
    if (name[i] == '"') ++i;
  }
  return raw;
}
}  // namespace

void LogisticRegression_Outer_DriverPop::threshold(const qtk::vector<double>& z, double t, std::size_t n,
                                                   qtk::vector<double>& out) {
  // Soft threshold: with t = 0.5 the values 2, -0.2 and -2 become 1.5, 0 and -1.5, while entry 0,
  // the intercept, is copied unshrunk. out is cleared first, so it must not be the same vector as
  // z.
  out.assign(n, 0.0);
  if (n == 0) return;
  out[0] = z[0];
  for (std::size_t i = 1; i < n; ++i) out[i] = z[i] - t > 0 ? z[i] - t : (z[i] + t < 0 ? z[i] + t : 0.0);
}

void LogisticRegression_Outer_DriverPop::execute() {
  // Every name is checked before the first statement.
  const std::string partition = quoteIdentifier(m_partitionSchema, "PARTITION_TAB_SCHEMA") + "." +
                                quoteIdentifier(m_partitionTable, "PARTITION_TAB_NAME");
  const std::string dataSchemaQuoted = quoteIdentifier(m_dataSchema, "DATA_TAB_SCHEMA");
  const std::string data = dataSchemaQuoted + "." + quoteIdentifier(m_dataTable, "DATA_TAB_NAME");
  const std::string param =
      quoteIdentifier(m_paramSchema, "PARAM_TAB_SCHEMA") + "." + quoteIdentifier(m_paramTable, "PARAM_TAB_NAME");
  KIBSubAllocator sub("KIBLogisticRegressionOuterDriverPop_Allocator");
  // the means and deviations are the record's, in its allocator for the run
  struct Release {
    LogisticRegression_Outer_DriverPop& self;
    ~Release() {
      self.m_means = qtk::vector<double>();
      self.m_stds = qtk::vector<double>();
    }
  } release{*this};
  Run run(soRawName(m_dataSchema), dataSchemaQuoted);

  // Sums and counts; the states exist from here on.
  TableRef sums = run.call("KIB_SCALEOUT_POC_SUM_COUNT", {data, param}, true);
  const std::size_t k = sums->getColumnCount();
  if (k < 8 || sums->size64() == 0) scaleOutError("the sum-and-count step returned no usable result");
  // Each row holds partition id, state id, p column sums, the row count and five parameters. With
  // k = 11 there are p = 3 sums in columns 2 to 4, the count in column 5 and the parameters in 6
  // to 10, read from the first row.
  const std::size_t p = k - 8;
  {
    InternalTable* mapping = InternalTable::create(std::string(kMappingTable) + "_Internal");
    ColumnBase* c0 = ColumnBase::create("PARTITION_ID", KoltTypes::TypeDefinition(KoltTypes::TYPE_STRING, 0));
    ColumnBase* c1 = ColumnBase::create("STATE_ID", KoltTypes::TypeDefinition(KoltTypes::TYPE_STRING, 0));
    std::string s;
    for (std::uint64_t r = 0; r < sums->size64(); ++r) {
      sums->getColumn(0)->get(r, s);
      c0->set(r, s);
      sums->getColumn(1)->get(r, s);
      c1->set(r, s);
    }
    mapping->addColumnNoAddRef(c0);
    mapping->addColumnNoAddRef(c1);
    mapping->resize(sums->size64());
    run.setPartitionArgs({partition, run.temp(kMappingTable, mapping)});
  }
  const std::string mappingArg = dataSchemaQuoted + "." + quoteIdentifier(kMappingTable, "table");
  const double N = soColumnSum(sums.get(), k - 6);
  // One row is a fit (its deviations are not numbers, so nothing is
  // standardised); no row at all has no mean.
  if (!(N >= 1)) scaleOutError("the data table has no rows");
  // the means and deviations, then the optimiser's seven coefficient vectors
  kibRequireMemory(sub, 8.0L * (2.0L * p + 7.0L * (p + 1)), "the coefficients of a scale-out logistic regression");
  const qtk::stl_allocator<double> in(sub.get());
  m_means = qtk::vector<double>(p, 0.0, in);
  for (std::size_t j = 0; j < p; ++j) m_means[j] = soColumnSum(sums.get(), j + 2) / N;
  double lambda = 0, alpha = 0, epsilon = 0;
  std::int32_t iterations = 0;
  std::string colNames;
  sums->getColumn(k - 5)->get(0, lambda);
  sums->getColumn(k - 4)->get(0, alpha);
  sums->getColumn(k - 3)->get(0, iterations);
  sums->getColumn(k - 2)->get(0, epsilon);
  sums->getColumn(k - 1)->get(0, colNames);
  const std::string meanArg = run.temp(kMeanTable, soRowTable(kMeanTable, "MEAN_", m_means));

  // Deviations, then the states standardise themselves.
  TableRef variance = run.call("KIB_SCALEOUT_POC_STD", {partition, mappingArg, meanArg}, true);
  // The variance table has one leading column and p sums, so its width p + 1 is also the number of
  // coefficients with the intercept.
  const std::size_t n = variance->getColumnCount();
  if (n != p + 1)
    scaleOutError(std::string("the variance step returned ") + std::to_string(n) + " columns, " +
                  std::to_string(p + 1) + " expected");
  m_stds = qtk::vector<double>(p, 0.0, in);
  // Sample deviation over all partitions: squared deviations summing to 18 over 3 rows give
  // sqrt(18 / 2) = 3.
  for (std::size_t j = 0; j < p; ++j) m_stds[j] = std::sqrt(soColumnSum(variance.get(), j + 1) / (N - 1));
  const std::string stdArg = run.temp(kStdTable, soRowTable(kStdTable, "STD_", m_stds));
  run.call("KIB_SCALEOUT_POC_STANDARDIZE", {partition, mappingArg, meanArg, stdArg}, false);

  // Accelerated proximal gradient over the summed partial results.
  qtk::vector<double> x(n, 0.0, in), xPrev(n, 0.0, in), y(n, 0.0, in), G(n, 0.0, in), z(n, 0.0, in), d(n, 0.0, in),
      g(n, 0.0, in);
  double L = 1.0, rho = 1.1, t = 1.0;
  std::int64_t restartAt = 0, spacing = 2, calls = 0;
  // Splits the penalty into a ridge and an absolute-value weight: lambda 0.1 with alpha 0.3 gives
  // mu = 0.07 and la = 0.03.
  const double mu = (1.0 - alpha) * lambda, la = lambda * alpha;
  // Sends the point out as a temporary table and drops it afterwards, so the next call can reuse
  // the name. The units differ: the returned loss is still the sum over all rows, which callers
  // divide by N, while grad is already divided.
  auto evaluate = [&](const char* table, const char* procedure, const qtk::vector<double>& at, bool gradient,
                      qtk::vector<double>* grad) {
    ++calls;
    const std::string arg = run.temp(table, soRowTable(table, "COEFF_", at));
    TableRef r = run.call(procedure, {partition, mappingArg, arg}, true);
    run.drop(table);
    const double f = soColumnSum(r.get(), 1);
    if (gradient) {
      if (r->getColumnCount() != n + 2) scaleOutError("the gradient step returned a result of the wrong width");
      for (std::size_t j = 0; j < n; ++j) (*grad)[j] = soColumnSum(r.get(), j + 2) / N;
    }
    if (!std::isfinite(f)) scaleOutError("the objective is not a finite number");
    return f;
  };
  // One proximal step of length 1 / L. It overwrites the shared scratch vector z, so neither from
  // nor to may be z.
  auto step = [&](const qtk::vector<double>& from, const qtk::vector<double>& grad, qtk::vector<double>& to) {
    for (std::size_t j = 0; j < n; ++j) z[j] = from[j] - grad[j] / L;
    threshold(z, la / L, n, to);
  };
  for (std::int64_t i = 0; i < iterations; ++i) {
    kibPollCancel();
    const double fy = evaluate(kFvalGradTable, "KIB_SCALEOUT_POC_FVAL_GRAD", y, true, &G) / N + 0.5 * mu * soL2(y);
    for (std::size_t j = 1; j < n; ++j) G[j] += mu * y[j];
    xPrev = x;
    step(y, G, x);
    // On iterations 1, 11, 21 and so on the step length is tested: the objective F at x must not
    // exceed the quadratic bound Q built at y. Otherwise L grows by a tenth, which shortens the
    // step, and x is recomputed from the same y and G. The trial limit ends the search when the
    // bound is not met.
    const bool searched = i % 10 == 1;
    if (searched) {
      for (int trial = 0;; ++trial) {
        const double F =
            evaluate(kFvalTable, "KIB_SCALEOUT_POC_FVAL", x, false, nullptr) / N + la * soL1(x) + 0.5 * mu * soL2(x);
        double Q = fy + la * soL1(x);
        for (std::size_t j = 0; j < n; ++j) Q += G[j] * (x[j] - y[j]) + L / 2.0 * (x[j] - y[j]) * (x[j] - y[j]);
        if (F <= Q || trial >= LOGR::kProximalBacktrackLimit) break;
        L *= 1.1;
        step(y, G, x);
      }
    }
    bool stop = soNorm(x, y, L) < epsilon;
    // On iterations 1, 101 and so on the test is repeated at x itself with a fresh gradient: if
    // another step from x would hardly move it, the fit is done even though y is still moving.
    if (i % 100 == 1) {
      evaluate(kGradTable, "KIB_SCALEOUT_POC_FVAL_GRAD", x, true, &g);
      for (std::size_t j = 1; j < n; ++j) g[j] += mu * x[j];
      step(x, g, d);
      stop = stop || soNorm(d, x, L) < epsilon;
    }
    if (stop) break;
    // Lowering L after a search lets later steps grow longer again.
    if (searched) L /= rho;
    // Momentum weight: from t = 1 the first factor is 0, so y equals x; t then becomes 1.618 and
    // the next factor is about 0.28.
    const double tNew = (1.0 + std::sqrt(1.0 + 4.0 * t * t)) / 2.0;
    for (std::size_t j = 0; j < n; ++j) y[j] = x[j] + ((t - 1.0) / tNew) * (x[j] - xPrev[j]);
    t = tNew;
    // A positive v means the last move went uphill, so the iterate returns to xPrev and the
    // momentum starts over. The wait doubles each time: a restart at i = 3 sets spacing to 4, and
    // the next can come at i = 8. rho moves towards 1 (1.1, then 1.08), so L is lowered less
    // afterwards.
    if (restartAt + spacing < i) {
      double v = la * (soL1(x) - soL1(xPrev));
      for (std::size_t j = 0; j < n; ++j) v += G[j] * (x[j] - xPrev[j]);
      if (v > 0) {
        spacing *= 2;
        rho = 0.8 * rho + 0.2;
        x = xPrev;
        y = xPrev;
        restartAt = i;
        t = 1.0;
      }
    }
  }

  // Back to the scale of the data.
  double a = 0;
  // Undoes the standardisation: x = 1.5 with mean 4 and deviation 2 becomes 0.75 and takes 3 off
  // the intercept. The shift must be added up before x is divided. Columns without a positive
  // deviation keep their coefficient.
  for (std::size_t j = 1; j < n; ++j) {
    if (!(m_stds[j - 1] > 0)) continue;
    a += m_means[j - 1] * x[j] / m_stds[j - 1];
    x[j] /= m_stds[j - 1];
  }
  x[0] -= a;
  const std::vector<std::string> names = splitFeatureNames(colNames);
  m_result->resize(n);
  for (std::size_t c = 0; c < m_result->getColumnCount(); ++c) m_result->getColumn(c)->resize(n);
  m_result->getColumn(0)->set(0, std::string(LOGR::INTERCEPT));
  m_result->getColumn(1)->set(0, x[0]);
  for (std::size_t j = 1; j < n; ++j) {
    m_result->getColumn(0)->set(j, j - 1 < names.size() ? names[j - 1] : std::string());
    m_result->getColumn(1)->set(j, x[j]);
  }
  m_statistic->resize(1);
  for (std::size_t c = 0; c < m_statistic->getColumnCount(); ++c) m_statistic->getColumn(c)->resize(1);
  m_statistic->getColumn(0)->set(0, std::string("iter"));
  // The figure counts evaluate calls, search trials and extra gradient checks included, so it can
  // exceed the number of loop iterations.
  m_statistic->getColumn(1)->set(0, std::to_string(calls));
  // Comes last, since the states are needed until the fit ends and an error here should still
  // reach the caller.
  run.finish();
}

}  // namespace ZFN_KIB
