/*
 * Takes a model through one complete solve and keeps the registry from which back ends are created
 * by name. solve() stores the parameters and the model in members, preprocesses, hands the model
 * to the native calls of the back end or to the component solve, and then checks and reports the
 * outcome. Variable values travel in the model, while status, solution count and objective figures
 * travel in the result. The time budget is shared state too: limit and reserve in m_parameters are
 * read against m_budgetStamp, so code that charges time to them must also renew the stamp.
 */
#include "vorpex/vorpex_solver.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "core_common/CoreConverter.h"
#include "core_common/CoreException.h"
#include "core_common/CoreFileUtils.h"
#include "core_common/CoreMemoryManager.h"
#include "core_common/CoreMemoryRequest.h"
#include "core_common/CoreRunInfo.h"
#include "core_common/CoreThreadPool.h"
#include "core_common/CoreUtils.h"
#include "core_supervisor/CoreSuperVisor.h"
#include "vorpex/vorpex_io.h"
#include "vorpex/vorpex_filters.h"
#include "vorpex/vorpex_helpers.h"
#include "vorpex/vorpex_messages.h"
#include "vorpex/vorpex_numerics.h"
#include "vorpex/vorpex_parallel.h"

namespace VORPEX {

namespace {

// Up to 17 significant digits, no trailing zeros.
CoreString numberText(double v) {
  if (std::isnan(v)) return L"nan";
  const CORE::CoreSizeType size = CORE::getStrSizeOfCDtoaNoZeros(v, 17) + 8;
  std::vector<wchar_t> buf(std::max<CORE::CoreSizeType>(size, 64));
  // A failed conversion yields a placeholder and no exception, as the text is just for messages.
  if (!CORE::CDtoaNoZeros(v, buf.data(), buf.size(), 17)) return L"?";
  return CoreString(buf.data());
}

CORE::CoreRunInformationManager& runInfo() {
  return CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreRunInformationManager>();
}

// The steady clock has an arbitrary start and does not follow changes of the system time, so only
// differences of two readings taken with the same flag mean something. The CPU reading covers the
// whole process: with four busy threads it runs about four times as fast as real time.
double clockSeconds(bool cpu) {
  if (cpu) return double(std::clock()) / CLOCKS_PER_SEC;
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Marks status, value and bound as unknown, so a path that returns early does not look like a
// solve with an objective of 0.
VorpexSolverResult initialResult() {
  VorpexSolverResult r;
  r.solutionStatus = SOLSTAT_UNKNOWN;
  r.objectiveValue = VORPEX_UNKNOWN;
  r.objectiveBound = VORPEX_UNKNOWN;
  return r;
}

// Kilobytes of engine memory accounted to the current session, and its peak.
void reportMemory(const wchar_t* title) {
  CORE::CoreMemoryManager* mm = CORE::CoreMemoryManager::getMemMgr();
  if (!mm) return;
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << title
                                         << static_cast<unsigned long long>(mm->getAllocatedMemorySize() / 1024)
                                         << L"K, peak: "
                                         << static_cast<unsigned long long>(mm->getAllocatedMemorySizePeak() / 1024)
                                         << L"K";
}

// Returns null for a number outside the enumeration, which operator<< below turns into an
// exception.
const wchar_t* dumpFormatWord(DumpModelFormat f) {
  switch (f) {
    case DUMPFORMAT_LP:
      return L"lp";
    case DUMPFORMAT_XLP:
      return L"xlp";
    case DUMPFORMAT_MPS:
      return L"mps";
    case DUMPFORMAT_NL:
      return L"nl";
    case DUMPFORMAT_CLP:
      return L"clp";
  }
  return nullptr;
}

}  // namespace

// ------------------------------------------------------------------ parameters

void VorpexSolverParameters::readFromBlackboard() {
  CORE::CoreSuperVisor& sv = CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreSuperVisor>();
  const wchar_t* S = L"vorpex";
  // placeholder
  const CORE::CoreInt iLo = -INT64_MAX, iHi = INT64_MAX;
  const double dLo = -DBL_MAX, dHi = VORPEX_INFINITY;
  const VorpexSolverParameters defaults;
  // The integer key is read first and its result becomes the default of the floating-point key,
  // which therefore wins: nTimeLimit = 60 alone gives 60, together with fTimeLimit = 12.5 it gives
  // 12.5.
  auto readTime = [&](const wchar_t* nKey, const wchar_t* fKey, double& field, double defaultValue) {
    // Without this test a current value of 12.5 would be cut to 12 even when the integer key is
    // absent. The clamp keeps the cast defined for huge or infinite values, since 9.2e18 lies just
    // below 2^63.
    if (sv.hasProfileValue(S, nKey))
      field =
          double(sv.getProfileValue(S, nKey, CORE::CoreInt(std::trunc(std::clamp(field, -9.2e18, 9.2e18))), iLo, iHi));
    const double v = sv.getProfileValue(S, fKey, field, dLo, dHi);
    // A negative time falls back to the value of a freshly constructed parameter set, not to the
    // one the field held before the call.
    if (v < 0) {
      VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
          << L"bad parameter [" << S << L"]" << fKey << L" = " << v << L"; setting to " << defaultValue;
      field = defaultValue;
    } else {
      field = v;
    }
  };
  auto readBool = [&](const wchar_t* key, bool& field) { field = sv.getProfileValue(S, key, field); };
  auto readInt = [&](const wchar_t* key, int64_t& field) {
    field = sv.getProfileValue(S, key, CORE::CoreInt(field), iLo, iHi);
  };
  auto readDouble = [&](const wchar_t* key, double& field) { field = sv.getProfileValue(S, key, field, dLo, dHi); };

  readTime(L"nTimeLimit", L"fTimeLimit", timeLimit, defaults.timeLimit);
  readTime(L"nReserveTime", L"fReserveTime", reserveTime, defaults.reserveTime);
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
  // INT64_MAX serves as the mark for a missing key and leaves the thread count alone. A value such
  // as 0 or -2 is reported and becomes 1, which also keeps a negative number out of the unsigned
  // field.
  const CORE::CoreInt t = sv.getProfileValue(S, L"nThreads", CORE::CoreInt(INT64_MAX), iLo, iHi);
  if (t != INT64_MAX) {
    if (t < 1) {
      VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
          << L"bad parameter [" << S << L"]nThreads = " << t << L" < 1; using 1 thread instead";
      threads = 1;
    } else {
      threads = uint64_t(t);
    }
  }
  readBool(L"bSolveComponents", solveComponents);
  readBool(L"bUseOneThreadPerComponent", useOneThreadPerComponent);
  readBool(L"bCheckModel", checkModel);
  readBool(L"bCheckSolution", checkSolution);
  readBool(L"bAnalyseNumerics", analyseNumerics);
  readBool(L"bDumpModel", dumpModel);
  const CoreString fmt = sv.getProfileValue(S, L"sDumpModelFormat", L"");
  if (!fmt.empty()) {
    // The position of a word is cast to DumpModelFormat, so the words must stand in the order of
    // the enumerators. The comparison ignores case.
    static const wchar_t* const words[] = {L"lp", L"xlp", L"mps", L"nl", L"clp"};
    int found = -1;
    for (int i = 0; i < 5 && found < 0; ++i)
      if (::wcscasecmp(fmt.c_str(), words[i]) == 0) found = i;
    // An unknown format stops the reading with an exception, while bad times and thread counts are
    // replaced; fields read up to here keep their new values.
    if (found < 0) throw CORE::CoreException((L"Unknown dump format" + fmt).c_str());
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
  // Accepts 0 to 3. A missing key gives UNDEFINED as well, so these two fields lose an earlier
  // value when the profile does not name them.
  auto readNumeric = [&](const wchar_t* key) {
    if (!sv.hasProfileValue(S, key)) return UNDEFINED;
    const CORE::CoreInt v = sv.getProfileValue(S, key, CORE::CoreInt(INT64_MIN), iLo, iHi);
    if (v >= 0 && v <= 3) return static_cast<NumericParameter>(v);
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
        << L"Ignoring parameter with unsupported value: [" << S << L"]" << key << L"=" << v;
    return UNDEFINED;
  };
  nNumericFocus = readNumeric(L"nNumericFocus");
  nNumericScaling = readNumeric(L"nNumericScaling");
}

std::wostream& operator<<(std::wostream& os, const VorpexSolverParameters& p) {
  // Format and LP algorithm are checked before the first line is written, so an exception leaves
  // no half-written list in the stream.
  const wchar_t* format = dumpFormatWord(p.dumpModelFormat);
  if (!format) throw CORE::CoreException((L"Unknown dump format" + std::to_wstring(int(p.dumpModelFormat))).c_str());
  if (int(p.lpAlgorithm) < 0 || int(p.lpAlgorithm) > 3) throw CORE::CoreException(L"Unknown LP algorithm");
  const CoreString lpAlgorithm = LpAlgorithmToString(p.lpAlgorithm);
  // Pads the label to 26 characters so that the equals signs line up; a longer label pushes its
  // sign to the right. Left alignment would stick to the stream, hence the switch back to right
  // before the value.
  auto line = [&](const wchar_t* label) -> std::wostream& {
    return os << L"\n" << std::left << std::setw(26) << label << std::right << std::setw(0) << L" = ";
  };
  line(L"time limit") << p.timeLimit;
  line(L"reserve time") << p.reserveTime;
  line(L"reduceTimeLimitByPreTime") << CORE::bool2String(p.reduceTimeLimitByPreprocessingTime);
  line(L"use CPU time") << CORE::bool2String(p.useCpuTime);
  line(L"solution limit") << p.solutionLimit;
  line(L"node limit") << p.nodeLimit;
  line(L"memory limit") << p.memoryLimit;
  line(L"use start solution") << CORE::bool2String(p.useStartSolution);
  line(L"start solution file") << p.startSolutionFileName;
  line(L"LP algorithm") << lpAlgorithm;
  line(L"feasibility tolerance") << p.tolerances.feasibility;
  line(L"integer tolerance") << p.tolerances.integrality;
  line(L"optimality tolerance") << p.tolerances.optimality;
  line(L"fuzz filter model") << CORE::bool2String(p.fuzzFilterModel);
  line(L"fuzz filter solution") << CORE::bool2String(p.fuzzFilterSolution);
  line(L"binary round model") << CORE::bool2String(p.binaryRoundModel);
  line(L"nr. of binary digits") << p.nrOfBinaryDigits;
  line(L"verbosity") << CORE::bool2String(p.verbosity);
  line(L"number of threads") << static_cast<unsigned long long>(p.threads);
  line(L"solve in components") << CORE::bool2String(p.solveComponents);
  line(L"use 1 thread per component") << CORE::bool2String(p.useOneThreadPerComponent);
  line(L"check model") << CORE::bool2String(p.checkModel);
  line(L"check solution") << CORE::bool2String(p.checkSolution);
  line(L"analyse numerics") << CORE::bool2String(p.analyseNumerics);
  line(L"dump model") << CORE::bool2String(p.dumpModel);
  line(L"dump model format") << format;
  line(L"dump solution") << CORE::bool2String(p.dumpSolution);
  line(L"dump native model") << CORE::bool2String(p.dumpNativeModel);
  line(L"dump native parameters") << CORE::bool2String(p.dumpNativeParameters);
  line(L"dump native MIP start") << CORE::bool2String(p.dumpNativeMIPStart);
  line(L"dump native solution") << CORE::bool2String(p.dumpNativeSolution);
  line(L"dump objective") << CORE::bool2String(p.dumpObjective);
  line(L"dump if failed") << CORE::bool2String(p.dumpIfFailed);
  line(L"set perf. values") << CORE::bool2String(p.setPerformanceValues);
  line(L"time ratio for presolve") << p.timeRatioForPresolve;
  line(L"scale-down objective for presolve") << CORE::bool2String(p.isScaleDownObjectiveForPresolve);
  return os;
}

// ------------------------------------------------------------------ small texts

CoreString toString(const TimeLimit& t) {
  return L"time limit = " + numberText(t.timeLimit) + L"; reserve time = " + numberText(t.reserveTime);
}

// Compares signed values, not magnitudes: coefficients -5 and 2 give -5. Without a non-zero term
// the result is infinity, and presolveObjective tests for both cases before it takes a logarithm.
double getMinNonZeroCoefficient(const VorpexLinearExpression& expression) {
  double m = VORPEX_INFINITY;
  for (const VorpexMonom& t : expression.getMonoms())
    if (t.pVar && t.coefficient != 0.0 && t.coefficient < m) m = t.coefficient;  // NaN never compares smaller
  return m;
}

// Uses signed values as well, so coefficients 3, -2 and 0 give "[-2;3]".
CoreString coefficientRangeToString(const VorpexLinearExpression& expression) {
  if (expression.getMonoms().empty()) return L"[;]";
  double hi = -DBL_MAX;
  for (const VorpexMonom& t : expression.getMonoms())
    if (t.pVar && t.coefficient != 0.0 && t.coefficient > hi) hi = t.coefficient;
  return L"[" + numberText(getMinNonZeroCoefficient(expression)) + L";" + numberText(hi) + L"]";
}

// ------------------------------------------------------------------ pipeline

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
    case SOLSTAT_FAIL_SOLUTION:
      return true;
    default:
      return false;
  }
}

// Looks at constraints without an active variable, whose left side can no longer change. The loop
// goes on after a violation so that each one is written to the log.
bool ConstantConstraintsHold(const VorpexModel& model) {
  const double tol = model.getFeasibilityTolerance();
  bool feasible = true;
  for (auto it = model.activeConstraints(); it.ok(); ++it) {
    bool constant = true;
    for (const VorpexMonom& m : it->getMonoms()) constant = constant && !(m.pVar && m.pVar->isActive());
    if (!constant) continue;
    const double a = GetValue(*it);
    const double rhs = it->getRhs();
    // Closeness within the tolerance is enough for every sense; the next two lines add the open
    // side of an inequality. For a <= constraint with right-hand side 5, a value of 3 passes
    // through the second test and 7 fails both.
    bool ok = isRoughlyEqual(a, rhs, tol);
    if (it->getSense() == VorpexLinearConstraint::leq) ok = ok || a <= rhs;
    if (it->getSense() == VorpexLinearConstraint::geq) ok = ok || a >= rhs;
    if (!ok) {
      feasible = false;
      VorpexMessage(CORE::MSGMGR_INFO_LEVEL)
          << *it << L" violated by the fixed values: " << a << L" " << ConstraintSenseToString(*it) << L" " << rhs;
    }
  }
  return feasible;
}

// Expects a model without active variables and does not test for it. The value goes into the
// objective as well as the result, so readers of either see the same number, and with nothing left
// to choose the bound equals the value.
VorpexSolverResult SolveConstantModel(VorpexModel& model) {
  VorpexSolverResult result;
  result.usedRealTime = 0.0;
  result.usedCpuTime = 0.0;
  // Without active variables every active constraint is constant.
  const bool feasible = ConstantConstraintsHold(model);
  if (!feasible) {
    // Constant constraints that do not hold make the model infeasible.
    result.solutionStatus = SOLSTAT_INFEASIBLE;
    return result;
  }
  // The objective is the constant of the fixed values (0 without terms), as
  // the back ends and the component solve count it.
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

// With a limit of 60, a reserve of 5 and 20 seconds since the stamp, 45 remain. The inner maximum
// treats a clock that stepped back as no time used; the outer one keeps an overdrawn budget at 0.
double VorpexSolver::remainingTime() const {
  const double used = clockSeconds(m_parameters.useCpuTime) - m_budgetStamp;
  return std::max(0.0, m_parameters.timeLimit + m_parameters.reserveTime - std::max(0.0, used));
}

// Forgives the time since the last stamp without charging it; reduceTimeLimitBy is the counterpart
// that charges.
void VorpexSolver::restartBudgetClock() { m_budgetStamp = clockSeconds(m_parameters.useCpuTime); }

// Takes d from the limit first and the excess from the reserve. With limit 10 and reserve 5, d =
// 12 leaves 0 and 3, and d = 20 leaves 0 and 0.
void VorpexSolver::reduceTimeLimitBy(double d) {
  m_parameters.timeLimit -= d;
  if (m_parameters.timeLimit < 0) {
    m_parameters.reserveTime += m_parameters.timeLimit;
    m_parameters.timeLimit = 0;
  }
  if (m_parameters.reserveTime < 0) m_parameters.reserveTime = 0;
  // The charged seconds lie before this moment; with the old stamp remainingTime would subtract
  // them a second time.
  m_budgetStamp = clockSeconds(m_parameters.useCpuTime);
}

void VorpexSolver::setTimeLimit(const TimeLimit& t) {
  m_parameters.timeLimit = t.timeLimit;
  m_parameters.reserveTime = t.reserveTime;
  // A new budget counts from now, not from the stamp of the one it replaces.
  m_budgetStamp = clockSeconds(m_parameters.useCpuTime);
}

void VorpexSolver::setNativeVersion(const CoreString& version) {
  m_nativeVersion = version;
  if (CORE::CoreSession::hasSession()) runInfo().add(CORE::ri_sVorpexSolver, CORE::CoreIdentifier(version.c_str()));
}

VorpexSolverResult VorpexSolver::solve(VorpexModel& model, const VorpexSolverParameters& parameters) {
  m_parameters = parameters;
  m_pModel = &model;
  // Both flags are cleared here because a solver object can be used for several solves and must
  // not carry over an earlier failure.
  m_nativeFailure = false;
  m_modelCheckFailed = false;
  m_budgetStamp = clockSeconds(m_parameters.useCpuTime);
  // A back end that has set no version text is shown under its name.
  if (m_nativeVersion.empty()) m_nativeVersion = m_name;
  // Runs before the time test below, because preprocessing may be charged to the budget and use it
  // up.
  preprocess();
  VorpexSolverResult result = initialResult();
  if (m_modelCheckFailed) {
    // A model with NaN or infinite numbers is not handed to
    // a back end.
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"model check failed; model not solved";
    result.solutionStatus = SOLSTAT_FAIL_NOSOLUTION;
  } else if (isTimeLeft()) {
    result = solveModel();
  } else {
    result.solutionStatus = SOLSTAT_TIME_LIMIT_NOSOLUTION;
  }
  // Reached on each outcome above, so a solve that was refused or ran out of time is reported as
  // well.
  postprocess(result);
  return result;
}

// The order matters: the thread count is settled before the parameters are printed, and the model
// is filtered before statistics, numeric analysis and check look at it, so they describe what the
// back end will get.
void VorpexSolver::preprocess() {
  COREHelpers::Timer timer;
  adaptNrOfThreads();
  reportParameters();
  preprocessModel();
  reportModelStatistics();
  if (m_parameters.analyseNumerics) {
    const NumericAnalysis analysis = analyseNumerics(*m_pModel);
    reportNumericAnalysisToTrace(analysis);
    if (m_parameters.setPerformanceValues) reportNumericAnalysisToRunInfo(analysis);
  }
  if (m_parameters.checkModel) {
    // Only data that no back end can take stops the solve; infeasible or
    // unbounded models are left to the back end, which answers with a status.
    CoreSizeType screened = 0;
    // The return value is left aside on purpose; the count of screened items alone decides whether
    // the solve is refused.
    CheckModel(*m_pModel, &screened);
    if (screened > 0) m_modelCheckFailed = true;
  }
  timer.stop();
  if (m_parameters.reduceTimeLimitByPreprocessingTime) reduceTimeLimitBy(timer.getElapsedRealTime());
  if (m_parameters.dumpModel) dumpModel();
  if (m_parameters.dumpObjective) dumpObjective();
  // The budget is charged only as above: the dumps, and the preprocessing
  // when it is not to be taken off, leave it as it is.
  restartBudgetClock();
}

void VorpexSolver::preprocessModel() {
  VorpexModel& model = *m_pModel;
  // The tolerances go into the model because later checks, such as ConstantConstraintsHold, read
  // them from there and not from the parameters.
  model.setFeasibilityTolerance(m_parameters.tolerances.feasibility);
  model.setIntegralityTolerance(m_parameters.tolerances.integrality);
  model.setOptimalityTolerance(m_parameters.tolerances.optimality);
  if (m_parameters.fuzzFilterModel) fuzzFilterModel(model);
  if (m_parameters.binaryRoundModel) binaryRoundModel(model, m_parameters.nrOfBinaryDigits);
  // Read after filtering and rounding, so the check judges the start values against the changed
  // model. Its answer is not used: start values that break the model do not stop the solve.
  if (!m_parameters.startSolutionFileName.empty()) {
    ReadSolutionFile(model, m_parameters.startSolutionFileName);
    CheckSolution(model);
  }
}

void VorpexSolver::adaptNrOfThreads() {
  if (m_parameters.threads == 0) m_parameters.threads = 1;
  // Without a session there is no pool to ask, so one thread is assumed and a larger request falls
  // to 1.
  uint64_t available = 1;
  if (CORE::CoreSession::hasSession()) {
    available =
        CORE::CoreSession::getSession().getSessionSingleton<CORE::ThreadPoolSessionSingleton>().getNrOfThreads();
    if (available == 0) available = 1;
  }
  // A request for 16 threads with 8 in the pool gives 8 and a warning. The two largest values of
  // the type are cut down in the same way but without the warning.
  const uint64_t requested = m_parameters.threads;
  if (available < requested && requested != UINT64_MAX && requested != UINT64_MAX - 1)
    VorpexMessage(CORE::MSGMGR_WARN_LEVEL)
        << L"less threads available than requested; requested:" << static_cast<unsigned long long>(requested)
        << L" available: " << static_cast<unsigned long long>(available);
  if (available < requested) m_parameters.threads = available;
}

VorpexSolverResult VorpexSolver::solveModel() {
  // Leaves before the timer and the presolve, as there is nothing to decide; the times in that
  // result are 0.
  if (!HasActiveVariables(*m_pModel)) return solveEmptyModel();
  COREHelpers::Timer timer;
  VorpexSolverResult result = initialResult();
  // This result is overwritten by the main solve and becomes the answer only if the presolve
  // leaves no time for one.
  if (hasMonomesToPresolve()) result = presolveObjective();
  if (isTimeLeft()) {
    // The component solve needs more than one thread; otherwise the flag has no effect and the
    // whole model goes to the back end at once.
    if (m_parameters.solveComponents && m_parameters.threads > 1)
      result = SolveComponentsInParallel(*m_pModel, m_parameters, m_pStopCallback);
    else
      result = solveModelByNativeSolver();
  }
  timer.stop();
  // Replaces the times of the single solves, so that presolve and main solve are counted together.
  result.usedRealTime = timer.getElapsedRealTime();
  result.usedCpuTime = timer.getElapsedCPUTime();
  return result;
}

VorpexSolverResult VorpexSolver::solveEmptyModel() {
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Model " << m_pModel->getName()
                                         << L" has no active variables, nothing to solve.";
  return SolveConstantModel(*m_pModel);
}

VorpexSolverResult VorpexSolver::solveModelByNativeSolver() {
  COREHelpers::Timer timer;
  // Holds the name of the first step that failed. Later steps test it instead of returning, so
  // that failure handling and destroyNativeModel below are reached on the same path.
  const wchar_t* failedCall = nullptr;
  VorpexSolverResult result = initialResult();
  try {
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"creating native model";
    if (!createNativeModel()) failedCall = L"createNativeModel";
    // The back end is configured with the budget as charged so far; creating
    // and configuring are charged below, when preprocessing time is.
    restartBudgetClock();
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL)
        << L"creating native model...done. elapsed time: " << timer.getElapsedRealTime() << L"s";
    reportMemory(L"consumed MemMgr-memory with native model, current: ");
    if (m_pNodeCallback) m_pNodeCallback->init();
    if (!failedCall && !configureNativeSolver()) failedCall = L"configureNativeSolver";
    timer.stop();
    // Charges creation and configuration to the budget or forgives them; in both cases the clock
    // starts afresh before the native solve.
    if (m_parameters.reduceTimeLimitByPreprocessingTime)
      reduceTimeLimitBy(timer.getElapsedRealTime());
    else
      restartBudgetClock();
    if (!failedCall) {
      if (m_parameters.dumpNativeModel) dumpNativeModel();
      if (m_parameters.dumpNativeParameters) dumpNativeParameters();
      VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Starting native solver \"" << m_name << L"\":\n"
                                             << m_nativeVersion << L"\n";
      if (!solveNativeModel(result)) failedCall = L"solveNativeModel";
    }
    // A solve without a solution is not a failed call: there are no values to fetch, and the
    // status set by the back end, for example infeasible, is kept.
    if (!failedCall && result.nbSolutions > 0) {
      VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Native solver succeeded ";
      if (m_parameters.dumpNativeSolution) dumpNativeSolution();
      // The variable values are copied into the model first, and the objective is updated only if
      // that worked.
      if (saveNativeSolution())
        saveObjectiveResult(result);
      else
        failedCall = L"saveNativeSolution";
    }
    if (failedCall) {
      // A failed back-end call fails the solve; the values in the model are
      // not to be trusted.
      m_nativeFailure = true;
      VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"Native solver failed ";
      VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"back end \"" << m_name << L"\": " << failedCall << L" failed";
      // With the count at 0, postprocess neither checks nor dumps the values, and
      // presolveObjective does not fix variables to them.
      result.solutionStatus = SOLSTAT_FAIL_NOSOLUTION;
      result.nbSolutions = 0;
      if (m_parameters.dumpIfFailed) {
        dumpNativeModel();
        dumpNativeParameters();
      }
    } else if (result.nbSolutions == 0) {
      // Status and result stay as the back end set them; this branch adds a message and, if asked
      // for, the dumps.
      VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"Native solver failed ";
      if (m_parameters.dumpIfFailed) {
        dumpNativeModel();
        dumpNativeParameters();
      }
    }
  } catch (...) {
    // The native model is released on an exception too, and the exception then goes on to the
    // caller unchanged.
    destroyNativeModel();
    throw;
  }
  // From here on the native model is gone, so whatever callers need must already be in the model
  // or the result.
  destroyNativeModel();
  reportMemory(L"consumed MemMgr-memory after solving native model, current: ");
  return result;
}

// Estimates the size of the native model from the model's counts and asks for that memory up
// front. With costs of 200 per column, 100 per row and 16 per nonzero, 1000 columns, 500 rows and
// 3000 nonzeros come to 200000 + 50000 + 48000 = 298000 bytes.
void VorpexSolver::askForNativeModelMemory(const NativeModelCosts& costs) const {
  CoreSizeType columns = 0, integers = 0, rows = 0, nonzeros = 0;
  for (auto it = m_pModel->activeVariables(); it.ok(); ++it) {
    ++columns;
    // An integer column is counted in both tallies, so integerColumn is a surcharge on top of the
    // plain column cost.
    if (HasDiscreteDomain(*it)) ++integers;
  }
  for (auto it = m_pModel->activeConstraints(); it.ok(); ++it) {
    ++rows;
    nonzeros += it->getMonoms().size();
  }
  if (const VorpexObjective* objective = m_pModel->getObjective()) nonzeros += objective->getMonoms().size();
  // Computed in floating point because the products could overflow an integer and wrap round to a
  // small request.
  const long double bytes =
      static_cast<long double>(columns) * costs.column + static_cast<long double>(rows) * costs.row +
      static_cast<long double>(nonzeros) * costs.nonzero + static_cast<long double>(integers) * costs.integerColumn;
  std::ostringstream what;
  what << "the native model of back end \"" << CORE::coreCharNarrow(m_name.c_str()).c_str() << "\" (" << columns
       << " columns, " << rows << " rows, " << nonzeros << " nonzeros with the objective's)";
  // 1.8e19 lies just below 2^64. A larger estimate asks for the maximum, since converting it to
  // the integer type would be undefined.
  CORE::requireMemory(bytes < 1.8e19L ? static_cast<CoreSizeType>(bytes) : CORE::CORESIZETYPE_MAX, what.str());
}

void VorpexSolver::saveObjectiveResult(const VorpexSolverResult& result) {
  // A model without an objective keeps no figures; they are then found in the result alone.
  if (VorpexObjective* obj = m_pModel->getObjective()) {
    obj->setValue(result.objectiveValue);
    obj->setBound(result.objectiveBound);
  }
}

void VorpexSolver::postprocess(VorpexSolverResult& result) {
  // The check comes before the report, so that a rejected solution is reported as failed and the
  // dumps meant for solutions are skipped.
  if (result.nbSolutions > 0 && m_parameters.checkSolution) {
    // A solution that breaks the model is none, whatever the back end said.
    CoreSizeType findings = 0;
    if (!CheckSolution(*m_pModel, &findings)) {
      VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
          << L"solution check: " << findings << L" findings; the values break the model and are no solution";
      result.solutionStatus = SOLSTAT_FAIL_NOSOLUTION;
      result.nbSolutions = 0;
    }
  }
  report(result);
  if (result.nbSolutions > 0) {
    // Of the model formats, only the extended one is written again once a solution exists.
    if (m_parameters.dumpModel && m_parameters.dumpModelFormat == DUMPFORMAT_XLP) dumpModelExtendedLp();
    if (m_parameters.dumpSolution) dumpSolution();
    if (m_parameters.dumpObjective) dumpObjective();
    // Comes last: check, report and dumps have worked with the values as the back end delivered
    // them.
    if (m_parameters.fuzzFilterSolution) fuzzFilterSolution(*m_pModel);
  } else if (m_parameters.dumpIfFailed) {
    dumpModel();
  }
}

// ------------------------------------------------------------------ objective presolve

TimeLimit VorpexSolver::computeTimeLimitForPresolving() const {
  const double ratio = m_parameters.timeRatioForPresolve;
  const double r = ratio < 1.0 ? std::max(ratio, 0.0) : 1.0;
  const double share = m_parameters.timeLimit * r;
  return TimeLimit{share, m_parameters.timeLimit + m_parameters.reserveTime - share};
}

// Solves the model with just the selected objective terms, fixes their variables at the values
// found and puts the full objective back, so that the main solve decides the rest. The early
// returns below come before the first change to the model.
VorpexSolverResult VorpexSolver::presolveObjective() {
  if (m_monomesToPresolve.empty()) {
    VorpexMessage(CORE::MSGMGR_WARN_LEVEL) << L"presolving objective skipped: no variables found to presolve";
    return initialResult();
  }
  // The negated comparison also turns away a NaN ratio.
  if (!(m_parameters.timeRatioForPresolve > 0)) {
    VorpexMessage(CORE::MSGMGR_WARN_LEVEL)
        << L"presolving objective skipped: no positive time ratio granted; time ratio = "
        << m_parameters.timeRatioForPresolve;
    return initialResult();
  }
  VorpexObjective* objective = m_pModel->getObjective();
  if (!objective) {
    VorpexMessage(CORE::MSGMGR_WARN_LEVEL) << L"presolving objective skipped: no objective found";
    return initialResult();
  }
  // Must be a copy taken now, since setMonomes empties the objective and this is what restores it
  // at the end.
  const VorpexMonomVector fullMonomes = objective->getMonoms();
  auto setMonomes = [&](const VorpexMonomVector& monomes) {
    objective->removeMonomes();
    for (const VorpexMonom& m : monomes) objective->add(m);
  };
  setMonomes(m_monomesToPresolve);
  {
    const double share =
        fullMonomes.empty() ? VORPEX_INFINITY : double(m_monomesToPresolve.size()) / double(fullMonomes.size()) * 100.0;
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL)
        << L"presolving objective: " << L"\noriginal monomes:  " << static_cast<unsigned long long>(fullMonomes.size())
        << L"\npresolving monomes: " << static_cast<unsigned long long>(m_monomesToPresolve.size()) << L" (" << share
        << L"%)" << L", coefficient range = " << coefficientRangeToString(*objective);
  }
  if (m_parameters.isScaleDownObjectiveForPresolve) {
    const double t = getMinNonZeroCoefficient(*objective);
    // Rounds the smallest coefficient down to a power of two, so that dividing changes exponents
    // and, short of underflow, no digits. Coefficients 12 and 40 give the divisor 8 and become 1.5
    // and 5. One negative coefficient makes t negative, and the divisor is then 1.
    const double divisor = (t > 0 && t < VORPEX_INFINITY) ? std::exp2(std::floor(std::log2(t))) : 1.0;
    if (divisor > 1.0) {
      VorpexMonomVector scaled = objective->getMonoms();
      for (VorpexMonom& m : scaled) m.coefficient /= divisor;
      setMonomes(scaled);
      VorpexMessage(CORE::MSGMGR_INFO_LEVEL)
          << L"scaled down objective by factor " << divisor << L"; reduced coefficient range = "
          << coefficientRangeToString(*objective);
    } else {
      VorpexMessage(CORE::MSGMGR_WARN_LEVEL)
          << L"scaling down objective skipped: computed divisor = " << divisor << L" is too small";
    }
  }
  const CoreString modelName = m_pModel->getName();
  // The name is part of the dump paths, so the files of the presolve can be told apart from those
  // of the main solve.
  m_pModel->setName(modelName.empty() ? CoreString(L"presolveobjective") : modelName + L"_presolveobjective");
  if (m_parameters.dumpModel) dumpModel();
  if (m_parameters.dumpObjective) dumpObjective();

