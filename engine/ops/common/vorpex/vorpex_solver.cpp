#include "vorpex/vorpex_solver.h"

#include <chrono>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <cwctype>
#include <mutex>
#include <stdexcept>

#include "core_common/CoreException.h"
#include "core_supervisor/CoreSuperVisor.h"
#include "vorpex/vorpex_filters.h"
#include "vorpex/vorpex_messages.h"
#include "vorpex/vorpex_numerics.h"
#include "vorpex/vorpex_parallel.h"

namespace VORPEX {

// ------------------------------------------------------------------ parameters

void VorpexSolverParameters::readFromBlackboard() {
  CORE::CoreSuperVisor& sv = CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreSuperVisor>();
  const wchar_t* S = L"vorpex";
  auto readTime = [&](const wchar_t* nKey, const wchar_t* fKey, double& field) {
    if (sv.hasProfileValue(S, nKey))
      field = double(sv.getProfileValue(S, nKey, CORE::CoreInt(std::trunc(std::min(field, 9.2e18))), INT64_MIN, INT64_MAX));
    const double v = sv.getProfileValue(S, fKey, field, -DBL_MAX, DBL_MAX);
    if (v < 0)
      VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"negative value " << v << L" for " << fKey << L" ignored";
    else
      field = v;
  };
  auto readBool = [&](const wchar_t* key, bool& field) { field = sv.getProfileValue(S, key, field); };
  auto readInt = [&](const wchar_t* key, int64_t& field) {
    field = sv.getProfileValue(S, key, CORE::CoreInt(field), INT64_MIN, INT64_MAX);
  };
  auto readDouble = [&](const wchar_t* key, double& field) { field = sv.getProfileValue(S, key, field, -DBL_MAX, DBL_MAX); };

  readTime(L"nTimeLimit", L"fTimeLimit", timeLimit);
  readTime(L"nReserveTime", L"fReserveTime", reserveTime);
  readBool(L"bReduceTimeLimitByPreprocessingTime", reduceTimeLimitByPreprocessingTime);
  readBool(L"bUseCPUTime", useCpuTime);
  readInt(L"nSolutionLimit", solutionLimit);
  readInt(L"nNodeLimit", nodeLimit);
  readInt(L"nMemoryLimit", memoryLimit);
  readBool(L"bUseStartSolution", useStartSolution);
  startSolutionFileName = sv.getProfileValue(S, L"sStartSolutionFile", startSolutionFileName.c_str());
  const CoreString lpAlg = sv.getProfileValue(S, L"sLpAlgorithm", L"");
  if (!lpAlg.empty()) lpAlgorithm = StringToLpAlgorithm(lpAlg);
  readDouble(L"fFeasibilityTolerance", tolerances.feasibility);
  readDouble(L"fIntegralityTolerance", tolerances.integrality);
  readDouble(L"fOptimalityTolerance", tolerances.optimality);
  readBool(L"bFuzzFilterModel", fuzzFilterModel);
  readBool(L"bFuzzFilterSolution", fuzzFilterSolution);
  readBool(L"bBinaryRoundModel", binaryRoundModel);
  readInt(L"nNrOfBinaryDigits", nrOfBinaryDigits);
  readBool(L"bVerbosity", verbosity);
  const CORE::CoreInt t = sv.getProfileValue(S, L"nThreads", CORE::CoreInt(INT64_MAX), INT64_MIN, INT64_MAX);
  if (t != INT64_MAX) {
    if (t < 1)
      VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"nThreads " << t << L" below 1 ignored";
    else
      threads = uint64_t(t);
  }
  readBool(L"bSolveComponents", solveComponents);
  readBool(L"bUseOneThreadPerComponent", useOneThreadPerComponent);
  readBool(L"bCheckModel", checkModel);
  readBool(L"bCheckSolution", checkSolution);
  readBool(L"bAnalyseNumerics", analyseNumerics);
  readBool(L"bDumpModel", dumpModel);
  const CoreString fmt = sv.getProfileValue(S, L"sDumpModelFormat", L"");
  if (!fmt.empty()) {
    static const wchar_t* const words[] = {L"lp", L"xlp", L"mps", L"nl", L"clp"};
    int found = -1;
    for (int i = 0; i < 5; ++i)
      if (::wcscasecmp(fmt.c_str(), words[i]) == 0) found = i;
    if (found < 0) throw CORE::CoreException(L"Unknown dump model format");
    dumpModelFormat = static_cast<DumpModelFormat>(found);
  }
  readBool(L"bDumpSolution", dumpSolution);
  readBool(L"bDumpNativeModel", dumpNativeModel);
  readBool(L"bDumpNativeParameters", dumpNativeParameters);
  readBool(L"bDumpNativeMIPStart", dumpNativeMIPStart);
  readBool(L"bDumpNativeSolution", dumpNativeSolution);
  readBool(L"bDumpObjective", dumpObjective);
  readBool(L"bDumpIfFailed", dumpIfFailed);
  readBool(L"bSetPerformanceValues", setPerformanceValues);
  readDouble(L"fTimeRatioForPresolve", timeRatioForPresolve);
  readBool(L"bScaleDownObjectiveForPresolve", isScaleDownObjectiveForPresolve);
  auto readNumeric = [&](const wchar_t* key) {
    if (!sv.hasProfileValue(S, key)) return UNDEFINED;
    const CORE::CoreInt v = sv.getProfileValue(S, key, CORE::CoreInt(-1), -1, 3);
    return static_cast<NumericParameter>(v);
  };
  nNumericFocus = readNumeric(L"nNumericFocus");
  nNumericScaling = readNumeric(L"nNumericScaling");
}

// ------------------------------------------------------------------ pipeline

static double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
static double cpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

bool HasSolution(VorpexSolutionStatus s) {
  switch (s) {
    case SOLSTAT_OPTIMAL:
    case SOLSTAT_OPTIMAL_MIP_GAP_TOLERANCE:
    case SOLSTAT_OPTIMAL_UNSCALED_INFEASIBILITIES:
    case SOLSTAT_SOLUTION_LIMIT:
    case SOLSTAT_MEMORY_LIMIT_SOLUTION:
    case SOLSTAT_NODE_LIMIT_SOLUTION:
    case SOLSTAT_TIME_LIMIT_SOLUTION:
    case SOLSTAT_ABORT_SOLUTION:
    case SOLSTAT_FAIL_SOLUTION: return true;
    default: return false;
  }
}

double VorpexSolver::remainingTime() const {
  const double used = (m_parameters.useCpuTime ? cpuSeconds() : wallSeconds()) - m_startTime;
  return std::max(0.0, m_parameters.timeLimit + m_parameters.reserveTime - used);
}

VorpexSolverResult SolveConstantModel(VorpexModel& model) {
  VorpexSolverResult result;
  const double tol = model.getFeasibilityTolerance();
  bool feasible = true;
  for (auto it = model.activeConstraints(); it.ok(); ++it) {
    // Only terms of active variables count; inactive variables hold fixed values.
    const double a = GetValue(*it);
    const double rhs = it->getRhs();
    bool ok = isRoughlyEqual(a, rhs, tol);
    if (it->getSense() == VorpexLinearConstraint::leq) ok = ok || a <= rhs;
    if (it->getSense() == VorpexLinearConstraint::geq) ok = ok || a >= rhs;
    if (!ok) {
      feasible = false;
      VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << *it << L" violated by the fixed values: " << a << L" "
                                             << ConstraintSenseToString(*it) << L" " << rhs;
    }
    it->setDualValue(0.0);
  }
  if (!feasible) {
    result.solutionStatus = SOLSTAT_INFEASIBLE;
    return result;
  }
  double value = 0.0;
  if (VorpexObjective* obj = model.getObjective()) {
    value = GetValue(*obj);
    obj->setValue(value);
    obj->setBound(value);
  }
  result.solutionStatus = SOLSTAT_OPTIMAL;
  result.nbSolutions = 1;
  result.objectiveValue = value;
  result.objectiveBound = value;
  return result;
}

VorpexSolverResult VorpexSolver::solve(VorpexModel& model, const VorpexSolverParameters& parameters) {
  m_pModel = &model;
  m_parameters = parameters;
  m_startTime = parameters.useCpuTime ? cpuSeconds() : wallSeconds();
  const double wall0 = wallSeconds(), cpu0 = cpuSeconds();
  VorpexSolverResult result;

  model.setFeasibilityTolerance(parameters.tolerances.feasibility);
  model.setIntegralityTolerance(parameters.tolerances.integrality);
  model.setOptimalityTolerance(parameters.tolerances.optimality);
  if (parameters.fuzzFilterModel) fuzzFilterModel(model);
  if (parameters.binaryRoundModel) binaryRoundModel(model, parameters.nrOfBinaryDigits);
  if (parameters.analyseNumerics) {
    const NumericAnalysis analysis = analyseNumerics(model);
    reportNumericAnalysisToTrace(analysis);
    if (parameters.setPerformanceValues) reportNumericAnalysisToRunInfo(analysis);
  }

  auto finish = [&]() {
    result.usedRealTime = wallSeconds() - wall0;
    result.usedCpuTime = cpuSeconds() - cpu0;
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Result:" << result;
    // The solution check sees the unfiltered values; the filter runs last.
    if (result.nbSolutions > 0 && HasSolution(result.solutionStatus) && parameters.fuzzFilterSolution)
      fuzzFilterSolution(model);
    return result;
  };

  // A model with NaN, infinite coefficients or crossed bounds is not handed
  // to a back end.
  if (parameters.checkModel && CheckModel(model) > 0) {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"model check failed; model not solved";
    result.solutionStatus = SOLSTAT_FAIL_NOSOLUTION;
    return finish();
  }

  if (!HasActiveVariables(model)) {
    result = SolveConstantModel(model);
    return finish();
  }

  if (parameters.solveComponents && parameters.threads > 1) {
    result = SolveComponentsInParallel(model, parameters);
    if (HasSolution(result.solutionStatus) && result.nbSolutions != 0 && parameters.checkSolution) {
      const CoreSizeType findings = CheckSolution(model);
      if (findings > 0) VorpexMessage(CORE::MSGMGR_WARN_LEVEL) << L"solution check: " << findings << L" findings";
    }
    return finish();
  }

  bool ok = false;
  try {
    ok = createNativeModel() && configureNativeSolver() && solveNativeModel(result);
    if (ok && HasSolution(result.solutionStatus)) ok = saveNativeSolution();
  } catch (...) {
    destroyNativeModel();
    throw;
  }
  destroyNativeModel();
  if (!ok) {
    // A failed back-end call fails the whole solve.
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"Native solver failed ";
    result.solutionStatus = HasSolution(result.solutionStatus) ? SOLSTAT_FAIL_SOLUTION : SOLSTAT_FAIL_NOSOLUTION;
    if (result.solutionStatus == SOLSTAT_FAIL_NOSOLUTION) result.nbSolutions = 0;
    return finish();
  }
  if (HasSolution(result.solutionStatus) && parameters.checkSolution) {
    const CoreSizeType findings = CheckSolution(model);
    if (findings > 0) VorpexMessage(CORE::MSGMGR_WARN_LEVEL) << L"solution check: " << findings << L" findings";
  }
  return finish();
}

// ------------------------------------------------------------------ registry

VorpexSolverRegistry& VorpexSolverRegistry::instance() {
  static VorpexSolverRegistry registry;
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterScipSolver(registry);
    RegisterSimplexSolver(registry);
  });
  return registry;
}

void VorpexSolverRegistry::add(const std::wstring& name, VorpexSolverFactory factory) {
  if (m_factories.count(name)) throw std::logic_error("solver key registered twice");
  m_factories.emplace(name, std::move(factory));
}

VorpexSolver* VorpexSolverRegistry::create(const std::wstring& name) const {
  auto it = m_factories.find(name.empty() ? m_defaultName : name);
  return it == m_factories.end() ? nullptr : it->second();
}

std::vector<std::wstring> VorpexSolverRegistry::names() const {
  std::vector<std::wstring> out;
  for (const auto& kv : m_factories) out.push_back(kv.first);
  return out;
}

VorpexSolver* CreateSolverFromRegistry(const std::wstring& name) { return VorpexSolverRegistry::instance().create(name); }

}  // namespace VORPEX
