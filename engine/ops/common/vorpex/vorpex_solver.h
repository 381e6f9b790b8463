// Solver parameters, the solver base class with the solve pipeline, and the
// registry of back ends ("scip" default, "simplex").
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vorpex/vorpex_types.h"

namespace VORPEX {

struct NumericTolerances {
  double feasibility = 1e-6;
  double integrality = 1e-6;
  double optimality = 1e-6;
};

enum DumpModelFormat : int { DUMPFORMAT_LP = 0, DUMPFORMAT_XLP = 1, DUMPFORMAT_MPS = 2, DUMPFORMAT_NL = 3, DUMPFORMAT_CLP = 4 };
enum NumericParameter : int { UNDEFINED = -1, OFF = 0, AUTOMATIC = 1, SOFT = 2, STRONG = 3 };

struct VorpexSolverParameters {
  CORE_MEMMGR_OPERATORS
  double timeLimit = 2147483647.0;
  double reserveTime = 0.0;
  bool reduceTimeLimitByPreprocessingTime = true;
  bool useCpuTime = false;
  int64_t solutionLimit = INT64_MAX;
  int64_t nodeLimit = INT64_MAX;
  int64_t memoryLimit = INT64_MAX;
  bool useStartSolution = false;
  CoreString startSolutionFileName;
  VorpexLpAlgorithm lpAlgorithm = LPALG_AUTOMATIC;
  NumericTolerances tolerances;
  bool fuzzFilterModel = false;
  bool fuzzFilterSolution = true;
  bool binaryRoundModel = false;
  int64_t nrOfBinaryDigits = 20;
  bool verbosity = true;
  uint64_t threads = UINT64_MAX - 1;
  bool solveComponents = false;
  bool useOneThreadPerComponent = false;
  bool checkModel = true;
  bool checkSolution = true;
  bool analyseNumerics = false;
  bool dumpModel = false;
  CoreString dumpFilePrefix;
  DumpModelFormat dumpModelFormat = DUMPFORMAT_LP;
  bool dumpSolution = false;
  bool dumpNativeModel = false;
  bool dumpNativeParameters = false;
  bool dumpNativeMIPStart = false;
  bool dumpNativeSolution = false;
  bool dumpObjective = false;
  bool dumpIfFailed = false;
  bool setPerformanceValues = true;
  double timeRatioForPresolve = 0.1;
  bool isScaleDownObjectiveForPresolve = true;
  NumericParameter nNumericFocus = UNDEFINED;
  NumericParameter nNumericScaling = UNDEFINED;

  // Overlays the profile section "vorpex" of the current session.
  void readFromBlackboard();
};

// A back end: the pipeline calls its native operations in order for one solve.
class VorpexSolver {
 public:
  CORE_MEMMGR_OPERATORS
  VorpexSolver() = default;
  virtual ~VorpexSolver() = default;
  VorpexSolver(const VorpexSolver&) = delete;
  VorpexSolver& operator=(const VorpexSolver&) = delete;

  // The solve pipeline: tolerances, model check, the answer for a model
  // without active variables, the native solve, the solution check.
  VorpexSolverResult solve(VorpexModel& model, const VorpexSolverParameters& parameters);

  virtual CoreString getNativeSolverVersion() const = 0;

 protected:
  // Each operation answers false when it failed; the pipeline then ends the
  // solve with a failure status and keeps the model's values.
  virtual bool createNativeModel() = 0;
  virtual bool configureNativeSolver() = 0;
  virtual bool solveNativeModel(VorpexSolverResult& result) = 0;
  virtual bool saveNativeSolution() = 0;
  virtual void destroyNativeModel() = 0;

  VorpexModel& model() const { return *m_pModel; }
  const VorpexSolverParameters& parameters() const { return m_parameters; }
  // Seconds left of the time budget (time limit plus reserve) of this solve.
  double remainingTime() const;

 private:
  VorpexModel* m_pModel = nullptr;
  VorpexSolverParameters m_parameters;
  double m_startTime = 0.0;
};

// Answers a model without active variables: optimal when every active
// constraint holds for the constant left-hand side, else infeasible.
VorpexSolverResult SolveConstantModel(VorpexModel& model);

using VorpexSolverFactory = std::function<VorpexSolver*()>;

class VorpexSolverRegistry {
 public:
  static VorpexSolverRegistry& instance();
  // Registers a back end; a name given twice throws std::logic_error.
  // (Process-wide: names are kept outside the session memory.)
  void add(const std::wstring& name, VorpexSolverFactory factory);
  bool has(const std::wstring& name) const { return m_factories.count(name) != 0; }
  const std::wstring& getDefaultName() const { return m_defaultName; }
  // A new back end of that name (the default for the empty name), or null.
  VorpexSolver* create(const std::wstring& name) const;
  std::vector<std::wstring> names() const;

 private:
  VorpexSolverRegistry() : m_defaultName(L"scip") {}
  std::map<std::wstring, VorpexSolverFactory> m_factories;
  std::wstring m_defaultName;
};

VorpexSolver* CreateSolverFromRegistry(const std::wstring& name);

// Registration of the back ends of this library ("scip", then "simplex");
// each defined in its back end's unit.
void RegisterScipSolver(VorpexSolverRegistry& registry);
void RegisterSimplexSolver(VorpexSolverRegistry& registry);

// Maps an engine status to whether a solution is at hand.
bool HasSolution(VorpexSolutionStatus status);

}  // namespace VORPEX