  // Saved because the next call overwrites limit and reserve with the split made for the presolve.
  const TimeLimit kept = getTimeLimit();
  setTimeLimit(computeTimeLimitForPresolving());
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"presolving objective with time limits: " << toString(getTimeLimit());
  COREHelpers::Timer timer;
  VorpexSolverResult result = solveModelByNativeSolver();
  timer.stop();
  result.usedRealTime = timer.getElapsedRealTime();
  result.usedCpuTime = timer.getElapsedCPUTime();
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"presolving objective result:" << result;

  if (result.nbSolutions > 0) {
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"presolving objective succeeded";
    const double tol = m_pModel->getFeasibilityTolerance();
    uint64_t total = 0, atLower = 0, atUpper = 0;
    for (const VorpexMonom& m : objective->getMonoms()) {
      if (!m.pVar || m.coefficient == 0.0) continue;  // a NaN coefficient takes part
      ++total;
      if (isRoughlyEqual(m.pVar->getPrimalValue(), m.pVar->getLowerBnd(), tol)) ++atLower;
      if (isRoughlyEqual(m.pVar->getPrimalValue(), m.pVar->getUpperBnd(), tol)) ++atUpper;
    }
    // A variable whose value equals both bounds counts in both tallies; the
    // between count never goes below 0.
    const uint64_t between = total > atLower + atUpper ? total - atLower - atUpper : 0;
    // Without counted terms the share is shown as infinity, which avoids a division by 0.
    auto share = [&](uint64_t n) { return total ? double(n) / double(total) * 100.0 : VORPEX_INFINITY; };
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL)
        << L"Values of variables in presolved objective:" << L"\nat upper bound: "
        << static_cast<unsigned long long>(atUpper) << L" (" << share(atUpper) << L"%) " << L"\nbetween bounds: "
        << static_cast<unsigned long long>(between) << L" (" << share(between) << L"%) " << L"\nat lower bound: "
        << static_cast<unsigned long long>(atLower) << L" (" << share(atLower) << L"%) ";
    if (m_parameters.dumpModel && m_parameters.dumpModelFormat == DUMPFORMAT_XLP) dumpModelExtendedLp();
    if (m_parameters.dumpSolution) dumpSolution();
    if (m_parameters.dumpObjective) dumpObjective();
    // Has to happen before the full objective is restored, because the list walked here must still
    // be the selected terms. Their variables then count as fixed in the main solve.
    for (const VorpexMonom& m : objective->getMonoms())
      if (m.pVar) FixTo(*m.pVar, m.pVar->getPrimalValue());
  } else {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"presolving objective failed";
  }
  // Name and objective are restored after a failed presolve as well, so the main solve starts from
  // the full model.
  m_pModel->setName(modelName);
  setMonomes(fullMonomes);
  // Recomputed from the full objective and the current values, which undoes both the scaling and
  // the choice of terms.
  result.objectiveValue = GetValue(*objective);
  if (m_parameters.isScaleDownObjectiveForPresolve)
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"presolved objective after rescaling = " << result.objectiveValue;
  saveObjectiveResult(result);
  // A ratio of 1 or more has given the whole limit to the presolve, so nothing is left for a main
  // solve.
  if (m_parameters.timeRatioForPresolve >= 1.0) {
    setTimeLimitToZero();
  } else {
    // Charges the time really taken, not the share granted. With a limit of 100 and a share of 25,
    // a presolve of 10 seconds leaves 90, not 75.
    setTimeLimit(kept);
    reduceTimeLimitBy(timer.getElapsedRealTime());
  }
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"left time limits after presolving: " << toString(getTimeLimit());
  return result;
}

