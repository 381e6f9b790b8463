/*
 * Trains a logistic regression whose rows stay with the workers: the coordinator sends a step name
 * and a JSON request through two one-row tables and adds up the partial results in the answers.
 * execute() runs the steps in a fixed order: init, variance, standardize, the optimiser's steps,
 * finalize. The optimiser works here on standardized columns and asks the workers for losses and
 * gradients. writeResults then turns the coefficients back to the original scale with the means
 * and deviations kept from the first steps.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/LogisticRegression/ScaleOut/LogRScaleOutControl.h"

#include <algorithm>
#include <cmath>
#include <span>

#include <KoltCommonObjects/InternalTable.h>

#include "Classification/LogisticRegression/KIBLREnetRegularizer.h"
#include "Classification/LogisticRegression/LogROptions.h"
#include "Classification/LogisticRegression/ScaleOut/LogRHelper.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "Utilities/Optimization/Solver.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {
namespace LogR {

using KoltCommonObjects::InternalTable;

namespace {

[[noreturn]] void controlError(const std::string& msg) { KIB_RAISE(ERR_KIB_KWIPO_LOGR, "MSG", msg); }

// Makes the table exactly one row, so nothing of the previous step remains. textFirst must match
// the type of column 0: text in the control table, integer in the input table.
void setRow0(InternalTable* t, std::int32_t i, const std::string& s, bool textFirst, const std::string& first = {}) {
  t->resize(1);
  for (std::size_t c = 0; c < t->getColumnCount(); ++c) t->getColumn(c)->resize(1);
  if (textFirst)
    t->getColumn(0)->set(0, first);
  else
    t->getColumn(0)->set(0, i);
  t->getColumn(1)->set(0, s);
}

// Starts at 1 because the intercept, element 0, is not penalised; controlL2 skips it for the same
// reason.
double controlL1(std::span<const double> b) {
  double s = 0;
  for (std::size_t j = 1; j < b.size(); ++j) s += std::abs(b[j]);
  return s;
}

double controlL2(std::span<const double> b) {
  double s = 0;
  for (std::size_t j = 1; j < b.size(); ++j) s += b[j] * b[j];
  return s;
}

std::string coefficientRequest(const char* member, std::span<const double> b) {
  Json::Value v(Json::objectValue);
  v[member] = Helper::vectorValue(b);
  return ModelTextWriter::writeCompactJson(v);
}

// Sum of a real member over the answers.
double answerSum(const std::vector<std::string>& answers, const char* member) {
  double s = 0;
  for (const auto& a : answers) {
    Json::Value v;
    Helper::parseJsonModel(a, v);
    // A missing member reads as null and is refused here, so a worker that leaves it out cannot
    // silently change the sum.
    if (!v[member].isNumeric()) controlError("parse model failed");
    s += v[member].asDouble();
  }
  return s;
}

// Element-wise sum of a vector member over the answers (length n).
qtk::vector<double> answerVectorSum(const std::vector<std::string>& answers, const char* member, std::size_t n,
                                    qtk::allocator& allocator) {
  qtk::vector<double> s(n, 0.0, qtk::stl_allocator<double>(allocator));
  for (const auto& a : answers) {
    Json::Value v;
    Helper::parseJsonModel(a, v);
    const std::vector<double> part = Helper::readVector(v, member);
    if (part.size() != n) controlError("parse model failed");
    for (std::size_t j = 0; j < n; ++j) s[j] += part[j];
  }
  return s;
}

}  // namespace

// The objective of the quasi-Newton method, evaluated by the workers: the
// mean loss plus the ridge part; the gradient step reuses the probabilities of
// the last objective step.
class LogR_ObjectiveFunction {
public:
  explicit LogR_ObjectiveFunction(LogRScaleOutControl& control) : m_control(control) {}
  // The loss is averaged over the rows of all workers before the ridge part is added. With lambda
  // 2 and alpha 0.25, mu is 1.5 and the ridge part is 0.75 times the sum of squares.
  void updateObjective(State& s) {
    kibPollCancel();
    const auto answers = m_control.step("objective", coefficientRequest("COEFFICIENT", s.point));
    const double mu = (1.0 - m_control.alpha()) * m_control.lambda();
    s.value = answerSum(answers, "PARTIAL_OBJ") / m_control.totalRows() + 0.5 * mu * controlL2(s.point);
    if (!std::isfinite(s.value)) controlError("the objective is not a finite number");
  }
  // The request is empty and carries no point, so this must follow updateObjective for the same
  // s.point, with no other step between them.
  int updateGradient(State& s) {
    const auto answers = m_control.step("gradient", "");
    const double mu = (1.0 - m_control.alpha()) * m_control.lambda();
    const qtk::vector<double> sum = answerVectorSum(answers, "PARTIAL_GRAD", s.point.size(), m_control.allocator());
    s.gradient.assign(sum.begin(), sum.end());
    for (std::size_t j = 0; j < s.gradient.size(); ++j)
      s.gradient[j] = s.gradient[j] / m_control.totalRows() + (j > 0 ? mu * s.point[j] : 0.0);
    return 0;
  }

private:
  LogRScaleOutControl& m_control;
};

LogRScaleOutControl::LogRScaleOutControl(const ZFNBase& base, const InternalTable* config, const InternalTable* params,
                                         InternalTable* model, InternalTable* statistic)
    : m_base(base),
      m_config(config),
      m_params(params),
      m_model(model),
      m_statistic(statistic),
      m_cycle(base, &ZFN_KIB__ERR_KIB_KWIPO_LOGR, ", ") {}

void LogRScaleOutControl::threshold(const qtk::vector<double>& in, double t, std::size_t n, qtk::vector<double>& out) {
  out.assign(n, 0.0);
  if (n == 0) return;
  out[0] = in[0];
  for (std::size_t i = 1; i < n; ++i) out[i] = in[i] - t > 0 ? in[i] - t : (in[i] + t < 0 ? in[i] + t : 0.0);
}

// One round trip: fill both request tables, empty the output, run the step and copy the answers
// out. The copy is needed because the next call empties the output again. With last set, the cycle
// is ended through finish().
std::vector<std::string> LogRScaleOutControl::step(const std::string& name, const std::string& request, bool last) {
  setRow0(m_control.get(), 0, name, true, std::string(m_cycle.runId()));
  setRow0(m_input.get(), 0, request, false);
  m_output->resize(0);
  if (last)
    m_cycle.finish();
  else
    m_cycle.step();
  std::vector<std::string> answers;
  for (std::uint64_t r = 0; r < m_output->size64(); ++r) {
    std::string s;
    m_output->getColumn(1)->get(r, s);
    answers.push_back(std::move(s));
  }
  return answers;
}

// Rows with other keys are ignored and a repeated key keeps its last row. All four names must end
// up non-empty before the cycle is started.
void LogRScaleOutControl::readConfiguration() {
  if (m_config->getColumnCount() < 3) controlError("the configuration table needs three columns: key, schema, table");
  for (std::uint64_t r = 0; r < m_config->size64(); ++r) {
    std::string key, schema, table;
    m_config->getColumn(0)->get(r, key);
    m_config->getColumn(1)->get(r, schema);
    m_config->getColumn(2)->get(r, table);
    if (key == "data_table") {
      m_dataSchema = schema;
      m_dataTable = table;
    } else if (key == "clone_table") {
      m_cloneSchema = schema;
      m_cloneTable = table;
    }
  }
  if (m_dataTable.empty()) controlError("table does not configure");
  if (m_cloneTable.empty()) controlError("clone table does not configure");
  if (m_dataSchema.empty()) controlError("schema does not configure");
  if (m_cloneSchema.empty()) controlError("clone schema does not configure");
}

void LogRScaleOutControl::readParameters() {
  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  KibParameters<qtk::string> sp(m_params);
  dp.registerParameter("ENET_LAMBDA", 1.0, new btChecker<double>(0.0, true));
  dp.registerParameter("ENET_ALPHA", 0.0, new rangeChecker<double>(0.0, 1.0, true, true));
  dp.registerParameter("THREAD_RATIO", 1.0);
  dp.registerParameter("EXIT_THRESHOLD", 1e-6, new btChecker<double>(0.0, false));
  dp.registerParameter("EPSILON", 1e-5, new btChecker<double>(0.0, false));
  dp.registerParameter("PHO", 1.5, new btChecker<double>(0.0, false));
  ip.registerParameter("MAX_ITERATION", 100, new btChecker<int>(1, true));
  ip.registerParameter("HAS_ID", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("LBFGS_M", 6, new btChecker<int>(3, true));
  ip.registerParameter("USE_ADMM", 0, new rangeChecker<int>(0, 1, true, true));
  ip.registerParameter("METHOD", 0, new rangeChecker<int>(0, 1, true, true));
  sp.registerParameter("DEPENDENT_VARIABLE", qtk::string());
  m_lambda = dp["ENET_LAMBDA"];
  m_alpha = dp["ENET_ALPHA"];
  m_threadRatio = dp["THREAD_RATIO"];
  m_exitThreshold = dp["EXIT_THRESHOLD"];
  m_epsilon = dp["EPSILON"];
  m_pho = dp["PHO"];
  m_maxIteration = ip["MAX_ITERATION"];
  m_hasId = ip["HAS_ID"];
  m_lbfgsM = ip["LBFGS_M"];
  m_method = ip["METHOD"];
  m_dependent.assign(sp["DEPENDENT_VARIABLE"].data(), sp["DEPENDENT_VARIABLE"].size());
  for (auto [key, target] : {std::pair{"CLASS_MAP0", &m_classMap0}, std::pair{"CLASS_MAP1", &m_classMap1}}) {
    try {
      qtk::string v;
      getStringArgValue(v, key, m_params);
      target->assign(v.data(), v.size());
    } catch (const qtk::exception&) {
    }
  }
  if (sp.registerParameterVec("CATEGORICAL_VARIABLE")) {
    // table order (the reader sorts repeated values)
    std::string name, value;
    for (std::uint64_t r = 0; r < m_params->size64(); ++r)
      if (m_params->getColumn(0)->get(r, name) && name == "CATEGORICAL_VARIABLE" &&
          m_params->getColumn(3)->get(r, value))
        m_categoricalVariables.push_back(value);
  }
}

// Merges the init answers. Row counts and sums are added over the workers; variable names come
// from the first answer alone, so the others must list their columns in the same order. The sums
// have one entry more than the continuous names, at index 0 for the intercept.
void LogRScaleOutControl::updateDataInfo(const std::vector<std::string>& answers) {
  qtk::vector<double> sum(allocator());
  for (std::size_t i = 0; i < answers.size(); ++i) {
    Json::Value v;
    Helper::parseJsonModel(answers[i], v);
    if (!v["TOTAL_ROW"].isIntegral()) controlError("parse model failed");
    m_N += static_cast<std::uint32_t>(v["TOTAL_ROW"].asInt64());
    const std::vector<double> part = Helper::readVector(v, "SUM");
    if (i == 0) {
      for (const auto& n : v["CONTINUOUS_VARIABLE"][0]) m_continuousNames.push_back(n.asString());
      for (const auto& n : v["CATEGORY_VARIABLE"][0]) m_categoricalNames.push_back(n.asString());
      sum.assign(part.begin(), part.end());
      m_categories.assign(m_categoricalNames.size(), {});
    } else {
      if (part.size() != sum.size()) controlError("parse model failed");
      for (std::size_t j = 0; j < sum.size(); ++j) sum[j] += part[j];
    }
    if (v.isMember("DISTINCT_CATEGORY"))
      for (Json::ArrayIndex c = 0; c < v["DISTINCT_CATEGORY"].size() && c < m_categories.size(); ++c)
        for (const auto& x : v["DISTINCT_CATEGORY"][c]) m_categories[c].push_back(x.asString());
  }
  if (sum.size() != m_continuousNames.size() + 1) controlError("parse model failed");
  m_means.assign(sum.size(), 0.0);
  for (std::size_t j = 0; j < sum.size(); ++j) m_means[j] = sum[j] / m_N;
  for (auto& list : m_categories) {
    // Workers can report the same level: b, a from one and b, c from another become a, b, c. The
    // order matters later, since writeResults takes the first level as the reference.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
}

void LogRScaleOutControl::execute() {
  KIBSubAllocator sub("LogRScaleOut");
  // the record's vectors and the optimisers' work live in the run's
  // allocator, given back before it goes
  struct Release {
    LogRScaleOutControl& self;
    ~Release() {
      self.m_means = qtk::vector<double>();
      self.m_stds = qtk::vector<double>();
      self.m_coefficients = qtk::vector<double>();
      self.m_allocator = nullptr;
    }
  } release{*this};
  // release is declared after sub and so runs before it, on exceptions too. m_allocator must be
  // set before anything below calls allocator().
  m_allocator = &sub.get();
  m_means = qtk::vector<double>(sub.get());
  m_stds = qtk::vector<double>(sub.get());
  m_coefficients = qtk::vector<double>(sub.get());
  m_control.adopt(InternalTable::create("Control"));
  m_input.adopt(InternalTable::create("Input"));
  m_output.adopt(InternalTable::create("Output"));
  m_cycle.assignRunId();
  Helper::createTable("SS", m_control.get());
  Helper::createTable("IS", m_input.get());
  Helper::createTable("IS", m_output.get());
  readConfiguration();
  readParameters();

  Json::Value init(Json::objectValue);
  init["MAX_ITERATION"] = m_maxIteration;
  init["HAS_ID"] = m_hasId;
  init["ENET_ALPHA"] = m_alpha;
  init["ENET_LAMBDA"] = m_lambda;
  init["THREAD_RATIO"] = m_threadRatio;
  init["EXIT_THRESHOLD"] = m_exitThreshold;
  init["CLASS_MAP0"] = m_classMap0;
  init["CLASS_MAP1"] = m_classMap1;
  init["DEPENDENT_VARIABLE"] = m_dependent;
  init["EPSILON"] = m_epsilon;
  init["LBFGS_M"] = m_lbfgsM;
  init["PHO"] = m_pho;
  if (!m_categoricalVariables.empty()) {
    Json::Value inner(Json::arrayValue);
    for (const auto& n : m_categoricalVariables) inner.append(n);
    Json::Value outer(Json::arrayValue);
    outer.append(inner);
    init["CATEGORICAL_VARIABLE"] = outer;
  }
  // The init request is put in place before start(); its answers are then read from m_output
  // directly, since this step does not go through step().
  setRow0(m_input.get(), 0, ModelTextWriter::writeCompactJson(init), false);
  setRow0(m_control.get(), 0, "init", true, std::string(m_cycle.runId()));
  m_cycle.setTables({m_control.get(), m_input.get()}, m_output.get());
  m_cycle.start("LOGISTIC_REGRESSION_WORKER", m_dataSchema, m_dataTable, m_cloneSchema, m_cloneTable);
  m_cycle.guarded([&] {
    std::vector<std::string> answers;
    for (std::uint64_t r = 0; r < m_output->size64(); ++r) {
      std::string s;
      m_output->getColumn(1)->get(r, s);
      answers.push_back(std::move(s));
    }
    updateDataInfo(answers);
    if (m_N < 2) controlError("the data table has fewer than two rows");

    Json::Value var(Json::objectValue);
    var["MEAN"] = Helper::vectorValue(m_means);
    if (!m_categories.empty()) {
      Json::Value lists(Json::arrayValue);
      for (const auto& list : m_categories) {
        Json::Value l(Json::arrayValue);
        for (const auto& x : list) l.append(x);
        lists.append(l);
      }
      var["DISTINCT_CATEGORY"] = lists;
    }
    var["TOTAL_ROW"] = static_cast<Json::UInt>(m_N);
    const auto partial = step("variance", ModelTextWriter::writeCompactJson(var));
    if (partial.empty()) controlError("parse model failed");
    {
      // The number of coefficients is taken from the first worker; the length checks in
      // answerVectorSum later refuse gradients of another length.
      Json::Value first;
      Helper::parseJsonModel(partial.front(), first);
      m_D = static_cast<std::int32_t>(first["TOTAL_CATEGORY"].asInt64() + first["TOTAL_CONTINUOUS"].asInt64());
    }
    m_stds = answerVectorSum(partial, "PARTIAL_VARIANCE", m_means.size(), sub.get());
    // Dividing the summed parts by m_N - 1 gives the sample variance, which is why fewer than two
    // rows are refused above. Parts 6 and 2 over 5 rows give sqrt(8 / 4), about 1.41.
    for (double& s : m_stds) s = std::sqrt(s / static_cast<double>(m_N - 1));
    Json::Value sd(Json::objectValue);
    // Carries standard deviations despite the member's name, as the root is already taken.
    sd["VARIANCE"] = Helper::vectorValue(m_stds);
    // Has to precede the optimiser, whose coefficients refer to the scaled columns; writeResults
    // undoes the same scaling.
    step("standardize", ModelTextWriter::writeCompactJson(sd));
    optimize();
    step("finalize", "", true);
  });
}

// Either method leaves the standardized coefficients, the objective and the iteration count in the
// members, which writeResults reads.
void LogRScaleOutControl::optimize() {
  if (m_method == 0)
    optimizeQuasiNewton();
  else
    optimizeProximal();
  writeResults();
}

void LogRScaleOutControl::optimizeQuasiNewton() {
  OptimParam param;
  param.mode = 2;
  param.maxIterations = m_maxIteration;
  param.historySize = m_lbfgsM;
  param.tolerance1 = m_epsilon;
  param.tolerance2 = m_exitThreshold;
  LogR_ObjectiveFunction objective(*this);
  Solver<LogR_ObjectiveFunction> solver;
  std::vector<double> start(static_cast<std::size_t>(m_D), 0.0);
  if (!solver.init(objective, start, allocator(), param, LBFGS, 2, 1)) {
    KIB_TRACE(TRACE_KIB_LOGISTICREGRESSION, 1) << "solver init error";
    KIB_RAISE(ERR_KIB_COMM_NOT_CONVERGENCE, "APPEND", "init error");
  }
  int iterations = 0;
  solver.solve(iterations);
  m_coefficients.assign(solver.result().point.begin(), solver.result().point.end());
  m_objective = solver.getObj();
  m_iterations = iterations;
}

// Accelerated proximal gradient descent. Each round takes a gradient step from the extrapolated
// point Y, soft-thresholds it into X and builds the next Y from the last two X. The loss and the
// ridge part go through the gradient, the L1 part through the threshold. The step length is 1 / L;
// backtracking raises L, and it is lowered again afterwards.
void LogRScaleOutControl::optimizeProximal() {
  const auto D = static_cast<std::size_t>(m_D);
  const double N = m_N, mu = (1.0 - m_alpha) * m_lambda, la = m_lambda * m_alpha;
  // the iterate, its predecessor, the extrapolated point, two gradients, the
  // check point and the step's scratch, asked for at once
  kibRequireMemory(allocator(), 8.0L * 7 * D, "the coefficient vectors of a distributed logistic regression");
  const qtk::stl_allocator<double> in(allocator());
  qtk::vector<double> G(D, 0.0, in), Xp(D, 0.0, in), X(D, 0.0, in), Y(D, 0.0, in), scratch(D, 0.0, in), H(D, 0.0, in),
      V(D, 0.0, in);
  double L = 1.0, t = 1.0, eta = 1.1;
  std::int64_t spacing = 2, restartAt = 0;
  // With L = 2 and la = 0.4, a value 1 with gradient 0.6 steps to 0.7, and the threshold 0.2
  // leaves 0.5. L is captured by reference, so a raised L takes effect at the next call.
  auto prox = [&](const qtk::vector<double>& from, const qtk::vector<double>& grad, qtk::vector<double>& to) {
    for (std::size_t j = 0; j < D; ++j) scratch[j] = from[j] - grad[j] / L;
    threshold(scratch, la / L, D, to);
  };
  // The difference is scaled by L, so that a short step caused by a large L is not taken for
  // convergence.
  auto dist = [&](const qtk::vector<double>& a, const qtk::vector<double>& b) {
    double s = 0;
    for (std::size_t j = 0; j < D; ++j) s += (L * (a[j] - b[j])) * (L * (a[j] - b[j]));
    return std::sqrt(s);
  };
  m_iterations = 0;
  for (std::int64_t i = 0; i < m_maxIteration; ++i) {
    kibPollCancel();
    ++m_iterations;
    auto answers = step("fval_grad", coefficientRequest("BETA", Y));
    const double fY = answerSum(answers, "FVAL") / N + 0.5 * mu * controlL2(Y);
    G = answerVectorSum(answers, "GRAD", D, allocator());
    for (std::size_t j = 0; j < D; ++j) G[j] = G[j] / N + (j > 0 ? mu * Y[j] : 0.0);
    if (!std::isfinite(fY)) controlError("the objective is not a finite number");
    Xp = X;
    prox(Y, G, X);
    // The step length is checked at i = 1, 11, 21 and so on, because each trial costs a round trip
    // to the workers.
    const bool backtracked = i % 10 == 1;
    if (backtracked) {
      // Raises L until the objective at X is no higher than the quadratic model built at Y, or the
      // trial limit is reached. Trials count in m_iterations, which can therefore exceed
      // m_maxIteration.
      for (int trial = 0;; ++trial) {
        ++m_iterations;
        const auto f = step("fval", coefficientRequest("BETA", X));
        const double FX = answerSum(f, "FVAL") / N + 0.5 * mu * controlL2(X) + la * controlL1(X);
        double Q = fY;
        for (std::size_t j = 0; j < D; ++j) Q += G[j] * (X[j] - Y[j]) + L / 2.0 * (X[j] - Y[j]) * (X[j] - Y[j]);
        if (!std::isfinite(FX) || !std::isfinite(Q)) controlError("the objective is not a finite number");
        if (FX <= Q + la * controlL1(X) || trial >= LOGR::kProximalBacktrackLimit) break;
        L *= 1.1;
        prox(Y, G, X);
      }
    }
    if (m_exitThreshold > dist(X, Y)) break;
    // At i = 1, 101, 201 and so on a second test takes a proximal step from X itself, as the test
    // above measures the step from Y.
    if (i % 100 == 1) {
      ++m_iterations;
      const auto a = step("fval_grad", coefficientRequest("BETA", X));
      H = answerVectorSum(a, "GRAD", D, allocator());
      for (std::size_t j = 0; j < D; ++j) H[j] = H[j] / N + (j > 0 ? mu * X[j] : 0.0);
      prox(X, H, V);
      if (m_exitThreshold > dist(V, X)) break;
    }
    // Lets L fall again so that steps do not stay short for good. With eta at its first value 1.1,
    // a single raise is undone: 1 to 1.1 and back to 1.
    if (backtracked) L /= eta;
    // With t = 1, tNew is about 1.618 and m is 0, so Y is just X; the next round has tNew about
    // 2.19 and m about 0.28.
    const double tNew = (1.0 + std::sqrt(1.0 + 4.0 * t * t)) / 2.0;
    const double m = (t - 1.0) / tNew;
    for (std::size_t j = 0; j < D; ++j) Y[j] = X[j] + m * (X[j] - Xp[j]);
    bool restarted = false;
    // Momentum is dropped when it carries X uphill: v estimates the change of the objective from
    // Xp to X with the gradient at Y. The earliest restart is at i = 3, since 2 + 0 < 3.
    if (spacing + restartAt < i) {
      double v = la * (controlL1(X) - controlL1(Xp));
      for (std::size_t j = 0; j < D; ++j) v += G[j] * (X[j] - Xp[j]);
      if (v > 0) {
        // eta moves towards 1 (1.1, 1.08, 1.064), so L is lowered less after each restart, and the
        // wait before another restart doubles. X and Y both go back to Xp, and t = 1 makes the
        // next round run without momentum.
        eta = 0.8 * eta + 0.2;
        spacing *= 2;
        Y = Xp;
        X = Xp;
        t = 1.0;
        restartAt = i;
        restarted = true;
      }
    }
    if (!restarted) t = tNew;
  }
  m_coefficients = Y;
  // The values from the loop lack the L1 part or belong to other points, so the objective is asked
  // for again at the coefficients kept.
  const auto answers = step("sub_obj", coefficientRequest("Z", m_coefficients));
  m_objective =
      answerSum(answers, "PARTIAL_OBJ") / N + la * controlL1(m_coefficients) + 0.5 * mu * controlL2(m_coefficients);
}

void LogRScaleOutControl::writeResults() {
  qtk::vector<double> b(m_coefficients.begin(), m_coefficients.end(), qtk::stl_allocator<double>(allocator()));
  // Takes the penalties out of the objective and scales the mean loss back to a sum. It must run
  // before the loop below, because the penalties were measured on the standardized coefficients.
  // With m_N = 100, objective 0.55 and penalties of 0.05 it gives -50.
  const double logLik = -static_cast<double>(m_N) * (m_objective - m_lambda * m_alpha * controlL1(b) -
                                                     0.5 * m_lambda * (1.0 - m_alpha) * controlL2(b));
  // Undoes the standardization. A coefficient of 0.6 with deviation 2 and mean 5 becomes 0.3, and
  // the intercept drops by 1.5. Columns without spread are skipped to avoid dividing by zero; the
  // categorical coefficients lie beyond m_stds and stay as they are.
  for (std::size_t j = 1; j < m_stds.size() && j < b.size(); ++j) {
    if (!(m_stds[j] > 0)) continue;
    const double old = b[j];
    b[j] = old / m_stds[j];
    b[0] -= m_means[j] * old / m_stds[j];
  }
  auto setStat = [&](std::uint64_t r, const char* name, const std::string& value) {
    m_statistic->getColumn(0)->set(r, std::string(name));
    m_statistic->getColumn(1)->set(r, value);
  };
  m_statistic->resize(4);
  for (std::size_t c = 0; c < m_statistic->getColumnCount(); ++c) m_statistic->getColumn(c)->resize(4);
  setStat(0, "obj", CV::formatResultDouble(m_objective));
  setStat(1, "log-likelihood", CV::formatResultDouble(logLik));
  setStat(2, "iter", std::to_string(m_iterations));
  setStat(3, "method", m_method == 0 ? "lbfgs" : "proximal gradient descent");

  qtk::vector<std::pair<std::string, double>> rows(allocator());
  rows.emplace_back(LOGR::INTERCEPT, b.empty() ? 0.0 : b[0]);
  // Walks b past the intercept: continuous variables first, then levels. The first level of a
  // categorical variable is the reference, gets 0 and uses up no element. With x and levels p, q,
  // r, x takes b[1], p gets 0, q takes b[2] and r takes b[3].
  std::size_t next = 1;
  for (const auto& name : m_continuousNames) rows.emplace_back(name, next < b.size() ? b[next++] : 0.0);
  for (std::size_t v = 0; v < m_categoricalNames.size(); ++v)
    for (std::size_t k = 0; k < m_categories[v].size(); ++k)
      rows.emplace_back(m_categoricalNames[v] + LOGR::DELIMIT + m_categories[v][k],
                        k == 0 ? 0.0 : (next < b.size() ? b[next++] : 0.0));
  m_model->resize(rows.size());
  for (std::size_t c = 0; c < m_model->getColumnCount(); ++c) m_model->getColumn(c)->resize(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    m_model->getColumn(0)->set(r, rows[r].first);
    m_model->getColumn(1)->set(r, rows[r].second);
    // Columns beyond name and coefficient have no value to hold, so they are set to null
    // explicitly after the resize.
    for (std::size_t c = 2; c < m_model->getColumnCount(); ++c) m_model->getColumn(c)->setNull(r);
  }
}

}  // namespace LogR
}  // namespace ZFN_KIB