// ------------------------------------------------------------------ reports and dumps

void VorpexSolver::reportParameters() const {
  {
    // The list is built as one string first, so an exception for an invalid parameter comes before
    // the message is begun.
    std::wostringstream os;
    os << m_parameters;
    VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Solver parameters: " << os.str() << L"\n";
  }
  if (m_parameters.setPerformanceValues && CORE::CoreSession::hasSession()) {
    runInfo().add(CORE::riAdd_fVorpex_TimeLimit, CORE::CoreDouble(m_parameters.timeLimit));
    runInfo().add(CORE::riAdd_nVorpex_NodeLimit, CORE::CoreInt(m_parameters.nodeLimit));
    runInfo().add(CORE::riAdd_nVorpex_SolutionLimit, CORE::CoreInt(m_parameters.solutionLimit));
  }
}

void VorpexSolver::reportModelStatistics() const {
  VorpexMessage(CORE::MSGMGR_DEBUG_LEVEL) << L"computing model statistics";
  const VorpexModelStatistics stats = GetModelStatistics(*m_pModel);
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Model statistics:" << stats << L"\n";
  if (m_parameters.setPerformanceValues && CORE::CoreSession::hasSession()) addModelPerformanceValues(stats);
}

void VorpexSolver::report(const VorpexSolverResult& result) const {
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"\n\nFinal Vorpex solver result:" << result << L"\n";
  // The run information belongs to a session; without one the log message is all there is.
  if (!CORE::CoreSession::hasSession()) return;
  if (m_parameters.setPerformanceValues) addResultPerformanceValues(result);
  runInfo().add(CORE::ri_fInterimObjectiveFunctionValue, CORE::CoreDouble(result.objectiveValue));
  runInfo().add(CORE::ri_fInterimObjectiveFunctionBound, CORE::CoreDouble(result.objectiveBound));
  runInfo().add(CORE::ri_fInterimObjectiveFunctionRelativeGap, CORE::CoreDouble(computeRelativeGap(result)));
}

// A model called "plan" and the file name "model" give the base "plan_vorpex_model"; without a
// model or a name it is "vorpex_model". The native variant puts the back end's name in between, as
// in "plan_vorpex_" followed by that name and "_model".
CoreString VorpexSolver::createDumpFilePath(const CoreString& fileName, const CoreString& extension) const {
  CoreString base;
  if (m_pModel && !m_pModel->getName().empty()) base = m_pModel->getName() + L"_";
  base += L"vorpex_" + fileName;
  return CORE::createDumpFilePath(base, extension);
}

CoreString VorpexSolver::createNativeDumpFilePath(const CoreString& fileName, const CoreString& extension) const {
  return createDumpFilePath(m_name + L"_" + fileName, extension);
}

void VorpexSolver::dumpModel() const {
  switch (m_parameters.dumpModelFormat) {
    case DUMPFORMAT_LP:
      return dumpModelLp();
    case DUMPFORMAT_XLP:
      return dumpModelExtendedLp();
    case DUMPFORMAT_MPS:
      return dumpModelMps();
    case DUMPFORMAT_NL:
      return dumpModelNL();
    case DUMPFORMAT_CLP:
      return dumpModelCompactLp();
  }
  // Reached for a number outside the enumeration, as each format above returns.
  throw CORE::CoreException(
      (L"Unknown model dump format " + std::to_wstring(static_cast<uint32_t>(m_parameters.dumpModelFormat))).c_str());
}

void VorpexSolver::dumpModelLp() const { WriteLpFile(*m_pModel, createDumpFilePath(L"model", L".lp")); }
void VorpexSolver::dumpModelExtendedLp() const {
  WriteExtendedLpFile(*m_pModel, createDumpFilePath(L"model", L".xlp"));
}
// Shares base name and extension with dumpModelLp, so the path does not tell which of the two
// formats was written.
void VorpexSolver::dumpModelCompactLp() const { WriteCompactLpFile(*m_pModel, createDumpFilePath(L"model", L".lp")); }
void VorpexSolver::dumpModelNL() const { WriteNL(*m_pModel, createDumpFilePath(L"model", L".nl")); }
void VorpexSolver::dumpModelMps() const { WriteMpsFile(*m_pModel, createDumpFilePath(L"model", L".mps")); }
void VorpexSolver::dumpSolution() const { WriteSolutionFile(*m_pModel, createDumpFilePath(L"solution", L".txt")); }
void VorpexSolver::dumpObjective() const {
  if (const VorpexObjective* obj = m_pModel->getObjective())
    WriteObjectiveToCsvFile(*obj, createDumpFilePath(L"objective", L".csv"));
}

// ------------------------------------------------------------------ registry

VorpexRegistry& VorpexRegistry::getInstance() {
  // Built on the first call. Keys that are global objects register from their constructors before
  // main, in an order across source files that the language leaves open, so a plain global
  // registry might not exist yet.
  static VorpexRegistry registry;
  return registry;
}

// Registers its own address, so the key must live as long as lookups can return it. A null name is
// stored as an empty one.
VorpexSolverKey::VorpexSolverKey(const wchar_t* name) : m_name(name ? name : L"") {
  VorpexRegistry::getInstance().add(*this);
}

void VorpexRegistry::add(VorpexSolverKey& key) {
  CORE::CoreMutex::Locker lock(m_mutex);
  const std::wstring name(key.getName());
  // Thrown before either container is touched, so map and list keep the same keys. For a key that
  // is a global object, the exception comes before main and ends the program.
  if (m_name2Key.count(name)) throw std::logic_error("Solver key already exists");
  m_name2Key.emplace(name, &key);
  m_solverKeys.push_back(&key);
}

VorpexSolverKey* VorpexRegistry::findSolverKey(const wchar_t* name) const {
  auto it = m_name2Key.find(std::wstring(name ? name : L""));
  return it == m_name2Key.end() ? nullptr : it->second;
}

// Only the key registered under exactly this name; the empty name is none.
VorpexSolver* CreateSolverFromRegistry(const std::wstring& name) {
  const VorpexSolverKey* key = VorpexRegistry::getInstance().findSolverKey(name.c_str());
  return key ? key->createSolver() : nullptr;
}

// Returns null when no default key is set, and CreateSolverFromProfile turns that into an error
// message.
VorpexSolver* CreateDefaultSolverFromRegistry() {
  const VorpexSolverKey* key = VorpexRegistry::getInstance().getDefaultSolverKey();
  return key ? key->createSolver() : nullptr;
}

VorpexSolver* CreateSolverFromProfile(const CoreString& section, const CoreString& parameter,
                                      const CoreString& defaultValue) {
  CoreString name = defaultValue;
  if (CORE::CoreSession::hasSession())
    name = CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreSuperVisor>().getProfileValue(
        section.c_str(), parameter.c_str(), defaultValue.c_str());
  // The registry compares exactly, so a back end can be chosen here only if it is registered in
  // lower case.
  name = CORE::ToLower(name);
  auto noDefault = [] {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
        << L"No default Vorpex solver specified, use macro SET_DEFAULT_VORPEX_SOLVER";
    return static_cast<VorpexSolver*>(nullptr);
  };
  if (name.empty()) {
    VorpexSolver* solver = CreateDefaultSolverFromRegistry();
    return solver ? solver : noDefault();
  }
  // Only the prefix picks the back end: "file" followed by other text looks up "file", and a name
  // starting with "dl" looks up "dl". What follows the prefix is dropped from the lookup.
  if (name.compare(0, 4, L"file") == 0)
    name = L"file";
  else if (name.compare(0, 2, L"dl") == 0)
    name = L"dl";
  if (VorpexSolver* solver = CreateSolverFromRegistry(std::wstring(name.c_str()))) return solver;
  // An unknown name is reported and does not stop the caller; the default solver takes over, and
  // null comes back only if there is none.
  VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"No registered Vorpex solver found as specified by profile value ["
                                          << section << L"]" << parameter << L"=" << name << L"; using default solver";
  VorpexSolver* solver = CreateDefaultSolverFromRegistry();
  return solver ? solver : noDefault();
}

}  // namespace VORPEX
